// The node protocol: result types and sizes that size result columns,
// copies of trees with their parameters and settings, the failures of
// unbound and foreign nodes, and the small routines of the node units.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/foundations/WideStringList.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprNodeCondition.h"
#include "engine/sql/ExprNodeFunctions.h"
#include "engine/sql/VariantArithmetic.h"
#include "platform/rtl/Lists.h"
#include "tests/engine/sql/ExprTestSupport.h"
#include "tests/engine/sql/ExprTreeDump.h"

namespace {

// Parses short expression texts against the fixture's single record, or builds nodes by hand, and
// checks the types, sizes, copies, errors and helper routines of the nodes. Texts go through Parse
// or Condition of the fixture, while nodes meant to fail are mostly built directly with a null
// owner. The setters write into the one record that the parsed trees read at evaluation, so a
// setter placed after a parse still changes what that tree returns. Table-driven loops stream the
// expression text, so that a failure names its case.
class ExprNodeTest : public ExprTest {};

TEST_F(ExprNodeTest, ResultTypesFollowEachNodeClassesRule) {
  // A number literal is itself LargeInt, which is why "I + 1" widens while "I + I2" stays Integer.
  // ROUND gives LargeInt without a digits argument and Extended with one, and POWER follows its
  // base: LargeInt for I, Extended for F.
  struct {
    const char* Text;
    Byte FieldType;
  } cases[] = {
      {"I", aftInteger},           {"I + 1", aftLargeInt},        {"I + I2", aftInteger},
      {"-BYT", aftByte},            {"MOD(I, 2)", aftLargeInt},    {"HEX(I)", aftChar},
      {"ROUND(F)", aftLargeInt},   {"ROUND(F, 1)", aftExtended},  {"TRUNC(F)", aftLargeInt},
      {"RANDOM", aftExtended},     {"RANDOM(3)", aftInteger},     {"CEILING(F)", aftInteger},
      {"FLOOR(F)", aftInteger},    {"POWER(I, 2)", aftLargeInt},  {"POWER(F, 2)", aftExtended},
      {"CUMSUM(F)", aftDouble},    {"CUMPROD(I)", aftLargeInt},   {"CAST(I AS VARCHAR)", aftVarchar},
      {"UPPER(N)", aftVarchar},    {"LENGTH(N)", aftInteger},     {"POS('a', N)", aftInteger},
      {"N || 'a'", aftVarchar},    {"N || W", aftWideVarchar},    {"TOSTRING(D, 'YYYY')", aftVarchar},
      {"YEAR(D)", aftWord},        {"DAYNAME(D)", aftVarchar},    {"NOW", aftDateTime},
      {"TODATE(N, 'YYYY')", aftDateTime}, {"TOBLOB('QUJD')", aftBLOB}, {"ISNULL(I, I2)", aftInteger},
      {"'abc'", aftChar},          {"1.5", aftDouble},            {"12", aftLargeInt},
  };
  // Asks for the type without evaluating, so no field needs a value here.
  for (const auto& c : cases) EXPECT_EQ(Parse(c.Text)->GetResultFieldType(), c.FieldType) << c.Text;
  TZDRExpression e(nullptr, nullptr);
  e.ParseFilterText(&Cursor, u"I = 1 AND N IS NULL", false, false);
  EXPECT_EQ(e.GetResultFieldType(), aftBoolean);
  // Child(0) is the comparison under the AND, so this checks that an inner node reports Boolean as
  // well as the root.
  EXPECT_EQ(e.Root->Child(0)->GetFieldType(), aftBoolean);
  // A negation takes the type of its operand, as -BYT does above. Here the operand is a parameter
  // parsed without a parameter list, and the result is error 30283.
  EXPECT_EQ(NativeErrorOf([&] { Parse("-:nothing")->GetResultFieldType(); }), 30283);
  TZDRExprNodeField unbound(nullptr, u"", u"X");
  // The field's type comes from the cursor it is bound to, and this node was given none.
  EXPECT_EQ(NativeErrorOf([&] { unbound.GetFieldType(); }), 30284);
}

TEST_F(ExprNodeTest, ResultSizesSizeTextColumns) {
  // For HEX of a number the size is two digits a byte plus one: a Word gives 2*2+1 = 5 and a
  // LargeInt 2*8+1 = 17. Mode 1 adds one character for its "$" and mode 2 adds two for "0x", so
  // HEX(N) grows from 22 to 23 and 24. A concatenation adds its parts, 10+3 = 13, and ISNULL takes
  // the longer one, 16 over 10. Results that are not text, such as LENGTH(N), give 0.
  struct {
    const char* Text;
    Integer Size;
  } cases[] = {
      {"HEX(WD)", 5},   {"HEX(I)", 9},    {"HEX(N)", 22},   {"HEX(BYT)", 3},   {"HEX(L)", 17},
      {"HEX(WD, 2)", 7}, {"HEX(I, 2)", 11}, {"HEX(N, 2)", 24}, {"HEX(N, 1)", 23}, {"HEX(F)", 0},
      {"N", 10},        {"W", 40},        {"C", 5},         {"UPPER(N)", 10}, {"N || 'abc'", 13},
      {"LENGTH(N)", 0}, {"CAST(I AS VARCHAR)", 1024}, {"TOSTRING(D, 'YYYY-MM-DD')", 10}, {"DAYNAME(D)", 9},
      {"'abc'", 3},     {"I + 1", 0},     {"ISNULL(N, 'abcdefghijklmnop')", 16},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.Text)->GetResultSize(), c.Size) << c.Text;
  TZDRExprNodeConst wide(nullptr);
  wide.Value.SetAsWideString(u"\u20ac\u20ac");
  // The size counts bytes, not characters: two wide characters of two bytes each. The column W
  // above follows the same rule, 20 characters giving 40.
  EXPECT_EQ(wide.GetDataSize(), 4);
}

