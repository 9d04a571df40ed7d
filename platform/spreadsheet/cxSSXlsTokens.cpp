/*
 * Converts formulas between the model's node tree and the token list of the file, in which
 * operands stand before their operator. EncodeFormula walks the tree from its root and writes
 * children first; DecodeFormula reads the tokens with a stack of node indices and builds the tree
 * again. A list with tokens the model cannot express is kept as raw bytes, and EncodeFormula later
 * writes those bytes back unchanged. References to other pages go through a callback in both
 * directions, since the file names a page by an index into its own table.
 */
#include "platform/spreadsheet/cxSSXlsTokens.h"

#include <cmath>

#include "platform/rtl/Strings.h"
#include "platform/spreadsheet/cxSSFunctions.h"

namespace cxSSXls {

// The name given to formulas whose tokens are kept as raw bytes.
const char16_t* const kKeptTokensName = u"_KEPT_TOKENS";

namespace {

// Token numbers (the reference and value classes add 0x20 or 0x40).
enum : Byte {
  tExp = 0x01, tTbl = 0x02, tAdd = 0x03, tSub = 0x04, tMul = 0x05, tDiv = 0x06, tPower = 0x07,
  tConcat = 0x08, tLT = 0x09, tLE = 0x0A, tEQ = 0x0B, tGE = 0x0C, tGT = 0x0D, tNE = 0x0E,
  tIsect = 0x0F, tUnion = 0x10, tRange = 0x11, tUplus = 0x12, tUminus = 0x13, tPercent = 0x14,
  tParen = 0x15, tMissArg = 0x16, tStr = 0x17, tExtended = 0x18, tAttr = 0x19, tErr = 0x1C,
  tBool = 0x1D, tInt = 0x1E, tNum = 0x1F,
  tArray = 0x20, tFunc = 0x21, tFuncVar = 0x22, tName = 0x23, tRef = 0x24, tArea = 0x25,
  tMemArea = 0x26, tMemErr = 0x27, tMemNoMem = 0x28, tMemFunc = 0x29, tRefErr = 0x2A,
  tAreaErr = 0x2B, tRefN = 0x2C, tAreaN = 0x2D, tMemAreaN = 0x2E, tMemNoMemN = 0x2F,
  tNameX = 0x39, tRef3d = 0x3A, tArea3d = 0x3B, tRefErr3d = 0x3C, tAreaErr3d = 0x3D,
};
// Added to a token number from 0x20 up: tRef is 0x24 as a reference and 0x44 as a value.
constexpr Byte kClassRef = 0x00, kClassValue = 0x20;

// Bits of the byte after tAttr. The encoder writes the volatile, if and goto forms; the decoder
// acts on choose and sum and passes over the others.
enum : Byte { attrVolatile = 0x01, attrIf = 0x02, attrChoose = 0x04, attrGoto = 0x08, attrSum = 0x10,
              attrBaxcel = 0x20, attrSpace = 0x40 };

// Functions of the file form the model has no handler for: a formula using
// them keeps its name and arguments and gives "#NAME?" when recalculated.
// Arguments -1: any number (tFuncVar).
struct TFileFunction {
  Integer Number;
  const char16_t* Name;
  Integer Arguments;
};
// Consulted after the model's own functions. A count of 0 or more means the function is written as
// tFunc, which carries no argument count, so the decoder relies on the number given here: a wrong
// one would make it pop the wrong operands. MOD, for example, is written as 0x41, 39, 0 after its
// two arguments.
constexpr TFileFunction kFileFunctions[] = {
    {0, u"COUNT", -1}, {1, u"IF", -1}, {2, u"ISNA", 1}, {3, u"ISERROR", 1}, {4, u"SUM", -1},
    {5, u"AVERAGE", -1}, {6, u"MIN", -1}, {7, u"MAX", -1}, {8, u"ROW", -1}, {9, u"COLUMN", -1},
    {10, u"NA", 0}, {11, u"NPV", -1}, {12, u"STDEV", -1}, {15, u"SIN", 1}, {16, u"COS", 1},
    {17, u"TAN", 1}, {18, u"ATAN", 1}, {19, u"PI", 0}, {20, u"SQRT", 1}, {21, u"EXP", 1},
    {22, u"LN", 1}, {23, u"LOG10", 1}, {24, u"ABS", 1}, {25, u"INT", 1}, {26, u"SIGN", 1},
    {27, u"ROUND", 2}, {28, u"LOOKUP", -1}, {29, u"INDEX", -1}, {30, u"REPT", 2}, {31, u"MID", 3},
    {32, u"LEN", 1}, {33, u"VALUE", 1}, {34, u"TRUE", 0}, {35, u"FALSE", 0}, {36, u"AND", -1},
    {37, u"OR", -1}, {38, u"NOT", 1}, {39, u"MOD", 2}, {48, u"TEXT", 2}, {63, u"RAND", 0},
    {64, u"MATCH", -1}, {65, u"DATE", 3}, {66, u"TIME", 3}, {67, u"DAY", 1}, {68, u"MONTH", 1},
    {69, u"YEAR", 1}, {70, u"WEEKDAY", -1}, {71, u"HOUR", 1}, {72, u"MINUTE", 1}, {73, u"SECOND", 1},
    {74, u"NOW", 0}, {101, u"HLOOKUP", -1}, {102, u"VLOOKUP", -1}, {109, u"LOG", -1},
    {111, u"CHAR", 1}, {112, u"LOWER", 1}, {113, u"UPPER", 1}, {115, u"LEFT", -1},
    {116, u"RIGHT", -1}, {117, u"EXACT", 2}, {118, u"TRIM", 1}, {129, u"ISBLANK", 1},
    {169, u"COUNTA", -1}, {212, u"ROUNDUP", 2}, {213, u"ROUNDDOWN", 2}, {221, u"TODAY", 0},
    {228, u"SUMPRODUCT", -1}, {336, u"CONCATENATE", -1}, {337, u"POWER", 2}, {345, u"SUMIF", -1},
    {346, u"COUNTIF", 2},
};

const TFileFunction* FileFunctionByName(const WideString& name) {
  for (const auto& f : kFileFunctions)
    if (name == f.Name) return &f;
  return nullptr;
}
const TFileFunction* FileFunctionByNumber(Integer number) {
  for (const auto& f : kFileFunctions)
    if (number == f.Number) return &f;
  return nullptr;
}

// A formula that calls one of these gets the volatile mark at the front of its tokens.
bool IsVolatileName(const WideString& name) { return name == u"NOW" || name == u"TODAY" || name == u"RAND"; }

// ---- writing ----------------------------------------------------------------

class TEncoder {
public:
  TEncoder(const TcxSSFormula& f, const std::function<Integer(Integer)>& xtiOfPage) : F(f), XtiOfPage(xtiOfPage) {}
  TBytesOut Out;
  bool Ok = true;
  bool Volatile = false;

