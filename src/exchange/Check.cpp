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
   "a byte sequence that is not valid in the ANSI code page"},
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

// The checker: the walk hands it every line that is not blank, with the reader's row and the
// line's place in a polyline or dimension.
class Checker {
 public:
  explicit Checker(std::vector<Finding>& out) : out_(out) {}

  void operator()(const WalkedLine& l) {
    any_ = true;
    Sequences(l);
    CheckLine(l);
  }

  // After the last line; last is its number.
  void End(int64_t last, const detail::WalkState& state, bool text_refused) {
    if (state.polyline && !pl_reported_) Add(pl_line_, CheckRule::PolylineOpen, {});
    if (state.dimension && !dim_reported_) {
      Add(last, CheckRule::DimensionBroken, {std::to_string(msg_line_)});
    }
    if (!any_ && !text_refused) Add(std::max<int64_t>(last, 1), CheckRule::EmptyAnswer, {});
  }

  void Add(int64_t line, CheckRule rule, std::initializer_list<std::string> details) {
    out_.push_back({line, rule, kRules[static_cast<size_t>(rule)].severity, Reason(rule, details)});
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

  std::vector<Finding>& out_;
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

// An answer's bytes, fed in pieces, as the library decodes and splits them: each stretch of
// whole lines is handed over once its last line break has arrived, so that memory grows with
// the longest line. Faults of the text itself (its encoding, a NUL) go to fault.
struct LineSink {
  virtual void Line(std::u16string_view text) = 0;
  virtual void Fault(int64_t line, CheckRule rule) = 0;

 protected:
  ~LineSink() = default;
};

class AnswerLines {
 public:
  explicit AnswerLines(LineSink& sink) : sink_(sink) {}

  // False once the text has ended (a NUL, or UTF-8 that the host refuses whole).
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
    const size_t width = utf16_ ? 2 : 1;
    const size_t units = bytes.size() / width;
    for (size_t i = 0; i < units; ++i) {
      if (Unit(bytes, i) != 0) continue;
      const bool line_start = (i == 0 ? !started_ || after_break_ : IsBreak(Unit(bytes, i - 1)));
      Lines(bytes.substr(0, i * width));
      // An answer refused whole for its bytes has no line at which a NUL could stop it.
      if (!refused_) sink_.Fault(lines_ + (line_start ? 1 : 0), CheckRule::Nul);
      ended_ = true;
      return;
    }
    Lines(bytes);
    if (units > 0) {
      started_ = true;
      after_break_ = IsBreak(Unit(bytes, units - 1));
    }
  }

  void Lines(std::string_view bytes) {
    if (bytes.empty()) return;
    const auto each = [this](std::u16string_view text) {
      ++lines_;
      if (utf16_ && HasLoneSurrogate(text)) sink_.Fault(lines_, CheckRule::LoneSurrogate);
      if (encoding_ == TextEncoding::Ansi && text.find(u'\xFFFD') != text.npos) {
        sink_.Fault(lines_, CheckRule::InvalidAnsi);
      }
      sink_.Line(text);
    };
    if (encoding_ == TextEncoding::Ansi) {
      // A later stretch may begin with bytes that look like a mark: it is decoded as it is.
      const std::u16string text = CurrentServices().AnsiDecode(bytes);
      detail::ForEachLine(text, each);
      return;
    }
    // bytes lie in the pending bytes, right after the mark.
    const std::string_view marked(bytes.data() - mark_, bytes.size() + mark_);
    if (detail::ForEachLineOfBytes(marked, each).valid) return;
    // The host reads none of an answer with invalid UTF-8: the first line that holds such a
    // sequence is named, and nothing more is read.
    int64_t line = lines_;
    bool found = false;
    detail::ForEachLineRange(
        bytes.size(),
        [bytes](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); },
        [&](size_t b, size_t e) {
          ++line;
          if (!found && !detail::IsValidUtf8(bytes.substr(b, e - b))) {
            found = true;
            sink_.Fault(line, CheckRule::InvalidUtf8);
          }
        });
    if (!found) sink_.Fault(line, CheckRule::InvalidUtf8);
    refused_ = true;
    ended_ = true;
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
};

// A check of one answer, fed in pieces.
class AnswerCheck final : LineSink {
 public:
  AnswerCheck() : checker_(findings_), lines_(*this) {}

  bool Feed(std::string_view piece) { return lines_.Feed(piece); }

  std::vector<Finding> Finish() {
    lines_.Finish();
    return End(lines_.Refused());
  }

  // A text already decoded.
  std::vector<Finding> Text(std::u16string_view text) {
    detail::ForEachLine(text, [this](std::u16string_view line) { walk_.Line(line, checker_); });
    return End(false);
  }

 private:
  std::vector<Finding> End(bool refused) {
    checker_.End(walk_.Number(), walk_.State(), refused);
    // In line order; a fault of the text first on its line, since it decides what the rest
    // of the line means.
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& x, const Finding& y) { return x.line < y.line; });
    return std::move(findings_);
  }

  void Line(std::u16string_view text) override { walk_.Line(text, checker_); }
  void Fault(int64_t line, CheckRule rule) override { checker_.Add(line, rule, {}); }

  std::vector<Finding> findings_;
  Checker checker_;
  detail::LineWalk walk_;
  AnswerLines lines_;
};

}  // namespace

std::span<const CheckRuleInfo> CheckRules() noexcept { return kRules; }

std::vector<Finding> CheckAnswer(std::string_view bytes) {
  AnswerCheck check;
  check.Feed(bytes);
  return check.Finish();
}

std::vector<Finding> CheckAnswerText(std::u16string_view text) {
  AnswerCheck check;
  return check.Text(text);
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
    AnswerCheck check;
    constexpr size_t kPiece = size_t{1} << 20;
    if (!opened.file->ReadInPieces(kPiece, [&](std::string_view p) { return check.Feed(p); })) {
      result.status = OpenStatus::Unreadable;
      return result;
    }
    result.findings = check.Finish();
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
  void Fault(int64_t, CheckRule) override {}

  detail::LineWalk walk_;
  std::vector<AnswerComment> out_;
};

}  // namespace

std::vector<AnswerComment> AnswerComments(std::string_view bytes) {
  return CommentList().CommentsIn(bytes);
}

}  // namespace kt53
