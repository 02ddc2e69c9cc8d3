#include "app/dump/Dump.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "exchange/Diff.h"
#include "exchange/RecordFields.h"
#include "exchange/ToolSupport.h"
#include "util/MyFunc.h"

namespace kt53::dump {
namespace {

std::string U8(std::u16string_view s) { return ToUtf8(s); }

// Group and layer as the host shows them: one hexadecimal digit each.
std::string LayerName(int32_t group, int32_t layer) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[group & 15], '-', kHex[layer & 15]};
}

// A record's fields as JSON, named as its members, strings as UTF-8; nested records as
// objects with their attributes. The entity's own attributes stand apart in its description.
template <class R>
Json Fields(const R& rec, bool withAtt) {
  Json out = Json::object();
  ForEachShownField(rec, [&](std::string_view name, const auto& v) {
    using T = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<T, TJwwEntAttr>) {
      if (!withAtt) return;
    }
    Json& j = out[std::string(name)];
    if constexpr (kDescribed<T>) {
      j = Fields(v, true);
    } else if constexpr (std::is_same_v<T, std::u16string>) {
      j = U8(v);
    } else {
      j = v;
    }
  });
  return out;
}

Json Settings(const TJGdata& jg) {
  Json s;
  s["drawingFile"] = U8(jg.ZumenFile);
  s["axisAngle"] = jg.Jikukaku;
  s["sheetSize"] = Json{{"width", jg.ZumenXsize}, {"height", jg.ZumenYsize}};
  s["scales"] = Json(jg.LGrpScale);
  s["textStyles"] = Json::array();
  for (size_t k = 1; k < jg.Mojisyu.size(); ++k) {
    const TJwwMojisyu& m = jg.Mojisyu[k];
    s["textStyles"].push_back(Json{{"style", k},
                                   {"width", m.MjsW},
                                   {"height", m.MjsH},
                                   {"spacing", m.MjsD},
                                   {"colour", m.MjsC}});
  }
  s["colourValues"] = Json::array();
  for (size_t k = 1; k < jg.RGB.size(); ++k) {
    if (jg.RGB[k] != 0) s["colourValues"].push_back(Json{{"entry", k}, {"value", jg.RGB[k]}});
  }
  s["zusun"] = jg.Zusun;
  s["area"] = Json{{"x1", jg.AreaX1}, {"y1", jg.AreaY1}, {"x2", jg.AreaX2}, {"y2", jg.AreaY2}};
  // Only the groups and layers the host named or gave a state; the rest are blank and 0.
  s["groups"] = Json::array();
  for (int32_t g = 0; g < 16; ++g) {
    const std::u16string* name = EntryAt(jg.LGrpName, g);
    const int32_t* state = EntryAt(jg.LGrpStat, g);
    if ((name == nullptr || name->empty()) && (state == nullptr || *state == 0)) continue;
    s["groups"].push_back(Json{
        {"group", g}, {"name", name ? U8(*name) : std::string()}, {"state", state ? *state : 0}});
  }
  s["layers"] = Json::array();
  for (int32_t i = 0; i < 256; ++i) {
    const std::u16string* name = EntryAt(jg.LayName, i);
    const int32_t* state = EntryAt(jg.LayStat, i);
    if ((name == nullptr || name->empty()) && (state == nullptr || *state == 0)) continue;
    s["layers"].push_back(Json{{"layer", LayerName(i / 16, i % 16)},
                               {"name", name ? U8(*name) : std::string()},
                               {"state", state ? *state : 0}});
  }
  return s;
}

Json Current(const TJGdata& jg) {
  return Json{{"group", jg.CurLGrp},      {"layer", jg.CurLay},       {"colour", jg.CurCol},
              {"lineType", jg.CurLtp},    {"width", jg.CurWid},       {"textStyle", jg.CurMjs},
              {"textWidth", jg.CurMjsW},  {"textHeight", jg.CurMjsH}, {"textSpacing", jg.CurMjsD},
              {"textColour", jg.CurMjsC}, {"font", U8(jg.CurFont)},   {"widthLines", jg.WidF}};
}

Json Points(const TJGdata& jg) {
  Json pts = Json::array();
  for (size_t n = 1; n < jg.IPoints.size(); ++n) {
    const TJwwIndPoint& p = jg.IPoints[n];
    if (!p.flg) continue;
    pts.push_back(Json{{"number", n}, {"x", p.x}, {"y", p.y}, {"marker", p.sta}});
  }
  return pts;
}

}  // namespace

Json DescribeEntity(const TJGdata& jg, const EntityRef& ref) {
  Json out;
  VisitKind(Code(ref.kind), [&](auto k) {
    if (const auto* rec = At<k.value>(jg, ref.no)) {
      out = Json{{"index", ref.index},
                 {"kind", KindName(Code(ref.kind))},
                 {"no", ref.no},
                 {"att", Fields(rec->att, true)},
                 {"fields", Fields(*rec, false)}};
    }
  });
  return out;
}

