// Offsets of chains. Each piece is moved to the left of travel by d (an arc keeps its centre),
// neighbours are joined (a round join about the shared vertex at a convex corner, the two
// moved pieces cut back to where they cross at a concave one), and the raw offset's
// self-intersections are removed: the raw pieces are split wherever they cross (and, for an
// open chain, where they cross the circles of radius |d| about its two ends), each piece whose
// middle lies nearer to the original than |d| is dropped, and what is left is linked end to
// end; a linked chain that still comes nearer than |d| anywhere it is checked is left out.
// Elliptic arcs become biarcs first, refined until the offset of each biarc lies within
// the tolerance of the ellipse's exact offset.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "geometry/Constructions.h"
#include "geometry/CurveParts.h"
#include "geometry/Geometry.h"
#include "geometry/Pieces.h"

namespace kt53 {
namespace {

using detail::BoxTree;
using detail::kPi;
using detail::Piece;

// The size of the figure, which scales every tolerance below.
double SizeOf(const std::vector<Piece>& pieces) {
  Box all;
  for (const Piece& p : pieces) all.Add(detail::BoxOf(p));
  return std::hypot(all.x2 - all.x1, all.y2 - all.y1);
}

bool Finite(const Chain& c) {
  return std::all_of(c.parts.begin(), c.parts.end(),
                     [](const Curve& part) { return detail::IsFiniteCurve(part); });
}

// Elliptic arcs as biarcs: split at the ellipse's vertices, where its curvature turns, then
// halved until both the biarc and its offset by d lie within tolerance of the ellipse and of
// its exact offset (checked at eight points of each interval; where the ellipse bends more
// tightly than |d| its offset folds back and is removed later, so only the biarc is checked).
class EllipseApproximation {
 public:
  EllipseApproximation(double d, double tolerance) : d_(d), tolerance_(tolerance) {}

  void operator()(const EllipseArc& e, bool backward, int32_t source,
                  std::vector<Piece>& out) const {
    constexpr double kRad = std::numbers::pi / 180.0;
    const double sweep = std::min(e.sweep, 360.0) * kRad;
    const double from = e.start * kRad;
    std::vector<double> cuts{0.0};
    // The vertices at parameters k * 90 degrees.
    for (int k = static_cast<int>(std::floor(from / (kPi / 2))) + 1;; ++k) {
      const double t = k * (kPi / 2) - from;
      if (t >= sweep - 1e-12) break;
      if (t > 1e-12) cuts.push_back(t);
    }
    cuts.push_back(sweep);
    const size_t begin = out.size();
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      Fit(e, from + cuts[k], from + cuts[k + 1], backward, source, 0, out);
    }
    if (backward) {
      std::reverse(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end());
      for (size_t k = begin; k < out.size(); ++k) out[k] = Reversed(out[k]);
    }
  }

 private:
  static Piece Reversed(const Piece& p) {
    if (!p.arc) return detail::SegmentPiece(p.b, p.a, p.source);
    Piece q = detail::ArcPiece(p.c, p.r, p.a0 + p.sweep, -p.sweep, p.source);
    q.a = p.b, q.b = p.a;
    return q;
  }

  static Point Axis(const EllipseArc& e, double t, Point& derivative) {
    const double ct = std::cos(t), st = std::sin(t);
    const double tilt = e.tilt * (std::numbers::pi / 180.0);
    const Point u{std::cos(tilt), std::sin(tilt)}, v = Perp(u);
    derivative = u * (-e.rx * st) + v * (e.ry * ct);
    return Point{e.cx, e.cy} + u * (e.rx * ct) + v * (e.ry * st);
  }