  // Writes the children first, then the node's own token. asArgument matters for references alone:
  // directly under a function they get the reference class, and under an operator, parentheses or
  // at the root the value class.
  void Node(Integer index, bool asArgument) {
    if (!Ok) return;
    const TcxSSNode& n = F.Node(index);
    using K = TcxSSNodeKind;
    switch (n.Kind) {
      case K::Number: Number(n.Number); break;
      case K::Text: Text(n.Text); break;
      case K::Boolean: Out.U8(tBool); Out.U8(n.Number != 0 ? 1 : 0); break;
      case K::Error: Out.U8(tErr); Out.U8(static_cast<Byte>(n.Error)); break;
      case K::Reference:
      case K::Range: Reference(n, asArgument); break;
      // No token is written for a name, so the whole formula counts as not encodable.
      case K::Name: Ok = false; break;
      case K::Missing: Out.U8(tMissArg); break;
      // Order is already fixed by the token sequence; this token is there so that the parentheses
      // survive reading the file again.
      case K::Paren: Node(n.Children[0], false); Out.U8(tParen); break;
      case K::Unary:
        Node(n.Children[0], false);
        Out.U8(n.Op == TcxSSOperator::Negate ? tUminus : n.Op == TcxSSOperator::Plus ? tUplus : tPercent);
        break;
      case K::Binary:
        Node(n.Children[0], false);
        Node(n.Children[1], false);
        Out.U8(BinaryToken(n.Op));
        break;
      case K::Call: Call(n); break;
    }
  }

private:
  const TcxSSFormula& F;
  const std::function<Integer(Integer)>& XtiOfPage;

