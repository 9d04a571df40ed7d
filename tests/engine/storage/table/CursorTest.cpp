#include "engine/storage/table/Cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/sessions/SessionDoubles.h"
#include "tests/engine/values/SqlTestSupport.h"

namespace {

// The storage side of a cursor as far as the base reaches it: records come
// from a scripted list of GetRecord answers, BLOBs from memory streams.
class TTestCursor : public TStubCursor {
public:
  Integer GetRecord(Byte mode) override {
    Modes.push_back(mode);
    return Answers.count(mode) ? Answers[mode] : ZDRGetResult::grError;
  }
  void ClearFilter() override {
    FilterCallback = nullptr;
    ++FilterClears;
  }
  TStream* OpenBLOB(Byte mode, Integer fieldNo, Byte access) override {
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(access, 1);
    OpenedBLOB = fieldNo;
    Blob = std::make_unique<TMemoryStream>();
    if (!BlobText.empty()) Blob->Write(BlobText.data(), static_cast<Integer>(BlobText.size()));
    return Blob.get();
  }
  void CloseBLOB(Integer fieldNo) override {
    ClosedBLOB = fieldNo;
    Blob.reset();
  }

  std::map<Byte, Integer> Answers;
  std::vector<Byte> Modes;
  int FilterClears = 0;
  std::string BlobText;
  std::unique_ptr<TMemoryStream> Blob;
  Integer OpenedBLOB = -1;
  Integer ClosedBLOB = -1;
};

TZDRFieldDef* AddCursorField(TZDRFieldDefs& defs, const char16_t* name, Byte type, Integer size = 0) {
  TZDRFieldDef* f = defs.Add();
  f->Name = name;
  f->SetType(type, size);
  return f;
}

// A cursor on a table (A Integer, B Varchar(5), C Memo, D SmallInt) with a
// record buffer and the projection (D, B).
class CursorFixture : public ::testing::Test {
protected:
  void SetUp() override {
    AddCursorField(*C.FieldDefs, u"A", aftInteger);
    AddCursorField(*C.FieldDefs, u"B", aftVarchar, 5);
    AddCursorField(*C.FieldDefs, u"C", aftMemo);
    AddCursorField(*C.FieldDefs, u"D", aftSmallInt)->DefaultValue.SetAsSmallInt(7);
    C.FieldDefs->Prepare();
    for (Integer n : {3, 1}) {
      TZDRFieldDef* p = C.ProjectionDefs->Add();
      p->Assign(*C.FieldDefs->GetFieldDef(n));
      p->SourceFieldNo = n;
    }
    C.ComputeRecordSizes();
    C.CurrentRecordBuffer = C.AllocRecordBuffer();
    C.InitRecordBuffer(C.CurrentRecordBuffer, false);
  }
  void TearDown() override { C.FreeRecordBuffer(C.CurrentRecordBuffer); }

  bool Null(Integer n) const { return IsRecordFieldNull(n, C.CurrentRecordBuffer); }

  TTestCursor C;
};

// A cursor of its own for the writes of values of each field's type.
class CursorFieldWrites : public ::testing::Test {
protected:
  TTestCursor Writes;
};

}  // namespace

TEST_F(CursorFixture, RecordSizes) {
  // bitmap 1, A 4, B 6, C 8, D 2
  EXPECT_EQ(C.FirstFieldOffset, 1);
  EXPECT_EQ(C.DataEnd, 1 + 4 + 6 + 8 + 2);
  EXPECT_EQ(C.RecordIdBufferSize, C.DataEnd + 6);
  EXPECT_EQ(C.RecordBufferSize, C.DataEnd + 7);
  EXPECT_EQ(ZDRMemoryManager()->GetBlockSize(C.CurrentRecordBuffer), C.RecordBufferSize);
  ASSERT_NE(C.SpareRecordBuffer, nullptr);
  EXPECT_EQ(ZDRMemoryManager()->GetBlockSize(C.SpareRecordBuffer), C.RecordBufferSize);
}

