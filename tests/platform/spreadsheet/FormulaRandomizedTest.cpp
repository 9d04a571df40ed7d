// Randomized runs of the formula parser and evaluator against a model: random
// expression trees over a few cells are printed as formula text (with the
// fewest parentheses the precedence allows, some more at random, and blanks),
// parsed, evaluated and compared with a direct evaluation of the tree; the
// text read back is the tree's own. Random formula-like text must parse or
// be refused, never crash, and what parses must print to a text that parses
// to the same text again. VX_SHEET_FUZZ_SEED and VX_SHEET_FUZZ_ROUNDS size it
// (scripts/fuzz runs it long).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SheetTestSupport.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/spreadsheet/cxSSWorkbook.h"
#include "tests/support/EnvNumber.h"

namespace {

// ---- the model's values ----------------------------------------------------

struct TMValue {
  // A Boolean keeps 1 or 0 in N, so ToNum can read numbers and Booleans the same way and ToBool
  // needs only a test against zero.
  enum { Empty, Num, Str, Bool, Err } Kind = Empty;
  double N = 0;
  std::string S;  // a text, or an error's text
};

// Every number the evaluation makes passes through here, so an overflow or an undefined power
// becomes an error value instead of travelling on: 100^200 is infinite in a double and (-8)^0.5 is
// not a number, and both give #NUM!.
TMValue MNum(double d) {
  if (!std::isfinite(d)) return TMValue{TMValue::Err, 0, "#NUM!"};
  return TMValue{TMValue::Num, d, ""};
}
TMValue MErr(const char* e) { return TMValue{TMValue::Err, 0, e}; }
TMValue MBool(bool b) { return TMValue{TMValue::Bool, b ? 1.0 : 0.0, ""}; }
TMValue MStr(std::string s) { return TMValue{TMValue::Str, 0, std::move(s)}; }

std::string NumText(double d) { return FloatToStr(d); }

// Gives the text that & and the text functions join or measure. An error yields its own text here,
// so those callers test for an error first and return it instead.
std::string MText(const TMValue& v) {
  switch (v.Kind) {
    case TMValue::Empty: return "";
    case TMValue::Num: return NumText(v.N);
    case TMValue::Str: return v.S;
    case TMValue::Bool: return v.N != 0 ? "TRUE" : "FALSE";
    case TMValue::Err: return v.S;
  }
  return "";
}

// ---- trees -----------------------------------------------------------------

struct TMNode {
  // Range nodes are made only as arguments of the functions that accept them. Paren stands for
  // parentheses the tree asks for itself, apart from those that precedence makes necessary.
  enum TKind { Num, Str, Bool, Ref, Range, Neg, Pct, Bin, Call, Paren } Kind = Num;
  std::string Text;  // literal, operator, function name, reference
  double N = 0;
  // Zero-based. Row2 and Col2 have a meaning for a Range only, where they are not less than Row
  // and Col.
  int Row = 0, Col = 0, Row2 = 0, Col2 = 0;
  std::vector<std::unique_ptr<TMNode>> Kids;
};

// A higher number binds tighter. Negation stands above percent and power, so -2^2 means (-2)^2 and
// gives 4. These levels have to match the parser's, or Print would leave out parentheses that the
// formula needs.
int Prec(const TMNode& n) {
  if (n.Kind == TMNode::Bin) {
    const std::string& op = n.Text;
    if (op == "&") return 2;
    if (op == "+" || op == "-") return 3;
    if (op == "*" || op == "/") return 4;
    if (op == "^") return 5;
    return 1;  // comparisons
  }
  if (n.Kind == TMNode::Pct) return 6;
  if (n.Kind == TMNode::Neg) return 7;
  return 8;
}

// The random cells are A1 to C4. The formula under test sits in F11, outside this block, so no
// tree can refer to its own cell.
constexpr int kRows = 4, kCols = 3;

class TModel {
public:
  explicit TModel(unsigned seed) : Rng(seed) {}
  // One generator feeds the cells, the trees and the blanks, so an added or dropped draw changes
  // everything after it for the same seed. The standard leaves the distribution's algorithm open,
  // so another library may turn one seed into other trees.
  std::mt19937 Rng;
  TMValue Cells[kRows][kCols];

