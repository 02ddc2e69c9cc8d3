#include "app/run/Report.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "app/run/Run.h"
#include "exchange/ToolSupport.h"
#include "platform/Platform.h"
#include "platform/Process.h"

namespace kt53::run {

namespace {

namespace fs = std::filesystem;
using kt53::detail::PathOf;
using kt53::detail::ProcessEnd;
using kt53::detail::TextOf;

#ifdef _WIN32
constexpr const char16_t* kExeSuffix = u".exe";
#else
constexpr const char16_t* kExeSuffix = u"";
#endif

// A companion program beside kt53-run, else on the PATH; empty when there is none.
fs::path FindCompanion(const std::u16string& name) {
  const std::u16string self = kt53::CurrentServices().ExecutablePath();
  if (!self.empty()) {
    std::error_code ec;
    const fs::path beside = PathOf(self).parent_path() / PathOf(name + kExeSuffix);
    if (fs::is_regular_file(beside, ec)) return beside;
  }
  return kt53::detail::FindOnPath(name);
}

}  // namespace

int Report(const Options& o, const Scratch& scratch, const Answer& answer, bool& problems) {
  std::error_code ec;
  const std::u16string& checked = answer.name;
  kt53::detail::ProcessOptions helper;
  helper.timeout_seconds = kDefaultTimeout;
  // Standard output is the answer's or the tool's alone: the reports go to standard error.
  helper.stdout_to_stderr = true;
  if (o.answer.empty()) helper.folder = scratch.dir();
  problems = false;
  if (const fs::path check = FindCompanion(u"kt53-check"); !check.empty()) {
    const ProcessEnd c = kt53::detail::RunProcess(check, {checked}, helper);
    if (c.how == ProcessEnd::How::Interrupted) return Interrupted();
    problems = c.how != ProcessEnd::How::Exited || c.code != 0;
    if (c.how == ProcessEnd::How::Exited && c.code == 1) {
      Say("kt53-check found problems in the answer (listed above)");
    } else if (problems) {
      Say("kt53-check could not check the answer");
    }
  } else if (o.strict) {
    Say("no kt53-check beside kt53-run or on the PATH: --strict cannot check the answer");
    problems = true;
  }
  if (!o.view.empty()) {
    const fs::path view = FindCompanion(u"kt53-view");
    if (view.empty()) {
      Say("no kt53-view beside kt53-run or on the PATH: no page written");
    } else {
      // Run from the scratch folder, the other files need paths that hold from there.
      const auto there = [&](const std::u16string& p) {
        return o.answer.empty() ? TextOf(fs::absolute(PathOf(p), ec)) : AsArgument(p);
      };
      const ProcessEnd v = kt53::detail::RunProcess(
          view, {there(o.host), u"--answer", checked, u"-o", there(o.view)}, helper);
      if (v.how == ProcessEnd::How::Interrupted) return Interrupted();
      if (v.how != ProcessEnd::How::Exited || v.code != 0) {
        Say("kt53-view could not write " + kt53::ToUtf8(o.view));
      }
    }
  }
  return 0;
}

}  // namespace kt53::run