TEST_F(CursorFixture, FieldsInTableAndProjectionNumbering) {
  TZDRVariant v;
  v.SetAsInteger(42);
  C.SetFieldValue(v, 0, true);
  v.Clear(dtUnknown);
  v.SetAsString("abcdefgh");  // cut to the field
  C.SetFieldValue(v, 1, false);  // projected field 1 is table field 1
  v.Clear(dtUnknown);
  v.SetAsString("9");
  C.SetFieldValue(v, 0, false);  // table field 3, cast to SmallInt
  EXPECT_FALSE(Null(0));
  EXPECT_FALSE(Null(1));
  EXPECT_TRUE(Null(2));
  EXPECT_FALSE(Null(3));

  TZDRVariant r;
  C.GetFieldValue(r, 0, true);
  EXPECT_EQ(r.GetAsInteger(), 42);
  C.GetFieldValue(r, 0, false);
  EXPECT_EQ(r.DataType(), dtSmallInt);
  EXPECT_EQ(r.GetAsSmallInt(), 9);
  C.GetFieldValue(r, 1, false);
  EXPECT_EQ(r.GetAsString(), "abcde");
  EXPECT_EQ(r.DataSize(), 6);
  C.GetFieldValue(r, 1, true, false);
  EXPECT_TRUE(r.IsReference());
  EXPECT_EQ(r.GetAsString(), "abcde");

  // The null test of a projected field is its table field's bit.
  SetRecordFieldNull(3, true, C.CurrentRecordBuffer);
  C.GetFieldValue(r, 0, false);
  EXPECT_TRUE(r.IsNull());
  EXPECT_EQ(r.DataType(), dtSmallInt);
  C.GetFieldValue(r, 1, false);
  EXPECT_FALSE(r.IsNull());

  TZDRVariant null(dtInteger);
  C.SetFieldValue(null, 0, true);
  EXPECT_TRUE(Null(0));
}

TEST_F(CursorFixture, FieldNumbersAreCheckedAgainstTheirList) {
  TZDRVariant v;
  v.SetAsInteger(1);
  struct Case {
    std::function<void()> Call;
    Integer Code;
  };
  const Case cases[] = {
      {[&] { C.GetFieldValue(v, 4, true); }, 10317},
      {[&] { C.GetFieldValue(v, 2, false); }, 10737},
      {[&] { C.GetFieldValue(v, -1, true); }, 10317},
      {[&] { C.SetFieldValue(v, 4, true); }, 10318},
      {[&] { C.SetFieldValue(v, 2, false); }, 10738},
      {[&] { C.GetFieldData(2, nullptr); }, 10005},
      {[&] { C.SetFieldData(2, nullptr); }, 10006},
  };
  for (const auto& c : cases) EXPECT_EQ(NativeErrorOf(c.Call), c.Code);
  EXPECT_EQ(MessageOf([&] { C.GetFieldValue(v, 2, false); }),
            "Invalid field number - FieldNo = 2, FieldCount = 2 - Native error: 10737");
}

TEST_F(CursorFixture, ABLOBValueIsRefusedWithoutChangingTheRecord) {
  C.TableName = u"Notes";
  std::vector<Byte> before(C.CurrentRecordBuffer, C.CurrentRecordBuffer + C.RecordBufferSize);
  TZDRVariant v;
  v.SetAsString("text");
  EXPECT_EQ(MessageOf([&] { C.SetFieldValue(v, 2, true); }),
            "Setting blob field value is not allowed in this method, FieldNo = 2, TableName = Notes - Native "
            "error: 11589");
  EXPECT_EQ(std::vector<Byte>(C.CurrentRecordBuffer, C.CurrentRecordBuffer + C.RecordBufferSize), before);
  EXPECT_TRUE(Null(2));
  // A null only sets the bit.
  SetRecordFieldNull(2, false, C.CurrentRecordBuffer);
  C.SetFieldValue(TZDRVariant(dtMemo), 2, true);
  EXPECT_TRUE(Null(2));
  // Through the projection the code is 11591.
  TZDRFieldDef* p = C.ProjectionDefs->Add();
  p->Assign(*C.FieldDefs->GetFieldDef(2));
  p->Name = u"C2";
  p->SourceFieldNo = 2;
  EXPECT_EQ(NativeErrorOf([&] { C.SetFieldValue(v, 2, false); }), 11591);
}