namespace {

// A scalar as the exchange file writes it: reals by RealToText; strings in double quotes, so
// that blanks at their ends show.
std::string Scalar(const Json& v) {
  if (v.is_string()) return '"' + Printable(v.get<std::string>()) + '"';
  if (v.is_number_float()) return U8(RealToText(v.get<double>()));
  return v.dump();
}

// An object on one line: "key value key value", nested objects in braces, arrays as values
// separated by blanks. text(piece) takes what stands between the values, value(v) each scalar.
template <class Text, class Value>
void WalkInline(const Json& v, Text&& text, Value&& value) {
  if (v.is_object()) {
    bool first = true;
    for (const auto& [key, member] : v.items()) {
      if (!first) text(" ");
      first = false;
      text(key);
      text(" ");
      if (member.is_object()) text("{");
      WalkInline(member, text, value);
      if (member.is_object()) text("}");
    }
  } else if (v.is_array()) {
    bool first = true;
    for (const Json& e : v) {
      if (!first) text(" ");
      first = false;
      WalkInline(e, text, value);
    }
  } else {
    value(v);
  }
}

std::string Inline(const Json& v) {
  std::string out;
  WalkInline(
      v, [&](std::string_view piece) { out += piece; }, [&](const Json& s) { out += Scalar(s); });
  return out;
}

bool AllScalars(const Json& v) {
  for (const Json& e : v) {
    if (e.is_structured()) return false;
  }
  return true;
}

void Section(std::string& out, const std::string& indent, const Json& v);

// One member as text: an object gets a line per key, one of scalars only stays on one line;
// an array of objects gets a line per element.
void TextMember(std::string& out, const std::string& indent, const std::string& key,
                const Json& value) {
  if (value.is_array() && !value.empty() && value.front().is_object()) {
    out += indent + key + " (" + std::to_string(value.size()) + "):\n";
    for (const Json& e : value) out += indent + "  " + Inline(e) + "\n";
  } else if (value.is_array() && value.empty()) {
    out += indent + key + ": none\n";
  } else if (value.is_object() && !AllScalars(value)) {
    out += indent + key + ":\n";
    Section(out, indent + "  ", value);
  } else {
    out += indent + key + ": " + Inline(value) + "\n";
  }
}

void Section(std::string& out, const std::string& indent, const Json& v) {
  for (const auto& [key, value] : v.items()) TextMember(out, indent, key, value);
}

// value as the JSON library indents it at the given depth below the document's top.
std::string Indented(const Json& value, const std::string& indent) {
  const std::string flat = value.dump(2, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(flat.size() + indent.size() * 8);
  for (const char c : flat) {
    out += c;
    if (c == '\n') out += indent;  // strings hold no raw line break: they are escaped
  }
  return out;
}

// The document's top level as it is written: whole members, and lists whose items come one
// at a time. The JSON is byte for byte what dumping the whole document with an indent of 2
// gives; the text is the same sections.
class Sink {
 public:
  Sink(std::FILE* out, Format format) : out_(out), json_(format == Format::kJson) {}

  bool ok() const { return ok_; }

  void Member(const std::string& key, const Json& value) {
    std::string s;
    if (json_) {
      s = Separator() + Key(key) + Indented(value, "  ");
    } else {
      TextMember(s, "", key, value);
    }
    Put(s);
  }

  void BeginList(const std::string& key, int64_t count) {
    items_ = 0;
    if (json_) {
      Put(Separator() + Key(key) + "[");
    } else {
      Put(count == 0 ? key + ": none\n" : key + " (" + std::to_string(count) + "):\n");
    }
  }

  void Item(const Json& item) {
    Put(json_ ? (items_ == 0 ? "\n    " : ",\n    ") + Indented(item, "    ")
              : "  " + Inline(item) + "\n");
    ++items_;
  }

  void EndList() {
    if (json_) Put(items_ == 0 ? "]" : "\n  ]");
  }

  void End() {
    if (json_) Put("\n}\n");
  }

 private:
  std::string Separator() { return members_++ == 0 ? "{\n  " : ",\n  "; }
  static std::string Key(const std::string& key) { return Json(key).dump() + ": "; }

  void Put(const std::string& s) {
    if (ok_ && std::fwrite(s.data(), 1, s.size(), out_) != s.size()) ok_ = false;
  }

  std::FILE* out_;
  bool json_;
  bool ok_ = true;
  int64_t members_ = 0;
  int64_t items_ = 0;
};

}  // namespace

std::string ToText(const Json& doc) {
  std::string out;
  Section(out, "", doc);
  return out;
}

WriteStatus Write(std::FILE* out, Format format, const TJGdata& jg, const std::u16string& file,
                  const OpenResult& opened, bool (*stop)()) {
  const auto stopped = [stop] { return stop != nullptr && stop(); };
  Sink sink(out, format);
  sink.Member("file", U8(file));
  sink.Member("encoding", EncodingName(opened.encoding));
  sink.Member("settings", Settings(jg));
  sink.Member("current", Current(jg));
  sink.Member("points", Points(jg));

  std::array<int32_t, kEntityKindCount + 1> by_kind{};
  std::array<int32_t, 256> by_layer{};
  int64_t total = 0;
  ForEachEntity(jg, [&](EntityRef ref, const auto& rec) {
    ++by_kind[static_cast<size_t>(Code(ref.kind))];
    ++by_layer[static_cast<size_t>((rec.att.LGrp & 15) * 16 + (rec.att.Lay & 15))];
    ++total;
  });
  Json counts;
  counts["total"] = total;
  counts["kinds"] = Json::object();
  for (int32_t k = 1; k <= kEntityKindCount; ++k) {
    if (by_kind[static_cast<size_t>(k)] != 0) {
      counts["kinds"][std::string(KindName(k))] = by_kind[static_cast<size_t>(k)];
    }
  }
  counts["layers"] = Json::object();
  for (int32_t i = 0; i < 256; ++i) {
    if (by_layer[static_cast<size_t>(i)] != 0) {
      counts["layers"][LayerName(i / 16, i % 16)] = by_layer[static_cast<size_t>(i)];
    }
  }
  sink.Member("counts", counts);

  // The walk cannot be left early; once the output fails or stop() says so, it skips.
  bool halted = false;
  sink.BeginList("entities", total);
  ForEachEntity(jg, [&](EntityRef ref, const auto&) {
    if (halted || !sink.ok()) return;
    if (stopped()) {
      halted = true;
      return;
    }
    sink.Item(DescribeEntity(jg, ref));
  });
  sink.EndList();
  if (halted) return WriteStatus::kStopped;
  if (!sink.ok()) return WriteStatus::kWriteFailed;

  // Counted first, so that the text can give the number before the list.
  int64_t comments = 0;
  if (!ForEachCommentLine(file, [&](int64_t, std::u16string_view) { ++comments; })) {
    return WriteStatus::kUnreadable;
  }
  int64_t listed = 0;
  sink.BeginList("comments", comments);
  const bool read = ForEachCommentLine(file, [&](int64_t line, std::u16string_view text) {
    if (halted || !sink.ok() || listed == comments) return;
    if (stopped()) {
      halted = true;
      return;
    }
    sink.Item(Json{{"line", line}, {"text", U8(text)}});
    ++listed;
  });
  sink.EndList();
  sink.End();
  if (halted) return WriteStatus::kStopped;
  if (!sink.ok()) return WriteStatus::kWriteFailed;
  // A file that changed between the two readings cannot be listed truthfully.
  return read && listed == comments ? WriteStatus::kWritten : WriteStatus::kUnreadable;
}

WriteStatus WriteDiff(std::FILE* out, Format format, const TJGdata& host,
                      const std::u16string& host_file, const TJGdata& answer,
                      const std::u16string& answer_file, bool (*stop)()) {
  const auto stopped = [stop] { return stop != nullptr && stop(); };
  const DrawingDiff d = CompareDrawings(host, answer);
  static constexpr const char* kNames[] = {"unchanged", "added", "removed"};
  const auto counts = [](const std::array<int32_t, 3>& c) {
    Json j;
    for (size_t k = 0; k < 3; ++k) j[kNames[k]] = c[k];
    return j;
  };
  Sink sink(out, format);
  sink.Member("host", U8(host_file));
  sink.Member("answer", U8(answer_file));
  sink.Member("total", counts(d.total));
  Json layers = Json::object();
  for (size_t i = 0; i < 256; ++i) {
    const auto& c = d.layers[i];
    if (c[0] + c[1] + c[2] != 0) {
      layers[LayerName(static_cast<int32_t>(i / 16), static_cast<int32_t>(i % 16))] = counts(c);
    }
  }
  sink.Member("layers", layers);
  bool halted = false;
  const auto list = [&](const char* key, const TJGdata& jg, const std::vector<Change>& marks,
                        Change which, int32_t count) {
    sink.BeginList(key, count);
    for (size_t i = 0; i < marks.size() && !halted && sink.ok(); ++i) {
      if (marks[i] != which) continue;
      if (stopped()) {
        halted = true;
        break;
      }
      const std::optional<EntityRef> ref = EntityAt(jg, static_cast<int32_t>(i));
      if (ref) sink.Item(DescribeEntity(jg, *ref));
    }
    sink.EndList();
  };
  list("removed", host, d.host, Change::Removed, d.total[2]);
  list("added", answer, d.answer, Change::Added, d.total[1]);
  if (halted) return WriteStatus::kStopped;
  if (!sink.ok()) return WriteStatus::kWriteFailed;
  std::vector<Json> comments;
  if (!ForEachCommentLine(answer_file, [&](int64_t line, std::u16string_view text) {
        comments.push_back(Json{{"line", line}, {"text", U8(text)}});
      })) {
    return WriteStatus::kUnreadable;
  }
  sink.BeginList("comments", static_cast<int64_t>(comments.size()));
  for (const Json& c : comments) sink.Item(c);
  sink.EndList();
  sink.End();
  return sink.ok() ? WriteStatus::kWritten : WriteStatus::kWriteFailed;
}

}  // namespace kt53::dump
