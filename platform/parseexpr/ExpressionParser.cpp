/*
 * Turns the text of an expression into a postfix program and runs that program on a stack of
 * doubles. TCompiler reads one token ahead with Next; its Parse methods call each other from the
 * loosest binding, ParseOr, down to ParsePrimary, and emit an operator after its operands.
 * AddExpression keeps the finished program under its index, and Evaluate and IsLogical work from
 * it without going back to the text. A rule that succeeds leaves exactly one more value on the
 * stack, which is why Evaluate can pop operands without testing for an empty stack.
 */
#include "platform/parseexpr/ExpressionParser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// The order matters: IsLogicalOp tests a range, so comparisons and logic must stay together from
// opLess to opNot.
enum TOp : Byte {
  opPush,
  opNeg,
  opAdd,
  opSub,
  opMul,
  opDiv,
  opPow,
  opLess,
  opLessEq,
  opGreater,
  opGreaterEq,
  opEqual,
  opNotEqual,
  opAnd,
  opOr,
  opNot,
  opCall,
};

bool IsLogicalOp(TOp Op) { return Op >= opLess && Op <= opNot; }

// The values double as indexes into FunctionList: ParsePrimary stores the index at which it found
// the name, and Call switches on it as a TFunc. A new function needs the same place in both lists.
enum TFunc : Byte {
  fnAbs,
  fnArccos,
  fnArcsin,
  fnArctan,
  fnCeil,
  fnFloor,
  fnCos,
  fnSin,
  fnTan,
  fnCosh,
  fnSinh,
  fnTanh,
  fnExp,
  fnFrac,
  fnHypot,
  fnLn,
  fnLog10,
  fnLog2,
  fnMax,
  fnMin,
  fnPi,
  fnPower,
  fnRound,
  fnSqr,
  fnSqrt,
  fnTrunc,
};

// The names stay in lower case because SameName folds only the text's side. An ArgCount above 2
// would overrun the args array in Evaluate.
const std::vector<TExpressionFunction> FunctionList = {
    {"abs", 1},   {"arccos", 1}, {"arcsin", 1}, {"arctan", 1}, {"ceil", 1},  {"floor", 1}, {"cos", 1},
    {"sin", 1},   {"tan", 1},    {"cosh", 1},   {"sinh", 1},   {"tanh", 1},  {"exp", 1},   {"frac", 1},
    {"hypot", 2}, {"ln", 1},     {"log10", 1},  {"log2", 1},   {"max", 2},   {"min", 2},   {"pi", 0},
    {"power", 2}, {"round", 1},  {"sqr", 1},    {"sqrt", 1},   {"trunc", 1},
};

char Lower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