TEST_F(CursorFixture, AFailedCastLeavesTheRecord) {
  TZDRVariant v;
  v.SetAsString("not a number");
  std::vector<Byte> before(C.CurrentRecordBuffer, C.CurrentRecordBuffer + C.RecordBufferSize);
  EXPECT_ANY_THROW(C.SetFieldValue(v, 0, true));
  EXPECT_EQ(std::vector<Byte>(C.CurrentRecordBuffer, C.CurrentRecordBuffer + C.RecordBufferSize), before);
}

TEST_F(CursorFixture, BLOBFieldsAreReadWhole) {
  // The projection (C, D, B): OpenBLOB counts projected fields, so table
  // field 2 is opened as projected field 0.
  TZDRFieldDef* p = C.ProjectionDefs->Add();
  p->Assign(*C.FieldDefs->GetFieldDef(2));
  p->SourceFieldNo = 2;
  C.ProjectionDefs->Move(2, 0);
  SetRecordFieldNull(2, false, C.CurrentRecordBuffer);
  C.BlobText = "memo body";
  TZDRVariant r;
  C.GetFieldValue(r, 2, true);
  EXPECT_EQ(C.OpenedBLOB, 0);
  EXPECT_EQ(C.ClosedBLOB, 0);
  C.OpenedBLOB = -1;
  C.GetFieldValue(r, 0, false);
  EXPECT_EQ(C.OpenedBLOB, 0);
  EXPECT_EQ(r.DataType(), dtMemo);
  EXPECT_EQ(r.DataSize(), 10);
  EXPECT_EQ(std::memcmp(r.Data(), "memo body", 10), 0);
  // An empty BLOB: a value of the field's type without data.
  C.BlobText.clear();
  C.ClosedBLOB = -1;
  C.GetFieldValue(r, 2, true);
  EXPECT_TRUE(r.IsNull());
  EXPECT_EQ(r.DataType(), dtMemo);
  EXPECT_EQ(C.ClosedBLOB, 0);
}

TEST_F(CursorFixture, RawFieldData) {
  const SmallInt d = 300;
  C.SetFieldData(0, &d);  // projected field 0 is table field 3
  EXPECT_FALSE(Null(3));
  SmallInt back = 0;
  EXPECT_TRUE(C.GetFieldData(0, &back));
  EXPECT_EQ(back, 300);
  EXPECT_FALSE(C.GetFieldData(1, &back));
  C.SetFieldData(0, nullptr);
  EXPECT_TRUE(Null(3));
}

TEST_F(CursorFixture, InitRecordBufferAppliesDefaultsOutsideTheTemporaryDatabase) {
  C.InitRecordBuffer(C.CurrentRecordBuffer, true);
  EXPECT_FALSE(Null(3));
  EXPECT_TRUE(Null(0));
  C.Temporary = true;
  C.InitRecordBuffer(C.CurrentRecordBuffer, true);
  EXPECT_EQ(C.CurrentRecordBuffer[0], 0xFF);
}

TEST_F(CursorFixture, RecordIdBuffers) {
  Byte* b = C.AllocRecordIdBuffer();
  EXPECT_EQ(ZDRMemoryManager()->GetBlockSize(b), C.RecordIdBufferSize);
  std::memset(b, 0x55, static_cast<size_t>(C.RecordIdBufferSize));
  C.ClearRecordIdBuffer(b);
  EXPECT_EQ(b[0], 0xFF);
  for (Integer i = 1; i < C.RecordIdBufferSize; ++i) EXPECT_EQ(b[i], 0) << i;
  C.FreeRecordBuffer(b);
  EXPECT_EQ(b, nullptr);
}

TEST_F(CursorFixture, StoreRecordIdWritesTheIdAndTheState) {
  int changes = 0;
  C.OnRecordBufferChanged = [&] { ++changes; };
  C.CurrentRecordID = {0x01020304, 0x0506};
  C.StoreRecordId(true);
  EXPECT_EQ(changes, 0);  // no dataset
  const Byte* id = C.CurrentRecordBuffer + C.DataEnd;
  EXPECT_EQ(std::vector<Byte>(id, id + 7), (std::vector<Byte>{4, 3, 2, 1, 6, 5, 3}));
  C.DataSet = reinterpret_cast<TZDRDataSet*>(&changes);  // only compared with nullptr
  C.StoreRecordId(false);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(id[6], 0);
  int notices = 0;
  C.OnCursorChanged = [&] { ++notices; };
  C.NotifyDataSet();
  EXPECT_EQ(notices, 1);
}

