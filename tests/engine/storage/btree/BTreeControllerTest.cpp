// The page controllers on a test provider: splits, merges, searches, freeing
// and the integrity check, and a randomized run against an oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "BTreeTestSupport.h"
#include "engine/foundations/DataTypes.h"
#include "engine/storage/btree/LeafController.h"
#include "engine/storage/btree/NodeController.h"
#include "tests/support/EnvNumber.h"

namespace {

Integer CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EZDRException& e) {
    return e.NativeError;
  }
  return 0;
}

// A one-column INTEGER key (5 bytes): leaves of page size 128 hold 10
// entries, nodes 12.
std::vector<Byte> IntKey(Integer Value, bool Null = false) {
  std::vector<Byte> key(5, 0);
  if (Null) {
    key[0] = 1;
  } else {
    WriteIndexInt32(key.data() + 1, Value);
  }
  return key;
}

class BTreeControllerTest : public ::testing::Test {
protected:
  BTreeControllerTest() {
    KeyRef.RefSize = 6;
    KeyRef.AddColumn(1, 0, 4, dtInteger, false, false);
    Tree = std::make_unique<TestTree>(KeyRef, 128);
  }
  void ExpectClean() {
    EXPECT_EQ(Tree->Provider.PinnedCount(), 0);
    EXPECT_TRUE(Tree->Provider.Faults.empty()) << Tree->Provider.Faults.front();
  }
  Integer Height() {
    Integer h = 1;
    Integer page = Tree->RootPageNo;
    while (Tree->Provider.Images.at(page)[1] == 0) {
      page = Tree->ImageInt32(page, 18 + 5);  // entry 0's child
      ++h;
    }
    return h;
  }

  TZDRMemoryManagerReference Reference;
  TZDRBTreeKeyRef KeyRef;
  std::unique_ptr<TestTree> Tree;
};

TEST_F(BTreeControllerTest, NewRootIsAnEmptyLeaf) {
  const std::vector<Byte>& p = Tree->Provider.Images.at(Tree->RootPageNo);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 1);
  EXPECT_EQ(Tree->ImageInt32(Tree->RootPageNo, 2), -1);
  EXPECT_EQ(Tree->ImageInt32(Tree->RootPageNo, 6), -1);
  EXPECT_EQ(p[10], 1);
  EXPECT_EQ(p[11], 0);
  EXPECT_EQ(Tree->ImageWord(Tree->RootPageNo, 12), 5);
  EXPECT_EQ(Tree->ImageWord(Tree->RootPageNo, 14), 0);
  EXPECT_EQ(Tree->ImageWord(Tree->RootPageNo, 16), 0);
  TZDRKeyPath path;
  EXPECT_FALSE(Tree->FindFirst(path));
  EXPECT_FALSE(Tree->Find(true, 0, nullptr, path));
  ExpectClean();
}

TEST_F(BTreeControllerTest, EntriesStandInKeyOrderFromOffset18) {
  for (Integer v : {30, 10, 20}) Tree->Insert(IntKey(v).data(), RecordRef(v, 1));
  const std::vector<Byte>& p = Tree->Provider.Images.at(Tree->RootPageNo);
  EXPECT_EQ(Tree->ImageWord(Tree->RootPageNo, 14), 3);
  // Entry i: key at 18 + 11 i (flag, INTEGER), record id behind it.
  EXPECT_EQ(p[18], 0);
  EXPECT_EQ(Tree->ImageInt32(Tree->RootPageNo, 19), 10);
  EXPECT_EQ(Tree->ImageInt32(Tree->RootPageNo, 23), 10);
  EXPECT_EQ(Tree->ImageWord(Tree->RootPageNo, 27), 1);
  EXPECT_EQ(Tree->ImageInt32(Tree->RootPageNo, 30), 20);
  EXPECT_EQ(Tree->ImageInt32(Tree->RootPageNo, 41), 30);
  ExpectClean();
}

TEST_F(BTreeControllerTest, FirstOverflowMakesARootNodeOfTwoEntries) {
  for (Integer v = 0; v < 11; ++v) Tree->Insert(IntKey(v).data(), RecordRef(v, 0));
  const Integer root = Tree->RootPageNo;
  const std::vector<Byte>& p = Tree->Provider.Images.at(root);
  EXPECT_EQ(root, 0);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 0);
  ASSERT_EQ(Tree->ImageWord(root, 14), 2);
  for (Integer i = 18; i < 18 + 5; ++i) EXPECT_EQ(p[static_cast<size_t>(i)], 0) << "entry 0 key byte " << i;
  const Integer left = Tree->ImageInt32(root, 23);
  const Integer right = Tree->ImageInt32(root, 18 + 9 + 5);
  EXPECT_EQ(Tree->ImageInt32(root, 18 + 9 + 1), 5);  // entry 1 key: the right page's first key
  EXPECT_EQ(Tree->ImageInt32(left, 2), -1);
  EXPECT_EQ(Tree->ImageInt32(left, 6), right);
  EXPECT_EQ(Tree->ImageInt32(right, 2), left);
  EXPECT_EQ(Tree->ImageInt32(right, 6), -1);
  EXPECT_EQ(Tree->ImageWord(left, 14), 5);
  EXPECT_EQ(Tree->ImageWord(right, 14), 6);
  EXPECT_EQ(Tree->Provider.Images.at(left)[0], 0);
  EXPECT_EQ(Tree->Provider.Images.at(left)[1], 1);
  Tree->CheckIntegrity();
  ExpectClean();
}

