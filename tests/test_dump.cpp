// kt53-dump run as a program on small hand-written exchange files: its text against files
// checked by hand, its JSON through a JSON parser, and its exit codes, also when its output
// cannot be written or memory runs out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/dump/Dump.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "support/TestSupport.h"

namespace {

const std::string kData = KT53_TEST_DATA "/dump";

using Result = testing_support::ShellResult;

// Where the output goes: standard error dropped, read with standard output, or read alone
// while standard output goes to a full device.
constexpr const char* kNoStderr = " 2>/dev/null";
constexpr const char* kStderr = " 2>&1";
constexpr const char* kStderrOutputFull = " 2>&1 >/dev/full";

// Runs kt53-dump with args in the fixture folder (so the file names it prints are short),
// after the shell commands in before (a limit, say).
Result Dump(const std::string& args, const char* redirect = kNoStderr,
            const std::string& before = "") {
  const std::string cmd =
      "cd '" + kData + "' && " + before + "LC_ALL=C exec '" KT53_DUMP_EXE "' " + args + redirect;
  return testing_support::RunShell(cmd);
}

TEST(Dump, TextMatchesTheHandCheckedListing) {
  for (const char* name : {"plate", "answer", "comments"}) {
    SCOPED_TRACE(name);
    const Result r = Dump(std::string(name) + ".txt");
    EXPECT_EQ(r.rc, 0);
    const auto expected =
        testing_support::ReadBytes(testing_support::U16(kData + "/" + name + ".expected.txt"));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(r.out, *expected);
    // Nothing that a terminal would act on: a text's BEL, ESC and DEL show as \xHH.
    for (const char c : r.out) {
      const auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE((u >= 0x20 && u != 0x7f) || c == '\n' || c == '\t') << static_cast<int>(u);
    }
  }
}

// The entity lines of the dump's text, in order.
std::vector<std::string> EntityLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = text.find("\nentities (");
  if (at == std::string::npos) return lines;
  at = text.find('\n', at + 1);
  while (at != std::string::npos && text.compare(at + 1, 2, "  ") == 0) {
    const size_t end = text.find('\n', at + 1);
    lines.push_back(text.substr(at + 3, end - at - 3));
    at = end;
  }
  return lines;
}

// An entity's line as kt53-view keeps it: its frame, the text around its values, and the values.
// frame[0] values[0] frame[1] ... values[n-1] frame[n] is the line.
struct LineParts final : kt53::EntityLineSink {
  LineParts() { frame.emplace_back(); }
  void Text(std::string_view piece) override { frame.back() += piece; }
  void Value(std::string_view value) override {
    values.emplace_back(value);
    frame.emplace_back();
  }
  std::vector<std::string> frame;
  std::vector<std::string> values;
};

// The page of kt53-view keeps each entity as its frame and values, taken straight from the
// record: joined, they are the entity's line of the dump's text, which is written through the
// entity's JSON; and every entity of a kind has the same frame.
TEST(Dump, EntityLineIsTheLineOfTheText) {
  for (const char* name : {"plate.txt", "answer.txt", "comments.txt", "../output/every_kind.txt",
                           "../view/every_kind.txt", "../view/hostile.txt"}) {
    SCOPED_TRACE(name);
    const Result r = Dump(name);
    ASSERT_EQ(r.rc, 0);
    const std::vector<std::string> expected = EntityLines(r.out);
    TJGdata jg;
    ASSERT_TRUE(jg.OpenTempFile(testing_support::U16(kData + "/" + name)));
    std::map<kt53::EntityKind, std::vector<std::string>> frames;
    std::vector<std::string> lines;
    kt53::ForEachEntity(jg, [&](const kt53::EntityRef& ref, const auto&) {
      LineParts parts;
      ASSERT_TRUE(kt53::WriteEntityLine(jg, ref, parts));
      ASSERT_EQ(parts.frame.size(), parts.values.size() + 1);
      std::string line = parts.frame[0];
      for (size_t i = 0; i < parts.values.size(); ++i) line += parts.values[i] + parts.frame[i + 1];
      const auto [it, added] = frames.try_emplace(ref.kind, parts.frame);
      EXPECT_EQ(it->second, parts.frame) << line;
      lines.push_back(std::move(line));
    });
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(lines, expected);
    // A position past its kind's records names no entity: nothing at all.
    LineParts none;
    EXPECT_FALSE(kt53::WriteEntityLine(jg, {kt53::EntityKind::Circle, 0, jg.EntCircN}, none));
    EXPECT_EQ(none.frame, std::vector<std::string>{""});
    EXPECT_TRUE(none.values.empty());
  }
}