TEST_F(CursorFixture, SavedPositions) {
  C.CurrentRecordID = {77, 3};
  C.SetToEnd();
  void* pos = C.SavePosition();
  EXPECT_EQ(ZDRMemoryManager()->GetBlockSize(pos), 8);
  C.SetToBegin();
  C.CurrentRecordID = {1, 1};
  C.RestorePosition(pos);
  EXPECT_FALSE(C.Bof);
  EXPECT_TRUE(C.Eof);
  EXPECT_EQ(C.CurrentRecordID, (TZDRRecordID{77, 3}));
  C.FreePosition(pos);
  EXPECT_EQ(pos, nullptr);
}

TEST_F(CursorFixture, ResetDropsTheFilterAndFindsARecord) {
  int dropped = 0;
  C.OnFilterDropped = [&] { ++dropped; };
  C.FilterCallback = [](TZDRCursor&) { return true; };
  C.Answers[grmPrior] = ZDRGetResult::grOK;
  C.Bof = false, C.Eof = true;
  C.Reset();
  EXPECT_EQ(C.FilterClears, 1);
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(C.Modes, (std::vector<Byte>{grmCurrent, grmNext, grmPrior}));
  EXPECT_TRUE(C.Eof);  // a record was found: no move to the start
  C.Answers.clear();
  C.Modes.clear();
  C.Reset();
  EXPECT_EQ(C.FilterClears, 1);
  EXPECT_EQ(C.Modes.size(), 3u);
  EXPECT_TRUE(C.Bof);
  EXPECT_FALSE(C.Eof);
}

TEST_F(CursorFixture, IndexNameAndRestrictions) {
  TZDRIndexDef* ix = C.IndexDefs->Add();
  ix->Name = u"ByA";
  ix->ObjectID = 12;
  C.SetIndexName(u"bya");
  EXPECT_EQ(C.IndexID, 12);
  EXPECT_TRUE(C.IsIndexActive());
  C.SetIndexName(u"None");
  EXPECT_EQ(C.IndexName, u"None");
  EXPECT_EQ(C.IndexID, -1);
  EXPECT_FALSE(C.IsIndexActive());
  EXPECT_EQ(C.GetIndexDefs(), C.IndexDefs.get());

  EXPECT_FALSE(C.IsRestricted());
  C.ScanConditionCount = 1;
  EXPECT_TRUE(C.HasScanRestriction());
  EXPECT_TRUE(C.IsRestricted());
  C.ScanConditionCount = 0;
  Byte low = 0;
  C.RangeLow = &low;
  EXPECT_TRUE(C.HasRangeText());
  EXPECT_TRUE(C.IsRestricted());
  EXPECT_FALSE(C.IsFiltered());
  C.RangeLow = nullptr;
  C.FilterCallback = [](TZDRCursor&) { return false; };
  EXPECT_TRUE(C.IsFiltered());
}

TEST_F(CursorFixture, RenameFieldInMemory) {
  EXPECT_EQ(MessageOf([&] { C.RenameField(u"X", u"Y"); }), "Field 'X' not found - Native error: 30345");
  EXPECT_EQ(MessageOf([&] { C.RenameField(u"a", u"b"); }),
            "Cannot rename field 'a'. Field 'b' already exists - Native error: 30346");
  C.RenameField(u"a", u"Alpha");
  EXPECT_EQ(C.FieldDefs->GetFieldDef(0)->Name, u"Alpha");
}