TEST_F(ExprNodeTest, CopiesKeepParametersAndTheirValuesAreRefreshedByNameHash) {
  TZDRSQLParams params;
  TZDRSQLParam* p = params.Add();
  p->SetName(u"Limit");
  p->SetAsInteger(5);
  TZDRSQLParam* q = params.Add();
  q->SetName(u"Name");
  q->SetAsWideString(u"abc");
  SetInt(fI, 7);
  SetText(fN, "xyz");

  TZDRExpression e(nullptr, &params);
  e.Cursor = &Cursor;
  // The names differ in case from those set above, Limit against :limit and Name against :NAME.
  // They still meet because the name hash is taken without regard to case.
  TZDRLexer lexer(u"I > :limit AND N = :NAME", &params);
  // The lexer has to stand on a command before the expression can read tokens from it.
  ASSERT_TRUE(lexer.NextCommand());
  e.ParseCondition(lexer);
  TZDRExprNodeList original;
  e.CollectParams(original);
  ASSERT_EQ(original.size(), 2u);
  // 7 > 5 holds, but 'xyz' = 'abc' does not, so the AND is false.
  EXPECT_FALSE(e.GetResultAsBoolean());

  TZDRExpression copy(nullptr, nullptr);
  copy.AssignFrom(e, true);
  // The copy was constructed without parameters and now points at the same list object as the
  // original. The list is shared, not duplicated, so it must outlive both expressions.
  EXPECT_EQ(copy.Params, &params);
  TZDRExprNodeList copied;
  copy.CollectParams(copied);
  ASSERT_EQ(copied.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // The nodes must be new objects; with shared ones, the values set below would also change the
    // original. Comparing by index relies on both trees being collected in the same order, :limit
    // first.
    EXPECT_NE(copied[i], original[i]);
    EXPECT_TRUE(copied[i]->IsParam);
    EXPECT_EQ(copied[i]->ParamNameHash, original[i]->ParamNameHash);
  }
  EXPECT_EQ(copied[0]->ParamNameHash, NameHash(u"LIMIT", true));
  // The statement's replay: new values go into the copy's constants by the
  // name hash; the original keeps its own.
  p->SetAsInteger(6);
  q->SetAsWideString(u"xyz");
  for (TZDRExprNode* node : copied) {
    const Integer index = params.IndexOfHash(node->ParamNameHash);
    // Stops the test on a missing hash, because the index is used for GetItem right after.
    ASSERT_GE(index, 0);
    static_cast<TZDRExprNodeConst*>(node)->SetParamValue(*params.GetItem(index), true);
  }
  // Now 7 > 6 and 'xyz' = 'xyz' both hold in the copy, while the original still compares with 5
  // and 'abc'.
  EXPECT_TRUE(copy.GetResultAsBoolean());
  EXPECT_FALSE(e.GetResultAsBoolean());
  EXPECT_EQ(DumpTree(copy.Root.get()), "AND(>(I,?6),=(N,?'xyz'))");
}