  static Byte BinaryToken(TcxSSOperator op) {
    switch (op) {
      case TcxSSOperator::Add: return tAdd;
      case TcxSSOperator::Subtract: return tSub;
      case TcxSSOperator::Multiply: return tMul;
      case TcxSSOperator::Divide: return tDiv;
      case TcxSSOperator::Power: return tPower;
      case TcxSSOperator::Concat: return tConcat;
      case TcxSSOperator::Equal: return tEQ;
      case TcxSSOperator::NotEqual: return tNE;
      case TcxSSOperator::Less: return tLT;
      case TcxSSOperator::Greater: return tGT;
      case TcxSSOperator::LessEqual: return tLE;
      case TcxSSOperator::GreaterEqual: return tGE;
      default: return tAdd;
    }
  }

  void Number(Double v) {
    // Whole numbers from 0 to 65535 fit the 3-byte tInt, and the rest take the 9-byte tNum.
    // Negative zero passes v >= 0, so signbit sends it to tNum, where its sign is kept.
    if (v >= 0 && v <= 65535 && v == std::floor(v) && !std::signbit(v)) {
      Out.U8(tInt);
      Out.U16(static_cast<Integer>(v));
    } else {
      Out.U8(tNum);
      Out.F64(v);
    }
  }

  // One tStr holds at most 255 characters; longer literals are stored as
  // pieces joined with "&", which gives the same text.
  void Text(const WideString& s) {
    std::size_t at = 0;
    bool first = true;
    // The body runs at least once, so an empty text still gives a tStr of length 0. A text of 300
    // characters gives a piece of 255, a piece of 45 and then tConcat.
    do {
      const WideString piece = s.substr(at, 255);
      at += piece.size();
      // The width is chosen for each piece: one character above 0xFF makes the whole piece two
      // bytes per character.
      bool narrow = true;
      for (char16_t c : piece)
        if (c > 0xFF) narrow = false;
      Out.U8(tStr);
      Out.U8(static_cast<Integer>(piece.size()));
      Out.U8(narrow ? 0 : 1);
      for (char16_t c : piece) narrow ? Out.U8(c) : Out.U16(c);
      if (!first) Out.U8(tConcat);
      first = false;
    } while (at < s.size());
  }

  // The two top bits mark what is relative, the reverse of the model's flags: column 2 with both
  // parts relative gives 0xC002, with both absolute 0x0002. Ref in the decoder undoes this.
  static Integer ColumnField(const TcxSSCellRef& r) {
    return (r.Col & 0x3FFF) | (r.ColAbsolute ? 0 : 0x4000) | (r.RowAbsolute ? 0 : 0x8000);
  }

  // Writes the token, the table index if another page is named, then rows before columns; an area
  // has both rows first and then both columns.
  void Reference(const TcxSSNode& n, bool asArgument) {
    const Byte cls = asArgument ? kClassRef : kClassValue;
    const bool area = n.Kind == TcxSSNodeKind::Range;
    if (n.Page != 0) {
      const Integer xti = XtiOfPage(n.Page);
      // A page with no index in the file's table becomes an error token, so the rest of the
      // formula can still be written.
      if (xti < 0) {
        Out.U8(tErr);
        Out.U8(static_cast<Byte>(TcxSSError::Ref));
        return;
      }
      Out.U8((area ? tArea3d : tRef3d) + cls);
      Out.U16(xti);
    } else {
      Out.U8((area ? tArea : tRef) + cls);
    }
    if (area) {
      Out.U16(n.First.Row);
      Out.U16(n.Last.Row);
      Out.U16(ColumnField(n.First));
      Out.U16(ColumnField(n.Last));
    } else {
      Out.U16(n.First.Row);
      Out.U16(ColumnField(n.First));
    }
  }

