#include "app/view/Page.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/svg/Svg.h"
#include "app/view/PageFiles.h"
#include "exchange/Bounds.h"
#include "exchange/Diff.h"
#include "exchange/Shapes.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"

namespace kt53::view {

// The page draws with the SVG writer's pieces.
using svg::AppendNumber;
using svg::AppendXml;
using svg::DisplayColour;
using svg::LayerCounts;

namespace {

void Html(std::string& out, std::u16string_view s) { AppendXml(out, ToUtf8(s)); }

// A JSON string that is safe inside a script element: no "</script>", no line separators.
void JsonString(std::string& out, std::string_view utf8) {
  // Works on bytes: UTF-8 sequences pass through unchanged, apart from the two line separators.
  // The cast to unsigned matters where char is signed, since a negative value would fall under
  // 0x20 and would not equal 0xE2.
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == 0xE2 && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
               (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9')) {
      out += utf8[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // The separator takes three bytes, E2 80 A8 or E2 80 A9; the loop's own step accounts for
      // the third.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// A value of the dump's text as the script's data: a plain decimal that the script prints
// back as the same characters (at most 15 significant digits, no exponent either way, no
// trailing zero) as a JSON number, anything else as a JSON string.
void DataValue(std::string& out, std::string_view text) {
  const std::string_view t = text.substr(text.starts_with('-') ? 1 : 0);
  const size_t dot = t.find('.');
  const std::string_view whole = t.substr(0, dot);
  const std::string_view part = dot == std::string_view::npos ? "" : t.substr(dot + 1);
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const size_t lead = whole == "0" ? std::min(part.find_first_not_of('0'), part.size()) : 0;
  const bool plain =
      !whole.empty() && digits(whole) && digits(part) && (whole == "0" || whole[0] != '0') &&
      (dot == std::string_view::npos || (!part.empty() && part.back() != '0')) && text != "-0" &&
      lead < 6 && (whole == "0" ? part.size() - lead : whole.size() + part.size()) <= 15;
  if (plain) {
    out += text;
  } else {
    JsonString(out, text);
  }
}

// Each entity as kt53-dump lists it, kept small: the text around the values once per frame
// (one per kind: the names of its fields), and per entity its frame and values; the script
// joins them when the pointer is over the entity. Frames are numbered as they first appear.
class Lines {
 public:
  // Appends [frame, values...] for the entity at index.
  void Add(std::string& out, const TJGdata& jg, int32_t index) {
    const std::optional<EntityRef> ref = EntityAt(jg, index);
    size_t kind = ref ? static_cast<size_t>(Code(ref->kind)) : 0;
    Sink sink(ids_[kind] == kNone);
    if (!ref || !WriteEntityLine(jg, *ref, sink)) {
      kind = 0;  // no record: the empty frame
      sink.frame = {std::string()};
    }
    if (ids_[kind] == kNone) {
      ids_[kind] = frames_.size();
      frames_.push_back(std::move(sink.frame));
    }
    out += '[';
    out += std::to_string(ids_[kind]);
    out += sink.values;
    out += ']';
  }

  // Call this after the last Add: the entries refer to frames by position, and a later Add could
  // bring in a frame that is not in the written list.
  void WriteFrames(std::string& out) const {
    out += '[';
    for (size_t k = 0; k < frames_.size(); ++k) {
      if (k != 0) out += ',';
      out += '[';
      for (size_t i = 0; i < frames_[k].size(); ++i) {
        if (i != 0) out += ',';
        JsonString(out, frames_[k][i]);
      }
      out += ']';
    }
    out += ']';
  }

 private:
  // The values as the script's data, each after a comma; the frame only while it is new.
  struct Sink final : EntityLineSink {
    explicit Sink(bool keep_frame) : keep(keep_frame) {
      if (keep) frame.emplace_back();
    }
    void Text(std::string_view piece) override {
      if (keep) frame.back() += piece;
    }
    void Value(std::string_view value) override {
      values += ',';
      DataValue(values, value);
      if (keep) frame.emplace_back();
    }
    bool keep;
    std::vector<std::string> frame;
    std::string values;
  };

  static constexpr size_t kNone = SIZE_MAX;
  // The frame of each kind by its code; 0: an entity without a record.
  std::array<size_t, kEntityKindCount + 1> ids_ = [] {
    std::array<size_t, kEntityKindCount + 1> a{};
    a.fill(kNone);
    return a;
  }();
  std::vector<std::vector<std::string>> frames_;
};

// For example 163 gives "A-3", since 163 = 10 * 16 + 3; setLayer in the script turns the id back
// into the same number to match it with the hits. i must be below 256, or the first digit would be
// read past the table.
std::string LayerId(size_t i) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[i / 16], '-', kHex[i % 16]};
}

// "group name / layer name" from the first view that names either.
std::string LayerLabel(const std::vector<const TJGdata*>& views, size_t i) {
  for (const TJGdata* jg : views) {
    const std::u16string* g = EntryAt(jg->LGrpName, i / 16);
    const std::u16string* l = EntryAt(jg->LayName, i);
    if ((g == nullptr || g->empty()) && (l == nullptr || l->empty())) continue;
    std::string out;
    if (g != nullptr) Html(out, *g);
    out += " / ";
    if (l != nullptr) Html(out, *l);
    return out;
  }
  return {};
}

// What the script draws, per primitive: its type, its entity's number in the view, its colour
// value, then its values. Coordinates and lengths are the file's, moved to the extent's centre
// and divided by its size, so that every one fits a 32-bit float whatever the drawing holds.
enum Prim : int32_t {
  kSegment = 0,  // x1 y1 x2 y2
  kArc = 1,      // cx cy rx ry tilt start sweep (radians, counter-clockwise, y up)
  kPolygon = 2,  // n, then n corners (counter-clockwise)
  kBand = 3,     // x1 y1 x2 y2: a two-point solid
  kRound = 4,    // region kind, the outer arc, the inner arc (7 values each)
  kDot = 5,      // x y
  kMark = 6,     // x y
  kText = 7,     // x y ux uy length height, text number, 1 for a dimension's text
  kBlock = 8,    // x y, name number
  kDimLine = 9,  // x1 y1 x2 y2, drawn with a mark at each end
};

// The extent's centre and half its larger side, so that a drawing of any size maps into
// [-0.5, 0.5]; halves are taken first, so that no difference overflows.
struct Norm {
  double cx = 0, cy = 0, h = 0.5;
  explicit Norm(const kt53::Box& b) {
    if (b.empty()) return;
    cx = b.x1 / 2 + b.x2 / 2;
    cy = b.y1 / 2 + b.y2 / 2;
    h = std::max(b.x2 / 2 - b.x1 / 2, b.y2 / 2 - b.y1 / 2);
    if (!(h > 0) || !std::isfinite(h)) h = std::max(std::fabs(cx), 1.0) / 2;
  }
  float X(double x) const { return Clamp((x / 2 - cx / 2) / h); }
  float Y(double y) const { return Clamp((y / 2 - cy / 2) / h); }
  float L(double l) const { return Clamp(l / 2 / h); }
  static float Clamp(double v) {
    return std::isfinite(v) ? static_cast<float>(std::clamp(v, -1e30, 1e30)) : 0.0f;
  }
};

constexpr double kRad = 3.14159265358979323846 / 180.0;

// One view's drawing as arrays for the script.
struct Drawn {
  std::vector<float> prims;
  std::vector<int32_t> styles;     // per entity: layer | line type << 8 | change << 16
  std::vector<int32_t> indices;    // per entity: its index position
  std::vector<std::string> texts;  // strings of texts and block names, UTF-8
  std::vector<int32_t> undrawn;    // index positions of entities that cannot be drawn
  LayerCounts counts{};
};

class Emitter {
 public:
  Emitter(const TJGdata& jg, const Norm& n, Drawn& out) : jg_(jg), n_(n), out_(out) {}

  template <class R>
  void Entity(EntityRef ref, const R& rec, Change change) {
    const Shapes sh = ShapesOf(rec);
    const size_t layer = static_cast<size_t>((rec.att.LGrp & 15) * 16 + (rec.att.Lay & 15));
    ++out_.counts[layer];
    if (!sh.drawable) {
      out_.undrawn.push_back(ref.index);
      return;
    }
    entity_ = static_cast<float>(out_.styles.size());
    int32_t ltp = rec.att.Ltp;
    int32_t col = rec.att.Col;
    if constexpr (std::is_same_v<R, TJwwEntDim>) {
      ltp = rec.lin.att.Ltp;
      col = rec.lin.att.Col;
    }
    out_.styles.push_back(static_cast<int32_t>(layer) | (std::clamp(ltp, 0, 255) << 8) |
                          (static_cast<int32_t>(change) << 16));
    out_.indices.push_back(ref.index);
    const int32_t pen = DisplayColour(jg_, col);
    if (sh.region) Region(*sh.region, SolidColour(rec, pen));
    if (sh.segment) {
      const Segment& g = *sh.segment;
      Head(std::is_same_v<R, TJwwEntDim> ? kDimLine : kSegment, pen,
           {n_.X(g.x1), n_.Y(g.y1), n_.X(g.x2), n_.Y(g.y2)});
    }
    if (sh.arc) {
      Head(kArc, pen, {});
      Arc(*sh.arc);
    }
    if (sh.dot) Head(kDot, pen, {n_.X(sh.dot->x), n_.Y(sh.dot->y)});
    if (sh.mark) Head(kMark, pen, {n_.X(sh.mark->x), n_.Y(sh.mark->y)});
    if (sh.text && !sh.text->text.empty()) {
      const TextBox& t = *sh.text;
      int32_t text_col = col;
      if constexpr (std::is_same_v<R, TJwwEntDim>) text_col = rec.txt.att.Col;
      Head(kText, DisplayColour(jg_, text_col),
           {n_.X(t.x), n_.Y(t.y), static_cast<float>(t.ux), static_cast<float>(t.uy),
            n_.L(t.length), n_.L(t.height), static_cast<float>(out_.texts.size()),
            std::is_same_v<R, TJwwEntDim> ? 1.0f : 0.0f});
      out_.texts.push_back(ToUtf8(t.text));
    }
    if (sh.insert) {
      Head(kBlock, pen,
           {n_.X(sh.insert->x), n_.Y(sh.insert->y), static_cast<float>(out_.texts.size())});
      out_.texts.push_back(ToUtf8(sh.insert->name));
    }
  }

 private:
  // A solid of colour 10 carries its own colour value; any other takes its pen colour.
  template <class R>
  static int32_t SolidColour(const R& rec, int32_t pen) {
    if constexpr (requires { rec.Color; }) {
      return rec.att.Col == 10 ? rec.Color : pen;
    } else {
      return pen;
    }
  }

  void Head(Prim type, int32_t rgb, std::initializer_list<float> values) {
    out_.prims.push_back(static_cast<float>(type));
    out_.prims.push_back(entity_);
    out_.prims.push_back(static_cast<float>(rgb & 0xFFFFFF));
    out_.prims.insert(out_.prims.end(), values);
  }

  void Arc(const EllipseArc& a) {
    out_.prims.insert(
        out_.prims.end(),
        {n_.X(a.cx), n_.Y(a.cy), n_.L(a.rx), n_.L(a.ry), static_cast<float>(a.tilt * kRad),
         static_cast<float>(a.start * kRad), static_cast<float>(a.sweep * kRad)});
  }

  void Region(const kt53::Region& r, int32_t rgb) {
    if (r.kind == RegionKind::Polygon) {
      if (r.count == 2) {
        Head(kBand, rgb,
             {n_.X(r.corners[0].x), n_.Y(r.corners[0].y), n_.X(r.corners[1].x),
              n_.Y(r.corners[1].y)});
        return;
      }
      const size_t n = static_cast<size_t>(std::clamp(r.count, 0, 4));
      double area = 0;  // the corners counter-clockwise, so that fills of one colour unite
      for (size_t i = 0; i < n; ++i) {
        const Point& a = r.corners[i];
        const Point& b = r.corners[(i + 1) % n];
        area += a.x / 2 * (b.y / 2) - b.x / 2 * (a.y / 2);
      }
      Head(kPolygon, rgb, {static_cast<float>(n)});
      for (size_t k = 0; k < n; ++k) {
        const Point& c = r.corners[area < 0 ? n - 1 - k : k];
        out_.prims.push_back(n_.X(c.x));
        out_.prims.push_back(n_.Y(c.y));
      }
      return;
    }
    Head(kRound, rgb, {static_cast<float>(r.kind)});
    Arc(r.outer);
    Arc(r.inner);
  }

  const TJGdata& jg_;
  const Norm& n_;
  Drawn& out_;
  float entity_ = 0;
};

// Bytes packed for the page: deflated by zlib (with zlib's header, the "deflate" format every
// browser's DecompressionStream takes) and written as base64, so that the arrays and lines
// cost a fraction of their size; the page's script inflates them.
// Appends ["base64", size before packing].
class Packer {
 public:
  // zlib's fastest level: twice as fast as its default on a file of short lines, and the
  // page still below twice the host file's size (1.7 times against 1.55).
  Packer() {
    if (deflateInit2(&z_, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  }
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;
  ~Packer() { deflateEnd(&z_); }
  // Adds bytes. They go to zlib a mebibyte at a time, so that what is packed never has to be
  // held whole and zlib's own state stays the only buffer.
  void Add(std::string_view bytes) {
    size_ += bytes.size();
    for (; !bytes.empty(); bytes.remove_prefix(std::min(kPiece, bytes.size())))
      Deflate(bytes.substr(0, std::min(kPiece, bytes.size())), Z_NO_FLUSH);
  }
  // Appends ["base64", size before packing] of everything added.
  void Finish(std::string& out) {
    Deflate({}, Z_FINISH);
    out += "[\"";
    Base64(out, deflated_);
    std::string().swap(deflated_);
    out += "\",";
    out += std::to_string(size_);
    out += ']';
  }
  template <class T>
  static void Append(std::string& out, const std::vector<T>& v) {
    static_assert(std::endian::native == std::endian::little, "the page reads little-endian");
    Packer p;
    p.Add(std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T)));
    p.Finish(out);
  }
  static void Append(std::string& out, std::string_view bytes) {
    Packer p;
    p.Add(bytes);
    p.Finish(out);
  }

 private:
  static constexpr size_t kPiece = 1 << 20;

  void Deflate(std::string_view in, int flush) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(in.size());
    unsigned char buf[1 << 16];
    int rc = Z_OK;
    do {
      z_.next_out = buf;
      z_.avail_out = sizeof buf;
      rc = deflate(&z_, flush);
      if (rc == Z_STREAM_ERROR) throw std::bad_alloc();
      deflated_.append(reinterpret_cast<const char*>(buf), sizeof buf - z_.avail_out);
    } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }

  z_stream z_{};
  std::string deflated_;
  size_t size_ = 0;

  static void Base64(std::string& out, std::string_view bytes) {
    static constexpr char kB64[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    out.reserve(out.size() + (n + 2) / 3 * 4 + 2);
    size_t i = 0;
    for (; i + 2 < n; i += 3) {
      const uint32_t w = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
      out += kB64[w >> 18];
      out += kB64[(w >> 12) & 63];
      out += kB64[(w >> 6) & 63];
      out += kB64[w & 63];
    }
    if (i < n) {
      const uint32_t w = uint32_t{p[i]} << 16 | (i + 1 < n ? uint32_t{p[i + 1]} << 8 : 0);
      out += kB64[w >> 18];
      out += kB64[(w >> 12) & 63];
      out += i + 1 < n ? kB64[(w >> 6) & 63] : '=';
      out += '=';
    }
  }
};

// The template's parts between its places for what the page holds: "<!--name-->".
template <class Write>
void FillTemplate(std::string& out, std::string_view page, const Write& write) {
  for (;;) {
    const size_t open = page.find("<!--");
    if (open == std::string_view::npos) break;
    const size_t close = page.find("-->", open);
    out += page.substr(0, open);
    write(page.substr(open + 4, close - open - 4));
    page.remove_prefix(close + 3);
  }
  out += page;
}

// One side of the page: the drawing and what it is called.
struct Side {
  const char* label;  // "host" or "answer"
  const Source* source;
  Drawn drawn;
};

// The sides as arrays for the script, and the changes between them when there is an answer.
struct Contents {
  std::vector<Side> sides;
  std::optional<DrawingDiff> diff;
  Norm norm{kt53::Box{}};
};

Contents Draw(const Source& host, const Source& answer) {
  Contents c;
  c.sides.push_back({"host", &host, {}});
  if (answer.jg != nullptr) {
    c.sides.push_back({"answer", &answer, {}});
    c.diff = CompareDrawings(*host.jg, *answer.jg);
  }
  // One frame for both views: the union of what each can draw.
  kt53::Box all;
  for (const Side& side : c.sides) all.Add(DrawnBounds(*side.source->jg));
  c.norm = Norm(all);
  for (size_t k = 0; k < c.sides.size(); ++k) {
    const std::vector<Change>* marks =
        c.diff ? (k == 0 ? &c.diff->host : &c.diff->answer) : nullptr;
    Emitter e(*c.sides[k].source->jg, c.norm, c.sides[k].drawn);
    ForEachEntity(*c.sides[k].source->jg, [&](EntityRef ref, const auto& rec) {
      const size_t i = static_cast<size_t>(ref.index);
      e.Entity(ref, rec, marks != nullptr && i < marks->size() ? (*marks)[i] : Change::Unchanged);
    });
  }
  return c;
}

// "host / answer": the file names, for the title.
void Title(std::string& out, const Contents& c) {
  for (size_t k = 0; k < c.sides.size(); ++k) {
    if (k != 0) out += " / ";
    Html(out, c.sides[k].source->name);
  }
}

// The header's names, and with an answer its overlay and change-view switches.
void Names(std::string& out, const Contents& c) {
  Html(out, c.sides[0].source->name);
  if (c.sides.size() < 2) return;
  out += " &middot; answer ";
  Html(out, c.sides[1].source->name);
  out +=
      " &middot; <label><input type=\"checkbox\" id=\"overlay\"> overlay</label> <label><input "
      "type=\"checkbox\" id=\"changes\"> changes</label>";
}

// The change classes' switches and totals; only with an answer.
void ClassSwitches(std::string& out, const Contents& c) {
  if (!c.diff) return;
  out += "<div id=\"classes\">";
  static constexpr const char* kClass[] = {"unchanged", "added", "removed"};
  for (size_t k = 0; k < 3; ++k) {
    const std::string n = std::to_string(k);
    out += "<label class=\"c" + n + "\"><input type=\"checkbox\" checked data-class=\"" + n +
           "\"> " + kClass[k] + " <b id=\"total-" + kClass[k] + "\">" +
           std::to_string(c.diff->total[k]) + "</b></label> ";
  }
  out += "</div>\n";
}

// The layer list: a row for every layer either side uses, with its switch, its names, its
// count in each view and, with an answer, its count of each change class.
void LayerRows(std::string& out, const Contents& c) {
  std::vector<const TJGdata*> jgs;
  for (const Side& side : c.sides) jgs.push_back(side.source->jg);
  out += "<tr><th></th><th>layer</th><th>group / layer name</th>";
  for (const Side& side : c.sides) out += std::string("<th>") + side.label + "</th>";
  if (c.diff) out += "<th class=\"c0\">=</th><th class=\"c1\">+</th><th class=\"c2\">&minus;</th>";
  out += "</tr>\n";
  for (size_t i = 0; i < 256; ++i) {
    bool used = false;
    for (const Side& side : c.sides) used = used || side.drawn.counts[i] != 0;
    if (!used) continue;
    const std::string id = LayerId(i);
    out += "<tr><td><input type=\"checkbox\" checked data-ly=\"" + id + "\"></td><td>" + id +
           "</td><td>" + LayerLabel(jgs, i) + "</td>";
    for (const Side& side : c.sides)
      out += "<td class=\"n\">" + std::to_string(side.drawn.counts[i]) + "</td>";
    if (c.diff) {
      for (size_t k = 0; k < 3; ++k) {
        out += "<td class=\"n c" + std::to_string(k) + "\" data-count=\"" + id + "-" +
               std::to_string(k) + "\">" + std::to_string(c.diff->layers[i][k]) + "</td>";
      }
    }
    out += "</tr>\n";
  }
}

// The answer's comment lines with their line numbers: the tool's only words to the user.
void Comments(std::string& out, const Contents& c) {
  if (c.sides.size() < 2) return;
  const CommentLines none;
  const CommentLines& lines = c.sides[1].source->comments ? *c.sides[1].source->comments : none;
  out +=
      "<h4>answer's comments (" + std::to_string(lines.Count()) + ")</h4><table id=\"comments\">";
  for (size_t i = 0; i < lines.Count(); ++i) {
    out += "<tr><td class=\"n\">" + std::to_string(lines.Line(i)) + "</td><td>";
    AppendXml(out, lines.Text(i));
    out += "</td></tr>\n";
  }
  out += "</table>\n";
}

// The entities no browser can draw, by index (the first 100 of each side).
void Undrawn(std::string& out, const Contents& c) {
  for (const Side& side : c.sides) {
    if (side.drawn.undrawn.empty()) continue;
    out += std::string("<p class=\"undrawn\">") + side.label + ": " +
           std::to_string(side.drawn.undrawn.size()) +
           " entities cannot be drawn (values beyond what a browser draws), index";
    size_t shown = 0;
    for (const int32_t i : side.drawn.undrawn) {
      if (++shown > 100) {
        out += " &hellip;";
        break;
      }
      out += ' ' + std::to_string(i);
    }
    out += "</p>\n";
  }
}

// A view for each side: its title and its canvas.
void Views(std::string& out, const Contents& c) {
  for (size_t k = 0; k < c.sides.size(); ++k) {
    out += "<div class=\"view\" id=\"v" + std::to_string(k) + "\"><div class=\"title\">";
    out += c.sides[k].label;
    out += ": ";
    Html(out, c.sides[k].source->name);
    out +=
        "</div><canvas class=\"drawing\" data-view=\"" + std::to_string(k) + "\"></canvas></div>\n";
  }
}

// The script's data: each side's lines of the dump, one a line, packed in an element of their
// own (unpacked only when pointed at), then the drawing's frame, each side's arrays and the
// dump's frames.
void Data(std::string& out, Contents& c) {
  Lines lines;
  for (size_t k = 0; k < c.sides.size(); ++k) {
    Drawn& d = c.sides[k].drawn;
    const TJGdata& jg = *c.sides[k].source->jg;
    Packer packed;
    std::string text;
    for (const int32_t index : d.indices) {
      lines.Add(text, jg, index);
      text += '\n';
      if (text.size() >= 1 << 16) {
        packed.Add(text);
        text.clear();
      }
    }
    packed.Add(text);
    std::vector<int32_t>().swap(d.indices);
    out += "<script type=\"application/json\" id=\"info" + std::to_string(k) + "\">";
    packed.Finish(out);
    out += "</script>\n";
  }
  out += "<script type=\"application/json\" id=\"kt53-data\">{\"norm\":[";
  for (const double v : {c.norm.cx, c.norm.cy, c.norm.h}) {
    AppendNumber(out, v);
    out += ',';
  }
  out.back() = ']';
  out += ",\"views\":[";
  for (size_t k = 0; k < c.sides.size(); ++k) {
    Drawn& d = c.sides[k].drawn;
    if (k != 0) out += ',';
    out += "{\"label\":\"";
    out += c.sides[k].label;
    out += "\",\"prims\":";
    Packer::Append(out, d.prims);
    std::vector<float>().swap(d.prims);
    out += ",\"styles\":";
    Packer::Append(out, d.styles);
    std::string texts = "[";
    for (size_t i = 0; i < d.texts.size(); ++i) {
      if (i != 0) texts += ',';
      JsonString(texts, d.texts[i]);
    }
    texts += ']';
    out += ",\"texts\":";
    Packer::Append(out, texts);
    out += '}';
  }
  out += "],\"frames\":";
  lines.WriteFrames(out);
  out += "}</script>\n";
}

}  // namespace

void CommentLines::Add(int64_t line, std::u16string_view text) {
  texts_ += ToUtf8(text);
  ends_.push_back(texts_.size());
  lines_.push_back(line);
}

std::string Page(const Source& host, const Source& answer) {
  Contents c = Draw(host, answer);
  std::string out;
  FillTemplate(out, files::kTemplate, [&](std::string_view place) {
    if (place == "title") Title(out, c);
    if (place == "style") out += files::kStyle;
    if (place == "names") Names(out, c);
    if (place == "classes") ClassSwitches(out, c);
    if (place == "layers") LayerRows(out, c);
    if (place == "comments") Comments(out, c);
    if (place == "undrawn") Undrawn(out, c);
    if (place == "views") Views(out, c);
    if (place == "data") Data(out, c);
    if (place == "script") {
      out += files::kModel;
      out += '\n';
      out += files::kDrawing;
    }
  });
  return out;
}

}  // namespace kt53::view
