// layer_report: counts the entities that the host handed over on each layer and answers
// with the counts as comment lines, which the host shows and draws nothing for. The same
// lines go to standard output (UTF-8).
//
//   layer_report [--file PATH]
//
// The host's file is JWC_TEMP.TXT beside the executable unless --file names another; it is
// answered in place. One line per layer that holds entities, in group and layer order:
//
//   layer 0-2 Plan/Walls: 4 entities (line 3, dimension 1)
//
// with the group and layer as the host shows them (one hexadecimal digit each) and their
// names when the host gave any; then a line with the total. When the file cannot be read,
// the answer is one comment line saying why. Exit code 0 when the report was written, 1
// otherwise.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace {

// Entities of one layer, by kind code (slot 0 unused).
using KindCounts = std::array<int32_t, kt53::kEntityKindCount + 1>;

char16_t HexDigit(int32_t v) { return u"0123456789ABCDEF"[v & 15]; }

// The name of a layer group or layer, empty when the host gave none.
std::u16string NameAt(const std::vector<std::u16string>& names, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < names.size() ? names[static_cast<size_t>(i)] : u"";
}

std::u16string LayerLine(const TJGdata& jw, int32_t group, int32_t layer,
                         const KindCounts& counts) {
  std::u16string line = u"layer ";
  line += HexDigit(group);
  line += u'-';
  line += HexDigit(layer);
  const std::u16string gname = NameAt(jw.LGrpName, group);
  const std::u16string lname = NameAt(jw.LayName, group * 16 + layer);
  if (!gname.empty() || !lname.empty()) line += u" " + gname + u"/" + lname;
  int32_t total = 0;
  std::u16string kinds;
  for (int32_t k = 1; k <= kt53::kEntityKindCount; ++k) {
    const int32_t n = counts[static_cast<size_t>(k)];
    if (n == 0) continue;
    total += n;
    if (!kinds.empty()) kinds += u", ";
    kinds += kt53::FromUtf8(kt53::KindName(k)) + u" " + IntToText(n);
  }
  line += u": " + IntToText(total) + (total == 1 ? u" entity (" : u" entities (") + kinds + u")";
  return line;
}

// Puts one report line into the answer and on standard output.
void Report(TJGdata& jw, const std::u16string& line) {
  jw.S_Comment(line);
  std::fputs((kt53::ToUtf8(line) + "\n").c_str(), stdout);
}

int Run(std::vector<std::u16string> args) {
  const std::u16string file = kt53::TakeExchangeFile(args);
  TJGdata jw;
  const kt53::OpenResult opened = jw.OpenTempFileEx(file);
  if (!opened.ok()) {
    const std::u16string why = kt53::OpenFailureMessage(u"layer_report", opened.status);
    std::fputs((kt53::ToUtf8(why) + "\n").c_str(), stderr);
    return kt53::SaveFailureAnswer(jw, file, why) ? 1 : 2;
  }

  // Group g, layer l at g * 16 + l, as the host numbers its 256 layers.
  std::array<KindCounts, 256> counts{};
  int32_t total = 0;
  kt53::ForEachEntity(std::as_const(jw), [&](kt53::EntityRef ref, const auto& rec) {
    const int32_t slot = (rec.att.LGrp & 15) * 16 + (rec.att.Lay & 15);
    ++counts[static_cast<size_t>(slot)][static_cast<size_t>(kt53::Code(ref.kind))];
    ++total;
  });

  jw.S_Init();
  int32_t layers = 0;
  for (int32_t slot = 0; slot < 256; ++slot) {
    const KindCounts& c = counts[static_cast<size_t>(slot)];
    bool any = false;
    for (const int32_t n : c) any = any || n != 0;
    if (!any) continue;
    ++layers;
    Report(jw, LayerLine(jw, slot / 16, slot % 16, c));
  }
  Report(jw, u"total: " + IntToText(total) + (total == 1 ? u" entity on " : u" entities on ") +
                 IntToText(layers) + (layers == 1 ? u" layer" : u" layers"));
  return jw.SaveTempFile(file) ? 0 : 1;
}

}  // namespace

KT53_TOOL_MAIN
