// What the export writers' tests share: a database of the program's schema
// with rows put in directly, files read whole, and the peers' output parsed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ICalendarTestSupport.h"
#include "ImportTestSupport.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/support/TestFolder.h"

// One calendar event as the tests put it into DayViewEvents.
struct TExportEvent {
  WideString Subject;
  WideString Location;
  WideString Notes;
  WideString EventID;
  WideString ResourceID = u"RES-1";
  TDateTime Start = 0;
  TDateTime End = 0;
  // Zero stands for an event without this time; the iCalendar tests expect no CREATED line then.
  TDateTime Created = 0;
  TDateTime Modified = 0;
  bool AllDay = false;
  // In the iCalendar tests 2 comes out as TRANSP:OPAQUE and 0 as TRANSPARENT, so an event left at
  // this default counts as busy time.
  Integer State = 2;
  Integer Flag = 0;
  Integer Type = 0;
  Integer Category = 0;
  Integer FolderId = 0;
  bool Recurring = false;
  // Goes into the row only when Recurring is set; AppendEvent stores an empty blob otherwise.
  TSchedulerRecurrenceInfo Recurrence;
};

// Gives each test its own copy of the template database, so rows put in by one test are not seen
// by another.
class ExportFixture : public ::testing::Test {
protected:
  // A failed ASSERT here makes gtest skip the test body, though TearDown still runs.
  void SetUp() override {
    ASSERT_FALSE(DefaultsTemplate().empty()) << "the build made no template of new databases";
    Under.ConnectWithoutActivation(Under.CopyOfTemplate("export.vxm"));
    Under.Dm.AddMissingColumns();
  }
  void TearDown() override { Disconnect(Dm()); }
  Tdm& Dm() { return Under.Dm; }
  std::string Path(const std::string& Name) const { return Under.Folder / Name; }
  WideString WidePath(const std::string& Name) const { return UTF8Decode(Path(Name)); }

  // Fill runs between Append and Post, so it should only set fields of the row being added; the id
  // is read after Post, once the row is stored.
  Integer Append(const AnsiString& Table, const std::function<void(TPlixDBTable&)>& Fill) {
    TPlixDBTable& rows = Dm().Table(Table);
    rows.Append();
    Fill(rows);
    rows.Post();
    return static_cast<Integer>(rows.GetLastAutoInc("id"));
  }
  Integer AppendEvent(const TExportEvent& E) {
    return Append("DayViewEvents", [&E](TPlixDBTable& t) {
      t.SetWideString("Subject", E.Subject);
      t.SetWideString("Location", E.Location);
      t.SetWideMemo("Notes", E.Notes);
      t.SetWideString("EventID", E.EventID);
      t.SetWideString("ResourceID", E.ResourceID);
      t.SetDateTime("StartDate", E.Start);
      t.SetDateTime("EndDate", E.End);
      t.SetDateTime("CreatedOn", E.Created);
      t.SetDateTime("LastModificationTime", E.Modified);
      t.SetInteger("Options", E.AllDay ? 1 : 0);
      t.SetInteger("State", E.State);
      t.SetInteger("flag1", E.Flag);
      t.SetInteger("GenericType", E.Type);
      t.SetInteger("GenericCategory", E.Category);
      t.SetInteger("FolderId", E.FolderId);
      t.SetInteger("EventType", E.Recurring ? etPattern : etNone);
      WriteBlobBytes(t, "RecurrenceInfo", E.Recurring ? E.Recurrence.SaveToText() : AnsiString());
    });
  }
  // Every row of a query's result, each column as the data layer's text.
  std::vector<std::vector<WideString>> Texts(const WideString& Sql) {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    std::vector<std::vector<WideString>> rows;
    std::vector<WideString> names;
    for (Integer i = 0; i < query.GetFieldCount(); ++i) names.push_back(AnsiToWide(query.GetFieldName(i)));
    // The column names come first, so a query without rows still gives one entry, and the first
    // data row is at index 1.
    rows.push_back(names);
    for (; !query.GetEof(); query.Next()) {
      std::vector<WideString> row;
      for (Integer i = 0; i < query.GetFieldCount(); ++i) row.push_back(query.GetFieldText(i));
      rows.push_back(row);
    }
    return rows;
  }
  void Run(const WideString& Sql) {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.ExecSQL();
  }

  TDataModuleUnderTest Under;
};

// The peer's "KEY value" lines, one map per block ended by "END".
inline std::vector<std::map<std::string, std::string>> PeerBlocks(const std::vector<std::string>& Lines) {
  // Starts with one open block; each END opens the next, and the last one, still open, is dropped
  // at the end. Two END lines make three maps, of which two are returned; lines after the last END
  // are lost.
  std::vector<std::map<std::string, std::string>> blocks(1);
  for (const std::string& line : Lines) {
    if (line == "END") {
      blocks.emplace_back();
      continue;
    }
    const size_t blank = line.find(' ');
    // A line without a blank is a key with an empty value; a key that comes twice in a block keeps
    // its last value.
    blocks.back()[line.substr(0, blank)] = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  }
  blocks.pop_back();
  return blocks;
}

// A hex field of the peer as text ("-" for empty).
inline WideString PeerText(const std::map<std::string, std::string>& Block, const std::string& Key) {
  const auto found = Block.find(Key);
  return found == Block.end() ? WideString(u"<none>") : UTF8Decode(BytesOfHex(found->second));
}

// For values the peer prints as they are, such as times and numbers; nothing is decoded from hex.
inline std::string PeerValue(const std::map<std::string, std::string>& Block, const std::string& Key) {
  const auto found = Block.find(Key);
  return found == Block.end() ? std::string("<none>") : found->second;
}