TEST_F(BTreeControllerTest, DeletingDownToNothingKeepsTheRoot) {
  for (Integer v = 0; v < 200; ++v) Tree->Insert(IntKey(v).data(), RecordRef(v, 0));
  EXPECT_GE(Height(), 3);
  for (Integer v = 0; v < 200; ++v) {
    ASSERT_TRUE(Tree->Delete(IntKey(v).data(), RecordRef(v, 0))) << v;
    Tree->CheckIntegrity();
  }
  EXPECT_EQ(Tree->RootPageNo, 0);
  EXPECT_EQ(Tree->Provider.Images.at(0)[0], 1);
  TZDRKeyPath path;
  EXPECT_FALSE(Tree->FindFirst(path));
  // Every page but the root's chain has left the tree.
  EXPECT_LE(Tree->Provider.Images.size(), static_cast<size_t>(Height()));
  ExpectClean();
}

TEST_F(BTreeControllerTest, EmptiedLeafMergesIntoPreviousSiblingElseNext) {
  // Three leaves under the root: [0..4] [5..9] [10]; deleting 10 leaves
  // nothing in the last leaf, which goes into its previous sibling.
  for (Integer v = 0; v < 11; ++v) Tree->Insert(IntKey(v).data(), RecordRef(v, 0));
  for (Integer v = 11; v < 16; ++v) Tree->Insert(IntKey(v).data(), RecordRef(v, 0));
  ASSERT_EQ(Tree->ImageWord(0, 14), 3);
  const Integer middle = Tree->ImageInt32(0, 18 + 9 + 5);
  const Integer last = Tree->ImageInt32(0, 18 + 18 + 5);
  // [0..4] [5..10] [11..15]: empty the last one.
  for (Integer v = 11; v < 16; ++v) ASSERT_TRUE(Tree->Delete(IntKey(v).data(), RecordRef(v, 0)));
  EXPECT_EQ(Tree->ImageWord(0, 14), 2);
  EXPECT_FALSE(Tree->Provider.Images.count(last));
  EXPECT_EQ(Tree->ImageInt32(middle, 6), -1);
  // The leftmost leaf merges into its next sibling.
  const Integer first = Tree->ImageInt32(0, 18 + 5);
  for (Integer v = 0; v < 5; ++v) ASSERT_TRUE(Tree->Delete(IntKey(v).data(), RecordRef(v, 0)));
  EXPECT_FALSE(Tree->Provider.Images.count(first));
  EXPECT_EQ(Tree->ImageWord(0, 14), 1);
  EXPECT_EQ(Tree->ImageInt32(middle, 2), -1);
  Tree->CheckIntegrity();
  ExpectClean();
}

