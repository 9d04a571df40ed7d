/*
 * Parses by recursive descent: a level is a TParser method that calls the next tighter one and
 * returns the node it built, or a null pointer when nothing fits. ParseConditionTree enters at
 * Condition, ParseValueTree at ValueExpression, and Predicate leads from the condition levels down
 * to the value levels. The methods share one current token, which is the expression's own Token,
 * so the caller sees where parsing stopped. Alternatives are tried in a fixed order, going back to
 * a marked token index after a failure, and the order decides between readings of the same text.
 * The expression's Lexer must be set and Token loaded before either entry is called.
 */
#include "engine/sql/ExpressionParser.h"

#include <string_view>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/ExprNodeAggregated.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprNodeCondition.h"
#include "engine/sql/ExprNodeFunctions.h"
#include "engine/sql/ExprNodeStoredFunction.h"
#include "engine/sql/ExprNodeSubQuery.h"
#include "engine/sql/ExprNodeVariable.h"
#include "engine/sql/ExprNodeSystem.h"
#include "engine/sql/Expression.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/StoredFunction.h"
#include "engine/sessions/LocalSession.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

namespace {

// The reserved words the parser tests, by their index in the table.
struct TWords {
  // NULL is a standard macro and could not be a member's name as it stands, hence the underscore
  // on it and on the two words like it.
  Integer AND, OR, NOT, IS, NULL_, TRUE_, FALSE_, UNKNOWN, LIKE, BETWEEN, IN, ISNULL, MOD, SHL, SHR, XOR, AS, FROM,
      FOR, POS, POSITION, LENGTH, UPPER, LOWER, TRIM, LTRIM, RTRIM, SUBSTRING, TOSTRING, TODATE, TOBLOB, HEX, MIME64,
      SYSDATE, NOW, CURRENT_TIMESTAMP, CURRENT_DATE, CURRENT_TIME, EXTRACT, CAST, ABS, CEIL, CEILING, FLOOR, POWER,
      POW, RANDOM, RAND, ROUND, SIGN, TRUNC, TRUNCATE, CUMSUM, CUMPROD, LASTAUTOINC, MEMORY,
      COUNT, SUM, AVG, MIN, MAX, GROUP_CONCAT, DISTINCT, ASC, DESC, SELECT, EXISTS, RESULT;
  // In the order of the operator codes that start at ocYear; IsDatePartWord depends on it.
  Integer DateParts[12];
};

// The words are looked up by text once, at the first call, and C++ makes that initialisation of a
// local static safe between threads. From then on a word test compares indexes instead of texts.
const TWords& Words() {
  static const TWords words = [] {
    const auto w = [](const char16_t* s) { return IndexOfReservedWord(s); };
    TWords t{};
    t.AND = w(u"AND"), t.OR = w(u"OR"), t.NOT = w(u"NOT"), t.IS = w(u"IS"), t.NULL_ = w(u"NULL");
    t.TRUE_ = w(u"TRUE"), t.FALSE_ = w(u"FALSE"), t.UNKNOWN = w(u"UNKNOWN"), t.LIKE = w(u"LIKE");
    t.BETWEEN = w(u"BETWEEN"), t.IN = w(u"IN"), t.ISNULL = w(u"ISNULL"), t.MOD = w(u"MOD"), t.SHL = w(u"SHL");
    t.SHR = w(u"SHR"), t.XOR = w(u"XOR"), t.AS = w(u"AS"), t.FROM = w(u"FROM"), t.FOR = w(u"FOR");
    t.POS = w(u"POS"), t.POSITION = w(u"POSITION"), t.LENGTH = w(u"LENGTH"), t.UPPER = w(u"UPPER");
    t.LOWER = w(u"LOWER"), t.TRIM = w(u"TRIM"), t.LTRIM = w(u"LTRIM"), t.RTRIM = w(u"RTRIM");
    t.SUBSTRING = w(u"SUBSTRING"), t.TOSTRING = w(u"TOSTRING"), t.TODATE = w(u"TODATE"), t.TOBLOB = w(u"TOBLOB");
    t.HEX = w(u"HEX"), t.MIME64 = w(u"MIME64"), t.SYSDATE = w(u"SYSDATE"), t.NOW = w(u"NOW");
    t.CURRENT_TIMESTAMP = w(u"CURRENT_TIMESTAMP"), t.CURRENT_DATE = w(u"CURRENT_DATE");
    t.CURRENT_TIME = w(u"CURRENT_TIME"), t.EXTRACT = w(u"EXTRACT"), t.CAST = w(u"CAST"), t.ABS = w(u"ABS");
    t.CEIL = w(u"CEIL"), t.CEILING = w(u"CEILING"), t.FLOOR = w(u"FLOOR"), t.POWER = w(u"POWER"), t.POW = w(u"POW");
    t.RANDOM = w(u"RANDOM"), t.RAND = w(u"RAND"), t.ROUND = w(u"ROUND"), t.SIGN = w(u"SIGN");
    t.TRUNC = w(u"TRUNC"), t.TRUNCATE = w(u"TRUNCATE"), t.CUMSUM = w(u"CUMSUM"), t.CUMPROD = w(u"CUMPROD");
    t.LASTAUTOINC = w(u"LASTAUTOINC"), t.MEMORY = w(u"MEMORY");
    t.COUNT = w(u"COUNT"), t.SUM = w(u"SUM"), t.AVG = w(u"AVG"), t.MIN = w(u"MIN"), t.MAX = w(u"MAX");
    t.GROUP_CONCAT = w(u"GROUP_CONCAT"), t.DISTINCT = w(u"DISTINCT"), t.ASC = w(u"ASC"), t.DESC = w(u"DESC");
    t.SELECT = w(u"SELECT"), t.EXISTS = w(u"EXISTS");
    t.RESULT = w(u"RESULT");
    // The order must follow the operator codes from ocYear on, because the position is added to
    // ocYear: MONTH stands at position 2 and so means ocYear + 2. A new part needs its place in
    // both lists, and the three bounds of 12 must grow with it.
    const char16_t* parts[12] = {u"YEAR", u"QUARTER", u"MONTH",  u"DAY",    u"WEEKDAY", u"DAYOFWEEK",
                                 u"DAYNAME", u"MONTHNAME", u"HOUR", u"MINUTE", u"SECOND", u"MSECOND"};
    for (int i = 0; i < 12; ++i) t.DateParts[i] = w(parts[i]);
    return t;
  }();
  return words;
}

// Deeper nesting than this is refused rather than followed until the stack
// runs out.
constexpr Integer MaxNesting = 200;

// Characters that make a bare token an operator symbol rather than a name.
bool IsOperatorChar(WideChar c) {
  // Parentheses, commas and dots are absent because they have token types of their own. The
  // callers test only the first character of a token, which tells "<=" from a name.
  return c == u'=' || c == u'<' || c == u'>' || c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'|' ||
         c == u'!' || c == u'~' || c == u'&' || c == u'%' || c == u'^';
}

class TParser {
public:
  // One parser serves one parse of one command. The two tables have an entry for each token index
  // and one more, so that the position after the last token can be marked as well.
  explicit TParser(TZDRExpression& e)
      : E(e), L(*e.Lexer), T(e.Token), W(Words()),
        FailedValue(static_cast<size_t>(L.Command.TokenCount) + 1, false),
        FailedPrimary(static_cast<size_t>(L.Command.TokenCount) + 1, false) {}