  // Appends the counter-clockwise pieces for parameters [t0, t1] (radians).
  void Fit(const EllipseArc& e, double t0, double t1, bool backward, int32_t source, int depth,
           std::vector<Piece>& out) const {
    Point d0, d1;
    const Point p0 = Axis(e, t0, d0), p1 = Axis(e, t1, d1);
    const Point tan0 = Unit(d0), tan1 = Unit(d1);
    const Point chord = p1 - p0;
    const Point sum = tan0 + tan1;
    const double a = 2.0 * (1.0 - DotProduct(tan0, tan1));
    const double vt = DotProduct(chord, sum), vv = DotProduct(chord, chord);
    const double arm = a < 1e-12 ? vv / (2.0 * vt) : (-vt + std::sqrt(vt * vt + a * vv)) / a;
    const Point joint = ((p0 + tan0 * arm) + (p1 - tan1 * arm)) * 0.5;
    const Piece first = detail::ArcFromTangent(p0, tan0, joint, source);
    Piece second = detail::ArcFromTangent(p1, -tan1, joint, source);
    second = Reversed(second);
    if (depth < 24 && !Fits(e, t0, t1, backward, first, second)) {
      const double mid = 0.5 * (t0 + t1);
      Fit(e, t0, mid, backward, source, depth + 1, out);
      Fit(e, mid, t1, backward, source, depth + 1, out);
      return;
    }
    out.push_back(first);
    out.push_back(second);
  }

  // The signed offset of a counter-clockwise piece to the left of the chain's travel.
  double Side(bool backward) const { return backward ? -d_ : d_; }

  bool Fits(const EllipseArc& e, double t0, double t1, bool backward, const Piece& first,
            const Piece& second) const {
    const double side = Side(backward);
    const std::optional<Piece> moved[2] = {detail::Moved(first, side), detail::Moved(second, side)};
    for (int k = 1; k < 8; ++k) {
      const double t = t0 + (t1 - t0) * k / 8.0;
      Point derivative;
      const Point p = Axis(e, t, derivative);
      const double near = std::min(detail::DistanceTo(first, p), detail::DistanceTo(second, p));
      if (!(near <= tolerance_)) return false;
      // Curvature radius |E'|^3 / (rx ry); the offset folds where it is below the distance.
      const double speed = Length(derivative);
      const double bend = speed * speed * speed / (e.rx * e.ry);
      if (side >= bend) continue;
      const Point o = p + Perp(Unit(derivative)) * side;
      double off = std::numeric_limits<double>::infinity();
      for (const auto& m : moved) {
        if (m) off = std::min(off, detail::DistanceTo(*m, o));
      }
      if (!(off <= tolerance_)) return false;
    }
    return true;
  }

 private:
  double d_;
  double tolerance_;
};

// A piece moved by d to the left of travel. An arc whose radius is used up becomes the chord
// between its moved ends (which lie past its centre), a link: it is removed with the rest of
// the raw offset's loops, or kept where it lies |d| from the original (the short link where a
// small fillet between segments goes), so that its neighbours meet where a CAD offset would
// have them meet.
Piece RawOffset(const Piece& p, double d) {
  if (std::optional<Piece> q = detail::Moved(p, d)) return *q;
  const double r = p.sweep >= 0 ? p.r - d : p.r + d;
  const Point from{std::cos(p.a0), std::sin(p.a0)};
  const Point to{std::cos(p.a0 + p.sweep), std::sin(p.a0 + p.sweep)};
  Piece chord = detail::SegmentPiece(p.c + from * r, p.c + to * r, p.source);
  chord.link = true;
  return chord;
}

// A raw piece with the fractions kept of it.
struct Raw {
  Piece piece;
  double t0 = 0.0, t1 = 1.0;
  std::optional<Point> a, b;  // exact ends where the piece was cut back to a crossing
};

struct Cut {
  double t;
  Point at;
};

class Offsetter {
 public:
  Offsetter(const Chain& c, double d, double tolerance, bool sharp)
      : d_(d), closed_(c.closed), sharp_(sharp), chain_(c) {
    original_ = detail::PiecesOf(c, EllipseApproximation(d, tolerance));
    if (original_.empty()) return;
    scale_ = SizeOf(original_) + std::fabs(d);
    link_ = 1e-9 * scale_;
    keep_ = 1e-8 * scale_;
  }

  std::vector<Chain> Run() {
    // Far beyond any drawing's size the squares of lengths would overflow.
    if (original_.empty() || !(scale_ > 0) || !(scale_ < 1e150)) return {};
    std::vector<Box> originals;
    originals.reserve(original_.size());
    for (const Piece& p : original_) originals.push_back(detail::BoxOf(p));
    near_.emplace(originals);
    boxes_ = std::move(originals);
    BuildRaw();
    Split();
    std::vector<Chain> chains = Link();
    // A loop whose sides lie within the tolerance of each other (a slot offset by its half
    // width, give or take a rounding) bounds nothing, and may run either way: no offset.
    std::erase_if(chains, [this](const Chain& c) {
      return c.closed && std::fabs(Area(c)) <= keep_ * Length(c);
    });
    return chains;
  }

