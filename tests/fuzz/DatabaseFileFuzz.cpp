// Database files, damaged or made up, opened and read through the dataset
// components as the program reads them: every table is listed and opened,
// read row by row in its physical order and along each of its indexes, BLOBs
// to their end. Each step either works or raises an engine or dataset error,
// never a crash, a hang or a sanitizer report. Every run works on a fresh
// copy of its input.
//
// The seeds are database files the engine writes from a small script of
// tables, indexes, keys, rows and BLOBs in each compression.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "FuzzDatabase.h"
#include "FuzzSupport.h"
#include "engine/components/Database.h"
#include "engine/components/EngineStartup.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"

namespace {

// The folder is made on the first call and lives until the program ends, so the returned reference
// stays valid. Seeds and runs use separate subfolders of it.
const std::filesystem::path& WorkFolder() {
  static const TFuzzWorkFolder folder("vx-dbfuzz");
  return folder.Path;
}

// Tables find the database through DatabaseName(), not through a pointer, so the object must stay
// alive while its tables are open.
std::unique_ptr<TZDRDatabase> NewDatabase(const std::filesystem::path& File) { return NewFuzzDatabase("FUZZDB", File); }

// Empties the folder but keeps it. Errors go into ec and are ignored, so a missing folder or a
// file that cannot be removed does not stop the run.
void Remove(const std::filesystem::path& Folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Folder, ec)) std::filesystem::remove(entry.path(), ec);
}

// Reads to the end only to make the engine decode each block; the bytes are dropped. An error
// raised here passes through ReadRows and ends the reading of that table.
void ReadBlob(TZDRTable& Table, TField* Field) {
  std::unique_ptr<TStream> blob = Table.CreateBlobStream(Field, bmRead);
  if (!blob) return;
  char chunk[4096];
  while (blob->Read(chunk, sizeof chunk) > 0) {
  }
}

// Reads every row and field of the table, at most Limit rows.
void ReadRows(TZDRTable& Table, Integer Limit) {
  // The count makes the loop end even if a damaged file never reports Eof.
  Integer n = 0;
  for (Table.First(); !Table.Eof() && n < Limit; Table.Next(), ++n)
    for (Integer i = 0; i < Table.Fields().Count(); ++i) {
      TField* field = Table.Fields()[i];
      // A BLOB goes through its stream without being asked for null first. Other fields are
      // converted to text, which forces the stored bytes to be interpreted.
      if (field->IsBlob())
        ReadBlob(Table, field);
      else if (!field->IsNull())
        field->AsString();
    }
}

// Works in separate guarded steps, so a table that fails in its physical order is still tried
// along its indexes.
void ReadTable(TZDRDatabase& Db, const WideString& Name) {
  TZDRTable table(nullptr);
  table.SetDatabaseName(Db.DatabaseName());
  table.SetTableName(Name);
  RefusedCleanly("reading a table", [&] {
    table.Open();
    ReadRows(table, 5000);
    table.Close();
  });
  // Along each index the rows come again.
  std::vector<AnsiString> indexes;
  // Names are collected one at a time, so if the listing fails halfway, the indexes found until
  // then are still read.
  RefusedCleanly("listing a table's indexes", [&] {
    table.IndexDefs().Update();
    for (Integer i = 0; i < table.IndexDefs().Count(); ++i) indexes.push_back(table.IndexDefs()[i]->Name());
  });
  for (const AnsiString& index : indexes)
    RefusedCleanly("reading along an index", [&] {
      // A new table object for each index keeps the state of a failed read out of the next one.
      TZDRTable along(nullptr);
      along.SetDatabaseName(Db.DatabaseName());
      along.SetTableName(Name);
      along.SetIndexName(AnsiToWide(index));
      along.Open();
      ReadRows(along, 5000);
      along.Close();
    });
}