// Comment lines are no entities: a polyline goes on across one, and the dump lists each with
// its line number (blank lines counted) and its text after "h#", control characters kept.
TEST(Dump, JsonListsCommentsApartFromEntities) {
  const Result r = Dump("--json comments.txt");
  ASSERT_EQ(r.rc, 0);
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc.at("counts").at("total"), 3);
  EXPECT_EQ(doc.at("entities").at(1).at("fields").at("CrvNo"), 1);
  EXPECT_EQ(doc.at("entities").at(2).at("fields").at("st"),
            "bell\x07 esc\x1b[31m del\x7f tab\tend");
  EXPECT_EQ(doc.at("comments"), nlohmann::json::parse(R"([
      {"line": 3, "text": "three words here"},
      {"line": 6, "text": "layer 0-0: 6 entities"},
      {"line": 11, "text": "title\u001b]0;x\u0007"}])"));
  EXPECT_EQ(nlohmann::json::parse(Dump("--json plate.txt").out).at("comments"),
            nlohmann::json::array());
}

TEST(Dump, JsonHoldsWhatTheLibraryRead) {
  const Result r = Dump("--json plate.txt");
  ASSERT_EQ(r.rc, 0);
  const nlohmann::json doc = nlohmann::json::parse(r.out);  // throws on anything but JSON
  using P = nlohmann::json::json_pointer;
  const struct {
    const char* pointer;
    nlohmann::json value;
  } cases[] = {
      {"/file", "plate.txt"},
      {"/encoding", "UTF-8"},
      {"/settings/drawingFile", "D:\\work\\plate two.zumen"},
      {"/settings/axisAngle", 30.0},
      {"/settings/sheetSize/width", 594.0},
      {"/settings/scales/15", 2.0},
      {"/settings/textStyles/1/width", 2.5},
      {"/settings/textStyles/9/spacing", 1.0},
      {"/settings/colourValues", nlohmann::json::parse(R"([{"entry":1,"value":255},
          {"entry":2,"value":65280},{"entry":3,"value":16711680}])")},
      {"/settings/zusun", true},
      {"/settings/area/x2", 100.0},
      {"/settings/groups/0", {{"group", 0}, {"name", "Base plate"}, {"state", 2}}},
      {"/settings/layers/0", {{"layer", "0-1"}, {"name", "Outline"}, {"state", 1}}},
      {"/current/layer", 1},
      {"/current/width", 1},
      {"/current/font", "Sans"},
      {"/points/1", {{"number", 2}, {"x", 80.0}, {"y", 40.0}, {"marker", 3}}},
      {"/counts/total", 7},
      {"/counts/kinds",
       {{"line", 2}, {"circle", 1}, {"text", 1}, {"point", 1}, {"dimension", 1}, {"solid4", 1}}},
      {"/counts/layers", {{"0-1", 3}, {"0-2", 4}}},
      {"/entities/2/kind", "circle"},
      {"/entities/2/att/Attr", 1},
      {"/entities/2/att/IPNo", 2},
      {"/entities/3/fields/st", "bracket  A"},
      {"/entities/4/fields/Color", 255},
      {"/entities/6/index", 6},
      {"/entities/6/fields/lin/y1", -10.0},
      {"/entities/6/fields/txt/st", "80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    ASSERT_TRUE(doc.contains(P(c.pointer)));
    EXPECT_EQ(doc.at(P(c.pointer)), c.value);
  }
  EXPECT_EQ(doc.at("entities").size(), 7u);
}

// The answer moves a circle, recolours one, drops one of two equal lines, leaves a text of
// the host's style alone and adds a line; its two comments are listed.
TEST(Dump, DiffListsWhatTheAnswerChanged) {
  const Result text = Dump("--diff diff_host.txt diff_answer.txt");
  EXPECT_EQ(text.rc, 0);
  EXPECT_EQ(text.out,
            testing_support::ReadBytes(testing_support::U16(kData + "/diff.expected.txt")));
  const Result json = Dump("--json --diff diff_host.txt diff_answer.txt");
  ASSERT_EQ(json.rc, 0);
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc.at("total"), nlohmann::json::parse(R"({"unchanged":2,"added":3,"removed":3})"));
  EXPECT_EQ(doc.at("layers").at("0-2"),
            nlohmann::json::parse(R"({"unchanged":0,"added":2,"removed":1})"));
  const auto indices = [&](const char* key) {
    std::vector<int> v;
    for (const auto& e : doc.at(key)) v.push_back(e.at("index").get<int>());
    return v;
  };
  EXPECT_EQ(indices("removed"), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(indices("added"), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(doc.at("added").at(0).at("fields").at("cx"), 6);
  EXPECT_EQ(doc.at("comments"), nlohmann::json::parse(R"([
      {"line": 1, "text": "moved the circle"}, {"line": 13, "text": "done: 3 changed"}])"));
  // Against itself, a file is all unchanged.
  const nlohmann::json same =
      nlohmann::json::parse(Dump("--json --diff diff_host.txt diff_host.txt").out);
  EXPECT_EQ(same.at("total"), nlohmann::json::parse(R"({"unchanged":5,"added":0,"removed":0})"));
}

TEST(Dump, ExitCodesTellWhatWentWrong) {
  const struct {
    const char* args;
    int rc;
    const char* message;
  } cases[] = {
      {"nothere.txt", 3, "nothere.txt: no such file"},
      {"--json nothere.txt", 3, "no such file"},
      {"broken.txt", 5, "broken.txt: invalid UTF-8"},
      {".", 4, ".: not a regular file"},
      {"/dev/null", 4, "/dev/null: not a regular file"},
      {"", 2, "usage: kt53-dump [--json] FILE"},
      {"plate.txt answer.txt", 2, "usage:"},
      {"--xml plate.txt", 2, "unknown option --xml"},
      {"--help", 0, "usage:"},
      {"--diff plate.txt", 2, "usage:"},
      {"--diff --svg plate.txt answer.txt", 2, "usage:"},
      {"--diff plate.txt nothere.txt", 3, "nothere.txt: no such file"},
      {"--diff nothere.txt plate.txt", 3, "nothere.txt: no such file"},
      {"--diff plate.txt broken.txt", 5, "broken.txt: invalid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Dump(c.args, kStderr);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

// Output that cannot be written ends with exit code 1 and a message, whether the write fails
// at the final flush (a short output) or on the way (one larger than any buffer).
TEST(Dump, AFailedWriteIsAnError) {
  testing_support::TempDir dir;
  std::string many;
  for (int i = 0; i < 20000; ++i) many += std::to_string(i) + " 0 1 1\r\n";
  testing_support::WriteBytes(dir.File(u"many.txt"), many);
  const std::string big = "'" + (dir.path() / "many.txt").string() + "'";
  const std::vector<std::string> cases = {"--help", "plate.txt", "--json plate.txt", big,
                                          "--json " + big};
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    const Result r = Dump(args, kStderrOutputFull);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "kt53-dump: the output could not be written\n");
  }
}

// Address-space limits from too small to read the file to enough for everything: each run
// ends with exit code 6 and its message, or prints the whole document; never an abort.
TEST(Dump, OutOfMemoryEndsWithItsExitCode) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than these limits";
#else
  testing_support::TempDir dir;
  std::string lines;
  for (int i = 0; i < 4000; ++i) {
    lines += std::to_string(i) + " 0 1 1\r\nch 0 0 1 0 \"text " + std::to_string(i) + "\r\n";
  }
  testing_support::WriteBytes(dir.File(u"mixed.txt"), lines);
  const std::string file = "'" + (dir.path() / "mixed.txt").string() + "'";
  int ran_out = 0, printed = 0;
  for (int mib = 8; mib <= 48; mib += 5) {
    SCOPED_TRACE(mib);
    const Result r =
        Dump("--json " + file, kStderr, "ulimit -v " + std::to_string(mib * 1024) + " && ");
    if (r.rc == 6) {
      ++ran_out;
      EXPECT_NE(r.out.find("out of memory\n"), std::string::npos) << r.out.substr(0, 200);
    } else {
      ++printed;
      ASSERT_EQ(r.rc, 0) << r.out.substr(0, 200);
      EXPECT_EQ(nlohmann::json::parse(r.out).at("entities").size(), 8000u);
    }
  }
  // The limits reach from one side of the edge to the other.
  EXPECT_GT(ran_out, 0);
  EXPECT_GT(printed, 0);
#endif
}

}  // namespace