 private:
  // The raw offset: each piece moved, and the joins between neighbours.
  void BuildRaw() {
    const size_t n = original_.size();
    std::vector<Raw> moved(n);
    for (size_t i = 0; i < n; ++i) {
      moved[i].piece = RawOffset(original_[i], d_);
      // Moved parallel or about the same centre, it never meets its original.
      if (!original_[i].arc || moved[i].piece.arc) {
        moved[i].piece.apart[0] = static_cast<int32_t>(i);
      }
    }
    // joins[i] follows piece i; a concave corner instead cuts pieces i and i + 1 back.
    std::vector<std::vector<Piece>> joins(n);
    std::vector<bool> cut(n, false);
    std::vector<double> turns(n, 0.0);
    const size_t corners = closed_ ? n : n - 1;
    for (size_t i = 0; i < corners; ++i) {
      const size_t j = (i + 1) % n;
      Raw& x = moved[i];
      Raw& y = moved[j];
      const Point v = original_[i].b;
      const Point end = x.piece.b, begin = y.piece.a;
      if (Distance(v, original_[j].a) > link_) {
        joins[i].push_back(detail::SegmentPiece(end, begin));  // a gap in the original
        continue;
      }
      const double turn = turns[i] =
          detail::TurnAngle(original_[i].TangentAt(1.0), original_[j].TangentAt(0.0));
      if (std::fabs(turn) <= 1e-9) {
        if (Distance(end, begin) > link_) joins[i].push_back(detail::SegmentPiece(end, begin));
        continue;
      }
      if (turn * d_ < 0 || std::fabs(turn) >= kPi - 1e-9) {
        joins[i] = Convex(i, j, v, end, begin, turn);
        // On the convex side of the corner, |d| or more from both its pieces.
        for (Piece& p : joins[i]) {
          p.apart[0] = static_cast<int32_t>(i);
          p.apart[1] = static_cast<int32_t>(j);
        }
        continue;
      }
      sharp_concave_ = sharp_concave_ || std::fabs(turn) >= kPi / 2;
      // Concave: the crossing nearest to the corner; two moved segments cross at the point
      // a mitre would reach.
      const Point mid = Lerp(end, begin, 0.5);
      std::optional<Point> best;
      if (!x.piece.arc && !y.piece.arc) {
        best = Mitre(v, end, begin);
      } else {
        for (const Point& p : Intersections(detail::CurveOf(x.piece), detail::CurveOf(y.piece))) {
          if (!best || Distance(p, mid) < Distance(*best, mid)) best = p;
        }
      }
      if (best) {
        const double tx = detail::FractionOf(x.piece, *best);
        const double ty = detail::FractionOf(y.piece, *best);
        if (tx > x.t0 && ty < y.t1) {
          x.t1 = tx, x.b = *best;
          y.t0 = ty, y.a = *best;
          cut[i] = true;
          continue;
        }
      }
      joins[i] = {Round(v, end, begin, turn)};
    }
    // A piece cut back from both ends past itself keeps its raw ends instead.
    for (size_t i = 0; i < n; ++i) {
      if (moved[i].t1 - moved[i].t0 > 1e-12) continue;
      const size_t before = i == 0 ? n - 1 : i - 1;
      for (const size_t k : {before, i}) {
        if (k >= corners || !cut[k]) continue;
        const size_t j = (k + 1) % n;
        cut[k] = false;
        moved[k].t1 = 1.0, moved[k].b.reset();
        moved[j].t0 = 0.0, moved[j].a.reset();
        joins[k] = {Round(original_[k].b, moved[k].piece.b, moved[j].piece.a, turns[k])};
      }
    }
    for (size_t i = 0; i < n; ++i) {
      const Raw& m = moved[i];
      Piece p = detail::SubPiece(m.piece, m.t0, m.t1);
      if (m.a) p.a = *m.a;
      if (m.b) p.b = *m.b;
      Add(p);
      for (const Piece& j : joins[i]) Add(j);
    }
  }

