// The pending-page files beside a database's journal at the open and the
// close: which slot files an open finds, that pages a dead process left in
// any slot go back, and that an open and close that change nothing flush
// nothing.
#include "engine/storage/disk/RollbackJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage/page/PageArray.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Files.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

using PendingJournalTest = DiskTest;

struct TSlotCase {
  const char* Name;
  std::vector<std::string> Files;  // names beside db.zdb
  Integer MaxSlot;
  std::vector<Integer> Expected;
};

TEST_F(PendingJournalTest, TheListingFindsTheSlotFilesOfThisJournalAlone) {
  const std::vector<TSlotCase> cases = {
      {"none", {}, 10, {}},
      {"some", {"db.zdb.journal-1", "db.zdb.journal-3", "db.zdb.journal-10"}, 10, {1, 3, 10}},
      {"past the last slot", {"db.zdb.journal-2", "db.zdb.journal-11", "db.zdb.journal-999999999"}, 10, {2}},
      {"not as a slot writes its name",
       {"db.zdb.journal-03", "db.zdb.journal-0", "db.zdb.journal-", "db.zdb.journal-2x", "db.zdb.journal-x",
        "db.zdb.journal-9999999999", "db.zdb.journal"},
       10,
       {}},
      {"of other files", {"other.zdb.journal-1", "db.zdb.journal-4.bak", "xdb.zdb.journal-5", "db.zdb-6"}, 10, {}},
  };
  for (const TSlotCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path folder = std::filesystem::path(Path().c_str()).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
    for (const std::string& name : c.Files) std::ofstream(folder / name) << "";
    const AnsiString journal = Path() + ZDRJournalSuffix;
    std::vector<Integer> slots{99};
    ASSERT_TRUE(TZDRPendingPageJournal::ListSlots(journal, WideString(), c.MaxSlot, slots));
    EXPECT_EQ(slots, c.Expected) << "ANSI name";
    ASSERT_TRUE(TZDRPendingPageJournal::ListSlots(AnsiString(), AnsiToWide(journal), c.MaxSlot, slots));
    EXPECT_EQ(slots, c.Expected) << "wide name";
  }
  // A name with a wildcard of its own cannot be searched for: every slot is
  // to be tried then.
  std::vector<Integer> slots{99};
  EXPECT_FALSE(TZDRPendingPageJournal::ListSlots(Path("d*b.zdb") + ZDRJournalSuffix, WideString(), 10, slots));
  EXPECT_TRUE(slots.empty());
  EXPECT_FALSE(TZDRPendingPageJournal::ListSlots(Path("d?b.zdb") + ZDRJournalSuffix, WideString(), 10, slots));
  // So can an ANSI name beyond ASCII, which the search may give back in
  // another form; a wide one is listed.
  EXPECT_FALSE(TZDRPendingPageJournal::ListSlots(Path("d\xE4" "b.zdb") + ZDRJournalSuffix, WideString(), 10, slots));
  EXPECT_TRUE(TZDRPendingPageJournal::ListSlots(AnsiString(), AnsiToWide(Path()) + u"\u00E4.journal",
                                                10, slots));
}

// A file of pages a dead process had listed as pending, in a slot above the
// one the next open takes for itself, is still found at that open: its pages
// go back and the file is emptied.
TEST_F(PendingJournalTest, PagesADeadProcessLeftInAnySlotGoBackAtTheNextOpen) {
  const AnsiString path = Path();
  CreateDatabase(path);
  std::vector<Integer> taken;
  {
    auto m = Open(path);
    for (int i = 0; i < 3; ++i) taken.push_back(m->GetNewPageNo());
    m->CloseDatabaseFile();
  }

  // What a process that died while it held slot 4 leaves.
  const AnsiString journal = path + ZDRJournalSuffix;
  {
    TZDRPendingPageJournal dead;
    ASSERT_TRUE(dead.Claim(journal, WideString(), 4, true));
    dead.Append(taken);
    dead.Release(false);
  }
  const AnsiString leftover = journal + "-4";
  ASSERT_EQ(std::filesystem::file_size(leftover.c_str()), taken.size() * 8);
  // A live process holds slot 1, so the next open takes slot 2.
  auto live = Open(path);
  auto m = Open(path);
  EXPECT_TRUE(std::filesystem::exists((journal + "-2").c_str()));
  EXPECT_EQ(std::filesystem::file_size(leftover.c_str()), 0u);
  m->CloseDatabaseFile();
  live->CloseDatabaseFile();
  EXPECT_TRUE(Faults.empty()) << Faults.front();
}

TEST_F(PendingJournalTest, AnOpenAndCloseThatChangeNothingFlushNothing) {
  const AnsiString path = Path();
  CreateDatabase(path);
  for (const bool change : {false, true, false}) {
    SCOPED_TRACE(change ? "a page taken" : "nothing changed");
    Integer flushes = 0;
    SetFileFaultHookForTesting([&](TFileOperation Operation, THandle) -> Cardinal {
      if (Operation == TFileOperation::Flush) ++flushes;
      return 0;
    });
    {
      auto m = Open(path);
      m->GetUsedPageCount();
      if (change) m->GetNewPageNo();
      m->CloseDatabaseFile();
    }
    SetFileFaultHookForTesting(nullptr);
    if (change)
      EXPECT_GT(flushes, 0);
    else
      EXPECT_EQ(flushes, 0);
  }
}

// Numbers settled by a unit stay as its conditional entries: they read as
// pending only to whoever knows that the unit was put back (its nonce), and
// as nothing otherwise.
TEST_F(PendingJournalTest, SettledNumbersComeBackOnlyWithTheirUndoneUnit) {
  const AnsiString journal = Path("db.zdb") + ZDRJournalSuffix;
  TZDRPendingPageJournal pending;
  ASSERT_TRUE(pending.Claim(journal, WideString(), 1, true));
  pending.Append({20, 21});
  const UInt64 unit = 0x1234567890ABCDEFull;
  pending.Rewrite({10, 11}, {12, 13}, unit);
  pending.Append({14});
  auto sorted = [](std::vector<Integer> V) {
    std::sort(V.begin(), V.end());
    return V;
  };
  EXPECT_EQ(sorted(pending.Read()), (std::vector<Integer>{10, 11, 14}));
  EXPECT_EQ(sorted(pending.Read({unit + 1})), (std::vector<Integer>{10, 11, 14}));
  EXPECT_EQ(sorted(pending.Read({unit + 1, unit})), (std::vector<Integer>{10, 11, 12, 13, 14}));
  // A rewrite drops the conditional entries of the unit before.
  pending.Rewrite({10}, {}, unit + 1);
  EXPECT_EQ(sorted(pending.Read({unit})), (std::vector<Integer>{10}));
  pending.Release(true);
}

}  // namespace
