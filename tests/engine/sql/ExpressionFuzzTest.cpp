// Randomized tests of the expression parser and the nodes: random trees of
// integer arithmetic and three-valued logic are printed as text, parsed back
// against a cursor's record and evaluated, and the result (value, null or
// error code) must be what a direct evaluation of the tree gives; random
// and mutated texts must parse or fail with an exception, never crash.
//
// VX_EXPR_FUZZ_STEPS lengthens the runs (scripts/fuzz), VX_EXPR_FUZZ_SEED
// replays one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/sql/ExprTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

using Int128 = __int128;

// Checks the expression engine against a small independent model of its arithmetic and logic. A
// test seeds one generator, stores random field values in both the cursor and a model record,
// draws a tree, prints it as text, and compares the engine's outcome for the text with the model's
// outcome for the tree as strings. Field values, trees and spellings all come from the same random
// stream, so adding, removing or reordering a draw changes what a given seed replays. A third test
// drops the model and only pushes broken texts through parsing, evaluation and copying.
Integer ExpressionFuzzSteps() {
  return static_cast<Integer>(EnvNumber("VX_EXPR_FUZZ_STEPS", 400));
}

// The three tests start from this seed, the seed plus 1 and the seed plus 2, so one number replays
// all of them while each has its own stream.
Cardinal ExpressionFuzzSeed() {
  return static_cast<Cardinal>(EnvNumber("VX_EXPR_FUZZ_SEED", 20261217));
}

// ---- the model -----------------------------------------------------------------

// An evaluated value: an error (its native code, or "R" for a run-time
// arithmetic error), a null or a number, with the width of its type.
struct TModelValue {
  // Empty means no error. When it is set, Show ignores the other fields.
  std::string Error;
  bool Null = false;
  Int64 V = 0;
  bool Wide = true;  // LargeInt, else Integer

  // The leading digit must equal the number the engine's DataType() returns, because the value
  // test builds its own string from that. A LargeInt 5 shows as 8:5, an Integer null as null:7.
  std::string Show() const {
    if (!Error.empty()) return Error;
    if (Null) return std::string("null:") + (Wide ? "8" : "7");
    return std::string(Wide ? "8:" : "7:") + std::to_string(V);
  }
};

TModelValue Fail(const std::string& error) {
  TModelValue v;
  v.Error = error;
  return v;
}

enum class TKind { Literal, Field, Negate, Add, Sub, Mul, Div, Mod, Abs };

struct TValueNode {
  TKind Kind = TKind::Literal;
  Int64 Literal = 0;
  // Also the index into TRecord::Fields.
  Integer Field = 0;  // fI, fI2 or fL
  // Negate and Abs use only A, the binary kinds use both, and leaves leave both empty.
  std::unique_ptr<TValueNode> A, B;
};

enum class TCondKind { Compare, And, Or, Not, IsNull, IsNotNull, In, NotIn, Between, NotBetween };

struct TCondNode {
  TCondKind Kind = TCondKind::Compare;
  const char* Op = "=";
  // The left operand of a comparison or predicate. It stays empty for And, Or and Not, which use
  // Children instead.
  std::unique_ptr<TValueNode> Value;
  // A comparison keeps its right operand here too, as the single element.
  std::vector<std::unique_ptr<TValueNode>> Values;  // IN items, BETWEEN bounds
  std::vector<std::unique_ptr<TCondNode>> Children;
};

// The argument is 128 bits wide so that the exact sum or product of two Int64 values can be formed
// first and tested afterwards. 2147483648 fits when wide is true and does not when it is false.
bool Fits(Int128 x, bool wide) {
  return wide ? x >= INT64_MIN && x <= INT64_MAX : x >= INT32_MIN && x <= INT32_MAX;
}

struct TRecord {
  // An empty optional is a null field. Only fI, fI2 and fL are filled by Load, and the generator
  // draws no other field.
  std::optional<Int64> Fields[fCount];
};

