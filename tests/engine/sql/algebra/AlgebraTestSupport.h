// What the operator tree tests share: a database on a file of the test's
// own folder, tables made and filled through the table component, operator
// trees built by hand as the planner builds them, conditions and select-list
// expressions parsed from text, and the rows of a result as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/components/Database.h"
#include "engine/components/EngineCursor.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/Expression.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/SelectList.h"
#include "engine/sql/algebra/ZDRAO.h"
#include "engine/sql/algebra/ZDRAOTable.h"
#include "engine/values/ZDRVariant.h"
#include "platform/db/Fields.h"
#include "platform/db/FieldDefs.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/support/TestFolder.h"
#include "tests/support/EnvNumber.h"

namespace algebra_test {

inline WideString W(const std::string& s) { return AnsiToWide(s); }

struct TColumn {
  WideString Name;
  Byte FieldType;
  Integer Size = 0;
};

struct TIndex {
  WideString Name;
  WideString Fields;
  WideString DescFields = WideString();
  WideString CaseInsFields = WideString();
};

// A cell: a number, a text, or nothing (null).
struct TCell {
  TCell() = default;
  TCell(int V) : Int(V) {}
  TCell(long long V) : Int(V) {}
  TCell(double V) : Real(V) {}
  TCell(const char* V) : Text(V) {}
  TCell(std::string V) : Text(std::move(V)) {}
  std::optional<long long> Int;
  std::optional<double> Real;
  std::optional<std::string> Text;
  bool IsNull() const { return !Int && !Real && !Text; }
};
using TRow = std::vector<TCell>;
using TRows = std::vector<std::string>;

// The text of a value as the tests compare it: "null", a number, a text.
inline std::string CellText(const TZDRVariant& V) {
  if (V.IsNull()) return "null";
  return WideToAnsi(V.GetAsWideString());
}

// The seed of a randomized test: VX_ALGEBRA_FUZZ_SEED, else the test's own.
inline unsigned FuzzSeed(unsigned Default) { return EnvNumber("VX_ALGEBRA_FUZZ_SEED", Default); }

// Variants are not copied: a value is made where it is used.
inline std::unique_ptr<TZDRVariant> Int(Integer V) {
  auto v = std::make_unique<TZDRVariant>();
  v->SetAsInteger(V);
  return v;
}

inline Cardinal HashOf(Integer V) { return Int(V)->GetHash(); }

// Two different integers whose value hashes are equal. A pair known to
// collide is tried first; should the hash change, one is searched for (a
// 32-bit hash has a collision among some million values).
inline std::pair<Integer, Integer> CollidingIntegers() {
  static const std::pair<Integer, Integer> pair = [] {
    if (HashOf(1037164) == HashOf(1084415)) return std::pair{1037164, 1084415};
    std::unordered_map<Cardinal, Integer> seen;
    seen.reserve(1 << 21);
    TZDRVariant v;
    for (Integer i = 0; i < 8000000; ++i) {
      v.SetAsInteger(i);
      const auto [it, added] = seen.emplace(v.GetHash(), i);
      if (!added) return std::pair{it->second, i};
    }
    return std::pair{0, 0};
  }();
  return pair;
}

class AlgebraTest : public ::testing::Test {
protected:
  void SetUp() override {
    DbName = TestName();
    {
      TZDRDatabase creator(nullptr);
      creator.SetDatabaseName("Creator_" + DbName);
      creator.SetDatabaseFileName(Folder / "db.vxm");
      creator.CreateDatabase();
    }
    Db = std::make_unique<TZDRDatabase>(nullptr);
    Db->SetDatabaseName(DbName);
    Db->SetDatabaseFileName(Folder / "db.vxm");
    Db->Open();
  }
  void TearDown() override {
    Tables.clear();
    if (Db) Db->Disconnect();
    Db.reset();
  }

  static AnsiString TestName() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "_" + test->name();
  }

  // A closed table component on the test's database.
  TZDRTable& NewTable(const WideString& Name) {
    Tables.push_back(std::make_unique<TZDRTable>(nullptr));
    TZDRTable& t = *Tables.back();
    t.SetDatabaseName(DbName);
    t.SetTableName(Name);
    return t;
  }

  void MakeTable(const WideString& Name, const std::vector<TColumn>& Columns, const std::vector<TIndex>& Indexes = {}) {
    TZDRTable t(nullptr);
    t.SetDatabaseName(DbName);
    t.SetTableName(Name);
    for (const TColumn& c : Columns) t.AdvFieldDefs().AddFieldDef(c.Name, c.FieldType, false, c.Size);
    t.CreateTable();
    for (const TIndex& i : Indexes) t.AddIndex(i.Name, i.Fields, i.CaseInsFields, i.DescFields, TIndexOptions{});
  }

  void Insert(const WideString& Name, const std::vector<TRow>& Rows) {
    TZDRTable t(nullptr);
    t.SetDatabaseName(DbName);
    t.SetTableName(Name);
    t.Open();
    for (const TRow& row : Rows) {
      t.Append();
      for (size_t i = 0; i < row.size(); ++i) {
        const TCell& c = row[i];
        TZDRVariant v;  // a variant keeps the type it was given first
        if (c.Int)
          v.SetAsInt64(*c.Int);
        else if (c.Real)
          v.SetAsDouble(*c.Real);
        else if (c.Text)
          v.SetAsString(*c.Text);
        else
          v.SetNull(dtInteger);
        t.SetFieldVariant(v, static_cast<Integer>(i), false);
      }
      t.Post();
    }
    t.Close();
  }

