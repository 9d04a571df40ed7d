/*
 * Evaluates a parsed formula by walking its node tree, and offers the helpers a recalculation
 * needs: the ranges a formula refers to, whether it depends on the clock, and decimal rounding.
 * cxSSEvaluate builds a TEvaluator, whose Eval recurses through EvalNode into operators and
 * function calls and reads cells through the TcxSSCellSource. Spreadsheet errors travel as
 * ordinary values, not exceptions, and each operator or function decides whether to pass them on.
 * The evaluator holds references to the formula and the cell source, so both must outlive it.
 */
#include "platform/spreadsheet/cxSSCalculator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/spreadsheet/cxSSFunctions.h"

namespace {

using K = TcxSSNodeKind;
using Op = TcxSSOperator;

TcxSSValue Err(TcxSSError e) { return TcxSSValue::MakeError(e); }
// The common exit for arithmetic: an overflow or NaN becomes the Num error, so 1E308*10 does not
// leave an infinity in a cell.
TcxSSValue Num(Double d) { return std::isfinite(d) ? TcxSSValue::MakeNumber(d) : Err(TcxSSError::Num); }

// A value as a number for arithmetic; an error value when it has none.
std::optional<Double> ToNumber(const TcxSSValue& v, TcxSSValue& error) {
  switch (v.Kind) {
    case TcxSSValueKind::Empty: return 0.0;
    case TcxSSValueKind::Number:
    case TcxSSValueKind::Boolean: return v.Number;
    case TcxSSValueKind::Text: {
      Double d = 0;
      // Blank text is refused explicitly: an empty cell counts as 0, but a text of spaces is a
      // Value error. " 12 " reads as 12.
      if (TryStrToFloat(WideToAnsi(Trim(v.Text)), d) && !Trim(v.Text).empty()) return d;
      error = Err(TcxSSError::Value);
      return std::nullopt;
    }
    case TcxSSValueKind::Error: error = v; return std::nullopt;
  }
  return std::nullopt;
}

// Follows the contract of ToNumber: error is set when nothing is returned. Only the words TRUE and
// FALSE are read from text, in any case, so the text "1" is a Value error here although ToNumber
// accepts it.
std::optional<bool> ToBoolean(const TcxSSValue& v, TcxSSValue& error) {
  switch (v.Kind) {
    case TcxSSValueKind::Empty: return false;
    case TcxSSValueKind::Number:
    case TcxSSValueKind::Boolean: return v.Number != 0;
    case TcxSSValueKind::Text: {
      const WideString t = WideUpperCase(Trim(v.Text));
      if (t == u"TRUE") return true;
      if (t == u"FALSE") return false;
      error = Err(TcxSSError::Value);
      return std::nullopt;
    }
    case TcxSSValueKind::Error: error = v; return std::nullopt;
  }
  return std::nullopt;
}

// Rank of a kind in comparisons: numbers, texts, Booleans.
int Rank(TcxSSValueKind k) { return k == TcxSSValueKind::Number ? 0 : k == TcxSSValueKind::Text ? 1 : 2; }

// Returns a negative, zero or positive order. Kinds are ranked before contents, so 5 < "a" < TRUE
// whatever the values. Error operands must be dealt with by the caller, as Binary does. The
// operands are copies because filling in an empty one changes it.
int Compare(TcxSSValue a, TcxSSValue b) {
  // An empty operand takes the other's kind.
  auto fill = [](TcxSSValue& e, const TcxSSValue& other) {
    if (!e.IsEmpty()) return;
    if (other.Kind == TcxSSValueKind::Text) e = TcxSSValue::MakeText(u"");
    else if (other.Kind == TcxSSValueKind::Boolean) e = TcxSSValue::MakeBoolean(false);
    else e = TcxSSValue::MakeNumber(0);
  };
  // With both operands empty, the first call makes a the number 0 and the second gives b the same,
  // so two empty cells are equal.
  fill(a, b);
  fill(b, a);
  if (Rank(a.Kind) != Rank(b.Kind)) return Rank(a.Kind) < Rank(b.Kind) ? -1 : 1;
  if (a.Kind == TcxSSValueKind::Text) return WideCompareText(a.Text, b.Text);
  return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
}

// Evaluates the nodes of one formula for one host page. Eval is the entry for recursion, since it
// keeps the depth count; the function methods look at a child's node kind first when a range must
// be treated differently from a value.
class TEvaluator {
public:
  TEvaluator(const TcxSSFormula& f, Integer host, const TcxSSCellSource& cells) : F(f), Host(host), Cells(cells) {}