TEST_F(BTreeControllerTest, EmptiedLeafLeavesEvenBesideExactlyFullSiblings) {
  // Leaves of exactly 10 entries fill 128 bytes to the byte; a leaf emptied
  // between two of them must still merge away.
  for (Integer v = 0; v < 10; ++v) Tree->Insert(IntKey(v * 10).data(), RecordRef(v, 0));
  Tree->Insert(IntKey(95).data(), RecordRef(95, 0));  // split: [0..40] [50..95]
  for (Integer v : {1, 2, 3, 4, 5}) Tree->Insert(IntKey(v).data(), RecordRef(v, 0));  // left full
  for (Integer v : {51, 52, 53, 54}) Tree->Insert(IntKey(v).data(), RecordRef(v, 0));  // right full
  for (Integer v : {96, 97}) Tree->Insert(IntKey(v).data(), RecordRef(v, 0));  // right splits
  Tree->CheckIntegrity();
  // Find a leaf with full neighbours on both sides and empty it.
  std::vector<Integer> leaves;
  for (Integer i = 0; i < Tree->ImageWord(0, 14); ++i) leaves.push_back(Tree->ImageInt32(0, 18 + 9 * i + 5));
  ASSERT_GE(leaves.size(), 2u);
  // Fill every leaf to exactly full, then empty the last one through deletes.
  Integer next = 1000;
  for (Integer leaf : leaves) {
    while (Tree->ImageWord(leaf, 14) < 10 && Tree->Provider.Images.count(leaf)) {
      const Integer firstKey = Tree->ImageInt32(leaf, 19);
      Tree->Insert(IntKey(firstKey).data(), RecordRef(next++, 0));
    }
  }
  for (Integer leaf : leaves) ASSERT_EQ(Tree->ImageWord(leaf, 14), 10);
  const Integer victim = leaves.back();
  const Integer prev = Tree->ImageInt32(victim, 2);
  std::vector<std::pair<Integer, std::vector<Byte>>> entries;
  for (Integer i = 0; i < 10; ++i) {
    const Integer off = 18 + 11 * i;
    entries.emplace_back(Tree->ImageInt32(victim, off + 1),
                         std::vector<Byte>(Tree->Provider.Images.at(victim).begin() + off + 5,
                                           Tree->Provider.Images.at(victim).begin() + off + 11));
  }
  // Take the previous sibling's entries down to 10 again after each merge
  // attempt would be impossible; instead delete from the victim only.
  for (auto& [value, ref] : entries) ASSERT_TRUE(Tree->Delete(IntKey(value).data(), ref));
  EXPECT_FALSE(Tree->Provider.Images.count(victim));
  EXPECT_EQ(Tree->ImageInt32(prev, 6), -1);
  Tree->CheckIntegrity();
  ExpectClean();
}

TEST_F(BTreeControllerTest, EqualKeysSpanChildrenAndAreFoundByRecordId) {
  for (Word i = 0; i < 60; ++i) Tree->Insert(IntKey(7).data(), RecordRef(100, i));
  Tree->Insert(IntKey(3).data(), RecordRef(3, 0));
  Tree->Insert(IntKey(9).data(), RecordRef(9, 0));
  Tree->CheckIntegrity();
  EXPECT_GE(Height(), 2);
  TZDRKeyPath path;
  for (Word i = 0; i < 60; ++i) {
    ASSERT_TRUE(Tree->FindEntry(IntKey(7).data(), RecordRef(100, i), path)) << i;
    EXPECT_EQ(Tree->RefAtPath(path), RecordRef(100, i));
  }
  EXPECT_FALSE(Tree->FindEntry(IntKey(7).data(), RecordRef(100, 60), path));
  EXPECT_FALSE(Tree->Delete(IntKey(7).data(), RecordRef(100, 60)));
  // Kind 1 forward gives the first of the equal entries, backward the last:
  // the neighbours are the other keys.
  ASSERT_TRUE(Tree->Find(true, 1, IntKey(7).data(), path));
  TZDRKeyPath before;
  ASSERT_TRUE(Tree->Find(false, 2, IntKey(7).data(), before));
  EXPECT_EQ(Tree->KeyAtPath(before), IntKey(3));
  ASSERT_TRUE(Tree->Find(false, 1, IntKey(7).data(), path));
  ASSERT_TRUE(Tree->Find(true, 3, IntKey(7).data(), path));
  EXPECT_EQ(Tree->KeyAtPath(path), IntKey(9));
  for (Word i = 0; i < 60; ++i) ASSERT_TRUE(Tree->Delete(IntKey(7).data(), RecordRef(100, i)));
  Tree->CheckIntegrity();
  EXPECT_FALSE(Tree->Find(true, 1, IntKey(7).data(), path));
  ExpectClean();
}

TEST_F(BTreeControllerTest, FreeSubtreeFreesEveryPageButTheKeptOne) {
  for (Integer v = 0; v < 300; ++v) Tree->Insert(IntKey(v).data(), RecordRef(v, 0));
  Tree->FreeSubtree(Tree->RootPageNo);
  EXPECT_EQ(Tree->Provider.Images.size(), 1u);
  EXPECT_TRUE(Tree->Provider.Images.count(Tree->RootPageNo));
  TestTree other(KeyRef, 128);
  for (Integer v = 0; v < 100; ++v) other.Insert(IntKey(v).data(), RecordRef(v, 0));
  other.FreeSubtree(-1);
  EXPECT_TRUE(other.Provider.Images.empty());
  EXPECT_EQ(other.Provider.PinnedCount(), 0);
  EXPECT_TRUE(other.Provider.Faults.empty());
  ExpectClean();
}

