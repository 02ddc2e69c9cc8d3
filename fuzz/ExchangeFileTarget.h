// Any bytes as the host's exchange file, through the whole read path (marks, decoding,
// lines, fields, every line kind), then sent back with both whole-drawing walks, saved and
// read again, twice more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/Check.h"
#include "exchange/JwwGaibu.h"
#include "fuzz/Checks.h"
#include "fuzz/MemoryServices.h"

namespace fuzzing {

namespace exchange_detail {

// Sends every entity of d back, saves the answer as `name` and checks what it wrote.
inline std::string Answer(TJGdata& d, bool regroup, MemoryServices& fs,
                          const std::u16string& name) {
  d.StopJwwGaibu();
  d.S_Init();
  if (regroup) {
    d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
  } else {
    d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  }
  std::string e;
  if (!(e = CheckBuffer(d)).empty()) return "sending back: " + e;
  if (!(e = CheckObject(d)).empty()) return "sending back changed the lists: " + e;
  d.SaveTempFile(name);
  if (!(e = CheckSaved(d, fs.files[name])).empty()) return "saving: " + e;
  return {};
}

// The answer without its closing group and layer lines: they restore the drawing's current
// group and layer, which a reader takes from the first such lines, so they may differ
// from round to round by design.
inline std::string WithoutClosingLayers(std::string answer) {
  for (;;) {
    const size_t end = answer.size() >= 2 ? answer.size() - 2 : 0;  // before the last CR LF
    const size_t start = answer.rfind("\r\n", end == 0 ? 0 : end - 1);
    const size_t line = start == std::string::npos ? 0 : start + 2;
    const std::string_view last = std::string_view(answer).substr(line);
    if (!(last.substr(0, 2) == "lg" || last.substr(0, 2) == "ly") || last.size() > 14) break;
    answer.erase(line);
  }
  return answer;
}

}  // namespace exchange_detail

inline std::string FuzzExchangeFile(const uint8_t* data, size_t size) {
  using exchange_detail::Answer;
  MemoryServices fs;
  const std::u16string name = u"/kt53/JWC_TEMP.TXT";
  fs.files[name].assign(reinterpret_cast<const char*>(data), size);

  TJGdata d;
  d.OpenTempFile(name);
  std::string e = CheckObject(d);
  if (!e.empty()) return "after reading: " + e;

  // The answer checker takes any bytes: its findings come in line order, each of a kind of
  // its table and with that kind's severity.
  const std::vector<kt53::Finding> findings =
      kt53::CheckAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
  for (size_t i = 0; i < findings.size(); ++i) {
    const kt53::Finding& f = findings[i];
    if (f.line < 1 || (i > 0 && f.line < findings[i - 1].line)) {
      return Fail("a finding out of line order", f.line, i > 0 ? findings[i - 1].line : 0);
    }
    const auto rule = static_cast<size_t>(f.rule);
    if (rule >= kt53::CheckRules().size() || kt53::CheckRules()[rule].severity != f.severity) {
      return Fail("a finding of no kind of the table", static_cast<int64_t>(rule), 0);
    }
  }

  const std::u16string answer[3] = {u"/kt53/answer1.txt", u"/kt53/answer2.txt",
                                    u"/kt53/answer3.txt"};
  for (const bool regroup : {false, true}) {
    if (!(e = Answer(d, regroup, fs, answer[0])).empty()) return e;

    // Each stored entity goes out as at most one entity, and blocks not at all.
    auto back = std::make_unique<TJGdata>();
    back->OpenTempFile(answer[0]);
    if (!(e = CheckObject(*back)).empty()) return "reading the answer: " + e;
    if (back->EntN > d.EntN - d.EntBlkN) {
      return Fail("the answer holds more entities than were sent", back->EntN, d.EntN - d.EntBlkN);
    }

    // The first answer settles every value in its written form and drops what the
    // commands refuse; sending back what was read back must then change nothing. Checked
    // for one walk per input (by the input's length) to keep the target fast.
    if (regroup != (size % 2 == 1)) continue;
    for (int k = 1; k <= 2; ++k) {
      if (!(e = Answer(*back, regroup, fs, answer[k])).empty()) return e;
      back = std::make_unique<TJGdata>();
      back->OpenTempFile(answer[k]);
    }
    // A value beyond the double range is never sent (its entity is passed over), and the
    // largest doubles, written as "1.79769313486232E308", read back as the largest double.
    const std::string second = exchange_detail::WithoutClosingLayers(fs.files[answer[1]]);
    const std::string third = exchange_detail::WithoutClosingLayers(fs.files[answer[2]]);
    if (second != third) return "a second round trip changes the answer";
  }
  return {};
}

}  // namespace fuzzing