  // Finds the file's number for the function and writes the arguments, then the function token. An
  // unknown name, more than 30 arguments, or a count that differs from a fixed one makes the
  // formula not encodable. The count must match because tFunc does not store it.
  void Call(const TcxSSNode& n) {
    Integer number = -1;
    bool fixed = false;
    if (const TcxSSFunctionInfo* info = cxSSFindFunction(n.Text)) {
      number = info->Number;
      fixed = info->BuiltIn != TcxSSBuiltIn::None && info->MinArguments == info->MaxArguments;
    } else if (const TFileFunction* f = FileFunctionByName(n.Text)) {
      number = f->Number;
      fixed = f->Arguments >= 0;
    }
    const Integer count = static_cast<Integer>(n.Children.size());
    if (number < 0 || count > 30 || (fixed && number >= 0 && count != ArgumentsOf(n.Text, count))) {
      Ok = false;
      return;
    }
    if (IsVolatileName(n.Text)) Volatile = true;
    if (n.Text == u"IF" && count >= 2) {
      If(n, number);
      return;
    }
    for (Integer child : n.Children) Node(child, true);
    Function(number, count, fixed);
  }

  // Called for functions with a fixed count, where the model's minimum and maximum are equal, so
  // the minimum is the count.
  static Integer ArgumentsOf(const WideString& name, Integer count) {
    if (const TcxSSFunctionInfo* info = cxSSFindFunction(name)) return info->MinArguments;
    if (const TFileFunction* f = FileFunctionByName(name)) return f->Arguments;
    return count;
  }

  // tFunc takes 3 bytes and leaves the count to the reader's tables; tFuncVar takes 4 and states
  // it.
  void Function(Integer number, Integer count, bool fixed) {
    if (fixed) {
      Out.U8(tFunc + kClassValue);
      Out.U16(number);
    } else {
      Out.U8(tFuncVar + kClassValue);
      Out.U8(count);
      Out.U16(number);
    }
  }

  // IF with the jumps the file form's own evaluator takes: after the
  // condition a jump past the true part, after each part a jump to the end.
  void If(const TcxSSNode& n, Integer number) {
    // The jump operands are written as 0 and filled in once the sizes are known. For IF(A1,1,2)
    // the condition takes bytes 0 to 4, the if jump 5 to 8, the true part 9 to 11, its goto 12 to
    // 15, the false part 16 to 18, its goto 19 to 22 and the function 23 to 26. The if operand is
    // then 16 - 9 = 7, and the gotos get 27 - 16 - 1 = 10 and 27 - 23 - 1 = 3. The distances are
    // relative, so a volatile token put in front later does not disturb them.
    const Integer count = static_cast<Integer>(n.Children.size());
    Node(n.Children[0], true);
    const std::size_t ifAt = Out.Size();
    Out.U8(tAttr); Out.U8(attrIf); Out.U16(0);
    Node(n.Children[1], true);
    std::vector<std::size_t> gotos;
    gotos.push_back(Out.Size());
    Out.U8(tAttr); Out.U8(attrGoto); Out.U16(0);
    Out.SetU16(ifAt + 2, static_cast<Integer>(Out.Size() - (ifAt + 4)));
    if (count == 3) {
      Node(n.Children[2], true);
      gotos.push_back(Out.Size());
      Out.U8(tAttr); Out.U8(attrGoto); Out.U16(0);
    }
    Function(number, count, false);
    // A jump's operand is the bytes to skip from its end minus one.
    for (std::size_t g : gotos) Out.SetU16(g + 2, static_cast<Integer>(Out.Size() - (g + 4) - 1));
  }
};

// ---- reading ----------------------------------------------------------------

class TDecoder {
public:
  TDecoder(TBytesIn& in, std::size_t end, const std::function<Integer(Integer)>& pageOfXti)
      : In(in), End(end), PageOfXti(pageOfXti) {}
  std::vector<TcxSSNode> Nodes;
  std::vector<Integer> Stack;
  bool Unsupported = false;
  bool Shared = false;

  void Run() {
    while (In.Pos() < End && !Unsupported && !Shared) Token();
    // A list left early has operands still waiting on the stack, so the checks below apply only to
    // one read to its end.
    if (Unsupported || Shared) return;
    if (In.Pos() != End) Fail("A formula's last token runs past its token list");
    // More than one entry means operands that no operator joined; an empty list leaves none and
    // fails here as well.
    if (Stack.size() != 1) Fail("A formula's tokens do not make one expression");
  }

private:
  TBytesIn& In;
  std::size_t End;
  const std::function<Integer(Integer)>& PageOfXti;