// Works from left to right and returns the first error it meets. That order is part of the
// expected result, since two failing operands can carry different codes.
TModelValue Evaluate(const TValueNode& n, const TRecord& r) {
  switch (n.Kind) {
    // A literal is LargeInt however small it is, so arithmetic is checked against the Integer
    // range only when fields alone supply its operands.
    case TKind::Literal: return {"", false, n.Literal, true};
    case TKind::Field: {
      TModelValue v;
      v.Wide = n.Field == fL;
      if (r.Fields[n.Field]) v.V = *r.Fields[n.Field];
      else v.Null = true;
      return v;
    }
    case TKind::Negate:
    case TKind::Abs: {
      TModelValue a = Evaluate(*n.A, r);
      // A null passes through with its width unchanged.
      if (!a.Error.empty() || a.Null) return a;
      if (n.Kind == TKind::Abs && a.V >= 0) return a;
      // The lowest value of a width has no positive counterpart in it: an Integer field holding
      // -2147483648 gives R. The check also keeps the negation below from overflowing in the model
      // itself.
      if (a.V == (a.Wide ? INT64_MIN : INT32_MIN)) return Fail("R");
      a.V = -a.V;
      return a;
    }
    case TKind::Mod: {
      const TModelValue a = Evaluate(*n.A, r);
      if (!a.Error.empty()) return a;
      const TModelValue b = Evaluate(*n.B, r);
      if (!b.Error.empty()) return b;
      // Both operands have been evaluated by now, so an error on the right wins over a null on the
      // left. A null left gives null, while a null right is an error of its own.
      if (a.Null) return {"", true, 0, true};
      if (b.Null) return Fail("E30016");
      if (b.V == 0) return Fail("E30128");
      // The remainder by -1 is 0 for every dividend, but INT64_MIN % -1 overflows in C++, so that
      // case skips the operator. The result is LargeInt even for two Integer operands.
      return {"", false, b.V == -1 ? 0 : a.V % b.V, true};
    }
    default: break;
  }
  TModelValue a = Evaluate(*n.A, r);
  if (!a.Error.empty()) return a;
  TModelValue b = Evaluate(*n.B, r);
  // a - b is the sum of a and the negation of b.
  if (n.Kind == TKind::Sub && b.Error.empty() && !b.Null) {
    if (b.V == (b.Wide ? INT64_MIN : INT32_MIN)) return Fail("R");
    b.V = -b.V;
  }
  if (!b.Error.empty()) return b;
  const bool add = n.Kind == TKind::Add || n.Kind == TKind::Sub;
  // A null right operand makes the result null in the width of the left one: an Integer field plus
  // a null LargeInt field shows as null:7.
  if (b.Null) {
    a.Null = true;
    return a;
  }
  // Nulls are not symmetric here. A null left operand of a sum is skipped, so null + 5 is 5 and
  // null - 5 is -5, but a product or quotient stays null. This comes before the zero test, so null
  // / 0 is null and not an error.
  if (a.Null) return add ? b : a;
  // One LargeInt operand is enough to widen the result. Two Integer fields holding 2147483647 and
  // 1 overflow when added, while the same field plus the literal 1 gives 8:2147483648.
  const bool wide = a.Wide || b.Wide;
  Int128 x = 0;
  switch (n.Kind) {
    case TKind::Add:
    case TKind::Sub: x = Int128(a.V) + b.V; break;
    case TKind::Mul: x = Int128(a.V) * b.V; break;
    default:
      if (b.V == 0) return Fail("E30128");
      x = Int128(a.V) / b.V;
      // Reached by the lowest value divided by -1: -2147483648 / -1 is 2147483648, too large for
      // Integer. It reports the same code as a division by zero.
      if (!Fits(x, wide)) return Fail("E30128");
      break;
  }
  if (!Fits(x, wide)) return Fail(add ? "E30401" : "E30402");
  return {"", false, static_cast<Int64>(x), wide};
}

