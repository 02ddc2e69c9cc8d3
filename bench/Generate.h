// Writes large exchange files for the size benchmarks. Everything is generated: nothing
// big is kept in the tree.
#pragma once

#include <cstdint>
#include <string>

namespace bench_gen {

enum class Kind {
  kMixed,       // a drawing of every common line kind, up to a size in bytes
  kLines,       // a number of short line entities, one per line
  kLongLine,    // one text line whose string has a size in bytes
  kManyFields,  // one line with a number of fields
};

// Parses "mixed", "lines", "longline" or "fields"; false for anything else.
bool ParseKind(const std::string& name, Kind& kind);

// Writes the file (UTF-8 with its mark); `amount` is bytes for kMixed and kLongLine, lines
// for kLines and fields for kManyFields. False when the file cannot be written.
bool Generate(Kind kind, uint64_t amount, const std::string& path);

// The path of a generated file in `dir`, made once and reused by later runs.
std::string Cached(const std::string& dir, Kind kind, uint64_t amount);

}  // namespace bench_gen