  // The table operator for a table reference of the FROM clause.
  std::unique_ptr<TZDRAOTable> Table(const WideString& Name, const WideString& Alias = WideString(),
                                     bool RequestLive = false) {
    return std::make_unique<TZDRAOTable>(nullptr, false, RequestLive, false, nullptr, WideString(), Alias, Name, "",
                                         DbName, nullptr);
  }

  // A condition parsed from SQL text, its fields not yet bound.
  static std::unique_ptr<TZDRExpression> Condition(const std::string& Text) {
    auto e = std::make_unique<TZDRExpression>(nullptr, nullptr);
    TZDRLexer lexer(W(Text), nullptr);
    EXPECT_TRUE(lexer.NextCommand());
    e->ParseCondition(lexer);
    e->Lexer = nullptr;
    return e;
  }

  static TZDRSelectListItem Column(const std::string& FieldName, const std::string& TableName = "",
                                   const std::string& Alias = "") {
    TZDRSelectListItem item;
    item.FieldName = W(FieldName);
    item.TableName = W(TableName);
    item.Alias = W(Alias);
    item.AllFields = FieldName == "*" ? 1 : 0;
    return item;
  }

  static TZDRSelectListItem Computed(const std::string& Text, const std::string& Alias = "") {
    TZDRSelectListItem item;
    item.IsExpression = 1;
    item.Alias = W(Alias);
    item.Expression = std::make_unique<TZDRExpression>(nullptr, nullptr);
    TZDRLexer lexer(W(Text), nullptr);
    EXPECT_TRUE(lexer.NextCommand());
    item.Expression->ParseValue(lexer);
    item.Expression->Lexer = nullptr;
    EXPECT_FALSE(item.Expression->IsEmpty()) << Text;
    return item;
  }

  // The items of a select list, moved into an array as the parser keeps them.
  template <typename... TItems>
  static std::vector<TZDRSelectListItem> Items(TItems&&... Item) {
    std::vector<TZDRSelectListItem> items;
    items.reserve(sizeof...(Item));
    (items.push_back(std::forward<TItems>(Item)), ...);
    return items;
  }

  // Sets the select list from items, as the planner does.
  static void SelectList(TZDRAO& Op, std::vector<TZDRSelectListItem> List, bool Distinct) {
    Op.SetSelectList(List.empty() ? nullptr : List.data(), static_cast<Integer>(List.size()) - 1, Distinct);
  }
  template <typename... TItems>
  static void Select(TZDRAO& Op, TItems&&... Item) {
    SelectList(Op, Items(std::forward<TItems>(Item)...), false);
  }
  template <typename... TItems>
  static void SelectDistinct(TZDRAO& Op, TItems&&... Item) {
    SelectList(Op, Items(std::forward<TItems>(Item)...), true);
  }

  static TZDRSortKey By(const std::string& FieldName, bool Descending = false, bool CaseInsensitive = false,
                                  const std::string& TableName = "") {
    TZDRSortKey s;
    s.FieldName = W(FieldName);
    s.TableName = W(TableName);
    s.Descending = Descending;
    s.CaseInsensitive = CaseInsensitive;
    return s;
  }
  static TZDRSortKey ByNumber(Integer FieldNo, bool Descending = false) {
    TZDRSortKey s;
    s.FieldNo = FieldNo;
    s.Descending = Descending;
    return s;
  }
  static void OrderBy(TZDRAO& Op, const std::vector<TZDRSortKey>& Keys) {
    Op.SetOrderBy(Keys, WideString(), static_cast<Integer>(Keys.size()));
  }

  // Locks, executes as the root and unlocks, as a statement does.
  static void Run(TZDRAO& Root) {
    Root.LockTables(0);
    try {
      Root.Execute(true);
    } catch (...) {
      Root.UnlockTables();
      throw;
    }
    Root.UnlockTables();
  }

  // Every row of a dataset from its first, the visible fields joined by "|".
  static TRows Rows(TZDRDataSet& DataSet) {
    TRows rows;
    TZDRVariant v;
    const Integer n = DataSet.AdvFieldDefs().GetCount();
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
      std::string row;
      for (Integer i = 0; i < n; ++i) {
        DataSet.GetFieldVariant(v, i, true, false);
        if (i > 0) row += "|";
        row += CellText(v);
      }
      rows.push_back(row);
    }
    return rows;
  }
  static TRows Rows(TZDRAO& Root) { return Rows(*Root.GetResultDataSet()); }

  static std::vector<std::string> FieldNames(TZDRDataSet& DataSet) {
    std::vector<std::string> names;
    TZDRAdvFieldDefs& defs = DataSet.AdvFieldDefs();
    for (Integer i = 0; i < defs.GetCount(); ++i) names.push_back(WideToAnsi(defs.GetItem(i)->Name));
    return names;
  }

  // Whether the result is a copy in the thread's temporary database.
  static bool IsTemporaryCopy(TZDRAO& Root) {
    TZDRCursor* cursor = Root.GetResultDataSet()->Cursor();
    return cursor != nullptr && cursor->IsTemporaryTable();
  }

  TTestFolder Folder{"algebra"};
  AnsiString DbName;
  std::unique_ptr<TZDRDatabase> Db;
  std::vector<std::unique_ptr<TZDRTable>> Tables;
};

}  // namespace algebra_test
