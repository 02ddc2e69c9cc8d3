// A small check harness for the test programs that run under Wine (GoogleTest is not
// cross-built): one "ok"/"FAIL" line per check into a report file, a summary at the end.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace winecheck {

inline FILE*& Report() {
  static FILE* report = nullptr;
  return report;
}
inline int& Passed() {
  static int n = 0;
  return n;
}
inline int& Failed() {
  static int n = 0;
  return n;
}

inline bool Open(const wchar_t* path) {
  Report() = ::_wfopen(path, L"w");
  return Report() != nullptr;
}

// Writes "N passed, M failed" and closes the report; the program's exit code.
inline int Finish() {
  std::fprintf(Report(), "%d passed, %d failed\n", Passed(), Failed());
  std::fclose(Report());
  return Failed() == 0 ? 0 : 1;
}

inline std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
  return s;
}

inline void Check(bool ok, const std::string& what, const std::string& detail = {}) {
  if (ok) {
    ++Passed();
    std::fprintf(Report(), "ok   %s\n", what.c_str());
  } else {
    ++Failed();
    std::fprintf(Report(), "FAIL %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ",
                 detail.c_str());
  }
  std::fflush(Report());
}

template <typename T>
void CheckEq(const T& got, const T& want, const std::string& what) {
  Check(got == want, what, "got " + std::to_string(got) + ", want " + std::to_string(want));
}

inline void CheckText(const std::wstring& got, const std::wstring& want, const std::string& what) {
  Check(got == want, what, "got \"" + Utf8(got) + "\", want \"" + Utf8(want) + "\"");
}

}  // namespace winecheck