TEST_F(ExprNodeTest, CopiesKeepEachClassesOwnSettings) {
  const char* texts[] = {
      "CAST(I AS WORD) + 1",
      "TOSTRING(D, 'YYYY-MM-DD')",
      "TODATE('2001', 'YYYY')",
      "ISNULL(I, 3) * 2",
      "TOBLOB('QUJD')",
      "HEX(N, 2)",
      "SUBSTRING(UPPER(N) FROM 2 FOR 1)",
  };
  SetText(fN, "abc");
  SetDateTime(fD, 36892);
  SetNull(fI);
  for (const char* text : texts) {
    auto e = Parse(text);
    TZDRExpression copy(nullptr, nullptr);
    copy.AssignFrom(*e, true);
    // The dump shows only operators, children and leaf values, so type, size and value are
    // compared as well. A HEX that lost its mode, for example, would report size 22 instead of 24.
    EXPECT_EQ(DumpTree(copy.Root.get()), DumpTree(e->Root.get())) << text;
    EXPECT_EQ(copy.GetResultFieldType(), e->GetResultFieldType()) << text;
    EXPECT_EQ(copy.GetResultSize(), e->GetResultSize()) << text;
    const TZDRVariant* a = e->GetResult(true);
    const TZDRVariant* b = copy.GetResult(true);
    EXPECT_EQ(a->DataType(), b->DataType()) << text;
    // The hash stands for the value, which spares the loop a separate comparison for each data
    // type.
    EXPECT_EQ(a->GetHash(), b->GetHash()) << text;
  }
  // Comparisons keep how they treat nulls, case and prefixes.
  TZDRExpression e(nullptr, nullptr);
  e.Root = std::make_unique<TZDRExprNodeComparison>(&e, ocEqual, std::make_unique<TZDRExprNodeField>(&e, u"", u"I"),
                                                    std::make_unique<TZDRExprNodeField>(&e, u"", u"I2"), false, true,
                                                    true);
  TZDRExpression copy(nullptr, nullptr);
  copy.AssignFrom(e, true);
  // The cast relies on the copy having the same node class as its source.
  const auto& c = static_cast<const TZDRExprNodeComparison&>(*copy.Root);
  EXPECT_FALSE(c.NullsDistinct);
  EXPECT_TRUE(c.CaseInsensitive);
  EXPECT_TRUE(c.Partial);
  // A field copy keeps its binding.
  auto bound = Parse("I2");
  TZDRExpression fieldCopy(nullptr, nullptr);
  fieldCopy.AssignFrom(*bound, true);
  // The record changes only after the copy is made, so 77 can come only from reading the cursor's
  // record, not from a value taken along while copying.
  SetInt(fI2, 77);
  EXPECT_EQ(fieldCopy.GetResult(true)->GetAsInteger(), 77);
  // Without the tree only the settings come over.
  TZDRExpression settings(nullptr, nullptr);
  // This is the setting of the expression itself, not the flag of the comparison node tested
  // above.
  e.CaseInsensitive = true;
  settings.AssignFrom(e, false);
  EXPECT_TRUE(settings.IsEmpty());
  EXPECT_TRUE(settings.CaseInsensitive);
}

// A node class that cannot be copied.
class TUncopiable : public TZDRExprNode {
public:
  using TZDRExprNode::TZDRExprNode;
  // Only the name and the value are overridden, so copying is left to the base class, which the
  // next test expects to fail with 12193. That message prints this name.
  const char* ClassName() const override { return "TUncopiable"; }
  TZDRVariant& GetValue() override { return Value; }
};