bool SameName(const AnsiString& A, const char* B) {
  std::size_t i = 0;
  for (; i < A.size() && B[i] != '\0'; ++i)
    if (Lower(A[i]) != B[i]) return false;
  return i == A.size() && B[i] == '\0';
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsNameStart(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; }
bool IsNameChar(char C) { return IsNameStart(C) || IsDigit(C); }
bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// A token as an error message shows it: at most 20 characters, bytes
// outside printable ASCII as "\xNN".
AnsiString Shown(const AnsiString& Text) {
  AnsiString out;
  // The cut counts source bytes, so 20 escaped bytes still show as 80 characters.
  const std::size_t n = Text.size() < 20 ? Text.size() : 20;
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so that byte E9 prints as \xE9; a negative char would be widened and print as
    // \xFFFFFFE9.
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Offsets are kept from 0 and shown from 1.
AnsiString At(std::size_t Position) { return " at position " + std::to_string(Position + 1) + "."; }

enum TTokenKind { tkEnd, tkNumber, tkName, tkSymbol };

struct TToken {
  TTokenKind Kind = tkEnd;
  AnsiString Text;
  std::size_t Position = 0;
  Double Value = 0;
};

}  // namespace

// Func matters only to opCall and Value only to opPush; the other operations take their input from
// the stack alone.
struct TExpressionParser::TInstruction {
  TOp Op;
  Byte Func = 0;
  Double Value = 0;
};

namespace {

// Compiles one text. It holds the text by reference, so the string has to outlive the call of
// Compile.
class TCompiler {
public:
  explicit TCompiler(const AnsiString& Text) : FText(Text) {}

  TExpressionParser::TProgram Compile() {
    if (FText.size() > TExpressionParser::MaxLength)
      throw EParserError("The expression is longer than " + std::to_string(TExpressionParser::MaxLength) +
                         " characters.");
    Next();
    if (FToken.Kind == tkEnd) throw EParserError("The expression is empty.");
    ParseOr();
    // ParseOr stops at the first token it cannot use, so the second number of "1 2" or a stray ")"
    // is caught here.
    if (FToken.Kind != tkEnd) Unexpected();
    return std::move(FProgram);
  }

private:
  using TInstruction = TExpressionParser::TInstruction;

  void Emit(TOp Op, Byte Func = 0, Double Value = 0) { FProgram.push_back(TInstruction{Op, Func, Value}); }

  [[noreturn]] void Unexpected() const {
    if (FToken.Kind == tkEnd) throw EParserError("Unexpected end of the expression.");
    throw EParserError("Unexpected \"" + Shown(FToken.Text) + "\"" + At(FToken.Position));
  }

  // Replaces FToken by the next token and moves FPos past it. At the end of the text the token
  // stays tkEnd, positioned just after the last character.
  void Next() {
    const std::size_t n = FText.size();
    while (FPos < n && IsBlank(FText[FPos])) ++FPos;
    FToken = TToken{};
    FToken.Position = FPos;
    if (FPos >= n) return;
    const char c = FText[FPos];
    // A point starts a number only with a digit behind it: ".5" is a number, a lone "." an
    // unexpected character. "5." passes too, as the digits after the point are optional.
    if (IsDigit(c) || (c == '.' && FPos + 1 < n && IsDigit(FText[FPos + 1]))) {
      std::size_t end = FPos;
      while (end < n && IsDigit(FText[end])) ++end;
      if (end < n && FText[end] == '.') {
        ++end;
        while (end < n && IsDigit(FText[end])) ++end;
      }
      if (end < n && (FText[end] == 'e' || FText[end] == 'E')) {
        std::size_t exp = end + 1;
        if (exp < n && (FText[exp] == '+' || FText[exp] == '-')) ++exp;
        if (exp < n && IsDigit(FText[exp])) {
          while (exp < n && IsDigit(FText[exp])) ++exp;
          end = exp;
        } else {
          // "2e" or "2e+": an exponent without digits.
          end = exp;
          while (end < n && IsNameChar(FText[end])) ++end;
          throw EParserError("Invalid number \"" + Shown(FText.substr(FPos, end - FPos)) + "\"" + At(FPos));
        }
      }
      // A number runs straight into a name ("2x", "1.5.2" is caught as two
      // numbers by the grammar).
      if (end < n && IsNameChar(FText[end])) {
        std::size_t bad = end;
        while (bad < n && IsNameChar(FText[bad])) ++bad;
        throw EParserError("Invalid number \"" + Shown(FText.substr(FPos, bad - FPos)) + "\"" + At(FPos));
      }
      FToken.Kind = tkNumber;
      FToken.Text = FText.substr(FPos, end - FPos);
      FToken.Value = std::strtod(FToken.Text.c_str(), nullptr);
      // A literal such as 1e999 fails while parsing. This keeps every pushed constant finite,
      // which the arithmetic in Evaluate counts on.
      if (std::isinf(FToken.Value)) throw EOverflow("Floating point overflow");
      FPos = end;
      return;
    }
    if (IsNameStart(c)) {
      std::size_t end = FPos;
      while (end < n && IsNameChar(FText[end])) ++end;
      FToken.Kind = tkName;
      FToken.Text = FText.substr(FPos, end - FPos);
      FPos = end;
      return;
    }
    // Tried before the single characters, or "<=" would come out as the two tokens "<" and "=".
    static const char* const twoChar[] = {"<=", ">=", "<>"};
    for (const char* s : twoChar) {
      if (c == s[0] && FPos + 1 < n && FText[FPos + 1] == s[1]) {
        FToken.Kind = tkSymbol;
        FToken.Text = s;
        FPos += 2;
        return;
      }
    }
    if (AnsiString("+-*/^(),<>=").find(c) != AnsiString::npos) {
      FToken.Kind = tkSymbol;
      FToken.Text = AnsiString(1, c);
      ++FPos;
      return;
    }
    throw EParserError("Unexpected character \"" + Shown(AnsiString(1, c)) + "\"" + At(FPos));
  }

  bool IsSymbol(const char* S) const { return FToken.Kind == tkSymbol && FToken.Text == S; }
  bool IsWord(const char* S) const { return FToken.Kind == tkName && SameName(FToken.Text, S); }

  // Every rule that can recurse passes through here, so the nesting of the
  // text bounds the depth of the parser's own calls.
  class TDepth {
  public:
    // Signs, powers, brackets, calls and "not" share the one count, which is given back when the
    // rule returns. 64 open levels pass and the next one raises.
    explicit TDepth(TCompiler& C) : FC(C) {
      if (++FC.FDepth > TExpressionParser::MaxDepth)
        throw EParserError("The expression is nested deeper than " + std::to_string(TExpressionParser::MaxDepth) +
                           " levels.");
    }
    ~TDepth() { --FC.FDepth; }
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;

  private:
    TCompiler& FC;
  };

  // Operators are emitted after both sides: "1 or 0" becomes push 1, push 0, opOr.
  void ParseOr() {
    ParseAnd();
    while (IsWord("or")) {
      Next();
      ParseAnd();
      Emit(opOr);
    }
  }

  void ParseAnd() {
    ParseNot();
    while (IsWord("and")) {
      Next();
      ParseNot();
      Emit(opAnd);
    }
  }

  // Binds looser than a comparison, so "not 1 < 2" negates the result of 1 < 2 and gives 0.
  void ParseNot() {
    if (IsWord("not")) {
      TDepth depth(*this);
      Next();
      ParseNot();
      Emit(opNot);
      return;
    }
    ParseComparison();
  }

  // Takes one comparison at most. In "1 < 2 < 3" the second "<" is left to the callers, none of
  // which can use it, and is reported as unexpected; "(1 < 2) < 3" is accepted.
  void ParseComparison() {
    ParseSum();
    static const std::pair<const char*, TOp> ops[] = {{"<", opLess},   {"<=", opLessEq},  {">", opGreater},
                                                      {">=", opGreaterEq}, {"=", opEqual}, {"<>", opNotEqual}};
    for (const auto& [text, op] : ops) {
      if (IsSymbol(text)) {
        Next();
        ParseSum();
        Emit(op);
        return;
      }
    }
  }

  // Loops instead of recursing, so equal ranks group from the left: 10 - 4 - 3 becomes 10 4 - 3 -
  // and gives 3.
  void ParseSum() {
    ParseTerm();
    for (;;) {
      if (IsSymbol("+")) {
        Next();
        ParseTerm();
        Emit(opAdd);
      } else if (IsSymbol("-")) {
        Next();
        ParseTerm();
        Emit(opSub);
      } else {
        return;
      }
    }
  }

  void ParseTerm() {
    ParseUnary();
    for (;;) {
      if (IsSymbol("*")) {
        Next();
        ParseUnary();
        Emit(opMul);
      } else if (IsSymbol("/")) {
        Next();
        ParseUnary();
        Emit(opDiv);
      } else {
        return;
      }
    }
  }

  // The sign is taken before any "^" is looked for, so -2^2 squares first and negates last, giving
  // -4.
  void ParseUnary() {
    if (IsSymbol("-") || IsSymbol("+")) {
      TDepth depth(*this);
      // Read before Next, which replaces the token.
      const bool negate = IsSymbol("-");
      Next();
      ParseUnary();
      if (negate) Emit(opNeg);
      return;
    }
    ParsePrimary();
    if (IsSymbol("^")) {
      TDepth depth(*this);
      Next();
      // Going back to ParseUnary groups powers from the right, 2^3^2 being 2^9 = 512, and lets the
      // exponent have a sign, 2^-1 being 0.5.
      ParseUnary();
      Emit(opPow);
    }
  }

  void ParsePrimary() {
    if (FToken.Kind == tkNumber) {
      Emit(opPush, 0, FToken.Value);
      Next();
      return;
    }
    if (IsSymbol("(")) {
      TDepth depth(*this);
      Next();
      ParseOr();
      if (!IsSymbol(")")) MissingClose();
      Next();
      return;
    }
    // The three logic words are no names, so one standing where a value belongs is reported as
    // unexpected, not as unknown.
    if (FToken.Kind == tkName && !IsWord("and") && !IsWord("or") && !IsWord("not")) {
      const TToken name = FToken;
      std::size_t index = 0;
      while (index < FunctionList.size() && !SameName(name.Text, FunctionList[index].Name)) ++index;
      if (index == FunctionList.size())
        throw EParserError("Unknown name \"" + Shown(name.Text) + "\"" + At(name.Position));
      const TExpressionFunction& function = FunctionList[index];
      Next();
      Integer given = 0;
      // The bracket is optional: "pi" and "pi()" both count 0 arguments, while a bare "sin" fails
      // the count below.
      if (IsSymbol("(")) {
        TDepth depth(*this);
          Next();
        if (!IsSymbol(")")) {
          for (;;) {
            // Each argument is a full expression. After a comma one must follow, so "max(1,)"
            // fails at the ")".
            ParseOr();
            ++given;
            if (!IsSymbol(",")) break;
            Next();
          }
        }
        if (!IsSymbol(")")) MissingClose();
        Next();
      }
      // Evaluate pops ArgCount values without looking, so a wrong count must not get into the
      // program.
      if (given != function.ArgCount)
        throw EParserError("Function \"" + AnsiString(function.Name) + "\" takes " +
                           std::to_string(function.ArgCount) + " argument(s), not " + std::to_string(given) + ".");
      Emit(opCall, static_cast<Byte>(index));
      return;
    }
    Unexpected();
  }

  [[noreturn]] void MissingClose() const {
    // Where the text ends the bracket is missing; anything else there is
    // what stands in its place.
    if (FToken.Kind == tkEnd) throw EParserError("Missing \")\"" + At(FToken.Position));
    Unexpected();
  }

  const AnsiString& FText;
  std::size_t FPos = 0;
  TToken FToken;
  TExpressionParser::TProgram FProgram;
  Integer FDepth = 0;
};

// A result checked: not a number is an invalid operation, an infinity an
// overflow (the operands are always finite).
Double Checked(Double Value) {
  // For example, sqrt(-1) is not a number and raises EInvalidOp; exp(1000) is infinite and raises
  // EOverflow.
  if (std::isnan(Value)) throw EInvalidOp("Invalid floating point operation");
  if (std::isinf(Value)) throw EOverflow("Floating point overflow");
  return Value;
}

Double Power(Double Base, Double Exponent) {
  // std::pow would give an infinity here, which Checked would report as an overflow.
  if (Base == 0 && Exponent < 0) throw EZeroDivide("Division by zero");
  return Checked(std::pow(Base, Exponent));
}

Double Logarithm(Double X, Double (*Log)(Double)) {
  // Zero has to be stopped here: its logarithm is minus infinity, which Checked would call an
  // overflow.
  if (!(X > 0)) throw EInvalidOp("Invalid floating point operation");
  return Checked(Log(X));
}

// Args has two places whatever the function takes, unused ones being 0, so reading the first is
// valid even for pi. The functions that skip Checked, such as abs, floor and max, keep finite
// arguments finite.
Double Call(TFunc Func, const Double* Args) {
  const Double x = Args[0];
  switch (Func) {
    case fnAbs: return std::fabs(x);
    case fnArccos: return Checked(std::acos(x));
    case fnArcsin: return Checked(std::asin(x));
    case fnArctan: return Checked(std::atan(x));
    case fnCeil: return std::ceil(x);
    case fnFloor: return std::floor(x);
    case fnCos: return Checked(std::cos(x));
    case fnSin: return Checked(std::sin(x));
    case fnTan: return Checked(std::tan(x));
    case fnCosh: return Checked(std::cosh(x));
    case fnSinh: return Checked(std::sinh(x));
    case fnTanh: return Checked(std::tanh(x));
    case fnExp: return Checked(std::exp(x));
    case fnFrac: return x - std::trunc(x);
    case fnHypot: return Checked(std::hypot(x, Args[1]));
    case fnLn: return Logarithm(x, [](Double V) { return std::log(V); });
    case fnLog10: return Logarithm(x, [](Double V) { return std::log10(V); });
    case fnLog2: return Logarithm(x, [](Double V) { return std::log2(V); });
    case fnMax: return x >= Args[1] ? x : Args[1];
    case fnMin: return x <= Args[1] ? x : Args[1];
    case fnPi: return 3.14159265358979323846;
    case fnPower: return Power(x, Args[1]);
    // Follows the current rounding mode; in the default one halves go to the even neighbour, so
    // 2.5 gives 2 and 3.5 gives 4.
    case fnRound: return std::nearbyint(x);
    case fnSqr: return Checked(x * x);
    case fnSqrt: return Checked(std::sqrt(x));
    case fnTrunc: return std::trunc(x);
  }
  throw EInvalidOp("Invalid floating point operation");
}

}  // namespace

// Defined here and not in the header because destroying the programs needs the complete
// TInstruction.
TExpressionParser::TExpressionParser() = default;
TExpressionParser::~TExpressionParser() = default;

Integer TExpressionParser::AddExpression(const AnsiString& Text) {
  TProgram program = TCompiler(Text).Compile();
  FPrograms.push_back(std::move(program));
  return static_cast<Integer>(FPrograms.size()) - 1;
}

// Indexes given out earlier no longer hold; the next expression gets 0 again.
void TExpressionParser::ClearExpressions() { FPrograms.clear(); }

const TExpressionParser::TProgram& TExpressionParser::Program(Integer Index) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= FPrograms.size())
    throw EParserError("There is no expression " + std::to_string(Index) + ".");
  return FPrograms[static_cast<std::size_t>(Index)];
}