  // Returns a node or raises: Test refuses an item that fits nothing, so no null comes up through
  // the condition levels.
  TZDRExprNodePtr Condition();
  // Returns null when nothing fits, with the parser back at the token it started from.
  TZDRExprNodePtr ValueExpression();

private:
  // ---- tokens --------------------------------------------------------------
  void Next() { L.GetNextToken(T); }
  // Mark and Reset are the whole of the backtracking: a mark is a token index, and Reset moves the
  // lexer there and loads T again, so the two never disagree. Nodes built since the mark are
  // dropped by their owning pointers.
  Integer Mark() const { return L.GetTokenIndex(); }
  void Reset(Integer mark) { L.SetTokenIndex(mark, T); }
  bool IsWord(Integer index) const { return IsReservedWord(T, index); }
  // The token type is tested too, so a quoted '+' is a text and never an operator.
  bool IsSymbol(std::u16string_view s) const { return T.TokenType == tktString && T.Text == s; }
  bool Is(TTokenType kind) const { return T.TokenType == kind; }
  // Leaves the word current; the caller moves past it. The code is set only when the answer is
  // true.
  bool IsDatePartWord(Byte& code) const {
    for (int i = 0; i < 12; ++i)
      if (IsWord(W.DateParts[i])) {
        code = static_cast<Byte>(ocYear + i);
        return true;
      }
    return false;
  }

  // ---- errors --------------------------------------------------------------
  [[noreturn]] void RaiseExpected(Integer code, const char* expected) const {
    throw EZDRException::CreateFmt(code, "Token '%s' expected, but '%s' found at line %d, column %d", expected, T.Text,
                                   T.Line, T.Column);
  }
  [[noreturn]] void RaiseArgument(Integer code, const AnsiString& function) const {
    throw EZDRException::CreateFmt(code, "Argument expected for function '%s' at line %d, column %d", function,
                                   T.Line, T.Column);
  }
  [[noreturn]] void RaiseFound(Integer code, const char* format) const {
    throw EZDRException::CreateFmt(code, format, T.Text, T.Line, T.Column);
  }

  // "(" or Code; ")" or Code.
  void Open(Integer code) {
    if (!Is(tktLeftParenthesis)) RaiseExpected(code, "(");
    Next();
  }
  void Close(Integer code) {
    if (!Is(tktRightParenthesis)) RaiseExpected(code, ")");
    Next();
  }
  // A function argument that must be there.
  TZDRExprNodePtr Required(TZDRExprNodePtr node, Integer code, const AnsiString& function) const {
    // The argument was parsed before this call, so the position in the message is the token at
    // which the argument was expected.
    if (!node) RaiseArgument(code, function);
    return node;
  }
  // A format picture of TODATE and TOSTRING.
  WideString FormatLiteral(Integer code) {
    // The picture must be a literal, because it is stored in the node as text during the parse
    // rather than evaluated for each row.
    if (!Is(tktQuotedString)) RaiseFound(code, "Const DateFormat string expected, but '%s' found at line %d, column %d");
    const WideString format = T.Text;
    Next();
    return format;
  }

  struct TNesting {
    explicit TNesting(TParser& p) : P(p) {
      // Condition and ValueExpression each count as one level, so a parenthesised condition with a
      // value in it uses more than one. Level 200 is accepted and level 201 raises. The error ends
      // the whole parse, so it doesn't matter that the destructor won't run for a guard whose
      // constructor threw.
      if (++P.Depth > MaxNesting)
        throw EZDRException::CreateFmt(ZDRErrorExpressionTooDeep, "Expression nested too deeply at line %d, column %d",
                                       P.T.Line, P.T.Column);
    }
    ~TNesting() { --P.Depth; }
    TParser& P;
  };

  // ---- nodes ---------------------------------------------------------------
  TZDRExprNodePtr Boolean(Byte code) { return std::make_unique<TZDRExprNodeBoolean>(&E, code); }
  // The callers choose the case flag: LIKE passes the expression's setting and an IN list passes
  // false, while NOT and the null tests leave the default.
  TZDRExprNodePtr Boolean(Byte code, TZDRExprNodePtr a, bool caseInsensitive = true) {
    return std::make_unique<TZDRExprNodeBoolean>(&E, code, std::move(a), caseInsensitive);
  }
  TZDRExprNodePtr Arithmetic(Byte code) { return std::make_unique<TZDRExprNodeArithmetic>(&E, code); }
  TZDRExprNodePtr Arithmetic(Byte code, TZDRExprNodePtr a) {
    return std::make_unique<TZDRExprNodeArithmetic>(&E, code, std::move(a));
  }
  TZDRExprNodePtr Arithmetic(Byte code, TZDRExprNodePtr a, TZDRExprNodePtr b) {
    return std::make_unique<TZDRExprNodeArithmetic>(&E, code, std::move(a), std::move(b));
  }
  // Missing operands add no child, so the number of children tells the forms apart: SUBSTRING has
  // two without a length and three with one.
  TZDRExprNodePtr Text(Byte code, TZDRExprNodePtr a, TZDRExprNodePtr b = nullptr, TZDRExprNodePtr c = nullptr) {
    auto node = std::make_unique<TZDRExprNodeStringFunction>(&E, code, std::move(a));
    if (b) node->AddChild(std::move(b));
    if (c) node->AddChild(std::move(c));
    return node;
  }
  std::unique_ptr<TZDRExprNodeConst> Constant() { return std::make_unique<TZDRExprNodeConst>(&E); }
  // A null still carries a data type, here integer.
  TZDRExprNodePtr NullConstant() {
    auto c = Constant();
    c->Value.Clear(dtInteger);
    return c;
  }
  TZDRExprNodePtr LogicalConstant(bool v) {
    auto c = Constant();
    c->Value.Clear(dtLogical);
    c->Value.SetAsBoolean(v);
    return c;
  }
  // The current parameter token as a constant standing for the parameter.
  TZDRExprNodePtr ParamConstant() {
    // IsParam and the name's hash tie the constant to the parameter it came from, while the value
    // is the one the token carries now. They must be read before Next replaces T.
    auto c = Constant();
    c->IsParam = true;
    c->ParamNameHash = NameHash(T.Text, true);
    if (T.ParamValue) c->Value.Assign(*T.ParamValue, true);
    c->Value.NarrowWideText();
    Next();
    return c;
  }
  Byte ParamType() const { return T.ParamValue ? T.ParamValue->DataType() : Byte(dtUnknown); }
  // A parameter token without a value object counts as null, like one whose value is null.
  bool ParamIsNull() const { return !T.ParamValue || T.ParamValue->IsNull(); }

  TZDRExprNodePtr MakeComparison(Byte code, TZDRExprNodePtr left, TZDRExprNodePtr right) {
    auto node = std::make_unique<TZDRExprNodeComparison>(&E, code, std::move(left), std::move(right), E.NullsDistinct,
                                                         E.CaseInsensitive, false);
    // With partial comparison on, "Name = 'Sm*'" becomes a comparison with 'Sm' marked as partial.
    // Both sides are looked at, so the text constant may stand on the left as well.
    if (E.PartialCompare)
      for (auto& c : node->Children)
        if (StripPartialMarker(c.get())) node->Partial = true;
    return node;
  }

