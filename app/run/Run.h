// What the parts of kt53-run share: its exit codes, its messages and the paths it passes on.
#pragma once

#include <filesystem>
#include <string>

namespace kt53::run {

// Exit codes of kt53-run's own, apart from the tool's statuses (0 to 115) that it passes on.
constexpr int kOutOfMemory = 116, kFindings = 117, kStopped = 118, kUntouched = 119, kUsage = 120,
              kCannotRun = 121, kCrashed = 122, kNoAnswer = 123, kTimedOut = 124, kNotWritten = 125;

// "kt53-run: text" on standard error.
void Say(const std::string& text);

// A path as UTF-8 for a message.
std::string Utf8(const std::filesystem::path& p);

// A path as an argument that no program takes for an option ("-a.txt" as "./-a.txt").
std::u16string AsArgument(const std::u16string& path);

// The exit code of a run that an interrupt (a signal, Ctrl+C) ended: 128 + its number.
int Interrupted();

}  // namespace kt53::run