  TcxSSValue Eval(Integer index) {
    // Bounds the recursion so that a deeply nested tree ends in a Value error rather than
    // exhausting the stack. Both ways out undo the increment, which leaves the count right for
    // sibling nodes.
    if (++FDepth > 4 * cxSSMaxFormulaDepth) {
      --FDepth;
      return Err(TcxSSError::Value);
    }
    TcxSSValue v = EvalNode(F.Node(index));
    --FDepth;
    return v;
  }

private:
  const TcxSSFormula& F;
  Integer Host;
  const TcxSSCellSource& Cells;
  Integer FDepth = 0;

  // Page 0 in a node means that the reference names no page, so it belongs to the page of the
  // formula.
  Integer PageOf(const TcxSSNode& n) const { return n.Page == 0 ? Host : n.Page; }
  static TcxSSRange RangeOf(const TcxSSNode& n) {
    return TcxSSRange{n.First.Col, n.First.Row, n.Last.Col, n.Last.Row};
  }
  // A single reference is treated as a one-cell range, which matters for SUM: a cell holding the
  // text "5" is ignored, while SUM("5") gives 5. A reference in parentheses is a Paren node and so
  // counts as a direct value.
  bool IsRangeArgument(const TcxSSNode& n) const {
    return n.Kind == K::Range || n.Kind == K::Reference;
  }

  TcxSSValue EvalNode(const TcxSSNode& n) {
    switch (n.Kind) {
      case K::Number: return TcxSSValue::MakeNumber(n.Number);
      case K::Text: return TcxSSValue::MakeText(n.Text);
      case K::Boolean: return TcxSSValue::MakeBoolean(n.Number != 0);
      case K::Error: return Err(n.Error);
      case K::Reference:
        if (!Cells.PageExists(PageOf(n))) return Err(TcxSSError::Ref);
        return Cells.CellValue(PageOf(n), n.First.Row, n.First.Col);
      case K::Range:
        // A range where one value is wanted.
        if (!Cells.PageExists(PageOf(n))) return Err(TcxSSError::Ref);
        return Err(TcxSSError::Value);
      case K::Name: return Err(TcxSSError::Name);
      // An omitted argument yields an empty value; callers that must tell it from an empty cell
      // check the node kind.
      case K::Missing: return TcxSSValue();
      case K::Paren: return Eval(n.Children[0]);
      case K::Unary: return Unary(n);
      case K::Binary: return Binary(n);
      case K::Call: return Call(n);
    }
    return Err(TcxSSError::Value);
  }

  // The operand is converted even for a plus sign, so +"5" is the number 5, and 50% gives 0.5.
  TcxSSValue Unary(const TcxSSNode& n) {
    const TcxSSValue v = Eval(n.Children[0]);
    TcxSSValue error;
    const auto d = ToNumber(v, error);
    if (!d) return error;
    switch (n.Op) {
      case Op::Negate: return Num(-*d);
      case Op::Plus: return Num(*d);
      case Op::Percent: return Num(*d / 100);
      default: return Err(TcxSSError::Value);
    }
  }

  // Both sides are evaluated before either is tested, and the left error wins when both fail.
  // Concatenation and comparisons are settled first, on the unconverted values; the arithmetic
  // operators then need numbers.
  TcxSSValue Binary(const TcxSSNode& n) {
    const TcxSSValue a = Eval(n.Children[0]);
    const TcxSSValue b = Eval(n.Children[1]);
    if (a.IsError()) return a;
    if (b.IsError()) return b;
    switch (n.Op) {
      case Op::Concat: return TcxSSValue::MakeText(cxSSValueText(a) + cxSSValueText(b));
      case Op::Equal: return TcxSSValue::MakeBoolean(Compare(a, b) == 0);
      case Op::NotEqual: return TcxSSValue::MakeBoolean(Compare(a, b) != 0);
      case Op::Less: return TcxSSValue::MakeBoolean(Compare(a, b) < 0);
      case Op::Greater: return TcxSSValue::MakeBoolean(Compare(a, b) > 0);
      case Op::LessEqual: return TcxSSValue::MakeBoolean(Compare(a, b) <= 0);
      case Op::GreaterEqual: return TcxSSValue::MakeBoolean(Compare(a, b) >= 0);
      default: break;
    }
    TcxSSValue error;
    const auto x = ToNumber(a, error);
    if (!x) return error;
    const auto y = ToNumber(b, error);
    if (!y) return error;
    switch (n.Op) {
      case Op::Add: return Num(*x + *y);
      case Op::Subtract: return Num(*x - *y);
      case Op::Multiply: return Num(*x * *y);
      case Op::Divide:
        if (*y == 0) return Err(TcxSSError::DivZero);
        return Num(*x / *y);
      case Op::Power:
        // std::pow would give 1 for 0^0 and infinity for 0^-1, so these get their own errors. A
        // negative base with a fractional exponent gives NaN, which Num turns into an error.
        if (*x == 0 && *y == 0) return Err(TcxSSError::Num);
        if (*x == 0 && *y < 0) return Err(TcxSSError::DivZero);
        return Num(std::pow(*x, *y));
      default: return Err(TcxSSError::Value);
    }
  }

