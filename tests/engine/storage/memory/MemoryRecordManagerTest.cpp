/*
 * Puts a store of equally sized in-memory records through growth, deletion, navigation, record
 * numbering, BLOB release on update, and saving and loading. Fill inserts records whose second
 * byte repeats the slot number, and Walk reads them forward and compares the two, so a record that
 * ends up in the wrong slot is noticed. Save and Load pair the manager's own items with the record
 * images that follow them; the number of records to expect must be set before the manager reads
 * its items. The stream tests build such items by hand to show which contradictions are refused.
 */
#include "engine/storage/memory/MemoryRecordManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/memory/StreamValues.h"
#include "platform/rtl/Numbers.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

constexpr Integer Size = 8;

// The tag is one byte, so slot numbers wrap at 256: slot 999 carries 999 - 3 * 256 = 231.
// Comparisons therefore cast the slot to Byte first.
std::vector<Byte> Rec(Byte Tag) {
  std::vector<Byte> r(Size, 0);
  r[1] = Tag;
  return r;
}

class MemoryRecords : public ::testing::Test {
protected:
  // Inserts Count records tagged 0, 1, 2, ...
  void Fill(TZDRMemoryRecordManager& m, Integer Count) {
    for (Integer i = 0; i < Count; ++i) {
      TZDRRecordID id;
      ASSERT_TRUE(m.InsertRecord(Rec(static_cast<Byte>(i)).data(), id));
      ASSERT_EQ(id.PageNo, i);
    }
  }
  bool Delete(TZDRMemoryRecordManager& m, Integer Slot) { return m.DeleteRecord(TZDRRecordID{Slot, 0}); }
  // The slots met walking forward from the start.
  std::vector<Integer> Walk(TZDRMemoryRecordManager& m) {
    std::vector<Integer> slots;
    std::vector<Byte> buf(Size);
    TZDRNavigationInfo info;
    info.Bof = true;
    info.Mode = grmNext;
    info.RecordBuffer = buf.data();
    // Bof is set only once, so the loop relies on GetRecord clearing it when a record is found;
    // otherwise the first slot would come back forever. Status 0 means found, and 2 means that the
    // walk ran past the last record.
    for (m.GetRecord(info); info.Status == 0; m.GetRecord(info)) {
      EXPECT_EQ(buf[1], static_cast<Byte>(info.RecordID.PageNo));
      slots.push_back(info.RecordID.PageNo);
    }
    EXPECT_EQ(info.Status, 2);
    return slots;
  }

  // As a fixture member it is constructed before the managers in the test bodies and destroyed
  // after them.
  TZDRMemoryManagerReference Reference;
};

TEST_F(MemoryRecords, RefusesRecordSizeZero) {
  RaisedZDRError([] { TZDRMemoryRecordManager m(nullptr, 1000, 0); }, 10011);
}

TEST_F(MemoryRecords, GrowsByAllocByThenByTheGrowthStep) {
  TZDRMemoryRecordManager m(nullptr, 1000, Size);
  EXPECT_EQ(m.Capacity(), 0);
  Fill(m, 1);
  EXPECT_EQ(m.Capacity(), 1000);
  Fill(m, 0);
  // Fill would expect slot 0 again, so the remaining records go in by hand. The insert with i =
  // 1000 is the 1001st and the first that does not fit into the 1000 slots.
  for (Integer i = 1; i < 1001; ++i) {
    TZDRRecordID id;
    ASSERT_TRUE(m.InsertRecord(Rec(static_cast<Byte>(i)).data(), id));
  }
  // 1001 records of 8 bytes: the growth step of 8008 bytes is 1 KB, 128 slots.
  EXPECT_EQ(m.Capacity(), 1000 + static_cast<Integer>(GetGrowDelta(1001 * Size) / Size));
  EXPECT_EQ(m.RecordCount, 1001);
  // Growing kept the earlier records.
  std::vector<Byte> buf(Size);
  TZDRNavigationInfo info;
  info.RecordID = {999, 0};
  info.RecordBuffer = buf.data();
  m.GetRecord(info);
  ASSERT_EQ(info.Status, 0);
  EXPECT_EQ(buf[1], static_cast<Byte>(999));
  // Slots 0 to 1000 are used. 1001 is the first allocated but unused slot and Capacity() - 1 the
  // last, so being allocated does not make a slot a record.
  EXPECT_FALSE(m.RecordExists({1001, 0}));
  EXPECT_FALSE(m.RecordExists({m.Capacity() - 1, 0}));
}

