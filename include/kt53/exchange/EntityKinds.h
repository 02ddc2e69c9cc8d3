// The fifteen entity kinds in one table: each kind's code in the entity index, its record,
// its list and count in TJGdata, its name, its entity command and the attribute lines the
// whole-drawing output sends before it. Everything that handles entities by kind (reading,
// building, output, the life cycle, checks) goes through this table, so that a kind's code
// and its list cannot be paired wrongly. The fields of each record: exchange/RecordFields.h;
// what the names mean: docs/glossary.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/RecordFields.h"

namespace kt53 {

// The kind codes of the entity index (TJwwEntNo::yn).
enum class EntityKind : int32_t {
  Line = 1,
  Circle,
  Arc,
  Text,
  Point,
  Mark,
  Dim,
  Block,
  Solid2,
  Solid3,
  Solid4,
  SolidC,
  SolidE,
  SolidO,
  SolidG
};

inline constexpr int32_t kEntityKindCount = 15;

// The code of a kind as the entity index stores it.
constexpr int32_t Code(EntityKind k) noexcept { return static_cast<int32_t>(k); }

// True for the codes 1 to 15.
constexpr bool IsEntityCode(int32_t yn) noexcept { return yn >= 1 && yn <= kEntityKindCount; }

// The attribute lines the whole-drawing output sends before an entity, besides its layer
// group, layer and attribute bits, which every kind sends.
enum AttrLines : uint8_t {
  kNoLines = 0,
  kPenLines = 1,     // colour, line type and width (a dimension's from its line)
  kPointColour = 2,  // the point colour, from the entity's colour
  kSolidColour = 4,  // the solid colour, or the colour line
  kWidthLine = 8,    // the width alone
  kTextStyle = 16,   // text style, "cc" value and font (a dimension's from its text)
};

constexpr AttrLines operator|(AttrLines a, AttrLines b) noexcept {
  return static_cast<AttrLines>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

namespace detail {

// The table, in code order.
struct KindTable {
  // One row: a kind's list and count in TJGdata, the command that sends one entity of it
  // (nullptr: never sent) with the record's line values as its arguments, the attribute lines
  // sent before it, its word and the name of its list. The record type is the list's element
  // type, so that a row cannot name a record apart from its list.
  template <typename R, typename Send>
  struct Row {
    using Record = R;
    std::vector<R> TJGdata::*list;
    int32_t TJGdata::*count;
    Send send;
    AttrLines sends;
    std::string_view name, field;
  };
  template <typename R, typename Send>
  Row(std::vector<R> TJGdata::*, int32_t TJGdata::*, Send, AttrLines, std::string_view,
      std::string_view) -> Row<R, Send>;

  using D = TJGdata;
  static constexpr std::tuple rows{
      Row{&D::EntLine, &D::EntLineN, &D::S_Line, kPenLines, "line", "EntLine"},
      Row{&D::EntCirc, &D::EntCircN, &D::S_Circle, kPenLines, "circle", "EntCirc"},
      Row{&D::EntArc, &D::EntArcN, &D::S_Arc, kPenLines, "arc", "EntArc"},
      Row{&D::EntText, &D::EntTextN, &D::S_Text, kTextStyle, "text", "EntText"},
      Row{&D::EntPnt, &D::EntPntN, &D::S_Ten, kPointColour | kWidthLine, "point", "EntPnt"},
      Row{&D::EntMark, &D::EntMarkN, &D::S_Mark, kPointColour | kWidthLine, "mark", "EntMark"},
      Row{&D::EntDim, &D::EntDimN, &D::S_Dim, kPenLines | kTextStyle, "dimension", "EntDim"},
      Row{&D::EntBlk, &D::EntBlkN, nullptr, kNoLines, "block", "EntBlk"},
      Row{&D::EntSld2, &D::EntSld2N, &D::S_Solid2, kSolidColour | kWidthLine, "solid2", "EntSld2"},
      Row{&D::EntSld3, &D::EntSld3N, &D::S_Solid3, kSolidColour, "solid3", "EntSld3"},
      Row{&D::EntSld4, &D::EntSld4N, &D::S_Solid4, kSolidColour, "solid4", "EntSld4"},
      Row{&D::EntSldC, &D::EntSldCN, &D::S_SolidC, kSolidColour, "circular solid", "EntSldC"},
      Row{&D::EntSldE, &D::EntSldEN, &D::S_SolidD, kSolidColour | kWidthLine, "filled arc",
          "EntSldE"},
      Row{&D::EntSldO, &D::EntSldON, &D::S_SolidO, kSolidColour, "ring solid", "EntSldO"},
      Row{&D::EntSldG, &D::EntSldGN, &D::S_SolidG, kSolidColour, "filled ring arc", "EntSldG"}};
  static_assert(std::tuple_size_v<decltype(rows)> == kEntityKindCount, "one row a kind");
};

}  // namespace detail

// The table's row of kind K: `Record`, `list`, `count`, `send`, `sends`, `name` (the kind's
// word) and `field` (the name of its list).
template <EntityKind K>
struct KindTraits {
 private:
  static constexpr const auto& row = std::get<Code(K) - 1>(detail::KindTable::rows);

 public:
  using Record = typename std::decay_t<decltype(row)>::Record;
  static constexpr std::vector<Record> TJGdata::*list = row.list;
  static constexpr int32_t TJGdata::*count = row.count;
  static constexpr auto send = row.send;
  static constexpr AttrLines sends = row.sends;
  static constexpr std::string_view name = row.name, field = row.field;
};

// The record type of kind K.
template <EntityKind K>
using Record = typename KindTraits<K>::Record;

// A kind as a type, so that a visitor can use it at compile time.
template <EntityKind K>
using KindConstant = std::integral_constant<EntityKind, K>;

// Calls f(KindConstant<K>{}) for every kind, in code order.
template <typename F>
constexpr void ForEachKind(F&& f) {
  [&]<int32_t... I>(std::integer_sequence<int32_t, I...>) {
    (f(KindConstant<static_cast<EntityKind>(I + 1)>{}), ...);
  }
  (std::make_integer_sequence<int32_t, kEntityKindCount>{});
}

// Every kind's record has a field description whose line values stand in line order, and
// the description of a record that a kind sends gives that command's arguments.
static_assert(
    [] {
      bool all = true;
      ForEachKind([&](auto k) {
        using R = Record<k.value>;
        all = all && kDescribed<R> && detail::PositionsRise<R>();
      });
      return all;
    }(),
    "every kind's record has a field description in line order");

// Calls f(KindConstant<K>{}) for the kind of code yn; false, without a call, for a code
// that names no kind.
template <typename F>
constexpr bool VisitKind(int32_t yn, F&& f) {
  bool found = false;
  ForEachKind([&](auto k) {
    if (!found && Code(k.value) == yn) {
      found = true;
      f(k);
    }
  });
  return found;
}

// The word of a kind; empty for a code that names none.
constexpr std::string_view KindName(int32_t yn) noexcept {
  std::string_view name;
  VisitKind(yn, [&](auto k) { name = KindTraits<k.value>::name; });
  return name;
}

// The list and the count of kind K.
template <EntityKind K>
std::vector<Record<K>>& List(TJGdata& d) noexcept {
  return d.*KindTraits<K>::list;
}
template <EntityKind K>
const std::vector<Record<K>>& List(const TJGdata& d) noexcept {
  return d.*KindTraits<K>::list;
}
template <EntityKind K>
int32_t& Count(TJGdata& d) noexcept {
  return d.*KindTraits<K>::count;
}
template <EntityKind K>
int32_t Count(const TJGdata& d) noexcept {
  return d.*KindTraits<K>::count;
}

// Record no of kind K, or nullptr unless it lies below both the count and the list's
// length (callers may store any count).
template <EntityKind K>
const Record<K>* At(const TJGdata& d, int32_t no) noexcept {
  const std::vector<Record<K>>& list = List<K>(d);
  if (no < 0 || no >= Count<K>(d) || static_cast<size_t>(no) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(no)];
}

// The records of every kind added together.
inline int64_t RecordCount(const TJGdata& d) noexcept {
  int64_t total = 0;
  ForEachKind([&](auto k) { total += Count<k.value>(d); });
  return total;
}

// Every count to 0 and every list's storage released.
inline void ReleaseAllKinds(TJGdata& d) noexcept {
  ForEachKind([&](auto k) {
    Count<k.value>(d) = 0;
    std::vector<Record<k.value>>().swap(List<k.value>(d));
  });
}

// Every list's storage released; the counts keep their values.
inline void ReleaseAllLists(TJGdata& d) noexcept {
  ForEachKind([&](auto k) { std::vector<Record<k.value>>().swap(List<k.value>(d)); });
}

namespace detail {

// The 1-based slot the next addition takes, or 0 when the count cannot take one more entry:
// negative, beyond what its array holds (a caller's stray value, or after DataFree), or at
// the 32-bit limit.
constexpr size_t NextSlot(int32_t count, size_t length) noexcept {
  if (count < 0 || count == INT32_MAX || static_cast<size_t>(count) > length) return 0;
  return static_cast<size_t>(count) + 1;
}

// The length of a list of n entries under the block growth: the next multiple of 1000.
template <typename N>
constexpr N RoundToBlock(N n) noexcept {
  return (n + 999) / 1000 * 1000;
}

// Makes slot n (1-based) exist, growing to the next multiple of 1000; false when memory
// runs out.
template <typename T>
bool GrowTo(std::vector<T>& v, size_t n) noexcept {
  if (v.size() >= n) return true;
  try {
    v.resize(RoundToBlock(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace detail

// Adds one record of kind K the way the reader and the builders both must: the index entry
// (with the list's count before the addition), the count, the block growth, and the pen
// state's attributes. Nothing is added, and nullptr returned, when the count cannot take
// one more entry, memory runs out, or the index refuses the entry.
template <EntityKind K>
Record<K>* AddRecord(TJGdata& d) noexcept {
  int32_t& count = Count<K>(d);
  std::vector<Record<K>>& list = List<K>(d);
  const size_t n = detail::NextSlot(count, list.size());
  if (n == 0 || !detail::GrowTo(list, n)) return nullptr;
  const int32_t indexed = d.EntN;
  d.SetEntNo(Code(K), count);
  if (d.EntN == indexed) return nullptr;
  count = static_cast<int32_t>(n);
  Record<K>& rec = list[n - 1];
  rec = Record<K>{};  // the slot may hold a record a caller dropped by lowering the count
  d.SetEntAttr(rec.att);
  return &rec;
}

}  // namespace kt53
