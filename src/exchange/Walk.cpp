// Walking the drawing: which index entries name a live entity, and what they name.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace kt53 {

std::optional<EntityRef> EntityAt(const TJGdata& jg, int32_t index) noexcept {
  const std::span<const TJwwEntNo> entries = IndexEntries(jg);
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return std::nullopt;
  const TJwwEntNo e = entries[static_cast<size_t>(index)];
  std::optional<EntityRef> ref;
  VisitKind(e.yn, [&](auto k) {
    if (At<k.value>(jg, e.no) != nullptr) ref = EntityRef{k.value, index, e.no};
  });
  return ref;
}

const TJwwEntAttr* AttrAt(const TJGdata& jg, int32_t index) noexcept {
  const std::optional<EntityRef> ref = EntityAt(jg, index);
  if (!ref) return nullptr;
  const TJwwEntAttr* att = nullptr;
  VisitKind(Code(ref->kind), [&](auto k) { att = &At<k.value>(jg, ref->no)->att; });
  return att;
}

TJwwEntAttr* AttrAt(TJGdata& jg, int32_t index) noexcept {
  // The record is the caller's own: only the lookup is shared with the const form.
  return const_cast<TJwwEntAttr*>(AttrAt(std::as_const(jg), index));
}

namespace detail {

int32_t LiveCount(const TJGdata& jg, EntityKind k) noexcept {
  int32_t n = 0;
  VisitKind(Code(k), [&](auto kind) { n = static_cast<int32_t>(Entities<kind.value>(jg).size()); });
  return n;
}

}  // namespace detail
}  // namespace kt53

int32_t TJGdata::EntCount() const noexcept {
  int32_t n = 0;
  kt53::ForEachEntity(*this, [&n](kt53::EntityRef, const auto&) { ++n; });
  return n;
}
