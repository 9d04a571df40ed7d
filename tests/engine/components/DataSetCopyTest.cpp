// The record copy from a dataset into an engine table: auto-increment values
// carried over, records that fail, fields that cannot take their value, and
// the progress reports with a stop asked for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DataSetCopy.h"
#include "engine/components/EngineCursor.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"

#include "ZDRTableTestSupport.h"

namespace {

class DataSetCopyTest : public TableComponentTest {
protected:
  // An open table ID auto-increment (counting by Increment), NAME
  // varchar(20), with a unique index on NAME when asked.
  TZDRTable& MakeTarget(const WideString& TableName, Int64 Increment = 1, bool UniqueNames = false) {
    TZDRTable& table = NewTable(TableName);
    TZDRAdvFieldDef* id = table.AdvFieldDefs().AddFieldDef(u"ID", aftAutoIncInteger, false, 0);
    id->AutoIncIncrement = Increment;
    if (Increment < 0) {
      id->AutoIncMinValue = -1000000;
      id->AutoIncMaxValue = 0;
    }
    table.AdvFieldDefs().AddFieldDef(u"NAME", aftVarchar, false, 20);
    if (UniqueNames) table.IndexDefs().Add("BY_NAME", "NAME", TIndexOptions{ixUnique});
    table.CreateTable();
    table.Open();
    return table;
  }

  // ID integer and NAME text rows in memory.
  static std::unique_ptr<TMemDataSet> Source(const std::vector<std::pair<Integer, AnsiString>>& Rows) {
    auto source = std::make_unique<TMemDataSet>();
    source->AddColumn("ID", ftInteger);
    source->AddColumn("NAME", ftString, 20);
    source->Open();
    for (const auto& [id, name] : Rows) {
      source->Append();
      source->FieldByName("ID")->SetAsInteger(id);
      source->FieldByName("NAME")->SetAsString(name);
      source->Post();
    }
    source->First();
    return source;
  }

  static std::vector<std::pair<Integer, AnsiString>> Rows(TZDRTable& Table) {
    std::vector<std::pair<Integer, AnsiString>> rows;
    for (Table.First(); !Table.Eof(); Table.Next())
      rows.emplace_back(Table.FieldByName("ID")->AsInteger(), Table.FieldByName("NAME")->AsString());
    return rows;
  }

  // The id the next record appended without one gets.
  static Integer NextId(TZDRTable& Table) {
    Table.Append();
    Table.FieldByName("NAME")->SetAsString("next");
    Table.Post();
    return Table.FieldByName("ID")->AsInteger();
  }
};

TEST_F(DataSetCopyTest, ImportKeepsTheValuesAndTheSequenceGoesOnAfterTheHighest) {
  TZDRTable& target = MakeTarget(u"UP");
  auto source = Source({{5, "a"}, {9, "b"}, {7, "c"}});
  source->Next();  // the source comes back to where it stood
  WideString log;
  CopyDataSetToTable(*source, target, false, log, tbopImport);
  EXPECT_EQ(log, u"");
  EXPECT_EQ(source->FieldByName("ID")->AsInteger(), 9);
  EXPECT_EQ(Rows(target), (std::vector<std::pair<Integer, AnsiString>>{{5, "a"}, {9, "b"}, {7, "c"}}));
  EXPECT_EQ(NextId(target), 10);
  EXPECT_FALSE(target.Cursor()->RepairTarget);
}

TEST_F(DataSetCopyTest, ACountingDownSequenceGoesOnAfterTheLowest) {
  TZDRTable& target = MakeTarget(u"DOWN", -1);
  auto source = Source({{-5, "a"}, {-9, "b"}, {-7, "c"}});
  WideString log;
  CopyDataSetToTable(*source, target, false, log, tbopRestructure);
  EXPECT_EQ(log, u"");
  EXPECT_EQ(Rows(target).size(), 3u);
  EXPECT_EQ(NextId(target), -10);
}

TEST_F(DataSetCopyTest, ARecordThatCannotBePostedIsLoggedAndTheCopyGoesOn) {
  TZDRTable& target = MakeTarget(u"UNIQUE", 1, true);
  auto source = Source({{1, "a"}, {2, "a"}, {3, "b"}});
  WideString log;
  CopyDataSetToTable(*source, target, false, log, tbopImport);
  const AnsiString text = WideToAnsi(log);
  EXPECT_EQ(text.rfind("Error copying table. Record #2 was not imported due to error: ", 0), 0u) << text;
  EXPECT_EQ(text.find("was not imported"), text.rfind("was not imported"));
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(Rows(target), (std::vector<std::pair<Integer, AnsiString>>{{1, "a"}, {3, "b"}}));
  EXPECT_EQ(target.State(), dsBrowse);
}

TEST_F(DataSetCopyTest, AValueThatCannotBeCopiedLeavesTheFieldNull) {
  TZDRTable& target = MakeTarget(u"TEXTS");
  auto source = std::make_unique<TMemDataSet>();
  source->AddColumn("ID", ftString, 10);
  source->AddColumn("NAME", ftString, 20);
  source->AddColumn("OTHER", ftString, 20);  // the target has no such field
  source->Open();
  for (const char* id : {"4", "x"}) {
    source->Append();
    source->FieldByName("ID")->SetAsString(id);
    source->FieldByName("NAME")->SetAsString(id);
    source->Post();
  }
  WideString log;
  CopyDataSetToTable(*source, target, false, log, tbopImport);
  const AnsiString text = WideToAnsi(log);
  EXPECT_EQ(text.rfind("Error copying table. Record #2, field 'ID' was copied with Null value due to error: ", 0), 0u)
      << text;
  const auto rows = Rows(target);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::pair<Integer, AnsiString>{4, "4"}));
  EXPECT_EQ(rows[1].second, "x");
}

