// Conditions taken apart for index scans and put back, the no-match test of
// overlong text equalities, and the Locate and foreign-key conditions, over
// the record buffer of a stub cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sql/ConditionAnalysis.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprNodeCondition.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/sql/ExprTestSupport.h"
#include "tests/engine/sql/ExprTreeDump.h"

namespace {

// One column for AddIndex. With both flags at their defaults, {u"I"} is an ascending,
// case-sensitive column; {u"L", true} is a descending one and {u"N", false, true} a
// case-insensitive one.
struct TColumn {
  const char16_t* Field;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class ConditionAnalysisTest : public ExprTest {
protected:
  // Comparisons still taken out go back first, while the trees in Expressions that they came from
  // are alive and before the base class tears down its part.
  void TearDown() override {
    ReleaseAll();
    ExprTest::TearDown();
  }

  // An index of one or more columns with object id Id.
  void AddIndex(Integer Id, std::vector<TColumn> Columns) {
    // Calls append, so the order of AddIndex calls is the order of the indexes. That matters where
    // two of them could serve the same comparison.
    TZDRIndexDef* d = Indexes.Add();
    d->Name = u"IX" + AnsiToWide(std::to_string(Id).c_str());
    d->ObjectID = Id;
    // The column count is set before the columns are filled in through GetColumn. An empty list
    // gives an index without columns, which the test of error 20057 relies on.
    d->SetColumnCount(static_cast<Integer>(Columns.size()));
    for (size_t i = 0; i < Columns.size(); ++i) {
      TZDRIndexColumn& c = d->GetColumn(static_cast<Integer>(i));
      c.FieldName = Columns[i].Field;
      c.Descending = Columns[i].Descending;
      c.CaseInsensitive = Columns[i].CaseInsensitive;
    }
  }

  // Parses Text into a new expression bound to the fixture's cursor. The expression lives on the
  // heap and Expressions owns it, so the returned reference stays valid when later calls make the
  // vector grow.
  TZDRExpression& Filter(const char* Text, bool CaseInsensitive = false, bool Partial = false) {
    Expressions.push_back(std::make_unique<TZDRExpression>(nullptr, nullptr));
    Expressions.back()->ParseFilterText(&Cursor, W(Text), CaseInsensitive, Partial);
    return *Expressions.back();
  }

  // Adds to Conditions and Extracted without emptying them first. A test that searches several
  // times has to put the comparisons back with ReleaseAll and delete the old conditions itself, or
  // Made() lists those of earlier searches too.
  void Extract(TZDRExpression& E) { ExtractIndexConditions(E, &Indexes, Conditions, Extracted); }

  // The kinds and index ids of the conditions made, "kind@id" each.
  std::string Made() {
    std::string s;
    for (Integer i = 0; i < Conditions.Count(); ++i) {
      if (!s.empty()) s += " ";
      s += std::to_string(Conditions[i].Kind) + "@" + std::to_string(Conditions[i].IndexId);
    }
    return s;
  }
  // The value of field FieldNo in the key buffer of condition I, "null"
  // for none.
  std::string KeyValue(Integer I, Integer FieldNo) {
    TZDRVariant v;
    // A key buffer is laid out like a record, so the cursor is pointed at it for one read and
    // GetFieldValue does the decoding. The saved pointer has to be put back, or later reads and
    // writes of the record would land in the key.
    Byte* saved = Cursor.CurrentRecordBuffer;
    Cursor.CurrentRecordBuffer = static_cast<Byte*>(Conditions[I].KeyBuffer);
    Cursor.GetFieldValue(v, FieldNo, true);
    Cursor.CurrentRecordBuffer = saved;
    return v.IsNull() ? "null" : N(v.GetAsWideString());
  }

  // Puts the extracted comparisons back into their trees through Services. Conditions is not
  // passed and keeps its entries.
  void ReleaseAll() { TZDRScanSearchConditionArray::ReleaseExtracted(Services, Extracted); }

  // Restores through the free functions.
  struct TSupport : TZDRScanExpressionSupport {
    // The leading :: in the body is needed: without it the name would find this member and the
    // call would recurse without end. The same holds for RestoreComparison below.
    void ExtractIndexConditions(TZDRExpression& E, const TZDRIndexDefs* D, TZDRScanSearchConditionArray& C,
                                TZDRExtractedConditions& X) override {
      ::ExtractIndexConditions(E, D, C, X);
    }
    void RestoreComparison(TZDRExpression& E, TZDRExprNode& N) override { ::RestoreComparison(E, N); }
  } Services;

  TZDRIndexDefs Indexes;
  TZDRScanSearchConditionArray Conditions;
  TZDRExtractedConditions Extracted;
  std::vector<std::unique_ptr<TZDRExpression>> Expressions;
};

TEST_F(ConditionAnalysisTest, ComparisonsBecomeConditionsInTheKeyOrderOfTheFirstColumn) {
  AddIndex(7, {{u"I"}});
  AddIndex(8, {{u"L", true}});
  struct TCase {
    const char* Text;
    std::string Kinds;
  };
  // A constant on the left mirrors the operator: "5 < I" means I > 5 and gives kind 3. A
  // descending column turns the order round: L < 5 lies behind 5 in the key, so it gives 3 where I
  // < 5 gives 2. Null keys come first in the ascending index and last in the descending one, so I
  // < 5 is closed by a kind 3 and L < 5 by a kind 2, while I > 5 and L > 5 run away from the nulls
  // and need one condition.
  const TCase cases[] = {
      {"I = 5", "1@7"},   {"I < 5", "2@7 3@7"}, {"I > 5", "3@7"},        {"I <= 5", "4@7 3@7"}, {"I >= 5", "5@7"},
      {"5 < I", "3@7"},   {"5 > I", "2@7 3@7"}, {"5 <= I", "5@7"},       {"5 >= I", "4@7 3@7"}, {"5 = I", "1@7"},
      {"L = 5", "1@8"},   {"L < 5", "3@8 2@8"}, {"L > 5", "2@8"},        {"L <= 5", "5@8 2@8"}, {"L >= 5", "4@8"},
      {"5 > L", "3@8 2@8"}, {"5 < L", "2@8"},
  };
  for (const TCase& c : cases) {
    TZDRExpression& e = Filter(c.Text);
    // Dumped before the search, because Extract takes the comparison out of the tree and there
    // would be nothing left to compare with afterwards.
    const std::string before = DumpTree(e.Root.get());
    Extract(e);
    EXPECT_EQ(Made(), c.Kinds) << c.Text;
    // The constant lies in the key, every other field null; the range that
    // runs towards the null keys is closed before them by a null key.
    EXPECT_EQ(KeyValue(0, c.Text[0] == 'L' || std::string(c.Text).back() == 'L' ? fL : fI), "5") << c.Text;
    if (Conditions.Count() > 1) {
      EXPECT_EQ(KeyValue(1, fI) + KeyValue(1, fL), "nullnull") << c.Text;
    }
    EXPECT_EQ(KeyValue(0, fN), "null");
    EXPECT_EQ(Conditions[0].KeyColumnCount, 1);
    EXPECT_TRUE(e.IsEmpty()) << c.Text;
    // The comparison was the whole condition, so it must come back as the root itself, without an
    // AND around it.
    ReleaseAll();
    EXPECT_EQ(DumpTree(e.Root.get()), before) << "the comparison is back as it was: " << c.Text;
    while (Conditions.Count() > 0) Conditions.Delete(0);
  }
}

TEST_F(ConditionAnalysisTest, OnlyUsableComparisonsLeaveTheCondition) {
  // I2 is the second column here, so a comparison of I2 alone has no index whose first column it
  // could use.
  AddIndex(1, {{u"I"}, {u"I2"}});
  AddIndex(2, {{u"N", false, true}});
  AddIndex(3, {{u"F"}});
  struct TCase {
    const char* Text;
    bool CaseInsensitive;
    bool Partial;
    std::string Kinds;
  };
  // Every text is a condition on its own, and an empty Kinds means it must be refused. The
  // overlong case has 14 characters for N, which holds 10.
  const TCase cases[] = {
      {"I <> 5", false, false, ""},
      {"I2 = 5", false, false, ""},                // not the first column
      {"I = NULL", false, false, ""},              // a null constant
      {"I < NULL", false, false, ""},
      {"I = I2", false, false, ""},                // two fields
      {"I + 0 = 5", false, false, ""},             // no field operand
      {"I = 5.5", false, false, ""},               // the key cannot hold it
      {"I = 'abc'", false, false, ""},             // another order
      // An integer column equal to a text: the number the text prints as
      // is the key; any other spelling of a number, or a range, is not.
      {"I = '42'", false, false, "1@1"},
      {"'42' = I", false, false, "1@1"},
      {"I = '-7'", false, false, "1@1"},
      {"I = '0'", false, false, "1@1"},
      {"I = '042'", false, false, ""},
      {"I = ' 42'", false, false, ""},
      {"I = '42 '", false, false, ""},
      {"I = '+42'", false, false, ""},
      {"I = '-0'", false, false, ""},
      {"I = '4.0'", false, false, ""},
      {"I = ''", false, false, ""},
      {"I = '99999999999999999999'", false, false, ""},
      {"I < '42'", false, false, ""},
      {"I >= '42'", false, false, ""},
      {"I <> '42'", false, false, ""},
      {"N = 'ab'", false, false, ""},              // case differs from the column's
      {"N = 'ab'", true, false, "1@2"},
      {"N = 'ab*'", true, true, ""},               // a prefix comparison
      {"N = 'abcdefghijklmn'", true, false, ""},   // longer than the field
      {"F = 2.5", false, false, "1@3"},
      {"F = 2", false, false, "1@3"},
      {"I IN (1, 2)", false, false, ""},
      {"NOT (I = 1)", false, false, ""},
      {"I = 1 OR I = 2", false, false, ""},
  };
  for (const TCase& c : cases) {
    TZDRExpression& e = Filter(c.Text, c.CaseInsensitive, c.Partial);
    const std::string before = DumpTree(e.Root.get());
    Extract(e);
    EXPECT_EQ(Made(), c.Kinds) << c.Text;
    // With one condition per text, the tree is empty exactly when the search made something of it.
    EXPECT_EQ(e.IsEmpty(), !c.Kinds.empty()) << c.Text;
    ReleaseAll();
    // Checks both outcomes: a refused condition was never altered, and one that was taken has
    // returned to its place.
    EXPECT_EQ(DumpTree(e.Root.get()), before) << c.Text;
    while (Conditions.Count() > 0) Conditions.Delete(0);
  }
}

TEST_F(ConditionAnalysisTest, TheFirstServingIndexWinsAndTheRestStaysAndComesBackUnderOneAnd) {
  AddIndex(4, {{u"N", false, true}});
  AddIndex(5, {{u"N"}});
  AddIndex(6, {{u"I"}});
  AddIndex(9, {{u"I"}});
  TZDRExpression& e = Filter("N = 'x' AND I = 3 AND F > 1");
  Extract(e);
  EXPECT_EQ(Made(), "1@5 1@6");
  // The AND stays as the root even with a single child left.
  EXPECT_EQ(DumpTree(e.Root.get()), "AND(>(F,1))");
  ReleaseAll();
  // Comparisons return at the end of the AND, in the order they were taken, so F > 1 now stands
  // first. The meaning of the AND does not depend on that order.
  EXPECT_EQ(DumpTree(e.Root.get()), "AND(>(F,1),=(N,'x'),=(I,3))");

  TZDRExpression& two = Filter("N = 'x' AND I = 3");
  Extract(two);
  // The first two entries are left from the search of e, since ReleaseAll does not empty
  // Conditions.
  EXPECT_EQ(Made(), "1@5 1@6 1@5 1@6");
  EXPECT_TRUE(two.IsEmpty());
  ReleaseAll();
  EXPECT_EQ(DumpTree(two.Root.get()), "AND(=(N,'x'),=(I,3))");
  SetText(fN, "x");
  SetInt(fI, 3);
  // Beyond looking right in the dump, the tree put together again must still evaluate against a
  // record.
  two.AssignRecordBuffer(Cursor.CurrentRecordBuffer);
  EXPECT_TRUE(two.GetResultAsBoolean());
}

// One expression searched again and again, as a prepared query's is, while
// something it was searched for changes in place between the searches: each
// search must make what a search of a newly parsed expression makes now.
struct TChangeBetweenSearches {
  const char* Name;
  // Changes the kept expression or the indexes; gives the text a new
  // expression would have now.
  std::function<const char*(TZDRExpression&, TZDRIndexDefs&)> Change;
};

TEST_F(ConditionAnalysisTest, ASearchedExpressionChangedInPlaceIsSearchedAsANewOneWouldBe) {
  // The constant of a conjunct of the form field-operator-constant. The cast is unchecked, so the
  // constant must be the right operand, and Conjunct counts in the order parsed: 0 is I, 1 is N, 2
  // is F.
  const auto constant = [](TZDRExpression& E, Integer Conjunct) -> TZDRVariant& {
    TZDRExprNode* comparison = E.Root->Child(Conjunct);
    return static_cast<TZDRExprNodeConst*>(comparison->Child(1))->Value;
  };
  // Finds an index by object id, as positions shift when one is deleted. It returns a reference,
  // so an unknown id has to throw.
  const auto index = [](TZDRIndexDefs& D, Integer Id) -> TZDRIndexDef& {
    for (Integer i = 0; i < D.Count(); ++i)
      if (D.GetIndexDef(i)->ObjectID == Id) return *D.GetIndexDef(i);
    throw std::runtime_error("no index " + std::to_string(Id));
  };
  const std::vector<TChangeBetweenSearches> cases = {
      {"nothing", [](TZDRExpression&, TZDRIndexDefs&) { return "I = 5 AND N = 'x' AND F > 2"; }},
      {"a new value",
       [&](TZDRExpression& E, TZDRIndexDefs&) {
         constant(E, 0).SetAsInteger(7);
         return "I = 7 AND N = 'x' AND F > 2";
       }},
      {"a null value",
       [&](TZDRExpression& E, TZDRIndexDefs&) {
         constant(E, 0).SetNull(dtInteger);
         return "I = NULL AND N = 'x' AND F > 2";
       }},
      {"a fraction the key cannot hold",
       [&](TZDRExpression& E, TZDRIndexDefs&) {
         // A variant keeps its type when given another: cleared first, as
         // a parameter's value is taken.
         constant(E, 0).Clear(dtUnknown);
         constant(E, 0).SetAsDouble(5.5);
         return "I = 5.5 AND N = 'x' AND F > 2";
       }},
      {"a text, ordered otherwise",
       [&](TZDRExpression& E, TZDRIndexDefs&) {
         constant(E, 0).Clear(dtUnknown);
         constant(E, 0).SetAsString("5");
         return "I = '5' AND N = 'x' AND F > 2";
       }},
      {"another comparison",
       [](TZDRExpression& E, TZDRIndexDefs&) {
         // Changes the node alone: "I = 5" gives one condition, "I < 5" gives two, so a kept
         // choice for the equality would show at once.
         E.Root->Child(0)->OperatorCode = ocLess;
         return "I < 5 AND N = 'x' AND F > 2";
       }},
      {"the operands swapped",
       [](TZDRExpression& E, TZDRIndexDefs&) {
         // The operator stays as it is while the operands change places, so F > 2 becomes 2 > F,
         // which is F < 2 and runs the other way through the index.
         TZDRExprNode& c = *E.Root->Child(2);
         std::swap(c.Children[0], c.Children[1]);
         return "I = 5 AND N = 'x' AND 2 > F";
       }},
      {"a comparison of another field",
       [&](TZDRExpression& E, TZDRIndexDefs&) {
         auto& field = static_cast<TZDRExprNodeField&>(*E.Root->Child(0)->Child(0));
         // Renamed and bound again, the node stands for I2, which index 4 serves in place of index
         // 1.
         field.FieldName = u"I2";
         field.BindToCursor(&Cursor);
         return "I2 = 5 AND N = 'x' AND F > 2";
       }},
      {"the index of I dropped",
       [](TZDRExpression&, TZDRIndexDefs& D) {
         // IX1 is the name AddIndex builds from id 1. No other index begins with I, so the
         // comparison must now stay in the tree.
         D.Delete(D.IndexOfName(u"IX1"));
         return "I = 5 AND N = 'x' AND F > 2";
       }},
      {"the index of F descending",
       [&](TZDRExpression&, TZDRIndexDefs& D) {
         // F > 2 changes from kind 3 to kind 2, as L > 5 does on a descending column.
         index(D, 3).GetColumn(0).Descending = true;
         return "I = 5 AND N = 'x' AND F > 2";
       }},
      {"the index of N now case-insensitive",
       [&](TZDRExpression&, TZDRIndexDefs& D) {
         // The filter is case-sensitive, so this index stops serving N = 'x' and the comparison
         // has to stay.
         index(D, 2).GetColumn(0).CaseInsensitive = true;
         return "I = 5 AND N = 'x' AND F > 2";
       }},
      {"the index of I on another field",
       [&](TZDRExpression&, TZDRIndexDefs& D) {
         index(D, 1).GetColumn(0).FieldName = u"I2";
         return "I = 5 AND N = 'x' AND F > 2";
       }},
      {"the index of I made again under another id",
       [&](TZDRExpression&, TZDRIndexDefs& D) {
         index(D, 1).ObjectID = 11;
         return "I = 5 AND N = 'x' AND F > 2";
       }},
  };
  for (const TChangeBetweenSearches& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases alter the indexes themselves, so each one starts from a new set.
    Indexes.Clear();
    AddIndex(1, {{u"I"}});
    AddIndex(2, {{u"N"}});
    AddIndex(3, {{u"F"}});
    AddIndex(4, {{u"I2"}});
    TZDRExpression& kept = Filter("I = 5 AND N = 'x' AND F > 2");
    // Searched once, so that the choices are kept, and put back in the
    // order parsed.
    Extract(kept);
    ReleaseAll();
    while (Conditions.Count() > 0) Conditions.Delete(0);
    // The same expression object gets new nodes for the same text. Whatever it kept from the first
    // search must not be tied to the nodes just destroyed, and the conjunct numbers used by the
    // changes are those of the text again.
    kept.ClearTree();
    kept.ParseFilterText(&Cursor, u"I = 5 AND N = 'x' AND F > 2", false, false);
    Extract(kept);
    ReleaseAll();
    while (Conditions.Count() > 0) Conditions.Delete(0);
    // Applied while no comparison is taken out, since the changes reach for conjuncts by position
    // in the tree.
    const char* now = c.Change(kept, Indexes);
    // Twice: after the change, and with the choice the change made kept.
    for (int round = 0; round < 2; ++round) {
      // The fresh expression goes first and its results are copied into strings, because both
      // searches fill the same Conditions, which is emptied in between.
      TZDRExpression& fresh = Filter(now);
      Extract(fresh);
      const std::string expected = Made();
      std::vector<std::string> expectedKeys;
      for (Integer i = 0; i < Conditions.Count(); ++i)
        expectedKeys.push_back(KeyValue(i, fI) + KeyValue(i, fI2) + KeyValue(i, fN) + KeyValue(i, fF));
      // What the search left behind: 0 without a tree, otherwise the children of the root, at
      // least 1. For "I = NULL AND N = 'x' AND F > 2" the null comparison alone stays under its
      // AND, which gives 1.
      const Integer freshLeft = fresh.Root ? std::max<Integer>(1, fresh.Root->ChildCount()) : 0;
      ReleaseAll();
      while (Conditions.Count() > 0) Conditions.Delete(0);

      // A count rather than a dump, because returning comparisons go to the end: if N has to stay,
      // I = 5 and F > 2 come back behind it.
      const Integer before = kept.Root ? kept.Root->ChildCount() : 0;
      Extract(kept);
      EXPECT_EQ(Made(), expected) << "round " << round;
      // Bounded by both lists, so a differing number of conditions is reported by the check above
      // and does not read past expectedKeys.
      for (Integer i = 0; i < Conditions.Count() && i < static_cast<Integer>(expectedKeys.size()); ++i) {
        EXPECT_EQ(KeyValue(i, fI) + KeyValue(i, fI2) + KeyValue(i, fN) + KeyValue(i, fF),
                  expectedKeys[static_cast<size_t>(i)])
            << "round " << round << ", condition " << i;
      }
      EXPECT_EQ(kept.Root ? std::max<Integer>(1, kept.Root->ChildCount()) : 0, freshLeft) << "round " << round;
      ReleaseAll();
      while (Conditions.Count() > 0) Conditions.Delete(0);
      // Put back, the tree holds every comparison again.
      EXPECT_EQ(kept.Root ? kept.Root->ChildCount() : 0, before) << "round " << round;
    }
  }
}

TEST_F(ConditionAnalysisTest, PuttingBackBuildsAnAndWhereThereWasNone) {
  TZDRExpression& e = Filter("I = 1");
  auto taken = std::move(e.Root);
  TZDRExpression& other = Filter("I2 = 2");
  // release() gives the node up to the tree that receives it. If taken still owned it, it would be
  // deleted twice.
  RestoreComparison(other, *taken.release());
  EXPECT_EQ(DumpTree(other.Root.get()), "AND(=(I2,2),=(I,1))");
  // A comparison already in the tree is not added twice.
  RestoreComparison(other, *other.Root->Child(1));
  EXPECT_EQ(DumpTree(other.Root.get()), "AND(=(I2,2),=(I,1))");
  TZDRExpression& empty = Filter("I = 3");
  auto node = std::move(empty.Root);
  // Without a tree to join, the node becomes the root and no AND is made.
  RestoreComparison(empty, *node.release());
  EXPECT_EQ(DumpTree(empty.Root.get()), "=(I,3)");
}

TEST_F(ConditionAnalysisTest, UnboundFieldsAndIndexesWithoutColumnsAreErrors) {
  AddIndex(1, {{u"I"}});
  TZDRExpression& e = Filter("I = 1");
  // Clearing the cursor makes the field unbound. The error must come before anything is taken, so
  // no condition exists afterwards and the tree is whole.
  static_cast<TZDRExprNodeField*>(e.Root->Child(0))->Cursor = nullptr;
  RaisedZDRError([&] { Extract(e); }, 20054);
  EXPECT_EQ(Conditions.Count(), 0);
  EXPECT_EQ(DumpTree(e.Root.get()), "=(I,1)");
  Indexes.Clear();
  // An index without columns has no first column to match a field with.
  AddIndex(2, {});
  TZDRExpression& f = Filter("I = 1 AND I2 = 2");
  RaisedZDRError([&] { Extract(f); }, 20057);
  EXPECT_TRUE(Extracted.empty());
  EXPECT_EQ(DumpTree(f.Root.get()), "AND(=(I,1),=(I2,2))");
}

TEST_F(ConditionAnalysisTest, AnEqualityLongerThanItsTextFieldCannotMatch) {
  struct TCase {
    const char* Text;
    bool Cannot;
  };
  // C holds 5 characters, N 10 and W 20, so 'abcdef' with 6 cannot equal C. One such equality
  // under an AND makes the whole condition fail, but under an OR the other branch may still match.
  // An overlong text can still satisfy <> or <, so these do not count.
  const TCase cases[] = {
      {"C = 'abcdef'", true},
      {"C = 'abcde'", false},
      {"'abcdefghijklmnopqrst' = C", true},
      {"I > 1 AND C = 'abcdefghijklmnopqrst'", true},
      {"C <> 'abcdefghijklmnopqrst'", false},
      {"C < 'abcdefghijklmnopqrst'", false},
      {"C = 'abcdef' OR I = 1", false},
      {"N = '0123456789'", false},
      {"N = '0123456789x'", true},
      {"W = '01234567890123456789'", false},
      {"W = '01234567890123456789x'", true},
      {"C = NULL", false},
      {"I = 123456", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(HasOverlongStringEquality(Filter(c.Text)), c.Cannot) << c.Text;
}

TEST_F(ConditionAnalysisTest, LocateConditionsNameTrimmedFieldsInUpperCaseAndMatchNulls) {
  TZDRVariant one, text, null;
  one.SetAsInteger(4);
  text.SetAsWideString(u"Abc");
  // The names are split at the semicolon, stripped of blanks and tabs and put in upper case, then
  // paired with the values by position: " i " with 4 and "n\t" with 'Abc'.
  auto e = BuildLocateCondition(Cursor, u" i ; n\t", {&one, &text}, true, false);
  EXPECT_EQ(DumpTree(e->Root.get()), "AND(=(I,4),=(N,'Abc'))");
  auto* second = static_cast<TZDRExprNodeComparison*>(e->Root->Child(1));
  // With NullsDistinct off, a null equals a null, which the search for null further down depends
  // on.
  EXPECT_FALSE(second->NullsDistinct);
  EXPECT_TRUE(second->CaseInsensitive);
  // The wide constant was narrowed for the ANSI field.
  EXPECT_FALSE(IsWideFieldType(static_cast<TZDRExprNodeConst*>(second->Child(1))->Value.DataType()));
  SetInt(fI, 4);
  SetText(fN, "aBC");
  EXPECT_TRUE(e->GetResultAsBoolean());
  SetNull(fI);
  auto nulls = BuildLocateCondition(Cursor, u"I", {&null}, false, false);
  EXPECT_EQ(DumpTree(nulls->Root.get()), "=(I,null)");
  EXPECT_TRUE(nulls->GetResultAsBoolean()) << "a Locate for null finds the nulls";

  const AnsiString message = RaisedZDRError([&] { BuildLocateCondition(Cursor, u"I;N", {&one}, false, false); }, 30112);
  // Searching backwards from position 0 can match at the very start only, so this tests how the
  // message begins and leaves its end open.
  EXPECT_EQ(message.rfind("Count of FieldNames (2) not equal counts of KeyValues (1)", 0), 0u) << message;
  RaisedZDRError([&] { BuildLocateCondition(Cursor, u"NOPE", {&one}, false, false); }, 30115);
}

// The foreign-key conditions between two stub cursors: CHILD (A, B) refers
// to the primary key (I, I2) of the test record's cursor.
class KeyConditionTest : public ConditionAnalysisTest {
protected:
  void SetUp() override {
    ConditionAnalysisTest::SetUp();
    Child.FieldDefs = std::make_unique<TZDRFieldDefs>();
    for (const char16_t* name : {u"ID", u"A", u"B"}) {
      TZDRFieldDef* f = Child.FieldDefs->Add();
      f->Name = name;
      f->SetType(aftInteger, 0);
      // Count() already includes the field just added, so ID gets 101, A 102 and B 103, the ids
      // that Key.Columns uses below.
      f->ObjectID = 100 + Child.FieldDefs->Count();
    }
    // The order matters: the field definitions are completed first, the record sizes are computed
    // from them, and only then can a buffer of the right size be allocated.
    Child.FieldDefs->Prepare();
    Child.ComputeRecordSizes();
    Child.CurrentRecordBuffer = Child.AllocRecordBuffer();
    Child.InitRecordBuffer(Child.CurrentRecordBuffer, false);
    AddIndex(1, {{u"I"}, {u"I2"}});
    Key.Columns = {{u"A", 102}, {u"B", 103}};
  }
  void TearDown() override {
    Child.FreeRecordBuffer(Child.CurrentRecordBuffer);
    ConditionAnalysisTest::TearDown();
  }
  // Field numbers count from 0, so 1 is A and 2 is B.
  void SetChild(Integer FieldNo, const TZDRVariant& V) { Child.SetFieldValue(V, FieldNo, true); }
  // Returns the variant it was given, so a value can be set and passed on within one call.
  static TZDRVariant& Int(TZDRVariant& V, Integer X) {
    V.SetAsInteger(X);
    return V;
  }

  TStubCursor Child;
  TZDRConstraintDefForeignKey Key;
};

TEST_F(KeyConditionTest, TheParentConditionLeavesOutNullKeyColumns) {
  TZDRVariant v;
  SetChild(1, Int(v, 7));
  SetChild(2, Int(v, 8));
  // The condition is for the parent's cursor: its fields are the index columns, its constants the
  // values in the child's current record.
  auto both = BuildKeyConditionByFieldIDs(Cursor, Child, *Indexes.GetIndexDef(0), Key);
  EXPECT_EQ(DumpTree(both->Root.get()), "AND(=(I,7),=(I2,8))");
  SetInt(fI, 7);
  SetInt(fI2, 8);
  EXPECT_TRUE(both->GetResultAsBoolean());
  SetInt(fI2, 9);
  EXPECT_FALSE(both->GetResultAsBoolean());

  // A is null now, so its pair is dropped and I2 = 8 remains without an AND. With B null as well,
  // nothing is left to compare.
  SetChild(1, TZDRVariant(dtInteger));
  auto one = BuildKeyConditionByFieldIDs(Cursor, Child, *Indexes.GetIndexDef(0), Key);
  EXPECT_EQ(DumpTree(one->Root.get()), "=(I2,8)");
  SetChild(2, TZDRVariant(dtInteger));
  auto none = BuildKeyConditionByFieldIDs(Cursor, Child, *Indexes.GetIndexDef(0), Key);
  EXPECT_TRUE(none->IsEmpty());
}

TEST_F(KeyConditionTest, TheChildConditionKeepsNullsOnlyForAPartialMatch) {
  Byte* parent = Cursor.AllocRecordBuffer();
  Cursor.InitRecordBuffer(parent, false);
  TZDRVariant v;
  Set(fI, Int(v, 5), parent);
  for (Byte match : {mtSimple, mtFull, mtPartial}) {
    TZDRConstraintDefForeignKeyAction action;
    action.MatchType = match;
    action.Columns = Key.Columns;
    auto e = BuildKeyConditionByIndexColumns(Child, Cursor, parent, *Indexes.GetIndexDef(0), action);
    // Filled in after the condition was built, as these are the values it is tested on: A equals
    // the parent's 5 and B is null.
    SetChild(1, Int(v, 5));
    SetChild(2, TZDRVariant(dtInteger));
    if (match == mtPartial) {
      EXPECT_EQ(DumpTree(e->Root.get()), "AND(=(A,5),=(B,null))");
      EXPECT_FALSE(e->GetResultAsBoolean()) << "no child refers through a null column";
    } else {
      EXPECT_EQ(DumpTree(e->Root.get()), "=(A,5)") << int(match);
      EXPECT_TRUE(e->GetResultAsBoolean());
    }
  }
  Cursor.FreeRecordBuffer(parent);
}

}  // namespace
