#include "app/check/Check.h"

#include <algorithm>
#include <cstddef>

#include "exchange/Fields.h"
#include "exchange/Grammar.h"
#include "exchange/ToolSupport.h"
#include "platform/Platform.h"
#include "util/MyFunc.h"
#include "util/Unicode.h"

namespace kt53::check {
namespace {

using kt53::detail::GrammarRow;
using kt53::detail::kGrammar;
using kt53::detail::LineRule;
using kt53::detail::Match;
using kt53::detail::NumberFields;
using kt53::detail::Tail;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A decimal integer as IntToText writes it: optional sign, digits.
bool IsInteger(std::u16string_view s) {
  size_t i = (!s.empty() && (s[0] == u'-' || s[0] == u'+')) ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
  }
  return true;
}

// A finite decimal number: sign, digits with an optional point, optional exponent. NAN and
// INF are refused: the host has no such value.
bool IsReal(std::u16string_view s) {
  size_t i = (!s.empty() && (s[0] == u'-' || s[0] == u'+')) ? 1 : 0;
  size_t digits = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) ++digits;
  if (i < s.size() && s[i] == u'.') {
    for (++i; i < s.size() && IsDigit(s[i]); ++i) ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      if (!IsDigit(s[i])) return false;
    }
  }
  return i == s.size();
}

