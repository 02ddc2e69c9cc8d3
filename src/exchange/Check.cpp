// The answer checker: a visitor of the line walk (exchange/LineWalk.h) that compares what the
// reader takes from each line with what its writer meant, fed by the library's decoding and
// line splitting.
#include "exchange/Check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/Fields.h"
#include "exchange/Grammar.h"
#include "exchange/LineWalk.h"
#include "exchange/TextFile.h"
#include "platform/Platform.h"
#include "util/NumberText.h"
#include "util/Unicode.h"

namespace kt53 {
namespace {

using detail::GrammarRow;
using detail::LineRule;
using detail::NumberText;
using detail::Tail;
using detail::WalkedLine;

constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;

// clang-format off
constexpr std::array<CheckRuleInfo, static_cast<size_t>(CheckRule::Count)> kRules{{
  {CheckRule::InvalidUtf8, E, "invalid-utf8",
   "a byte sequence that is not valid UTF-8: the host reads no line of this answer"},
  {CheckRule::InvalidAnsi, E, "invalid-ansi",
   "a byte sequence that is not valid in the ANSI code page assumed for a file without a mark "
   "({1}): {2}"},
  {CheckRule::LoneSurrogate, E, "lone-surrogate", "an unpaired surrogate in UTF-16"},
  {CheckRule::Nul, E, "nul", "a NUL ends the text here: the host reads no further"},
  {CheckRule::EmptyAnswer, E, "empty-answer",
   "empty answer: the host gets no line (write hq for none)"},
  {CheckRule::UnknownKeyword, E, "unknown-keyword", "unknown keyword {1}"},
  {CheckRule::NumberCount, E, "number-count", "a line of numbers has 4 fields, not {1}"},
  {CheckRule::HostLine, E, "host-line", "{1} is a line the host writes, never one it reads"},
  {CheckRule::FieldCount, E, "field-count", "{1} takes {2} fields, not {3}"},
  {CheckRule::NoString, E, "no-string", "{1} without its string"},
  {CheckRule::NoFontName, W, "no-font-name",
   "font line without its font name: the host keeps the font it has"},
  {CheckRule::NotANumber, E, "not-a-number", "{1} is not a number: the host reads 0"},
  {CheckRule::Infinite, E, "infinite",
   "{1} is beyond the largest number: the host reads infinity"},
  {CheckRule::NotAnInteger, E, "not-an-integer", "{1} is not an integer: the host reads 0"},
  {CheckRule::IntegerRange, E, "integer-range", "{1} is beyond 32 bits: the host reads 0"},
  {CheckRule::NotAHexDigit, E, "not-a-hex-digit",
   "{1} is not one hexadecimal digit: the host reads only its first character"},
  {CheckRule::NotAValue, E, "not-a-value",
   "{1} is not one digit 0 to 8: the host reads only its first character"},
  {CheckRule::DroppedField, E, "dropped-field",
   "{1} is more than {2} takes: the host drops it"},
  {CheckRule::IgnoredFields, W, "ignored-fields", "{1} takes no fields: the host ignores {2}"},
  {CheckRule::PolylineBroken, E, "polyline-broken",
   "{1} inside the pl block of line {2}: only four-field lines and z1..z5 may come before #"},
  {CheckRule::PolylineOpen, E, "polyline-open", "pl is not closed by #"},
  {CheckRule::DimensionBroken, E, "dimension-broken",
   "msg of line {1} must be followed by exactly one four-field line and one cs line"},
}};
// clang-format on

static_assert(
    [] {
      for (size_t i = 0; i < kRules.size(); ++i) {
        if (static_cast<size_t>(kRules[i].rule) != i) return false;
      }
      return true;
    }(),
    "the table of finding kinds is in the order of CheckRule");

// A character of the answer in a report: control characters are escaped as kt53-dump
// escapes them, so that a report can neither move the cursor nor set a terminal's title.
void AppendEscaped(std::string& out, std::u16string_view s) {
  size_t plain = 0;
  const auto flush = [&](size_t i) {
    detail::AppendUtf8(out, s.substr(plain, i - plain));
    plain = i + 1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0x20 && c != u'\\' && c != 0x7F) continue;
    flush(i);
    switch (c) {
      case u'\\':
        out += "\\\\";
        break;
      case u'\b':
        out += "\\b";
        break;
      case u'\f':
        out += "\\f";
        break;
      case u'\n':
        out += "\\n";
        break;
      case u'\r':
        out += "\\r";
        break;
      case u'\t':
        out += "\\t";
        break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
        out += buf;
      }
    }
  }
  flush(s.size());
}

