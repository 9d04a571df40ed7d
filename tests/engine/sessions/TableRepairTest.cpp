// Repairing disk tables: a copy made in another database, foreign keys
// handed to the caller, and a table with a damaged row page copied from
// both ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/WideStringList.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/LocalSession.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/values/ZDRVariant.h"
#include "tests/engine/sessions/MaintenanceSupport.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

std::string RepairNarrow(const WideString& s) { return std::string(s.begin(), s.end()); }

using maintenance::TOwnedCursor;

class TableRepairTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
  }
  void TearDown() override {
    Cursors.clear();
    Sessions.clear();
    EXPECT_TRUE(GetOpenDatabaseDatas().empty());
    DiskTest::TearDown();
  }
  // A connected session on a new database file.
  TZDRLocalSession& NewDatabase(const char* file, const char* name) {
    TZDRLocalSession& creator = maintenance::NewDiskSession(Sessions, Path(file));
    creator.DatabaseName = name;
    creator.CreateDatabase();
    return Connect(file, name);
  }
  TZDRLocalSession& Connect(const char* file, const char* name) {
    TZDRLocalSession& s = maintenance::NewDiskSession(Sessions, Path(file));
    s.DatabaseName = name;
    s.SetConnected(true);
    return s;
  }
  TZDRLocalCursor& NewCursor(TZDRLocalSession& session, const WideString& table) {
    Cursors.push_back(std::make_unique<TOwnedCursor>());
    TZDRLocalCursor& c = *Cursors.back();
    c.Session = &session;
    c.TableName = table;
    return c;
  }
  // ID Integer, NAME Varchar(200) holding "row<ID>" and the padding, IDs 1
  // to Count, in one transaction.
  void CreateRows(TZDRLocalSession& session, const WideString& table, int count) {
    TZDRFieldDefs fields;
    maintenance::AddField(fields, u"ID", aftInteger);
    maintenance::AddField(fields, u"NAME", aftVarchar, 200);
    TZDRIndexDefs indexes;
    TZDRConstraintDefs constraints;
    NewCursor(session, table).CreateTable(&fields, &indexes, &constraints);
    session.StartTransaction();
    TZDRLocalCursor& writer = NewCursor(session, table);
    writer.OpenTable(nullptr, nullptr, nullptr);
    writer.CurrentRecordBuffer = writer.AllocRecordBuffer();
    for (int i = 1; i <= count; ++i) maintenance::PostRow(writer, i, NameOf(i));
    session.Commit(false);
    writer.CloseTable();
  }
  // The IDs of a table in storage order, each checked against its name.
  std::vector<int> Ids(TZDRLocalSession& session, const WideString& table) {
    TZDRLocalCursor& c = NewCursor(session, table);
    c.OpenTable(nullptr, nullptr, nullptr);
    c.CurrentRecordBuffer = c.AllocRecordBuffer();
    std::vector<int> ids;
    c.SetToBegin();
    while (c.GetRecord(grmNext) == ZDRGetResult::grOK) {
      TZDRVariant id, name;
      c.GetFieldValue(id, 0, true);
      c.GetFieldValue(name, 1, true);
      ids.push_back(id.GetAsInteger());
      EXPECT_EQ(name.GetAsString(), NameOf(ids.back()));
    }
    c.CloseTable();
    return ids;
  }
  static std::vector<std::string> TableNames(TZDRLocalSession& session) {
    TZDRWideStringList names(0, 10, 100);
    session.GetTableNames(names);
    std::vector<std::string> list;
    for (Integer i = 0; i < names.Count(); ++i) list.push_back(RepairNarrow(names.Get(i)));
    std::sort(list.begin(), list.end());
    return list;
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i <= to; ++i) r.push_back(i);
    return r;
  }
  std::string NameOf(int id) const { return "row" + std::to_string(id) + std::string(Padding, '.'); }
  void DisconnectAll() {
    Cursors.clear();
    for (auto& s : Sessions) s->SetConnected(false);
  }

  // Long names fill the pages of their items with few rows.
  size_t Padding = 0;
  TZDRMemoryManagerReference Reference;
  std::vector<std::unique_ptr<TZDRLocalSession>> Sessions;
  std::vector<std::unique_ptr<TOwnedCursor>> Cursors;
};