  // Gives 0 to n - 1; n has to be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Rng); }

  // Puts the same random values into the model and the book's first page, which is what makes the
  // two evaluations comparable.
  void FillCells(TcxSSWorkbook& book) {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        // Stays empty for an empty cell and is written all the same: the book is filled again and
        // again, and a skipped cell would keep its value from the filling before.
        std::string text;
        switch (Pick(6)) {
          case 0: Cells[r][c] = TMValue(); break;
          case 1: Cells[r][c] = MStr(RandomWord()); text = Cells[r][c].S; break;
          case 2: Cells[r][c] = MBool(Pick(2) == 1); text = MText(Cells[r][c]); break;
          case 3: Cells[r][c] = MErr(Pick(2) ? "#N/A" : "#DIV/0!"); text = Cells[r][c].S; break;
          // Picks 4 and 5 both land here, so about a third of the cells hold numbers.
          default: {
            const std::string lit = RandomNumber();
            Cells[r][c] = MNum(std::stod(lit));
            text = lit;
          }
        }
        // A text that reads as a number has to be made by a formula.
        if (Cells[r][c].Kind == TMValue::Str) text = "=\"" + text + "\"";
        book.SetCellText(0, r, c, W(text));
      }
  }

  // The words are chosen for their conversions: some read as numbers, one as a Boolean, one is
  // empty, and abc and ABC differ only in case. None holds a quote, so Print can put them between
  // quotes without doubling any.
  std::string RandomWord() {
    static const char* words[] = {"a", "b", "abc", "ABC", "Zed", "x", "12", "7", "0.5", "", "TRUE"};
    return words[Pick(11)];
  }
  // The literal stays text because the formula has to read back as written, 1e2 and not 100. None
  // has a sign; negative values come from Neg nodes, as the minus is an operator in a formula.
  std::string RandomNumber() {
    static const char* numbers[] = {"0", "1", "2", "3", "10", "0.5", "2.5", "0.25", "100", "1e2", "7", "1.75"};
    return numbers[Pick(12)];
  }
  // Cell(3, 2) gives C4. One letter is enough for the model's three columns; past 26 columns this
  // would no longer name a cell.
  static std::string Cell(int r, int c) { return std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1); }

  std::unique_ptr<TMNode> Leaf() {
    auto n = std::make_unique<TMNode>();
    switch (Pick(5)) {
      case 0:
        n->Kind = TMNode::Str;
        n->Text = RandomWord();
        break;
      case 1:
        n->Kind = TMNode::Bool;
        n->N = Pick(2);
        break;
      case 2:
      case 3:
        n->Kind = TMNode::Ref;
        n->Row = Pick(kRows);
        n->Col = Pick(kCols);
        break;
      default:
        n->Kind = TMNode::Num;
        n->Text = RandomNumber();
        n->N = std::stod(n->Text);
    }
    return n;
  }

  // The second corner is drawn from the first one onwards: with Row 1, Row2 is 1, 2 or 3. A range
  // typed with its corners reversed reads back in sorted order, which would break the comparison
  // with the printed text.
  std::unique_ptr<TMNode> RangeNode() {
    auto n = std::make_unique<TMNode>();
    n->Kind = TMNode::Range;
    n->Row = Pick(kRows);
    n->Col = Pick(kCols);
    n->Row2 = n->Row + Pick(kRows - n->Row);
    n->Col2 = n->Col + Pick(kCols - n->Col);
    return n;
  }

  // Each level passes on depth - 1 and depth 0 gives a leaf, so the recursion ends. Above that,
  // one node in four is a leaf anyway, which mixes short and long formulas.
  std::unique_ptr<TMNode> Tree(int depth) {
    if (depth <= 0 || Pick(4) == 0) return Leaf();
    auto n = std::make_unique<TMNode>();
    // Of ten picks, negation, percent and parentheses get one each, binary operators four (3 to 6)
    // and calls three (7 to 9).
    const int kind = Pick(10);
    if (kind == 0) {
      n->Kind = TMNode::Neg;
      n->Kids.push_back(Tree(depth - 1));
    } else if (kind == 1) {
      n->Kind = TMNode::Pct;
      n->Kids.push_back(Tree(depth - 1));
    } else if (kind == 2) {
      n->Kind = TMNode::Paren;
      n->Kids.push_back(Tree(depth - 1));
    } else if (kind <= 6) {
      static const char* ops[] = {"+", "-", "*", "/", "^", "&", "=", "<>", "<", ">", "<=", ">="};
      n->Kind = TMNode::Bin;
      n->Text = ops[Pick(12)];
      n->Kids.push_back(Tree(depth - 1));
      n->Kids.push_back(Tree(depth - 1));
    } else {
      static const char* fns[] = {"SUM", "COUNT", "AVERAGE", "MAX", "MIN", "ABS", "INT", "MOD",
                                  "IF", "AND", "OR", "NOT", "LEN", "CONCATENATE"};
      n->Kind = TMNode::Call;
      n->Text = fns[Pick(14)];
      const std::string& f = n->Text;
      // The counts keep each call valid, since a wrong number of arguments would test only the
      // error for it: MOD takes two, IF two or three, ABS, INT, NOT and LEN one, the others one to
      // three.
      int count = 1;
      if (f == "MOD") count = 2;
      else if (f == "IF") count = 2 + Pick(2);
      else if (f != "ABS" && f != "INT" && f != "NOT" && f != "LEN") count = 1 + Pick(3);
      const bool aggregate = f == "SUM" || f == "COUNT" || f == "AVERAGE" || f == "MAX" || f == "MIN" ||
                             f == "AND" || f == "OR";
      for (int i = 0; i < count; ++i) n->Kids.push_back(aggregate && Pick(2) == 0 ? RangeNode() : Tree(depth - 1));
    }
    return n;
  }

  // Prints with the fewest parentheses; Blanks adds spaces between tokens.
  std::string Print(const TMNode& n, bool blanks) {
    // With blanks off, no number is drawn here, because the test of the flag comes first.
    auto sp = [&]() -> std::string { return blanks && Pick(3) == 0 ? " " : ""; };
    switch (n.Kind) {
      case TMNode::Num: return n.Text;
      case TMNode::Str: return "\"" + n.Text + "\"";
      case TMNode::Bool: return n.N != 0 ? "TRUE" : "FALSE";
      case TMNode::Ref: return Cell(n.Row, n.Col);
      case TMNode::Range: return Cell(n.Row, n.Col) + ":" + Cell(n.Row2, n.Col2);
      case TMNode::Paren: return "(" + sp() + Print(*n.Kids[0], blanks) + sp() + ")";
      // Asks for level 7, so a percent below a negation gets parentheses, as in -(A1%), while a
      // second minus needs none.
      case TMNode::Neg: return "-" + sp() + Wrapped(*n.Kids[0], 7, blanks);
      // A negation binds tighter than the percent sign, so -A1% without parentheses is the percent
      // of -A1, just as the tree has it.
      case TMNode::Pct: return Wrapped(*n.Kids[0], 6, blanks) + sp() + "%";
      case TMNode::Bin: {
        const int p = Prec(n);
        // The right operand needs one level more because operators of equal rank group from the
        // left: (1-2)-3 prints as 1-2-3, but 1-(2-3) keeps its parentheses. Power follows the same
        // rule, so 2^3^2 is (2^3)^2.
        return Wrapped(*n.Kids[0], p, blanks) + sp() + n.Text + sp() + Wrapped(*n.Kids[1], p + 1, blanks);
      }
      case TMNode::Call: {
        std::string s = n.Text + "(";
        for (std::size_t i = 0; i < n.Kids.size(); ++i) {
          if (i > 0) s += "," + sp();
          s += Print(*n.Kids[i], blanks);
        }
        return s + ")";
      }
    }
    return "";
  }
  // A sum (3) below a product (4) becomes (1+2)*3; a product below a sum stays bare.
  std::string Wrapped(const TMNode& n, int need, bool blanks) {
    const std::string inner = Print(n, blanks);
    return Prec(n) < need ? "(" + inner + ")" : inner;
  }
  // A Paren node in the tree keeps its parentheses in the text read back;
  // those Wrapped adds are needed and kept too.

  // ---- the direct evaluation -------------------------------------------------

  static bool ToNum(const TMValue& v, double& d, TMValue& err) {
    // Sets d when it returns true and err when it returns false; the other one is left alone. An
    // empty cell counts as 0.
    switch (v.Kind) {
      case TMValue::Empty: d = 0; return true;
      case TMValue::Num:
      case TMValue::Bool: d = v.N; return true;
      // The text 12 converts to 12, while abc and the empty text give #VALUE!.
      case TMValue::Str: {
        Extended e = 0;
        if (!Trim(v.S).empty() && TryStrToFloat(Trim(v.S), e)) {
          d = static_cast<double>(e);
          return true;
        }
        err = MErr("#VALUE!");
        return false;
      }
      case TMValue::Err: err = v; return false;
    }
    return false;
  }
  // Among texts only TRUE and FALSE are taken, in either case and with blanks around them; the
  // text 12 is #VALUE! here although ToNum accepts it. An empty value has N at 0 and so counts as
  // false.
  static bool ToBool(const TMValue& v, bool& b, TMValue& err) {
    if (v.Kind == TMValue::Str) {
      const std::string u = UpperCase(Trim(v.S));
      if (u == "TRUE" || u == "FALSE") {
        b = u == "TRUE";
        return true;
      }
      err = MErr("#VALUE!");
      return false;
    }
    if (v.Kind == TMValue::Err) {
      err = v;
      return false;
    }
    b = v.N != 0;
    return true;
  }
  // Takes copies because an empty side is replaced below. Errors have to be dealt with by the
  // caller, since the ranking would treat them as Booleans.
  static int Cmp(TMValue a, TMValue b) {
    // An empty side takes the zero value of the other side's kind, so an empty cell equals 0, the
    // empty text and FALSE alike. If both are empty, the first call makes a 0 and the second
    // follows it.
    auto fill = [](TMValue& e, const TMValue& o) {
      if (e.Kind != TMValue::Empty) return;
      if (o.Kind == TMValue::Str) e = MStr("");
      else if (o.Kind == TMValue::Bool) e = MBool(false);
      else e = MNum(0);
    };
    fill(a, b);
    fill(b, a);
    // Values of different kinds compare by kind alone, numbers before texts before Booleans, so 9
    // is less than the text 1.
    auto rank = [](const TMValue& v) { return v.Kind == TMValue::Num ? 0 : v.Kind == TMValue::Str ? 1 : 2; };
    if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
    if (a.Kind == TMValue::Str) return WideCompareText(W(a.S), W(b.S));
    return a.N < b.N ? -1 : a.N > b.N ? 1 : 0;
  }

  // The range's cells with a value, row by row.
  template <typename F>
  void ForCells(const TMNode& n, F f) {
    // A single reference is walked as a range of one cell, so the functions treat A1 and A1:A1
    // alike.
    const int r2 = n.Kind == TMNode::Range ? n.Row2 : n.Row, c2 = n.Kind == TMNode::Range ? n.Col2 : n.Col;
    for (int r = n.Row; r <= r2; ++r)
      for (int c = n.Col; c <= c2; ++c)
        if (Cells[r][c].Kind != TMValue::Empty) f(Cells[r][c]);
  }

  // A reference gives the cell's stored value directly, as the model's cells hold constants. A
  // range has no single value; the functions that accept one look at the node's kind before they
  // would call this.
  TMValue Eval(const TMNode& n) {
    switch (n.Kind) {
      case TMNode::Num: return MNum(n.N);
      case TMNode::Str: return MStr(n.Text);
      case TMNode::Bool: return MBool(n.N != 0);
      case TMNode::Ref: return Cells[n.Row][n.Col];
      case TMNode::Range: return MErr("#VALUE!");
      case TMNode::Paren: return Eval(*n.Kids[0]);
      case TMNode::Neg:
      case TMNode::Pct: {
        double d;
        TMValue err;
        if (!ToNum(Eval(*n.Kids[0]), d, err)) return err;
        return MNum(n.Kind == TMNode::Neg ? -d : d / 100);
      }
      case TMNode::Bin: return Binary(n);
      case TMNode::Call: return Call(n);
    }
    return MErr("#VALUE!");
  }

  TMValue Binary(const TMNode& n) {
    // Both sides are evaluated first and the left error wins: 1/0 plus a cell with #N/A gives
    // #DIV/0!.
    const TMValue a = Eval(*n.Kids[0]), b = Eval(*n.Kids[1]);
    if (a.Kind == TMValue::Err) return a;
    if (b.Kind == TMValue::Err) return b;
    const std::string& op = n.Text;
    if (op == "&") return MStr(MText(a) + MText(b));
    if (op == "=") return MBool(Cmp(a, b) == 0);
    if (op == "<>") return MBool(Cmp(a, b) != 0);
    if (op == "<") return MBool(Cmp(a, b) < 0);
    if (op == ">") return MBool(Cmp(a, b) > 0);
    if (op == "<=") return MBool(Cmp(a, b) <= 0);
    if (op == ">=") return MBool(Cmp(a, b) >= 0);
    double x, y;
    TMValue err;
    // Stops at the left operand if that fails, so err is the left one's.
    if (!ToNum(a, x, err) || !ToNum(b, y, err)) return err;
    if (op == "+") return MNum(x + y);
    if (op == "-") return MNum(x - y);
    if (op == "*") return MNum(x * y);
    // Tested before dividing, because MNum would turn the infinite quotient into #NUM!.
    if (op == "/") return y == 0 ? MErr("#DIV/0!") : MNum(x / y);
    // std::pow gives 1 for 0^0 and infinity for 0^-1, so both cases are settled before it is
    // called.
    if (x == 0 && y == 0) return MErr("#NUM!");
    if (x == 0 && y < 0) return MErr("#DIV/0!");
    return MNum(std::pow(x, y));
  }

  TMValue Call(const TMNode& n) {
    const std::string& f = n.Text;
    if (f == "SUM" || f == "COUNT" || f == "AVERAGE" || f == "MAX" || f == "MIN") {
      std::vector<double> nums;
      const bool count = f == "COUNT";
      for (const auto& k : n.Kids) {
        // Cells reached by reference are filtered by kind, while values written in the formula are
        // converted: with TRUE in A1, SUM(A1) is 0 but SUM(TRUE) is 1.
        if (k->Kind == TMNode::Range || k->Kind == TMNode::Ref) {
          TMValue err;
          bool failed = false;
          ForCells(*k, [&](const TMValue& v) {
            // COUNT passes over errors in cells. For the others the first error in row order is
            // kept; the walk goes on, and the flag stops a later error from replacing it.
            if (v.Kind == TMValue::Num) nums.push_back(v.N);
            else if (v.Kind == TMValue::Err && !count && !failed) failed = true, err = v;
          });
          if (failed) return err;
          continue;
        }
        const TMValue v = Eval(*k);
        if (count) {
          if (v.Kind == TMValue::Num) nums.push_back(v.N);
          continue;
        }
        // A bare reference was handled above, so an empty value comes from something like (A1) or
        // an IF that returns an empty cell. Converting it would add a 0 and change AVERAGE or MIN.
        if (v.Kind == TMValue::Empty) continue;
        double d;
        TMValue err;
        if (!ToNum(v, d, err)) return err;
        nums.push_back(d);
      }
      if (count) return MNum(static_cast<double>(nums.size()));
      double total = 0;
      for (double d : nums) total += d;
      if (f == "SUM") return MNum(total);
      if (f == "AVERAGE") return nums.empty() ? MErr("#DIV/0!") : MNum(total / static_cast<double>(nums.size()));
      // MAX and MIN of nothing are 0, where AVERAGE of nothing is a division by zero.
      if (nums.empty()) return MNum(0);
      // Starts from the first number, as a start at 0 would be wrong for the MAX of negative
      // numbers.
      double best = nums[0];
      for (double d : nums) best = f == "MAX" ? std::max(best, d) : std::min(best, d);
      return MNum(best);
    }
    if (f == "AND" || f == "OR") {
      std::vector<bool> vals;
      for (const auto& k : n.Kids) {
        if (k->Kind == TMNode::Range || k->Kind == TMNode::Ref) {
          TMValue err;
          bool failed = false;
          ForCells(*k, [&](const TMValue& v) {
            if (v.Kind == TMValue::Num || v.Kind == TMValue::Bool) vals.push_back(v.N != 0);
            else if (v.Kind == TMValue::Err && !failed) failed = true, err = v;
          });
          if (failed) return err;
          continue;
        }
        bool b;
        TMValue err;
        // An empty value counts as FALSE here, unlike an empty cell reached by reference, which is
        // skipped: with A1 empty, AND((A1)) is FALSE and AND(A1) is #VALUE!.
        if (!ToBool(Eval(*k), b, err)) return err;
        vals.push_back(b);
      }
      if (vals.empty()) return MErr("#VALUE!");
      // Starts from the value that leaves the result unchanged. All arguments have been read by
      // now, so OR(1,1/0) is an error although its first argument would settle it.
      bool r = f == "AND";
      for (bool b : vals) r = f == "AND" ? (r && b) : (r || b);
      return MBool(r);
    }
    if (f == "IF") {
      bool c;
      TMValue err;
      if (!ToBool(Eval(*n.Kids[0]), c, err)) return err;
      // Only the chosen branch is evaluated, so an error in the other one does not show:
      // IF(TRUE,1,1/0) is 1.
      if (c) return Eval(*n.Kids[1]);
      return n.Kids.size() > 2 ? Eval(*n.Kids[2]) : MBool(false);
    }
    if (f == "NOT") {
      bool b;
      TMValue err;
      if (!ToBool(Eval(*n.Kids[0]), b, err)) return err;
      return MBool(!b);
    }
    if (f == "LEN") {
      const TMValue v = Eval(*n.Kids[0]);
      if (v.Kind == TMValue::Err) return v;
      // Counts the units of the wide text, not the bytes of the narrow one.
      return MNum(static_cast<double>(W(MText(v)).size()));
    }
    if (f == "CONCATENATE") {
      std::string s;
      for (const auto& k : n.Kids) {
        const TMValue v = Eval(*k);
        if (v.Kind == TMValue::Err) return v;
        s += MText(v);
      }
      return MStr(s);
    }
    // What is left is ABS, INT and MOD; the second argument is read for MOD only.
    double x, y = 0;
    TMValue err;
    if (!ToNum(Eval(*n.Kids[0]), x, err)) return err;
    if (f == "ABS") return MNum(std::fabs(x));
    if (f == "INT") return MNum(std::floor(x));
    if (!ToNum(Eval(*n.Kids[1]), y, err)) return err;
    if (y == 0) return MErr("#DIV/0!");
    // Rounding the quotient down gives the result the divisor's sign: MOD(-7,3) is -7 - 3 * -3 =
    // 2, and MOD(7,-3) is 7 - (-3 * -3) = -2.
    return MNum(x - y * std::floor(x / y));  // MOD
  }
};