  // The numbers of the arguments of SUM and its kin: numbers of ranges
  // (other cells ignored, errors passed on unless SkipErrors), and of
  // direct arguments (Booleans as 1 and 0, number texts read; with
  // NumbersOnly only real numbers count and the rest is ignored).
  std::optional<TcxSSValue> Numbers(const TcxSSNode& call, bool numbersOnly, std::vector<Double>& out) {
    // An empty result means success here; a value returned is the error to pass on. Numbers
    // gathered before an error stay in out, so the caller must test the result first.
    for (Integer child : call.Children) {
      const TcxSSNode& arg = F.Node(child);
      if (IsRangeArgument(arg)) {
        if (!Cells.PageExists(PageOf(arg))) {
          if (numbersOnly) continue;
          return Err(TcxSSError::Ref);
        }
        std::optional<TcxSSValue> error;
        // The visit is not cut short at an error; the first one met is kept and returned once the
        // range has been walked.
        Cells.VisitRange(PageOf(arg), RangeOf(arg), [&](const TcxSSValue& v) {
          if (v.Kind == TcxSSValueKind::Number) out.push_back(v.Number);
          else if (v.IsError() && !numbersOnly && !error) error = v;
        });
        if (error) return error;
        continue;
      }
      // An omitted argument adds nothing, not a zero: AVERAGE(1,,2) is 1.5.
      if (arg.Kind == K::Missing) continue;
      const TcxSSValue v = Eval(child);
      // For COUNT, a direct TRUE, number text or error is passed over without failing, so
      // COUNT(1,"5",1/0) is 1.
      if (numbersOnly) {
        if (v.Kind == TcxSSValueKind::Number) out.push_back(v.Number);
        continue;
      }
      if (v.IsEmpty()) continue;
      TcxSSValue error;
      const auto d = ToNumber(v, error);
      if (!d) return error;
      out.push_back(*d);
    }
    return std::nullopt;
  }

  // The logical values of the arguments of AND and OR.
  std::optional<TcxSSValue> Logicals(const TcxSSNode& call, std::vector<bool>& out) {
    // As in Numbers, a returned value is an error. The arguments are all evaluated without
    // stopping early, so OR(TRUE,1/0) is the DivZero error and not TRUE.
    for (Integer child : call.Children) {
      const TcxSSNode& arg = F.Node(child);
      if (IsRangeArgument(arg)) {
        if (!Cells.PageExists(PageOf(arg))) return Err(TcxSSError::Ref);
        std::optional<TcxSSValue> error;
        Cells.VisitRange(PageOf(arg), RangeOf(arg), [&](const TcxSSValue& v) {
          // Texts and empty cells in a range are skipped, whereas a direct text must read as TRUE
          // or FALSE and a direct empty value counts as false.
          if (v.Kind == TcxSSValueKind::Number || v.Kind == TcxSSValueKind::Boolean) out.push_back(v.Number != 0);
          else if (v.IsError() && !error) error = v;
        });
        if (error) return error;
        continue;
      }
      if (arg.Kind == K::Missing) continue;
      TcxSSValue error;
      const auto b = ToBoolean(Eval(child), error);
      if (!b) return error;
      out.push_back(*b);
    }
    return std::nullopt;
  }

  // An absent argument reads as empty, hence as 0 in ToNumber and false in ToBoolean, so optional
  // arguments need no count check.
  TcxSSValue Scalar(const TcxSSNode& call, std::size_t i) {
    return i < call.Children.size() ? Eval(call.Children[i]) : TcxSSValue();
  }