TEST_F(TableRepairTest, ACopyForAnotherDatabaseLeavesTheOriginalInPlace) {
  TZDRLocalSession& source = NewDatabase("a.zdb", "A");
  TZDRLocalSession& target = NewDatabase("b.zdb", "B");
  CreateRows(source, u"T", 30);
  TZDRLocalCursor& c = NewCursor(source, u"T");
  c.Exclusive = true;
  WideString log;
  ASSERT_TRUE(c.RepairTable(log, &target, nullptr));
  EXPECT_EQ(RepairNarrow(log), "");
  EXPECT_FALSE(c.Repairing);
  EXPECT_EQ(c.TableData, nullptr);
  EXPECT_EQ(TableNames(source), std::vector<std::string>{"T"});
  EXPECT_EQ(TableNames(target), std::vector<std::string>{"T"});
  EXPECT_EQ(Ids(source, u"T"), Range(1, 30));
  EXPECT_EQ(Ids(target, u"T"), Range(1, 30));
  // Both live on after the repair's sessions are gone.
  DisconnectAll();
  EXPECT_EQ(Ids(Connect("a.zdb", "A"), u"T"), Range(1, 30));
  EXPECT_EQ(Ids(Connect("b.zdb", "B"), u"T"), Range(1, 30));
}

// Given a list, the repair moves the table's foreign keys there: the copy is
// made without them, for the caller to add once every table exists.
TEST_F(TableRepairTest, ForeignKeysGoToTheCallersList) {
  TZDRLocalSession& source = NewDatabase("a.zdb", "A");
  TZDRLocalSession& target = NewDatabase("b.zdb", "B");
  {
    TZDRFieldDefs fields;
    maintenance::AddField(fields, u"ID", aftInteger);
    TZDRIndexDefs indexes;
    TZDRConstraintDefs constraints;
    maintenance::AddPrimaryKey(indexes, constraints, u"PK_P", u"ID");
    NewCursor(source, u"PARENT").CreateTable(&fields, &indexes, &constraints);
  }
  CreateRows(source, u"CHILD", 0);
  {
    TZDRLocalCursor& child = NewCursor(source, u"CHILD");
    child.Exclusive = true;
    child.OpenTable(nullptr, nullptr, nullptr);
    TZDRConstraintDefForeignKey key;
    key.Name = u"FK_CHILD";
    key.TableName = u"PARENT";
    key.Columns = {{u"ID", -1}};
    key.DeleteAction = raCascade;
    child.AddForeignKey(&key);
    child.CloseTable();
  }
  auto foreignKeys = [](TZDRLocalCursor& c) {
    std::vector<std::string> names;
    for (Integer i = 0; i < c.ConstraintDefs->Count(); ++i)
      if (c.ConstraintDefs->GetConstraint(i)->ConstraintType() == ctForeignKey)
        names.push_back(RepairNarrow(c.ConstraintDefs->GetConstraint(i)->Name));
    return names;
  };
  TZDRLocalCursor& c = NewCursor(source, u"CHILD");
  c.Exclusive = true;
  TZDRConstraintDefs extracted;
  WideString log;
  ASSERT_TRUE(c.RepairTable(log, &target, &extracted));
  EXPECT_EQ(RepairNarrow(log), "");
  ASSERT_EQ(extracted.Count(), 1);
  EXPECT_EQ(RepairNarrow(extracted.GetConstraint(0)->Name), "FK_CHILD");
  EXPECT_EQ(RepairNarrow(static_cast<TZDRConstraintDefForeignKey*>(extracted.GetConstraint(0))->TableName), "PARENT");
  EXPECT_EQ(static_cast<TZDRConstraintDefForeignKey*>(extracted.GetConstraint(0))->DeleteAction, raCascade);

  TZDRLocalCursor& copy = NewCursor(target, u"CHILD");
  copy.OpenTable(nullptr, nullptr, nullptr);
  EXPECT_TRUE(foreignKeys(copy).empty());
  EXPECT_FALSE(copy.ConstraintDefs->HasForeignKeys);
  copy.CloseTable();
  // The original keeps its key.
  TZDRLocalCursor& original = NewCursor(source, u"CHILD");
  original.OpenTable(nullptr, nullptr, nullptr);
  EXPECT_EQ(foreignKeys(original), std::vector<std::string>{"FK_CHILD"});
  original.CloseTable();
}

