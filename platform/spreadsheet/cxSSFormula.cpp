/*
 * Turns formula text into a tree of nodes, prints the tree back as text, and adapts its references
 * when rows or columns are inserted or deleted or the formula moves. The tree is a flat vector in
 * which children come before their parents and are named by index. Parse runs the recursive
 * descent parser and hands its nodes to FromNodes, which checks order and depth before a formula
 * exists. Inserted, Deleted and Offset share one rewriting helper that works on a copy, so an
 * existing formula is never altered and nullptr tells the caller to keep it.
 */
#include "platform/spreadsheet/cxSSFormula.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

bool IsDigit(WideChar c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(WideChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// Any character beyond ASCII may start a name, so accented and non-Latin letters need no table.
bool IsNameStart(WideChar c) { return IsLetter(c) || c == u'_' || c > 0x7F; }
bool IsNameChar(WideChar c) { return IsNameStart(c) || IsDigit(c) || c == u'.'; }

AnsiString Shown(WideChar c) { return UTF8Encode(WideString(1, c)); }

// One method per precedence level, each calling the next tighter one: comparison, &, + and -, *
// and /, ^, %, signs, operands. Signs bind tighter than ^, so -2^2 is (-2)^2. Binary operators
// group to the left, so 2^3^2 is (2^3)^2. Methods return the index of the node they added. The
// parser keeps references to the text and the page names, which must outlive it.
class TParser {
public:
  TParser(const WideString& text, const TcxSSPageNames& pages) : FText(text), FPages(pages) {}

  std::vector<TcxSSNode> Nodes;

  Integer ParseAll() {
    if (FText.size() > cxSSMaxFormulaLength)
      throw EcxSSFormulaError(Format("The formula is longer than %d characters", {static_cast<Integer>(cxSSMaxFormulaLength)}), 1);
    // The leading "=" is optional; positions in errors still count it when it is there.
    if (FPos < FText.size() && FText[FPos] == u'=') ++FPos;
    SkipBlanks();
    if (FPos >= FText.size()) Fail("The formula is empty");
    const Integer root = Comparison();
    SkipBlanks();
    // An operand without an operator before it ends here: "1 2" fails at position 3.
    if (FPos < FText.size()) Fail("Unexpected character '" + Shown(FText[FPos]) + "'");
    return root;
  }

private:
  const WideString& FText;
  const TcxSSPageNames& FPages;
  std::size_t FPos = 0;
  // Runs parallel to Nodes, so both must grow together, which only Add does.
  std::vector<Integer> FDepth;  // depth of each node's subtree
  Integer FNesting = 0;         // open parentheses, calls and signs

  // Bounds the parser's own recursion before the tree is built.
  class TNest {
  public:
    // Comparison and Unary each hold one of these, so a pair of parentheses uses two levels: "(1)"
    // reaches a count of 4.
    explicit TNest(TParser& p) : FParser(p) {
      if (++FParser.FNesting > cxSSMaxFormulaDepth) FParser.Fail("The formula is nested too deeply");
    }
    ~TNest() { --FParser.FNesting; }
    TNest(const TNest&) = delete;
    TNest& operator=(const TNest&) = delete;

  private:
    TParser& FParser;
  };

  [[noreturn]] void Fail(const AnsiString& what) const { FailAt(what, FPos); }
  [[noreturn]] void FailAt(const AnsiString& what, std::size_t pos) const {
    // Offsets count from 0, reported positions from 1.
    const Integer position = static_cast<Integer>(pos) + 1;
    throw EcxSSFormulaError(Format("%s at position %d", {what, position}), position);
  }

  void SkipBlanks() {
    while (FPos < FText.size() && (FText[FPos] == u' ' || FText[FPos] == u'\t' || FText[FPos] == u'\r' ||
                                   FText[FPos] == u'\n'))
      ++FPos;
  }
  // Moves past blanks but does not consume the character; callers advance FPos themselves after a
  // match.
  bool Peek(WideChar c) {
    SkipBlanks();
    return FPos < FText.size() && FText[FPos] == c;
  }

  Integer Add(TcxSSNode node) {
    Integer depth = 1;
    // TNest does not see long operator chains, which loop instead of recursing: "1+2+3" stays at
    // nesting 2 but builds a tree of depth 3. Checking the depth here bounds later recursion over
    // the tree.
    for (Integer child : node.Children) depth = std::max(depth, FDepth[child] + 1);
    if (depth > cxSSMaxFormulaDepth) Fail("The formula is nested too deeply");
    Nodes.push_back(std::move(node));
    FDepth.push_back(depth);
    return static_cast<Integer>(Nodes.size()) - 1;
  }
  Integer Op(TcxSSNodeKind kind, TcxSSOperator op, std::vector<Integer> children) {
    TcxSSNode n;
    n.Kind = kind;
    n.Op = op;
    n.Children = std::move(children);
    return Add(std::move(n));
  }

  Integer Comparison() {
    TNest nest(*this);
    Integer left = Concat();
    for (;;) {
      SkipBlanks();
      TcxSSOperator op = TcxSSOperator::None;
      std::size_t len = 1;
      if (FPos < FText.size()) {
        const WideChar c = FText[FPos];
        // A zero stands in at the end of the text, so the two-character tests simply fail there.
        // They come before the single "<" and ">", which would otherwise match first and leave "="
        // or ">" behind.
        const WideChar d = FPos + 1 < FText.size() ? FText[FPos + 1] : 0;
        if (c == u'=') op = TcxSSOperator::Equal;
        else if (c == u'<' && d == u'>') op = TcxSSOperator::NotEqual, len = 2;
        else if (c == u'<' && d == u'=') op = TcxSSOperator::LessEqual, len = 2;
        else if (c == u'>' && d == u'=') op = TcxSSOperator::GreaterEqual, len = 2;
        else if (c == u'<') op = TcxSSOperator::Less;
        else if (c == u'>') op = TcxSSOperator::Greater;
      }
      if (op == TcxSSOperator::None) return left;
      FPos += len;
      // The result becomes the left operand of the next round, so 1<2<3 compares the outcome of
      // 1<2 with 3.
      left = Op(TcxSSNodeKind::Binary, op, {left, Concat()});
    }
  }
  Integer Concat() {
    Integer left = Additive();
    while (Peek(u'&')) {
      ++FPos;
      left = Op(TcxSSNodeKind::Binary, TcxSSOperator::Concat, {left, Additive()});
    }
    return left;
  }
  Integer Additive() {
    Integer left = Multiplicative();
    for (;;) {
      if (Peek(u'+')) {
        ++FPos;
        left = Op(TcxSSNodeKind::Binary, TcxSSOperator::Add, {left, Multiplicative()});
      } else if (Peek(u'-')) {
        ++FPos;
        left = Op(TcxSSNodeKind::Binary, TcxSSOperator::Subtract, {left, Multiplicative()});
      } else {
        return left;
      }
    }
  }
  Integer Multiplicative() {
    Integer left = Power();
    for (;;) {
      if (Peek(u'*')) {
        ++FPos;
        left = Op(TcxSSNodeKind::Binary, TcxSSOperator::Multiply, {left, Power()});
      } else if (Peek(u'/')) {
        ++FPos;
        left = Op(TcxSSNodeKind::Binary, TcxSSOperator::Divide, {left, Power()});
      } else {
        return left;
      }
    }
  }
  Integer Power() {
    Integer left = Postfix();
    while (Peek(u'^')) {
      ++FPos;
      left = Op(TcxSSNodeKind::Binary, TcxSSOperator::Power, {left, Postfix()});
    }
    return left;
  }
  Integer Postfix() {
    Integer operand = Unary();
    // Percent signs may repeat and apply after any sign: "-5%" is the percentage of the negated 5.
    while (Peek(u'%')) {
      ++FPos;
      operand = Op(TcxSSNodeKind::Unary, TcxSSOperator::Percent, {operand});
    }
    return operand;
  }
  Integer Unary() {
    TNest nest(*this);
    if (Peek(u'-')) {
      ++FPos;
      return Op(TcxSSNodeKind::Unary, TcxSSOperator::Negate, {Unary()});
    }
    if (Peek(u'+')) {
      ++FPos;
      return Op(TcxSSNodeKind::Unary, TcxSSOperator::Plus, {Unary()});
    }
    return Primary();
  }

  Integer Primary() {
    SkipBlanks();
    if (FPos >= FText.size()) Fail("The formula ends too early");
    const WideChar c = FText[FPos];
    if (c == u'(') {
      ++FPos;
      const Integer inner = Comparison();
      if (!Peek(u')')) Fail("')' expected");
      ++FPos;
      // Parentheses keep a node of their own, because Print adds none.
      return Op(TcxSSNodeKind::Paren, TcxSSOperator::None, {inner});
    }
    // "5." and ".5" are numbers, but a lone "." falls through to the error at the end.
    if (IsDigit(c) || (c == u'.' && FPos + 1 < FText.size() && IsDigit(FText[FPos + 1]))) return NumberLiteral();
    if (c == u'"') return TextLiteral();
    if (c == u'#') return ErrorLiteral();
    if (c == u'\'' || c == u'$' || IsNameStart(c)) return NameOrReference();
    Fail("Unexpected character '" + Shown(c) + "'");
  }

  Integer NumberLiteral() {
    const std::size_t start = FPos;
    while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
    if (FPos < FText.size() && FText[FPos] == u'.') {
      ++FPos;
      while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
    }
    if (FPos < FText.size() && (FText[FPos] == u'E' || FText[FPos] == u'e')) {
      std::size_t p = FPos + 1;
      if (p < FText.size() && (FText[p] == u'+' || FText[p] == u'-')) ++p;
      // An "E" right after the digits must lead to an exponent, so "1E+" is refused instead of
      // being split into a number and a name.
      if (p >= FText.size() || !IsDigit(FText[p])) FailAt("Malformed number", start);
      while (p < FText.size() && IsDigit(FText[p])) ++p;
      FPos = p;
    }
    // Catches digits that run into letters, such as "12AB".
    if (FPos < FText.size() && IsNameStart(FText[FPos])) FailAt("Malformed number", start);
    TcxSSNode n;
    n.Kind = TcxSSNodeKind::Number;
    // The spelling is kept beside the value, so that "1.50" prints as it was typed.
    n.Text = FText.substr(start, FPos - start);
    n.Number = std::strtod(WideToAnsi(n.Text).c_str(), nullptr);
    // A literal beyond the range of Double, such as 1E999, converts to infinity and is refused.
    if (!std::isfinite(n.Number)) FailAt("The number is too large", start);
    return Add(std::move(n));
  }

  Integer TextLiteral() {
    const std::size_t start = FPos;
    ++FPos;
    WideString text;
    for (;;) {
      if (FPos >= FText.size()) FailAt("Unterminated text", start);
      if (FText[FPos] == u'"') {
        // A doubled quote stands for one quote inside the text: "a""b" in quotes gives a"b. The
        // stored text has the pairs undone, and Print doubles them again.
        if (FPos + 1 < FText.size() && FText[FPos + 1] == u'"') {
          text += u'"';
          FPos += 2;
          continue;
        }
        ++FPos;
        break;
      }
      text += FText[FPos++];
    }
    TcxSSNode n;
    n.Kind = TcxSSNodeKind::Text;
    n.Text = std::move(text);
    return Add(std::move(n));
  }

  Integer ErrorLiteral() {
    static const TcxSSError kErrors[] = {TcxSSError::Null, TcxSSError::DivZero, TcxSSError::Value, TcxSSError::Ref,
                                         TcxSSError::Name, TcxSSError::Num, TcxSSError::NA};
    for (TcxSSError e : kErrors) {
      const WideString t = cxSSErrorText(e);
      // Compares without case, so "#ref!" is accepted; a text shorter than the candidate cannot
      // match.
      if (WideUpperCase(FText.substr(FPos, t.size())) == t) {
        FPos += t.size();
        TcxSSNode n;
        n.Kind = TcxSSNodeKind::Error;
        n.Error = e;
        return Add(std::move(n));
      }
    }
    Fail("Unknown error value");
  }

  Integer RefNode(Integer page, const TcxSSCellRef& first, const TcxSSCellRef* last) {
    TcxSSNode n;
    n.Kind = last != nullptr ? TcxSSNodeKind::Range : TcxSSNodeKind::Reference;
    n.Page = page;
    n.First = first;
    // A single reference carries the same cell in both corners, so code that moves First and Last
    // together serves both kinds.
    n.Last = last != nullptr ? *last : first;
    if (last != nullptr) {
      // A range keeps its corners in order, each with its own marks.
      if (n.First.Row > n.Last.Row) {
        std::swap(n.First.Row, n.Last.Row);
        std::swap(n.First.RowAbsolute, n.Last.RowAbsolute);
      }
      if (n.First.Col > n.Last.Col) {
        std::swap(n.First.Col, n.Last.Col);
        std::swap(n.First.ColAbsolute, n.Last.ColAbsolute);
      }
    }
    return Add(std::move(n));
  }

  // Tries the readings in a fixed order: a page qualifier, then a cell or range, then a call, a
  // Boolean or a plain name. A page qualifier must be followed by a cell. Function names are not
  // checked here, so an unknown one still parses as a call.
  Integer NameOrReference() {
    const std::size_t start = FPos;
    WideString pageName;
    bool hasPage = false;
    std::size_t p = FPos;
    if (cxSSScanPageQualifier(FText, p, pageName)) {
      hasPage = true;
      FPos = p;
    } else if (FText[FPos] == u'\'') {
      Fail("Malformed page reference");
    }
    TcxSSCellRef first;
    if (cxSSScanCellRef(FText, FPos, first)) {
      TcxSSCellRef last;
      bool range = false;
      const std::size_t afterFirst = FPos;
      if (Peek(cxSSRangeSeparator)) {
        std::size_t q = FPos + 1;
        while (q < FText.size() && FText[q] == u' ') ++q;
        if (!cxSSScanCellRef(FText, q, last)) FailAt("Malformed range", q);
        FPos = q;
        range = true;
      } else {
        // Peek may have stepped over blanks; the position goes back to just after the cell.
        FPos = afterFirst;
      }
      // Page 0 means the formula's own page, which Inserted and Deleted replace by their host
      // argument.
      Integer page = 0;
      if (hasPage) {
        page = FPages.PageIdByName(pageName);
        // An unknown page does not fail the parse: the whole reference, range included, becomes
        // the error value #REF!.
        if (page == 0) {
          TcxSSNode n;
          n.Kind = TcxSSNodeKind::Error;
          n.Error = TcxSSError::Ref;
          return Add(std::move(n));
        }
      }
      return RefNode(page, first, range ? &last : nullptr);
    }
    if (hasPage) FailAt("Malformed reference", FPos);
    // "$" is no name character, so without this check the loop below would collect an empty name.
    if (FText[FPos] == u'$') Fail("Malformed reference");
    while (FPos < FText.size() && IsNameChar(FText[FPos])) ++FPos;
    // Names are stored in upper case, so "sum(A1)" prints as "SUM(A1)".
    const WideString name = WideUpperCase(FText.substr(start, FPos - start));
    if (Peek(u'(')) {
      ++FPos;
      TcxSSNode call;
      call.Kind = TcxSSNodeKind::Call;
      call.Text = name;
      if (Peek(u')')) {
        ++FPos;
        return Add(std::move(call));
      }
      for (;;) {
        SkipBlanks();
        // An omitted argument gets a node, so positions stay right: IF(A1,,2) has three children
        // with the middle one Missing, and F(1,) has two. Only F() has none, handled above.
        if (FPos < FText.size() && (FText[FPos] == u',' || FText[FPos] == u')')) {
          TcxSSNode missing;
          missing.Kind = TcxSSNodeKind::Missing;
          call.Children.push_back(Add(std::move(missing)));
        } else {
          call.Children.push_back(Comparison());
        }
        if (Peek(u',')) {
          ++FPos;
          continue;
        }
        if (Peek(u')')) {
          ++FPos;
          break;
        }
        Fail("',' or ')' expected");
      }
      return Add(std::move(call));
    }
    TcxSSNode n;
    // Reached only without an opening parenthesis; TRUE() has already become a call.
    if (name == u"TRUE" || name == u"FALSE") {
      n.Kind = TcxSSNodeKind::Boolean;
      n.Number = name == u"TRUE" ? 1 : 0;
    } else {
      n.Kind = TcxSSNodeKind::Name;
      n.Text = name;
    }
    return Add(std::move(n));
  }
};

const char16_t* OperatorText(TcxSSOperator op) {
  switch (op) {
    case TcxSSOperator::Add: return u"+";
    case TcxSSOperator::Subtract: return u"-";
    case TcxSSOperator::Multiply: return u"*";
    case TcxSSOperator::Divide: return u"/";
    case TcxSSOperator::Power: return u"^";
    case TcxSSOperator::Concat: return u"&";
    case TcxSSOperator::Equal: return u"=";
    case TcxSSOperator::NotEqual: return u"<>";
    case TcxSSOperator::Less: return u"<";
    case TcxSSOperator::Greater: return u">";
    case TcxSSOperator::LessEqual: return u"<=";
    case TcxSSOperator::GreaterEqual: return u">=";
    case TcxSSOperator::Negate: return u"-";
    case TcxSSOperator::Plus: return u"+";
    case TcxSSOperator::Percent: return u"%";
    case TcxSSOperator::None: break;
  }
  return u"";
}

// Walks the tree depth first and appends to out. Grouping shows only through Paren nodes: a
// product whose left child is the bare sum 1+2 would print as 1+2*3, so whoever builds nodes other
// than by parsing must supply them.
void Print(const TcxSSFormula& f, Integer index, const TcxSSPageNames& pages, WideString& out) {
  const TcxSSNode& n = f.Node(index);
  switch (n.Kind) {
    case TcxSSNodeKind::Number:
      // A number without a kept spelling is formatted with "." whatever the user's settings,
      // because the parser accepts no other decimal separator.
      out += n.Text.empty() ? AnsiToWide(FloatToStr(n.Number, [] {
        TFormatSettings s = DefaultFormatSettings();
        s.DecimalSeparator = '.';
        return s;
      }())) : n.Text;
      break;
    case TcxSSNodeKind::Text:
      out += u'"';
      for (WideChar c : n.Text) {
        if (c == u'"') out += u'"';
        out += c;
      }
      out += u'"';
      break;
    case TcxSSNodeKind::Boolean: out += n.Number != 0 ? u"TRUE" : u"FALSE"; break;
    case TcxSSNodeKind::Error: out += cxSSErrorText(n.Error); break;
    case TcxSSNodeKind::Reference:
    case TcxSSNodeKind::Range: {
      if (n.Page != 0) {
        WideString name;
        // When the page id no longer has a name, "#REF!" replaces the whole reference, cell part
        // included.
        if (!pages.PageNameById(n.Page, name)) {
          out += u"#REF!";
          break;
        }
        out += cxSSPageQualifier(name);
      }
      out += cxSSCellRefText(n.First);
      if (n.Kind == TcxSSNodeKind::Range) {
        out += cxSSRangeSeparator;
        out += cxSSCellRefText(n.Last);
      }
      break;
    }
    case TcxSSNodeKind::Name: out += n.Text; break;
    case TcxSSNodeKind::Missing: break;
    case TcxSSNodeKind::Unary:
      if (n.Op == TcxSSOperator::Percent) {
        Print(f, n.Children[0], pages, out);
        out += u'%';
      } else {
        out += OperatorText(n.Op);
        Print(f, n.Children[0], pages, out);
      }
      break;
    case TcxSSNodeKind::Binary:
      Print(f, n.Children[0], pages, out);
      out += OperatorText(n.Op);
      Print(f, n.Children[1], pages, out);
      break;
    case TcxSSNodeKind::Paren:
      out += u'(';
      Print(f, n.Children[0], pages, out);
      out += u')';
      break;
    case TcxSSNodeKind::Call:
      out += n.Text;
      out += u'(';
      for (std::size_t i = 0; i < n.Children.size(); ++i) {
        if (i > 0) out += u',';
        Print(f, n.Children[i], pages, out);
      }
      out += u')';
      break;
  }
}

// Applies Change to every reference node; Change answers false to turn the
// node into "#REF!". nullptr comes back when nothing changed.
TcxSSFormulaPtr Rewrite(const TcxSSFormula& f, const std::function<bool(TcxSSNode&)>& change) {
  // Changes go into a copy, so other holders of this formula are unaffected. Nodes are replaced in
  // place and none is removed, which keeps child indexes and the root valid.
  std::vector<TcxSSNode> nodes = f.Nodes();
  bool changed = false;
  for (TcxSSNode& n : nodes) {
    if (n.Kind != TcxSSNodeKind::Reference && n.Kind != TcxSSNodeKind::Range) continue;
    const TcxSSNode before = n;
    if (!change(n)) {
      // Resetting the node also discards whatever Change had half altered before it answered
      // false.
      n = TcxSSNode();
      n.Kind = TcxSSNodeKind::Error;
      n.Error = TcxSSError::Ref;
      changed = true;
    } else if (n.First != before.First || n.Last != before.Last) {
      changed = true;
    }
  }
  if (!changed) return nullptr;
  return TcxSSFormula::FromNodes(std::move(nodes), f.Root());
}

// Lets Inserted and Deleted share one body for rows and columns; Limit gives the matching highest
// coordinate.
Integer& Coord(TcxSSCellRef& r, bool columns) { return columns ? r.Col : r.Row; }
Integer Limit(bool columns) { return columns ? cxSSMaxCol : cxSSMaxRow; }

}  // namespace

TcxSSFormulaPtr TcxSSFormula::Parse(const WideString& text, const TcxSSPageNames& pages) {
  TParser parser(text, pages);
  const Integer root = parser.ParseAll();
  return FromNodes(std::move(parser.Nodes), root);
}

TcxSSFormulaPtr TcxSSFormula::FromNodes(std::vector<TcxSSNode> nodes, Integer root) {
  // Nodes come children first, as the parser makes them; a reader of stored
  // tokens that breaks the order, or nests too deeply, is refused here so
  // that the evaluator never meets a loop or an index out of range.
  std::vector<Integer> depth(nodes.size(), 1);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    for (Integer child : nodes[i].Children) {
      // Demanding that a child precede its parent rules out cycles and self-reference, and means
      // depth[child] is already final when it is used.
      if (child < 0 || static_cast<std::size_t>(child) >= i)
        throw EcxSSFormulaError("The formula's tokens are out of order", 1);
      depth[i] = std::max(depth[i], depth[child] + 1);
      if (depth[i] > cxSSMaxFormulaDepth) throw EcxSSFormulaError("The formula is nested too deeply", 1);
    }
  if (nodes.empty() || root < 0 || static_cast<std::size_t>(root) >= nodes.size())
    throw EcxSSFormulaError("The formula has no tokens", 1);
  auto f = std::make_shared<TcxSSFormula>();
  f->FNodes = std::move(nodes);
  f->FRoot = root;
  return f;
}

// Keeps the tokens as bytes and shows the given text through a single Name node. With no reference
// node in it, Inserted, Deleted and Offset return nullptr for such a formula.
TcxSSFormulaPtr TcxSSFormula::FromStoredTokens(std::vector<Byte> tokens, const WideString& shown) {
  TcxSSNode name;
  name.Kind = TcxSSNodeKind::Name;
  name.Text = shown;
  auto f = std::make_shared<TcxSSFormula>();
  f->FNodes.push_back(std::move(name));
  f->FStoredTokens = std::move(tokens);
  return f;
}

WideString TcxSSFormula::Text(const TcxSSPageNames& pages) const {
  WideString out = u"=";
  if (!FNodes.empty()) Print(*this, FRoot, pages, out);
  return out;
}

// Shifts what lies at or after the insertion; absolute marks play no part, since the cells
// themselves move. With 2 rows inserted at 3, a range over rows 2 to 5 grows to 2 to 7, and one
// over 3 to 5 moves to 5 to 7.
TcxSSFormulaPtr TcxSSFormula::Inserted(Integer host, Integer target, bool columns, Integer at,
                                       Integer count) const {
  return Rewrite(*this, [&](TcxSSNode& n) {
    if ((n.Page == 0 ? host : n.Page) != target) return true;
    Integer& first = Coord(n.First, columns);
    Integer& last = Coord(n.Last, columns);
    if (first >= at) first += count;
    if (last >= at) last += count;
    // A range pushed over the edge is cut at the last row or column and is lost only when its
    // first corner passes it too; a single cell pushed over becomes #REF!.
    if (n.Kind == TcxSSNodeKind::Range && last > Limit(columns)) last = Limit(columns);
    return first <= Limit(columns) && last <= Limit(columns);
  });
}

TcxSSFormulaPtr TcxSSFormula::Deleted(Integer host, Integer target, bool columns, Integer at,
                                      Integer count) const {
  const Integer end = at + count;  // first kept coordinate after the deleted ones
  return Rewrite(*this, [&](TcxSSNode& n) {
    if ((n.Page == 0 ? host : n.Page) != target) return true;
    Integer& first = Coord(n.First, columns);
    Integer& last = Coord(n.Last, columns);
    if (n.Kind == TcxSSNodeKind::Reference) {
      // A single cell is lost when it was itself deleted, and moves up by count when it lies
      // behind the gap.
      if (first >= at && first < end) return false;
      if (first >= end) first -= count;
      last = first;
      return true;
    }
    // A corner inside the deleted part moves to the nearest kept cell within the range. Deleting 3
    // at 4 turns 2 to 8 into 2 to 5, and 4 to 8 into 4 to 5. A range of 4 to 6 gives first 4 and
    // last 3, which means nothing is left.
    const Integer newFirst = first < at ? first : (first >= end ? first - count : at);
    const Integer newLast = last < at ? last : (last >= end ? last - count : at - 1);
    if (newLast < newFirst) return false;
    first = newFirst;
    last = newLast;
    return true;
  });
}

TcxSSFormulaPtr TcxSSFormula::Offset(Integer dRow, Integer dCol) const {
  return Rewrite(*this, [&](TcxSSNode& n) {
    // Only the parts without an absolute mark move, on whatever page the reference names: A$1
    // moved by 2 rows and 1 column becomes B$1. One corner leaving the sheet turns the whole
    // reference into #REF!.
    for (TcxSSCellRef* r : {&n.First, &n.Last}) {
      if (!r->RowAbsolute) r->Row += dRow;
      if (!r->ColAbsolute) r->Col += dCol;
      if (r->Row < 0 || r->Row > cxSSMaxRow || r->Col < 0 || r->Col > cxSSMaxCol) return false;
    }
    return true;
  });
}