namespace {

// A cursor over fields of many types, the long text beyond the size a
// field's value is staged in on the stack.
class CursorValueFixture : public ::testing::Test {
protected:
  void SetUp() override {
    AddCursorField(*C.FieldDefs, u"I", aftInteger);
    AddCursorField(*C.FieldDefs, u"L", aftLargeInt);
    AddCursorField(*C.FieldDefs, u"F", aftDouble);
    AddCursorField(*C.FieldDefs, u"O", aftBoolean);
    AddCursorField(*C.FieldDefs, u"T", aftDateTime);
    AddCursorField(*C.FieldDefs, u"S", aftVarchar, 5);
    AddCursorField(*C.FieldDefs, u"W", aftWideVarchar, 5);
    AddCursorField(*C.FieldDefs, u"X", aftVarchar, 700);
    C.FieldDefs->Prepare();
    C.ComputeRecordSizes();
    C.CurrentRecordBuffer = C.AllocRecordBuffer();
    C.InitRecordBuffer(C.CurrentRecordBuffer, false);
    Model = C.AllocRecordBuffer();
    C.InitRecordBuffer(Model, false);
  }
  void TearDown() override {
    C.FreeRecordBuffer(C.CurrentRecordBuffer);
    C.FreeRecordBuffer(Model);
  }

  // What a set must leave in the record: the value cast to the field's
  // type, copied whole from a zeroed block of at least the field's size.
  void ModelSet(const TZDRVariant& Value, Integer FieldNo) {
    const TZDRFieldDef& def = *C.FieldDefs->GetFieldDef(FieldNo);
    TZDRVariant cast;
    cast.Assign(Value, true);
    cast.CastTo(def.DataType);
    if (cast.IsNull()) {
      SetRecordFieldValue(FieldNo, C.FieldDefs->RecordLayout(), nullptr, Model);
      return;
    }
    std::vector<Byte> source(static_cast<size_t>(std::max(cast.DataSize(), def.BufferSize) + 2), 0);
    std::memcpy(source.data(), cast.Data(), static_cast<size_t>(cast.DataSize()));
    SetRecordFieldValue(FieldNo, C.FieldDefs->RecordLayout(), source.data(), Model);
  }
  bool SameRecords() const { return std::memcmp(C.CurrentRecordBuffer, Model, C.DataEnd) == 0; }

  TTestCursor C;
  Byte* Model = nullptr;
};

}  // namespace

// Every value set into every field leaves the record byte for byte as the
// model's cast and copy does, whether the value has the field's own type or
// needs a cast, a long text before a short one included; each read copy
// gives the stored bytes and is the same when read again into the value
// that held the last field's.
TEST_F(CursorValueFixture, SetsAndCopiedReadsMatchTheModelForEveryTypeAndSize) {
  std::vector<TZDRVariant> values(13);
  values[0].SetAsInteger(-123456);
  values[1].SetAsInt64(Int64(1) << 40);
  values[2].SetAsDouble(2.5);
  values[3].SetAsBoolean(true);
  values[4].SetAsDateTime(45000.25);
  values[5].SetAsString("abcdefgh");
  values[6].SetAsString("ab");
  values[7].SetAsString("");
  values[8].SetAsWideString(u"wxyz\u00e9!");
  values[9].SetAsString("77");
  values[10].SetAsString(std::string(650, 'q'));
  values[11].SetAsString("abcde");
  values[12].Clear(dtInteger);
  const Integer fields = C.FieldDefs->Count();
  TZDRVariant read;
  for (size_t v = 0; v < values.size(); ++v) {
    for (Integer f = 0; f < fields; ++f) {
      SCOPED_TRACE(testing::Message() << "value " << v << " into field " << f);
      bool modelRaised = false;
      try {
        ModelSet(values[v], f);
      } catch (const std::exception&) {
        modelRaised = true;
      }
      bool raised = false;
      try {
        C.SetFieldValue(values[v], f, true);
      } catch (const std::exception&) {
        raised = true;
      }
      ASSERT_EQ(raised, modelRaised);
      ASSERT_TRUE(SameRecords());
      // Read back as a copy, into the value read into last.
      C.GetFieldValue(read, f, true, true);
      const TZDRFieldDef& def = *C.FieldDefs->GetFieldDef(f);
      if (IsRecordFieldNull(f, Model)) {
        EXPECT_TRUE(read.IsNull());
        continue;
      }
      std::vector<Byte> stored(static_cast<size_t>(def.BufferSize), 0);
      GetRecordFieldValue(f, C.FieldDefs->RecordLayout(), stored.data(), Model);
      ASSERT_FALSE(read.IsNull());
      EXPECT_FALSE(read.IsReference());
      EXPECT_EQ(read.DataType(), def.DataType);
      ASSERT_EQ(read.DataSize(), def.BufferSize);
      EXPECT_EQ(std::memcmp(read.Data(), stored.data(), stored.size()), 0);
    }
  }
}