  // ---- sub-queries -----------------------------------------------------------
  // "(" SELECT ... ")" from the current token: the sub-query's text rebuilt
  // from its tokens, the parser after the ")". False, nothing consumed, when
  // no sub-query starts here or its ")" is missing.
  bool SubQueryText(WideString& text) {
    // The text is rebuilt rather than parsed here, because the sub-query node takes its statement
    // as text. Going back to the start when the parentheses don't hold a SELECT lets the caller
    // read them as a value or a list.
    if (!Is(tktLeftParenthesis)) return false;
    const Integer start = Mark();
    Next();
    if (!IsWord(W.SELECT)) {
      Reset(start);
      return false;
    }
    text = T.Text;
    // The opening parenthesis is already behind; the count is back at 0 only at the one that
    // closes the sub-query, which is left out of the text. Inner parentheses pass through into it.
    Integer depth = 1;
    bool glued = false;
    for (;;) {
      if (!L.GetNextToken(T) || Is(tktNone)) {
        Reset(start);
        return false;
      }
      if (Is(tktLeftParenthesis)) ++depth;
      if (Is(tktRightParenthesis) && --depth == 0) {
        Next();
        return true;
      }
      // A dot is joined to its neighbours without blanks, so the tokens "t", ".", "a" give "t.a"
      // and stay one qualified name; other tokens are separated by one blank.
      if (Is(tktDot)) {
        text += u".";
        glued = true;
        continue;
      }
      if (!glued) text += u" ";
      glued = false;
      text += SubQueryTokenText(T);
    }
  }
  template <class TNode>
  TZDRExprNodePtr SubQuery(const WideString& text, bool negated, TZDRExprNodePtr operand) {
    // The node gets the lexer's parameters and the expression's database and session settings, so
    // the inner statement can run in the same surroundings as the outer one.
    return std::make_unique<TNode>(&E, text, L.Params(), E.InMemory, E.DatabaseName, E.SessionName, negated,
                                   std::move(operand));
  }

  // ---- the levels ----------------------------------------------------------
  TZDRExprNodePtr AndList();
  TZDRExprNodePtr Negation();
  TZDRExprNodePtr Test();
  TZDRExprNodePtr Factor();
  TZDRExprNodePtr Predicate();
  TZDRExprNodePtr Operand();
  TZDRExprNodePtr Sum();
  TZDRExprNodePtr Product();
  TZDRExprNodePtr Signed();
  TZDRExprNodePtr TextExpression();
  TZDRExprNodePtr TextTerm();
  TZDRExprNodePtr Primary();
  TZDRExprNodePtr BooleanConstant();
  TZDRExprNodePtr DateExpression();
  TZDRExprNodePtr FieldReference();
  TZDRExprNodePtr StoredFunctionCall();
  TZDRExprNodePtr Variable();
  // Skips "(" and ")", then reads a comparison operator; NULL or an empty
  // text after "=" or "<>" makes it a null test.
  bool ComparisonOperator(Byte& code);
  // Only recognises the operator and leaves it current; Product steps over it.
  bool MultiplicativeOperator(Byte& code);

  // ---- functions -----------------------------------------------------------
  TZDRExprNodePtr NumericFunction(Byte code);
  TZDRExprNodePtr CastFunction();
  TZDRExprNodePtr IsNullFunction();
  TZDRExprNodePtr PosFunction();
  TZDRExprNodePtr LengthFunction();
  TZDRExprNodePtr LastAutoIncFunction();
  TZDRExprNodePtr AggregateFunction(Byte code);
  TZDRExprNodePtr CaseOrTrimFunction(Byte code);
  TZDRExprNodePtr SubstringFunction();
  TZDRExprNodePtr ToStringFunction();
  TZDRExprNodePtr ToDateFunction();
  TZDRExprNodePtr DatePartFunction(Byte code);
  // The part's value and ")" after the "(" or FROM.
  TZDRExprNodePtr DatePartArgument(Byte code);
  TZDRExprNodePtr ExtractFunction();
  TZDRExprNodePtr ToBlobFunction();

  TZDRExpression& E;
  TZDRLexer& L;
  // The expression's own Token, not a copy: moving on here changes what its caller sees.
  TToken& T;
  const TWords& W;
  // Raised and lowered by TNesting.
  Integer Depth = 0;
  // Starts where a value expression or a primary is known to fit nothing,
  // so that backtracking over nested parentheses stays linear.
  std::vector<bool> FailedValue;
  // Separate from FailedValue, because a token that starts no primary can still start a value,
  // such as UPPER or a date function.
  std::vector<bool> FailedPrimary;

