/*
 * Drives a TZDRBaseSequenceManager with two sessions and checks how the shared value of a sequence
 * and the last value of each session move. Definitions are put straight into the manager's list
 * and then addressed by object ID. GetCurrentValue depends on an earlier NextValue or
 * UpdateCurrentValue of the same session, so the order of calls matters. Failures are checked by
 * error code, and made-up names by replaying the random generator.
 */
#include "engine/storage/table/SequenceManager.h"

#include <gtest/gtest.h>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"

using namespace managers_test;

namespace {

class SequenceFixture : public ::testing::Test {
protected:
  // Returns the definition stored in the manager's list, so a test can still change it. With
  // bounds of -1000 and 1000 and no cycling, an ascending sequence ends at 1000.
  TZDRSequenceDef& Add(const char16_t* Name, Integer ID, Int64 Current, Int64 Increment) {
    TZDRSequenceDef* D = Manager.SequenceDefs->Add();
    D->Name = Name;
    D->ObjectID = ID;
    D->DataType = dtLargeInt;
    D->MinValue = -1000;
    D->MaxValue = 1000;
    D->CurrentValue = Current;
    D->Increment = Increment;
    D->Cycled = false;
    return *D;
  }
  TZDRBaseSequenceManager Manager{nullptr};
  TTestSession A, B;
};

}  // namespace

TEST_F(SequenceFixture, NextValueIsTheSessionsLastValue) {
  // A takes 5 + 2 = 7 and B goes on to 9. A still reads 7, since B's call moved the sequence but
  // not A's session value.
  Add(u"Up", 1, 5, 2);
  EXPECT_EQ(Manager.NextValue(A, 1), 7);
  EXPECT_EQ(Manager.NextValue(B, 1), 9);
  EXPECT_EQ(Manager.GetCurrentValue(A, 1), 7);
  EXPECT_EQ(Manager.GetCurrentValue(B, 1), 9);
  EXPECT_EQ(Manager.GetSequence(1).CurrentValue, 9);
}

TEST_F(SequenceFixture, AFreshSessionHasNoCurrentValue) {
  Add(u"$S_Autoinc$T$id", 1, 0, 1);
  Manager.NextValue(A, 1);
  const AnsiString Message = RaisedZDRError([&] { Manager.GetCurrentValue(B, 1); }, 30012);
  EXPECT_NE(Message.find("No SequenceLastValue in session for sequence '$S_Autoinc$T$id'. Call GetNextVal first"),
            AnsiString::npos);
}

TEST_F(SequenceFixture, UnknownSequencesRaiseTheirOwnCodes) {
  const struct {
    Integer Code;
    std::function<void()> Call;
  } Cases[] = {
      {30010, [&] { Manager.NextValue(A, 9); }},
      {12296, [&] { Manager.UpdateCurrentValue(A, 9, 1); }},
      {30011, [&] { Manager.GetCurrentValue(A, 9); }},
      {30013, [&] { Manager.GetSequence(9); }},
  };
  for (const auto& C : Cases)
    EXPECT_NE(RaisedZDRError(C.Call, C.Code).find("Sequence #9 not found"), AnsiString::npos) << C.Code;
}

TEST_F(SequenceFixture, GivenValuesMoveTheSequenceOnlyInItsDirection) {
  const struct {
    Int64 Increment, Given, Expected;
  } Cases[] = {
      {1, 10, 10},    // beyond, going up
      {1, 3, 5},      // behind, going up
      {-1, 3, 3},     // beyond, going down
      {-1, 10, 5},    // behind, going down
      {0, 3, 3},      // no increment counts as going down
      {0, 10, 5},
  };
  Integer ID = 1;
  for (const auto& C : Cases) {
    // Each case gets its own sequence, named S1 to S6; adding a single digit works for IDs up to
    // 9.
    Add(u"S", ID, 5, C.Increment).Name += static_cast<char16_t>(u'0' + ID);
    Manager.UpdateCurrentValue(A, ID, C.Given);
    EXPECT_EQ(Manager.GetSequence(ID).CurrentValue, C.Expected) << C.Increment << " " << C.Given;
    EXPECT_EQ(Manager.GetCurrentValue(A, ID), C.Given) << "the session's last value is the given one";
    ++ID;
  }
}

TEST_F(SequenceFixture, OverflowPassesThroughAfterTheLastValue) {
  Add(u"S", 1, 999, 1);
  EXPECT_EQ(Manager.NextValue(A, 1), 1000);
  RaisedZDRError([&] { Manager.NextValue(A, 1); }, 30009);
  EXPECT_EQ(Manager.GetCurrentValue(A, 1), 1000);
}

TEST_F(SequenceFixture, SequenceNamesAreMadeFreeWithARandomNumber) {
  WideString Name;
  Manager.MakeSequenceName(true, u"id", u"Notes", Name);
  EXPECT_EQ(Name, u"$S_Autoinc$Notes$id");
  Manager.MakeSequenceName(false, u"id", u"Notes", Name);
  EXPECT_EQ(Name, u"$S_Linked$Notes$id");

  Add(u"$S_Autoinc$Notes$id", 1, 0, 1);
  RandSeed = 12345;
  Manager.MakeSequenceName(true, u"ID", u"NOTES", Name);
  // Set back to the same seed so that Random repeats the number MakeSequenceName drew. This holds
  // as long as that method draws once, with the bound 65535.
  RandSeed = 12345;
  const WideString Expected = u"$S_Autoinc$NOTES$ID" + AnsiToWide(IntToStr(Random(65535)));
  EXPECT_EQ(Name, Expected) << "names compare without case";
  Add(Name.c_str(), 2, 0, 1);
  WideString Third;
  Manager.MakeSequenceName(true, u"id", u"Notes", Third);
  EXPECT_NE(Third, Name);
  EXPECT_EQ(Third.rfind(u"$S_Autoinc$Notes$id", 0), 0u);
}
