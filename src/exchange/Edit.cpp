// Editing the drawing: removing entities (their records really leave the lists, so counts,
// the index and the output stay consistent), polylines from points, and sending one entity.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "exchange/CommandLine.h"
#include "exchange/EntityKinds.h"
#include "exchange/Geometry.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace kt53 {
namespace detail {

// The kept polyline number of TJGdata: validated by the lines added since it was last
// looked at, so that handing out a number costs nothing like a search of every line.
struct CurveNumbers {
  // One above the largest CrvNo known, or 0 when the numbers have run out.
  static int32_t Next(TJGdata& jg) noexcept {
    const std::span<const TJwwEntLine> lines = Entities<EntityKind::Line>(std::as_const(jg));
    const size_t n = lines.size();
    // Fewer lines than were read means the list was emptied or cut by its owner.
    if (jg.k_CrvSeen <= 0 || static_cast<size_t>(jg.k_CrvSeen) > n) {
      jg.k_CrvTop = 0;
      jg.k_CrvSeen = 0;
    }
    for (size_t i = static_cast<size_t>(jg.k_CrvSeen); i < n; ++i) {
      jg.k_CrvTop = std::max(jg.k_CrvTop, lines[i].CrvNo);
    }
    jg.k_CrvSeen = static_cast<int32_t>(n);
    return jg.k_CrvTop == INT32_MAX ? 0 : jg.k_CrvTop + 1;
  }
  // crv is in use from now on (a number handed out, or one written into a known record).
  static void Take(TJGdata& jg, int32_t crv) noexcept { jg.k_CrvTop = std::max(jg.k_CrvTop, crv); }
  // Every line is to be looked at again.
  static void Forget(TJGdata& jg) noexcept { jg.k_CrvSeen = 0; }
  // The line list was compacted by fate (new positions, -1 for removed records): the lines
  // already looked at are those that came from below the old mark.
  static void Compacted(TJGdata& jg, const std::vector<int32_t>& fate) noexcept {
    const size_t seen = std::min(fate.size(), static_cast<size_t>(std::max(jg.k_CrvSeen, 0)));
    jg.k_CrvSeen = static_cast<int32_t>(
        std::count_if(fate.begin(), fate.begin() + static_cast<std::ptrdiff_t>(seen),
                      [](int32_t f) { return f != -1; }));
  }
};

void CurvesChanged(TJGdata& jg) noexcept { CurveNumbers::Forget(jg); }

void CurveTaken(TJGdata& jg, int32_t crv) noexcept { CurveNumbers::Take(jg, crv); }

}  // namespace detail

