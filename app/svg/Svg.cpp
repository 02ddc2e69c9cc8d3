#include "app/svg/Svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>

#include "exchange/Batches.h"
#include "exchange/Bounds.h"
#include "exchange/RecordFields.h"
#include "exchange/Shapes.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "util/Unicode.h"

namespace kt53::svg {
namespace {

struct Pt {
  double x, y;  // user units (y already negated)
};

Pt User(double x, double y) { return {x, -y}; }
Pt User(Point p) { return {p.x, -p.y}; }

// How a path is painted. Points, marks and blocks are zero-length subpaths whose line caps
// draw a dot of a fixed size on screen at any zoom. Texts are elements of their own, after
// the layer's paths.
enum class Ink : uint8_t { kStroke, kFill, kBand, kPoint, kMark, kBlock, kText };
struct Paint {
  Ink ink;
  int32_t rgb;
  int32_t ltp;
  bool operator<(const Paint& o) const {
    return std::tie(ink, rgb, ltp) < std::tie(o.ink, o.rgb, o.ltp);
  }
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

void Pair(std::string& d, char command, Pt p) {
  d += command;
  AppendNumber(d, p.x);
  d += ' ';
  AppendNumber(d, p.y);
}

// Appends a (counter-clockwise in the file, which stays counter-clockwise on screen with y
// down) to d; moves to its start first when move is set. forward false traces it back from
// its end, for the inner edge of a ring.
void ArcPath(std::string& d, const EllipseArc& a, bool move, bool forward = true) {
  const double from = forward ? a.start : a.start + a.sweep;
  const double dir = forward ? 1.0 : -1.0;
  if (move) Pair(d, 'M', User(PointAt(a, from)));
  // A whole ellipse goes in two halves: one arc command cannot end where it starts.
  const int pieces = a.whole() ? 2 : 1;
  const double step = a.sweep / pieces;
  for (int k = 1; k <= pieces; ++k) {
    d += 'A';
    AppendNumber(d, a.rx);
    d += ' ';
    AppendNumber(d, a.ry);
    d += ' ';
    AppendNumber(d, a.tilt == 0 ? 0.0 : 360.0 - a.tilt);  // the tilt turns the other way
    d += step > 180.0 ? " 1 " : " 0 ";
    d += forward ? "0" : "1";  // sweep 0: counter-clockwise on screen with y down
    Pair(d, ' ', User(PointAt(a, from + dir * step * k)));
  }
}

bool InSquare(Point p) { return std::fabs(p.x) <= kDrawLimit && std::fabs(p.y) <= kDrawLimit; }

// The line through a and b as its point nearest the origin and a unit direction, both in
// halves, so that ends on opposite sides of the largest double keep a finite direction and
// the points where it meets the drawable square keep their precision.
struct Line {
  Point p0, u;
  double from, to;  // a and b as distances from p0 along u (either may be infinite)
  bool point;       // a and b coincide
};

Line LineThrough(Point a, Point b) {
  const double hx = b.x / 2 - a.x / 2, hy = b.y / 2 - a.y / 2;
  const double half = std::hypot(hx, hy);
  Line l{{a.x / 2 + b.x / 2, a.y / 2 + b.y / 2}, {1, 0}, 0, 0, half == 0};
  if (l.point) return l;
  l.u = {hx / half, hy / half};
  const double m = (l.p0.x / 2) * l.u.x * 2 + (l.p0.y / 2) * l.u.y * 2;
  l.p0 = {l.p0.x - m * l.u.x, l.p0.y - m * l.u.y};
  l.from = -m - half;
  l.to = -m + half;
  return l;
}

// The point at distance t from p0, kept finite; limit bounds it further.
Point Along(const Line& l, double t, double limit = std::numeric_limits<double>::max()) {
  return {std::clamp(l.p0.x + t * l.u.x, -limit, limit),
          std::clamp(l.p0.y + t * l.u.y, -limit, limit)};
}

// The part of segment s inside the drawable square; false when none is. A segment inside it
// stays exactly as it is.
bool ClipSegment(Segment& s) {
  const Point a{s.x1, s.y1}, b{s.x2, s.y2};
  if (InSquare(a) && InSquare(b)) return true;
  const Line l = LineThrough(a, b);
  if (l.point) return false;
  double t0 = l.from, t1 = l.to;
  for (const auto& [p, d] : {std::pair{l.p0.x, l.u.x}, {l.p0.y, l.u.y}}) {
    if (d == 0) {
      if (std::fabs(p) > kDrawLimit) return false;
      continue;
    }
    const double e1 = (-kDrawLimit - p) / d, e2 = (kDrawLimit - p) / d;
    t0 = std::max(t0, std::min(e1, e2));
    t1 = std::min(t1, std::max(e1, e2));
  }
  if (!(t0 <= t1)) return false;
  const Point c = InSquare(a) ? a : Along(l, t0, kDrawLimit);
  const Point e = InSquare(b) ? b : Along(l, t1, kDrawLimit);
  s = {c.x, c.y, e.x, e.y};
  return true;
}

// The part of polygon pts inside the drawable square (Sutherland-Hodgman, one side at a time).
std::vector<Point> ClipPolygon(std::vector<Point> pts) {
  if (std::all_of(pts.begin(), pts.end(), InSquare)) return pts;
  for (int side = 0; side < 4 && !pts.empty(); ++side) {
    const bool xs = side < 2;
    const double edge = side % 2 == 0 ? -kDrawLimit : kDrawLimit;
    const auto inside = [&](Point p) {
      const double v = xs ? p.x : p.y;
      return side % 2 == 0 ? v >= edge : v <= edge;
    };
    // Where edge a-b crosses this side.
    const auto cross = [&](Point a, Point b) {
      const Line l = LineThrough(a, b);
      const double p = xs ? l.p0.x : l.p0.y, d = xs ? l.u.x : l.u.y;
      Point c = Along(l, (edge - p) / d);
      (xs ? c.x : c.y) = edge;
      return c;
    };
    std::vector<Point> out;
    for (size_t i = 0; i < pts.size(); ++i) {
      const Point a = pts[(i + pts.size() - 1) % pts.size()], b = pts[i];
      if (inside(b)) {
        if (!inside(a)) out.push_back(cross(a, b));
        out.push_back(b);
      } else if (inside(a)) {
        out.push_back(cross(a, b));
      }
    }
    pts = std::move(out);
  }
  for (Point& p : pts)
    p = {std::clamp(p.x, -kDrawLimit, kDrawLimit), std::clamp(p.y, -kDrawLimit, kDrawLimit)};
  return pts;
}

bool Inside(const Box& b) {
  return b.x1 >= -kDrawLimit && b.y1 >= -kDrawLimit && b.x2 <= kDrawLimit && b.y2 <= kDrawLimit;
}

// One entity ready to be written: its shapes (segments and polygons cut to the drawable
// square), the paints of its parts and where it lies.
struct Prepared {
  bool drawn = false;
  uint8_t layer = 0;
  Shapes shapes;
  std::vector<Point> polygon;  // a solid's corners after cutting
  int32_t parts = 0;
  std::array<Paint, 2> paint{};
  Box box;
};

class Preparer {
 public:
  explicit Preparer(const TJGdata& jg) : jg_(jg) {}