  // The join at a convex corner: round, or with sharp corners between segments the moved
  // segments carried on to where they meet (a bevel when that lies more than kMitreLimit
  // times the distance from the corner).
  std::vector<Piece> Convex(size_t i, size_t j, Point v, Point end, Point begin,
                            double turn) const {
    if (!sharp_ || original_[i].arc || original_[j].arc) return {Round(v, end, begin, turn)};
    const double cosine = DotProduct(Unit(end - v), Unit(begin - v));
    if (!(cosine > 2.0 / (kMitreLimit * kMitreLimit) - 1.0)) {
      return {detail::SegmentPiece(end, begin)};
    }
    const Point mitre = Mitre(v, end, begin);
    return {detail::SegmentPiece(end, mitre), detail::SegmentPiece(mitre, begin)};
  }

  // Where the lines through end and begin square to the corner's normals meet: v moved along
  // the bisector of the normals by |d| / cos(half the angle between them).
  Point Mitre(Point v, Point end, Point begin) const {
    const Point n1 = Unit(end - v), n2 = Unit(begin - v);
    return v + (n1 + n2) * (std::fabs(d_) / (1.0 + DotProduct(n1, n2)));
  }

  // The arc about corner v from end to begin, turning as the original turns there: a round
  // join at a convex corner. At a concave corner whose moved pieces do not cross, it links
  // them through the loop that the removal of the raw offset's loops takes away.
  Piece Round(Point v, Point end, Point begin, double turn) const {
    const double sweep = std::fabs(turn) >= kPi - 1e-9 ? (d_ > 0 ? -kPi : kPi) : turn;
    Piece round = detail::ArcPiece(v, std::fabs(d_), std::atan2(end.y - v.y, end.x - v.x), sweep);
    round.a = end, round.b = begin;
    return round;
  }

  void Add(const Piece& p) {
    if (p.Length() <= link_) return;
    raw_.push_back(p);
  }

