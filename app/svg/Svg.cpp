#include "app/svg/Svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "exchange/RecordFields.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"

namespace kt53::view {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

struct Pt {
  double x, y;  // user units (y already negated)
};

bool Finite(std::initializer_list<double> vs) {
  return std::all_of(vs.begin(), vs.end(), [](double v) { return std::isfinite(v); });
}

Pt User(double x, double y) { return {x, -y}; }

// How a path is painted. Points, marks and blocks are zero-length subpaths whose line caps
// draw a dot of a fixed size on screen at any zoom.
enum class Ink : uint8_t { kStroke, kFill, kBand, kPoint, kMark, kBlock };
struct Paint {
  Ink ink;
  int32_t rgb;
  int32_t ltp;
  bool operator<(const Paint& o) const {
    return std::tie(ink, rgb, ltp) < std::tie(o.ink, o.rgb, o.ltp);
  }
};

struct LayerOut {
  std::map<Paint, std::string> paths;
  std::string texts;
};

// Dash patterns in screen pixels for the host's line types 2 to 9; others draw solid.
const char* Dashes(int32_t ltp) {
  switch (ltp) {
    case 2:
      return "6 3";
    case 3:
      return "2 3";
    case 4:
      return "1 5";
    case 5:
      return "12 3 2 3";
    case 6:
      return "18 4 3 4";
    case 7:
      return "12 3 2 3 2 3";
    case 8:
      return "18 4 3 4 3 4";
    case 9:
      return "3 6";
    default:
      return nullptr;
  }
}

void AppendColour(std::string& out, int32_t v) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto u = static_cast<uint32_t>(v);
  const uint32_t parts[3] = {u & 255u, (u >> 8) & 255u, (u >> 16) & 255u};
  out += '#';
  for (const uint32_t p : parts) {
    out += kHex[p >> 4];
    out += kHex[p & 15u];
  }
}

void Move(std::string& d, Pt p) {
  d += 'M';
  AppendNumber(d, p.x);
  d += ' ';
  AppendNumber(d, p.y);
}
void LineTo(std::string& d, Pt p) {
  d += 'L';
  AppendNumber(d, p.x);
  d += ' ';
  AppendNumber(d, p.y);
}

// A point of the ellipse of centre c (file units), radius r, flattening he, tilt ka, at
// the parameter t (degrees), in user units.
Pt EllipsePoint(double cx, double cy, double r, double he, double ka, double t) {
  const double ex = r * std::cos(t * kDeg), ey = r * he * std::sin(t * kDeg);
  const double ck = std::cos(ka * kDeg), sk = std::sin(ka * kDeg);
  return User(cx + ex * ck - ey * sk, cy + ex * sk + ey * ck);
}

// Appends the elliptic arc from parameter sa over span degrees (0 < span <= 360), counter-
// clockwise as the file's angles run, to d; moves to its start first when move is set.
// ccw false traces it back from its end (for the inner edge of a ring).
void Arc(std::string& d, double cx, double cy, double r, double he, double ka, double sa,
         double span, bool move, bool ccw = true) {
  const double from = ccw ? sa : sa + span;
  const double dir = ccw ? 1.0 : -1.0;
  if (move) Move(d, EllipsePoint(cx, cy, r, he, ka, from));
  // A whole ellipse goes in two halves: one arc command cannot end where it starts.
  const int pieces = span >= 360.0 ? 2 : 1;
  const double step = span / pieces;
  for (int k = 1; k <= pieces; ++k) {
    const Pt p = EllipsePoint(cx, cy, r, he, ka, from + dir * step * k);
    d += 'A';
    AppendNumber(d, r);
    d += ' ';
    AppendNumber(d, r * he);
    d += ' ';
    AppendNumber(d, -ka);  // the tilt turns the other way once y runs down
    d += step > 180.0 ? " 1 " : " 0 ";
    d += ccw ? "0 " : "1 ";  // sweep 0: counter-clockwise on screen with y down
    AppendNumber(d, p.x);
    d += ' ';
    AppendNumber(d, p.y);
  }
}

// The ellipse's box (its bounding square, as the tilt may turn it any way).
Hit RoundHit(double cx, double cy, double r) {
  const Pt c = User(cx, cy);
  return {0, 0, 2, c.x, c.y, std::fabs(r), 0};
}

class Writer {
 public:
  Writer(const TJGdata& jg, std::vector<Hit>* hits, LayerCounts& counts)
      : jg_(jg), hits_(hits), counts_(counts) {}

  const Box& Extent() const { return box_; }

  // Widens the extent by what a hit covers.
  void Include(const Hit& h) {
    if (h.shape == 2) {
      box_.Add(h.a - h.c, h.b - h.c);
      box_.Add(h.a + h.c, h.b + h.c);
    } else if (h.shape != kNotDrawn) {
      box_.Add(h.a, h.b);
      box_.Add(h.c, h.d);
    }
  }