bool IsHexDigit(char16_t c) {
  return IsDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The first row whose keyword field 0 names, whatever the field count: what the line was
// meant to be. Rows keyed by the count alone (the four-field line) name nothing.
const GrammarRow* KeywordRow(std::u16string_view f0) {
  for (const GrammarRow& r : kGrammar) {
    const bool hit = (r.match == Match::kExact && f0 == r.keyword) ||
                     (r.match == Match::kPrefix && f0.starts_with(r.keyword)) ||
                     (r.match == Match::kContains && f0.find(r.keyword) != f0.npos);
    if (hit) return &r;
  }
  return nullptr;
}

// The field counts the rows of a keyword accept, e.g. "4, or 8 or more".
std::string CountsOf(const GrammarRow& kw) {
  std::string out;
  for (const GrammarRow& r : kGrammar) {
    if (r.match != kw.match || r.keyword != kw.keyword) continue;
    if (!out.empty()) out += ", or ";
    out += std::to_string(r.minFields);
    if (r.maxFields == kt53::detail::kAnyCount) out += " or more";
  }
  return out;
}

std::string Quoted(std::u16string_view s) {
  // Long fields are cut: a reason stays one short line.
  constexpr size_t kMax = 24;
  // Appended piece by piece: GCC 12 warns (-Wrestrict) about "'" + std::string&&.
  std::string out(1, '\'');
  out += ToUtf8(s.substr(0, kMax));
  if (s.size() > kMax) out += "...";
  out += '\'';
  return out;
}

bool BlankString(std::u16string_view s) {
  for (const char16_t c : s) {
    if (c != u' ' && c != u'\t' && c != u'\x3000') return false;
  }
  return true;
}

class Checker {
 public:
  explicit Checker(std::vector<Finding>& out) : out_(out) {}

  void Line(int64_t n, std::u16string_view text) {
    f_.Split(text);
    if (f_.Blank()) return;
    any_ = true;
    const std::u16string_view f0 = f_[0];
    if (msg_stage_ == 1) {
      if (IsFourFieldLine()) {
        msg_stage_ = 2;
        CheckLine(n, false);
        return;
      }
      BrokenDimension(n);
    } else if (msg_stage_ == 2) {
      msg_stage_ = 0;
      if (f0 == u"cs") {
        CheckLine(n, true);
        return;
      }
      BrokenDimension(n);
    }
    if (pl_line_ != 0) {
      if (f0 == u"#" && f_.Count() == 1) {
        pl_line_ = 0;
        return;
      }
      const GrammarRow* row = kt53::detail::FindRule(f0, f_.Count());
      if (IsFourFieldLine() || (row != nullptr && row->rule == LineRule::kAttrBit)) {
        CheckLine(n, false);
        return;
      }
      Add(n, Quoted(f0) + " inside the pl block of line " + std::to_string(pl_line_) +
                 ": only four-field lines and z1..z5 may come before #");
      pl_line_ = 0;
    }
    if (const GrammarRow* row = CheckLine(n, false)) {
      if (row->keyword == u"pl") pl_line_ = n;
      if (row->keyword == u"msg") {
        msg_line_ = n;
        msg_stage_ = 1;
      }
    }
  }

  void End(int64_t last_line) {
    if (pl_line_ != 0) Add(pl_line_, "pl is not closed by #");
    if (msg_stage_ != 0) BrokenDimension(msg_line_);
    if (!any_) Add(last_line, "empty answer: the host gets no line (write hq for none)");
  }

  void Add(int64_t n, std::string reason) { out_.push_back(Finding{n, std::move(reason)}); }

 private:
  bool IsFourFieldLine() const {
    return f_.Count() == 4 && KeywordRow(f_[0]) == nullptr && IsReal(f_[0]);
  }

  void BrokenDimension(int64_t n) {
    Add(n, "msg of line " + std::to_string(msg_line_) +
               " must be followed by exactly one four-field line and one cs line");
    msg_stage_ = 0;
  }

  // Checks one line on its own; the grammar row it is, or nullptr when it is none that an
  // answer may hold (then reported) or a comment.
  const GrammarRow* CheckLine(int64_t n, bool dimension_text) {
    const std::u16string_view f0 = f_[0];
    const int32_t count = f_.Count();
    // The tool's own comments, and the answer of a tool that had nothing to send.
    if (f0.starts_with(u"h#") || (f0 == u"hq" && count == 1)) return nullptr;
    const GrammarRow* kw = KeywordRow(f0);
    const GrammarRow* row = kt53::detail::FindRule(f0, count);
    if (kw == nullptr) {
      if (row == nullptr || !IsReal(f0)) {
        Add(n, IsReal(f0) ? "a line of numbers has 4 fields, not " + std::to_string(count)
                          : "unknown keyword " + Quoted(f0));
        return nullptr;
      }
    } else if (kw->writer == kt53::detail::Writer::kHost) {
      Add(n, Quoted(kw->keyword) + " is a line the host writes, never one it reads");
      return nullptr;
    } else if (row == nullptr || row->keyword != kw->keyword || row->match != kw->match) {
      if (kw->rule == LineRule::kText) {
        Add(n,
            dimension_text ? "dimension text without its string" : "text line without its string");
      } else {
        Add(n, Quoted(kw->keyword) + " takes " + CountsOf(*kw) + " fields, not " +
                   std::to_string(count));
      }
      return nullptr;
    }
    if (row->rule == LineRule::kText && BlankString(f_[5])) {
      Add(n, dimension_text ? "dimension text without its string" : "text line without its string");
      return nullptr;
    }
    if (row->rule == LineRule::kFont && f0.size() == row->keyword.size()) {
      Add(n, "font line without its font name");
      return nullptr;
    }
    return CheckNumbers(n, *row) ? row : nullptr;
  }

  bool CheckNumbers(int64_t n, const GrammarRow& row) {
    const NumberFields& nf = row.numbers;
    const std::u16string_view tail = f_[0].substr(row.keyword.size());
    bool tail_ok = true;
    switch (nf.tail) {
      case Tail::kNone:
        break;
      case Tail::kHexDigit:
        tail_ok = tail.size() == 1 && IsHexDigit(tail[0]);
        break;
      case Tail::kInteger:
        tail_ok = IsInteger(tail);
        break;
      case Tail::kTextValue:
        tail_ok = tail.size() == 1 && tail[0] >= u'0' && tail[0] <= u'8';
        break;
    }
    if (!tail_ok) {
      Add(n, "the number after " + Quoted(row.keyword) + " in " + Quoted(f_[0]) +
                 (nf.tail == Tail::kHexDigit    ? " is not one hexadecimal digit"
                  : nf.tail == Tail::kTextValue ? " is not one digit 0 to 8"
                                                : " is not an integer"));
      return false;
    }
    for (int32_t k = nf.first; k <= nf.last && k < f_.Count(); ++k) {
      if (!IsReal(f_[k])) {
        Add(n, "field " + std::to_string(k) + " " + Quoted(f_[k]) + " is not a number");
        return false;
      }
    }
    if (nf.integer >= 0 && nf.integer < f_.Count() && !IsInteger(f_[nf.integer])) {
      Add(n, "field " + std::to_string(nf.integer) + " " + Quoted(f_[nf.integer]) +
                 " is not an integer");
      return false;
    }
    return true;
  }

  std::vector<Finding>& out_;
  kt53::detail::LineFields f_;
  bool any_ = false;
  int64_t pl_line_ = 0;  // the open pl block's line, 0 when none is open
  int64_t msg_line_ = 0;
  int msg_stage_ = 0;  // 1: the dimension line is due, 2: the cs line is due
};

// UTF-16 code units of a byte-order-marked UTF-16 file.
std::u16string Utf16Units(std::string_view bytes, bool big_endian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(big_endian ? (b0 << 8) | b1 : (b1 << 8) | b0));
  }
  return out;
}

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

