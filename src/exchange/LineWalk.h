// One walk over the lines of an exchange file. For every line it finds the grammar's row,
// hands the line with its row and its place in a sequence to a visitor, and then applies what
// the row does to the lines after it: it opens or ends the polyline and the dimension
// sequence, and prepares or uses up the next entity's attribute bits and point number. The
// reader, the answer checker and the comment listing are its visitors, so that all three see
// the same sequences.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "exchange/Fields.h"
#include "exchange/Grammar.h"
#include "util/MyFunc.h"

namespace kt53::detail {

// What spans lines. The reader keeps it in the exchange object's pen state, whose fields
// these name; a walk of its own keeps it in a WalkState.
struct Sequence {
  bool& polyline;       // a pl block is open
  int32_t& polylineNo;  // the number of the last pl block begun
  bool& dimension;      // a msg sequence is open
  int32_t& attrBits;    // the z1..z5 bits given for the next entity
  int32_t& pointNo;     // the point number given by hhp for the next entity
};

struct WalkState {
  bool polyline = false;
  int32_t polylineNo = 0;
  bool dimension = false;
  int32_t attrBits = 0;
  int32_t pointNo = 0;
  Sequence Refs() { return {polyline, polylineNo, dimension, attrBits, pointNo}; }
};

// A line as the walk hands it over, before its row's effect is applied.
struct WalkedLine {
  const LineFields& fields;
  int32_t n;                 // N, the number of fields
  const GrammarRow* row;     // nullptr: no rule takes the line, which then has no effect
  bool inPolyline;           // a pl block was open before this line
  bool inDimension;          // a msg sequence was open before this line
  int64_t number = 0;        // the line's number from 1, blank lines counted (0: not counted)
  std::u16string_view text;  // the whole line, when the walk has it

  // Whether this line ends, or starts anew, the pl block or msg sequence open before it.
  bool EndsPolyline() const {
    return inPolyline && row != nullptr && row->effect.polyline != Mode::kKeep;
  }
  bool EndsDimension() const {
    return inDimension && row != nullptr && row->effect.dimension != Mode::kKeep;
  }
};

// The number an "hhp" field gives: from position 3 to the first "ch", else "ci", else "ln".
inline int32_t NextPointNumber(std::u16string_view f0) {
  size_t len = f0.size();
  for (const std::u16string_view marker : {u"ln", u"ci", u"ch"}) {
    const size_t p = f0.find(marker);
    if (p != std::u16string_view::npos && p >= 3) len = p - 3;
  }
  return TextToInt(f0.size() > 3 ? f0.substr(3, len) : std::u16string_view());
}

// Adds 1 unless that would overflow: the polyline number may have been set to anything.
inline void IncrementNumber(int32_t& v) {
  if (v < INT32_MAX) ++v;
}

// What a line of row r does to the lines after it.
inline void ApplyRow(const GrammarRow& r, std::u16string_view f0, Sequence s) {
  if (r.rule == LineRule::kAttrBit) {
    s.attrBits |= 1 << (f0[1] - u'1');
  } else if (r.rule == LineRule::kNextPointNumber) {
    s.pointNo = NextPointNumber(f0);
  }
  const Effect& e = r.effect;
  if (e.takesNext) {
    s.attrBits = 0;
    s.pointNo = 0;
  }
  if (e.polyline == Mode::kStart) {
    IncrementNumber(s.polylineNo);
    s.polyline = true;
  } else if (e.polyline == Mode::kEnd) {
    s.polyline = false;
  }
  if (e.dimension != Mode::kKeep) s.dimension = e.dimension == Mode::kStart;
}

// Walks one line that is already split (and not blank): visit(const WalkedLine&), then the
// row's effect. A visitor that throws leaves the sequence as it was.
template <class Visit>
void WalkLine(const LineFields& f, int32_t n, Sequence s, Visit&& visit, int64_t number = 0,
              std::u16string_view text = {}) {
  const GrammarRow* row = FindRule(f[0], n);
  visit(WalkedLine{f, n, row, s.polyline, s.dimension, number, text});
  if (row != nullptr) ApplyRow(*row, f[0], s);
}

// The text of a comment line (one the comment rule takes) after its "h#": the tool's own
// words, blanks kept.
inline std::u16string_view CommentBody(std::u16string_view line) {
  std::u16string_view text = line.substr(std::min(line.find_first_not_of(u" \t"), line.size()));
  if (text.starts_with(u"h#")) text.remove_prefix(2);  // else a quote joined "h" and "#"
  return text;
}

// The text of a comment line after its "h#", or nullopt for any other line.
inline std::optional<std::u16string_view> CommentText(const WalkedLine& l) {
  if (l.row == nullptr || l.row->rule != LineRule::kComment) return std::nullopt;
  return CommentBody(l.text);
}

// A walk over the lines of one text, line after line, with its own sequence state and line
// numbers; blank lines are counted but not visited.
class LineWalk {
 public:
  template <class Visit>
  void Line(std::u16string_view text, Visit&& visit) {
    ++number_;
    fields_.Split(text);
    if (fields_.Blank()) return;
    WalkLine(fields_, fields_.Count(), state_.Refs(), visit, number_, text);
  }
  // The number of the last line walked (0 before the first).
  int64_t Number() const { return number_; }
  const WalkState& State() const { return state_; }

 private:
  LineFields fields_;
  WalkState state_;
  int64_t number_ = 0;
};

}  // namespace kt53::detail
