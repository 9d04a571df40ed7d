/*
 * These tests check how TZDRBaseFieldManager fills auto-increment fields in a raw record buffer
 * and how it streams its field definitions. The fixture ties each auto-increment field to a
 * sequence in a separate sequence manager. ApplyAutoincValues then either draws the next value for
 * a null field or reports a given value to the sequence, and the tests compare the record, the
 * session's current value and the sequence's own value. The last test writes and reads definitions
 * in two format versions.
 */
#include "engine/storage/table/FieldManager.h"

#include <gtest/gtest.h>

#include "engine/storage/table/SequenceManager.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"

using namespace managers_test;

namespace {

// One auto-increment field of each width and sign, each with its own
// sequence (id 100 + field number) at current value 10, between the
// minimum -100 and the maximum 1000000.
class AutoincFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The order matters: the tests address fields by index, and the expected values further down
    // are listed in this same order.
    const Byte Types[] = {aftAutoIncShortInt, aftAutoIncSmallInt, aftAutoIncInteger, aftAutoIncLargeInt,
                          aftAutoIncByte,     aftAutoIncWord,     aftAutoIncCardinal, aftAutoInc};
    Integer n = 0;
    for (Byte T : Types) {
      TZDRFieldDef* F = AddField(*Fields.FieldDefs, (u"F" + WideString(1, static_cast<char16_t>(u'0' + n))).c_str(),
                                 T, n + 1);
      F->SequenceID = 100 + n;
      TZDRSequenceDef* S = Sequences.SequenceDefs->Add();
      S->Name = F->Name;
      S->ObjectID = 100 + n;
      S->MinValue = -100;
      S->MaxValue = 1000000;
      // The step is left at its default, so the first value drawn is 11.
      S->CurrentValue = 10;
      ++n;
    }
    // This field gets index 8, just past the auto-increment fields, and has no sequence.
    AddField(*Fields.FieldDefs, u"Plain", aftInteger, 50);
    Fields.FieldDefs->Prepare();
    Record = NullRecord(*Fields.FieldDefs);
  }
  const TZDRFieldDef& Field(Integer n) const { return *Fields.FieldDefs->GetFieldDef(n); }
  // Copies as many bytes as the field is wide, so Bytes must point to at least that many, and
  // clears the null flag so that the value counts as given.
  void Put(Integer n, const void* Bytes) {
    std::memcpy(Record.data() + Field(n).BufferOffset, Bytes, static_cast<size_t>(Field(n).BufferSize));
    SetRecordFieldNull(n, false, Record.data());
  }
  // Copies the field into the low bytes of a zeroed Int64 without extending the sign: a two-byte
  // -1 reads as 65535 on a little-endian machine. Callers that need the sign cast to the field's
  // type.
  Int64 Get(Integer n) const {
    Int64 V = 0;
    std::memcpy(&V, Record.data() + Field(n).BufferOffset, static_cast<size_t>(Field(n).BufferSize));
    return V;
  }

  // Declared before Fields, which keeps its address; members are destroyed in reverse order, so
  // the sequences outlive their user.
  TZDRBaseSequenceManager Sequences{nullptr};
  TZDRBaseFieldManager Fields{nullptr, &Sequences};
  TTestSession Session;
  std::vector<Byte> Record;
};

}  // namespace

TEST_F(AutoincFixture, NullFieldsTakeTheNextValues) {
  Fields.ApplyAutoincValues(Session, Record.data());
  for (Integer n = 0; n < 8; ++n) {
    EXPECT_FALSE(IsRecordFieldNull(n, Record.data())) << n;
    EXPECT_EQ(Get(n), 11) << n;
    EXPECT_EQ(Sequences.GetCurrentValue(Session, 100 + n), 11) << n;
  }
  EXPECT_TRUE(IsRecordFieldNull(8, Record.data())) << "a plain field is left alone";
}

