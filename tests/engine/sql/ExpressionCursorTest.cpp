// Conditions over the records of a real cursor: a table of the temporary
// database walked record by record, text and memo fields read through the
// cursor, and records of the table handed over as buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/LocalSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sql/Expression.h"
#include "engine/values/ZDRVariant.h"
#include "engine/storage/table/TableData.h"
#include "engine/storage/temp/TemporaryDatabaseData.h"
#include "engine/foundations/ZDRStreams.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/values/SqlTestSupport.h"

namespace {

// Runs filters over a table of the temporary database through a real cursor. The fixture opens the
// database and session, creates the table and opens it; Append then posts records, and Matching
// walks them and collects the ids that pass. They share the cursor's current record buffer: Append
// fills it, GetRecord overwrites it, and a bound filter reads it at each evaluation. The cursor
// closes its table and frees that buffer when destroyed, so it has to go before the session and
// the database.
class TOwnedCursor : public TZDRLocalCursor {
public:
  ~TOwnedCursor() override {
    // An exception leaving a destructor would end the program, so a failed close is swallowed and
    // the buffer is still freed.
    try {
      CloseTable();
    } catch (...) {
    }
    FreeRecordBuffer(CurrentRecordBuffer);
  }
};

// ID Integer, NAME Varchar(10), NOTE Memo in a table of the temporary
// database, as the query layer makes its tables.
class ExpressionCursorTest : public PinnedFormatSettings {
protected:
  void SetUp() override {
    PinnedFormatSettings::SetUp();
    Database = new TZDRTemporaryDatabaseData;
    AddOpenDatabaseData(Database);
    Session.Temporary = true;
    Session.SetConnected(true);
    // The order fixes the field numbers 0, 1 and 2 that Append and Matching use directly.
    for (const auto& [name, type, size] : {std::tuple{u"ID", aftInteger, 0}, std::tuple{u"NAME", aftVarchar, 10},
                                           std::tuple{u"NOTE", aftMemo, 0}}) {
      TZDRFieldDef* f = Fields.Add();
      f->Name = name;
      f->SetType(type, size);
    }
    Cursor = std::make_unique<TOwnedCursor>();
    Cursor->Session = &Session;
    Cursor->Temporary = true;
    TZDRTableData* table = Database->CreateTableData(*Cursor);
    table->CreateTable(Cursor.get(), &Fields, &Indexes, &Constraints);
    Cursor->OpenTable(nullptr, nullptr, nullptr);
    Cursor->CurrentRecordBuffer = Cursor->AllocRecordBuffer();
  }
  void TearDown() override {
    // The cursor's destructor closes the table, which needs the session and the database still in
    // place.
    Cursor.reset();
    Session.SetConnected(false);
    delete Database;
    PinnedFormatSettings::TearDown();
  }

  void Append(Integer id, const char* name, const char* note) {
    TZDRLocalCursor& c = *Cursor;
    // Resets the buffer, which still holds the previous record. A field not set below, such as a
    // null name, then stays null.
    c.InitRecordBuffer(c.CurrentRecordBuffer, true);
    TZDRVariant v;
    v.SetAsInteger(id);
    c.SetFieldValue(v, 0, true);
    if (name != nullptr) {
      v.Clear(dtUnknown);
      v.SetAsString(name);
      c.SetFieldValue(v, 1, true);
    }
    if (note != nullptr) {
      TStream* stream = c.OpenBLOB(1, 2, 0);
      // Writes the characters without the terminating zero, 5 bytes for "short".
      stream->Write(note, static_cast<Integer>(std::string(note).size()));
      // The flag belongs to the engine's stream class, not to TStream. The cast to a reference
      // throws if the stream is of another class.
      dynamic_cast<TZDRStream&>(*stream).Modified = true;
    }
    c.PostRecord(true);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(c.LastResult, 0);
  }