  template <typename R>
  void Entity(EntityRef ref, const R& rec) {
    layer_ = static_cast<uint8_t>((rec.att.LGrp & 15) * 16 + (rec.att.Lay & 15));
    ++counts_[layer_];
    hit_ = Hit{};
    hit_.shape = kNotDrawn;
    Draw(rec);
    Include(hit_);
    if (hits_ != nullptr) {
      hit_.index = ref.index;
      hit_.layer = layer_;
      hits_->push_back(hit_);
    }
  }

  void Finish(std::string& out) {
    for (size_t i = 0; i < layers_.size(); ++i) {
      LayerOut& l = layers_[i];
      if (l.paths.empty() && l.texts.empty()) continue;
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "<g data-ly=\"";
      out += kHex[i / 16];
      out += '-';
      out += kHex[i % 16];
      out += "\">";
      for (const auto& [paint, d] : l.paths) {
        out += "<path d=\"";
        out += d;
        out += '"';
        Attributes(out, paint);
        out += "/>";
      }
      out += l.texts;
      out += "</g>\n";
    }
  }

 private:
  std::string& Path(Ink ink, int32_t rgb, int32_t ltp = 1) {
    return layers_[layer_].paths[Paint{ink, rgb, ink == Ink::kStroke ? ltp : 1}];
  }
  int32_t Pen(int32_t col) const { return DisplayColour(jg_, col); }

  static void Attributes(std::string& out, const Paint& p) {
    const bool fill = p.ink == Ink::kFill;
    out += fill ? " fill=\"" : " fill=\"none\" stroke=\"";
    AppendColour(out, p.rgb);
    out += '"';
    switch (p.ink) {
      case Ink::kStroke:
        out += " stroke-width=\"1\"";
        if (const char* dash = Dashes(p.ltp)) {
          out += " stroke-dasharray=\"";
          out += dash;
          out += '"';
        }
        break;
      case Ink::kFill:
        return;  // fills need no stroke, and their size follows the zoom
      case Ink::kBand:
        out += " stroke-width=\"2\"";
        break;
      case Ink::kPoint:
        out += " stroke-width=\"5\" stroke-linecap=\"round\"";
        break;
      case Ink::kMark:
        out += " stroke-width=\"7\" stroke-linecap=\"square\"";
        break;
      case Ink::kBlock:
        out += " stroke-width=\"9\" stroke-linecap=\"square\" stroke-opacity=\"0.6\"";
        break;
    }
    out += " vector-effect=\"non-scaling-stroke\"";
  }

  void Segment(const TJwwEntLine& e, int32_t col, int32_t ltp) {
    if (!Finite({e.x1, e.y1, e.x2, e.y2})) return;
    std::string& d = Path(Ink::kStroke, Pen(col), ltp);
    const Pt a = User(e.x1, e.y1), b = User(e.x2, e.y2);
    Move(d, a);
    LineTo(d, b);
    hit_ = Hit{0, 0, 1, a.x, a.y, b.x, b.y};
  }

  void Dot(Ink ink, int32_t rgb, double x, double y) {
    if (!Finite({x, y})) return;
    std::string& d = Path(ink, rgb);
    Move(d, User(x, y));
    d += "h0";
    const Pt p = User(x, y);
    hit_ = Hit{0, 0, 0, p.x, p.y, p.x, p.y};
  }