  static bool HasFailed(const std::vector<bool>& failed, Integer at) {
    // An index outside the table counts as not failed, so the worst result is a repeated attempt,
    // never a wrong refusal.
    return at >= 0 && static_cast<size_t>(at) < failed.size() && failed[static_cast<size_t>(at)];
  }
  static void MarkFailed(std::vector<bool>& failed, Integer at) {
    if (at >= 0 && static_cast<size_t>(at) < failed.size()) failed[static_cast<size_t>(at)] = true;
  }
};

// ---- 1: OR -------------------------------------------------------------------

TZDRExprNodePtr TParser::Condition() {
  // OR joins to the left in pairs: a OR b OR c becomes (a OR b) OR c. Each side is a whole AND
  // list, which gives AND the tighter binding.
  TNesting nesting(*this);
  TZDRExprNodePtr left = AndList();
  while (left && IsWord(W.OR)) {
    Next();
    TZDRExprNodePtr right = AndList();
    auto node = Boolean(ocOr);
    node->AddChild(std::move(left));
    node->AddChild(std::move(right));
    left = std::move(node);
  }
  return left;
}

// ---- 2: AND lists, and a comparison after a Boolean item -------------------

TZDRExprNodePtr TParser::AndList() {
  TZDRExprNodePtr item = Negation();
  // AND terms become children of one node, so a AND b AND c has three children instead of a nested
  // pair. An AND written in parentheses arrives as a node of its own, and
  // TZDRExpression::FlattenAnd merges it when it is at the top.
  if (IsWord(W.AND) || IsSymbol(u"&&")) {
    auto node = Boolean(ocAnd);
    node->AddChild(std::move(item));
    while (IsWord(W.AND) || IsSymbol(u"&&")) {
      Next();
      node->AddChild(Negation());
    }
    return node;
  }
  // Reached when no AND follows. This serves items that are complete conditions but are then
  // compared, as in "ISNULL(Qty, 0) = 5": Test returns the ISNULL node without looking for an
  // operator, and the comparison is built here.
  const Integer mark = Mark();
  Byte code = 0;
  if (ComparisonOperator(code)) {
    TZDRExprNodePtr operand = Operand();
    // The operator is already consumed and recognised, so a missing operand is an error here, not
    // a reason to try something else.
    if (!operand)
      RaiseFound(12366, "Error - comparison operand expected, but \"%s\" found at line %d, column %d");
    return MakeComparison(code, std::move(item), std::move(operand));
  }
  // Parentheses skipped in search of an operator belong to an enclosing
  // factor; leaving them consumed would let an OR after them join the
  // parenthesised condition.
  Reset(mark);
  return item;
}

// ---- 3: NOT --------------------------------------------------------------------

TZDRExprNodePtr TParser::Negation() {
  // NOT covers one test, including its comparison: NOT a = 1 AND b = 2 is (NOT a = 1) AND b = 2.
  // "!" is taken here first when it starts a condition; Product handles it inside a value.
  if (IsWord(W.NOT) || IsSymbol(u"!")) {
    Next();
    return Boolean(ocNot, Test());
  }
  return Test();
}

// ---- 4: IS [NOT] TRUE / FALSE / UNKNOWN ----------------------------------

TZDRExprNodePtr TParser::Test() {
  // Tested ahead of the other predicates, so that ISNULL can stand alone as a condition.
  if (IsWord(W.ISNULL)) return IsNullFunction();
  TZDRExprNodePtr item = Factor();
  if (!item) RaiseFound(30066, "Boolean expression expected, but '%s' found at line %d, column %d");
  if (!IsWord(W.IS)) return item;
  Next();
  bool negated = false;
  if (IsWord(W.NOT) || IsSymbol(u"!")) {
    Next();
    negated = true;
  }
  if (IsWord(W.TRUE_)) {
    Next();
    return negated ? Boolean(ocNot, std::move(item)) : std::move(item);
  }
  if (IsWord(W.FALSE_)) {
    Next();
    return negated ? std::move(item) : Boolean(ocNot, std::move(item));
  }
  if (IsWord(W.UNKNOWN)) {
    Next();
    // The unknown truth value is a null, so the test becomes a null test of the item.
    return Boolean(negated ? ocIsNotNull : ocIsNull, std::move(item));
  }
  RaiseExpected(30067, "TRUE, FALSE or UNKNOWN");
}

// ---- 5: parenthesised conditions ------------------------------------------

TZDRExprNodePtr TParser::Factor() {
  if (Is(tktLeftParenthesis)) {
    Next();
    TZDRExprNodePtr condition = Condition();
    // The ")" may be gone already. In "(a) = 1" the predicate inside reads a, its search for an
    // operator passes the ")", and the comparison is finished before control comes back here with
    // nothing left to close.
    if (Is(tktRightParenthesis)) Next();
    return condition;
  }
  return Predicate();
}

// ---- 6: predicates -------------------------------------------------------

TZDRExprNodePtr TParser::BooleanConstant() {
  if (IsWord(W.TRUE_) || IsWord(W.FALSE_)) {
    const bool v = IsWord(W.TRUE_);
    Next();
    return LogicalConstant(v);
  }
  // Primary leaves logical parameters that have a value alone, so they are picked up here.
  if (Is(tktParameter) && ParamType() == dtLogical) return ParamConstant();
  return nullptr;
}

TZDRExprNodePtr TParser::Predicate() {
  // A constant is returned at once; if a comparison follows it, as in "TRUE = Active", AndList
  // builds that.
  if (TZDRExprNodePtr constant = BooleanConstant()) return constant;
  if (IsWord(W.EXISTS)) {
    const Integer atExists = Mark();
    Next();
    WideString text;
    if (SubQueryText(text)) return SubQuery<TZDRExprNodeSubQueryExists>(text, false, nullptr);
    // EXISTS without a sub-query goes back to its own token and gets a second chance as an
    // operand.
    Reset(atExists);
  }
  const Integer start = Mark();
  // Every alternative begins with the same operand; it is read once.
  TZDRExprNodePtr operand = Operand();
  if (!operand) {
    Reset(start);
    return nullptr;
  }
  // The alternatives below start again from here. They move the operand into a node only after
  // their remaining parts have been read, so a failed alternative leaves it intact for the next
  // one.
  const Integer afterOperand = Mark();

  Byte code = 0;
  // An operator without a right operand isn't an error yet; the reset below gives the other forms
  // their turn.
  if (ComparisonOperator(code))
    if (TZDRExprNodePtr right = Operand()) return MakeComparison(code, std::move(operand), std::move(right));
  Reset(afterOperand);

  bool negated = false;
  // Sets the flag afresh at each use, because an earlier alternative may have read a NOT and then
  // failed.
  const auto optionalNot = [&] {
    negated = false;
    if (IsWord(W.NOT)) {
      Next();
      negated = true;
    }
  };

  optionalNot();
  if (IsWord(W.LIKE)) {
    Next();
    if (TZDRExprNodePtr pattern = Operand()) {
      // The case setting of the expression goes into the node now, so changing the setting later
      // doesn't affect a tree already built.
      auto node = Boolean(negated ? ocNotLike : ocLike, std::move(operand), E.CaseInsensitive);
      node->AddChild(std::move(pattern));
      return node;
    }
  }
  Reset(afterOperand);

  // Handles only IS [NOT] NULL. The truth-value forms are read by Test, after a complete
  // condition.
  if (IsWord(W.IS)) {
    Next();
    optionalNot();
    if (IsWord(W.NULL_)) {
      Next();
      return Boolean(negated ? ocIsNotNull : ocIsNull, std::move(operand));
    }
  }
  Reset(afterOperand);

  optionalNot();
  if (IsWord(W.BETWEEN)) {
    Next();
    TZDRExprNodePtr low = Operand();
    // This AND belongs to BETWEEN and must be taken before AndList can see it. In "a BETWEEN 1 AND
    // 5 AND b = 2" the first AND joins the bounds and the second is left for the AND list.
    if (low && IsWord(W.AND)) {
      Next();
      if (TZDRExprNodePtr high = Operand()) {
        // BETWEEN always ignores case.
        auto node = std::make_unique<TZDRExprNodeBoolean>(&E, negated ? ocNotBetween : ocBetween, std::move(operand),
                                                          std::move(low), std::move(high), true);
        return node;
      }
    }
  }
  Reset(afterOperand);

  optionalNot();
  if (IsWord(W.IN) ) {
    Next();
    WideString text;
    // Tried before the value list, since both begin with "("; it consumes nothing unless a SELECT
    // follows.
    if (SubQueryText(text)) return SubQuery<TZDRExprNodeSubQueryIN>(text, negated, std::move(operand));
    if (Is(tktLeftParenthesis)) {
      Next();
      std::vector<TZDRExprNodePtr> values;
      bool complete = false;
      // The loop ends without success at the first thing that isn't a value, so "()" and an
      // unclosed list fit nothing. NULL is accepted as a value. The values are collected first,
      // and the operand moves into the node only when the list is complete.
      while (TZDRExprNodePtr value = ValueExpression()) {
        values.push_back(std::move(value));
        if (Is(tktRightParenthesis)) {
          Next();
          complete = true;
          break;
        }
        if (Is(tktComma)) Next();  // a missing comma is accepted
      }
      if (complete) {
        auto node = Boolean(negated ? ocNotInList : ocInList, std::move(operand), false);
        for (auto& v : values) node->AddChild(std::move(v));
        return node;
      }
    }
  }
  Reset(start);
  return nullptr;
}

bool TParser::ComparisonOperator(Byte& code) {
  while (Is(tktLeftParenthesis) || Is(tktRightParenthesis)) Next();
  // A symbol must be a bare token, so a quoted '=' is refused. On refusal the parentheses passed
  // above stay consumed, and both callers go back to their own mark.
  if (!Is(tktString)) return false;
  const WideString& s = T.Text;
  if (s == u"=" || s == u"==")
    code = ocEqual;
  else if (s == u"<>" || s == u"!=")
    code = ocNotEqual;
  else if (s == u">")
    code = ocGreater;
  else if (s == u"<")
    code = ocLess;
  else if (s == u">=")
    code = ocGreaterOrEqual;
  else if (s == u"<=")
    code = ocLessOrEqual;
  else
    return false;
  // s refers to T.Text, which this call overwrites, so the code has to be settled before it. The
  // token after the operator becomes current but isn't consumed: for "a = NULL" the code becomes
  // ocIsNull, and the caller still reads NULL as the right operand.
  Next();
  // An empty text is a null (empty text is never stored), so equality with
  // it is a null test like equality with NULL.
  if ((code == ocEqual || code == ocNotEqual) && (IsWord(W.NULL_) || IsEmptyStringToken(T)))
    code = code == ocEqual ? ocIsNull : ocIsNotNull;
  return true;
}

// ---- 7, 8: operands and value expressions --------------------------------

TZDRExprNodePtr TParser::Operand() {
  // Takes NULL directly, without first running through the alternatives of a value.
  if (IsWord(W.NULL_)) {
    Next();
    return NullConstant();
  }
  return ValueExpression();
}

// Tries the kinds of value in turn: arithmetic, text, blob, date, Boolean constant, NULL. The
// first that fits wins, so their order is part of the grammar.
TZDRExprNodePtr TParser::ValueExpression() {
  TNesting nesting(*this);
  const Integer start = Mark();
  if (HasFailed(FailedValue, start)) return nullptr;
  if (TZDRExprNodePtr arithmetic = Sum()) {
    // "||" after an arithmetic reading shows that the value is a concatenation. For "a || 'x'" Sum
    // returns a and stops at "||"; the node is dropped, and the text expression reads the value
    // again from a.
    if (!IsSymbol(u"||")) return arithmetic;
  }
  Reset(start);
  if (TZDRExprNodePtr text = TextExpression()) return text;
  Reset(start);
  // Decided by its first word: from here TOBLOB either gives a node or raises.
  if (IsWord(W.TOBLOB)) return ToBlobFunction();
  if (TZDRExprNodePtr date = DateExpression()) return date;
  Reset(start);
  if (TZDRExprNodePtr constant = BooleanConstant()) return constant;
  if (IsWord(W.NULL_)) {
    Next();
    return NullConstant();
  }
  Reset(start);
  // Recorded only after the last alternative has failed. The same token in the same parse would
  // fail again, so later attempts return at once.
  MarkFailed(FailedValue, start);
  return nullptr;
}

TZDRExprNodePtr TParser::DateExpression() {
  if (IsWord(W.SYSDATE) || IsWord(W.NOW) || IsWord(W.CURRENT_TIMESTAMP) || IsWord(W.CURRENT_DATE) ||
      IsWord(W.CURRENT_TIME)) {
    // SYSDATE, NOW and CURRENT_TIMESTAMP share one code. They take no argument, hence the empty
    // format and the null child.
    const Byte code = IsWord(W.CURRENT_DATE) ? ocCurrentDate : IsWord(W.CURRENT_TIME) ? ocCurrentTime : ocNow;
    Next();
    return std::make_unique<TZDRExprNodeDateFunction>(&E, WideString(), nullptr, code);
  }
  if (IsWord(W.TODATE)) return ToDateFunction();
  if (IsWord(W.EXTRACT)) return ExtractFunction();
  Byte code = 0;
  if (IsDatePartWord(code)) return DatePartFunction(code);
  // Date and time parameters that have a value are passed over by Primary and accepted here.
  if (Is(tktParameter) && IsDateTimeFieldType(ParamType())) return ParamConstant();
  return nullptr;
}

// ---- 9, 10, 11: sums, products, signed items ------------------------------

TZDRExprNodePtr TParser::Sum() {
  TZDRExprNodePtr first = Product();
  if (!first) return nullptr;
  // A lone product is returned as it is; a sum node exists only when there is something to add.
  if (!IsSymbol(u"+") && !IsSymbol(u"-")) return first;
  auto sum = Arithmetic(ocSum);
  sum->AddChild(std::move(first));
  // The sign stays for the item, whose own sign makes a - b the sum of a
  // and the negation of b.
  while (IsSymbol(u"+") || IsSymbol(u"-")) {
    // Product reads the sign as part of its first item: 5 - 3 + 2 becomes one sum of 5, the
    // negation of 3, and 2, which gives 4. Likewise a - b * c adds (-b) * c to a.
    TZDRExprNodePtr item = Product();
    // Gives up the whole sum, not only the last item. That is how a + 'b' leaves arithmetic:
    // Signed refuses the text constant, and ValueExpression starts again with the text reading.
    if (!item) return nullptr;
    sum->AddChild(std::move(item));
  }
  return sum;
}

// The operators here share one precedence and are applied from left to right by Product: 7 % 4 * 2
// is (7 % 4) * 2, which is 6. MOD is an operator in this place; at the start of an item it is the
// function.
bool TParser::MultiplicativeOperator(Byte& code) {
  if (IsSymbol(u"*"))
    code = ocMultiply;
  else if (IsSymbol(u"/"))
    code = ocDivide;
  else if (IsSymbol(u"%") || IsWord(W.MOD))
    code = ocMod;
  else if (IsSymbol(u"&"))
    code = ocBitAnd;
  else if (IsSymbol(u"|"))
    code = ocBitOr;
  else if (IsSymbol(u"<<") || IsWord(W.SHL))
    code = ocShiftLeft;
  else if (IsSymbol(u">>") || IsWord(W.SHR))
    code = ocShiftRight;
  else if (IsSymbol(u"^") || IsWord(W.XOR))
    code = ocBitXor;
  else
    return false;
  return true;
}

TZDRExprNodePtr TParser::Product() {
  // These prefixes apply to the single signed item that follows them.
  if (IsSymbol(u"!") || IsSymbol(u"~")) {
    const bool logical = IsSymbol(u"!");
    Next();
    TZDRExprNodePtr item = Signed();
    if (!item) return nullptr;
    return logical ? Boolean(ocNot, std::move(item)) : Arithmetic(ocBitNot, std::move(item));
  }
  TZDRExprNodePtr left = Signed();
  Byte code = 0;
  while (left && MultiplicativeOperator(code)) {
    Next();
    // A product never goes on with a missing operand: the arithmetic
    // alternative fits nothing then.
    TZDRExprNodePtr right = Signed();
    if (!right) return nullptr;
    // The product so far becomes the left operand of the next operator, which makes the chain
    // group to the left.
    left = Arithmetic(code, std::move(left), std::move(right));
  }
  return left;
}

TZDRExprNodePtr TParser::Signed() {
  // Taken before the sign, so that giving up also returns the sign to the caller's alternatives.
  const Integer start = Mark();
  bool negative = false;
  if (IsSymbol(u"+")) {
    Next();
  } else if (IsSymbol(u"-")) {
    Next();
    negative = true;
  }
  TZDRExprNodePtr item = Primary();
  if (item) {
    // Text constants go to the text expression: 'a' + 'b' and a + 'b' are
    // concatenations.
    if (auto* c = dynamic_cast<TZDRExprNodeConst*>(item.get());
        c != nullptr && c->Value.DataType() != dtUnknown && !c->Value.IsNumericType()) {
      // Dates, Booleans and other non-numeric constants are refused here as well. A constant of
      // unknown type, such as a parameter without a value, may stay in arithmetic.
      Reset(start);
      return nullptr;
    }
  } else if (IsWord(W.POS) || IsWord(W.POSITION)) {
    // These functions are tried only after Primary has failed and left the word current. They
    // either return a node or raise.
    item = PosFunction();
  } else if (IsWord(W.LENGTH)) {
    item = LengthFunction();
  } else if (IsWord(W.LASTAUTOINC)) {
    item = LastAutoIncFunction();
  } else if (IsWord(W.ISNULL)) {
    item = IsNullFunction();
  }
  if (!item) {
    Reset(start);
    return nullptr;
  }
  // The sign is a node around the item, so -5 is the negation of the constant 5.
  return negative ? Arithmetic(ocNegate, std::move(item)) : std::move(item);
}

// ---- 12: text expressions --------------------------------------------------

TZDRExprNodePtr TParser::TextTerm() {
  // Primary comes first, so fields, numbers and parenthesised values can be terms of a
  // concatenation; the functions below are those that yield text.
  if (TZDRExprNodePtr primary = Primary()) return primary;
  if (IsWord(W.UPPER)) return CaseOrTrimFunction(ocUpper);
  if (IsWord(W.LOWER)) return CaseOrTrimFunction(ocLower);
  if (IsWord(W.TRIM)) return CaseOrTrimFunction(ocTrim);
  if (IsWord(W.LTRIM)) return CaseOrTrimFunction(ocLTrim);
  if (IsWord(W.RTRIM)) return CaseOrTrimFunction(ocRTrim);
  if (IsWord(W.SUBSTRING)) return SubstringFunction();
  if (IsWord(W.TOSTRING)) return ToStringFunction();
  return nullptr;
}

TZDRExprNodePtr TParser::TextExpression() {
  TZDRExprNodePtr term = TextTerm();
  if (!term) return nullptr;
  // "+" can mean concatenation here because arithmetic was tried before and didn't fit, or was
  // followed by "||".
  if (!IsSymbol(u"||") && !IsSymbol(u"+")) return term;
  // The terms become children of one node in the order written: a || b || c has three children.
  auto node = std::make_unique<TZDRExprNodeStringFunction>(&E, ocConcat, std::move(term));
  while (IsSymbol(u"||") || IsSymbol(u"+")) {
    Next();
    // The operator is consumed before the term is tried, so each round moves forward even when no
    // term follows.
    if (TZDRExprNodePtr next = TextTerm()) node->AddChild(std::move(next));
  }
  return node;
}

// ---- 13: primaries -----------------------------------------------------------

TZDRExprNodePtr TParser::Primary() {
  // The one place where fields, constants, variables and calls are recognised. It is reached from
  // both the arithmetic and the text reading, so the same token is often tried twice, and the
  // record of failures spares the second attempt.
  const Integer start = Mark();
  if (HasFailed(FailedPrimary, start)) return nullptr;
  switch (T.TokenType) {
    case tktInt: {
      auto c = Constant();
      // A whole number is held as a 64-bit integer whatever its size.
      c->Value.Clear(dtLargeInt);
      c->Value.SetAsInt64(StrToInt64(WideToAnsi(T.Text)));
      Next();
      return c;
    }
    case tktFloat: {
      // SQL writes the decimal point as ".", while the global settings may use another separator.
      // The change is made in a copy, so the settings of the rest of the program stay as they are.
      TFormatSettings settings = FormatSettings;
      settings.DecimalSeparator = '.';
      auto c = Constant();
      c->Value.Clear(dtDouble);
      c->Value.SetAsDouble(static_cast<Double>(StrToFloat(WideToAnsi(T.Text), settings)));
      Next();
      return c;
    }
    case tktQuotedString: {
      auto c = Constant();
      c->Value.Clear(dtWideString);
      c->Value.SetValue(T.Text, dtWideString);
      c->Value.NarrowWideText();
      Next();
      return c;
    }
    case tktParameter: {
      const Byte type = ParamType();
      // Accepts the types that can be part of arithmetic or text. Other parameters go on and find
      // no match below; dates and Booleans among them are taken by later alternatives of
      // ValueExpression.
      if (ParamIsNull() || IsNumericFieldType(type) || type == dtBytes || IsTextFieldType(type) || type == dtBlob)
        return ParamConstant();
      break;
    }
    default: break;
  }
  // The order settles names that could mean several things. A variable comes before a field, so
  // inside a stored function a parameter hides a column of the same name; a session variable is
  // recognised by its "@".
  if (TZDRExprNodePtr call = StoredFunctionCall()) return call;
  if (TZDRExprNodePtr variable = Variable()) return variable;
  if (TZDRExprNodePtr field = FieldReference()) return field;
  // Reached only when the word was not taken as a field, so a column named like one of these
  // functions can still be read. Some words are synonyms and share a code, such as POW and POWER.
  const std::pair<Integer, Byte> numeric[] = {
      {W.ABS, ocAbs},     {W.CEIL, ocCeiling},   {W.CEILING, ocCeiling}, {W.FLOOR, ocFloor},
      {W.MOD, ocMod},     {W.POWER, ocPower},    {W.POW, ocPower},       {W.RANDOM, ocRandom},
      {W.RAND, ocRandom}, {W.ROUND, ocRound},    {W.SIGN, ocSign},       {W.TRUNC, ocTruncate},
      {W.TRUNCATE, ocTruncate}, {W.HEX, ocHex}, {W.CUMSUM, ocCumSum},   {W.CUMPROD, ocCumProd}};
  for (const auto& [word, code] : numeric)
    if (IsWord(word)) return NumericFunction(code);
  const std::pair<Integer, Byte> aggregates[] = {{W.COUNT, ocAggregateCount}, {W.SUM, ocAggregateSum},
                                                 {W.AVG, ocAggregateAvg},     {W.MIN, ocAggregateMin},
                                                 {W.MAX, ocAggregateMax},     {W.GROUP_CONCAT, ocGroupConcat}};
  for (const auto& [word, code] : aggregates)
    if (IsWord(word)) return AggregateFunction(code);
  WideString subQuery;
  // Must come before the plain parenthesis below, which starts with the same token.
  if (SubQueryText(subQuery)) return SubQuery<TZDRExprNodeSubQuery>(subQuery, false, nullptr);
  if (Is(tktLeftParenthesis)) {
    Next();
    TZDRExprNodePtr value = ValueExpression();
    if (value) {
      // Once a value has been read after "(", the closing parenthesis is required; only an opening
      // without a value goes back quietly.
      if (!Is(tktRightParenthesis)) RaiseExpected(30071, ")");
      Next();
      return value;
    }
    Reset(start);
  } else if (IsWord(W.CAST)) {
    if (TZDRExprNodePtr cast = CastFunction()) return cast;
  }
  Reset(start);
  MarkFailed(FailedPrimary, start);
  return nullptr;
}

TZDRExprNodePtr TParser::FieldReference() {
  // A bare token may be a name or an operator symbol, and its first character decides. Bracketed
  // and back-quoted tokens are names whatever they contain.
  const bool word = Is(tktString) && !T.Text.empty() && !IsOperatorChar(T.Text[0]);
  if (!word && !Is(tktBracketedString) && !Is(tktBackQuotedString) && !Is(tktReservedWord)) return nullptr;
  const Integer start = Mark();
  WideString tableName;
  TToken next;
  L.PeekNextToken(next);
  // For "t.a" the current token is the table and the next one a dot, so two steps lead to the
  // column name. Without a dot the table name stays empty.
  if (next.TokenType == tktDot) {
    tableName = T.Text;
    Next();
    Next();
    if (!IsColumnNameToken(T)) {
      Reset(start);
      return nullptr;
    }
  }
  // A field may be named like a reserved word, as CREATE TABLE, INSERT and
  // UPDATE take it, unless the word is one of the dialect's keywords (NULL,
  // NOW, AND, FROM, ...) or what follows could be its argument ("POS 'a'" is
  // a call that lacks its parenthesis): such a field is written in brackets
  // or quotes.
  if (Is(tktReservedWord)) {
    // The token after the word decides, because "POS" alone says nothing about whether it is a
    // column or a function. Going back to the start also gives up a table name read before it.
    TToken after;
    L.PeekNextToken(after);
    if (IsDialectKeyword(T) || !EndsValue(after)) {
      Reset(start);
      return nullptr;
    }
  }
  const WideString fieldName = T.Text;
  Next();
  // A name followed by "(" is a call and not a column, even when no function of that name was
  // found.
  if (Is(tktLeftParenthesis)) {
    Reset(start);
    return nullptr;
  }
  return std::make_unique<TZDRExprNodeField>(&E, tableName, fieldName, E.Cursor);
}

TZDRExprNodePtr TParser::StoredFunctionCall() {
  // Only a word can name a function, and only the database of a connected
  // session can hold one.
  if (!Is(tktString) || T.Text.empty() || IsOperatorChar(T.Text[0]) || IsSessionVariableName(T.Text)) return nullptr;
  if (E.Session == nullptr || !E.Session->IsConnected()) return nullptr;
  TToken next;
  // "t.f" is a column of a table; a function name is never qualified.
  if (L.PeekNextToken(next) && next.TokenType == tktDot) return nullptr;
  const Integer start = Mark();
  Reset(start);
  std::unique_ptr<TZDRExpressions> arguments;
  TZDRStoredFunction* function = E.Session->FindStoredFunction(L, arguments, T, E.StoredFunction);
  // The search works on the lexer itself and may have moved it, so the position is restored before
  // the word is tried as a variable or a field.
  if (function == nullptr) {
    Reset(start);
    return nullptr;
  }
  auto node = std::make_unique<TZDRExprNodeStoredFunction>(&E, function, std::move(arguments));
  // The lexer stands after the call now; this loads T to match.
  L.PeekToken(T);
  return node;
}

TZDRExprNodePtr TParser::Variable() {
  const bool word = Is(tktString) && !T.Text.empty() && !IsOperatorChar(T.Text[0]);
  if (word && IsSessionVariableName(T.Text)) {
    // The name is copied into the node before Next overwrites T. Without a function the node is a
    // session variable.
    auto node = std::make_unique<TZDRExprNodeVariable>(&E, T.Text, nullptr, -1);
    Next();
    return node;
  }
  // RESULT is a reserved word and not a bare name, so it needs its own test to be accepted within
  // a function body.
  if (E.StoredFunction == nullptr || !(word || IsWord(W.RESULT))) return nullptr;
  const Integer index = E.StoredFunction->IndexOfParam(T.Text);
  // A name the function doesn't declare isn't an error; Primary tries it as a field next.
  if (index < 0) return nullptr;
  auto node = std::make_unique<TZDRExprNodeVariable>(&E, T.Text, E.StoredFunction, index);
  Next();
  return node;
}

// ---- functions ---------------------------------------------------------------

TZDRExprNodePtr TParser::NumericFunction(Byte code) {
  // Called with the function's word current, when its meaning is settled, so whatever is wrong
  // from here on raises.
  const AnsiString name = GetOperatorName(code);
  Next();
  // RANDOM and RAND may stand without parentheses and then have no child. With parentheses an
  // argument is required: "RAND()" raises 11640.
  if (code == ocRandom && !Is(tktLeftParenthesis)) return Arithmetic(ocRandom);
  if (!Is(tktLeftParenthesis)) RaiseFound(11639, "'(' symbol expected, but '%s' found at line %d, column %d");
  Next();
  TZDRExprNodePtr value = ValueExpression();
  if (!value) RaiseArgument(11640, name);
  auto node = Arithmetic(code, std::move(value));
  // MOD and POWER need a second argument, while ROUND, TRUNC and HEX accept one. After the other
  // functions a comma meets the test for ")" and raises 11644.
  if (code == ocMod || code == ocPower) {
    if (!Is(tktComma)) RaiseExpected(11641, ",");
    Next();
    TZDRExprNodePtr second = ValueExpression();
    if (!second) RaiseArgument(11642, name);
    node->AddChild(std::move(second));
  } else if ((code == ocRound || code == ocTruncate || code == ocHex) && Is(tktComma)) {
    Next();
    TZDRExprNodePtr second = ValueExpression();
    if (!second) RaiseArgument(11643, name);
    node->AddChild(std::move(second));
  }
  if (!Is(tktRightParenthesis)) RaiseFound(11644, "')' symbol expected, but '%s' found at line %d, column %d");
  Next();
  return node;
}

TZDRExprNodePtr TParser::CastFunction() {
  // Up to AS or the comma a mismatch goes back quietly, so the word can still fail as an ordinary
  // primary. After that the cast is certain, and a wrong type or a missing ")" raises.
  const Integer start = Mark();
  Next();
  if (!Is(tktLeftParenthesis)) {
    Reset(start);
    return nullptr;
  }
  Next();
  TZDRExprNodePtr value = Operand();
  if (!value || !(Is(tktComma) || IsWord(W.AS))) {
    Reset(start);
    return nullptr;
  }
  Next();
  // A type name may be an ordinary name or a reserved word. Another kind of token gives 0, the
  // same as an unknown name.
  const Byte fieldType = IsNameToken(T) || Is(tktReservedWord) ? SQLTypeNameToAdvancedType(T.Text) : Byte(0);
  if (!IsScalarAdvancedType(fieldType))
    throw EZDRException::CreateFmt(30077, "Cannot convert an expression to specified type: '%s'",
                                   AdvancedTypeName(fieldType));
  // The type is a single token, so a size after it, as in CAST(a AS VARCHAR(20)), meets the test
  // for ")" and raises 30076.
  Next();
  Close(30076);
  return std::make_unique<TZDRExprNodeCast>(&E, fieldType, std::move(value));
}

TZDRExprNodePtr TParser::IsNullFunction() {
  Next();
  if (!Is(tktLeftParenthesis)) RaiseFound(11597, "'(' symbol expected, but '%s' found at line %d, column %d");
  Next();
  TZDRExprNodePtr value = ValueExpression();
  if (!value) RaiseArgument(11598, "ISNULL");
  // ISNULL(a) gives a node with one child and ISNULL(a, b) one with two; that count carries the
  // difference between the forms.
  auto node = std::make_unique<TZDRExprNodeIsNullFunction>(&E, ocIsNullFunction, std::move(value));
  if (Is(tktComma)) {
    Next();
    TZDRExprNodePtr replacement = ValueExpression();
    if (!replacement) RaiseArgument(11598, "ISNULL");
    node->AddChild(std::move(replacement));
  }
  if (!Is(tktRightParenthesis))
    throw EZDRException::CreateFmt(11599, "Missing symbol ')' at line %d, column %d", T.Line, T.Column);
  Next();
  return node;
}

TZDRExprNodePtr TParser::PosFunction() {
  Next();
  Open(30078);
  TZDRExprNodePtr sub = Required(TextExpression(), 30079, "POS");
  // Both POS('b', s) and POSITION('b' IN s) are accepted. The odd quotes complete those of the
  // message, which then reads "Token ',' or 'IN' expected".
  if (!Is(tktComma) && !IsWord(W.IN)) RaiseExpected(30080, ",' or 'IN");
  Next();
  TZDRExprNodePtr s = Required(TextExpression(), 30081, "POS");
  Close(30082);
  return Text(ocPos, std::move(sub), std::move(s));
}

TZDRExprNodePtr TParser::LengthFunction() {
  Next();
  Open(30083);
  TZDRExprNodePtr s = Required(TextExpression(), 30085, "LENGTH");
  Close(30084);
  return Text(ocLength, std::move(s));
}

// COUNT "(" "*" ")", or name [DISTINCT] "(" [DISTINCT] [ASC] [DESC] value
// ")", GROUP_CONCAT with an optional "," separator value before the ")".
TZDRExprNodePtr TParser::AggregateFunction(Byte code) {
  const AnsiString name = GetOperatorName(code);
  Next();
  // DISTINCT is accepted before the parenthesis or inside it, with the same effect.
  bool distinct = false, descending = false;
  if (IsWord(W.DISTINCT)) {
    distinct = true;
    Next();
  }
  Open(30074);
  // The star stands only for the plain row count, which gets its own code and has no argument.
  // With DISTINCT the star is tried as a value instead, doesn't fit, and raises 30102.
  if (code == ocAggregateCount && !distinct && IsSymbol(u"*")) {
    Next();
    if (!Is(tktRightParenthesis)) RaiseExpected(30073, ")");
    Next();
    return std::make_unique<TZDRExprNodeAggregated>(&E, ocCountAll, nullptr, false, false);
  }
  if (IsWord(W.DISTINCT)) {
    distinct = true;
    Next();
  }
  // Ascending is the default, so ASC is read and not recorded.
  if (IsWord(W.ASC)) Next();
  if (IsWord(W.DESC)) {
    descending = true;
    Next();
  }
  TZDRExprNodePtr value = Required(ValueExpression(), 30102, name);
  TZDRExprNodePtr separator;
  // Only GROUP_CONCAT takes a separator; in another aggregate the comma meets the test for ")" and
  // raises 30075.
  if (code == ocGroupConcat && Is(tktComma)) {
    Next();
    separator = Required(ValueExpression(), 11769, name);
  }
  Close(30075);
  return std::make_unique<TZDRExprNodeAggregated>(&E, code, std::move(value), distinct, descending,
                                                  std::move(separator));
}

// LASTAUTOINC "(" [MEMORY] [database] table "," field ")": the names are
// the tokens as written, whatever their kind.
TZDRExprNodePtr TParser::LastAutoIncFunction() {
  Next();
  Open(30086);
  // MEMORY can only switch the in-memory database on; without the word the expression's own
  // setting holds.
  bool inMemory = E.InMemory;
  if (IsWord(W.MEMORY)) {
    inMemory = true;
    Next();
  }
  AnsiString databaseName = E.DatabaseName;
  WideString tableName = T.Text;
  Next();
  // The first name is taken for the table until the token after it shows otherwise. In
  // LASTAUTOINC(Sales Orders, Id) no comma follows Sales, so it becomes the database and Orders
  // the table; with one name the expression's own database is used.
  if (!Is(tktComma)) {
    databaseName = WideToAnsi(tableName);
    tableName = T.Text;
    Next();
    if (!Is(tktComma)) RaiseExpected(30334, ",");
  }
  Next();
  const WideString fieldName = T.Text;
  Next();
  Close(30089);
  // The node opens the table in its constructor, so an unknown table or field already raises
  // during the parse.
  return std::make_unique<TZDRExprNodeSystem>(&E, ocLastAutoInc, tableName, fieldName, inMemory, E.SessionName,
                                              databaseName);
}

TZDRExprNodePtr TParser::CaseOrTrimFunction(Byte code) {
  Next();
  Open(30090);
  TZDRExprNodePtr s = TextExpression();
  if (!s) {
    // The message names what stands after the closing parenthesis.
    TToken found = T;
    // For "UPPER()" the current token is the ")", so the one after it is named; the line and
    // column still belong to the current token.
    if (Is(tktRightParenthesis)) L.PeekNextToken(found);
    throw EZDRException::CreateFmt(30092, "String argument expected for function '%s', but '%s' found at line %d, column %d",
                                   GetOperatorName(code), found.Text, T.Line, T.Column);
  }
  Close(30091);
  return Text(code, std::move(s));
}

TZDRExprNodePtr TParser::SubstringFunction() {
  const AnsiString name = GetOperatorName(ocSubstring);
  Next();
  Open(30098);
  TZDRExprNodePtr s = Required(TextExpression(), 30099, name);
  // Accepts SUBSTRING(s, 2, 3) and SUBSTRING(s FROM 2 FOR 3), and the two separators can be mixed;
  // both forms give the same three children.
  if (!Is(tktComma) && !IsWord(W.FROM)) RaiseExpected(30100, ",' or 'from");
  Next();
  // Position and length are read as sums, which keeps text constants out: 'x' as a start raises
  // 30101.
  TZDRExprNodePtr start = Required(Sum(), 30101, name);
  TZDRExprNodePtr length;
  if (Is(tktComma) || IsWord(W.FOR)) {
    Next();
    length = Sum();
  } else if (!Is(tktRightParenthesis)) {
    RaiseExpected(30103, ")' or ',' or 'FOR");
  }
  Close(30104);
  return Text(ocSubstring, std::move(s), std::move(start), std::move(length));
}

TZDRExprNodePtr TParser::ToStringFunction() {
  Next();
  Open(30093);
  TZDRExprNodePtr value = Required(ValueExpression(), 30094, GetOperatorName(ocToString));
  // FROM is accepted in place of the comma, although the message names only the comma.
  if (!Is(tktComma) && !IsWord(W.FROM)) RaiseExpected(30095, ",");
  Next();
  const WideString format = FormatLiteral(30096);
  Close(30097);
  // The picture goes into the node beside its child, so the value is the node's only operand.
  // ToDateFunction does the same in the other direction, from text to date.
  return std::make_unique<TZDRExprNodeDateFunction>(&E, format, std::move(value), ocToString);
}

TZDRExprNodePtr TParser::ToDateFunction() {
  Next();
  Open(30105);
  // The operand must be a text expression here, whereas TOSTRING takes a value of whatever kind.
  TZDRExprNodePtr text = Required(TextExpression(), 30107, "ToDate");
  if (!Is(tktComma)) RaiseExpected(30108, ",");
  Next();
  const WideString format = FormatLiteral(30109);
  Close(30106);
  return std::make_unique<TZDRExprNodeDateFunction>(&E, format, std::move(text), ocToDate);
}

TZDRExprNodePtr TParser::DatePartFunction(Byte code) {
  Next();
  Open(11603);
  // YEAR(d) and EXTRACT(YEAR FROM d) meet in DatePartArgument and give the same node; only the way
  // to the part's code differs.
  return DatePartArgument(code);
}

TZDRExprNodePtr TParser::DatePartArgument(Byte code) {
  TZDRExprNodePtr value = Required(ValueExpression(), 11604, GetOperatorName(code));
  Close(11605);
  return std::make_unique<TZDRExprNodeDateFunction>(&E, WideString(), std::move(value), code);
}

TZDRExprNodePtr TParser::ExtractFunction() {
  const Integer start = Mark();
  Next();
  Open(11601);
  Byte code = 0;
  // An unknown part goes back quietly to the word EXTRACT, while a missing "(" has already raised
  // by then.
  if (!IsDatePartWord(code)) {
    Reset(start);
    return nullptr;
  }
  Next();
  if (!Is(tktComma) && !IsWord(W.FROM)) RaiseFound(11602, "FROM or ',' expected, but '%s' found at line %d, column %d");
  Next();
  return DatePartArgument(code);
}

TZDRExprNodePtr TParser::ToBlobFunction() {
  Next();
  Open(11345);
  // Only a literal is accepted, because the node is given the text itself and not a child to
  // evaluate.
  if (!Is(tktQuotedString))
    RaiseFound(11346, "Const BLOB value as quoted string expected, but '%s' found at line %d, column %d");
  const WideString text = T.Text;
  Next();
  // The format is 0 for MIME64, which also holds when none is given, and 1 for HEX.
  Byte format = 0;
  if (Is(tktComma)) {
    Next();
    if (IsWord(W.HEX))
      format = 1;
    else if (!IsWord(W.MIME64))
      RaiseFound(11347, "BLOB value format expected, but '%s' found at line %d, column %d");
    Next();
  }
  Close(11348);
  return std::make_unique<TZDRExprNodeBLOBFunction>(&E, format, text, ocToBlob);
}

}  // namespace

// A new parser is made for each call, so its nesting count and its records of failed positions
// never carry over to another command, while the token it stopped at stays in the expression.
TZDRExprNodePtr ParseConditionTree(TZDRExpression& expression) { return TParser(expression).Condition(); }

TZDRExprNodePtr ParseValueTree(TZDRExpression& expression) { return TParser(expression).ValueExpression(); }
