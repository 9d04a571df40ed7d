/*
 * Checks how the set of stored functions is loaded, changed and shared between two handles on one
 * database. A change goes through three callbacks that load the set, alter it and store it, while
 * a header with a count and a change counter tells other handles when to reload. Tests create the
 * storage first, keep its first page number, and pass that number to every storage they open
 * later.
 */
#include "engine/storage/disk/StoredFunctionStorage.h"

#include <gtest/gtest.h>

#include <string>

#include "DiskTestSupport.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/disk/InternalFile.h"

namespace {

// A stand-in for the function manager's set: its stream form is the text.
struct TTextSet {
  std::string Text;
  TZDRStoredFunctionHeader Header;
  void Load(TZDRMemoryStream& s) {
    Text.assign(static_cast<size_t>(s.Size()), '\0');
    ReadStreamBuffer(Text.data(), static_cast<Integer>(Text.size()), s, 1);
  }
  void Store(TZDRMemoryStream& s) const {
    WriteStreamBuffer(Text.data(), static_cast<Integer>(Text.size()), s, 2);
  }
};

class StoredFunctionStorageTest : public DiskTest {
protected:
  // The storage is built with create set to true, and its constructor puts the new file's first
  // page into the variable that starts at -1. A storage that has just created its file is not
  // stale, unlike one opened on an existing file.
  Integer CreateWithStorage() {
    TZDRDiskPageManager m(FastLocks());
    m.CreateDatabaseFile(Path(), u"", 255, 8, 4096, 10);
    Integer first = -1;
    TZDRStoredFunctionStorage s(&m, first, true);
    EXPECT_FALSE(s.IsStale());
    m.CloseDatabaseFile();
    return first;
  }
  static void AddFunction(TZDRStoredFunctionStorage& S, TTextSet& Set, const std::string& Text, Integer Code = 12301) {
    S.Change(
        Code, Set.Header, [&](TZDRMemoryStream& s) { Set.Load(s); },
        [&] {
          // The callback must raise ChangeCounter along with the text and the count, because a
          // moved counter is what makes another handle reload.
          Set.Text += Text;
          ++Set.Header.Count;
          ++Set.Header.ChangeCounter;
        },
        [&](TZDRMemoryStream& s) { Set.Store(s); });
  }
};

TEST_F(StoredFunctionStorageTest, NewDatabaseHasAnEmptySetAndLoadsNothing) {
  Integer first = CreateWithStorage();
  auto m = Open(Path());
  const std::string raw = Content(Path());
  EXPECT_EQ(raw.substr(static_cast<size_t>(m->Area3Offset), 8), std::string(8, '\0'));
  TZDRStoredFunctionStorage s(m.get(), first, false);
  EXPECT_TRUE(s.IsStale());
  TTextSet set;
  // Refresh answers whether it loaded a set, not whether it succeeded: an empty set gives false,
  // yet the storage stops being stale.
  EXPECT_FALSE(s.Refresh(set.Header, true, [&](TZDRMemoryStream& st) { set.Load(st); }));
  EXPECT_EQ(set.Header.Count, 0);
  EXPECT_FALSE(s.IsStale());
}

TEST_F(StoredFunctionStorageTest, AnotherProcessReloadsOnceTheCounterMoves) {
  Integer first = CreateWithStorage();
  auto a = Open(Path());
  auto b = Open(Path());
  TZDRStoredFunctionStorage Sa(a.get(), first, false);
  TZDRStoredFunctionStorage Sb(b.get(), first, false);
  TTextSet SetA, SetB;
  auto loadB = [&](TZDRMemoryStream& st) { SetB.Load(st); };
  // This first refresh settles the second handle on the empty set, so the later true can only come
  // from the two additions.
  EXPECT_FALSE(Sb.Refresh(SetB.Header, true, loadB));
  AddFunction(Sa, SetA, "f1;");
  AddFunction(Sa, SetA, "f2;");
  EXPECT_TRUE(Sb.Refresh(SetB.Header, true, loadB));
  EXPECT_EQ(SetB.Text, "f1;f2;");
  EXPECT_EQ(SetB.Header.Count, 2);
  EXPECT_EQ(SetB.Header.ChangeCounter, 2u);
  EXPECT_FALSE(Sb.Refresh(SetB.Header, true, loadB));  // nothing changed since
  // Dropping the last function writes Count 0 and an empty file.
  Sb.Change(
      12302, SetB.Header, loadB,
      [&] {
        SetB.Text.clear();
        SetB.Header.Count = 0;
        ++SetB.Header.ChangeCounter;
      },
      [&](TZDRMemoryStream& st) { SetB.Store(st); });
  // The first handle reads the count that the second one wrote.
  EXPECT_EQ(Sa.ReadHeader().Count, 0);
  EXPECT_EQ(Sb.GetFile().GetSize(), 0);
}

TEST_F(StoredFunctionStorageTest, ChangesWaitForTheFileLockAndFailuresMarkTheSetStale) {
  Integer first = CreateWithStorage();
  auto a = Open(Path());
  auto b = Open(Path());
  TZDRStoredFunctionStorage Sa(a.get(), first, false);
  TTextSet Set;
  // With the lock held through the other handle, Change gives up and raises the very code its
  // caller passed in, here 12303.
  ASSERT_TRUE(b->LockStoredFunctions());
  RaisedZDRError([&] { AddFunction(Sa, Set, "f;", 12303); }, 12303);
  EXPECT_TRUE(Sa.IsStale());
  EXPECT_EQ(Sa.ReadHeader().Count, 0);  // nothing changed
  ASSERT_TRUE(b->UnlockStoredFunctions());
  // A change that fails half-way leaves the lock free and the set stale.
  EXPECT_THROW(Sa.Change(
                   12304, Set.Header, [&](TZDRMemoryStream& st) { Set.Load(st); },
                   [] { throw EZDRException(1, "refused"); }, [&](TZDRMemoryStream& st) { Set.Store(st); }),
               EZDRException);
  EXPECT_TRUE(Sa.IsStale());
  // Taking the lock through the other handle shows that Change let it go when the exception passed
  // through.
  EXPECT_TRUE(b->LockStoredFunctions());
  EXPECT_TRUE(b->UnlockStoredFunctions());
  // A stale set does not block the next change, and the count of 1 shows that neither failed
  // attempt left anything behind.
  AddFunction(Sa, Set, "f;");
  EXPECT_EQ(Sa.ReadHeader().Count, 1);
}

}  // namespace