// Writes a value in the form Shown is compared in, the kind before the text, so that the number 1
// and the text 1 differ. A formula whose result is an empty cell shows 0.
std::string ModelShown(const TMValue& v) {
  switch (v.Kind) {
    case TMValue::Empty: return "n:0";
    case TMValue::Num: return "n:" + NumText(v.N);
    case TMValue::Str: return "t:" + v.S;
    case TMValue::Bool: return v.N != 0 ? "b:TRUE" : "b:FALSE";
    case TMValue::Err: return "e:" + v.S;
  }
  return "?";
}

// Brings the typed text to the form the book gives back, which has no blanks between tokens. A
// doubled quote inside a text flips the flag twice and so leaves it as it was.
std::string StripBlanksOutsideTexts(const std::string& s) {
  std::string out;
  bool inText = false;
  for (char c : s) {
    if (c == '"') inText = !inText;
    if (c == ' ' && !inText) continue;
    out += c;
  }
  return out;
}

TEST(SheetFormulaRandomized, RandomTreesEvaluateAsTheirDirectEvaluation) {
  const unsigned seed = EnvNumber("VX_SHEET_FUZZ_SEED", 132);
  const unsigned rounds = EnvNumber("VX_SHEET_FUZZ_ROUNDS", 400);
  TModel model(seed);
  TcxSSWorkbook book;
  for (unsigned round = 0; round < rounds; ++round) {
    // Round 0 fills the cells too, so the model and the book agree before the first tree is
    // evaluated.
    if (round % 20 == 0) model.FillCells(book);
    const auto tree = model.Tree(5);
    const bool blanks = model.Pick(2) == 1;
    const std::string text = "=" + model.Print(*tree, blanks);
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + ": " + text);
    try {
      book.SetCellText(0, 10, 5, W(text));
    } catch (const EcxSSFormulaError& e) {
      ADD_FAILURE() << "refused: " << e.Message();
      // The cell did not take this formula, so comparing its text and value would only report the
      // same failure again.
      continue;
    }
    EXPECT_EQ(Text(book, "F11"), StripBlanksOutsideTexts(text));
    const std::string expected = ModelShown(model.Eval(*tree));
    const std::string got = Shown(book.GetCellValue(0, 10, 5));
    // Numbers may differ by rounding, so they are compared within 1e-9, scaled up for values above
    // 1: an expected 1000000 allows 0.001. Texts, Booleans, errors and differing kinds have to
    // match exactly.
    if (expected.rfind("n:", 0) == 0 && got.rfind("n:", 0) == 0) {
      const double e = std::stod(expected.substr(2)), g = std::stod(got.substr(2));
      EXPECT_NEAR(g, e, 1e-9 * std::max(1.0, std::fabs(e))) << expected << " vs " << got;
    } else {
      EXPECT_EQ(got, expected);
    }
  }
}

