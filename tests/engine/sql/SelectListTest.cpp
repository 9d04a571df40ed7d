// The owning list of select-list items: deep copies of expressions, the
// refusals of Assign, and the context handed to every expression.
#include <gtest/gtest.h>

#include "engine/sql/Expression.h"
#include "engine/sql/SelectList.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/sql/ExprTestSupport.h"

namespace {

// Checks that a select list owns what it holds and that names resolve against its aliases. The
// fixture parses expression texts into items, which the tests move into lists; copying a list must
// clone the trees, and a context set on the list must arrive at the expression nodes. The last
// test needs no parser and resolves hand-made field nodes against a bare array of items.
class SelectListTest : public ExprTest {
protected:
  TZDRSelectListItem ExpressionItem(const char* text, const char16_t* alias) {
    TZDRSelectListItem item;
    item.IsExpression = 1;
    item.Alias = alias;
    item.Expression = Parse(text);
    return item;
  }
};

// Adds nothing to its base, so its class is the one thing Assign can object to.
class DerivedFields : public TZDRFields {};

TEST_F(SelectListTest, AssignCopiesItemsAndTheirExpressionsDeeply) {
  TZDRFields source;
  TZDRSelectListItem plain;
  plain.TableName = u"t";
  plain.FieldName = u"a";
  source.Add(std::move(plain));
  TZDRSelectListItem star;
  star.AllFields = 1;
  source.Add(std::move(star));
  source.Add(ExpressionItem("2 * 21", u"x"));

  TZDRFields copy;
  // An item already in the target shows that Assign replaces the contents: appending would give a
  // count of 4, not 3.
  copy.Add(ExpressionItem("1", u"gone"));
  copy.Assign(&source);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Items(0).TableName, u"t");
  EXPECT_EQ(copy.Items(0).FieldName, u"a");
  EXPECT_EQ(copy.Items(0).Expression, nullptr);
  EXPECT_EQ(copy.Items(1).AllFields, 1);
  EXPECT_EQ(copy.Items(2).Alias, u"x");
  ASSERT_NE(copy.Items(2).Expression, nullptr);
  EXPECT_NE(copy.Items(2).Expression.get(), source.Items(2).Expression.get());

  // The copy evaluates on its own after the source is gone.
  source.Clear();
  EXPECT_EQ(source.Count(), 0);
  // With its own tree the copy still computes 2 * 21 = 42; a shared node would have gone with the
  // source.
  EXPECT_EQ(copy.Items(2).Expression->GetResult(true)->GetAsInt64(), 42);
}

TEST_F(SelectListTest, AssignRefusesNoSourceAndAnotherClass) {
  TZDRFields list;
  RaisedZDRError([&] { list.Assign(nullptr); }, 12196);
  DerivedFields derived;
  const AnsiString message = RaisedZDRError([&] { list.Assign(&derived); }, 12197);
  EXPECT_NE(message.find("invalid source class"), AnsiString::npos);
}

TEST_F(SelectListTest, SetContextReachesEveryExpression) {
  TZDRFields list;
  list.Add(ExpressionItem("1", u"a"));
  // An item without an expression sits between the two others, so SetContext has to step over a
  // null Expression and carry on.
  TZDRSelectListItem plain;
  plain.FieldName = u"b";
  list.Add(std::move(plain));
  list.Add(ExpressionItem("2", u"c"));
  TZDRSQLParams params;
  list.SetContext(nullptr, nullptr, &params);
  EXPECT_EQ(list.Items(0).Expression->Params, &params);
  EXPECT_EQ(list.Items(2).Expression->Params, &params);
}

}  // namespace

namespace {

TEST(SelectListAliasTest, AnUnqualifiedFieldTakesTheColumnOfAPlainAliasedItem) {
  TZDRSelectListItem items[3];
  // Both a field name and an alias are set here, so a wrong match on "total" would show up as
  // "Sum".
  items[0].FieldName = u"Sum";
  items[0].IsExpression = 1;
  items[0].Alias = u"total";
  items[1].TableName = u"t";
  items[1].FieldName = u"Name";
  items[1].Alias = u"Who";
  items[2].FieldName = u"x";

  // "WHO" against the alias "Who" shows that case is ignored; the node then takes over both table
  // and field of the item.
  TZDRExprNodeField byAlias(nullptr, WideString(), u"WHO");
  byAlias.ResolveSelectListAliases(items, 3);
  EXPECT_EQ(byAlias.TableName, u"t");
  EXPECT_EQ(byAlias.FieldName, u"Name");

  // An expression item's alias names no column; a qualified name is no alias.
  TZDRExprNodeField expressionAlias(nullptr, WideString(), u"total");
  expressionAlias.ResolveSelectListAliases(items, 3);
  EXPECT_TRUE(expressionAlias.TableName.empty());
  EXPECT_EQ(expressionAlias.FieldName, u"total");
  TZDRExprNodeField qualified(nullptr, u"u", u"Who");
  qualified.ResolveSelectListAliases(items, 3);
  EXPECT_EQ(qualified.TableName, u"u");
  EXPECT_EQ(qualified.FieldName, u"Who");
  // Items past Count are not looked at.
  TZDRExprNodeField outside(nullptr, WideString(), u"Who");
  // A count of 1 hides items[1], the one whose alias would match, so the name stays as written.
  outside.ResolveSelectListAliases(items, 1);
  EXPECT_EQ(outside.FieldName, u"Who");
}

}  // namespace
