// Parameters: typed setters, lookups, copies and the parameter names of SQL
// texts.
#include <gtest/gtest.h>

#include "DataSetTestSupport.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"

namespace {

// Tests the parameter list and its parameters through plain calls, with a dataset used just for
// the field case. A test builds a TParams with CreateParam or ParseSQL, changes it through setters
// or copies, and reads it back by name or index. Lookups, copied values and parsed SQL match names
// without regard to case, and the expectations lean on that. Steps inside a test build on one
// another, so moving one changes what later checks see.
TEST(Params, TypedSettersSetTheTypeAndBindTheParameter) {
  TParams params;
  TParam* p = params.CreateParam(ftUnknown, "P", ptInput);
  EXPECT_FALSE(p->Bound());
  EXPECT_TRUE(p->IsNull());
  EXPECT_EQ(p->AsInteger(), 0);
  EXPECT_EQ(p->AsString(), "");
  struct {
    std::function<void(TParam*)> set;
    TFieldType type;
    const char* text;
  } cases[] = {
      {[](TParam* x) { x->SetAsString("abc"); }, ftString, "abc"},
      {[](TParam* x) { x->SetAsWideString(u"w"); }, ftWideString, "w"},
      {[](TParam* x) { x->SetAsInteger(-5); }, ftInteger, "-5"},
      {[](TParam* x) { x->SetAsLargeInt(1LL << 40); }, ftLargeint, "1099511627776"},
      {[](TParam* x) { x->SetAsFloat(0.5); }, ftFloat, "0.5"},
      {[](TParam* x) { x->SetAsBoolean(true); }, ftBoolean, "True"},
      {[](TParam* x) { x->SetAsMemo("memo"); }, ftMemo, "memo"},
      {[](TParam* x) { x->SetAsBlob(AnsiString("\x01", 1)); }, ftBlob, "\x01"},
  };
  for (const auto& c : cases) {
    // The same parameter runs through the whole table, so the flag is taken back first; otherwise
    // the Bound check would pass on the previous setter's work.
    p->SetBound(false);
    c.set(p);
    EXPECT_EQ(p->DataType(), c.type) << c.text;
    EXPECT_TRUE(p->Bound()) << c.text;
    EXPECT_EQ(p->AsString(), c.text);
  }
  // The blob case ran last, which is why ftBlob is the type expected to survive.
  p->Clear();
  EXPECT_TRUE(p->IsNull());
  EXPECT_EQ(p->DataType(), ftBlob) << "Clear keeps the type";

  TParam* q = params.CreateParam(ftUnknown, "Q", ptInput);
  q->SetValue(Variant(Int64(7)));
  EXPECT_EQ(q->DataType(), ftLargeint) << "the value's type when there was none";
  // A string value does not turn the parameter into a string: the type found for 7 stays, and "8"
  // reads back as the integer 8.
  q->SetValue(Variant("8"));
  EXPECT_EQ(q->DataType(), ftLargeint);
  EXPECT_EQ(q->AsInteger(), 8);
}

TEST(Params, LookupsIgnoreCaseAndCopiesCarryValues) {
  TComponent owner(nullptr);
  owner.SetName("Query1");
  TParams params(&owner);
  params.CreateParam(ftInteger, "Id", ptInput)->SetAsInteger(1);
  params.CreateParam(ftString, "Name", ptInput)->SetAsString("n");
  EXPECT_EQ(params.ParamByName("ID")->AsInteger(), 1);
  EXPECT_EQ(params.FindParam("missing"), nullptr);
  try {
    params.ParamByName("missing");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Query1: Parameter 'missing' not found");
  }
  Variant both = params.ParamValues("Id;Name");
  EXPECT_EQ(VarArrayGet(both, 1).AsString(), "n");

  TParams copy;
  copy.Assign(&params);
  EXPECT_TRUE(copy.IsEqual(params));
  // The new value makes the copy differ from its source, and it tells the values AssignValues
  // takes from this copy apart from the original "n".
  copy.ParamByName("name")->SetAsString("changed");
  EXPECT_FALSE(copy.IsEqual(params));
  TParams other;
  other.CreateParam(ftUnknown, "NAME", ptInput);
  other.CreateParam(ftUnknown, "extra", ptInput);
  // Values go over by name: "NAME" takes the value of "Name", while "extra" has no partner in the
  // source and stays null.
  other.AssignValues(copy);
  EXPECT_EQ(other.ParamByName("Name")->AsString(), "changed");
  EXPECT_TRUE(other.ParamByName("extra")->IsNull());
  other.RemoveParam(other.ParamByName("extra"));
  EXPECT_EQ(other.Count(), 1);
}

TEST(Params, AParameterTakesAFieldsNameTypeAndValue) {
  auto ds = MakeLoggedDataSet();
  ds->Open();
  AddRows(*ds, {{4, "four"}});
  TParam param(nullptr);
  param.AssignField(ds->FieldByName("NAME"));
  EXPECT_EQ(param.Name(), "NAME");
  EXPECT_EQ(param.DataType(), ftString);
  EXPECT_EQ(param.AsString(), "four");
  // AddRows gave this row no amount, so the parameter takes the field's type together with a null.
  param.AssignFieldValue(ds->FieldByName("AMOUNT"), ds->FieldByName("AMOUNT")->AsVariant());
  EXPECT_EQ(param.DataType(), ftFloat);
  EXPECT_TRUE(param.IsNull());
}

TEST(Params, ParseSqlFindsTheNamesAsTheLexerReadsThem) {
  struct {
    const char16_t* sql;
    // Expected names in order of first appearance and in their first spelling: ":a, :A, :b" gives
    // a and b.
    std::vector<AnsiString> names;
  } cases[] = {
      {u"SELECT * FROM t WHERE a = :a AND b = :B", {"a", "B"}},
      {u"SELECT :a, :A, :b", {"a", "b"}},
      {u"WHERE x = : spaced", {"spaced"}},
      {u"WHERE x = :'my p' OR y = :\"q\" OR z = :`ZDR_MS_Param0`", {"my p", "q", "ZDR_MS_Param0"}},
      {u"SELECT ':not' , \":nor\", [a:b], `c:d` FROM t", {}},
      {u"SELECT 1 -- :comment\n, :after /* :block */ // :line", {"after"}},
      {u"VAR x := 1; SET y := :z", {"z"}},
      {u"WHERE a=:p1+:p2", {"p1", "p2"}},
      {u"WHERE a = 'it''s :x' AND b = :y", {"y"}},
      {u"WHERE a = :", {}},
  };
  for (const auto& c : cases) {
    TParams params;
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.names) << AnsiString(UTF8Encode(c.sql));
    ASSERT_EQ(params.Count(), static_cast<Integer>(c.names.size()));
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(params[static_cast<Integer>(i)]->Name(), c.names[i]);
      EXPECT_EQ(params[static_cast<Integer>(i)]->ParamType(), ptInput);
    }
  }
  TParams kept;
  kept.CreateParam(ftInteger, "A", ptInput);
  kept.ParseSQL(u":a :b", false);
  EXPECT_EQ(kept.Count(), 1) << "without DoCreate nothing is added";
  // ":a" finds the existing "A", so just b is added and the count goes from 1 to 2.
  kept.ParseSQL(u":a :b", true);
  EXPECT_EQ(kept.Count(), 2) << "names already there stay once";
}

}  // namespace