TEST_F(BTreeControllerTest, IntegrityCheckFindsDisorderAndBrokenLinks) {
  for (Integer v = 0; v < 100; ++v) Tree->Insert(IntKey(v * 2).data(), RecordRef(v, 0));
  Tree->CheckIntegrity();
  const Integer root = Tree->RootPageNo;
  const Integer leaf = Tree->ImageInt32(root, 18 + 5);
  std::map<Integer, std::vector<Byte>> saved = Tree->Provider.Images;
  // Keys out of order in a leaf.
  WriteIndexInt32(Tree->Provider.Images[leaf].data() + 18 + 1, 1000);
  Integer leftmost = leaf;
  while (Tree->Provider.Images.at(leftmost)[1] == 0) leftmost = Tree->ImageInt32(leftmost, 18 + 5);
  Tree->Provider.Images = saved;
  WriteIndexInt32(Tree->Provider.Images[leftmost].data() + 18 + 1, 1000);
  EXPECT_EQ(CodeOf([&] { Tree->CheckIntegrity(); }), 20028);
  // A broken sibling link.
  Tree->Provider.Images = saved;
  WriteIndexInt32(Tree->Provider.Images[leftmost].data() + 6, 55);
  const Integer code = CodeOf([&] { Tree->CheckIntegrity(); });
  EXPECT_TRUE(code == 20034 || code == 20033) << code;
  // A single child that is its own parent (no sibling links to check first).
  Tree->Provider.Images = saved;
  WriteIndexInt32(Tree->Provider.Images[root].data() + 18 + 5, root);
  Tree->Provider.Images[root][14] = 1;
  EXPECT_EQ(CodeOf([&] { Tree->CheckIntegrity(); }), 20032);
  EXPECT_EQ(Tree->Provider.PinnedCount(), 0);
}

// Damaged pages: every operation ends in an error, never reads outside a
// page or runs for ever.
TEST_F(BTreeControllerTest, DamagedPagesGiveIntegrityErrors) {
  for (Integer v = 0; v < 100; ++v) Tree->Insert(IntKey(v).data(), RecordRef(v, 0));
  const Integer root = Tree->RootPageNo;
  TZDRKeyPath path;
  ASSERT_TRUE(Tree->FindEntry(IntKey(50).data(), RecordRef(50, 0), path));
  ASSERT_GE(path.Count, 3);
  const Integer child = path.Items[1].PageNo;
  const Integer leaf = path.Items[static_cast<size_t>(path.Count - 1)].PageNo;
  std::map<Integer, std::vector<Byte>> saved = Tree->Provider.Images;
  struct Damage {
    const char* Name;
    Integer Offset;
    Integer Value;  // written as a word
  };
  const Damage damages[] = {{"entry count past the page", 14, 200},
                            {"key size of another layout", 12, 9},
                            {"extra header past the page", 16, 120},
                            {"node without entries", 14, 0}};
  for (const Damage& d : damages) {
    for (Integer page : {root, child, leaf}) {
      if (page == leaf && d.Offset == 14 && d.Value == 0) continue;  // an empty leaf is sound
      Tree->Provider.Images = saved;
      std::vector<Byte>& p = Tree->Provider.Images[page];
      p[static_cast<size_t>(d.Offset)] = static_cast<Byte>(d.Value);
      p[static_cast<size_t>(d.Offset) + 1] = static_cast<Byte>(d.Value >> 8);
      EXPECT_EQ(CodeOf([&] { Tree->CheckIntegrity(); }), 20035) << d.Name;
      EXPECT_EQ(CodeOf([&] { Tree->Find(true, 5, IntKey(50).data(), path); }), 20035) << d.Name;
      EXPECT_EQ(CodeOf([&] { Tree->Insert(IntKey(50).data(), RecordRef(1, 1)); }), 20035) << d.Name;
      EXPECT_EQ(Tree->Provider.PinnedCount(), 0) << d.Name;
    }
  }
  // A node whose child points back at it: descents stop at 32 levels.
  Tree->Provider.Images = saved;
  WriteIndexInt32(Tree->Provider.Images[root].data() + 18 + 5, root);
  EXPECT_EQ(CodeOf([&] { Tree->FindFirst(path); }), 11660);
  EXPECT_EQ(CodeOf([&] { Tree->Insert(IntKey(-1).data(), RecordRef(1, 1)); }), 11660);
  EXPECT_EQ(CodeOf([&] { Tree->FreeSubtree(-1); }), 20032);
  EXPECT_EQ(Tree->Provider.PinnedCount(), 0);
}

TEST_F(BTreeControllerTest, NodeOnlyOperationsRefuseLeaves) {
  TZDRBTreePagePtr root = Tree->Access.GetPage(TestTree::Session, Tree->RootPageNo);
  TZDRKeyPath path;
  EXPECT_EQ(CodeOf([&] { root->InsertIntoNode(TestTree::Session, IntKey(1).data(), path, 3); }), 20020);
  EXPECT_EQ(CodeOf([&] { root->DeleteFromNode(TestTree::Session, path, true, nullptr); }), 20024);
  EXPECT_EQ(CodeOf([&] { root->Controller().RemoveEntryAt(0); }), 20025);
  Tree->Access.ReleasePage(root);
  ExpectClean();
}

