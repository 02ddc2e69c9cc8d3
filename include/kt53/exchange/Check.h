// A tool's answer read as the host will read it: every line that the reader would not take
// byte for byte as the tool meant it is a finding, and the answer's comment lines can be
// listed. kt53-check is built on these calls; a tool's own tests can call them on an answer
// in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/ToolkitTypes.h"

namespace kt53 {

// How bad a finding is: an error changes what the host carries out; a warning is legal but
// doubtful.
enum class Severity : uint8_t { Error, Warning };

// The kinds of finding; CheckRules() gives each one's severity and text.
enum class CheckRule : uint8_t {
  InvalidUtf8,
  InvalidAnsi,
  LoneSurrogate,
  Nul,
  EmptyAnswer,
  UnknownKeyword,
  NumberCount,
  HostLine,
  FieldCount,
  NoString,
  NoFontName,
  NotANumber,
  Infinite,
  NotAnInteger,
  IntegerRange,
  NotAHexDigit,
  NotAValue,
  DroppedField,
  IgnoredFields,
  PolylineBroken,
  PolylineOpen,
  DimensionBroken,
  Count
};

// One row of the table of finding kinds: text holds {1}, {2}, ... for the finding's details.
struct CheckRuleInfo {
  CheckRule rule;
  Severity severity;
  std::string_view name;  // a short name, e.g. "dropped-field"
  std::string_view text;
};

// The table of finding kinds, in the order of CheckRule.
std::span<const CheckRuleInfo> CheckRules() noexcept;

// A line the host would not take as the tool meant it.
struct Finding {
  int64_t line = 0;  // from 1, blank lines counted
  CheckRule rule = CheckRule::Count;
  Severity severity = Severity::Error;
  std::string reason;  // UTF-8; control characters of the answer escaped as `\n`, `\u001b`, ...
};

// Checks the bytes of an answer file: the encoding by its byte-order mark (UTF-8 or UTF-16
// with their marks, else the ANSI code page, whose decoder tells the bytes it cannot decode),
// then every line by the reader's grammar and sequences. Findings in line order, every one
// kept: for a file of any size, CheckAnswerFile. Throws std::bad_alloc when memory runs out.
std::vector<Finding> CheckAnswer(std::string_view bytes);
// The same for an answer's text, as the lines of a file in UTF-8 with the mark (a NUL ends it
// there, and is a finding as in the file; an unpaired surrogate, which UTF-8 cannot hold, is
// one as in a UTF-16 file).
std::vector<Finding> CheckAnswerText(std::u16string_view text);

// The findings CheckAnswerFile lists; those past them are counted.
inline constexpr size_t kListedFindings = 1000;

// What checking a file gave: status Ok with the findings, or why it could not be checked
// (Missing, NotRegular, Unreadable, OutOfMemory). The file is read in pieces and the findings
// past the first kListedFindings (in line order) are only counted: memory grows with the
// file's longest line, not with its size or its faults. Where a piece ends changes nothing.
struct CheckedFile {
  OpenStatus status = OpenStatus::Ok;
  std::vector<Finding> findings;
  int64_t unlisted = 0;        // findings after those listed
  int64_t unlistedErrors = 0;  // how many of them are errors
  Undecoded undecoded;         // a file without a mark: what its code page could not decode
};
CheckedFile CheckAnswerFile(const std::u16string& path) noexcept;

// A comment line of an answer ("h#" and its text, written by S_Comment).
struct AnswerComment {
  int64_t line = 0;     // from 1, blank lines counted
  std::u16string text;  // after "h#"
};

// The comment lines of an answer file's bytes, decoded as CheckAnswer decodes them. Throws
// std::bad_alloc when memory runs out.
std::vector<AnswerComment> AnswerComments(std::string_view bytes);

}  // namespace kt53