TEST_F(DataSetCopyTest, ProgressAtMostOncePerPercentAndAStopAskedFor) {
  std::vector<std::pair<Integer, AnsiString>> many;
  for (Integer i = 1; i <= 250; ++i) many.emplace_back(i, "n" + std::to_string(i));
  auto source = Source(many);

  TZDRTable& target = MakeTarget(u"PROGRESS");
  std::vector<Double> reported;
  target.OnProgress = [&](TObject* Sender, Double Progress, TZDRTableOperation Operation, bool& Abort) {
    EXPECT_EQ(Sender, &target);
    EXPECT_EQ(Operation, tbopImport);
    EXPECT_FALSE(Abort);
    reported.push_back(Progress);
  };
  WideString log;
  CopyDataSetToTable(*source, target, false, log, tbopImport);
  EXPECT_EQ(log, u"");
  ASSERT_GE(reported.size(), 3u);
  EXPECT_EQ(reported.front(), 0);
  EXPECT_EQ(reported.back(), 100);
  for (size_t i = 1; i + 1 < reported.size(); ++i) {
    EXPECT_GT(static_cast<Integer>(reported[i]), static_cast<Integer>(reported[i - 1])) << i;
    EXPECT_LT(reported[i], 100);
  }
  EXPECT_EQ(reported.size(), 101u);  // 0, 1..99 once each, 100

  // A stop asked for at 10 percent ends the copy there.
  TZDRTable& stopped = MakeTarget(u"STOPPED");
  reported.clear();
  stopped.OnProgress = [&](TObject*, Double Progress, TZDRTableOperation, bool& Abort) {
    reported.push_back(Progress);
    Abort = Progress >= 10 && Progress < 100;
  };
  CopyDataSetToTable(*source, stopped, false, log, tbopImport);
  EXPECT_EQ(log, u"\r\nOperation aborted");
  EXPECT_EQ(Rows(stopped).size(), 24u);  // 24 * 100 / 250 stays below 10
  EXPECT_EQ(reported.back(), 100);

  // A stop at the start copies nothing.
  TZDRTable& none = MakeTarget(u"NONE");
  none.OnProgress = [&](TObject*, Double, TZDRTableOperation, bool& Abort) { Abort = true; };
  CopyDataSetToTable(*source, none, false, log, tbopImport);
  EXPECT_EQ(log, u"Operation aborted");
  EXPECT_TRUE(Rows(none).empty());
}

TEST_F(DataSetCopyTest, AnEmptySourceReportsTheStartAndTheEndOnly) {
  TZDRTable& target = MakeTarget(u"EMPTY");
  auto source = Source({});
  // The progress goes to a source table when asked.
  TZDRTable& sourceTable = MakeTarget(u"EMPTY_SOURCE");
  std::vector<Double> onTarget, onSource;
  target.OnProgress = [&](TObject*, Double Progress, TZDRTableOperation, bool&) { onTarget.push_back(Progress); };
  sourceTable.OnProgress = [&](TObject*, Double Progress, TZDRTableOperation, bool&) { onSource.push_back(Progress); };
  WideString log = u"stale";
  CopyDataSetToTable(*source, target, false, log, tbopImport);
  EXPECT_EQ(log, u"");
  EXPECT_EQ(onTarget, (std::vector<Double>{0, 100}));
  CopyDataSetToTable(sourceTable, target, true, log, tbopCopy);
  EXPECT_EQ(onSource, (std::vector<Double>{0, 100}));
  EXPECT_EQ(onTarget.size(), 2u);
  EXPECT_TRUE(Rows(target).empty());
}

}  // namespace