  // Cuts every raw piece where it crosses another piece of the boundary of the region within
  // |d| of the original (another raw piece, the original's offset to the other side, the
  // circles about an open chain's ends) and keeps the parts that lie |d| away from it.
  void Split() {
    const BoxTree& near = *near_;
    // A part is kept when its middle lies |d| from the original and it does not cross the
    // original (a part that crossed it has left for the other side). Every point of a part
    // lies within half its length of its middle: what lies farther cannot be crossed.
    std::vector<Curve> original_curves;
    original_curves.reserve(original_.size());
    for (const Piece& p : original_) original_curves.push_back(detail::CurveOf(p));
    // Unless a raw piece crosses the original or turns round a sharp concave corner (of 90
    // degrees or more, where the two sides of the original meet), no part of the raw offset
    // lies on the original's other side, and no part needs the tests that find one there.
    const auto meets_original = [&](const Piece& p, const Curve& curve) {
      return !near.Query(detail::BoxOf(p), [&](uint32_t k) {
        const auto piece = static_cast<int32_t>(k);
        if (piece == p.apart[0] || piece == p.apart[1]) return true;
        if (!detail::MayMeet(p, original_[k], 4 * link_)) return true;
        return Intersections(curve, original_curves[k]).empty();
      });
    };
    bool other_side = sharp_concave_;
    for (size_t i = 0; i < raw_.size() && !other_side; ++i) {
      other_side = meets_original(raw_[i], detail::CurveOf(raw_[i]));
    }
    std::vector<Piece> all = raw_;
    const size_t n = raw_.size();
    if (!closed_) {
      // The circles about the ends, where the raw offset passes round them.
      all.push_back(detail::ArcPiece(original_.front().a, std::fabs(d_), 0.0, detail::kTwoPi));
      all.push_back(detail::ArcPiece(original_.back().b, std::fabs(d_), 0.0, detail::kTwoPi));
    }
    // And the offset to the other side, where the raw offset passes from there to within |d|
    // of the original.
    for (size_t k = 0; other_side && k < original_.size(); ++k) {
      if (std::optional<Piece> q = detail::Moved(original_[k], -d_)) all.push_back(*q);
    }
    std::vector<Curve> curves;
    std::vector<Box> boxes;
    curves.reserve(all.size());
    boxes.reserve(all.size());
    for (const Piece& p : all) {
      curves.push_back(detail::CurveOf(p));
      boxes.push_back(detail::BoxOf(p).Grown(link_));
    }
    const BoxTree tree(boxes);
    std::vector<std::vector<Cut>> cuts(n);
    // Neighbours meet where one ends and the other begins; only two raw arcs (or a raw arc
    // and a raw segment) may meet once more. A round join is tangent to both its neighbours.
    const auto only_at_joint = [&](size_t i, size_t j) {
      const bool next = j == i + 1 || (closed_ && i == 0 && j + 1 == n);
      if (!next) return false;
      const Piece& x = all[i];
      const Piece& y = all[j];
      return (!x.arc && !y.arc) || (x.arc && x.source < 0) || (y.arc && y.source < 0);
    };
    for (size_t i = 0; i < n; ++i) {
      tree.Query(boxes[i], [&](uint32_t j) {
        if (j <= i || (j < n && only_at_joint(i, j))) return true;
        if (!detail::MayMeet(all[i], all[j], 4 * link_)) return true;
        for (const Point& p : Intersections(curves[i], curves[j])) {
          cuts[i].push_back({detail::FractionOf(all[i], p), p});
          if (j < n) cuts[j].push_back({detail::FractionOf(all[j], p), p});
        }
        return true;
      });
    }
    const double reach = std::fabs(d_) - keep_;
    std::vector<uint32_t> reachable;
    const auto keeps = [&](const Piece& p, Point mid) {
      const double half = 0.5 * p.Length() + link_;
      Box around = Box{mid.x, mid.y, mid.x, mid.y}.Grown(reach);
      around.Add(detail::BoxOf(p));
      reachable.clear();
      const bool far = near.Query(around, [&](uint32_t k) {
        const double away = detail::DistanceTo(original_[k], mid);
        if (away < reach) return false;
        const auto piece = static_cast<int32_t>(k);
        if (away <= half && piece != p.apart[0] && piece != p.apart[1]) reachable.push_back(k);
        return true;
      });
      if (!far) return false;
      if (!other_side) return true;
      const Curve curve = detail::CurveOf(p);
      for (const uint32_t k : reachable) {
        if (!detail::MayMeet(p, original_[k], 4 * link_)) continue;
        if (!Intersections(curve, original_curves[k]).empty()) return false;
      }
      return true;
    };
    for (size_t i = 0; i < n; ++i) {
      std::vector<Cut>& c = cuts[i];
      std::sort(c.begin(), c.end(), [](const Cut& x, const Cut& y) { return x.t < y.t; });
      const double length = raw_[i].Length();
      double t = 0.0;
      Point at = raw_[i].a;
      const auto emit = [&](double t1, Point b) {
        Piece p = detail::SubPiece(raw_[i], t, t1);
        p.a = at, p.b = b;
        const Point mid = raw_[i].At(0.5 * (t + t1));
        const bool keep = keeps(p, mid) && (!p.link || OnOffset(mid));
        pieces_.push_back({p, static_cast<uint32_t>(i), t, t1, keep});
        t = t1, at = b;
      };
      for (const Cut& k : c) {
        if ((k.t - t) * length <= link_ || (1.0 - k.t) * length <= link_) continue;
        emit(k.t, k.at);
      }
      emit(1.0, raw_[i].b);
    }
  }

  // True when q lies |d| from the original, within the tolerance of that test.
  bool OnOffset(Point q) const {
    double nearest = std::numeric_limits<double>::infinity();
    const Box around = Box{q.x, q.y, q.x, q.y}.Grown(std::fabs(d_) + keep_);
    near_->Query(around, [&](uint32_t k) {
      nearest = std::min(nearest, detail::DistanceTo(original_[k], q));
      return true;
    });
    return std::fabs(nearest - std::fabs(d_)) <= keep_;
  }

  struct Part {
    Piece piece;
    uint32_t raw;
    double t0, t1;
    bool keep;
  };

  // Appends part to a run, merged with the last when both are neighbouring parts of one raw
  // piece.
  static void Append(std::vector<Part>& run, const Part& p) {
    if (!run.empty() && run.back().raw == p.raw && run.back().t1 == p.t0) {
      run.back().piece = Merge(run.back(), p);
      run.back().t1 = p.t1;
      return;
    }
    if (!run.empty() && Collinear(run.back().piece, p.piece)) {
      run.back().piece.b = p.piece.b;
      run.back().piece.source = -1;
      return;
    }
    run.push_back(p);
  }

