// The engine's stored forms read back from damaged or made-up bytes: a
// value, the field, index, constraint and sequence definitions, the
// parameters of a statement, and whole memory and temporary tables with
// their definitions and records. Each either loads or raises an engine
// error; a loaded table reads to its end, BLOBs included.
//
// Input: a mode byte, then the stream. Mode 0 (a value) takes the value's
// type byte first.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/LocalSession.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/temp/TemporaryDatabaseData.h"
#include "engine/values/SQLParams.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/sessions/MaintenanceSupport.h"

namespace {

// Loads the rest of an input as the stored form that its first byte selects, modulo mCount; the
// order of TMode is therefore part of the input format, and changing it gives kept inputs another
// meaning. Values are loaded and shown, parameters loaded and hashed, and definitions saved and
// loaded again to compare the bytes. Tables are loaded into a session that outlives the input,
// read through a second cursor and then dropped. The seeds come from the engine's own savers, with
// a mode byte in front, and share the sessions and sample definitions.
enum TMode : uint8_t { mValue, mFields, mIndexes, mConstraints, mSequences, mParams, mMemoryTable, mTemporaryTable, mCount };

using maintenance::TOwnedCursor;

// One session of each kind for the whole run, never freed: the databases
// they hold live as long as the process, as under the engine.
TZDRLocalSession& Session(bool Temporary) {
  // Slot 0 is the in-memory session, slot 1 the temporary one. Each is set up on its first request
  // and returned as it is afterwards, so a table one caller leaves behind is there for the next.
  static TZDRLocalSession* sessions[2] = {nullptr, nullptr};
  TZDRLocalSession*& s = sessions[Temporary ? 1 : 0];
  if (s == nullptr) {
    RegisterBTreeIndexFactory();
    // What the engine's start does: the temporary database is open for the
    // whole run.
    if (Temporary) AddOpenDatabaseData(new TZDRTemporaryDatabaseData);
    // s refers to the static slot, so this assignment is what keeps the session for later calls.
    // Its kind and names are set before it connects.
    s = new TZDRLocalSession;
    s->InMemory = !Temporary;
    s->Temporary = Temporary;
    s->DatabaseName = Temporary ? "FUZZTEMP" : "FUZZMEM";
    s->DatabaseFileName = s->DatabaseName;
    s->LockRetryCount = 1;
    s->LockDelay = 0;
    s->SetConnected(true);
  }
  return *s;
}

// The cursor borrows the session and takes over its kind, so that a name is looked up in the right
// space. Opening, creating or loading the table is left to the caller.
std::unique_ptr<TOwnedCursor> NewCursor(TZDRLocalSession& S, const WideString& Table) {
  auto c = std::make_unique<TOwnedCursor>();
  c->Session = &S;
  c->TableName = Table;
  c->InMemory = S.InMemory;
  c->Temporary = S.Temporary;
  return c;
}

// Rewinds after writing, since a loader would otherwise start at the end of the stream. Empty
// input leaves an empty stream.
void Fill(TMemoryStream& S, const std::string& Bytes) {
  if (!Bytes.empty()) S.Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
  S.SetPosition(0);
}

// Returns the whole stream wherever its position was, and leaves the position at the end; a caller
// that wants to read it again must rewind.
std::string BytesOf(TMemoryStream& S) {
  std::string bytes(static_cast<size_t>(S.Size()), '\0');
  S.SetPosition(0);
  if (!bytes.empty()) S.Read(bytes.data(), static_cast<Integer>(bytes.size()));
  return bytes;
}

// Reads every record and every field of a loaded table, BLOBs to their end.
void ReadTable(TZDRLocalSession& S, const WideString& Table) {
  auto c = NewCursor(S, Table);
  // The table has to outlive this cursor, because LoadTable drops it by name afterwards.
  c->KeepTable = true;
  c->OpenTable(nullptr, nullptr, nullptr);
  // GetRecord and GetFieldValue are handed no buffer, so the cursor's current one must be in place
  // before the loop.
  c->CurrentRecordBuffer = c->AllocRecordBuffer();
  c->SetToBegin();
  std::vector<Byte> chunk(4096);
  // Any result but grOK ends the reading, and the cap ends it for damaged records that would go on
  // without end.
  for (Integer n = 0; n < 100000 && c->GetRecord(grmNext) == ZDRGetResult::grOK; ++n) {
    for (Integer f = 0; f < c->FieldDefs->Count(); ++f) {
      const Byte type = c->FieldDefs->GetFieldDef(f)->DataType;
      if (type == dtBlob || type == dtMemo || type == dtWideMemo) {
        TStream* blob = c->OpenBLOB(0, f, 1);
        if (blob != nullptr) {
          // The BLOB is read in fixed chunks until nothing more comes, so no length taken from the
          // input sizes a buffer here.
          while (blob->Read(chunk.data(), static_cast<Integer>(chunk.size())) > 0) {
          }
          c->CloseBLOB(f);
        }
      } else {
        TZDRVariant v;
        c->GetFieldValue(v, f, true);
        if (!v.IsNull()) v.GetAsString();
      }
    }
  }
  c->CloseTable();
}

void LoadTable(const std::string& Bytes, bool Temporary) {
  TZDRLocalSession& s = Session(Temporary);
  TMemoryStream stream;
  Fill(stream, Bytes);
  auto loader = NewCursor(s, u"LOADED");
  // Stays empty unless the load succeeds, which the drop below tests. The name is taken from the
  // cursor after the load instead of being assumed to be LOADED.
  WideString table;
  const bool refused = RefusedCleanly("loading a table", [&] {
    loader->LoadTableFromStream(stream);
    table = loader->TableName;
  });
  if (!refused)
    RefusedCleanly("reading a loaded table", [&] { ReadTable(s, table); });
  // Nothing of this input stays for the next.
  RefusedCleanly("dropping a loaded table", [&] {
    if (!table.empty() && s.TableExists(table)) {
      auto dropper = NewCursor(s, table);
      dropper->DeleteTable(false);
    }
  });
}

// Compares the second save with the first, not with the input: damaged bytes may load and still be
// written differently, but what the engine has written once must come out the same again.
template <typename TDefs>
void LoadDefs(const std::string& Bytes) {
  TMemoryStream stream;
  Fill(stream, Bytes);
  TDefs defs;
  if (!RefusedCleanly("loading definitions", [&] { defs.LoadFromStream(stream); })) {
    // What loaded saves to a form that loads to the same again.
    TMemoryStream again;
    defs.SaveToStream(again);
    TMemoryStream copy;
    Fill(copy, BytesOf(again));
    TDefs reloaded;
    // Left unguarded on purpose of the check: the engine's own output has to load, so an exception
    // here is not counted as a refusal.
    reloaded.LoadFromStream(copy);
    TMemoryStream third;
    reloaded.SaveToStream(third);
    VX_FUZZ_CHECK(BytesOf(third) == BytesOf(again), "definitions changed on a second round trip");
  }
}

// Sample definitions: a column of every kind, indexes, keys, sequences.
void SampleDefinitions(TZDRFieldDefs& Fields, TZDRIndexDefs& Indexes, TZDRConstraintDefs& Constraints) {
  // The order gives the field numbers that the seed rows use: NAME is 1, QTY is 3 and NOTE is 7. A
  // column put in before these would shift them.
  const std::pair<const char16_t*, Byte> columns[] = {
      {u"ID", aftAutoInc},   {u"NAME", aftVarchar}, {u"WIDE", aftWideChar}, {u"QTY", aftSmallInt},
      {u"PRICE", aftCurrency}, {u"AT", aftDateTime}, {u"OK", aftBoolean},    {u"NOTE", aftMemo},
      {u"DATA", aftBLOB},     {u"TEXT", aftWideMemo}, {u"RAW", aftBytes},   {u"F", aftDouble}};
  for (const auto& [name, type] : columns) {
    TZDRFieldDef* f = Fields.Add();
    f->Name = name;
    // The two text types and the raw bytes get a length of 12, enough for "name0" to "name4" in
    // the seed rows; the other types get 0.
    f->SetType(type, type == aftVarchar || type == aftWideChar || type == aftBytes ? 12 : 0);
  }
  Fields.GetFieldDef(1)->DefaultValue.SetAsString("none");
  TZDRIndexDef* pk = Indexes.Add();
  pk->Name = u"PK";
  pk->Primary = true;
  pk->Unique = true;
  pk->SetColumnCount(1);
  pk->GetColumn(0).FieldName = u"ID";
  // The constraint is derived from the index, so the index gets its flags and column first.
  MakeKeyConstraint(*pk, Constraints);
  TZDRIndexDef* byName = Indexes.Add();
  byName->Name = u"BYNAME";
  byName->SetColumnCount(2);
  byName->GetColumn(0).FieldName = u"NAME";
  byName->GetColumn(1).FieldName = u"QTY";
  byName->GetColumn(1).Descending = true;
}

std::string Saved(const std::function<void(TStream&)>& Save) {
  TMemoryStream s;
  Save(s);
  return BytesOf(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TFuzzInput in(Data, Size);
  // Past the end bytes read as zero, so an empty input is mode 0 with type 0 and an empty stream.
  const uint8_t mode = in.Byte() % mCount;
  switch (mode) {
    case mValue: {
      // The + 1 keeps dtVarBytes itself in range.
      const Byte type = static_cast<Byte>(in.Byte() % (dtVarBytes + 1));
      TMemoryStream stream;
      Fill(stream, in.Rest());
      TZDRVariant v(type);
      if (!RefusedCleanly("loading a value", [&] { v.LoadFromStream(stream); }) && !v.IsNull())
        RefusedCleanly("showing a value", [&] { v.GetAsString(); });
      break;
    }
    case mFields: LoadDefs<TZDRFieldDefs>(in.Rest()); break;
    case mIndexes: LoadDefs<TZDRIndexDefs>(in.Rest()); break;
    case mConstraints: LoadDefs<TZDRConstraintDefs>(in.Rest()); break;
    case mSequences: LoadDefs<TZDRSequenceDefs>(in.Rest()); break;
    case mParams: {
      TMemoryStream stream;
      Fill(stream, in.Rest());
      TZDRSQLParams params;
      RefusedCleanly("loading parameters", [&] {
        // Parameters carry no count, so the stream's end stops the loop; the limit of 64 also
        // stops it if loads succeed without consuming anything.
        for (Integer i = 0; i < 64 && stream.Position() < stream.Size(); ++i) params.Add()->LoadFromStream(stream);
      });
      // Runs after a refused load too, over the parameters added up to then, and unguarded: an
      // exception here is a fault.
      params.GetValuesHash();
      break;
    }
    case mMemoryTable: LoadTable(in.Rest(), false); break;
    default: LoadTable(in.Rest(), true); break;
  }
  return 0;
}

std::vector<std::string> VxFuzzSeeds() {
  std::vector<std::string> seeds;
  auto add = [&](uint8_t Mode, const std::string& Body) { seeds.push_back(FuzzSeed({Mode}, Body)); };

  // Values of several types.
  {
    TZDRVariant a, b, c, d, e;
    a.SetAsInt64(-1234567890123LL);
    b.SetAsString("O'Brien");
    c.SetAsWideString(u"Gr\u00fc\u00dfe \u6771\u4eac");
    d.SetAsDouble(-2.5);
    e.SetAsDateTime(45000.25);
    // The value's own type is the second tag byte, where the entry point expects it.
    for (TZDRVariant* v : {&a, &b, &c, &d, &e})
      seeds.push_back(FuzzSeed({mValue, v->DataType()}, Saved([&](TStream& s) { v->SaveToStream(s); })));
  }

  TZDRFieldDefs fields;
  TZDRIndexDefs indexes;
  TZDRConstraintDefs constraints;
  SampleDefinitions(fields, indexes, constraints);
  // Added after the sample definitions are made, so it is in the constraint seed but not in the
  // tables below, which make their own set.
  TZDRConstraintDefForeignKey* fk = constraints.AddForeignKey();
  fk->Name = u"FK_OTHER";
  TZDRSequenceDefs sequences;
  TZDRSequenceDef* seq = sequences.Add();
  seq->Name = u"$S_Autoinc$T$ID";
  seq->CurrentValue = 41;
  add(mFields, Saved([&](TStream& s) { fields.SaveToStream(s); }));
  add(mIndexes, Saved([&](TStream& s) { indexes.SaveToStream(s); }));
  add(mConstraints, Saved([&](TStream& s) { constraints.SaveToStream(s); }));
  add(mSequences, Saved([&](TStream& s) { sequences.SaveToStream(s); }));
  {
    TZDRSQLParams params;
    TZDRSQLParam* p = params.Add();
    p->SetName(u"ID");
    p->SetAsInt64(7);
    p = params.Add();
    p->SetName(u"NAME");
    p->SetAsWideString(u"ann");
    // Written one after another with no count in front, the form the mParams loop reads.
    add(mParams, Saved([&](TStream& s) {
          for (Integer i = 0; i < params.GetCount(); ++i) params.GetItem(i)->SaveToStream(s);
        }));
  }

  // Tables of a few rows, saved plain and compressed, from memory and
  // temporary space.
  for (const bool temporary : {false, true}) {
    TZDRLocalSession& s = Session(temporary);
    auto maker = NewCursor(s, u"SAMPLE");
    TZDRFieldDefs f;
    TZDRIndexDefs i;
    TZDRConstraintDefs k;
    SampleDefinitions(f, i, k);
    maker->CreateTable(&f, &i, &k);
    const WideString table = maker->TableName;
    auto writer = NewCursor(s, table);
    // The savers below open the table by name after this cursor is closed, so it must be kept.
    writer->KeepTable = true;
    writer->OpenTable(nullptr, nullptr, nullptr);
    writer->CurrentRecordBuffer = writer->AllocRecordBuffer();
    for (Integer row = 0; row < 5; ++row) {
      // Starts each row from a fresh buffer, so that nothing of the row before carries over.
      writer->InitRecordBuffer(writer->CurrentRecordBuffer, true);
      TZDRVariant v;
      v.SetAsString("name" + std::to_string(row));
      writer->SetFieldValue(v, 1, true);
      v.Clear(dtUnknown);
      v.SetAsInteger(row * 3);
      writer->SetFieldValue(v, 3, true);
      TStream* note = writer->OpenBLOB(0, 7, 0);
      // The notes are 200, 250, 300, 350 and 400 characters long, each of one letter from a to e.
      const std::string text(200 + row * 50, static_cast<char>('a' + row));
      note->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
      dynamic_cast<TZDRStream&>(*note).Modified = true;
      writer->CloseBLOB(7);
      writer->PostRecord(true);
      // A refused row shows in LastResult, so it is checked here; otherwise the seed could lack
      // rows unnoticed.
      if (writer->LastResult != 0) FuzzFault("making a seed table", "a row was refused");
    }
    writer->CloseTable();
    for (const Byte algorithm : {Byte(0), Byte(1), Byte(2)}) {
      TMemoryStream saved;
      auto saver = NewCursor(s, table);
      saver->SaveTableToStream(saved, false, algorithm, 1, 0, false);
      add(temporary ? mTemporaryTable : mMemoryTable, BytesOf(saved));
    }
    // The session lives on into the runs, so the sample table is removed once its three saved
    // forms are taken.
    auto dropper = NewCursor(s, table);
    dropper->DeleteTable(false);
  }
  return seeds;
}