// The names are copied out of the engine's list before any table is opened. If opening or listing
// is refused, no table is read, but the disconnect is still tried.
void ReadDatabase(const std::filesystem::path& File) {
  auto db = NewDatabase(File);
  std::vector<WideString> names;
  const bool refused = RefusedCleanly("opening a database", [&] {
    db->Open();
    TZDRWideStringList list(0, 10, 100);
    db->GetWideTableNames(&list);
    // At most 64 tables are read, which bounds the time one input can take when a damaged catalog
    // lists a great many.
    for (Integer i = 0; i < list.Count() && i < 64; ++i) names.push_back(list.Get(i));
  });
  if (!refused)
    for (const WideString& name : names) ReadTable(*db, name);
  RefusedCleanly("closing a database", [&] { db->Disconnect(); });
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The seed script: what a small program database holds.
std::string MakeSeed(Integer Rows, Byte Algorithm, bool DeleteSome) {
  const std::filesystem::path folder = WorkFolder() / "seed";
  std::filesystem::create_directories(folder);
  // A file left by the seed before would be in the way of creating the database under the same
  // name.
  Remove(folder);
  const std::filesystem::path file = folder / "seed.vxm";
  {
    // The inner block destroys the tables and the database before ReadFile runs, so the file is
    // read only after the engine has let go of it.
    auto db = NewDatabase(file);
    db->CreateDatabase();
    db->Open();
    // Define must fill in the fields, indexes and keys before CreateTable, which builds the table
    // from them.
    auto make = [&](const WideString& Name, auto&& Define) {
      TZDRTable t(nullptr);
      t.SetDatabaseName(db->DatabaseName());
      t.SetTableName(Name);
      Define(t);
      t.CreateTable();
    };
    // PARENT comes first because the foreign key of CHILD refers to it by name.
    make(u"PARENT", [&](TZDRTable& t) {
      t.AdvFieldDefs().AddFieldDef(u"ID", aftAutoInc, false, 0);
      t.AdvFieldDefs().AddFieldDef(u"NAME", aftWideVarchar, false, 40);
      TZDRAdvFieldDef* note = t.AdvFieldDefs().AddFieldDef(u"NOTE", aftWideMemo, false, 0);
      note->BLOBCompressionAlgorithm = Algorithm;
      note->BLOBCompressionMode = 1;
      note->BLOBBlockSize = 512;
      TZDRAdvFieldDef* photo = t.AdvFieldDefs().AddFieldDef(u"PHOTO", aftBLOB, false, 0);
      photo->BLOBCompressionAlgorithm = Algorithm;
      photo->BLOBCompressionMode = 1;
      // Small blocks make one value span several of them: a photo of 1500 bytes takes blocks of
      // 700, 700 and 100.
      photo->BLOBBlockSize = 700;
      t.AdvFieldDefs().AddFieldDef(u"AT", aftDateTime, false, 0);
      t.AdvFieldDefs().AddFieldDef(u"QTY", aftInteger, false, 0);
      t.IndexDefs().Add("PK_PARENT", "ID", TIndexOptions{ixPrimary, ixUnique});
      t.IndexDefs().Add("BYNAME", "NAME", TIndexOptions{ixCaseInsensitive});
      t.IndexDefs().Add("BYQTY", "QTY;AT", TIndexOptions{ixDescending});
    });
    make(u"CHILD", [&](TZDRTable& t) {
      t.AdvFieldDefs().AddFieldDef(u"ID", aftAutoIncInteger, false, 0);
      t.AdvFieldDefs().AddFieldDef(u"PARENT_ID", aftInteger, false, 0);
      t.AdvFieldDefs().AddFieldDef(u"CODE", aftChar, false, 8);
      t.IndexDefs().Add("PK_CHILD", "ID", TIndexOptions{ixPrimary, ixUnique});
      TZDRForeignKeyDef* key = t.ForeignKeyDefs().Add();
      key->Name = u"FK_CHILD_PARENT";
      key->Fields = u"PARENT_ID";
      key->ReferencedTableName = u"PARENT";
    });
    TZDRTable parent(nullptr);
    parent.SetDatabaseName(db->DatabaseName());
    parent.SetTableName(u"PARENT");
    parent.Open();
    for (Integer i = 0; i < Rows; ++i) {
      parent.Append();
      // The factor 7 mixes the order of the names, so the name index differs from the physical
      // order: with 40 rows, row 6 gets 42 % 40 = 2. The row counts used share no factor with 7,
      // so no name repeats.
      parent.FieldByName("NAME")->SetAsString("name " + std::to_string(i * 7 % Rows));
      // Lengths run from 100 to 999: row 24 gives 100 + 888 = 988, row 25 wraps to 100 + 25 = 125.
      parent.FieldByName("NOTE")->SetAsString(std::string(100 + i * 37 % 900, static_cast<char>('a' + i % 26)));
      // Only every third row gets a photo, so the file holds both filled and unset BLOB fields.
      if (i % 3 == 0) parent.FieldByName("PHOTO")->SetAsString(std::string(1500 + i, static_cast<char>(i)));
      parent.FieldByName("AT")->SetAsFloat(45000.5 + i);
      parent.FieldByName("QTY")->SetAsInteger(i % 11);
      parent.Post();
    }
    if (DeleteSome)
      for (parent.First(); !parent.Eof();) {
        // Removes the rows with QTY 1, 5 or 9, which is 11 of 40. The loop relies on Delete
        // leaving the cursor on the row that follows; calling Next as well would skip that row.
        if (parent.FieldByName("QTY")->AsInteger() % 4 == 1)
          parent.Delete();
        else
          parent.Next();
      }
    parent.Close();
    TZDRTable child(nullptr);
    child.SetDatabaseName(db->DatabaseName());
    child.SetTableName(u"CHILD");
    child.Open();
    for (Integer i = 0; i < Rows / 2; ++i) {
      child.Append();
      child.FieldByName("PARENT_ID")->SetAsInteger(0);
      child.FieldByName("CODE")->SetAsString("c" + std::to_string(i));
      child.Post();
    }
    child.Close();
    db->Disconnect();
  }
  return ReadFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::filesystem::path folder = WorkFolder() / "run";
  std::filesystem::create_directories(folder);
  // Cleared before the run as well as after it, since a run that was cut short leaves its files
  // behind.
  Remove(folder);
  const std::filesystem::path file = folder / "fuzz.vxm";
  {
    // The block closes the stream, so the whole input is on disk before the engine opens it.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  }
  ReadDatabase(file);
  Remove(folder);
  return 0;
}

std::vector<std::string> VxFuzzSeeds() {
  // One seed for each algorithm code from 0 to 3, with different row counts; the second and fourth
  // also hold the gaps left by deleted rows.
  return {MakeSeed(12, 0, false), MakeSeed(40, 1, true), MakeSeed(25, 2, false), MakeSeed(8, 3, true)};
}
