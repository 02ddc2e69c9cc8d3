// kt53-check's rules: a tool's answer read as the host reads it, every line that the answer
// direction of the format does not allow reported with its line number and a short reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kt53::check {

// One line the host would not take as the tool meant it. Line numbers count from 1.
struct Finding {
  int64_t line = 0;
  std::string reason;  // UTF-8
};

// Checks the bytes of an answer file: the encoding by its byte-order mark (UTF-8 with the
// mark, UTF-16 with its mark, else the system's ANSI code page), then every line by the
// reader's grammar table and the sequences pl ... # and msg, line, cs. Findings in line order.
std::vector<Finding> CheckAnswer(std::string_view bytes);

}  // namespace kt53::check
