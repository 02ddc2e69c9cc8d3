#include "app/run/Report.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/run/Run.h"
#include "exchange/Diff.h"
#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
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

// "line 2, point 1": the kinds of the entities marked which, in code order, when at most
// three kinds are among them; empty otherwise (or when there are none).
std::string ByKind(const TJGdata& jg, const std::vector<Change>& marks, Change which) {
  std::array<int64_t, kEntityKindCount + 1> counts{};
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i] != which) continue;
    if (const std::optional<EntityRef> ref = EntityAt(jg, static_cast<int32_t>(i))) {
      ++counts[static_cast<size_t>(ref->kind)];
    }
  }
  std::string text;
  int kinds = 0;
  ForEachKind([&](auto k) {
    const int64_t n = counts[static_cast<size_t>(k.value)];
    if (n == 0) return;
    ++kinds;
    if (!text.empty()) text += ", ";
    text += std::string(KindTraits<k.value>::name) + " " + std::to_string(n);
  });
  return kinds <= 3 ? text : "";
}

// One line on what the answer, read as the host will hold it, does to the host's entities.
// Only a word when it cannot be made: the run's outcome does not depend on it.
void SayWhatTheAnswerChanges(const Options& o, const fs::path& answer_file) {
  try {
    TJGdata host, answer;
    const std::u16string answer_name = TextOf(answer_file);
    const OpenResult read_host = host.OpenTempFileEx(o.host);
    if (!read_host.ok()) {
      Say("no summary of the answer: the host file: " +
          std::string(OpenStatusText(read_host.status)));
      return;
    }
    TakeHostTables(answer, host);
    const OpenResult read_answer = answer.OpenTempFileEx(answer_name);
    if (!read_answer.ok()) {
      Say("no summary of the answer: " + std::string(OpenStatusText(read_answer.status)));
      return;
    }
    const DrawingDiff d = CompareDrawings(host, answer);
    const auto part = [](int32_t n, const char* what, const std::string& kinds) {
      return std::to_string(n) + " " + what + (kinds.empty() ? "" : " (" + kinds + ")");
    };
    Say("the answer: " + std::to_string(d.total[0]) + " unchanged, " +
        part(d.total[1], "added", ByKind(answer, d.answer, Change::Added)) + ", " +
        part(d.total[2], "removed", ByKind(host, d.host, Change::Removed)));
  } catch (const std::bad_alloc&) {
    Say("no summary of the answer: out of memory");
  }
}

}  // namespace

int Report(const Options& o, const Scratch& scratch, const Answer& answer, bool& problems) {
  // No copy of a printed answer to read again (TakeAnswer said so): nothing was checked.
  problems = o.strict;
  if (answer.file.empty()) return 0;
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
  if (o.summary) SayWhatTheAnswerChanges(o, answer.file);
  return 0;
}

}  // namespace kt53::run