  template <typename R>
  Prepared Prepare(const R& rec) const {
    Prepared p;
    p.layer = static_cast<uint8_t>((rec.att.LGrp & 15) * 16 + (rec.att.Lay & 15));
    p.shapes = ShapesOf(rec);
    if (!p.shapes.drawable || !Cut(p)) return Prepared{false, p.layer, {}, {}, 0, {}, {}};
    Paints(p, rec);
    p.drawn = true;
    return p;
  }

 private:
  int32_t Pen(int32_t col) const { return DisplayColour(jg_, col); }
  int32_t SolidRgb(const TJwwEntAttr& att, int32_t color) const {
    return PaintsOwnColour(att) ? color : Pen(att.Col);
  }

  // Cuts segments and polygons to the drawable square; anything else must lie inside it.
  // Sets the box; false when nothing of the entity can be drawn.
  static bool Cut(Prepared& p) {
    Shapes& s = p.shapes;
    Box rest;  // what is neither a segment nor a polygon
    if (s.segment) {
      if (!ClipSegment(*s.segment)) return false;
      p.box.Add(s.segment->x1, s.segment->y1);
      p.box.Add(s.segment->x2, s.segment->y2);
    }
    if (s.region && s.region->kind == RegionKind::Polygon) {
      const Region& g = *s.region;
      p.polygon.assign(g.corners.begin(), g.corners.begin() + g.count);
      if (g.count > 2) {
        p.polygon = ClipPolygon(std::move(p.polygon));
        if (p.polygon.size() < 3) return false;
        for (const Point& q : p.polygon) p.box.Add(q.x, q.y);
      } else {
        Segment band{p.polygon[0].x, p.polygon[0].y, p.polygon[1].x, p.polygon[1].y};
        if (!ClipSegment(band)) return false;
        p.polygon = {{band.x1, band.y1}, {band.x2, band.y2}};
        p.box.Add(band.x1, band.y1);
        p.box.Add(band.x2, band.y2);
      }
    } else {
      Shapes others = s;
      others.segment.reset();
      rest = BoundsOf(others);
      if (!rest.empty() && !Inside(rest)) return false;
      p.box.Add(rest);
    }
    return true;
  }

