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
#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace kt53 {
namespace {

// The length the block growth gives a list of count entries, never beyond what it holds:
// shrinking must not allocate.
size_t BlockLength(size_t count, size_t length) noexcept {
  return std::min((count + 999) / 1000 * 1000, length);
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

}  // namespace

namespace detail {

int32_t RemoveRecords(TJGdata& jg, RecordFates& fates) noexcept {
  ForEachKind([&](auto k) {
    std::vector<int32_t>& fate = fates[static_cast<size_t>(Code(k.value))];
    if (!fate.empty()) CompactList<k.value>(jg, fate);
  });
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
  int32_t top = 0;
  for (const TJwwEntLine& l : kt53::Entities<EntityKind::Line>(jg)) top = std::max(top, l.CrvNo);
  if (top == INT32_MAX || pts.size() < 2) return 0;
  const int32_t crv = top + 1;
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
  return added ? crv : 0;
}

}  // namespace

bool TJGdata::DeleteEnt(int32_t index) noexcept {
  return DeleteEntIf([index](int32_t i) { return i == index; }) > 0;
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
  return any ? kt53::detail::RemoveRecords(*this, fates) : 0;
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
  const EntOverrides eo{o.group, o.layer,     o.color, o.lineType,
                        o.width, o.textColor, o.mbs,   o.solidColor};
  cmdline::NoThrow([&] { S_EntOne(kt53::Code(ref->kind), ref->no, eo); });
  return true;
}