// A truth value: "E..."/"R", "null", "true" or "false".
std::string EvaluateCondition(const TCondNode& c, const TRecord& r) {
  const auto value = [&](const TValueNode& n) { return Evaluate(n, r); };
  switch (c.Kind) {
    case TCondKind::Compare: {
      const TModelValue a = value(*c.Value);
      if (!a.Error.empty()) return a.Error;
      const TModelValue b = value(*c.Values[0]);
      if (!b.Error.empty()) return b.Error;
      const std::string op = c.Op;
      // Comparisons are two-valued: with a null on either side <> is true and every other operator
      // is false, so even null = null is false.
      if (a.Null || b.Null) return op == "<>" ? "true" : "false";
      bool t = false;
      if (op == "=") t = a.V == b.V;
      if (op == "<>") t = a.V != b.V;
      if (op == "<") t = a.V < b.V;
      if (op == ">") t = a.V > b.V;
      if (op == "<=") t = a.V <= b.V;
      if (op == ">=") t = a.V >= b.V;
      return t ? "true" : "false";
    }
    case TCondKind::IsNull:
    case TCondKind::IsNotNull: {
      const TModelValue a = value(*c.Value);
      if (!a.Error.empty()) return a.Error;
      return a.Null == (c.Kind == TCondKind::IsNull) ? "true" : "false";
    }
    case TCondKind::In:
    case TCondKind::NotIn: {
      const TModelValue a = value(*c.Value);
      if (!a.Error.empty()) return a.Error;
      // Returns before any item is evaluated, so a failing item cannot turn this null into an
      // error.
      if (a.Null) return "null";
      bool found = false;
      // The search ends at the first match, so 5 IN (5, MOD(1, 0)) is true and the failing item is
      // not reached. A null item is passed over without making the result null: 1 NOT IN (2, null)
      // is true.
      for (const auto& item : c.Values) {
        const TModelValue v = value(*item);
        if (!v.Error.empty()) return v.Error;
        if (!v.Null && v.V == a.V) {
          found = true;
          break;
        }
      }
      return found == (c.Kind == TCondKind::In) ? "true" : "false";
    }
    case TCondKind::Between:
    case TCondKind::NotBetween: {
      const TModelValue a = value(*c.Value);
      if (!a.Error.empty()) return a.Error;
      const TModelValue lo = value(*c.Values[0]);
      if (!lo.Error.empty()) return lo.Error;
      const TModelValue hi = value(*c.Values[1]);
      if (!hi.Error.empty()) return hi.Error;
      // Both bounds are evaluated before this test, so an error in a bound wins over a null value.
      if (a.Null || lo.Null || hi.Null) return "null";
      // Both ends are included, and bounds in the wrong order enclose nothing: 5 BETWEEN 9 AND 1
      // is false and its NOT form is true.
      const bool inside = lo.V <= a.V && a.V <= hi.V;
      return inside == (c.Kind == TCondKind::Between) ? "true" : "false";
    }
    case TCondKind::Not: {
      const std::string v = EvaluateCondition(*c.Children[0], r);
      // Only the two truth values are swapped. A null or an error code passes through as it is.
      return v == "true" ? "false" : v == "false" ? "true" : v;
    }
    case TCondKind::And:
    case TCondKind::Or: {
      // The value that settles the whole list as soon as one child has it: false for AND, true for
      // OR.
      const std::string decisive = c.Kind == TCondKind::And ? "false" : "true";
      bool null = false;
      for (const auto& child : c.Children) {
        const std::string v = EvaluateCondition(*child, r);
        if (v == decisive) return v;
        // A null is only remembered, because a later child may still decide: null AND false is
        // false. An error ends the walk at once, even after a null.
        if (v == "null") null = true;
        else if (v != "true" && v != "false") return v;
      }
      return null ? "null" : c.Kind == TCondKind::And ? "true" : "false";
    }
  }
  return "?";
}