Double TExpressionParser::Evaluate(Integer Index) const {
  const TProgram& program = Program(Index);
  std::vector<Double> stack;
  // An instruction pushes one value at most, so the stack never outgrows this.
  stack.reserve(program.size());
  auto pop = [&stack] {
    const Double v = stack.back();
    stack.pop_back();
    return v;
  };
  for (const TInstruction& in : program) {
    if (in.Op == opPush) {
      stack.push_back(in.Value);
      continue;
    }
    if (in.Op == opNeg) {
      stack.back() = -stack.back();
      continue;
    }
    if (in.Op == opNot) {
      // Any value other than 0 counts as true; the result is exactly 1 or 0.
      stack.back() = stack.back() == 0 ? 1 : 0;
      continue;
    }
    if (in.Op == opCall) {
      const TExpressionFunction& function = FunctionList[in.Func];
      const std::size_t count = static_cast<std::size_t>(function.ArgCount);
      Double args[2] = {0, 0};
      // The last argument is on top, so the places fill from the back: power(2, 3) pops 3 into
      // args[1], then 2 into args[0].
      for (std::size_t i = count; i > 0; --i) args[i - 1] = pop();
      stack.push_back(Call(static_cast<TFunc>(in.Func), args));
      continue;
    }
    // The right operand was pushed last and comes off first: for 7 - 2, b is 2 and a is 7.
    const Double b = pop();
    const Double a = pop();
    Double r = 0;
    switch (in.Op) {
      case opAdd: r = Checked(a + b); break;
      case opSub: r = Checked(a - b); break;
      case opMul: r = Checked(a * b); break;
      case opDiv:
        if (b == 0) throw EZeroDivide("Division by zero");
        r = Checked(a / b);
        break;
      case opPow: r = Power(a, b); break;
      case opLess: r = a < b; break;
      case opLessEq: r = a <= b; break;
      case opGreater: r = a > b; break;
      case opGreaterEq: r = a >= b; break;
      case opEqual: r = a == b; break;
      case opNotEqual: r = a != b; break;
      // Both sides have been computed by now, so there is no short circuit: "0 and 1/0" still
      // raises EZeroDivide.
      case opAnd: r = (a != 0 && b != 0); break;
      case opOr: r = (a != 0 || b != 0); break;
      default: throw EInvalidOp("Invalid floating point operation");
    }
    stack.push_back(r);
  }
  return stack.back();
}

// In postfix the outermost operation comes last. Brackets emit nothing, so "(1 < 2)" is logical,
// while "(1 < 2) + 1" ends in opAdd and is not.
bool TExpressionParser::IsLogical(Integer Index) const {
  const TProgram& program = Program(Index);
  return !program.empty() && IsLogicalOp(program.back().Op);
}

AnsiString TExpressionParser::FormatValue(Double Value, bool Logical) {
  // A logical value outside both bands, such as 0.5, falls through and is shown as a number.
  if (Logical) {
    if (Value > -0.1 && Value < 0.1) return "False";
    if (Value > 0.9 && Value < 1.1) return "True";
  }
  // A zero shows without its sign ("-0" from round(-0.4) or -0).
  if (Value == 0) Value = 0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10g", Value);
  return buffer;
}

AnsiString TExpressionParser::AsString(Integer Index) const { return FormatValue(Evaluate(Index), IsLogical(Index)); }

const std::vector<TExpressionFunction>& TExpressionParser::Functions() { return FunctionList; }