  [[noreturn]] void Fail(const char* message) { throw EcxSSReadError(message, In.Offset()); }
  // Checks against the end of the token list and not of the record, since other data may follow
  // the list there.
  void Need(std::size_t n) {
    if (In.Pos() + n > End) Fail("A formula's token list is cut short");
  }
  Integer Push(TcxSSNode n) {
    Nodes.push_back(std::move(n));
    Stack.push_back(static_cast<Integer>(Nodes.size() - 1));
    return Stack.back();
  }
  Integer Pop() {
    if (Stack.empty()) Fail("A formula's operator lacks its operands");
    const Integer v = Stack.back();
    Stack.pop_back();
    return v;
  }
  // The last operand is on top of the stack, so the children are filled from the back: for 5 3
  // tSub the 3 goes to Children[1] and the 5 to Children[0].
  void Operator(TcxSSNodeKind kind, TcxSSOperator op, Integer operands) {
    TcxSSNode n;
    n.Kind = kind;
    n.Op = op;
    n.Children.resize(operands);
    for (Integer i = operands - 1; i >= 0; --i) n.Children[i] = Pop();
    Push(std::move(n));
  }
  // The column is the low byte, and a set top bit means relative: 0xC002 is column 2 with row and
  // column both relative.
  static TcxSSCellRef Ref(Integer row, Integer colField) {
    TcxSSCellRef r;
    r.Row = row;
    r.Col = colField & 0xFF;
    r.ColAbsolute = (colField & 0x4000) == 0;
    r.RowAbsolute = (colField & 0x8000) == 0;
    return r;
  }
  // For tokens that have no node. The bounds check still tells a list cut short, which is a fault,
  // from one that is merely kept whole.
  void Skip(std::size_t n) {
    Need(n);
    In.Skip(n);
    Unsupported = true;
  }
  // A number found in neither table keeps the list whole. Otherwise the arguments are popped from
  // last to first, and Pop fails if there are too few.
  void Call(Integer number, Integer count) {
    WideString name;
    if (const TcxSSFunctionInfo* info = cxSSFindFunctionByNumber(number)) name = info->Name;
    else if (const TFileFunction* f = FileFunctionByNumber(number)) name = f->Name;
    else {
      Unsupported = true;
      return;
    }
    TcxSSNode n;
    n.Kind = TcxSSNodeKind::Call;
    n.Text = name;
    n.Children.resize(count);
    for (Integer i = count - 1; i >= 0; --i) n.Children[i] = Pop();
    Push(std::move(n));
  }