  // Two segments that run on in one line (a segment cut where it crossed, a mitre's legs):
  // one part.
  static bool Collinear(const Piece& x, const Piece& y) {
    if (x.arc || y.arc) return false;
    const Point u = x.b - x.a, v = y.b - y.a;
    return DotProduct(u, v) > 0 && std::fabs(CrossProduct(u, v)) <= 1e-12 * Length(u) * Length(v);
  }

  static Piece Merge(const Part& first, const Part& second) {
    Piece p = second.piece;
    if (p.arc) {
      p.a0 = first.piece.a0;
      p.sweep = first.piece.sweep + second.piece.sweep;
    }
    p.a = first.piece.a;
    return p;
  }

  // The kept parts, linked into chains: runs of neighbouring parts, and runs joined where one
  // ends at the crossing another starts from.
  std::vector<Chain> Link() {
    std::vector<std::vector<Part>> runs;
    const size_t m = pieces_.size();
    if (m == 0) return {};
    size_t first = 0;
    if (closed_) {
      size_t z = 0;
      while (z < m && pieces_[z].keep) ++z;
      if (z == m) {
        std::vector<Part> whole;
        for (const Part& p : pieces_) Append(whole, p);
        if (ComesNear(whole)) return {};
        return {ChainOf(std::move(whole), true)};
      }
      first = z + 1;
    }
    std::vector<Part> run;
    for (size_t k = 0; k < m; ++k) {
      const Part& p = pieces_[(first + k) % m];
      if (p.keep) {
        Append(run, p);
      } else if (!run.empty()) {
        runs.push_back(std::move(run));
        run.clear();
      }
    }
    if (!run.empty()) runs.push_back(std::move(run));

    // Each run's successor: the run that starts where it ends.
    const size_t r = runs.size();
    std::vector<size_t> by_x(r);
    for (size_t k = 0; k < r; ++k) by_x[k] = k;
    const auto start_x = [&](size_t k) { return runs[k].front().piece.a.x; };
    std::sort(by_x.begin(), by_x.end(),
              [&](size_t p, size_t q) { return start_x(p) < start_x(q); });
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> next(r, kNone);
    std::vector<bool> has_before(r, false);
    for (size_t k = 0; k < r; ++k) {
      const Point end = runs[k].back().piece.b;
      auto it = std::lower_bound(by_x.begin(), by_x.end(), end.x - link_,
                                 [&](size_t p, double x) { return start_x(p) < x; });
      double best = std::numeric_limits<double>::infinity();
      for (; it != by_x.end() && start_x(*it) <= end.x + link_; ++it) {
        const double gap = Distance(runs[*it].front().piece.a, end);
        if (gap <= link_ && !has_before[*it] && gap < best) best = gap, next[k] = *it;
      }
      if (next[k] != kNone) has_before[next[k]] = true;
    }
    std::vector<Chain> chains;
    std::vector<bool> used(r, false);
    const auto follow = [&](size_t k) {
      std::vector<Part> parts;
      const size_t from = k;
      while (k != kNone && !used[k]) {
        used[k] = true;
        for (const Part& p : runs[k]) Append(parts, p);
        k = next[k];
      }
      const bool loop = k == from;
      if (closed_ && !loop) return;  // a closed chain's offset that fails to close is no offset
      if (ComesNear(parts)) return;
      chains.push_back(ChainOf(std::move(parts), loop));
    };
    for (size_t k = 0; k < r; ++k) {
      if (!has_before[k] && !used[k]) follow(k);
    }
    for (size_t k = 0; k < r; ++k) {
      if (!used[k]) follow(k);
    }
    return chains;
  }