// The parser gathers the ANDs nested in a root AND into the root's list, each
// nested list moving to the end.
void FlattenRoot(TCondNode& root) {
  // Only a root AND is rearranged. ANDs below an OR or a NOT keep their place and order.
  if (root.Kind != TCondKind::And) return;
  auto& list = root.Children;
  // The index stays put after a removal, since the next element has moved into its slot, and the
  // size is read again each round, so ANDs appended at the end are unfolded as well. [AND(a, b),
  // c] becomes [c, a, b], so an error in c is now met before a false a.
  for (size_t i = 0; i < list.size();) {
    if (list[i]->Kind == TCondKind::And) {
      // Taken out of the list before the erase, which would otherwise destroy the node together
      // with the children still to be moved.
      auto nested = std::move(list[i]);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      for (auto& c : nested->Children) list.push_back(std::move(c));
    } else {
      ++i;
    }
  }
}

// ---- generation and printing -----------------------------------------------------

class TGenerator {
public:
  explicit TGenerator(Cardinal seed) : FRandom(seed) {}

  // Gives 0 to n - 1, and n must be positive. The plain remainder of std::mt19937 gives the same
  // numbers on every standard library, which std::uniform_int_distribution does not promise.
  Integer Below(Integer n) { return static_cast<Integer>(FRandom() % static_cast<Cardinal>(n)); }
  bool OneIn(Integer n) { return Below(n) == 0; }

  // No result is negative, so a printed literal carries no sign that would parse as a negation.
  // The large constants sit near the overflow limits: 4611686018427387904 is 2^62, and added to
  // itself it is one past the Int64 maximum.
  Int64 Number() {
    switch (Below(6)) {
      case 0: return Below(10);
      case 1: return Below(1000);
      case 2: return 2147483647;
      case 3: return 4611686018427387904LL;
      case 4: return 9223372036854775807LL;
      default: return Below(100000);
    }
  }

  std::optional<Int64> FieldValue(bool wide) {
    // Five of the eight cases give null, 0, -1 or an end of the field's range, the operands on
    // which nulls, zero divisors and overflows depend. The rest spread over -1000 to 1000.
    switch (Below(8)) {
      case 0: return std::nullopt;
      case 1: return 0;
      case 2: return wide ? INT64_MIN : INT32_MIN;
      case 3: return wide ? INT64_MAX : INT32_MAX;
      case 4: return -1;
      default: return static_cast<Int64>(Below(2001)) - 1000;
    }
  }

  std::unique_ptr<TValueNode> Value(Integer depth) {
    auto n = std::make_unique<TValueNode>();
    // At depth 0 only the two leaf choices remain, which ends the recursion. The numbering matters
    // further down: 0 and 1 are leaves, 2 and 3 take one operand, 4 and above take two.
    const Integer choice = depth <= 0 ? Below(2) : Below(9);
    switch (choice) {
      case 0: n->Kind = TKind::Literal; n->Literal = Number(); break;
      case 1: {
        n->Kind = TKind::Field;
        const Integer fields[] = {fI, fI2, fL};
        n->Field = fields[Below(3)];
        break;
      }
      case 2: n->Kind = TKind::Negate; break;
      case 3: n->Kind = TKind::Abs; break;
      case 4: n->Kind = TKind::Add; break;
      case 5: n->Kind = TKind::Sub; break;
      case 6: n->Kind = TKind::Mul; break;
      case 7: n->Kind = TKind::Div; break;
      default: n->Kind = TKind::Mod; break;
    }
    if (choice >= 2) n->A = Value(depth - 1);
    if (choice >= 4) n->B = Value(depth - 1);
    return n;
  }

