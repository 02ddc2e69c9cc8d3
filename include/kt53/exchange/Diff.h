// What a tool changed: each entity of the host's file and of the answer marked as unchanged,
// removed (only in the host's file) or added (only in the answer), with counts per layer. Two
// entities are the same when their kind and the values the answer can carry are: the
// attributes the whole-drawing output sends for the kind and the record's values, numbers as
// the exchange file writes them and as that output sends them (a negative radius turned, a
// style outside the table as the free one, a dimension's blank text as its length); the point
// number and the polyline number play no part.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/JwwGaibu.h"

namespace kt53 {

enum class Change : uint8_t { Unchanged, Added, Removed };

// The comparison of a host's file with an answer. An index entry that names no live record
// stays Unchanged and is counted nowhere.
struct DrawingDiff {
  std::vector<Change> host;    // per index position of the host: Unchanged or Removed
  std::vector<Change> answer;  // per index position of the answer: Unchanged or Added
  // Entities by layer (group * 16 + layer) and Change; an unchanged pair counts once.
  std::array<std::array<int32_t, 3>, 256> layers{};
  std::array<int32_t, 3> total{};
};

// Compares in one pass: every host entity hashed by its values, every answer entity matched
// to an equal one not yet taken (duplicates pair off one for one, order plays no part).
// Throws std::bad_alloc when memory runs out.
DrawingDiff CompareDrawings(const TJGdata& host, const TJGdata& answer);

// Prepares answer, before the answer is read into it, to be read as the host will hold it:
// the host file's tables that the host applies to the commands it carries out (text styles,
// colour values, layer group and layer names, group scales), its current attributes, from
// which the host carries the answer out (lines before the answer's first attribute line of a
// kind take them), and a reading in which the lines only the host writes (hcw, hch, BL, ...)
// change nothing.
void TakeHostTables(TJGdata& answer, const TJGdata& host);

// A visitor of comment lines: (line number from 1, blank lines counted, text after "h#").
using CommentVisitor = std::function<void(int64_t, std::u16string_view)>;

// Calls fn(line number from 1, text after "h#") for every comment line of file, as the
// reader's grammar tells them (blank lines counted, as an editor numbers lines): a tool's
// words to the user. False when the file cannot be read.
bool ForEachCommentLine(const std::u16string& file, const CommentVisitor& fn);

// Reads file into jg exactly as jg.OpenTempFileEx(file) does, and in the same walk calls
// comment for every comment line the reading passes, in file order: the lines and numbers
// ForEachCommentLine gives, without reading the file again. Lines after a line lost for want
// of memory are not read, so neither are their comments. comment may throw std::bad_alloc:
// the reading then ends with OpenStatus::OutOfMemory, as when the reader itself runs out.
OpenResult OpenTempFileEx(TJGdata& jg, const std::u16string& file,
                          const CommentVisitor& comment) noexcept;

}  // namespace kt53