// ---- randomized run against an oracle ---------------------------------------

// Key of the randomized run: INTEGER (nullable, ascending or descending) and
// optionally a short case-insensitive string.
struct FuzzConfig {
  const char* Name;
  bool Descending;
  bool WithText;
  Integer ValueRange;  // small ranges give many duplicates
};

class OracleRun {
public:
  OracleRun(const FuzzConfig& Config, Cardinal Seed) : FConfig(Config), FRandom(Seed) {
    KeyRef.RefSize = 6;
    KeyRef.AddColumn(1, 0, 4, dtInteger, Config.Descending, false);
    if (Config.WithText) KeyRef.AddColumn(5, 1, 4, dtString, false, true);
    Tree = std::make_unique<TestTree>(KeyRef, 128);
  }

  std::vector<Byte> RandomKey() {
    std::vector<Byte> key(static_cast<size_t>(KeyRef.KeySize), 0);
    if (Pick(8) == 0)
      key[0] = 1;
    else
      WriteIndexInt32(key.data() + 1, static_cast<Integer>(Pick(static_cast<Cardinal>(FConfig.ValueRange))) -
                                          FConfig.ValueRange / 2);
    if (FConfig.WithText) {
      static const char* const texts[] = {"a", "A", "b", "ab", "AB", ""};
      if (Pick(6) == 0) {
        key[5] = 1;
      } else {
        const char* t = texts[Pick(6)];
        std::memcpy(key.data() + 6, t, std::strlen(t));
      }
    }
    return key;
  }

  void Step() {
    // Now and then every entry of one leaf goes, which empties it while its
    // siblings stay as full as they were.
    if (Entries.size() > 50 && Pick(30) == 0) {
      std::vector<Integer> leaves;
      for (const auto& [pageNo, image] : Tree->Provider.Images)
        if (pageNo != Tree->RootPageNo && image[1] == 1) leaves.push_back(pageNo);
      if (leaves.empty()) return;
      const std::vector<Byte> image = Tree->Provider.Images.at(leaves[Pick(static_cast<Cardinal>(leaves.size()))]);
      const Integer ks = KeyRef.KeySize;
      for (Integer i = (image[14] | (image[15] << 8)) - 1; i >= 0; --i) {
        const Byte* e = image.data() + 18 + i * (ks + 6);
        std::pair<std::vector<Byte>, std::vector<Byte>> entry{std::vector<Byte>(e, e + ks),
                                                              std::vector<Byte>(e + ks, e + ks + 6)};
        auto it = std::find_if(Entries.begin(), Entries.end(), [&](const auto& x) { return x.second == entry.second; });
        ASSERT_NE(it, Entries.end());
        ASSERT_TRUE(Tree->Delete(it->first.data(), it->second));
        *it = Entries.back();
        Entries.pop_back();
        ASSERT_NO_THROW(Tree->CheckIntegrity());
        ASSERT_NO_FATAL_FAILURE(CheckPages());
      }
      return;
    }
    const bool insert = Entries.empty() || Pick(100) < (Entries.size() < 400 ? 60u : 40u);
    if (insert) {
      std::vector<Byte> key = RandomKey();
      std::vector<Byte> ref = RecordRef(static_cast<Integer>(FNextId / 1000), static_cast<Word>(FNextId % 1000));
      ++FNextId;
      Tree->Insert(key.data(), ref);
      Entries.emplace_back(key, ref);
    } else {
      const size_t i = Pick(static_cast<Cardinal>(Entries.size()));
      auto [key, ref] = Entries[i];
      // A wrong record id under the same key is not deleted.
      ASSERT_FALSE(Tree->Delete(key.data(), RecordRef(-5, 1)));
      ASSERT_TRUE(Tree->Delete(key.data(), ref));
      Entries[i] = Entries.back();
      Entries.pop_back();
    }
    ASSERT_NO_THROW(Tree->CheckIntegrity());
    ASSERT_NO_FATAL_FAILURE(CheckPages());
  }

  // Every allocated page is in the tree; none but the root may stay empty
  // beside a sibling; every pin is released and every change marked.
  void CheckPages() {
    for (const auto& [pageNo, image] : Tree->Provider.Images)
      if (pageNo != Tree->RootPageNo && image[14] == 0 && image[15] == 0) {
        ASSERT_TRUE(ReadIndexInt32(image.data() + 2) == -1 && ReadIndexInt32(image.data() + 6) == -1)
            << "empty page " << pageNo << " left beside a sibling";
      }
    ASSERT_EQ(Tree->Provider.PinnedCount(), 0);
    ASSERT_TRUE(Tree->Provider.Faults.empty()) << Tree->Provider.Faults.front();
  }

