// one_layer: sends every entity that the host handed over back on one layer group and
// layer, in one colour. Texts take that colour too (as the free text style, keeping
// their sizes); solids take it as their line colour.
//
//   one_layer [file [group [layer [colour]]]]
//
// file defaults to JWC_TEMP.TXT in the current folder and is answered in place. group and
// layer (0 to 15, decimal or hexadecimal such as $A) and the colour number (1 to 9 or 101 to
// 356) default to the drawing's current ones. Exit code 0 when the answer was written, 1 otherwise.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "util/MyFunc.h"

namespace {

// The argument at i as a number within lo..hi, or fallback when it is missing or outside;
// nothing, with the reason in error, when it is not an integer.
std::optional<int32_t> NumberArg(const std::vector<std::u16string>& args, std::size_t i, int32_t lo,
                                 int32_t hi, int32_t fallback, std::string& error) {
  if (i >= args.size()) return fallback;
  const std::optional<int32_t> v = kt53::IntArgument(args[i], error);
  if (v && (*v < lo || *v > hi)) return fallback;
  return v;
}

// Pen colours 1 to 9 and the extended ones 101 to 356; 10 stands for a colour value.
bool IsPenColour(int32_t c) { return (c >= 1 && c <= 9) || (c >= 101 && c <= 356); }

int Run(const std::vector<std::u16string>& args) {
  const std::u16string file = args.empty() ? u"JWC_TEMP.TXT" : args[0];

  TJGdata jw;
  if (!jw.OpenTempFile(file)) return 1;

  std::string error;
  const std::optional<int32_t> group = NumberArg(args, 1, 0, 15, jw.CurLGrp, error);
  const std::optional<int32_t> layer = group ? NumberArg(args, 2, 0, 15, jw.CurLay, error) : group;
  std::optional<int32_t> colour = layer ? NumberArg(args, 3, 1, 356, jw.CurCol, error) : layer;
  if (!colour) {
    kt53::SaveFailureAnswer(jw, file, u"one_layer: " + kt53::FromUtf8(error));
    return 1;
  }
  if (!IsPenColour(*colour)) colour = jw.CurCol;

  jw.S_Init();
  // -1 keeps each entity's own line type, width and text value.
  jw.S_EntAll(*group, *layer, *colour, -1, -1, *colour, -1, 0);
  return jw.SaveTempFile(file) ? 0 : 1;
}

}  // namespace

KT53_TOOL_MAIN