  TcxSSValue Call(const TcxSSNode& n) {
    const TcxSSFunctionInfo* info = cxSSFindFunction(n.Text);
    if (info == nullptr) return Err(TcxSSError::Name);
    const Integer count = static_cast<Integer>(n.Children.size());
    // A negative MaxArguments means no upper limit. The cases below that index Children directly
    // rely on the minimum enforced here.
    if (count < info->MinArguments || (info->MaxArguments >= 0 && count > info->MaxArguments))
      return Err(TcxSSError::Value);
    // A handler takes precedence over the built-in code, so an entry with both runs the handler.
    if (info->Handler) return Extra(*info, n);
    std::vector<Double> numbers;
    switch (info->BuiltIn) {
      case TcxSSBuiltIn::Sum:
      case TcxSSBuiltIn::Average:
      case TcxSSBuiltIn::Count:
      case TcxSSBuiltIn::Max:
      case TcxSSBuiltIn::Min: {
        const bool countOnly = info->BuiltIn == TcxSSBuiltIn::Count;
        if (auto error = Numbers(n, countOnly, numbers)) return *error;
        if (countOnly) return Num(static_cast<Double>(numbers.size()));
        Double total = 0;
        for (Double d : numbers) total += d;
        if (info->BuiltIn == TcxSSBuiltIn::Sum) return Num(total);
        if (info->BuiltIn == TcxSSBuiltIn::Average) {
          if (numbers.empty()) return Err(TcxSSError::DivZero);
          return Num(total / static_cast<Double>(numbers.size()));
        }
        // MAX and MIN of no numbers are 0, unlike AVERAGE, which would have to divide by zero.
        if (numbers.empty()) return Num(0);
        Double best = numbers[0];
        for (Double d : numbers)
          best = info->BuiltIn == TcxSSBuiltIn::Max ? std::max(best, d) : std::min(best, d);
        return Num(best);
      }
      // Evaluates only the branch chosen, so an error in the other one does not surface:
      // IF(TRUE,1,1/0) is 1. The table must require at least two arguments for this case.
      case TcxSSBuiltIn::If: {
        TcxSSValue error;
        const auto c = ToBoolean(Eval(n.Children[0]), error);
        if (!c) return error;
        if (*c) {
          TcxSSValue v = Eval(n.Children[1]);
          return F.Node(n.Children[1]).Kind == K::Missing ? Num(0) : v;
        }
        // A false condition without a third argument gives FALSE, but an omitted one after the
        // comma gives 0: IF(FALSE,1) against IF(FALSE,1,).
        if (count < 3) return TcxSSValue::MakeBoolean(false);
        TcxSSValue v = Eval(n.Children[2]);
        return F.Node(n.Children[2]).Kind == K::Missing ? Num(0) : v;
      }
      case TcxSSBuiltIn::And:
      case TcxSSBuiltIn::Or: {
        std::vector<bool> values;
        if (auto error = Logicals(n, values)) return *error;
        if (values.empty()) return Err(TcxSSError::Value);
        // Starts from the value that leaves the operation unchanged: true for AND, false for OR.
        bool result = info->BuiltIn == TcxSSBuiltIn::And;
        for (bool b : values) result = info->BuiltIn == TcxSSBuiltIn::And ? (result && b) : (result || b);
        return TcxSSValue::MakeBoolean(result);
      }
      case TcxSSBuiltIn::Not: {
        TcxSSValue error;
        const auto b = ToBoolean(Scalar(n, 0), error);
        if (!b) return error;
        return TcxSSValue::MakeBoolean(!*b);
      }
      case TcxSSBuiltIn::Round:
      case TcxSSBuiltIn::Mod: {
        TcxSSValue error;
        const auto x = ToNumber(Scalar(n, 0), error);
        if (!x) return error;
        const auto y = ToNumber(Scalar(n, 1), error);
        if (!y) return error;
        if (info->BuiltIn == TcxSSBuiltIn::Round) {
          // Keeps the cast below within the range of Integer. The digits are then cut toward zero,
          // so 1.9 means 1 and -1.9 means -1.
          if (std::fabs(*y) > 1e9) return Err(TcxSSError::Num);
          return Num(cxSSRound(*x, static_cast<Integer>(std::trunc(*y))));
        }
        if (*y == 0) return Err(TcxSSError::DivZero);
        // Flooring the quotient gives the result the sign of the divisor: MOD(-7,3) is -7 - 3*(-3)
        // = 2, and MOD(7,-3) is -2.
        return Num(*x - *y * std::floor(*x / *y));
      }
      case TcxSSBuiltIn::Abs:
      case TcxSSBuiltIn::Int: {
        TcxSSValue error;
        const auto x = ToNumber(Scalar(n, 0), error);
        if (!x) return error;
        // INT rounds down, not toward zero: INT(-2.5) is -3.
        return Num(info->BuiltIn == TcxSSBuiltIn::Abs ? std::fabs(*x) : std::floor(*x));
      }
      case TcxSSBuiltIn::Len: {
        const TcxSSValue v = Scalar(n, 0);
        if (v.IsError()) return v;
        // Counts UTF-16 units, so a character outside the basic plane counts as two.
        return Num(static_cast<Double>(cxSSValueText(v).size()));
      }
      case TcxSSBuiltIn::Concatenate: {
        WideString text;
        for (std::size_t i = 0; i < n.Children.size(); ++i) {
          const TcxSSValue v = Scalar(n, i);
          if (v.IsError()) return v;
          text += cxSSValueText(v);
        }
        return TcxSSValue::MakeText(std::move(text));
      }
      case TcxSSBuiltIn::Today: return Num(Date());
      case TcxSSBuiltIn::Now: return Num(Now());
      // A known name with neither a handler nor built-in code ends as a Name error, like an
      // unknown one.
      case TcxSSBuiltIn::None: break;
    }
    return Err(TcxSSError::Name);
  }

