// Two records compared value by value of their lines, each value named by its description row
// ("lin.x1"), so that a test comparing whole records says which field differs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "exchange/RecordFields.h"
#include "support/TestSupport.h"

namespace testing_support {

// The text of a row: its name, "@" and its field on the line ("kw" for the keyword), the
// rows of nested records after their record's name and a dot; one blank between rows.
template <class R>
std::string LineLayout(const std::string& prefix = "") {
  std::string out;
  kt53::ForEachFieldDesc<R>([&](const auto& d) {
    using D = std::decay_t<decltype(d)>;
    const std::string name = prefix + std::string(d.name);
    std::string part;
    if constexpr (D::role == kt53::FieldRole::Nested) {
      part = LineLayout<typename D::Type>(name + ".");
    } else if constexpr (D::role == kt53::FieldRole::Keyword) {
      part = name + "@kw";
    } else if constexpr (D::role == kt53::FieldRole::Value) {
      part = name + "@" + std::to_string(D::pos);
    }
    if (!part.empty()) out += (out.empty() ? "" : " ") + part;
  });
  return out;
}

// Every value and keyword of got's line equals want's, nested records included.
template <class R>
void ExpectSameLineValues(const R& got, const R& want, const std::string& prefix = "") {
  kt53::ForEachFieldDesc<R>([&](const auto& d) {
    using D = std::decay_t<decltype(d)>;
    const std::string name = prefix + std::string(d.name);
    if constexpr (D::role == kt53::FieldRole::Nested) {
      ExpectSameLineValues(got.*D::member, want.*D::member, name + ".");
    } else if constexpr (D::role == kt53::FieldRole::State) {
      return;  // not on the line
    } else if constexpr (std::is_same_v<typename D::Type, std::u16string>) {
      EXPECT_EQ(U8(got.*D::member), U8(want.*D::member)) << name;
    } else {
      EXPECT_EQ(got.*D::member, want.*D::member) << name;
    }
  });
}

}  // namespace testing_support
