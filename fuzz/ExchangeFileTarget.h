// Any bytes as the host's exchange file, through the whole read path (marks, decoding,
// lines, fields, every line kind), then sent back with both whole-drawing walks, saved and
// read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/JwwGaibu.h"
#include "fuzz/Checks.h"
#include "fuzz/MemoryServices.h"

namespace fuzzing {

inline std::string FuzzExchangeFile(const uint8_t* data, size_t size) {
  MemoryServices fs;
  const std::u16string name = u"/kt53/JWC_TEMP.TXT";
  fs.files[name].assign(reinterpret_cast<const char*>(data), size);

  TJGdata d;
  d.OpenTempFile(name);
  std::string e = CheckObject(d);
  if (!e.empty()) return "after reading: " + e;

  for (const bool regroup : {false, true}) {
    d.StopJwwGaibu();
    d.S_Init();
    if (regroup) {
      d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
    } else {
      d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
    }
    if (!(e = CheckBuffer(d)).empty()) return "sending back: " + e;
    if (!(e = CheckObject(d)).empty()) return "sending back changed the lists: " + e;

    const std::u16string answer = u"/kt53/answer.txt";
    d.SaveTempFile(answer);
    if (!(e = CheckSaved(d, fs.files[answer])).empty()) return "saving: " + e;

    // Each stored entity goes out as at most one entity, and blocks not at all.
    TJGdata back;
    back.OpenTempFile(answer);
    if (!(e = CheckObject(back)).empty()) return "reading the answer: " + e;
    if (back.EntN > d.EntN - d.EntBlkN) {
      return Fail("the answer holds more entities than were sent", back.EntN, d.EntN - d.EntBlkN);
    }
  }
  return {};
}

}  // namespace fuzzing
