// A value of the models the randomized operator tests compute their
// queries with: null, an integer or a text, shown as a result cell shows it.
#pragma once

#include <string>
#include <utility>

#include "AlgebraTestSupport.h"

namespace algebra_test {

struct TValue {
  bool Null = true;
  long long Int = 0;
  std::string Text;
  bool IsText = false;
  static TValue Of(long long V) { return TValue{false, V, "", false}; }
  static TValue Of(std::string V) { return TValue{false, 0, std::move(V), true}; }
  std::string Show() const { return Null ? "null" : IsText ? Text : std::to_string(Int); }
  // The cell that stores the value.
  TCell Cell() const {
    if (Null) return TCell();
    return IsText ? TCell(Text) : TCell(Int);
  }
  // The equality of a join key: nulls equal nothing, texts compare with case.
  bool Matches(const TValue& Other) const {
    return !Null && !Other.Null && (IsText ? Text == Other.Text : Int == Other.Int);
  }
};

}  // namespace algebra_test