  void Add(Prepared& p, Ink ink, int32_t rgb, int32_t ltp = 1) const {
    p.paint[static_cast<size_t>(p.parts++)] = Paint{ink, rgb, ink == Ink::kStroke ? ltp : 1};
  }

  void Paints(Prepared& p, const TJwwEntDim& e) const {
    Add(p, Ink::kStroke, Pen(e.lin.att.Col), e.lin.att.Ltp);
    Add(p, Ink::kText, Pen(e.txt.att.Col));
  }
  void Paints(Prepared& p, const TJwwEntBlk& e) const {
    Add(p, Ink::kBlock, Pen(e.att.Col));
    if (!e.nam.empty()) Add(p, Ink::kText, Pen(e.att.Col));
  }
  void Paints(Prepared& p, const TJwwEntText& e) const {
    if (!e.st.empty()) Add(p, Ink::kText, Pen(e.att.Col));
  }
  void Paints(Prepared& p, const TJwwEntPnt& e) const { Add(p, Ink::kPoint, Pen(e.att.Col)); }
  void Paints(Prepared& p, const TJwwEntMark& e) const { Add(p, Ink::kMark, Pen(e.att.Col)); }
  template <typename R>
  void Paints(Prepared& p, const R& e) const {
    if constexpr (requires { e.Color; }) {
      const bool band = p.shapes.region->kind == RegionKind::Polygon && p.polygon.size() == 2;
      Add(p, band ? Ink::kBand : Ink::kFill, SolidRgb(e.att, e.Color));
    } else {
      Add(p, Ink::kStroke, Pen(e.att.Col), e.att.Ltp);  // lines, circles, arcs
    }
  }