  std::unique_ptr<TCondNode> Condition(Integer depth) {
    auto c = std::make_unique<TCondNode>();
    // Choices 0 to 3 are predicates without child conditions, so depth limits how deeply NOT, AND
    // and OR can nest.
    const Integer choice = depth <= 0 ? Below(4) : Below(7);
    const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
    switch (choice) {
      case 0:
        c->Kind = TCondKind::Compare;
        c->Op = ops[Below(6)];
        c->Value = Value(2);
        c->Values.push_back(Value(2));
        break;
      case 1:
        c->Kind = OneIn(2) ? TCondKind::IsNull : TCondKind::IsNotNull;
        c->Value = Value(2);
        break;
      case 2:
        c->Kind = OneIn(2) ? TCondKind::In : TCondKind::NotIn;
        c->Value = Value(1);
        // One to four items, because an empty list is a parse error.
        for (Integer k = 1 + Below(4); k > 0; --k) c->Values.push_back(Value(1));
        break;
      case 3:
        c->Kind = OneIn(2) ? TCondKind::Between : TCondKind::NotBetween;
        c->Value = Value(1);
        c->Values.push_back(Value(1));
        c->Values.push_back(Value(1));
        break;
      case 4:
        c->Kind = TCondKind::Not;
        c->Children.push_back(Condition(depth - 1));
        break;
      case 5:
        c->Kind = TCondKind::And;
        for (Integer k = 2 + Below(3); k > 0; --k) c->Children.push_back(Condition(depth - 1));
        break;
      default:
        c->Kind = TCondKind::Or;
        // An OR has exactly two children, since the parser builds a chain of ORs as nested pairs
        // and not as one list.
        c->Children.push_back(Condition(depth - 1));
        c->Children.push_back(Condition(depth - 1));
        break;
    }
    return c;
  }

  // Printing draws random numbers to choose between spellings, so two calls on one tree can give
  // different texts. Binary operators bring their own parentheses, so the text does not depend on
  // precedence.
  std::string Print(const TValueNode& n) {
    switch (n.Kind) {
      case TKind::Literal: return std::to_string(n.Literal);
      case TKind::Field: return n.Field == fI ? "I" : n.Field == fI2 ? "I2" : "L";
      // Without the wrapping, a negated negation would print as two minus signs, which start a
      // comment.
      case TKind::Negate: return "-" + Wrapped(*n.A);
      case TKind::Abs: return "ABS(" + Print(*n.A) + ")";
      case TKind::Mod: return OneIn(2) ? "MOD(" + Print(*n.A) + ", " + Print(*n.B) + ")"
                                       : "(" + Print(*n.A) + " % " + Wrapped(*n.B) + ")";
      case TKind::Add: return "(" + Print(*n.A) + " + " + Wrapped(*n.B) + ")";
      case TKind::Sub: return "(" + Print(*n.A) + " - " + Wrapped(*n.B) + ")";
      case TKind::Mul: return "(" + Print(*n.A) + " * " + Wrapped(*n.B) + ")";
      case TKind::Div: return "(" + Print(*n.A) + " / " + Wrapped(*n.B) + ")";
    }
    return "";
  }

  // A value that a condition starts with: the factor rule would take a "(".
  std::string Leading(const TValueNode& n) {
    const std::string text = Print(n);
    // Adding 0 leaves a number, a null or an error as it was. The sum becomes LargeInt, but
    // conditions do not compare widths. (I + 1) = 2 is printed as 0 + (I + 1) = 2.
    return text[0] == '(' ? "0 + " + text : text;
  }

  std::string Print(const TCondNode& c) {
    switch (c.Kind) {
      case TCondKind::Compare: return Leading(*c.Value) + " " + c.Op + " " + Print(*c.Values[0]);
      case TCondKind::IsNull: return Leading(*c.Value) + " IS NULL";
      case TCondKind::IsNotNull: return Leading(*c.Value) + " IS NOT NULL";
      case TCondKind::In:
      case TCondKind::NotIn: {
        std::string text = Leading(*c.Value) + (c.Kind == TCondKind::In ? " IN (" : " NOT IN (");
        for (size_t i = 0; i < c.Values.size(); ++i) {
          const std::string item = Print(*c.Values[i]);
          // A missing comma is accepted, but only before a number, a field
          // or ABS: a sign would join the two values into a sum, "(" would
          // make a name before it a call and MOD would be the operator.
          const bool bare = std::isdigit(static_cast<unsigned char>(item[0])) || item[0] == 'I' || item[0] == 'L' ||
                            item[0] == 'A';
          if (i > 0) text += bare && OneIn(4) ? " " : ", ";
          text += item;
        }
        return text + ")";
      }
      case TCondKind::Between:
      case TCondKind::NotBetween:
        return Leading(*c.Value) + (c.Kind == TCondKind::Between ? " BETWEEN " : " NOT BETWEEN ") +
               Print(*c.Values[0]) + " AND " + Print(*c.Values[1]);
      case TCondKind::Not: return "NOT (" + Print(*c.Children[0]) + ")";
      case TCondKind::And:
      case TCondKind::Or: {
        std::string text;
        for (size_t i = 0; i < c.Children.size(); ++i) {
          if (i > 0) text += c.Kind == TCondKind::Or ? " OR " : OneIn(3) ? " && " : " AND ";
          // Each child is parenthesized, so an OR under an AND keeps its grouping and a nested AND
          // reaches the parser as a group of its own.
          text += "(" + Print(*c.Children[i]) + ")";
        }
        return text;
      }
    }
    return "";
  }