// Calls fn(line number, begin, end) for every line of [0, n) of a text whose unit(i) is the
// i-th unit; a NUL ends the text as the library's reader ends it. The number of the last line.
template <typename Unit, typename Fn>
int64_t Lines(size_t n, Unit&& unit, Fn&& fn, std::vector<Finding>& out) {
  int64_t line = 1;
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = unit(i);
    if (c == U'\0') {
      if (start < i) fn(line, start, i);
      out.push_back({line, "a NUL ends the text here: the host reads no further"});
      return line;
    }
    if (c != U'\r' && c != U'\n') continue;
    fn(line++, start, i);
    if (c == U'\r' && i + 1 < n && unit(i + 1) == U'\n') ++i;
    start = i + 1;
  }
  if (start < n) {
    fn(line, start, n);
    return line;
  }
  return line > 1 ? line - 1 : 1;
}

}  // namespace

std::vector<Finding> CheckAnswer(std::string_view bytes) {
  std::vector<Finding> out;
  std::vector<Finding> encoding;
  Checker checker(out);
  int64_t last = 1;
  if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
    const std::u16string text = Utf16Units(bytes, bytes[0] == '\xFE');
    last = Lines(
        text.size(), [&](size_t i) { return static_cast<char32_t>(text[i]); },
        [&](int64_t n, size_t b, size_t e) {
          const std::u16string_view line(text.data() + b, e - b);
          if (HasLoneSurrogate(line)) encoding.push_back({n, "an unpaired surrogate in UTF-16"});
          checker.Line(n, line);
        },
        out);
  } else {
    const bool utf8_mark = bytes.starts_with("\xEF\xBB\xBF");
    const std::string_view body = utf8_mark ? bytes.substr(3) : bytes;
    kt53::Services& sys = kt53::CurrentServices();
    const bool utf8 = utf8_mark || sys.AnsiIsUtf8();
    std::u16string decoded;
    last = Lines(
        body.size(), [&](size_t i) { return static_cast<char32_t>(body[i]); },
        [&](int64_t n, size_t b, size_t e) {
          const std::string_view raw = body.substr(b, e - b);
          if (utf8) {
            if (!kt53::detail::DecodeUtf8(raw, decoded)) {
              encoding.push_back({n, "a byte sequence that is not valid UTF-8"});
              decoded = kt53::detail::DecodeUtf8Lenient(raw);
            }
          } else {
            decoded = sys.AnsiDecode(raw);
            if (decoded.find(u'\xFFFD') != std::u16string::npos) {
              encoding.push_back({n, "a byte sequence that is not valid in the ANSI code page"});
            }
          }
          checker.Line(n, decoded);
        },
        out);
  }
  checker.End(last);
  // In line order; an encoding fault first on its line, since it decides what the rest
  // of the line means.
  encoding.insert(encoding.end(), out.begin(), out.end());
  std::stable_sort(encoding.begin(), encoding.end(),
                   [](const Finding& x, const Finding& y) { return x.line < y.line; });
  return encoding;
}

}  // namespace kt53::check