TEST_F(MemoryRecords, WithoutAllocByGrowsOneSlotAtATime) {
  TZDRMemoryRecordManager m(nullptr, 0, Size);
  Fill(m, 3);
  EXPECT_EQ(m.Capacity(), 3);
}

TEST_F(MemoryRecords, DeletingTheOnlyRecordEmptiesAndSlotZeroComesBack) {
  TZDRMemoryRecordManager m(nullptr, 10, Size);
  Fill(m, 1);
  EXPECT_TRUE(Delete(m, 0));
  EXPECT_EQ(m.Capacity(), 0);
  EXPECT_EQ(m.RecordCount, 0);
  // The odd starting value shows that InsertRecord sets the slot itself. Slot 0 is given out again
  // only because the store became empty, and NeverDeleted still remembers the deletion.
  TZDRRecordID id{-5, 0};
  ASSERT_TRUE(m.InsertRecord(Rec(0).data(), id));
  EXPECT_EQ(id.PageNo, 0);
  EXPECT_FALSE(m.NeverDeleted());
}

TEST_F(MemoryRecords, FreedSlotsAreNotReusedAndRecordNumbersCountUsedSlots) {
  TZDRMemoryRecordManager m(nullptr, 100, Size);
  Fill(m, 10);
  // The two calls count differently: GetRecordNumber starts at 1 and FindRecordByNumber at 0. Once
  // slot 3 is free, slot 4 is the fourth used slot and so has record number 4, yet it is found
  // under number 3. Nine records remain, so 8 is the highest number that finds one.
  EXPECT_EQ(m.GetRecordNumber(4), 5);
  EXPECT_EQ(m.FindRecordByNumber(3), 3);
  ASSERT_TRUE(Delete(m, 3));
  EXPECT_FALSE(Delete(m, 3));
  EXPECT_EQ(m.GetRecordNumber(4), 4);
  EXPECT_EQ(m.FindRecordByNumber(3), 4);
  EXPECT_EQ(m.FindRecordByNumber(8), 9);
  EXPECT_EQ(m.FindRecordByNumber(9), -1);
  EXPECT_EQ(m.FindRecordByNumber(-1), -1);
  EXPECT_EQ(m.GetRecordNumber(100), -1);
  TZDRRecordID id;
  // The new record goes behind the last slot although slot 3 is free. It is tagged 10 because Walk
  // compares tag and slot.
  ASSERT_TRUE(m.InsertRecord(Rec(10).data(), id));
  EXPECT_EQ(id.PageNo, 10);
  EXPECT_EQ(Walk(m), (std::vector<Integer>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(MemoryRecords, DeletingTheEndsMovesTheBoundsAndAnswersTheNewLastSlot) {
  TZDRMemoryRecordManager m(nullptr, 100, Size);
  Fill(m, 6);
  ASSERT_TRUE(Delete(m, 4));
  // Slot 4 is already free, so deleting slot 5 moves the last slot past the gap to 3, and the ID
  // passed in is changed to that slot.
  TZDRRecordID id{5, 0};
  ASSERT_TRUE(m.DeleteRecordAt(id));
  EXPECT_EQ(m.LastSlot(), 3);
  EXPECT_EQ(id.PageNo, 3);
  ASSERT_TRUE(Delete(m, 0));
  EXPECT_EQ(m.FirstSlot(), 1);
  EXPECT_FALSE(Delete(m, 0));
  EXPECT_FALSE(Delete(m, 4));
  EXPECT_EQ(Walk(m), (std::vector<Integer>{1, 2, 3}));
}

TEST_F(MemoryRecords, NavigationAtTheEndsAndOverGaps) {
  TZDRMemoryRecordManager m(nullptr, 100, Size);
  std::vector<Byte> buf(Size);
  TZDRNavigationInfo info;
  info.RecordBuffer = buf.data();
  info.Mode = grmNext;
  m.GetRecord(info);
  EXPECT_EQ(info.Status, 2);  // no records at all
  Fill(m, 5);
  ASSERT_TRUE(Delete(m, 2));

  // Found is compared only when Status is 0; the -1 entries are fillers.
  struct Case {
    bool Bof, Eof;
    Byte Mode;
    Integer From;
    Byte Status;
    Integer Found;
  };
  // Slots 0, 1, 3 and 4 are in use. Bof and Eof override From: prior from the end finds 4,
  // although prior from slot 0 finds nothing. Next from 1 skips the free slot 2 and answers 3.
  // Status 1 means before the first record, 2 after the last, and 3 that there is no current
  // record, as at either end, on a free slot or at slot 50.
  const Case cases[] = {
      {true, false, grmPrior, 0, 1, -1},    {true, false, grmNext, 0, 0, 0},     {true, false, grmCurrent, 0, 3, -1},
      {false, true, grmNext, 0, 2, -1},     {false, true, grmPrior, 0, 0, 4},    {false, true, grmCurrent, 0, 3, -1},
      {false, false, grmNext, 1, 0, 3},     {false, false, grmPrior, 3, 0, 1},   {false, false, grmNext, 4, 2, -1},
      {false, false, grmPrior, 0, 1, -1},   {false, false, grmCurrent, 2, 3, -1}, {false, false, grmCurrent, 3, 0, 3},
      {false, false, grmCurrent, 50, 3, -1},
  };
  for (const Case& c : cases) {
    // A successful call clears the flags and overwrites RecordID in the shared info, so each case
    // sets its whole starting position again.
    info.Bof = c.Bof;
    info.Eof = c.Eof;
    info.Mode = c.Mode;
    info.RecordID = {c.From, 0};
    m.GetRecord(info);
    EXPECT_EQ(info.Status, c.Status) << int(c.Mode) << " from " << c.From;
    if (c.Status == 0) {
      EXPECT_EQ(info.RecordID.PageNo, c.Found);
      EXPECT_EQ(buf[1], static_cast<Byte>(c.Found));
      EXPECT_FALSE(info.Bof || info.Eof);
    }
  }
  // Resetting the structure drops the record buffer and the mode set above; such a request raises
  // an error instead of answering a status.
  info = {};
  info.RecordID = {0, 0};
  RaisedZDRError([&] { m.GetRecord(info); }, 10019);
}

TEST_F(MemoryRecords, RecNoEstimate) {
  TZDRMemoryRecordManager m(nullptr, 100, Size);
  EXPECT_EQ(m.GetRecNo({0, 0}), -1);
  Fill(m, 1);
  EXPECT_EQ(m.GetRecNo({0, 0}), 1);
  Fill(m, 0);
  TZDRRecordID id;
  for (Integer i = 1; i < 5; ++i) m.InsertRecord(Rec(static_cast<Byte>(i)).data(), id);
  // Round((slot - 0) / 5 * 4) + 1.
  const Int64 expected[] = {1, 2, 3, 3, 4};
  for (Integer s = 0; s < 5; ++s) EXPECT_EQ(m.GetRecNo({s, 0}), expected[s]) << s;
  EXPECT_EQ(m.GetRecNo({5, 0}), -1);
  // Two records in slots 0 and 5: slot 1 gives Round(1 / 2 * 5) + 1, and
  // 2.5 rounds to 2.
  TZDRMemoryRecordManager gaps(nullptr, 100, Size);
  Fill(gaps, 6);
  for (Integer s = 1; s < 5; ++s) ASSERT_TRUE(gaps.DeleteRecord({s, 0}));
  EXPECT_EQ(gaps.GetRecNo({1, 0}), 3);
  // 5 / 2 * 5 is 12.5, a half again, so the expected value goes through the same Round. The
  // estimate may be far above the two records present.
  EXPECT_EQ(gaps.GetRecNo({5, 0}), Round(5.0 / 2 * 5) + 1);
}

TEST_F(MemoryRecords, InsertRefusesWithoutRaisingAndChangesNothing) {
  TZDRMemoryRecordManager m(nullptr, 100, Size);
  TZDRRecordID id{7, 0};
  EXPECT_FALSE(m.InsertRecord(nullptr, id));
  EXPECT_EQ(id.PageNo, 7);
  EXPECT_EQ(m.RecordCount, 0);
}

// ---- BLOB values of updated records ----------------------------------------

// Field 1 is a BLOB; byte 2 of a record says whether its value was modified.
class TBLOBs : public TZDRMemoryBLOBOwner {
public:
  const std::vector<Integer>& BLOBFieldNos() const override { return Fields; }
  bool BLOBModified(const void* R, Integer) const override { return static_cast<const Byte*>(R)[2] != 0; }
  void MarkBLOBModified(void* R, Integer, bool M) override { static_cast<Byte*>(R)[2] = M ? 1 : 0; }
  // Nothing is freed here; the handle in byte 3 is noted so that a test can tell which record's
  // value was released.
  void ReleaseBLOB(void* R, Integer) override { Freed.push_back(static_cast<Byte*>(R)[3]); }

  std::vector<Integer> Fields{1};
  std::vector<Byte> Freed;  // byte 3 of each freed value's record: its handle
};

TEST_F(MemoryRecords, UpdateFreesOnlyReplacedBLOBValues) {
  TBLOBs blobs;
  TZDRMemoryRecordManager m(&blobs, 10, Size);
  struct Case {
    bool OldNull, NewNull, NewModified, Freed;
  };
  // A stored value is released when the new record marks its value modified or is null. An
  // unmodified value is kept, and where the old field was null there is nothing to release even
  // though the new one is modified.
  const Case cases[] = {
      {false, false, false, false}, {false, false, true, true}, {false, true, false, true}, {true, false, true, false}};
  for (const Case& c : cases) {
    // Emptying makes the next insert land in slot 0, which RecordAt(0) reads below.
    m.Empty();
    auto old = Rec(1);
    old[3] = 42;
    SetRecordFieldNull(1, c.OldNull, old.data());
    TZDRRecordID id;
    ASSERT_TRUE(m.InsertRecord(old.data(), id));
    auto now = old;
    now[3] = 43;
    now[2] = c.NewModified ? 1 : 0;
    SetRecordFieldNull(1, c.NewNull, now.data());
    // Cleared after the insert so that only what UpdateRecord releases is counted.
    blobs.Freed.clear();
    ASSERT_TRUE(m.UpdateRecord(now.data(), id));
    EXPECT_EQ(blobs.Freed, c.Freed ? std::vector<Byte>{42} : std::vector<Byte>{});
    EXPECT_EQ(m.RecordAt(0)[3], 43);
    EXPECT_EQ(m.RecordAt(0)[2], 0);  // stored unmodified
  }
  // Slot 1 was not used since the last Empty, and slot 0 is free after the deletion. UpdateRecord
  // answers false for both and does not create a record.
  EXPECT_FALSE(m.UpdateRecord(Rec(0).data(), {1, 0}));
  ASSERT_TRUE(Delete(m, 0));
  EXPECT_FALSE(m.UpdateRecord(Rec(0).data(), {0, 0}));
}

// ---- stream -------------------------------------------------------------------

// Saves the manager and its records as the table stream does: items 1 to 5,
// then the record images in slot order.
void Save(TZDRMemoryRecordManager& m, TStream& s) {
  m.SaveToStream(s);
  std::vector<Byte> buf(Size);
  TZDRNavigationInfo info;
  info.Bof = true;
  info.Mode = grmNext;
  info.RecordBuffer = buf.data();
  for (m.GetRecord(info); info.Status == 0; m.GetRecord(info)) s.WriteBuffer(buf.data(), Size);
}

void Load(TZDRMemoryRecordManager& m, TStream& s, Int64 Count) {
  // LoadFromStream checks the items against this count, so it has to be set first.
  m.RecordsToLoad = Count;
  m.LoadFromStream(s);
  std::vector<Byte> buf(Size);
  // Starts before the first slot and is handed on from call to call. AppendRecord answers the slot
  // it filled, skipping those the bits mark as free.
  TZDRRecordID id{-1, 0};
  for (Int64 i = 0; i < Count; ++i) {
    s.ReadBuffer(buf.data(), Size);
    m.AppendRecord(buf.data(), id);
  }
}

TEST_F(MemoryRecords, DeletedSlotsSurviveARoundTrip) {
  TZDRMemoryRecordManager m(nullptr, 100, Size);
  Fill(m, 12);
  // Frees both ends and two inner slots. Eight records remain between slots 1 and 10, and the next
  // insert after loading takes slot 11, directly behind the loaded last slot.
  for (Integer s : {0, 3, 9, 11}) ASSERT_TRUE(Delete(m, s));
  TZDRMemoryStream s;
  Save(m, s);
  s.SetPosition(0);
  TZDRMemoryRecordManager n(nullptr, 100, Size);
  Load(n, s, m.RecordCount);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(n.RecordCount, 8);
  EXPECT_EQ(n.FirstSlot(), 1);
  EXPECT_EQ(n.LastSlot(), 10);
  EXPECT_FALSE(n.NeverDeleted());
  EXPECT_EQ(Walk(n), (std::vector<Integer>{1, 2, 4, 5, 6, 7, 8, 10}));
  EXPECT_EQ(n.FindRecordByNumber(2), 4);
  TZDRRecordID id;
  ASSERT_TRUE(n.InsertRecord(Rec(11).data(), id));
  EXPECT_EQ(id.PageNo, 11);
}

TEST_F(MemoryRecords, StreamLayout) {
  TZDRMemoryRecordManager m(nullptr, 10, Size);
  Fill(m, 3);
  ASSERT_TRUE(Delete(m, 1));
  TZDRMemoryStream s;
  m.SaveToStream(s);
  // Capacity, never-deleted byte, first slot and last slot take 13 bytes, followed by one bit per
  // slot of capacity: 10 slots need 2 bytes although the last record is in slot 2. A clear bit
  // marks a used slot, lowest bit first, so 0xFA, binary 11111010, stands for slots 0 and 2.
  ASSERT_EQ(s.Size(), 4 + 1 + 4 + 4 + 2);
  const Byte* p = s.Memory();
  EXPECT_EQ(GetInt32(p), 10);
  EXPECT_EQ(p[4], 0);
  EXPECT_EQ(GetInt32(p + 5), 0);
  EXPECT_EQ(GetInt32(p + 9), 2);
  EXPECT_EQ(p[13], 0xFA);  // slots 0 and 2 used
  EXPECT_EQ(p[14], 0xFF);
}

// A stream of items 1 to 5 with the given values and bit bytes, followed by
// Records images.
std::vector<Byte> Items(Integer Capacity, Byte NeverDeleted, Integer First, Integer Last, std::vector<Byte> Bits,
                        Integer Records) {
  std::vector<Byte> v(13);
  PutInt32(v.data(), Capacity);
  v[4] = NeverDeleted;
  PutInt32(v.data() + 5, First);
  PutInt32(v.data() + 9, Last);
  v.insert(v.end(), Bits.begin(), Bits.end());
  v.resize(v.size() + static_cast<size_t>(Records) * Size, 0);
  return v;
}

TEST_F(MemoryRecords, DamagedStreamsAreRefusedBeforeAnythingIsAllocated) {
  struct Case {
    const char* What;
    std::vector<Byte> Stream;
    Int64 Count;
    Integer Code;
  };
  // Each stream breaks one rule. 1 << 30 slots would need 128 MB of bits, but 9 bytes follow. 0x7E
  // clears bits 0 and 7, so two slots are used where three records are announced. 0xFD marks only
  // slot 1 as used while the first slot is said to be 0. 0xFA leaves slot 1 free although the
  // never-deleted byte is 255.
  const Case cases[] = {
      {"short", {1, 0, 0}, 1, 10449},
      {"negative capacity", Items(-8, 0, 0, 0, {}, 1), 1, 10449},
      {"bits beyond the stream", Items(1 << 30, 0, 0, 0, {0xFE}, 1), 1, 10449},
      {"more records than slots", Items(8, 0, 0, 7, {0x00}, 9), 9, 10449},
      {"first slot outside", Items(8, 0, 9, 9, {0x00}, 1), 1, 10451},
      {"last below first", Items(8, 0, 3, 2, {0x00}, 1), 1, 10452},
      {"records beyond the stream", Items(8, 0, 0, 7, {0x00}, 2), 8, 10449},
      {"bits and count disagree", Items(8, 0, 0, 7, {0x7E}, 3), 3, 10453},
      {"first slot free", Items(8, 0, 0, 1, {0xFD}, 1), 1, 10453},
      {"never deleted with a gap", Items(8, 255, 0, 2, {0xFA}, 2), 2, 10450},
  };
  for (const Case& c : cases) {
    TZDRMemoryStream s;
    s.WriteBuffer(c.Stream.data(), static_cast<Int64>(c.Stream.size()));
    s.SetPosition(0);
    TZDRMemoryRecordManager m(nullptr, 10, Size);
    // The manager starts with two records, so the zeros checked below show that a refused load
    // also drops the former content.
    Fill(m, 2);
    m.RecordsToLoad = c.Count;
    SCOPED_TRACE(c.What);
    RaisedZDRError([&] { m.LoadFromStream(s); }, c.Code);
    EXPECT_EQ(m.Capacity(), 0);
    EXPECT_EQ(m.RecordCount, 0);
  }
}

TEST_F(MemoryRecords, AppendBeyondTheAnnouncedRecordsIsRefused) {
  TZDRMemoryStream s;
  // The bits cover 16 slots. 0xFE clears bit 0, and 0xFD clears bit 1 of the second byte, which is
  // slot 8 + 1 = 9.
  const auto bytes = Items(16, 0, 0, 9, {0xFE, 0xFD}, 2);
  s.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  s.SetPosition(0);
  TZDRMemoryRecordManager m(nullptr, 10, Size);
  m.RecordsToLoad = 2;
  m.LoadFromStream(s);
  EXPECT_EQ(m.Capacity(), 10);  // only the slots up to the last record
  TZDRRecordID id{-1, 0};
  m.AppendRecord(Rec(0).data(), id);
  EXPECT_EQ(id.PageNo, 0);
  m.AppendRecord(Rec(9).data(), id);
  EXPECT_EQ(id.PageNo, 9);
  RaisedZDRError([&] { m.AppendRecord(Rec(0).data(), id); }, 10847);
  EXPECT_EQ(Walk(m), (std::vector<Integer>{0, 9}));
}

}  // namespace