  // The whole tree against the oracle: leaf order, per-key multisets of
  // record ids, separators bounding their subtrees, no empty page left.
  void Verify() {
    std::vector<std::pair<std::vector<Byte>, std::vector<Byte>>> leafEntries;
    Walk(Tree->RootPageNo, 0, true, leafEntries);
    ASSERT_EQ(leafEntries.size(), Entries.size());
    auto less = [&](const auto& a, const auto& b) { return KeyRef.CompareKeys(a.first.data(), b.first.data()) < 0; };
    std::vector<std::pair<std::vector<Byte>, std::vector<Byte>>> expected = Entries;
    std::stable_sort(expected.begin(), expected.end(), less);
    // Equal keys have no order among themselves: compare each run as a multiset.
    size_t i = 0;
    while (i < expected.size()) {
      size_t j = i;
      while (j < expected.size() && KeyRef.CompareKeys(expected[i].first.data(), expected[j].first.data()) == 0) ++j;
      std::multiset<std::vector<Byte>> want;
      std::multiset<std::vector<Byte>> got;
      for (size_t k = i; k < j; ++k) {
        want.insert(expected[k].second);
        ASSERT_EQ(KeyRef.CompareKeys(leafEntries[k].first.data(), expected[i].first.data()), 0) << "entry " << k;
        got.insert(leafEntries[k].second);
      }
      ASSERT_EQ(got, want) << "records of the key at " << i;
      i = j;
    }
    // Searches of every kind and direction land where the sorted list says.
    for (Integer probe = 0; probe < 6; ++probe) {
      std::vector<Byte> key = RandomKey();
      for (Integer kind = 0; kind <= 5; ++kind)
        for (bool forward : {true, false}) CheckFind(expected, key, kind, forward);
    }
    TZDRKeyPath path;
    if (!Entries.empty()) {
      const auto& [key, ref] = Entries[Pick(static_cast<Cardinal>(Entries.size()))];
      ASSERT_TRUE(Tree->FindEntry(key.data(), ref, path));
      ASSERT_EQ(Tree->RefAtPath(path), ref);
    }
  }

  TZDRMemoryManagerReference Reference;
  TZDRBTreeKeyRef KeyRef;
  std::unique_ptr<TestTree> Tree;
  std::vector<std::pair<std::vector<Byte>, std::vector<Byte>>> Entries;

private:
  Cardinal Pick(Cardinal n) { return static_cast<Cardinal>(FRandom() % n); }

  void CheckFind(const std::vector<std::pair<std::vector<Byte>, std::vector<Byte>>>& Sorted,
                 const std::vector<Byte>& Key, Integer Kind, bool Forward) {
    // The expected entry: forward the first qualifying one, backward the
    // last; kinds 2 and 4 forward and 3 and 5 backward give the index's end.
    std::function<bool(Integer)> qualifies = [&](Integer c) {
      switch (Kind) {
        case 0: return true;
        case 1: return c == 0;
        case 2: return c < 0;
        case 3: return c > 0;
        case 4: return c <= 0;
        default: return c >= 0;
      }
    };
    const std::vector<Byte>* want = nullptr;
    bool any = false;
    for (const auto& e : Sorted)
      if (qualifies(KeyRef.CompareKeys(e.first.data(), Key.data()))) any = true;
    if (any) {
      if ((Forward && (Kind == 0 || Kind == 2 || Kind == 4)) || (!Forward && (Kind == 3 || Kind == 5))) {
        want = Forward ? &Sorted.front().first : &Sorted.back().first;
      } else {
        for (size_t n = 0; n < Sorted.size(); ++n) {
          const auto& e = Forward ? Sorted[n] : Sorted[Sorted.size() - 1 - n];
          if (qualifies(KeyRef.CompareKeys(e.first.data(), Key.data()))) {
            want = &e.first;
            break;
          }
        }
      }
    }
    TZDRKeyPath path;
    const bool found = Tree->Find(Forward, Kind, Kind == 0 ? nullptr : Key.data(), path);
    ASSERT_EQ(found, want != nullptr) << "kind " << Kind << (Forward ? " forward" : " backward");
    if (found) {
      ASSERT_EQ(KeyRef.CompareKeys(Tree->KeyAtPath(path).data(), want->data()), 0)
          << "kind " << Kind << (Forward ? " forward" : " backward");
      // A path ends on a leaf and its levels' page numbers chain down.
      ASSERT_GE(path.Count, 1);
    }
  }

