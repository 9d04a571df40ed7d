// A data module on a copy of the template of new databases, a form holding
// a board with body editors, the store over both, and helpers that read the
// stored rows back as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixRVE.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"
#include "sections/noteboard/NoteboardStore.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "tests/datamodule/DataModuleTestSupport.h"

// A row as column name -> value text ("NULL", numbers, UTF-8 texts, BLOBs
// as hexadecimal bytes).
using TStoredRow = std::map<std::string, std::string>;

// The data module lives as long as the suite, while the form, board and store are made anew for
// each test. The store works on the board by reference and the board belongs to the form, so they
// go in the order store, board, form.
class NoteboardStoreTest : public ::testing::Test {
protected:
  static constexpr Integer BoardId = 7;

  // One database for the suite: opening a copy of the template costs more
  // than the tests themselves; each test starts on emptied tables.
  static void SetUpTestSuite() {
    Shared = new TDataModuleUnderTest();
    // The module object is made even without a template, because the fixture binds a reference to
    // it; SetUp then skips the test before the unconnected database is touched.
    if (DefaultsTemplate().empty()) return;
    Shared->ConnectWithoutActivation(Shared->CopyOfTemplate("main.vxm"));
    Shared->Dm.AddMissingColumns();
  }
  static void TearDownTestSuite() {
    delete Shared;
    Shared = nullptr;
  }

  void SetUp() override {
    if (DefaultsTemplate().empty()) GTEST_SKIP() << "the build made no template of new databases";
    VclTest::Begin();
    for (const char* table : {"MindMapProperties", "MindMapRecs", "CellLinks"}) {
      // Opening comes first, so that a test starts with these tables active even if an earlier one
      // left one closed.
      Under.Dm.Table(table).SetActive(true);
      Exec(std::string("DELETE FROM ") + table);
    }
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(0, 0, 640, 480);
    Board = MakeBoard();
    Store = std::make_unique<TNoteboardStore>(Under.Dm, *Board);
    Store->Events.EditorMade = [this](TPlixRVE&) { ++EditorsMade; };
    Store->Events.Loaded = [this] { ++Loads; };
    Store->Events.FlagsCleared = [this] { ++FlagsCleared; };
    // Loading and saving take no id; this field tells the store which MindMapId to work on.
    Under.Dm.DatabaseState.CurrentNoteboardId = BoardId;
  }
  void TearDown() override {
    // The store goes before the form, which destroys the board as its owner.
    Store.reset();
    Form.reset();
  }

  TNoteboard* MakeBoard() {
    auto* board = new TNoteboard(Form.get());
    board->SetParent(Form.get());
    board->SetBounds(0, 0, 600, 440);
    board->BodyEditors = true;
    return board;
  }

  TPlixDB& Main() { return Under.Dm.VxOrg(); }

  void Exec(const std::string& Sql) {
    TPlixDBQuery query(&Main());
    query.SetDatabaseName(Main().DatabaseName());
    query.GetSQL().SetText(UTF8Decode(Sql));
    query.ExecSQL();
  }
  void AddPropertiesRow(Integer Id = BoardId) {
    Exec("INSERT INTO MindMapProperties (MindMapId, Name) VALUES (" + std::to_string(Id) + ", 'Board')");
  }

  // Every row a statement selects, in its order.
  std::vector<TStoredRow> Rows(const std::string& Sql) {
    TPlixDBQuery query(&Main());
    query.SetDatabaseName(Main().DatabaseName());
    query.GetSQL().SetText(UTF8Decode(Sql));
    query.Open();
    std::vector<TStoredRow> rows;
    for (query.First(); !query.GetEof(); query.Next()) {
      TStoredRow row;
      for (Integer i = 0; i < query.GetFieldCount(); ++i) {
        TField* field = (*query.GetFields())[i];
        const AnsiString name = query.GetFieldName(i);
        std::string text;
        // NULL is tested before the type, so a missing BLOB reads as "NULL" and an empty one as a
        // BLOB of 0 bytes.
        if (field->IsNull()) {
          text = "NULL";
        } else if (field->DataType() == ftBlob) {
          std::unique_ptr<TStream> blob = query.CreateBlobStream(name, TPlixDBQuery::bsRead);
          AnsiString bytes(static_cast<std::size_t>(blob->GetSize()), '\0');
          if (!bytes.empty()) blob->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
          // A BLOB shrinks to its byte count and a hash, so equal bytes give equal texts within a
          // run; the bytes themselves can't be read back from the row.
          text = "blob:" + std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>()(bytes));
        } else {
          text = UTF8Encode(VarToWideStr(field->AsVariant()));
        }
        row[name] = text;
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<TStoredRow> BlockRows() {
    return Rows("SELECT * FROM MindMapRecs WHERE MindMapId = " + std::to_string(BoardId) + " ORDER BY CellID");
  }
  std::vector<TStoredRow> LinkRows() {
    return Rows("SELECT * FROM CellLinks WHERE MindMapId = " + std::to_string(BoardId) +
                " ORDER BY OwnerCellID, LinkToId");
  }
  static std::vector<TStoredRow> WithoutIds(std::vector<TStoredRow> Rows) {
    for (TStoredRow& row : Rows) row.erase("id");
    return Rows;
  }

  // A fresh board and store over the same database, loaded.
  void Reload() {
    // The old store has to go before the board it refers to. The new one gets no event handlers,
    // so the counters stand still from here on, and ids waiting in DeletedBlockIds are lost.
    Store.reset();
    delete Board;
    Board = MakeBoard();
    Store = std::make_unique<TNoteboardStore>(Under.Dm, *Board);
    Store->LoadNoteboard();
  }

  static std::unique_ptr<TBitmap32> Picture(Integer W, Integer H, TColor32 Seed) {
    auto picture = std::make_unique<TBitmap32>();
    picture->SetSize(W, H);
    // The mask leaves the top byte of Seed as it is, so alpha is the same in the whole picture.
    // Pixel (2, 1) is Seed ^ 0xAF, from 2 * 37 + 1 * 101 = 175. The same seed gives the same
    // picture again, which lets a test rebuild what it expects.
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x)
        picture->SetPixel(x, y, Seed ^ static_cast<TColor32>((x * 37 + y * 101) & 0xFFFFFF));
    return picture;
  }
  static bool SamePixels(const TBitmap32* A, const TBitmap32* B) {
    // Two missing pictures are the same; one missing is a difference.
    if (A == nullptr || B == nullptr) return A == B;
    if (A->Width() != B->Width() || A->Height() != B->Height()) return false;
    for (Integer y = 0; y < A->Height(); ++y)
      for (Integer x = 0; x < A->Width(); ++x)
        if (A->Pixel(x, y) != B->Pixel(x, y)) return false;
    return true;
  }

  static inline TDataModuleUnderTest* Shared = nullptr;
  // Bound when the test object is constructed, which googletest does after SetUpTestSuite, so
  // Shared is set by then.
  TDataModuleUnderTest& Under = *Shared;
  std::unique_ptr<TForm> Form;
  TNoteboard* Board = nullptr;
  std::unique_ptr<TNoteboardStore> Store;
  Integer EditorsMade = 0, Loads = 0, FlagsCleared = 0;
};