// A value of the field's own type is written from its own bytes; a text is
// read up to its terminator only when that lies inside the value, else the
// value is copied first. Every value here points into a buffer that goes on
// with 'X's behind it, so a text read past its end stores them.
TEST_F(CursorFieldWrites, AValueOfTheFieldsTypeStoresWhatItsCopyWouldStore) {
  auto& cursor = Writes;
  AddCursorField(*cursor.FieldDefs, u"N", aftVarchar, 5);
  AddCursorField(*cursor.FieldDefs, u"W", aftWideVarchar, 4);
  AddCursorField(*cursor.FieldDefs, u"I", aftInteger);
  cursor.FieldDefs->Prepare();
  cursor.ComputeRecordSizes();
  Byte* record = cursor.AllocRecordBuffer();
  struct Case {
    const char* Name;
    Integer FieldNo;
    std::vector<Byte> Bytes;  // the value's bytes
    const char16_t* Stored;   // the field's text afterwards; nullptr: null
  };
  const auto ansi = [](const std::string& S) { return std::vector<Byte>(S.begin(), S.end()); };
  const auto wide = [](const std::u16string& S) {
    std::vector<Byte> out(S.size() * 2);
    std::memcpy(out.data(), S.data(), out.size());
    return out;
  };
  const std::vector<Case> cases = {
      {"a text without terminator", 0, ansi("abc"), u"abc"},
      {"a text filling the field without terminator", 0, ansi("abcde"), u"abcde"},
      {"a longer text without terminator", 0, ansi("abcdefgh"), u"abcde"},
      {"a terminated text", 0, ansi(std::string("ab\0zz", 5)), u"ab"},
      {"a terminated text filling the value", 0, ansi(std::string("abcde\0", 6)), u"abcde"},
      {"only a terminator", 0, ansi(std::string("\0", 1)), nullptr},
      {"a wide text without terminator", 1, wide(u"wxy"), u"wxy"},
      {"a wide text filling the field", 1, wide(u"wxyz"), u"wxyz"},
      {"a longer wide text", 1, wide(u"wxyzvu"), u"wxyz"},
      {"a terminated wide text", 1, wide(std::u16string(u"ab\0c", 4)), u"ab"},
      {"a wide text with a zero byte in a unit", 1, wide(u"\u0100b"), u"\u0100b"},
  };
  for (const Case& c : cases) {
    cursor.InitRecordBuffer(record, false);
    std::vector<Byte> room = c.Bytes;
    room.insert(room.end(), 16, 'X');
    const Byte dataType = cursor.FieldDefs->GetFieldDef(c.FieldNo)->DataType;
    TZDRVariant value;
    value.SetData(room.data(), static_cast<Integer>(c.Bytes.size()), false, false, dataType);
    cursor.CurrentRecordBuffer = record;
    cursor.SetFieldValue(value, c.FieldNo, true);
    if (c.Stored == nullptr) {
      EXPECT_TRUE(IsRecordFieldNull(c.FieldNo, record)) << c.Name;
      continue;
    }
    TZDRVariant read;
    cursor.GetFieldValue(read, c.FieldNo, true);
    EXPECT_EQ(read.GetAsWideString(), WideString(c.Stored)) << c.Name;
  }
  // A whole fixed-size value, and one shorter than the field, which is
  // copied and widened first.
  TZDRVariant number;
  number.SetAsInteger(-77);
  cursor.SetFieldValue(number, 2, true);
  TZDRVariant read;
  cursor.GetFieldValue(read, 2, true);
  EXPECT_EQ(read.GetAsInteger(), -77);
  Byte two[2] = {5, 0};
  TZDRVariant shorter;
  shorter.SetData(two, 2, false, false, dtInteger);
  cursor.SetFieldValue(shorter, 2, true);
  cursor.GetFieldValue(read, 2, true);
  EXPECT_EQ(read.GetAsInteger(), 5);
  cursor.FreeRecordBuffer(record);
}