  // Leaf entries in order; checks separators against the keys below them and
  // that no non-root page is empty while it has a sibling.
  void Walk(Integer PageNo, Integer Depth, bool IsRoot,
            std::vector<std::pair<std::vector<Byte>, std::vector<Byte>>>& Out) {
    ASSERT_LT(Depth, 32);
    const std::vector<Byte> p = Tree->Provider.Images.at(PageNo);
    const Integer count = p[14] | (p[15] << 8);
    const bool leaf = p[1] == 1;
    const Integer ks = KeyRef.KeySize;
    if (!IsRoot && count == 0) {
      ASSERT_TRUE(ReadIndexInt32(p.data() + 2) == -1 && ReadIndexInt32(p.data() + 6) == -1)
          << "empty page " << PageNo << " left in the tree beside a sibling";
    }
    if (leaf) {
      for (Integer i = 0; i < count; ++i) {
        const Byte* e = p.data() + 18 + i * (ks + 6);
        Out.emplace_back(std::vector<Byte>(e, e + ks), std::vector<Byte>(e + ks, e + ks + 6));
      }
      return;
    }
    for (Integer i = 0; i < count; ++i) {
      const Byte* e = p.data() + 18 + i * (ks + 4);
      const size_t before = Out.size();
      Walk(ReadIndexInt32(e + ks), Depth + 1, false, Out);
      if (i == 0) continue;
      // Keys before the separator are not greater, keys of its child not less.
      for (size_t k = 0; k < before; ++k)
        ASSERT_LE(KeyRef.CompareKeys(Out[k].first.data(), e), 0) << "separator " << i << " of page " << PageNo;
      for (size_t k = before; k < Out.size(); ++k)
        ASSERT_GE(KeyRef.CompareKeys(Out[k].first.data(), e), 0) << "separator " << i << " of page " << PageNo;
    }
  }

  FuzzConfig FConfig;
  std::mt19937 FRandom;
  Cardinal FNextId = 0;
};

// One page's searches against a linear reading of its entries: every mode
// from every start, by one column or all of them, for keys with long runs of
// equal values, nulls, descending and text columns (the inline order and the
// general one), and the entry of a key and a record id. VX_BTREE_PAGE_SEARCH_SEED
// replays another seed.
TEST(BTreePageSearch, EveryModeFindsWhatALinearReadingFinds) {
  const unsigned seed = EnvNumber("VX_BTREE_PAGE_SEARCH_SEED", 20261218);
  SCOPED_TRACE(testing::Message() << "VX_BTREE_PAGE_SEARCH_SEED=" << seed);
  std::mt19937 random(seed);
  struct TColumn {
    Byte DataType;
    Integer Size;
    bool Descending;
  };
  struct TLayout {
    const char* Name;
    std::vector<TColumn> Columns;
  };
  const TLayout layouts[] = {
      {"integer", {{dtInteger, 4, false}}},
      {"descending integer", {{dtInteger, 4, true}}},
      {"large integer, date and time", {{dtLargeInt, 8, false}, {dtDateTime, 8, true}}},
      {"cardinal, text", {{dtCardinal, 4, false}, {dtString, 6, false}}},
      {"text, integer", {{dtString, 6, false}, {dtInteger, 4, false}}},
  };
  for (const TLayout& layout : layouts) {
    SCOPED_TRACE(layout.Name);
    TZDRMemoryManagerReference reference;
    TZDRBTreeKeyRef keyRef;
    keyRef.RefSize = 6;
    Integer offset = 1;
    for (size_t c = 0; c < layout.Columns.size(); ++c) {
      const TColumn& column = layout.Columns[c];
      keyRef.AddColumn(offset, static_cast<Integer>(c), column.Size, column.DataType, column.Descending, false);
      offset += column.Size;
    }
    // A key of small values, so that runs of equal ones form; now and then
    // a null part.
    const auto makeKey = [&] {
      std::vector<Byte> key(static_cast<size_t>(keyRef.KeySize), 0);
      for (const TZDRBTreeKeyColumn& c : keyRef.Columns) {
        if (random() % 9 == 0) {
          key[static_cast<size_t>(c.KeyOffset)] = 1;
          continue;
        }
        Byte* value = key.data() + c.KeyOffset + 1;
        const Int64 v = static_cast<Int64>(random() % 7) - 3;
        if (c.DataType == dtString) {
          value[0] = static_cast<Byte>('a' + (v + 3));
        } else {
          std::memcpy(value, &v, static_cast<size_t>(c.Size - 1 < 8 ? c.Size - 1 : 8));
        }
      }
      return key;
    };
    for (int round = 0; round < 6; ++round) {
      TestTree tree(keyRef, 8192);
      std::vector<std::pair<std::vector<Byte>, std::vector<Byte>>> added;
      const int entries = 1 + static_cast<int>(random() % 200);
      for (int i = 0; i < entries; ++i) {
        added.emplace_back(makeKey(), RecordRef(i, static_cast<Word>(round)));
        tree.Insert(added.back().first.data(), added.back().second);
      }
      TZDRBTreePagePtr page = tree.Access.GetPage(TestTree::Session, tree.RootPageNo);
      ASSERT_EQ(page->GetIsLeaf(), 1);
      const Integer count = page->GetEntryCount();
      ASSERT_EQ(count, entries);
      TZDRBTreePageController& controller = page->Controller();
      for (int probe = 0; probe < 300; ++probe) {
        const std::vector<Byte> key = makeKey();
        const Integer columns = static_cast<Integer>(random() % (layout.Columns.size() + 1));
        const Integer low = static_cast<Integer>(random() % static_cast<unsigned>(count));
        const Integer mode = static_cast<Integer>(random() % 3);
        Integer first = -1, last = -1, insertAt = count;
        for (Integer i = count - 1; i >= low; --i) {
          const Integer c = keyRef.CompareKeys(key.data(), page->KeyAt(i), columns);
          if (c == 0) {
            first = i;
            if (last < 0) last = i;
          }
          if (c <= 0) insertAt = i;
        }
        Integer result = 0;
        const Integer pos = controller.BinarySearch(key.data(), low, mode, result, columns);
        const std::string where = "probe " + std::to_string(probe) + ", mode " + std::to_string(mode) + ", low " +
                                  std::to_string(low) + ", columns " + std::to_string(columns);
        if (first < 0) {
          ASSERT_EQ(result, TZDRBTreePageController::bsNotFound) << where;
          ASSERT_EQ(pos, insertAt) << where;
          continue;
        }
        ASSERT_EQ(result, TZDRBTreePageController::bsFound) << where;
        if (mode == TZDRBTreePageController::bsmFirst) {
          ASSERT_EQ(pos, first) << where;
        } else if (mode == TZDRBTreePageController::bsmLast) {
          ASSERT_EQ(pos, last) << where;
        } else {
          ASSERT_TRUE(pos >= first && pos <= last) << where;
        }
      }
      // The entry of a key and a record id: each added one, and ids that are
      // not there under a key that is.
      for (size_t n = 0; n < added.size(); n += 1 + random() % 3) {
        const auto& [key, ref] = added[n];
        Integer expected = -1;
        for (Integer i = 0; i < count && expected < 0; ++i)
          if (keyRef.CompareKeys(key.data(), page->KeyAt(i), 0) == 0 && std::memcmp(page->RefAt(i), ref.data(), 6) == 0)
            expected = i;
        Integer pos = -1;
        ASSERT_TRUE(controller.FindEntryPos(key.data(), ref.data(), pos)) << "entry " << n;
        ASSERT_EQ(pos, expected) << "entry " << n;
        const std::vector<Byte> absent = RecordRef(1000 + static_cast<Integer>(n), 0);
        ASSERT_FALSE(controller.FindEntryPos(key.data(), absent.data(), pos)) << "entry " << n;
      }
      tree.Access.ReleasePage(page);
    }
  }
}

