// kt53-linediff: what a failing tool test shows. Compares an expected file with the one a
// tool gave, line by line, and prints a unified diff with the line numbers of both sides,
// each line decoded as the test reads it (UTF-8 or UTF-16 by the byte-order mark, otherwise
// the code page), so that an answer in code page 932 reads as text, not as its bytes.
//
//   kt53-linediff [--code-page N] [--line-breaks-alike] [--] EXPECTED GOT
//
// --line-breaks-alike takes CR LF and LF as one line break (standard output, which a Windows
// program ends with CR LF). Exit codes: 0 the files are the same, 1 they differ (the diff on
// standard output), 2 wrong arguments or a file that cannot be read.
#include <algorithm>
#include <cstdio>
#include <dtl/dtl.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/TextFile.h"
#include "exchange/ToolSupport.h"
#include "platform/Platform.h"

namespace {

constexpr const char* kUsage =
    "usage: kt53-linediff [--code-page N] [--line-breaks-alike] [--] EXPECTED GOT\n"
    "Prints how GOT differs from EXPECTED as a unified diff of lines, decoded in the code\n"
    "page of mark-less files (else KT53_CODE_PAGE, else the system's). Exit 0 the same, 1\n"
    "different, 2 wrong arguments or a file that cannot be read.\n";

constexpr size_t kContext = 3;
// A diff longer than this is cut: the first lines of a long one tell enough.
constexpr size_t kMostShown = 400;

using kt53::TextEncoding;
enum class Break { None, Lf, CrLf, Cr };

struct Line {
  std::string key;   // the line's bytes and its line break: what is compared
  std::string text;  // the line as UTF-8, control characters escaped
  std::string bytes;
  Break brk = Break::None;
};

struct Text {
  TextEncoding encoding = TextEncoding::Ansi;
  std::vector<Line> lines;
};

std::u16string DecodeUnits(std::string_view b, TextEncoding e) {
  std::u16string out;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(b[e == TextEncoding::Utf16LE ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(b[e == TextEncoding::Utf16LE ? i + 1 : i]);
    out.push_back(static_cast<char16_t>(lo | hi << 8));
  }
  if (b.size() % 2 != 0) out.push_back(u'\uFFFD');  // half a unit at the end
  return out;
}

std::string Decode(std::string_view bytes, TextEncoding e) {
  switch (e) {
    case TextEncoding::Utf8:
      return kt53::Printable(kt53::ToUtf8(kt53::FromUtf8(bytes)));
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
      return kt53::Printable(kt53::ToUtf8(DecodeUnits(bytes, e)));
    case TextEncoding::Ansi:
      break;
  }
  kt53::Services& s = kt53::CurrentServices();
  return kt53::Printable(
      kt53::ToUtf8(s.AnsiIsUtf8() ? kt53::FromUtf8(bytes) : s.AnsiDecode(bytes)));
}

// The file's lines, split where the text has CR LF, a lone CR or a lone LF, after its mark.
Text Split(std::string_view data, bool breaks_alike) {
  Text t;
  t.encoding = kt53::detail::EncodingOf(data);
  const size_t start = kt53::detail::MarkLength(t.encoding);
  const size_t unit =
      t.encoding == TextEncoding::Utf16LE || t.encoding == TextEncoding::Utf16BE ? 2 : 1;
  const auto at = [&](size_t i) -> unsigned {
    if (unit == 1) return static_cast<unsigned char>(data[i]);
    if (i + 1 >= data.size()) return 0xFFFF;
    const auto a = static_cast<unsigned char>(data[i]), b = static_cast<unsigned char>(data[i + 1]);
    return t.encoding == TextEncoding::Utf16LE ? (a | b << 8u) : (b | a << 8u);
  };
  const auto add = [&](size_t from, size_t to, Break brk) {
    Line l;
    l.bytes = std::string(data.substr(from, to - from));
    l.text = Decode(l.bytes, t.encoding);
    l.brk = brk;
    const Break compared = breaks_alike && brk == Break::CrLf ? Break::Lf : brk;
    l.key = l.bytes + static_cast<char>('0' + static_cast<int>(compared));
    t.lines.push_back(std::move(l));
  };
  size_t line_start = start;
  for (size_t i = start; i < data.size(); i += unit) {
    const unsigned c = at(i);
    if (c == '\n') {
      add(line_start, i, Break::Lf);
      line_start = i + unit;
    } else if (c == '\r') {
      const bool crlf = i + unit < data.size() && at(i + unit) == '\n';
      add(line_start, i, crlf ? Break::CrLf : Break::Cr);
      if (crlf) i += unit;
      line_start = i + unit;
    }
  }
  if (line_start < data.size()) add(line_start, data.size(), Break::None);
  return t;
}

std::string Describe(TextEncoding e) {
  switch (e) {
    case TextEncoding::Utf8:
      return "UTF-8 with the byte-order mark";
    case TextEncoding::Utf16LE:
      return "UTF-16LE with the byte-order mark";
    case TextEncoding::Utf16BE:
      return "UTF-16BE with the byte-order mark";
    case TextEncoding::Ansi:
      break;
  }
  if (const uint32_t cp = kt53::AnsiCodePage(); cp != 0) {
    return "no byte-order mark, read in code page " + std::to_string(cp);
  }
  return kt53::CurrentServices().AnsiIsUtf8()
             ? "no byte-order mark, read in the system's code page, UTF-8"
             : "no byte-order mark, read in the system's code page";
}

const char* BreakName(Break b) {
  switch (b) {
    case Break::Lf:
      return "LF";
    case Break::CrLf:
      return "CR LF";
    case Break::Cr:
      return "CR";
    case Break::None:
      break;
  }
  return "no line break";
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (const char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(c));
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

struct Step {
  dtl::edit_t type;
  size_t a, b;  // 0-based lines of EXPECTED and GOT that this step is at
};

class Printer {
 public:
  void Put(const std::string& line) {
    if (shown_ < kMostShown) {
      std::fputs(line.c_str(), stdout);
      std::fputc('\n', stdout);
    }
    ++shown_;
  }
  // Says how much was cut; true when standard output took everything.
  bool Finish() {
    if (shown_ > kMostShown) {
      std::printf("... and %zu more lines of the diff\n", shown_ - kMostShown);
    }
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  }

 private:
  size_t shown_ = 0;
};

std::string Lines(size_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

std::string Number(size_t n) {
  std::string s = std::to_string(n);
  return std::string(s.size() < 6 ? 6 - s.size() : 0, ' ') + s;
}

// One line of a hunk: its mark, its numbers on both sides (blank where it has none) and its
// text; note says what the text cannot show (the line break, bytes that decode alike).
std::string Shown(char mark, const Line& l, std::optional<size_t> a, std::optional<size_t> b,
                  bool note_break, bool note_bytes) {
  std::string s(1, mark);
  s += a ? Number(*a + 1) : std::string(6, ' ');
  s += ' ';
  s += b ? Number(*b + 1) : std::string(6, ' ');
  s += " | ";
  s += l.text;
  if (note_break) s += std::string("  [") + BreakName(l.brk) + "]";
  if (note_bytes) s += "  [bytes " + Hex(l.bytes) + "]";
  return s;
}

void PrintHunk(const std::vector<Step>& steps, size_t from, size_t to, const Text& x, const Text& y,
               Printer& out) {
  size_t a_count = 0, b_count = 0;
  for (size_t k = from; k < to; ++k) {
    if (steps[k].type != dtl::SES_ADD) ++a_count;
    if (steps[k].type != dtl::SES_DELETE) ++b_count;
  }
  const auto start = [](size_t line, size_t count) { return count == 0 ? line : line + 1; };
  out.Put("@@ -" + std::to_string(start(steps[from].a, a_count)) + "," + std::to_string(a_count) +
          " +" + std::to_string(start(steps[from].b, b_count)) + "," + std::to_string(b_count) +
          " @@");
  for (size_t k = from; k < to;) {
    if (steps[k].type == dtl::SES_COMMON) {
      out.Put(Shown(' ', x.lines[steps[k].a], steps[k].a, steps[k].b, false, false));
      ++k;
      continue;
    }
    // A run of changes: where a line's text is on both sides, the difference is in what the
    // text does not show, so the line breaks (or the bytes) are named.
    size_t end = k;
    while (end < to && steps[end].type != dtl::SES_COMMON) ++end;
    const auto twin = [&](const Line& l, dtl::edit_t other) -> const Line* {
      for (size_t m = k; m < end; ++m) {
        if (steps[m].type != other) continue;
        const Line& o = other == dtl::SES_DELETE ? x.lines[steps[m].a] : y.lines[steps[m].b];
        if (o.text == l.text) return &o;
      }
      return nullptr;
    };
    for (dtl::edit_t type : {dtl::SES_DELETE, dtl::SES_ADD}) {
      for (size_t m = k; m < end; ++m) {
        if (steps[m].type != type) continue;
        const bool removed = type == dtl::SES_DELETE;
        const Line& l = removed ? x.lines[steps[m].a] : y.lines[steps[m].b];
        const Line* o = twin(l, removed ? dtl::SES_ADD : dtl::SES_DELETE);
        const bool break_differs = o != nullptr && o->brk != l.brk;
        out.Put(Shown(removed ? '-' : '+', l,
                      removed ? std::optional<size_t>(steps[m].a) : std::nullopt,
                      removed ? std::nullopt : std::optional<size_t>(steps[m].b), break_differs,
                      o != nullptr && !break_differs));
      }
    }
    k = end;
  }
}

int Run(const std::vector<std::u16string>& given) {
  std::vector<std::u16string> args = given;
  if (std::string error; !kt53::TakeCodePage(args, error)) {
    std::fprintf(stderr, "kt53-linediff: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  bool breaks_alike = false;
  std::vector<std::u16string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == u"--") {
      files.insert(files.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (args[i] == u"--line-breaks-alike") {
      breaks_alike = true;
    } else if (args[i] == u"--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args[i].starts_with(u"-") && args[i].size() > 1) {
      std::fprintf(stderr, "kt53-linediff: unknown option %s\n%s", kt53::ToUtf8(args[i]).c_str(),
                   kUsage);
      return 2;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Text texts[2];
  for (size_t i = 0; i < 2; ++i) {
    const std::optional<std::string> data = kt53::CurrentServices().ReadFile(files[i]);
    if (!data) {
      std::fprintf(stderr, "kt53-linediff: cannot read %s\n", kt53::ToUtf8(files[i]).c_str());
      return 2;
    }
    texts[i] = Split(*data, breaks_alike);
  }
  const Text& x = texts[0];
  const Text& y = texts[1];

  std::vector<std::string> ka, kb;
  for (const Line& l : x.lines) ka.push_back(l.key);
  for (const Line& l : y.lines) kb.push_back(l.key);
  dtl::Diff<std::string, std::vector<std::string>> diff(ka, kb);
  diff.onHuge();
  diff.compose();
  std::vector<Step> steps;
  size_t a = 0, b = 0;
  for (const auto& [elem, info] : diff.getSes().getSequence()) {
    steps.push_back({info.type, a, b});
    if (info.type != dtl::SES_ADD) ++a;
    if (info.type != dtl::SES_DELETE) ++b;
  }
  const auto first = std::find_if(steps.begin(), steps.end(),
                                  [](const Step& s) { return s.type != dtl::SES_COMMON; });
  const bool marks_differ = x.encoding != y.encoding;
  if (first == steps.end() && !marks_differ) return 0;

  Printer out;
  out.Put("--- expected " + kt53::ToUtf8(files[0]) + " (" + Describe(x.encoding) + ", " +
          Lines(x.lines.size()) + ")");
  out.Put("+++ got      " + kt53::ToUtf8(files[1]) + " (" + Describe(y.encoding) + ", " +
          Lines(y.lines.size()) + ")");
  if (first == steps.end()) {
    out.Put("the lines are the same; the byte-order marks differ");
    return out.Finish() ? 1 : 2;
  }
  // A side whose lines all came before the difference has it at its end.
  const auto at = [](size_t line, size_t count, const char* side) {
    return line < count ? "line " + std::to_string(line + 1) + " of " + side
                        : std::string("the end of ") + side;
  };
  out.Put("first difference: " + at(first->a, x.lines.size(), "expected") + ", " +
          at(first->b, y.lines.size(), "got"));
  // Hunks: each change with the common lines around it, two changes closer than twice the
  // context in one hunk.
  size_t k = static_cast<size_t>(first - steps.begin());
  while (k < steps.size()) {
    const size_t from = k > kContext ? k - kContext : 0;
    size_t end = k;
    for (;;) {
      while (end < steps.size() && steps[end].type != dtl::SES_COMMON) ++end;
      size_t common = end;
      while (common < steps.size() && steps[common].type == dtl::SES_COMMON) ++common;
      if (common == steps.size() || common - end > 2 * kContext) {
        end = std::min(end + kContext, common);
        break;
      }
      end = common;
    }
    PrintHunk(steps, from, end, x, y, out);
    k = end;
    while (k < steps.size() && steps[k].type == dtl::SES_COMMON) ++k;
  }
  return out.Finish() ? 1 : 2;
}

}  // namespace

KT53_TOOL_MAIN