  void Token() {
    Need(1);
    const Integer ptg = In.U8();
    using K = TcxSSNodeKind;
    using O = TcxSSOperator;
    switch (ptg) {
      // The cell's tokens stand elsewhere, in a shared or array formula's record. DecodeFormula
      // reports this through its shared flag and gives no formula.
      case tExp: Need(4); Shared = true; return;
      case tTbl: Skip(4); return;
      case tAdd: Operator(K::Binary, O::Add, 2); return;
      case tSub: Operator(K::Binary, O::Subtract, 2); return;
      case tMul: Operator(K::Binary, O::Multiply, 2); return;
      case tDiv: Operator(K::Binary, O::Divide, 2); return;
      case tPower: Operator(K::Binary, O::Power, 2); return;
      case tConcat: Operator(K::Binary, O::Concat, 2); return;
      case tLT: Operator(K::Binary, O::Less, 2); return;
      case tLE: Operator(K::Binary, O::LessEqual, 2); return;
      case tEQ: Operator(K::Binary, O::Equal, 2); return;
      case tGE: Operator(K::Binary, O::GreaterEqual, 2); return;
      case tGT: Operator(K::Binary, O::Greater, 2); return;
      case tNE: Operator(K::Binary, O::NotEqual, 2); return;
      // The model's operators have no counterpart for these three, so the list is kept whole.
      case tIsect: case tUnion: case tRange: Unsupported = true; return;
      case tUplus: Operator(K::Unary, O::Plus, 1); return;
      case tUminus: Operator(K::Unary, O::Negate, 1); return;
      case tPercent: Operator(K::Unary, O::Percent, 1); return;
      case tParen: Operator(K::Paren, O::None, 1); return;
      case tMissArg: { TcxSSNode n; n.Kind = K::Missing; Push(n); return; }
      case tStr: {
        Need(2);
        const Integer cch = In.U8();
        const Integer flags = In.U8();
        const bool wide = flags & 1;
        Need(static_cast<std::size_t>(cch) * (wide ? 2 : 1));
        TcxSSNode n;
        n.Kind = K::Text;
        for (Integer i = 0; i < cch; ++i) n.Text += static_cast<char16_t>(wide ? In.U16() : In.U8());
        Push(std::move(n));
        return;
      }
      // The jumps and the volatile mark need no node: all parts of an IF are in the list anyway,
      // its function token carries the count, and EncodeFormula works out jumps and mark afresh
      // from the tree.
      case tAttr: {
        Need(3);
        const Integer kind = In.U8();
        const Integer w = In.U16();
        if (kind & attrChoose) {
          // A choose token is followed by w + 1 jump offsets of two bytes each: w = 3 skips 8
          // bytes.
          Need(static_cast<std::size_t>(w + 1) * 2);
          In.Skip(static_cast<std::size_t>(w + 1) * 2);
        }
        // The short form of SUM with one argument, turned into an ordinary call of function 4.
        if (kind & attrSum) Call(4, 1);
        return;
      }
      case tErr: {
        Need(1);
        TcxSSNode n;
        n.Kind = K::Error;
        n.Error = static_cast<TcxSSError>(In.U8());
        switch (n.Error) {
          case TcxSSError::Null: case TcxSSError::DivZero: case TcxSSError::Value: case TcxSSError::Ref:
          case TcxSSError::Name: case TcxSSError::Num: case TcxSSError::NA: break;
          default: Fail("A formula holds an unknown error code");
        }
        Push(std::move(n));
        return;
      }
      case tBool: { Need(1); TcxSSNode n; n.Kind = K::Boolean; n.Number = In.U8() != 0 ? 1 : 0; Push(n); return; }
      case tInt: { Need(2); TcxSSNode n; n.Kind = K::Number; n.Number = In.U16(); Push(n); return; }
      case tNum: { Need(8); TcxSSNode n; n.Kind = K::Number; n.Number = In.F64(); Push(n); return; }
      default: break;
    }
    if (ptg < 0x20 || ptg > 0x7F) {
      Unsupported = true;  // no token the form knows: the list is kept whole
      return;
    }
    // Folds the three classes into one number: 0x24, 0x44 and 0x64 all become 0x24.
    const Integer base = (ptg & 0x1F) | 0x20;
    switch (base) {
      // The token has no argument count, so it comes from the model's function if that one has a
      // fixed count, else from kFileFunctions. With no fixed count in either, the list is kept
      // whole, because a guess would upset the stack.
      case tFunc: {
        Need(2);
        const Integer number = In.U16();
        Integer count = -1;
        if (const TcxSSFunctionInfo* info = cxSSFindFunctionByNumber(number))
          count = info->MinArguments == info->MaxArguments ? info->MinArguments : -1;
        if (count < 0)
          if (const TFileFunction* f = FileFunctionByNumber(number)) count = f->Arguments;
        if (count < 0) { Unsupported = true; return; }
        Call(number, count);
        return;
      }
      case tFuncVar: {
        Need(3);
        const Integer count = In.U8() & 0x7F;
        const Integer number = In.U16() & 0x7FFF;
        Call(number, count);
        return;
      }
      case tRef: {
        Need(4);
        const Integer row = In.U16();
        const Integer col = In.U16();
        TcxSSNode n;
        n.Kind = K::Reference;
        n.First = n.Last = Ref(row, col);
        Push(n);
        return;
      }
      case tArea: {
        Need(8);
        const Integer r1 = In.U16(), r2 = In.U16(), c1 = In.U16(), c2 = In.U16();
        Area(0, r1, r2, c1, c2, true);
        return;
      }
      case tRef3d: {
        Need(6);
        const Integer xti = In.U16();
        const Integer row = In.U16();
        const Integer col = In.U16();
        const Integer page = PageOfXti(xti);
        // An error node takes the place of the reference, so the stack stays balanced and the
        // other tokens are still decoded.
        if (page == 0) { RefError(); return; }
        TcxSSNode n;
        n.Kind = K::Reference;
        n.Page = page;
        n.First = n.Last = Ref(row, col);
        Push(n);
        return;
      }
      case tArea3d: {
        Need(10);
        const Integer xti = In.U16();
        const Integer r1 = In.U16(), r2 = In.U16(), c1 = In.U16(), c2 = In.U16();
        const Integer page = PageOfXti(xti);
        if (page == 0) { RefError(); return; }
        Area(page, r1, r2, c1, c2, true);
        return;
      }
      // The operands of a lost reference are passed over, and only the error itself is kept.
      case tRefErr: Need(4); In.Skip(4); RefError(); return;
      case tAreaErr: Need(8); In.Skip(8); RefError(); return;
      case tRefErr3d: Need(6); In.Skip(6); RefError(); return;
      case tAreaErr3d: Need(10); In.Skip(10); RefError(); return;
      case tArray: Skip(7); return;
      case tName: Skip(4); return;
      case tMemArea: case tMemErr: case tMemNoMem: Skip(6); return;
      case tMemFunc: case tMemAreaN: case tMemNoMemN: Skip(2); return;
      case tRefN: Skip(4); return;
      case tAreaN: Skip(8); return;
      case tNameX: Skip(6); return;
      default: Unsupported = true; return;
    }
  }