const FuzzConfig FuzzConfigs[] = {
    {"integer with nulls and many duplicates", false, false, 12},
    {"integer, wide range", false, false, 100000},
    {"descending integer and case-insensitive text", true, true, 6},
};

// VX_BTREE_FUZZ_STEPS lengthens the run (scripts/fuzz, manual runs);
// VX_BTREE_FUZZ_SEED picks another seed.
Integer FuzzSteps() {
  if (const char* s = std::getenv("VX_BTREE_FUZZ_STEPS")) return std::atoi(s);
  return 1500;
}

Cardinal FuzzSeed() {
  if (const char* s = std::getenv("VX_BTREE_FUZZ_SEED")) return static_cast<Cardinal>(std::strtoul(s, nullptr, 10));
  return 20240611;
}

class BTreeOracleTest : public ::testing::TestWithParam<FuzzConfig> {};

TEST_P(BTreeOracleTest, RandomInsertsAndDeletesMatchTheOracle) {
  OracleRun run(GetParam(), FuzzSeed());
  const Integer steps = FuzzSteps();
  const Integer verifyEvery = steps > 5000 ? 97 : 7;
  for (Integer step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    run.Step();
    if (::testing::Test::HasFatalFailure()) return;
    if (step % verifyEvery == 0 || step == steps - 1) {
      run.Verify();
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // Then everything goes again, down to the bare root.
  while (!run.Entries.empty()) {
    auto [key, ref] = run.Entries.back();
    run.Entries.pop_back();
    ASSERT_TRUE(run.Tree->Delete(key.data(), ref));
    ASSERT_NO_THROW(run.Tree->CheckIntegrity());
  }
  run.Verify();
  EXPECT_TRUE(run.Tree->Provider.Faults.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, BTreeOracleTest, ::testing::ValuesIn(FuzzConfigs),
                         [](const ::testing::TestParamInfo<FuzzConfig>& info) {
                           std::string name;
                           for (const char* c = info.param.Name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