namespace {

// The length the block growth gives a list of count entries, never beyond what it holds:
// shrinking must not allocate.
size_t BlockLength(size_t count, size_t length) noexcept {
  return std::min(detail::RoundToBlock(count), length);
}

// Compacts the list of kind K by its fates, which become the new positions.
template <EntityKind K>
void CompactList(TJGdata& jg, std::vector<int32_t>& fate) noexcept {
  std::vector<Record<K>>& list = List<K>(jg);
  const size_t live = std::min(fate.size(), Entities<K>(jg).size());
  size_t kept = 0;
  for (size_t r = 0; r < live; ++r) {
    if (fate[r] == -1) continue;
    fate[r] = static_cast<int32_t>(kept);
    if (kept != r) list[kept] = std::move(list[r]);
    ++kept;
  }
  // Entries beyond the count are empty records, as the block growth leaves them.
  for (size_t r = kept; r < live; ++r) list[r] = Record<K>{};
  list.resize(BlockLength(kept, list.size()));
  Count<K>(jg) = static_cast<int32_t>(kept);
}

// One line of a polyline that loses segments, in drawing order.
struct CurveSegment {
  int32_t crv;   // its curve number
  size_t pos;    // its index position
  int32_t no;    // its place in EntLine
  bool removed;  // it leaves the drawing
};

// Consecutive segments of a polyline meet where the first ends and the next begins.
bool Meets(const TJwwEntLine& a, const TJwwEntLine& b) {
  return detail::Coincide(a.x2, a.y2, b.x1, b.y1);
}

// The segments, in drawing order, of every polyline that loses one of its lines.
std::vector<CurveSegment> CurvesLosingLines(const TJGdata& jg, const std::vector<int32_t>& fate) {
  const std::span<const TJwwEntLine> lines = Entities<EntityKind::Line>(jg);
  std::vector<int32_t> cut;
  for (size_t r = 0; r < std::min(fate.size(), lines.size()); ++r) {
    if (fate[r] == -1 && lines[r].CrvNo > 0) cut.push_back(lines[r].CrvNo);
  }
  std::vector<CurveSegment> segs;
  if (cut.empty()) return segs;
  std::sort(cut.begin(), cut.end());
  cut.erase(std::unique(cut.begin(), cut.end()), cut.end());
  const std::span<const TJwwEntNo> index = IndexEntries(jg);
  for (size_t i = 0; i < index.size(); ++i) {
    const TJwwEntNo e = index[i];
    if (e.yn != Code(EntityKind::Line) || e.no < 0 || static_cast<size_t>(e.no) >= lines.size() ||
        static_cast<size_t>(e.no) >= fate.size()) {
      continue;
    }
    const int32_t crv = lines[static_cast<size_t>(e.no)].CrvNo;
    if (crv <= 0 || !std::binary_search(cut.begin(), cut.end(), crv)) continue;
    segs.push_back(CurveSegment{crv, i, e.no, fate[static_cast<size_t>(e.no)] == -1});
  }
  std::stable_sort(segs.begin(), segs.end(),
                   [](const CurveSegment& a, const CurveSegment& b) { return a.crv < b.crv; });
  return segs;
}

// Splits one polyline (its segments in drawing order) where a removed run leaves a gap. The
// first part keeps the number, later parts get new ones, a part of one segment gets none; a
// closed polyline stays one, starting after the gap, its lines taking the places in drawing
// order that it held.
void SplitCurve(TJGdata& jg, const CurveSegment* first, const CurveSegment* last) {
  std::vector<std::vector<const CurveSegment*>> parts;
  const TJwwEntLine* end = nullptr;
  bool gap = false;
  for (const CurveSegment* s = first; s != last; ++s) {
    if (s->removed) {
      gap = true;
      continue;
    }
    const TJwwEntLine& line = jg.EntLine[static_cast<size_t>(s->no)];
    if (parts.empty() || (gap && !Meets(*end, line))) parts.emplace_back();
    parts.back().push_back(s);
    end = &line;
    gap = false;
  }
  if (parts.size() >= 2 && Meets(jg.EntLine[static_cast<size_t>(parts.back().back()->no)],
                                 jg.EntLine[static_cast<size_t>(parts.front().front()->no)])) {
    std::vector<const CurveSegment*>& joined = parts.back();
    std::vector<size_t> places;
    for (const auto& part : {parts.front(), parts.back()}) {
      for (const CurveSegment* s : part) places.push_back(s->pos);
    }
    std::sort(places.begin(), places.end());
    joined.insert(joined.end(), parts.front().begin(), parts.front().end());
    for (size_t j = 0; j < joined.size(); ++j) {
      jg.EntNo[places[j]] = TJwwEntNo{Code(EntityKind::Line), joined[j]->no};
    }
    parts.front() = std::move(joined);
    parts.pop_back();
  }
  for (size_t p = 0; p < parts.size(); ++p) {
    int32_t crv = 0;
    if (parts[p].size() >= 2) crv = p == 0 ? first->crv : detail::CurveNumbers::Next(jg);
    if (crv > 0) detail::CurveNumbers::Take(jg, crv);
    for (const CurveSegment* s : parts[p]) jg.EntLine[static_cast<size_t>(s->no)].CrvNo = crv;
  }
}

}  // namespace

namespace detail {

// Running out of memory here leaves the polylines as they are.
void SplitCurves(TJGdata& jg, const std::vector<int32_t>& fate) noexcept {
  try {
    const std::vector<CurveSegment> segs = CurvesLosingLines(jg, fate);
    size_t g = 0;
    while (g < segs.size()) {
      size_t end = g;
      while (end < segs.size() && segs[end].crv == segs[g].crv) ++end;
      SplitCurve(jg, segs.data() + g, segs.data() + end);
      g = end;
    }
  } catch (...) {
  }
}

int32_t RemoveRecords(TJGdata& jg, RecordFates& fates) noexcept {
  const std::vector<int32_t>& lineFate = fates[static_cast<size_t>(Code(EntityKind::Line))];
  ForEachKind([&](auto k) {
    std::vector<int32_t>& fate = fates[static_cast<size_t>(Code(k.value))];
    if (!fate.empty()) CompactList<k.value>(jg, fate);
  });
  if (!lineFate.empty()) CurveNumbers::Compacted(jg, lineFate);
  const size_t n = IndexEntries(jg).size();
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    TJwwEntNo e = jg.EntNo[i];
    if (IsEntityCode(e.yn) && e.no >= 0) {
      const std::vector<int32_t>& fate = fates[static_cast<size_t>(e.yn)];
      if (static_cast<size_t>(e.no) < fate.size()) {
        if (fate[static_cast<size_t>(e.no)] == -1) continue;
        e.no = fate[static_cast<size_t>(e.no)];
      }
    }
    jg.EntNo[kept++] = e;
  }
  for (size_t i = kept; i < n; ++i) jg.EntNo[i] = TJwwEntNo{};
  jg.EntNo.resize(BlockLength(kept, jg.EntNo.size()));
  jg.EntN = static_cast<int32_t>(kept);
  return static_cast<int32_t>(n - kept);
}

}  // namespace detail
}  // namespace kt53