TEST(SheetFormulaRandomized, RandomTextParsesOrIsRefusedAndPrintsStably) {
  const unsigned seed = EnvNumber("VX_SHEET_FUZZ_SEED", 132);
  const unsigned rounds = EnvNumber("VX_SHEET_FUZZ_ROUNDS", 400) * 5;
  std::mt19937 rng(seed);
  // Whole tokens stand beside broken ones, such as an open quote or a column past IV, so that many
  // texts fail late in the parser. The draw below runs from 0 to 39 and has to follow the number
  // of pieces.
  static const char* pieces[] = {"A1", "$B$2", "C3:D4", "IV65536", "IW1", "'Page 1'!A1", "'x", "1", "2.5", "1e3",
                                 "\"t\"", "\"", "(", ")", "+", "-", "*", "/", "^", "%", "&", "=", "<", ">",
                                 "<>", ",", ":", "SUM(", "IF(", "NOSUCH(", "TRUE", "#N/A", "#", "$", " ", "!",
                                 "'", "A", "é", "\t"};
  TcxSSWorkbook book;
  book.SetCellText(0, 0, 0, u"5");
  Integer parsed = 0;
  for (unsigned round = 0; round < rounds; ++round) {
    std::string text = "=";
    const int length = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int i = 0; i < length; ++i) text += pieces[std::uniform_int_distribution<int>(0, 39)(rng)];
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + ": " + text);
    TcxSSFormulaPtr f;
    try {
      f = TcxSSFormula::Parse(W(text), book);
    } catch (const EcxSSFormulaError& e) {
      EXPECT_GE(e.Position, 1);
      // Positions count from 1 in the wide text, and one past its end is allowed for input that
      // stops too early: =1+ has three characters and fails at 4.
      EXPECT_LE(e.Position, static_cast<Integer>(W(text).size()) + 1);
      continue;
    }
    ++parsed;
    const WideString printed = f->Text(book);
    TcxSSFormulaPtr again;
    // Ends the test on a throw, because the next line uses the second formula.
    ASSERT_NO_THROW(again = TcxSSFormula::Parse(printed, book)) << U(printed);
    // Compares the two printed texts and not the random one, since parsing drops blanks and
    // unifies case.
    EXPECT_EQ(U(again->Text(book)), U(printed));
    // This is B2, which the pieces can name, so a formula that refers to its own cell is evaluated
    // here as well.
    book.SetCellText(0, 1, 1, printed);  // evaluates; must not fail
  }
  EXPECT_GT(parsed, 0);
}

}  // namespace