TEST_F(AutoincFixture, GivenValuesCountWithTheFieldsSign) {
  // All bytes $FF: -1 for the signed fields, the largest value for the others.
  const Byte Ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const Int64 Expected[8] = {-1, -1, -1, -1, 255, 65535, 4294967295LL, -1};
  for (Integer n = 0; n < 8; ++n) Put(n, Ones);
  Fields.ApplyAutoincValues(Session, Record.data());
  for (Integer n = 0; n < 8; ++n) {
    // The session's current value is the value just given, even where the sequence itself does not
    // move: field 0 gives -1 while its sequence stays at 10. Field 4 reads 255, which moves both.
    EXPECT_EQ(Sequences.GetCurrentValue(Session, 100 + n), Expected[n]) << n;
    // Below the current value of an upward sequence: it stays where it was,
    // unless the unsigned reading lies beyond it.
    EXPECT_EQ(Sequences.GetSequence(100 + n).CurrentValue, Expected[n] > 10 ? Expected[n] : 10) << n;
    EXPECT_EQ(std::memcmp(Record.data() + Field(n).BufferOffset, Ones, static_cast<size_t>(Field(n).BufferSize)), 0)
        << "written back unchanged";
    EXPECT_FALSE(IsRecordFieldNull(n, Record.data()));
  }
}

TEST_F(AutoincFixture, AGivenValueBeyondTheSequenceIsFollowedByTheNextOne) {
  const SmallInt Given = 500;
  Put(1, &Given);
  Fields.ApplyAutoincValues(Session, Record.data());
  EXPECT_EQ(Get(1), 500);
  // A fresh record makes field 1 null again, so its value has to come from the sequence, which now
  // stands at 500.
  Record = NullRecord(*Fields.FieldDefs);
  Fields.ApplyAutoincValues(Session, Record.data());
  EXPECT_EQ(static_cast<SmallInt>(Get(1)), 501);
}

TEST_F(AutoincFixture, NothingHappensWithoutAutoincFields) {
  // There is no sequence manager at all, so the call must get by without one when no field needs
  // it.
  TZDRBaseFieldManager Plain(nullptr, nullptr);
  AddField(*Plain.FieldDefs, u"A", aftInteger, 1);
  Plain.FieldDefs->Prepare();
  std::vector<Byte> R = NullRecord(*Plain.FieldDefs);
  const std::vector<Byte> Before = R;
  Plain.ApplyAutoincValues(Session, R.data());
  EXPECT_EQ(R, Before);
}

TEST_F(AutoincFixture, AnUnknownSequenceFailsTheInsert) {
  // The fixture's sequences have ids 100 to 107, so 7 matches none of them.
  Fields.FieldDefs->GetFieldDef(0)->SequenceID = 7;
  RaisedZDRError([&] { Fields.ApplyAutoincValues(Session, Record.data()); }, 30010);
}

TEST(FieldManager, StreamsItsDefinitionsInItsFormatVersion) {
  TZDRBaseFieldManager Out(nullptr, nullptr);
  AddField(*Out.FieldDefs, u"Note", aftVarchar, 20, 40)->BLOBCompressionAlgorithm = 2;
  EXPECT_EQ(Out.FormatVersion, 5.5);
  TMemoryStream Current, Old;
  Out.SaveToStream(Current);
  Out.FormatVersion = 2.0;  // before text fields carried their compression
  Out.SaveToStream(Old);
  EXPECT_EQ(Current.GetSize(), Old.GetSize() + 6);

  for (auto [Stream, Version] : {std::pair{&Current, 5.5}, std::pair{&Old, 2.0}}) {
    // Saving left the position at the end, so reading has to start with a rewind.
    Stream->SetPosition(0);
    TZDRBaseFieldManager In(nullptr, nullptr);
    // The version is set before loading because a new manager starts at 5.5, which expects the
    // compression that the 2.0 stream lacks.
    In.FormatVersion = Version;
    In.LoadFromStream(*Stream);
    EXPECT_EQ(In.FieldDefs->FormatVersion, Version);
    ASSERT_EQ(In.FieldDefs->Count(), 1);
    EXPECT_EQ(In.FieldDefs->GetFieldDef(0)->Name, u"Note");
    // The 2.0 stream does not carry the setting, so it comes back as 0 although 2 was set before
    // saving.
    EXPECT_EQ(In.FieldDefs->GetFieldDef(0)->BLOBCompressionAlgorithm, Version > 2.5 ? 2 : 0);
  }
}