TEST_F(ExprNodeTest, CopyFailuresNameTheirCause) {
  TZDRExprNodeConst constant(nullptr);
  EXPECT_EQ(MessageOf([&] { constant.Assign(nullptr); }), "Nil pointer occured - Native error: 12191");
  TZDRExprNodeBoolean boolean(nullptr, ocAnd);
  // Assign accepts only a source of a fitting class, and the message names both classes.
  EXPECT_EQ(MessageOf([&] { constant.Assign(&boolean); }),
            "Error in Assign method - invalid source class. Self.ClassName = TZDRExprNodeConst, Source.ClassName = "
            "TZDRExprNodeBoolean - Native error: 12192");
  TUncopiable uncopiable(nullptr);
  char identity[16];
  // The message identifies the object by the low 32 bits of its address as eight hex digits. The
  // address changes from run to run, so the expected text is built from the object itself.
  std::snprintf(identity, sizeof identity, "%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&uncopiable)));
  EXPECT_EQ(MessageOf([&] { CopyNode(&uncopiable, nullptr); }),
            std::string("Error in TUncopiable object - cannot make a copy of the command. Self = ") + identity +
                " - Native error: 12193");
  // Inside a tree the copy fails the same way.
  TZDRExprNodeBoolean parent(nullptr, ocNot, std::make_unique<TUncopiable>(nullptr));
  // The NOT node can be copied, its child cannot. The child's error must come through instead of
  // leaving a tree with a hole.
  EXPECT_EQ(NativeErrorOf([&] { CopyNode(&parent, nullptr); }), 12193);

  TZDRExpressions list;
  EXPECT_EQ(NativeErrorOf([&] { list.Assign(nullptr); }), 12094);
  TZDRExpressions source;
  source.Add(nullptr, nullptr)->Root = std::make_unique<TZDRExprNodeConst>(nullptr);
  source.Items(0)->Root->Value.SetAsInteger(4);
  // The second expression stays empty, so the list copy is tested with a tree and without one.
  source.Add(nullptr, nullptr);
  list.Assign(&source);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_NE(list.Items(0)->Root.get(), source.Items(0)->Root.get());
  // A copied node must belong to the expression in the new list; an owner left pointing into the
  // source would dangle once the source is gone.
  EXPECT_EQ(list.Items(0)->Root->Owner, list.Items(0));
  EXPECT_EQ(list.Items(0)->GetResult(true)->GetAsInteger(), 4);
  EXPECT_TRUE(list.Items(1)->IsEmpty());
}

TEST_F(ExprNodeTest, UnboundAndForeignNodesFailClearly) {
  TZDRExprNodeField field(nullptr, u"", u"I");
  EXPECT_EQ(MessageOf([&] { field.GetValue(); }), "Dataset and AO not assigned - Native error: 30196");
  EXPECT_EQ(NativeErrorOf([&] { field.BindToCursor(nullptr); }), 30202);
  field.BindToCursor(&Cursor);
  // Taking the cursor away after binding gives a different error, 11300, from that of a field
  // which was never bound, 30196.
  field.Cursor = nullptr;
  SetInt(fI, 1);
  EXPECT_EQ(NativeErrorOf([&] { field.GetValue(); }), 11300);
  EXPECT_EQ(MessageOf([&] { field.CheckNoFieldReferences(); }), "Field 'I' not found - Native error: 11764");

  auto e = Parse("I + 1");
  WideString table, name;
  // The root is an addition, so there is no single field to name.
  EXPECT_EQ(NativeErrorOf([&] { e->GetFieldReference(table, name); }), 30198);
  auto f = Parse("t.I");
  EXPECT_TRUE(f->IsFieldReference());
  f->GetFieldReference(table, name);
  EXPECT_EQ(table, u"t");
  EXPECT_EQ(name, u"I");
  EXPECT_TRUE(Parse("NULL")->IsNullConstant());
  EXPECT_TRUE(Parse("1")->IsConstant());
  EXPECT_FALSE(Parse("1")->IsNullConstant());
  TStringList names;
  Parse("I + L * LENGTH(N)")->Root->CollectFieldNames(names);
  // The third name comes from inside LENGTH, so the walk goes down into function arguments.
  EXPECT_EQ(names.Count(), 3);
  EXPECT_EQ(names.Get(2), "N");

  // From here on, nodes get an operator their class does not handle, or lack an operand they need.
  // Each class reports its own code, which tells the maintainer where the tree went wrong.
  TZDRExprNodeBoolean unknown(nullptr, ocSum);
  EXPECT_EQ(NativeErrorOf([&] { unknown.GetValue(); }), 30116);
  TZDRExprNodeComparison comparison(nullptr, ocLike, Parse("1")->Root->CreateEmptyCopy(nullptr), nullptr, true, false,
                                    false);
  EXPECT_EQ(NativeErrorOf([&] { comparison.GetValue(); }), 30117);
  TZDRExprNodeArithmetic arithmetic(nullptr, ocAnd, std::make_unique<TZDRExprNodeConst>(nullptr));
  EXPECT_EQ(MessageOf([&] { arithmetic.GetValue(); }), "Unknown operator: 'AND' - Native error: 30121");
  TZDRExprNodeArithmetic cumsum(nullptr, ocCumSum);
  EXPECT_EQ(NativeErrorOf([&] { cumsum.GetValue(); }), 11766);
  TZDRExprNodeStringFunction text(nullptr, ocAbs, std::make_unique<TZDRExprNodeConst>(nullptr));
  EXPECT_EQ(NativeErrorOf([&] { text.GetValue(); }), 30131);
  TZDRExprNodeDateFunction date(nullptr, WideString(), nullptr, ocAbs);
  EXPECT_EQ(NativeErrorOf([&] { date.GetValue(); }), 30130);
  EXPECT_EQ(NativeErrorOf([&] { date.GetFieldType(); }), 30287);
  // The operator is valid this time and only the argument is missing, so the message can name the
  // function.
  TZDRExprNodeDateFunction part(nullptr, WideString(), nullptr, ocYear);
  EXPECT_EQ(MessageOf([&] { part.GetValue(); }), "Argument expected in SQL function YEAR - Native error: 11606");
  TZDRExprNodeBLOBFunction blob(nullptr, 0, u"QUJD", ocAbs);
  EXPECT_EQ(NativeErrorOf([&] { blob.GetValue(); }), 11343);
}

TEST_F(ExprNodeTest, IsNullValueLooksAtTheValueAndItsChildren) {
  SetNull(fI);
  SetInt(fI2, 1);
  EXPECT_TRUE(Parse("I")->Root->IsNullValue());
  EXPECT_FALSE(Parse("I2")->Root->IsNullValue());
  EXPECT_TRUE(Parse("I2 + I")->Root->IsNullValue());
  // With one argument ISNULL is a condition, and its answer is not null even though its child is.
  EXPECT_FALSE(Parse("ISNULL(I)")->Root->IsNullValue());
  EXPECT_TRUE(Parse("ISNULL(I2, I)")->Root->IsNullValue());
  EXPECT_FALSE(Parse("ISNULL(I, I2)")->Root->IsNullValue());
}

TEST_F(ExprNodeTest, PartialMarkersAreStrippedFromTextConstants) {
  struct {
    const char* Text;
    bool Marked;
    const char* After;
  } cases[] = {{"'Jo*'", true, "'Jo'"}, {"'*'", true, "null"}, {"'Jo'", false, "'Jo'"},
               {"'J*o'", false, "'J*o'"}, {"12", false, "12"}, {"N", false, "N"}};
  for (const auto& c : cases) {
    auto e = Parse(c.Text);
    EXPECT_EQ(StripPartialMarker(e->Root.get()), c.Marked) << c.Text;
    // Stripping edits the constant in place. Only a star at the end counts, and a star alone
    // leaves no text, which becomes null.
    EXPECT_EQ(DumpTree(e->Root.get()), c.After) << c.Text;
  }
  TZDRExprNodeConst memo(nullptr);
  memo.Value.Clear(dtMemo);
  memo.Value.SetValue(AnsiString("ab*"), dtMemo);
  EXPECT_TRUE(StripPartialMarker(&memo));
  // A memo constant is reported as marked but keeps its star, unlike the texts above.
  EXPECT_EQ(memo.Value.GetValueAnsi(dtMemo), "ab*");
  SetText(fN, "John");
  // With partial matching on, "John" need only begin with "Jo". Without it the star is an ordinary
  // character and nothing matches.
  EXPECT_EQ(Condition("N = 'Jo*'", false, true), true);
  EXPECT_EQ(Condition("N = 'Jo*'", false, false), false);
  EXPECT_EQ(Condition("N = 'jo*'", true, true), true);
  EXPECT_EQ(Condition("N = 'Jx*'", false, true), false);
}

TEST_F(ExprNodeTest, NameListsAreSplitTrimmedAndUpperCased) {
  // Each name is written with a "|" after it, so empty names stay visible. Empty names at the
  // start or in the middle are kept, while a separator at the end adds none.
  struct {
    const char* Text;
    const char* Lines;
  } cases[] = {{"a;b", "A|B|"}, {" a ; b ;", "A|B|"}, {";a", "|A|"}, {"a;;b", "A||B|"}, {"", ""}, {"x", "X|"}};
  TZDRWideStringList list(0, 10, 100);
  // Left in on purpose: the first case fails if the split appends instead of replacing the list's
  // contents. The list is reused for the later cases for the same reason.
  list.Add(u"old");
  for (const auto& c : cases) {
    SplitNameList(list, W(c.Text));
    std::string lines;
    for (Integer i = 0; i < list.Count(); ++i) lines += N(list.Get(i)) + "|";
    EXPECT_EQ(lines, c.Lines) << c.Text;
  }
}

}  // namespace