  // Random text from the dialect's words and symbols.
  std::string Soup() {
    // Entries that appear twice, such as the parentheses, are drawn twice as often.
    static const char* const pieces[] = {
        "I", "L", "N", "W", "D", "x", "t.", "[a b]", "`q`", "1", "0", "2.5", "9223372036854775807", "99999999999999999999",
        "$FF", "'a'", "''", "\"s\"", "'J*'", ":p", "(", ")", "(", ")", ",", "+", "-", "*", "/", "%", "&", "|", "^",
        "~", "!", "=", "<>", "<", ">=", "||", "&&", "<<", "AND", "OR", "NOT", "IS", "NULL", "TRUE", "FALSE",
        "UNKNOWN", "IN", "BETWEEN", "LIKE", "ISNULL", "CAST", "AS", "INTEGER", "BLOB", "ABS", "MOD", "ROUND",
        "HEX", "RANDOM", "POS", "LENGTH", "UPPER", "TRIM", "SUBSTRING", "FROM", "FOR", "TOSTRING", "TODATE",
        "TOBLOB", "HEX", "EXTRACT", "YEAR", "DAYNAME", "NOW", "CUMSUM", "SELECT", "EXISTS", ";", "."};
    std::string text;
    for (Integer n = 1 + Below(14); n > 0; --n) {
      text += pieces[Below(sizeof(pieces) / sizeof(pieces[0]))];
      // One piece in five gets no space after it and can merge with its neighbour into another
      // token: 1 followed by 2.5 reads as 12.5.
      text += OneIn(5) ? "" : " ";
    }
    return text;
  }

  // A printed text with a piece cut out or doubled.
  std::string Mutate(std::string text) {
    // An empty text has no position to draw, and Below(0) would divide by zero.
    if (text.empty()) return text;
    const size_t at = static_cast<size_t>(Below(static_cast<Integer>(text.size())));
    // The piece may run past the end, where erase and substr stop by themselves. For "I = 1" with
    // at = 4 and length = 3, cutting gives "I = " and doubling gives "I = 11".
    const size_t length = static_cast<size_t>(1 + Below(4));
    if (OneIn(2)) return text.erase(at, length);
    return text.insert(at, text.substr(at, length));
  }

private:
  std::string Wrapped(const TValueNode& n) {
    const std::string text = Print(n);
    // A text starting with a parenthesis is a binary form already enclosed as a whole, so it needs
    // no second pair. Negations and calls do get one, as in (ABS(I)).
    return n.Kind == TKind::Literal || n.Kind == TKind::Field || text[0] == '(' ? text : "(" + text + ")";
  }

  std::mt19937 FRandom;
};

class ExpressionFuzzTest : public ExprTest {
protected:
  void SetUp() override {
    ExprTest::SetUp();
    if (std::getenv("VX_EXPR_FUZZ_SEED") != nullptr || std::getenv("VX_EXPR_FUZZ_STEPS") != nullptr)
      std::cout << "expression fuzz seed " << ExpressionFuzzSeed() << ", " << ExpressionFuzzSteps() << " steps\n";
  }

  void Load(TGenerator& g, TRecord& r) {
    for (const Integer f : {fI, fI2, fL}) {
      // The same value goes to the model's record and to the cursor. Any difference between the
      // two would show up as a false mismatch.
      r.Fields[f] = g.FieldValue(f == fL);
      if (r.Fields[f]) SetInt(f, *r.Fields[f]); else SetNull(f);
    }
  }

