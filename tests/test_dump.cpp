// kt53-dump run as a program on small hand-written exchange files: its text against files
// checked by hand, its JSON through a JSON parser, and its exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "support/TestSupport.h"

namespace {

const std::string kData = KT53_TEST_DATA "/dump";

struct Result {
  int rc = -1;
  std::string out;
};

// Runs kt53-dump with args in the fixture folder (so the file names it prints are short);
// standard error is dropped unless with_stderr.
Result Dump(const std::string& args, bool with_stderr = false) {
  const std::string cmd = "cd '" + kData + "' && LC_ALL=C '" KT53_DUMP_EXE "' " + args +
                          (with_stderr ? " 2>&1" : " 2>/dev/null");
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(Dump, TextMatchesTheHandCheckedListing) {
  for (const char* name : {"plate", "answer"}) {
    SCOPED_TRACE(name);
    const Result r = Dump(std::string(name) + ".txt");
    EXPECT_EQ(r.rc, 0);
    const auto expected =
        testing_support::ReadBytes(testing_support::U16(kData + "/" + name + ".expected.txt"));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(r.out, *expected);
  }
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Dump(c.args, true);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

}  // namespace