// A field in a reason: long fields are cut, so that a reason stays one short line.
std::string Quoted(std::u16string_view s) {
  constexpr size_t kMax = 24;
  std::string out(1, '\'');
  size_t cut = std::min(s.size(), kMax);
  if (cut < s.size() && cut > 0 && s[cut - 1] >= 0xD800 && s[cut - 1] <= 0xDBFF) --cut;
  AppendEscaped(out, s.substr(0, cut));
  if (cut < s.size()) out += "...";
  out += '\'';
  return out;
}

std::string Field(int32_t k, std::u16string_view text) {
  return "field " + std::to_string(k) + " " + Quoted(text);
}

// The text of rule's row with its details in place of {1}, {2}, ...
std::string Reason(CheckRule rule, std::initializer_list<std::string> details) {
  const std::string_view text = kRules[static_cast<size_t>(rule)].text;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
      const size_t k = static_cast<size_t>(text[i + 1] - '1');
      if (k < details.size()) out += details.begin()[k];
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool BlankString(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\x3000'; });
}

// The field counts the rows of a keyword accept, e.g. "4, or 8 or more".
std::string CountsOf(const GrammarRow& kw) {
  std::string out;
  for (const GrammarRow& r : detail::kGrammar) {
    if (r.match != kw.match || r.keyword != kw.keyword) continue;
    if (!out.empty()) out += ", or ";
    out += std::to_string(r.minFields);
    if (r.maxFields == detail::kAnyCount) out += " or more";
  }
  return out;
}

// The rules of a line that prepares or ends something and takes no field of its own.
bool TakesNoFields(LineRule rule) {
  return rule == LineRule::kModeOnly || rule == LineRule::kAttrBit || rule == LineRule::kScaleMark;
}

// The findings in line order, at most limit of them: those past it are only counted, so that
// an answer of millions of faulty lines is checked in bounded memory. A fault of the text
// comes first on its line, since it decides what the rest of the line means; findings of one
// line keep the order in which they were found.
class Report {
 public:
  explicit Report(size_t limit) : limit_(limit) {}

  // False, and the finding counted, when a finding at line would not be kept.
  bool Keeps(int64_t line, Severity severity) {
    if (kept_.size() < limit_ || line < kept_.back().line) return true;
    Count(severity);
    return false;
  }

  void Add(Finding f) {
    const auto at = std::upper_bound(kept_.begin(), kept_.end(), f.line,
                                     [](int64_t l, const Finding& x) { return l < x.line; });
    kept_.insert(at, std::move(f));
    if (kept_.size() > limit_) {
      Count(kept_.back().severity);
      kept_.pop_back();
    }
  }

  // Nothing found after all: the host reads no line of the answer.
  void Clear() {
    kept_.clear();
    unlisted_ = 0;
    unlisted_errors_ = 0;
  }

  std::vector<Finding>& Kept() { return kept_; }
  int64_t Unlisted() const { return unlisted_; }
  int64_t UnlistedErrors() const { return unlisted_errors_; }

 private:
  void Count(Severity severity) {
    ++unlisted_;
    if (severity == Severity::Error) ++unlisted_errors_;
  }

  size_t limit_;
  std::vector<Finding> kept_;
  int64_t unlisted_ = 0;
  int64_t unlisted_errors_ = 0;
};

// The checker: the walk hands it every line that is not blank, with the reader's row and the
// line's place in a polyline or dimension.
class Checker {
 public:
  explicit Checker(Report& out) : out_(out) {}

  void operator()(const WalkedLine& l) {
    any_ = true;
    Sequences(l);
    CheckLine(l);
  }

  // After the last line; last is its number. An answer refused whole for its bytes has no
  // line to find more in.
  void End(int64_t last, const detail::WalkState& state, bool text_refused) {
    if (text_refused) return;
    if (state.polyline && !pl_reported_) Add(pl_line_, CheckRule::PolylineOpen, {});
    if (state.dimension && !dim_reported_) {
      Add(last, CheckRule::DimensionBroken, {std::to_string(msg_line_)});
    }
    if (!any_) Add(std::max<int64_t>(last, 1), CheckRule::EmptyAnswer, {});
  }

  void Add(int64_t line, CheckRule rule, std::initializer_list<std::string> details) {
    const Severity severity = kRules[static_cast<size_t>(rule)].severity;
    if (out_.Keeps(line, severity)) out_.Add({line, rule, severity, Reason(rule, details)});
  }

 private:
  // The pl block and the msg sequence: one finding for each that the reader takes apart.
  void Sequences(const WalkedLine& l) {
    const GrammarRow* row = l.row;
    const std::u16string_view f0 = l.fields[0];
    if (l.inPolyline && !pl_reported_) {
      const bool closes = row != nullptr && row->rule == LineRule::kModeOnly && f0 == u"#";
      if (row == nullptr || (l.EndsPolyline() && !closes)) {
        Add(l.number, CheckRule::PolylineBroken, {Quoted(f0), std::to_string(pl_line_)});
        pl_reported_ = true;
      }
    }
    if (l.inDimension && !dim_reported_) {
      const bool is_line = row != nullptr && row->rule == LineRule::kLine;
      const bool is_text = row != nullptr && row->rule == LineRule::kText && f0 == u"cs";
      if (row == nullptr && f0 == u"cs") {
        dim_reported_ = true;  // a dimension text that is none: reported as the line's fault
      } else if ((is_line && ++dim_lines_ > 1) || (is_text && dim_lines_ != 1) ||
                 (l.EndsDimension() && !is_text)) {
        Add(l.number, CheckRule::DimensionBroken, {std::to_string(msg_line_)});
        dim_reported_ = true;
      }
    }
    if (row == nullptr) return;
    if (row->effect.polyline == detail::Mode::kStart) {
      pl_line_ = l.number;
      pl_reported_ = false;
    }
    if (row->effect.dimension == detail::Mode::kStart) {
      msg_line_ = l.number;
      dim_lines_ = 0;
      dim_reported_ = false;
    }
  }

  // The line on its own: is it one an answer may hold, and does the reader take every field
  // as written?
  void CheckLine(const WalkedLine& l) {
    const detail::LineFields& f = l.fields;
    const std::u16string_view f0 = f[0];
    const GrammarRow* row = l.row;
    // The tool's own comments, and the answer of a tool that had nothing to send.
    if ((row != nullptr && row->rule == LineRule::kComment) || (f0 == u"hq" && l.n == 1)) return;
    const GrammarRow* kw = detail::FindKeywordRow(f0);
    double real;
    if (kw == nullptr) {
      const bool numeric = detail::ReadRealText(f0, real) != NumberText::kNotANumber;
      if (row == nullptr || !numeric) {
        if (numeric) {
          Add(l.number, CheckRule::NumberCount, {std::to_string(l.n)});
        } else {
          Add(l.number, CheckRule::UnknownKeyword, {Quoted(f0)});
        }
        return;
      }
    } else if (kw->writer == detail::Writer::kHost) {
      Add(l.number, CheckRule::HostLine, {Quoted(kw->keyword)});
      return;
    } else if (row == nullptr || row->keyword != kw->keyword || row->match != kw->match) {
      if (kw->rule == LineRule::kText) {
        Add(l.number, CheckRule::NoString, {TextKind(l)});
      } else {
        Add(l.number, CheckRule::FieldCount,
            {Quoted(kw->keyword), CountsOf(*kw), std::to_string(l.n)});
      }
      return;
    }
    if (row->rule == LineRule::kText && BlankString(f[row->values.string])) {
      Add(l.number, CheckRule::NoString, {TextKind(l)});
      return;
    }
    if (row->rule == LineRule::kFont && f0.size() == row->keyword.size()) {
      Add(l.number, CheckRule::NoFontName, {});
      return;
    }
    if (!Tail(l, *row)) return;
    const int32_t last = LastFieldTaken(l, *row);
    if (!Values(l, *row, last)) return;
    if (l.n - 1 <= last) return;
    if (TakesNoFields(row->rule)) {
      Add(l.number, CheckRule::IgnoredFields, {Quoted(f0), Field(1, f[1])});
    } else {
      Add(l.number, CheckRule::DroppedField, {Field(last + 1, f[last + 1]), Quoted(f0)});
    }
  }

  static std::string TextKind(const WalkedLine& l) {
    return l.inDimension && l.fields[0] == u"cs" ? "dimension text" : "text line";
  }

  // The last field the reader takes from this line.
  static int32_t LastFieldTaken(const WalkedLine& l, const GrammarRow& row) {
    const std::u16string_view f0 = l.fields[0];
    const std::u16string_view number = f0.substr(row.keyword.size());
    switch (row.rule) {
      case LineRule::kColour:  // the solid colour value only after "lc10"
        return TextToInt(number) == 10 ? 1 : 0;
      case LineRule::kStyle:  // sizes and colour only for the free style 0, and all four
        return TextToInt(number) == 0 && l.n >= 5 ? 4 : 0;
      default:
        return std::max(detail::LastFieldTaken(row.values), 0);
    }
  }

  // The number joined to field 0.
  bool Tail(const WalkedLine& l, const GrammarRow& row) {
    const std::u16string_view f0 = l.fields[0];
    const std::u16string_view tail = f0.substr(row.keyword.size());
    const std::string what = "the number after " + Quoted(row.keyword) + " in " + Quoted(f0);
    switch (row.values.tail) {
      case Tail::kNone:
        return true;
      case Tail::kHexDigit:
        if (tail.size() == 1 && detail::HexDigitValue(tail[0]) >= 0) return true;
        Add(l.number, CheckRule::NotAHexDigit, {what});
        return false;
      case Tail::kTextValue:
        if (tail.size() == 1 && tail[0] >= u'0' && tail[0] <= u'8') return true;
        Add(l.number, CheckRule::NotAValue, {what});
        return false;
      case Tail::kInteger:
        return Integer(l, tail, what);
    }
    return true;
  }

  bool Integer(const WalkedLine& l, std::u16string_view text, const std::string& what) {
    int32_t v;
    switch (detail::ReadIntText(text, v)) {
      case NumberText::kNumber:
        return true;
      case NumberText::kNotANumber:
        Add(l.number, CheckRule::NotAnInteger, {what});
        return false;
      case NumberText::kOutOfRange:
        Add(l.number, CheckRule::IntegerRange, {what});
        return false;
    }
    return true;
  }

  // The fields up to last that hold numbers.
  bool Values(const WalkedLine& l, const GrammarRow& row, int32_t last) {
    const detail::ValueFields& v = row.values;
    for (int32_t k = v.first; k <= v.last && k <= last && k < l.n; ++k) {
      double real;
      const NumberText t = detail::ReadRealText(l.fields[k], real);
      if (t == NumberText::kNumber) continue;
      Add(l.number, t == NumberText::kNotANumber ? CheckRule::NotANumber : CheckRule::Infinite,
          {Field(k, l.fields[k])});
      return false;
    }
    if (v.integer >= 0 && v.integer <= last && v.integer < l.n) {
      return Integer(l, l.fields[v.integer], Field(v.integer, l.fields[v.integer]));
    }
    return true;
  }

  Report& out_;
  bool any_ = false;
  int64_t pl_line_ = 0;
  bool pl_reported_ = false;
  int64_t msg_line_ = 0;
  int32_t dim_lines_ = 0;  // four-field lines seen since msg
  bool dim_reported_ = false;
};

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

bool HasLoneSurrogate(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// The line breaks in bytes (CR LF is one): the lines a stretch of whole lines holds.
int64_t BreaksIn(std::string_view bytes) {
  return static_cast<int64_t>(detail::LineIndexAt(bytes, bytes.size()));
}

// An answer's bytes, fed in pieces, as the library decodes and splits them: each stretch of
// whole lines is handed over once its last line break has arrived, so that memory grows with
// the longest line, and what a line gives never depends on where a piece ended. Faults of the
// text itself (its encoding, a NUL) go to fault.
struct LineSink {
  virtual void Line(std::u16string_view text) = 0;
  virtual void Fault(int64_t line, CheckRule rule) = 0;

 protected:
  ~LineSink() = default;
};

class AnswerLines {
 public:
  explicit AnswerLines(LineSink& sink) : sink_(sink) {}

  // False once nothing more can change what the host reads.
  bool Feed(std::string_view piece) {
    if (ended_) return false;
    pending_.append(piece);
    if (!decided_) {
      if (pending_.size() < 3) return true;
      Decide();
    }
    const size_t cut = CompleteLines();
    if (cut > 0) {
      Stretch(Body().substr(0, cut));
      pending_.erase(mark_, cut);
    }
    searched_ = Body().empty() ? 0 : Body().size() - 1;
    return !ended_;
  }

  void Finish() {
    if (ended_) return;
    if (!decided_) Decide();
    Stretch(Body());
    pending_.clear();
    ended_ = true;
  }

  int64_t Lines() const { return lines_; }
  bool Refused() const { return refused_; }
  bool Ansi() const { return decided_ && encoding_ == TextEncoding::Ansi; }
  // What the code page could not decode (a text without a mark; bytes and firstLine).
  const Undecoded& NotDecoded() const { return undecoded_; }

 private:
  void Decide() {
    decided_ = true;
    encoding_ = detail::EncodingOf(pending_);
    utf16_ = encoding_ == TextEncoding::Utf16LE || encoding_ == TextEncoding::Utf16BE;
    // The mark stays at the front of the pending bytes, so that every stretch after it is
    // decoded as the first was, without a copy.
    mark_ = detail::MarkLength(encoding_);
  }

  // The pending bytes after the mark.
  std::string_view Body() const { return std::string_view(pending_).substr(mark_); }

  char16_t Unit(std::string_view bytes, size_t i) const {
    if (!utf16_) return static_cast<unsigned char>(bytes[i]);
    const auto b0 = static_cast<unsigned char>(bytes[2 * i]);
    const auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
    return encoding_ == TextEncoding::Utf16LE ? static_cast<char16_t>(b0 | (b1 << 8))
                                              : static_cast<char16_t>((b0 << 8) | b1);
  }

  // The length in bytes of the pending whole lines: up to the last break, but a CR at the
  // very end waits for the LF that may follow. Only bytes not searched before are searched.
  size_t CompleteLines() const {
    const size_t width = utf16_ ? 2 : 1;
    const std::string_view body = Body();
    const size_t units = body.size() / width;
    const size_t from = searched_ / width;
    for (size_t i = units; i > from; --i) {
      const char16_t c = Unit(body, i - 1);
      if (c == u'\n' || (c == u'\r' && i < units)) return i * width;
    }
    return 0;
  }

  // A stretch of whole lines (the last one may lack its break at the end of the text).
  void Stretch(std::string_view bytes) {
    if (after_nul_) {
      AfterNul(bytes);
      return;
    }
    const size_t width = utf16_ ? 2 : 1;
    const size_t units = bytes.size() / width;
    for (size_t i = 0; i < units; ++i) {
      if (Unit(bytes, i) != 0) continue;
      const bool line_start = (i == 0 ? !started_ || after_break_ : IsBreak(Unit(bytes, i - 1)));
      Lines(bytes.substr(0, i * width));
      if (refused_) return;
      const int64_t nul_line = lines_ + (line_start ? 1 : 0);
      sink_.Fault(nul_line, CheckRule::Nul);
      if (encoding_ != TextEncoding::Utf8) {
        ended_ = true;
        return;
      }
      // With the UTF-8 mark the host decodes the whole file before a NUL ends its text: an
      // invalid sequence after the NUL still leaves it no line at all.
      after_nul_ = true;
      next_line_ = nul_line;
      AfterNul(bytes.substr(i));
      return;
    }
    Lines(bytes);
    if (units > 0) {
      started_ = true;
      after_break_ = IsBreak(Unit(bytes, units - 1));
    }
  }

  // The bytes after a NUL of a UTF-8 text: only their validity counts. Lines are numbered on,
  // so that a finding names the line an editor shows.
  void AfterNul(std::string_view bytes) {
    if (!detail::IsValidUtf8(bytes)) {
      size_t first = bytes.size();
      detail::ForEachInvalidUtf8Run(
          bytes, [&first](size_t offset, size_t) { first = std::min(first, offset); });
      Refuse(next_line_ + static_cast<int64_t>(detail::LineIndexAt(bytes, first)));
      return;
    }
    next_line_ += BreaksIn(bytes);
  }

  void Refuse(int64_t line) {
    sink_.Fault(line, CheckRule::InvalidUtf8);
    refused_ = true;
    ended_ = true;
  }

  void Lines(std::string_view bytes) {
    if (bytes.empty()) return;
    if (encoding_ == TextEncoding::Ansi) {
      AnsiLines(bytes);
      return;
    }
    const auto each = [this](std::u16string_view text) {
      ++lines_;
      if (utf16_ && HasLoneSurrogate(text)) sink_.Fault(lines_, CheckRule::LoneSurrogate);
      sink_.Line(text);
    };
    // bytes lie in the pending bytes, right after the mark.
    const std::string_view marked(bytes.data() - mark_, bytes.size() + mark_);
    if (detail::ForEachLineOfBytes(marked, each).valid) return;
    // The host reads none of an answer with invalid UTF-8: the first line that holds such a
    // sequence is named, and nothing more is read.
    size_t first = bytes.size();
    detail::ForEachInvalidUtf8Run(
        bytes, [&first](size_t offset, size_t) { first = std::min(first, offset); });
    Refuse(lines_ + 1 + static_cast<int64_t>(detail::LineIndexAt(bytes, first)));
  }

  // Lines of the ANSI code page: a line that holds bytes the decoder could not decode is a
  // finding, whatever characters the others decode to (U+FFFD included).
  void AnsiLines(std::string_view bytes) {
    runs_.clear();
    // A later stretch may begin with bytes that look like a mark: it is decoded as it is.
    const std::u16string text = CurrentServices().AnsiDecodeChecked(bytes, runs_);
    faulty_.clear();
    size_t at = 0, line = 0;
    for (const UndecodedBytes& r : runs_) {
      // An undecodable byte is never a line break: a CR right before it ends a line.
      line += detail::LineIndexAt(bytes.substr(at, r.offset - at), r.offset - at);
      at = r.offset;
      if (faulty_.empty() || faulty_.back() != line) faulty_.push_back(line);
      undecoded_.bytes += r.length;
    }
    const int64_t base = lines_;
    if (!faulty_.empty() && undecoded_.firstLine == 0) {
      undecoded_.firstLine = base + 1 + static_cast<int64_t>(faulty_.front());
    }
    size_t next = 0;
    detail::ForEachLine(text, [&](std::u16string_view l) {
      const auto index = static_cast<size_t>(lines_ - base);
      ++lines_;
      if (next < faulty_.size() && faulty_[next] == index) {
        ++next;
        sink_.Fault(lines_, CheckRule::InvalidAnsi);
      }
      sink_.Line(l);
    });
  }

  LineSink& sink_;
  std::string pending_;
  size_t searched_ = 0;
  bool decided_ = false;
  TextEncoding encoding_ = TextEncoding::Ansi;
  bool utf16_ = false;
  size_t mark_ = 0;  // the length of the byte-order mark
  int64_t lines_ = 0;
  bool started_ = false;
  bool after_break_ = false;
  bool ended_ = false;
  bool refused_ = false;
  bool after_nul_ = false;  // a UTF-8 text ended at a NUL; the rest is only validated
  int64_t next_line_ = 0;   // after the NUL: the line the next stretch begins in
  std::vector<UndecodedBytes> runs_;
  std::vector<size_t> faulty_;  // the lines of a stretch, from 0, holding undecodable bytes
  Undecoded undecoded_;
};

// The words for a code page in a finding.
std::string CodePageWords(uint32_t code_page) {
  if (code_page == 65001) return "UTF-8";
  return code_page == 0 ? "the system's own" : "code page " + std::to_string(code_page);
}

// A check of one answer, fed in pieces; limit: the findings kept (the rest are counted).
class AnswerCheck final : LineSink {
 public:
  explicit AnswerCheck(size_t limit = SIZE_MAX)
      : report_(limit), checker_(report_), lines_(*this) {}

  bool Feed(std::string_view piece) { return lines_.Feed(piece); }

  // After the last piece; reads_as tells which code page would read a text without a mark
  // whole, when the one in force did not (0: none).
  void Finish(const std::function<uint32_t()>& reads_as) {
    lines_.Finish();
    checker_.End(walk_.Number(), walk_.State(), lines_.Refused());
    undecoded_ = lines_.NotDecoded();
    if (undecoded_.bytes == 0) return;
    undecoded_.codePage = CodePageInForce();
    undecoded_.readsAs = reads_as();
    const std::string option =
        undecoded_.readsAs == 0
            ? "no code page offered reads the answer whole: --code-page N names the one it is in"
            : "the answer reads whole as " + CodePageWords(undecoded_.readsAs) + ": --code-page " +
                  std::to_string(undecoded_.readsAs);
    const std::string reason =
        Reason(CheckRule::InvalidAnsi, {CodePageWords(undecoded_.codePage), option});
    for (Finding& f : report_.Kept()) {
      if (f.rule == CheckRule::InvalidAnsi) f.reason = reason;
    }
  }

  // A text already decoded: the lines of a file in UTF-8 with the mark, whose NUL ends it.
  // An unpaired surrogate has no UTF-8 form: the file would hold U+FFFD in its place.
  void Text(std::u16string_view text) {
    const size_t nul = text.find(u'\0');
    detail::ForEachLine(text.substr(0, nul), [this](std::u16string_view line) {
      if (HasLoneSurrogate(line)) checker_.Add(walk_.Number() + 1, CheckRule::LoneSurrogate, {});
      walk_.Line(line, checker_);
    });
    if (nul != std::u16string_view::npos) {
      const bool line_start = nul == 0 || IsBreak(text[nul - 1]);
      checker_.Add(walk_.Number() + (line_start ? 1 : 0), CheckRule::Nul, {});
    }
    checker_.End(walk_.Number(), walk_.State(), false);
  }

  Report& Findings() { return report_; }
  const Undecoded& NotDecoded() const { return undecoded_; }

 private:
  void Line(std::u16string_view text) override { walk_.Line(text, checker_); }
  void Fault(int64_t line, CheckRule rule) override {
    if (rule == CheckRule::InvalidUtf8) report_.Clear();  // the host reads no line at all
    checker_.Add(line, rule, {});
  }

  Report report_;
  Checker checker_;
  detail::LineWalk walk_;
  AnswerLines lines_;
  Undecoded undecoded_;
};

}  // namespace

std::span<const CheckRuleInfo> CheckRules() noexcept { return kRules; }

std::vector<Finding> CheckAnswer(std::string_view bytes) {
  AnswerCheck check;
  check.Feed(bytes);
  check.Finish([bytes] {
    detail::CodePageGuess guess(CodePageInForce());
    guess.Feed(bytes);
    return guess.Finish();
  });
  return std::move(check.Findings().Kept());
}

std::vector<Finding> CheckAnswerText(std::u16string_view text) {
  AnswerCheck check;
  check.Text(text);
  return std::move(check.Findings().Kept());
}

CheckedFile CheckAnswerFile(const std::u16string& path) noexcept {
  CheckedFile result;
  try {
    OpenedFile opened = CurrentServices().OpenForReading(path);
    switch (opened.failure) {
      case OpenFailure::kNone:
        break;
      case OpenFailure::kMissing:
        result.status = OpenStatus::Missing;
        return result;
      case OpenFailure::kNotRegular:
        result.status = OpenStatus::NotRegular;
        return result;
      case OpenFailure::kFailed:
        result.status = OpenStatus::Unreadable;
        return result;
    }
    AnswerCheck check(kListedFindings);
    constexpr size_t kPiece = size_t{1} << 20;
    if (!opened.file->ReadInPieces(kPiece, [&](std::string_view p) { return check.Feed(p); })) {
      result.status = OpenStatus::Unreadable;
      return result;
    }
    check.Finish([&] { return detail::GuessCodePage(*opened.file, CodePageInForce()); });
    result.findings = std::move(check.Findings().Kept());
    result.unlisted = check.Findings().Unlisted();
    result.unlistedErrors = check.Findings().UnlistedErrors();
    result.undecoded = check.NotDecoded();
  } catch (const std::bad_alloc&) {
    result.findings = {};
    result.status = OpenStatus::OutOfMemory;
  } catch (const std::exception&) {
    result.findings = {};
    result.status = OpenStatus::Unreadable;
  }
  return result;
}

namespace {

// The comment listing: a visitor of the same walk, over the same lines.
class CommentList final : LineSink {
 public:
  std::vector<AnswerComment> CommentsIn(std::string_view bytes) {
    AnswerLines lines(*this);
    lines.Feed(bytes);
    lines.Finish();
    return std::move(out_);
  }

 private:
  void Line(std::u16string_view text) override {
    walk_.Line(text, [this](const WalkedLine& l) {
      if (const std::optional<std::u16string_view> comment = detail::CommentText(l)) {
        out_.push_back({l.number, std::u16string(*comment)});
      }
    });
  }
  void Fault(int64_t, CheckRule rule) override {
    if (rule == CheckRule::InvalidUtf8) out_.clear();  // the host reads none of them
  }

  detail::LineWalk walk_;
  std::vector<AnswerComment> out_;
};

}  // namespace

std::vector<AnswerComment> AnswerComments(std::string_view bytes) {
  return CommentList().CommentsIn(bytes);
}

}  // namespace kt53