  // Ranges go to the handler as page and rectangle, without their cells being read here. A missing
  // page stops the call, but an error in a direct argument is handed over as its value for the
  // handler to judge.
  TcxSSValue Extra(const TcxSSFunctionInfo& info, const TcxSSNode& n) {
    // Values are computed before the handler runs, so that a handler with
    // state of its own is never entered again from inside its walk.
    std::vector<TcxSSFunctionArgument> args;
    for (Integer child : n.Children) {
      const TcxSSNode& arg = F.Node(child);
      TcxSSFunctionArgument a;
      if (IsRangeArgument(arg)) {
        if (!Cells.PageExists(PageOf(arg))) return Err(TcxSSError::Ref);
        a.IsRange = true;
        a.Page = PageOf(arg);
        a.Range = RangeOf(arg);
      } else {
        a.Value = Eval(child);
      }
      args.push_back(std::move(a));
    }
    TcxSSFunctionContext context(Cells, std::move(args));
    info.Handler(context);
    return context.Result();
  }
};

}  // namespace

TcxSSValue cxSSEvaluate(const TcxSSFormula& formula, Integer host, const TcxSSCellSource& cells) {
  if (formula.Nodes().empty()) return Err(TcxSSError::Value);
  TEvaluator evaluator(formula, host, cells);
  TcxSSValue v = evaluator.Eval(formula.Root());
  // A formula never results in an empty value: =A1 gives 0 when A1 is empty.
  if (v.IsEmpty()) return TcxSSValue::MakeNumber(0);
  return v;
}

// Walks the flat node list instead of evaluating, so both branches of an IF are reported,
// whichever would be taken. A range named twice is visited twice. A Reference node must have Last
// filled in as well as First.
void cxSSVisitPrecedents(const TcxSSFormula& formula, Integer host,
                         const std::function<void(Integer page, const TcxSSRange& range)>& visit) {
  for (const TcxSSNode& n : formula.Nodes())
    if (n.Kind == K::Reference || n.Kind == K::Range)
      visit(n.Page == 0 ? host : n.Page, TcxSSRange{n.First.Col, n.First.Row, n.Last.Col, n.Last.Row});
}

// Looks at all nodes, so a NOW in a branch not taken counts too. The names are compared exactly,
// in upper case.
bool cxSSIsVolatile(const TcxSSFormula& formula) {
  for (const TcxSSNode& n : formula.Nodes())
    if (n.Kind == K::Call && (n.Text == u"TODAY" || n.Text == u"NOW")) return true;
  return false;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. Negative digits round to the left
// of the decimal point, so 1250 with -2 becomes 12.5, then 13, then 1300.
Double cxSSRound(Double value, Integer digits) {
  if (!std::isfinite(value)) return value;
  // Beyond 15 decimals a Double has nothing dependable left to round, and below -308 the power of
  // ten would overflow.
  if (digits > 15) return value;
  if (digits < -308) return 0;
  const Double scale = std::pow(10.0, std::abs(digits));
  Double scaled = digits >= 0 ? value * scale : value / scale;
  // When scaling up overflows, the value is too large to have decimals at that place and is
  // returned as it is.
  if (!std::isfinite(scaled)) return value;
  char buffer[64];
  // Passing through 15 significant digits removes binary noise before the half is tested:
  // 1.005*100 is 100.49999999999999, which becomes 100.5 and rounds to 1.01 instead of 1.
  std::snprintf(buffer, sizeof buffer, "%.15g", scaled);
  scaled = std::strtod(buffer, nullptr);
  const Double whole = scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5);
  // Scaling back up can overflow, as with 1.7E308 and -308 digits; ROUND passes the result through
  // Num, which reports it as an error.
  return digits >= 0 ? whole / scale : whole * scale;
}