namespace {

using kt53::EntityKind;
using kt53::EntityRef;

// Marks the record of ref for removal, making room for the marks of its kind first.
void MarkRemoved(kt53::detail::RecordFates& fates, const TJGdata& jg, const EntityRef& ref) {
  std::vector<int32_t>& fate = fates[static_cast<size_t>(kt53::Code(ref.kind))];
  if (fate.empty()) fate.assign(static_cast<size_t>(kt53::detail::LiveCount(jg, ref.kind)), 0);
  fate[static_cast<size_t>(ref.no)] = -1;
}

// Adds the segments of a polyline through add_line, then gives the lines it added one new
// curve number; 0 when no segment was added.
template <typename AddLine>
int32_t AddPolyline(TJGdata& jg, const std::vector<kt53::Point>& pts, bool closed,
                    AddLine&& add_line) {
  if (pts.size() < 2) return 0;
  const int32_t crv = kt53::detail::CurveNumbers::Next(jg);
  if (crv == 0) return 0;
  bool added = false;
  const auto segment = [&](const kt53::Point& p, const kt53::Point& q) {
    const int32_t before = jg.EntLineN;
    add_line(p, q);
    if (jg.EntLineN == before) return;  // dropped as degenerate, or no room
    jg.EntLine[static_cast<size_t>(jg.EntLineN) - 1].CrvNo = crv;
    added = true;
  };
  for (size_t i = 0; i + 1 < pts.size(); ++i) segment(pts[i], pts[i + 1]);
  // Two points closed would only run back over the one segment.
  if (closed && pts.size() > 2) segment(pts.back(), pts.front());
  if (!added) return 0;
  kt53::detail::CurveNumbers::Take(jg, crv);
  return crv;
}

}  // namespace

// One record marked, not a pass over the drawing asking a predicate at every position.
bool TJGdata::DeleteEnt(int32_t index) noexcept {
  const std::optional<EntityRef> ref = kt53::EntityAt(*this, index);
  if (!ref) return false;
  kt53::detail::RecordFates fates;
  try {
    MarkRemoved(fates, *this, *ref);
  } catch (...) {
    return false;
  }
  kt53::detail::SplitCurves(*this, fates[static_cast<size_t>(kt53::Code(EntityKind::Line))]);
  return kt53::detail::RemoveRecords(*this, fates) > 0;
}

int32_t TJGdata::DeleteEntIf(const std::function<bool(int32_t index)>& pick) noexcept {
  kt53::detail::RecordFates fates;
  bool any = false;
  try {
    const int32_t n = static_cast<int32_t>(kt53::IndexEntries(*this).size());
    for (int32_t i = 0; i < n; ++i) {
      const std::optional<EntityRef> ref = kt53::EntityAt(*this, i);
      if (!ref || !pick(i)) continue;
      MarkRemoved(fates, *this, *ref);
      any = true;
    }
  } catch (...) {
    return 0;  // nothing has changed yet
  }
  if (!any) return 0;
  kt53::detail::SplitCurves(*this, fates[static_cast<size_t>(kt53::Code(EntityKind::Line))]);
  return kt53::detail::RemoveRecords(*this, fates);
}

int32_t TJGdata::A_PLine(const std::vector<kt53::Point>& pts, bool closed) noexcept {
  return AddPolyline(*this, pts, closed, [this](const kt53::Point& p, const kt53::Point& q) {
    A_Line(p.x, p.y, q.x, q.y);
  });
}

int32_t TJGdata::A_PLine(TJwwEntAttr at, const std::vector<kt53::Point>& pts,
                         bool closed) noexcept {
  return AddPolyline(*this, pts, closed, [this, at](const kt53::Point& p, const kt53::Point& q) {
    A_Line(at, p.x, p.y, q.x, q.y);
  });
}

bool TJGdata::S_Ent(int32_t index) noexcept { return S_Ent(index, kt53::EntOverrides{}); }

bool TJGdata::S_Ent(int32_t index, const kt53::EntOverrides& o) noexcept {
  const std::optional<EntityRef> ref = kt53::EntityAt(*this, index);
  if (!ref || ref->kind == EntityKind::Block) return false;
  kt53::detail::NoThrow([&] { S_EntOne(kt53::Code(ref->kind), ref->no, o); });
  return true;
}