  // A text at its point, turned to the direction of its vector, as tall as its style. A
  // block's name (height 0) takes the size the drawing's extent gives the class "blk".
  void Text(double x, double y, double dx, double dy, double height, double width, int32_t rgb,
            std::u16string_view s) {
    if (!Finite({x, y, dx, dy, height, width}) || s.empty()) return;
    const double angle = (dx == 0 && dy == 0) ? 0.0 : std::atan2(dy, dx) / kDeg;
    std::string& t = layers_[layer_].texts;
    const Pt p = User(x, y);
    t += "<text transform=\"translate(";
    AppendNumber(t, p.x);
    t += ' ';
    AppendNumber(t, p.y);
    t += ") rotate(";
    AppendNumber(t, -angle);
    if (height > 0) {
      t += ")\" font-size=\"";
      AppendNumber(t, height);
    } else {
      t += ")\" class=\"blk";
    }
    t += "\" fill=\"";
    AppendColour(t, rgb);
    t += "\">";
    AppendXml(t, ToUtf8(s));
    t += "</text>";
    // The box of the turned run of characters, each as wide as the style's width.
    const double len = static_cast<double>(s.size()) * (width > 0 ? width : height);
    const double c = std::cos(angle * kDeg), sn = std::sin(angle * kDeg);
    Box b;
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {len, 0.0}, {0.0, height}, {len, height}}) {
      b.Add(p.x + u * c - v * sn, p.y - (u * sn + v * c));
    }
    hit_ = Hit{0, 0, 0, b.x0, b.y0, b.x1, b.y1};
  }

  void Polygon(const TJwwEntAttr& att, int32_t color, std::initializer_list<Pt> file_pts) {
    std::vector<Pt> pts;
    for (const Pt& q : file_pts) {
      if (!Finite({q.x, q.y})) return;
      pts.push_back(User(q.x, q.y));
    }
    // One winding for every solid: overlapping solids of one path then never cut holes.
    double area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const Pt& a = pts[i];
      const Pt& b = pts[(i + 1) % pts.size()];
      area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(pts.begin(), pts.end());
    std::string& d = Path(Ink::kFill, SolidRgb(att, color));
    Box box;
    for (size_t i = 0; i < pts.size(); ++i) {
      (i == 0 ? Move : LineTo)(d, pts[i]);
      box.Add(pts[i].x, pts[i].y);
    }
    d += 'Z';
    hit_ = Hit{0, 0, 0, box.x0, box.y0, box.x1, box.y1};
  }

  int32_t SolidRgb(const TJwwEntAttr& att, int32_t color) const {
    return PaintsOwnColour(att) ? color : Pen(att.Col);
  }

  // The round solids, measured as an arc is: from sa counter-clockwise to da (equal angles:
  // the whole ellipse). Code 100 fills the whole ellipse, code 5 the part cut off by the
  // chord, any other the sector from the centre; ri above 0 leaves out the inner part. The
  // library's bounds (src/exchange/Bounds.cpp) read them the same way.
  void RoundSolid(const TJwwEntAttr& att, int32_t color, double cx, double cy, double r, double he,
                  double ka, double sa, double da, int32_t code, double ri) {
    if (!Finite({cx, cy, r, he, ka, sa, da, ri}) || r <= 0) return;
    if (he == 0) he = 1;
    he = std::fabs(he);
    double span = std::fmod(da - sa, 360.0);
    if (span <= 0) span += 360;
    const bool whole = code == 100 || span >= 360;
    if (whole) span = 360;
    std::string& d = Path(Ink::kFill, SolidRgb(att, color));
    Arc(d, cx, cy, r, he, ka, sa, span, true);
    if (ri > 0 && ri < r) {
      if (whole) {
        d += 'Z';
        Arc(d, cx, cy, ri, he, ka, sa, span, true, false);  // traced back: a hole
      } else {
        LineTo(d, EllipsePoint(cx, cy, ri, he, ka, sa + span));
        Arc(d, cx, cy, ri, he, ka, sa, span, false, false);
      }
    } else if (!whole && code != 5) {
      LineTo(d, User(cx, cy));
    }
    d += 'Z';
    const Pt c = User(cx, cy);
    hit_ = Hit{0, 0, 0, c.x - r, c.y - r, c.x + r, c.y + r};
  }

  void Draw(const TJwwEntLine& e) { Segment(e, e.att.Col, e.att.Ltp); }
  void Draw(const TJwwEntCircle& e) {
    if (!Finite({e.cx, e.cy, e.cr})) return;
    if (e.cr > 0)
      Arc(Path(Ink::kStroke, Pen(e.att.Col), e.att.Ltp), e.cx, e.cy, e.cr, 1, 0, 0, 360, true);
    hit_ = RoundHit(e.cx, e.cy, e.cr);
  }
  void Draw(const TJwwEntArc& e) {
    if (!Finite({e.cx, e.cy, e.cr, e.sa, e.ea, e.he, e.ka}) || e.cr <= 0) return;
    const double he = e.he == 0 ? 1 : std::fabs(e.he);
    double span = std::fmod(e.ea - e.sa, 360.0);
    if (span <= 0) span += 360;
    Arc(Path(Ink::kStroke, Pen(e.att.Col), e.att.Ltp), e.cx, e.cy, e.cr, he, e.ka, e.sa, span,
        true);
    hit_ = RoundHit(e.cx, e.cy, e.cr);
  }
  void Draw(const TJwwEntText& e) {
    Text(e.x1, e.y1, e.x2, e.y2, e.mh, e.mw + e.md, Pen(e.att.Col), e.st);
  }
  void Draw(const TJwwEntPnt& e) { Dot(Ink::kPoint, Pen(e.att.Col), e.px, e.py); }
  void Draw(const TJwwEntMark& e) { Dot(Ink::kMark, Pen(e.att.Col), e.px, e.py); }
  void Draw(const TJwwEntDim& e) {
    Text(e.txt.x1, e.txt.y1, e.txt.x2, e.txt.y2, e.txt.mh, e.txt.mw + e.txt.md, Pen(e.txt.att.Col),
         e.txt.st);
    Include(hit_);                                 // the text belongs to the extent too
    Segment(e.lin, e.lin.att.Col, e.lin.att.Ltp);  // points at the line rather than the text
  }
  void Draw(const TJwwEntBlk& e) {
    Text(e.px, e.py, 1, 0, 0, 0, Pen(e.att.Col), e.nam);
    Dot(Ink::kBlock, Pen(e.att.Col), e.px, e.py);
  }
  void Draw(const TJwwEntSld2& e) {
    if (!Finite({e.x1, e.y1, e.x2, e.y2})) return;
    // Two corners left after reduction: the solid is a band along them.
    std::string& d = Path(Ink::kBand, SolidRgb(e.att, e.Color));
    const Pt a = User(e.x1, e.y1), b = User(e.x2, e.y2);
    Move(d, a);
    LineTo(d, b);
    hit_ = Hit{0, 0, 1, a.x, a.y, b.x, b.y};
  }
  void Draw(const TJwwEntSld3& e) {
    Polygon(e.att, e.Color, {{e.x1, e.y1}, {e.x2, e.y2}, {e.x3, e.y3}});
  }
  void Draw(const TJwwEntSld4& e) {
    Polygon(e.att, e.Color, {{e.x1, e.y1}, {e.x2, e.y2}, {e.x3, e.y3}, {e.x4, e.y4}});
  }
  void Draw(const TJwwEntSldC& e) {
    RoundSolid(e.att, e.Color, e.cx, e.cy, e.cr, e.he, e.ka, e.sa, e.da, e.fl, 0);
  }
  void Draw(const TJwwEntSldD& e) {
    RoundSolid(e.att, e.Color, e.cx, e.cy, e.cr, e.he, e.ka, e.sa, e.da, 0, e.ri);
  }

  const TJGdata& jg_;
  std::vector<Hit>* hits_;
  Box box_;
  LayerCounts& counts_;
  std::array<LayerOut, 256> layers_;
  uint8_t layer_ = 0;
  Hit hit_;
};

}  // namespace