  // The ids of the records for which the filter holds, in table order.
  std::vector<Integer> Matching(const char* filter, bool caseInsensitive = false, bool partial = false) {
    TZDRExpression e(nullptr, nullptr);
    e.ParseFilterText(Cursor.get(), AnsiToWide(filter), caseInsensitive, partial);
    std::vector<Integer> ids;
    // This puts the cursor before the first record, so the first grmNext delivers record 1.
    Cursor->SetToBegin();
    while (Cursor->GetRecord(grmNext) == ZDRGetResult::grOK) {
      // A null result counts as false, so record 3, which has no name, drops out of the LIKE
      // filters without an error.
      if (!e.GetResultAsBoolean()) continue;
      TZDRVariant id;
      Cursor->GetFieldValue(id, 0, true);
      ids.push_back(id.GetAsInteger());
    }
    return ids;
  }

  TZDRMemoryManagerReference Reference;
  TZDRTemporaryDatabaseData* Database = nullptr;
  TZDRLocalSession Session;
  TZDRFieldDefs Fields;
  TZDRIndexDefs Indexes;
  TZDRConstraintDefs Constraints;
  std::unique_ptr<TOwnedCursor> Cursor;
};

using Ids = std::vector<Integer>;

TEST_F(ExpressionCursorTest, FiltersReadTextAndMemoFieldsOfEachRecord) {
  Append(1, "anna", "short");
  Append(2, "Bob", "a longer note");
  Append(3, nullptr, "abc");
  Append(4, "bea", nullptr);
  EXPECT_EQ(Matching("ID > 1"), (Ids{2, 3, 4}));
  EXPECT_EQ(Matching("NAME LIKE 'b%'"), (Ids{4}));
  EXPECT_EQ(Matching("NAME LIKE 'b%'", true), (Ids{2, 4}));
  EXPECT_EQ(Matching("NAME = 'b*'", true, true), (Ids{2, 4}));
  EXPECT_EQ(Matching("NAME IS NULL OR NAME = ''"), (Ids{3}));
  // The notes have 5, 13 and 3 characters, and the fourth is null, so only the first two pass.
  EXPECT_EQ(Matching("LENGTH(NOTE) > 4"), (Ids{1, 2}));
  EXPECT_EQ(Matching("NOTE LIKE '%note'"), (Ids{2}));
  EXPECT_EQ(Matching("NOTE IS NULL"), (Ids{4}));
  EXPECT_EQ(Matching("UPPER(NAME) IN ('ANNA', 'BEA')"), (Ids{1, 4}));
  EXPECT_EQ(Matching("(ID = 1 OR ID = 3) AND NOTE IS NOT NULL"), (Ids{1, 3}));
  // Both "short" and "a longer note" contain an "o"; the NOT then removes record 2.
  EXPECT_EQ(Matching("POS('o', NOTE) > 0 AND NOT (ID = 2)"), (Ids{1}));
}

TEST_F(ExpressionCursorTest, ARecordOfTheTableIsEvaluatedAsAHandedOverBuffer) {
  Append(1, "anna", nullptr);
  Append(2, "bea", nullptr);
  TZDRExpression e(nullptr, nullptr);
  e.ParseFilterText(Cursor.get(), u"NAME = 'bea'", false, false);
  Byte* record = Cursor->AllocRecordBuffer();
  Cursor->SetToBegin();
  std::vector<bool> results;
  while (Cursor->GetRecord(grmNext) == ZDRGetResult::grOK) {
    // The cursor reads each record into its own buffer, and the filter gets a copy of the bytes in
    // a second one.
    std::memcpy(record, Cursor->CurrentRecordBuffer, static_cast<size_t>(Cursor->RecordBufferSize));
    e.AssignRecordBuffer(record);
    results.push_back(e.GetResultAsBoolean());
  }
  EXPECT_EQ(results, (std::vector<bool>{false, true}));
  // The expression still points at this buffer, so it must not be evaluated after this.
  Cursor->FreeRecordBuffer(record);
}

}  // namespace
