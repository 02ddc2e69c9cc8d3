// kt53-dump's view of an exchange file: everything the library read, written piece by piece
// as one JSON document, or as text for reading by eye.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace kt53::dump {

// Keys keep the order they were added in, so the text and JSON follow the document's order.
using Json = nlohmann::ordered_json;

// One entity as it stands in the dump's entity list: index, kind, position in its kind's
// list, attributes and fields; null when ref names no live record.
Json DescribeEntity(const TJGdata& jg, const kt53::EntityRef& ref);

enum class Format { kText, kJson };

enum class WriteStatus {
  kWritten,
  kWriteFailed,  // out took a write badly: the document stops there
  kUnreadable,   // the file could not be read again for its comment lines
  kStopped,      // stop() said so
};

// Writes the document to out: file, encoding, settings, current attributes, numbered points,
// counts per kind and per layer, every entity in drawing order, and the file's comment lines
// with their line numbers (read again from file, so that the library keeps none of them).
// Entity by entity: memory stays that of one entity. stop, when given, is asked before each
// entity and comment. The text writes numbers as the exchange file does and shows control
// characters in strings as \xHH.
WriteStatus Write(std::FILE* out, Format format, const TJGdata& jg, const std::u16string& file,
                  const OpenResult& opened, bool (*stop)() = nullptr);

// The comparison of host with answer (the answer read after kt53::TakeHostTables): both
// files, the counts in total and per layer, the removed and the added entities as the
// document lists entities, and the answer's comment lines. Written as Write writes.
WriteStatus WriteDiff(std::FILE* out, Format format, const TJGdata& host,
                      const std::u16string& host_file, const TJGdata& answer,
                      const std::u16string& answer_file, bool (*stop)() = nullptr);

// The document, or any piece of it, as indented text, numbers as the exchange file writes
// them.
std::string ToText(const Json& doc);

}  // namespace kt53::dump