void Box::Add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  if (empty) {
    x0 = x1 = x;
    y0 = y1 = y;
    empty = false;
    return;
  }
  x0 = std::min(x0, x);
  x1 = std::max(x1, x);
  y0 = std::min(y0, y);
  y1 = std::max(y1, y);
}

void Box::Add(const Box& b) {
  if (b.empty) return;
  Add(b.x0, b.y0);
  Add(b.x1, b.y1);
}

Box WriteLayers(const TJGdata& jg, std::string& out, std::vector<Hit>* hits, LayerCounts& counts) {
  Writer w(jg, hits, counts);
  ForEachEntity(jg, [&](EntityRef ref, const auto& rec) { w.Entity(ref, rec); });
  w.Finish(out);
  return w.Extent();
}

Frame FrameOf(Box box) {
  if (box.empty) box = Box{0, -1, 1, 0, false};
  const double w = std::max(box.x1 - box.x0, 1e-9), h = std::max(box.y1 - box.y0, 1e-9);
  const double margin = std::max(w, h) * 0.02;
  return Frame{box.x0 - margin, box.y0 - margin, w + 2 * margin, h + 2 * margin,
               std::max(w, h) / 60};
}

std::string BareSvg(const TJGdata& jg) {
  std::string body;
  LayerCounts counts{};
  const Frame f = FrameOf(WriteLayers(jg, body, nullptr, counts));
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"";
  for (const double v : {f.x, f.y, f.w, f.h}) {
    AppendNumber(out, v);
    out += ' ';
  }
  out.back() = '"';
  out += " font-family=\"IPAGothic, 'Noto Sans CJK JP', sans-serif\">\n<style>.blk{font-size:";
  AppendNumber(out, f.label);
  out += "px}</style>\n";
  out += body;
  out += "</svg>\n";
  return out;
}

void AppendXml(std::string& out, std::string_view utf8) {
  for (const char ch : utf8) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // Control characters other than tab, line feed and carriage return are not XML.
        if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
          break;
        }
        out += ch;
    }
  }
}

int32_t DisplayColour(const TJGdata& jg, int32_t col) {
  if (col >= 1 && static_cast<size_t>(col) < jg.RGB.size() &&
      jg.RGB[static_cast<size_t>(col)] != 0) {
    return jg.RGB[static_cast<size_t>(col)];
  }
  return jg.GetColorDisp(col);
}

void AppendNumber(std::string& out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v);
  out.append(buf, r.ptr);
}

}  // namespace kt53::view