  const TJGdata& jg_;
};

// Appends the path data of p's part painted with ink (not a text) to d.
void PathData(std::string& d, const Prepared& p, Ink ink) {
  const Shapes& s = p.shapes;
  switch (ink) {
    case Ink::kStroke:
      if (s.segment) {
        Pair(d, 'M', User(s.segment->x1, s.segment->y1));
        Pair(d, 'L', User(s.segment->x2, s.segment->y2));
      } else if (s.arc) {
        ArcPath(d, *s.arc, true);
      }
      return;
    case Ink::kBand:
      Pair(d, 'M', User(p.polygon[0]));
      Pair(d, 'L', User(p.polygon[1]));
      return;
    case Ink::kFill:
      break;
    case Ink::kPoint:
    case Ink::kMark:
    case Ink::kBlock: {
      const Pt at = s.dot    ? User(s.dot->x, s.dot->y)
                    : s.mark ? User(s.mark->x, s.mark->y)
                             : User(s.insert->x, s.insert->y);
      Pair(d, 'M', at);
      d += "h0";
      return;
    }
    case Ink::kText:
      return;
  }
  const Region& g = *s.region;
  switch (g.kind) {
    case RegionKind::Polygon: {
      // One winding for every solid: overlapping solids of one path then never cut holes.
      std::vector<Pt> pts;
      for (const Point& q : p.polygon) pts.push_back(User(q));
      double area = 0;
      for (size_t i = 0; i < pts.size(); ++i) {
        const Pt& a = pts[i];
        const Pt& b = pts[(i + 1) % pts.size()];
        area += a.x / 2 * b.y - b.x / 2 * a.y;
      }
      if (area < 0) std::reverse(pts.begin(), pts.end());
      for (size_t i = 0; i < pts.size(); ++i) Pair(d, i == 0 ? 'M' : 'L', pts[i]);
      break;
    }
    case RegionKind::Ellipse:
    case RegionKind::Chord:
      ArcPath(d, g.outer, true);
      break;
    case RegionKind::Sector:
      ArcPath(d, g.outer, true);
      Pair(d, 'L', User(g.outer.cx, g.outer.cy));
      break;
    case RegionKind::Ring:
      ArcPath(d, g.outer, true);
      if (g.outer.whole()) {
        d += 'Z';
        ArcPath(d, g.inner, true, false);  // traced back: a hole
      } else {
        Pair(d, 'L', User(PointAt(g.inner, g.inner.start + g.inner.sweep)));
        ArcPath(d, g.inner, false, false);
      }
      break;
  }
  d += 'Z';
}

// A text at its point, turned to its direction, as tall as its style. A block's name takes
// the size the drawing's extent gives the class "blk".
void TextElement(std::string& t, const Prepared& p, int32_t rgb) {
  const Shapes& s = p.shapes;
  const bool block = s.insert.has_value();
  const Pt at = block ? User(s.insert->x, s.insert->y) : User(s.text->x, s.text->y);
  t += "<text transform=\"translate(";
  AppendNumber(t, at.x);
  t += ' ';
  AppendNumber(t, at.y);
  t += ") rotate(";
  AppendNumber(t, block ? 0.0 : -s.text->Angle());
  if (block) {
    t += ")\" class=\"blk";
  } else {
    t += ")\" font-size=\"";
    AppendNumber(t, std::fabs(s.text->height));
  }
  t += "\" fill=\"";
  AppendColour(t, rgb);
  t += "\">";
  AppendXml(t, ToUtf8(block ? s.insert->name : s.text->text));
  t += "</text>";
}

void Attributes(std::string& out, const Paint& p) {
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
    case Ink::kText:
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

template <typename F>
void WithPrepared(const TJGdata& jg, const Preparer& prep, int32_t index, F&& f) {
  const std::optional<EntityRef> ref = EntityAt(jg, index);
  if (!ref) return;
  VisitKind(Code(ref->kind), [&](auto k) {
    if (const auto* rec = At<k.value>(jg, ref->no)) f(prep.Prepare(*rec));
  });
}

}  // namespace

// Three walks over the entities keep memory to a few bytes an entity beside the output: the
// first finds each layer's paints and the extent, the second orders the entities by layer
// and paint, the third writes each paint's path from its entities.
namespace {

// Starts what paint draws on layer: the layer's group when current is another, then the
// paint's path (texts are elements of their own).
void OpenPaint(std::string& buf, uint8_t layer, const Paint& paint, int& current) {
  if (layer != current) {
    if (current >= 0) buf += "</g>\n";
    static constexpr char kHex[] = "0123456789ABCDEF";
    buf += "<g data-ly=\"";
    buf += kHex[layer / 16];
    buf += '-';
    buf += kHex[layer % 16];
    buf += "\">";
    current = layer;
  }
  if (paint.ink != Ink::kText) buf += "<path d=\"";
}

void ClosePaint(std::string& buf, const Paint& paint) {
  if (paint.ink == Ink::kText) return;
  buf += '"';
  Attributes(buf, paint);
  buf += "/>";
}

// The part of p painted with paint: path data, or a text element.
void AppendPart(std::string& buf, const Prepared& p, const Paint& paint) {
  paint.ink == Ink::kText ? TextElement(buf, p, paint.rgb) : PathData(buf, p, paint.ink);
}

// The document's head: its view, what could not be drawn.
std::string Head(const Drawing& found) {
  const Frame f = FrameOf(found.extent);
  std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"";
  for (const double v : {f.x, f.y, f.w, f.h}) {
    AppendNumber(head, v);
    head += ' ';
  }
  head.back() = '"';
  head += " font-family=\"IPAGothic, 'Noto Sans CJK JP', sans-serif\" data-undrawn=\"";
  head += std::to_string(found.undrawn);
  head += "\">\n<style>.blk{font-size:";
  AppendNumber(head, f.label);
  head += "px}</style>\n";
  if (found.undrawn != 0) {
    head += "<desc id=\"undrawn\">";
    head += std::to_string(found.undrawn);
    head += " entities cannot be drawn; index positions:";
    for (const int32_t i : found.undrawn_first) head += ' ' + std::to_string(i);
    if (found.undrawn > static_cast<int64_t>(found.undrawn_first.size())) head += " ...";
    head += "</desc>\n";
  }
  return head;
}

// WriteLayers, calling head with what the first walk found before anything is written.
Drawing DrawLayers(const TJGdata& jg, const Sink& sink, LayerCounts& counts,
                   const std::function<void(const Drawing&)>& head) {
  const Preparer prep(jg);
  Drawing drawing;
  // (layer, paint) -> how many parts; then the first slot of each in the order.
  std::map<std::pair<uint8_t, Paint>, size_t> groups;
  ForEachEntity(jg, [&](EntityRef ref, const auto& rec) {
    const Prepared p = prep.Prepare(rec);
    ++counts[p.layer];
    if (!p.drawn) {
      ++drawing.undrawn;
      if (drawing.undrawn_first.size() < kUndrawnListed) drawing.undrawn_first.push_back(ref.index);
    } else {
      drawing.extent.Add(p.box);
      for (int32_t k = 0; k < p.parts; ++k) ++groups[{p.layer, p.paint[static_cast<size_t>(k)]}];
    }
  });
  head(drawing);
  size_t total = 0;
  for (auto& [key, n] : groups) total += std::exchange(n, total);
  std::vector<int32_t> order(total);
  std::map<std::pair<uint8_t, Paint>, size_t> next = groups;
  ForEachEntity(jg, [&](EntityRef ref, const auto& rec) {
    const Prepared p = prep.Prepare(rec);
    if (!p.drawn) return;
    for (int32_t k = 0; k < p.parts; ++k) {
      order[next[{p.layer, p.paint[static_cast<size_t>(k)]}]++] = ref.index;
    }
  });
  std::string buf;
  int current = -1;
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    const auto& [key, first] = *it;
    const auto& [layer, paint] = key;
    const size_t end = std::next(it) == groups.end() ? total : std::next(it)->second;
    OpenPaint(buf, layer, paint, current);
    for (size_t i = first; i < end; ++i) {
      WithPrepared(jg, prep, order[i], [&](const Prepared& p) { AppendPart(buf, p, paint); });
      if (buf.size() >= kSinkPiece) {
        sink(buf);
        buf.clear();
      }
    }
    ClosePaint(buf, paint);
  }
  if (current >= 0) buf += "</g>\n";
  sink(buf);
  return drawing;
}

}  // namespace

Drawing WriteLayers(const TJGdata& jg, const Sink& sink, LayerCounts& counts) {
  return DrawLayers(jg, sink, counts, [](const Drawing&) {});
}

Box WriteLayers(const TJGdata& jg, std::string& out, LayerCounts& counts) {
  return WriteLayers(
             jg, [&out](std::string_view s) { out += s; }, counts)
      .extent;
}

Frame FrameOf(Box box) {
  if (box.empty()) box = Box{0, 0, 1, 1};
  // The view never reaches past what a browser reads: SVG numbers are 32-bit floats there.
  box.x1 = std::clamp(box.x1, -kDrawLimit, kDrawLimit);
  box.x2 = std::clamp(box.x2, -kDrawLimit, kDrawLimit);
  box.y1 = std::clamp(box.y1, -kDrawLimit, kDrawLimit);
  box.y2 = std::clamp(box.y2, -kDrawLimit, kDrawLimit);
  const double w = std::max(box.x2 - box.x1, 1e-9), h = std::max(box.y2 - box.y1, 1e-9);
  const double margin = std::max(w, h) * 0.02;
  return Frame{box.x1 - margin, -box.y2 - margin, w + 2 * margin, h + 2 * margin,
               std::max(w, h) / 60};
}

void WriteBareSvg(const TJGdata& jg, const Sink& sink) {
  LayerCounts counts{};
  // The extent comes first in the document: the first walk finds it before the layers go out.
  DrawLayers(jg, sink, counts, [&sink](const Drawing& found) { sink(Head(found)); });
  sink("</svg>\n");
}

namespace {

// The path data of one (layer, paint) as it is made: in memory up to a piece, and then in
// pieces in a temporary file, in drawing order.
struct Spilled {
  std::string buf;
  std::vector<std::pair<long, size_t>> pieces;  // offset and length in the file
};

struct TempFile {
  std::FILE* file = std::tmpfile();  // nothing is left behind, even when the program dies
  long end = 0;
  ~TempFile() {
    if (file != nullptr) std::fclose(file);
  }
  // Moves s.buf to the file; keeps it in memory when there is no file to be had, or when
  // its offsets would pass what fseek takes (a long has 32 bits on some systems).
  void Spill(Spilled& s) {
    if (file == nullptr || s.buf.empty()) return;
    if (s.buf.size() > static_cast<size_t>(std::numeric_limits<long>::max() - end)) return;
    if (std::fwrite(s.buf.data(), 1, s.buf.size(), file) != s.buf.size()) {
      throw std::runtime_error("cannot write a temporary file");
    }
    s.pieces.emplace_back(end, s.buf.size());
    end += static_cast<long>(s.buf.size());
    s.buf.clear();
  }
  void Replay(const Spilled& s, const Sink& sink) {
    if (s.pieces.empty()) return;
    std::fflush(file);
    std::string piece;
    for (const auto& [at, n] : s.pieces) {
      piece.resize(n);
      if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(piece.data(), 1, n, file) != n) {
        throw std::runtime_error("cannot read a temporary file");
      }
      sink(piece);
    }
    std::fseek(file, 0, SEEK_END);
  }
};

// Path data held in memory for one (layer, paint) before it goes to the temporary file.
constexpr size_t kSpillPiece = size_t{1} << 14;

}  // namespace

kt53::OpenResult WriteBareSvgFile(const std::u16string& fn, const Sink& sink, int32_t batch) {
  // A colour table line may come after the entities it colours: the first read finds the
  // table the whole drawing ends with, the second draws with it.
  TJGdata colours;
  const kt53::OpenResult opened =
      detail::OpenInBatches(colours, fn, batch, [](const TJGdata&, int32_t) {});
  if (!opened.ok()) return opened;
  ReleaseAllKinds(colours);  // only its colour table is wanted
  const Preparer prep(colours);
  Drawing drawing;
  LayerCounts counts{};
  std::map<std::pair<uint8_t, Paint>, Spilled> groups;
  TempFile temp;
  const auto take = [&](const TJGdata& held, int32_t first) {
    ForEachEntity(held, [&](EntityRef ref, const auto& rec) {
      const Prepared p = prep.Prepare(rec);
      ++counts[p.layer];
      if (!p.drawn) {
        ++drawing.undrawn;
        if (drawing.undrawn_first.size() < kUndrawnListed) {
          drawing.undrawn_first.push_back(first + ref.index);
        }
        return;
      }
      drawing.extent.Add(p.box);
      for (int32_t k = 0; k < p.parts; ++k) {
        const Paint& paint = p.paint[static_cast<size_t>(k)];
        Spilled& group = groups[{p.layer, paint}];
        AppendPart(group.buf, p, paint);
        if (group.buf.size() >= kSpillPiece) temp.Spill(group);
      }
    });
  };
  TJGdata jg;
  const kt53::OpenResult again = detail::OpenInBatches(jg, fn, batch, take);
  if (!again.ok()) return again;  // the file changed between the reads
  sink(Head(drawing));
  std::string buf;
  int current = -1;
  for (const auto& [key, group] : groups) {
    OpenPaint(buf, key.first, key.second, current);
    sink(buf);
    buf.clear();
    temp.Replay(group, sink);
    buf += group.buf;
    ClosePaint(buf, key.second);
    if (buf.size() >= kSinkPiece) {
      sink(buf);
      buf.clear();
    }
  }
  if (current >= 0) buf += "</g>\n";
  buf += "</svg>\n";
  sink(buf);
  return opened;
}

std::string BareSvg(const TJGdata& jg) {
  std::string out;
  WriteBareSvg(jg, [&out](std::string_view s) { out += s; });
  return out;
}

void AppendXml(std::string& out, std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    const detail::Utf8Sequence seq = detail::Utf8Step(p, end);
    const char32_t c = seq.code_point;
    if (!seq.valid || c == 0xFFFE || c == 0xFFFF) {
      out += "\xEF\xBF\xBD";  // U+FFFD stands for what XML 1.0 cannot hold
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&#39;";
    } else if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
      out.append(reinterpret_cast<const char*>(p), seq.length);
    }  // other control characters are left out
    p += seq.length;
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
  // Every caller gives finite values; a stray one must still not break the document.
  if (!std::isfinite(v)) v = 0;
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v);
  out.append(buf, r.ptr);
}

}  // namespace kt53::svg