  // What the engine gives, in the model's terms.
  template <typename F>
  static std::string Outcome(F&& evaluate) {
    try {
      return evaluate();
    } catch (const EZDRException& e) {
      return "E" + std::to_string(e.NativeError);
    } catch (const EIntError&) {
      return "R";
    }
  }
};

TEST_F(ExpressionFuzzTest, PrintedConditionsEvaluateAsTheirTrees) {
  TGenerator g(ExpressionFuzzSeed());
  for (Integer step = 0; step < ExpressionFuzzSteps(); ++step) {
    TRecord r;
    Load(g, r);
    auto tree = g.Condition(3);
    const std::string text = g.Print(*tree);
    // Must come after printing and before evaluation: the text keeps the nested ANDs for the
    // parser to gather, and the model then visits the children in the order the parser leaves
    // them.
    FlattenRoot(*tree);
    const std::string expected = EvaluateCondition(*tree, r);
    const std::string actual = Outcome([&] {
      const std::optional<bool> v = Condition(text.c_str());
      return std::string(!v ? "null" : *v ? "true" : "false");
    });
    // Stops at the first mismatch. The message holds the base seed, the value the environment
    // variable takes, and a replay needs more steps than the step shown.
    ASSERT_EQ(actual, expected) << "seed " << ExpressionFuzzSeed() << " step " << step << ": " << text;
  }
}

TEST_F(ExpressionFuzzTest, PrintedValuesEvaluateAsTheirTrees) {
  TGenerator g(ExpressionFuzzSeed() + 1);
  for (Integer step = 0; step < ExpressionFuzzSteps(); ++step) {
    TRecord r;
    Load(g, r);
    auto tree = g.Value(4);
    const std::string text = g.Print(*tree);
    // Unlike the condition test, this one compares the result's width too, also for nulls.
    const std::string expected = Evaluate(*tree, r).Show();
    const std::string actual = Outcome([&] {
      const auto v = Eval(text.c_str());
      if (v->IsNull()) return "null:" + std::to_string(v->DataType());
      return std::to_string(v->DataType()) + ":" + std::to_string(v->GetAsInt64());
    });
    ASSERT_EQ(actual, expected) << "seed " << ExpressionFuzzSeed() << " step " << step << ": " << text;
  }
}

TEST_F(ExpressionFuzzTest, RandomTextsParseOrFailButNeverCrash) {
  TGenerator g(ExpressionFuzzSeed() + 2);
  TZDRSQLParams params;
  TZDRSQLParam* p = params.Add();
  p->SetName(u"p");
  p->SetAsInteger(3);
  SetText(fN, "abc");
  for (Integer step = 0; step < 3 * ExpressionFuzzSteps(); ++step) {
    std::string text;
    if (g.OneIn(2)) {
      text = g.Soup();
    } else {
      auto tree = g.Condition(2);
      text = g.Mutate(g.Print(*tree));
    }
    // Each text goes through both entry points, with a new expression and lexer each time, because
    // the first pass has consumed the tokens and may have thrown halfway.
    for (const bool asValue : {false, true}) {
      try {
        TZDRExpression e(nullptr, &params);
        e.Cursor = &Cursor;
        TZDRLexer lexer(W(text.c_str()), &params);
        if (!lexer.NextCommand()) continue;
        asValue ? e.ParseValue(lexer) : e.ParseCondition(lexer);
        // The lexer is declared after the expression and so is destroyed first. The pointer is
        // dropped before evaluation and copying begin.
        e.Lexer = nullptr;
        if (!e.IsEmpty()) {
          e.GetResult(true);
          e.GetResultSize();
          // The copy starts without parameters and is destroyed before the expression it was taken
          // from.
          TZDRExpression copy(nullptr, nullptr);
          copy.AssignFrom(e, true);
          copy.GetResult(false);
        }
      } catch (const std::exception&) {
        // Failing is allowed; crashing, leaking or hanging is not.
      }
    }
  }
}

}  // namespace