  // True when a point checked along the parts (kChecks a part, evenly spaced, and the first
  // one's start) lies nearer to the original than |d| less four times the tolerance. The cut,
  // drop and link scheme above can leave such a piece in where an arc whose radius d uses up
  // lies between other arcs (the round join beside it runs into the region within |d| of the
  // arc's ends); a chain holding one is no offset and is left out. The margin passes the loops
  // too small for the keep test (whose middles lie within the tolerance, so their ends within
  // twice it).
  bool ComesNear(const std::vector<Part>& parts) {
    const double reach = std::fabs(d_) - 4 * keep_;
    for (size_t n = 0; n < parts.size(); ++n) {
      const Piece& p = parts[n].piece;
      // What can lie within reach of a point of p lies within reach of its box; the pieces p
      // keeps its distance from by construction need no check.
      nearby_.clear();
      near_->Query(detail::BoxOf(p).Grown(reach), [&](uint32_t k) {
        const auto piece = static_cast<int32_t>(k);
        if (piece != p.apart[0] && piece != p.apart[1]) nearby_.push_back(k);
        return true;
      });
      for (int k = n == 0 ? 0 : 1; k <= kChecks && !nearby_.empty(); ++k) {
        const Point q = p.At(static_cast<double>(k) / kChecks);
        for (const uint32_t j : nearby_) {
          const Box& b = boxes_[j];
          const double dx = std::max({b.x1 - q.x, 0.0, q.x - b.x2});
          const double dy = std::max({b.y1 - q.y, 0.0, q.y - b.y2});
          if (dx * dx + dy * dy >= reach * reach) continue;
          if (detail::DistanceTo(original_[j], q) < reach) return true;
        }
      }
    }
    return false;
  }

  Chain ChainOf(std::vector<Part> parts, bool closed) const {
    // A loop may start in the middle of a straight stretch.
    if (closed && parts.size() > 1 && Collinear(parts.back().piece, parts.front().piece)) {
      parts.front().piece.a = parts.back().piece.a;
      parts.front().piece.source = -1;
      parts.pop_back();
    }
    Chain c;
    c.closed = closed;
    c.parts.reserve(parts.size());
    for (const Part& p : parts) c.parts.push_back(CurveOf(p.piece));
    return c;
  }

  // An arc moved whole keeps the original's angles as they were given, not as radians
  // turned back into degrees.
  Curve CurveOf(const Piece& p) const {
    if (p.arc && p.source >= 0 && static_cast<size_t>(p.source) < chain_.parts.size()) {
      const std::optional<Piece> whole =
          detail::PieceOf(chain_.parts[static_cast<size_t>(p.source)], false);
      if (whole && whole->arc && std::fabs(whole->sweep) == std::fabs(p.sweep)) {
        EllipseArc e = std::get<EllipseArc>(chain_.parts[static_cast<size_t>(p.source)]);
        e.rx = e.ry = p.r;
        return e;
      }
    }
    return detail::CurveOf(p);
  }

  static constexpr double kMitreLimit = 10.0;
  static constexpr int kChecks = 8;

  double d_;
  bool closed_;
  bool sharp_;
  bool sharp_concave_ = false;
  std::optional<BoxTree> near_;   // the original's pieces
  std::vector<Box> boxes_;        // their boxes
  std::vector<uint32_t> nearby_;  // those near a part ComesNear checks
  const Chain& chain_;
  double scale_ = 0.0, link_ = 0.0, keep_ = 0.0;
  std::vector<Piece> original_;
  std::vector<Piece> raw_;
  std::vector<Part> pieces_;
};

}  // namespace

std::vector<Chain> Offset(const Chain& c, double d, const OffsetOptions& options) {
  if (c.parts.empty() || !std::isfinite(d) || d == 0.0 || !Finite(c)) return {};
  double tolerance = options.tolerance;
  if (tolerance == 0.0) {
    // Relative to the figure: its bounds and the distance.
    const Box all = BoxOf(c);
    tolerance = kOffsetTolerance * (std::hypot(all.x2 - all.x1, all.y2 - all.y1) + std::fabs(d));
  }
  if (!(tolerance > 0) || !std::isfinite(tolerance)) return {};
  return Offsetter(c, d, tolerance, options.sharp_corners).Run();
}

std::vector<Chain> Offset(const Chain& c, double d) { return Offset(c, d, OffsetOptions{}); }

std::vector<Chain> Offset(const Curve& c, double d) {
  Chain chain;
  chain.parts.push_back(c);
  if (const auto* e = std::get_if<EllipseArc>(&c)) chain.closed = e->whole();
  return Offset(chain, d);
}

}  // namespace kt53