  void RefError() {
    TcxSSNode n;
    n.Kind = TcxSSNodeKind::Error;
    n.Error = TcxSSError::Ref;
    Push(n);
  }

  // Makes a Range node; page 0 means that the reference names no page.
  void Area(Integer page, Integer r1, Integer r2, Integer c1, Integer c2, bool) {
    TcxSSNode n;
    n.Kind = TcxSSNodeKind::Range;
    n.Page = page;
    n.First = Ref(r1, c1);
    n.Last = Ref(r2, c2);
    Push(n);
  }
};

}  // namespace

// Fills out with a 2-byte length and the tokens. When it returns false, out is empty.
bool EncodeFormula(const TcxSSFormula& formula, const std::function<Integer(Integer)>& xtiOfPage,
                   std::vector<Byte>& out) {
  out.clear();
  // Stored tokens were taken from the record with their length word in front, so they already have
  // the form returned here, and xtiOfPage is not asked.
  if (!formula.StoredTokens().empty()) {
    out = formula.StoredTokens();
    return true;
  }
  TEncoder e(formula, xtiOfPage);
  e.Node(formula.Root(), false);
  if (!e.Ok) return false;
  TBytesOut all;
  std::vector<Byte> body = std::move(e.Out.Data);
  // The mark must be the first token, but whether it is needed is known only after the whole tree
  // has been walked.
  if (e.Volatile) {
    std::vector<Byte> v = {tAttr, attrVolatile, 0, 0};
    body.insert(body.begin(), v.begin(), v.end());
  }
  // The record's fixed part takes 22 bytes of its 8224.
  if (body.size() > static_cast<std::size_t>(kMaxRecordData - 22)) return false;
  all.U16(static_cast<Integer>(body.size()));
  all.Bytes(body);
  out = std::move(all.Data);
  return true;
}

// Reads the length word and the tokens at the reader's position. The result is null only for a
// shared formula, and then shared is true and the reader stands somewhere inside the list.
TcxSSFormulaPtr DecodeFormula(TBytesIn& in, const std::function<Integer(Integer)>& pageOfXti, bool& shared) {
  const std::size_t start = in.Pos();
  const Integer cce = in.U16();
  if (static_cast<std::size_t>(cce) > in.Left())
    throw EcxSSReadError("A formula's token list is cut short", in.Offset());
  TDecoder d(in, in.Pos() + cce, pageOfXti);
  d.Run();
  shared = d.Shared;
  if (shared) return nullptr;
  // The copy goes back from the current position to start, so it takes in the length word, and
  // runs on to the end of the record.
  if (d.Unsupported) {
    // Kept whole, with what follows the list in the record (the data of
    // array and memory tokens).
    std::vector<Byte> kept(in.Here() - (in.Pos() - start), in.Here() + in.Left());
    // Moved only after the copy, whose bounds come from Here and Left.
    in.Skip(in.Left());
    return TcxSSFormula::FromStoredTokens(std::move(kept), kKeptTokensName);
  }
  // Nodes that the model refuses are reported as a read error with an offset, the same type as the
  // other faults raised here.
  try {
    return TcxSSFormula::FromNodes(std::move(d.Nodes), d.Stack.back());
  } catch (const EcxSSFormulaError& e) {
    throw EcxSSReadError(e.Message(), in.Offset());
  }
}

}  // namespace cxSSXls