// The offsets of the pages of a type in a database file, found by their
// signature and type word.
std::vector<size_t> PagesOfType(const std::string& file, Word type, size_t pageSize) {
  std::vector<size_t> offsets;
  for (size_t at = 0; at + pageSize <= file.size(); ++at) {
    if (file.compare(at, 4, "ZDSP") != 0) continue;
    const Word t = static_cast<Word>(static_cast<Byte>(file[at + PageHeaderPageTypeOffset]) |
                                     (static_cast<Byte>(file[at + PageHeaderPageTypeOffset + 1]) << 8));
    if (t == type) offsets.push_back(at);
    at += pageSize - 1;
  }
  return offsets;
}

// The names live in item pages of their own; one of them in the middle of
// the table gets a page type no page has, so that reading the rows whose
// names it holds fails.
TEST_F(TableRepairTest, ADamagedPageIsPassedFromBothEnds) {
  const int count = 200;
  Padding = 150;
  CreateRows(NewDatabase("good.zdb", "GOOD"), u"T", count);
  DisconnectAll();
  std::filesystem::copy_file(Path("good.zdb"), Path("damaged.zdb"));
  const std::string bytes = Content(Path("damaged.zdb"));
  const std::vector<size_t> itemPages = PagesOfType(bytes, PageTypeIDTableDataSmall, 4096);
  ASSERT_GE(itemPages.size(), 4u) << "the names must fill more than three pages";
  Patch(Path("damaged.zdb"), static_cast<std::streamoff>(itemPages[itemPages.size() / 2] + PageHeaderPageTypeOffset),
        std::string("\xEE\xEE", 2));

  TZDRLocalSession& session = Connect("damaged.zdb", "DAMAGED");
  TZDRLocalCursor& c = NewCursor(session, u"T");
  c.Exclusive = true;
  WideString log;
  ASSERT_TRUE(c.RepairTable(log, nullptr, nullptr));
  // Both passes stop at the damaged page, each with its line and the
  // page's error.
  const std::string text = RepairNarrow(log);
  const std::string forward = "Error during table repairing. Cannot get records from first, table: T\r\n";
  const std::string backward = "Error during table repairing. Cannot get records from last, table: T\r\n";
  ASSERT_EQ(text.substr(0, forward.size()), forward) << text;
  const std::string damage = text.substr(forward.size(), text.find("\r\n", forward.size()) - forward.size());
  EXPECT_EQ(damage.substr(0, 62), "Error - invalid page type = 61166, table name = 'T', pageNo = ") << damage;
  EXPECT_EQ(damage.substr(damage.size() - 19), "Native error: 10536") << damage;
  EXPECT_EQ(text, forward + damage + "\r\n" + backward + damage + "\r\n");
  EXPECT_EQ(TableNames(session), std::vector<std::string>{"T"});

  // What the repair could read: the rows before the damaged page and the
  // rows after it, each once.
  std::vector<int> ids = Ids(session, u"T");
  std::sort(ids.begin(), ids.end());
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.front(), 1);
  EXPECT_EQ(ids.back(), count);
  size_t gap = 0;
  while (gap + 1 < ids.size() && ids[gap + 1] == ids[gap] + 1) ++gap;
  ASSERT_LT(gap + 1, ids.size()) << "the rows of the damaged page were not left out";
  const std::vector<int> before = Range(1, ids[gap]);
  const std::vector<int> after = Range(ids[gap + 1], count);
  EXPECT_EQ(ids.size(), before.size() + after.size());
  EXPECT_LT(ids.size(), static_cast<size_t>(count));
}

}  // namespace
