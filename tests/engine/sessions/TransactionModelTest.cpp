// Random transactions over three disk tables against a model of their rows
// in memory. Each transaction runs inserts, updates that move keys, deletes,
// BLOB writes and statements that fail inside it (duplicate keys, a bulk
// update refused half-way), and is committed or rolled back at random.
// After every transaction every index of every table agrees with the
// table's full scan and with the model, in this process (whose caches lived
// through all that came before) and in a new process that opens the file.
// Pages of 512 bytes make the indexes split and merge at a few dozen rows.
//
// VX_TXN_MODEL_SEED replays a seed; VX_TXN_MODEL_TRANSACTIONS sets how many
// transactions run (scripts/fuzz runs many with a new seed each round).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/foundations/WideStringList.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/disk/DatabaseData.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/DatabaseData.h"
#include "platform/win/Process.h"
#include "tests/engine/sessions/DiskCursorSupport.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

using namespace disk_cursor;

enum class TKind { Int, Double, Text, BLOB };

struct TField {
  const char16_t* Name;
  TKind Kind;
  Integer Size = 0;
};
struct TColumn {
  Integer Field;
  bool Descending = false;
  bool CaseInsensitive = false;
};
struct TIndex {
  const char16_t* Name;
  std::vector<TColumn> Columns;
  bool Unique = false;
  bool Constraint = false;
};
struct TTable {
  const char16_t* Name;
  std::vector<TField> Fields;
  std::vector<TIndex> Indexes;
};

// Field 0 is the row's ID in every table. Mixed-case text only stands in
// case-insensitive columns and all text is letters and digits, so that the
// model's plain byte order is the engine's order too.
const std::vector<TTable>& Tables() {
  static const std::vector<TTable> tables = {
      {u"CONTACTS",
       {{u"ID", TKind::Int},
        {u"CODE", TKind::Text, 12},
        {u"QTY", TKind::Int},
        {u"NAME", TKind::Text, 24},
        {u"AMOUNT", TKind::Double},
        {u"DATA", TKind::BLOB}},
       {{u"IX_ID", {{0}}, true, true},
        {u"IX_CODE", {{1, false, true}}, true, true},
        {u"IX_QTY", {{2, true}, {3}}},
        {u"IX_NAME", {{3}}},
        {u"IX_AMOUNT", {{4, true}}}}},
      {u"NOTES",
       {{u"ID", TKind::Int},
        {u"OWNER", TKind::Int},
        {u"TITLE", TKind::Text, 30},
        {u"WEIGHT", TKind::Double},
        {u"BODY", TKind::BLOB}},
       {{u"IX_ID", {{0}}, true, true}, {u"IX_OWNER", {{1}, {3, true}}}, {u"IX_TITLE", {{2, true, true}}}}},
      {u"TAGS",
       {{u"ID", TKind::Int}, {u"LABEL", TKind::Text, 8}, {u"RANK", TKind::Int}},
       // The ID index is unique without a constraint: the test never gives
       // two tags one ID.
       {{u"IX_ID", {{0}}, true}, {u"IX_LABEL", {{1}}, true, true}, {u"IX_RANK", {{2, true}, {1}}}}},
  };
  return tables;
}
constexpr size_t Contacts = 0, Notes = 1, Tags = 2;

using TValue = std::variant<Int64, double, std::string>;
using TTxnRow = std::vector<TValue>;
using TTxnRows = std::map<Int64, TTxnRow>;
using TTxnModel = std::vector<TTxnRows>;

std::string Lower(std::string Text) {
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Text;
}

int CompareValues(const TValue& A, const TValue& B, const TColumn& Column) {
  int c = 0;
  if (const auto* a = std::get_if<Int64>(&A))
    c = *a < std::get<Int64>(B) ? -1 : *a > std::get<Int64>(B) ? 1 : 0;
  else if (const auto* d = std::get_if<double>(&A))
    c = *d < std::get<double>(B) ? -1 : *d > std::get<double>(B) ? 1 : 0;
  else if (Column.CaseInsensitive)
    c = Lower(std::get<std::string>(A)).compare(Lower(std::get<std::string>(B)));
  else
    c = std::get<std::string>(A).compare(std::get<std::string>(B));
  c = c < 0 ? -1 : c > 0 ? 1 : 0;
  return Column.Descending ? -c : c;
}

int CompareKeys(const TTxnRow& A, const TTxnRow& B, const TIndex& Index) {
  for (const TColumn& column : Index.Columns) {
    const size_t f = static_cast<size_t>(column.Field);
    if (const int c = CompareValues(A[f], B[f], column)) return c;
  }
  return 0;
}

std::string Describe(const TTxnRow& Row) {
  std::ostringstream out;
  for (const TValue& v : Row) {
    if (const auto* i = std::get_if<Int64>(&v))
      out << *i;
    else if (const auto* d = std::get_if<double>(&v))
      out << *d;
    else if (std::get<std::string>(v).size() > 40)
      out << "<" << std::get<std::string>(v).size() << " bytes>";
    else
      out << '"' << std::get<std::string>(v) << '"';
    out << ' ';
  }
  return out.str();
}

// The row of Table with ID that would break a key constraint, 0 when none.
Int64 Clash(const TTxnModel& Model, size_t Table, const TTxnRow& Row, Int64 Self) {
  for (const TIndex& index : Tables()[Table].Indexes) {
    if (!index.Constraint) continue;
    for (const auto& [id, other] : Model[Table])
      if (id != Self && CompareKeys(Row, other, index) == 0) return id;
  }
  return 0;
}

// The file through one session of this process and a cursor per table.
class TDatabase {
public:
  explicit TDatabase(const AnsiString& Path) : Session(Path, 512) {}

  void Create() {
    Session.CreateDatabase();
    for (const TTable& table : Tables()) {
      std::vector<TFieldSpec> fields;
      for (const TField& f : table.Fields) {
        const Byte type = f.Kind == TKind::Int      ? aftLargeInt
                          : f.Kind == TKind::Double ? aftDouble
                          : f.Kind == TKind::Text   ? aftVarchar
                                                    : aftBLOB;
        fields.push_back({f.Name, type, f.Size});
      }
      std::vector<TIndexSpec> indexes;
      for (const TIndex& index : table.Indexes) {
        TIndexSpec spec{index.Name, {}, index.Unique, index.Constraint};
        for (const TColumn& column : index.Columns)
          spec.Columns.push_back({table.Fields[static_cast<size_t>(column.Field)].Name, column.Descending,
                                  column.CaseInsensitive});
        indexes.push_back(spec);
      }
      Session.CreateTable(table.Name, fields, indexes);
    }
  }

  TTableCursor& Cursor(size_t Table) { return Session.Cursor(Tables()[Table].Name); }

  void Write(TTableCursor& c, size_t Table, const TTxnRow& Row) {
    const std::vector<TField>& fields = Tables()[Table].Fields;
    for (size_t f = 0; f < fields.size(); ++f) {
      const auto no = static_cast<Integer>(f);
      switch (fields[f].Kind) {
        case TKind::Int:
          c.Put(no, std::get<Int64>(Row[f]));
          break;
        case TKind::Double:
          c.PutDouble(no, std::get<double>(Row[f]));
          break;
        case TKind::Text:
          c.Put(no, std::get<std::string>(Row[f]));
          break;
        case TKind::BLOB:
          c.PutBLOB(no, std::get<std::string>(Row[f]));
          break;
      }
    }
  }
  TTxnRow Read(TTableCursor& c, size_t Table, bool WithBLOBs) {
    const std::vector<TField>& fields = Tables()[Table].Fields;
    TTxnRow row;
    for (size_t f = 0; f < fields.size(); ++f) {
      const auto no = static_cast<Integer>(f);
      switch (fields[f].Kind) {
        case TKind::Int:
          row.emplace_back(c.Int(no));
          break;
        case TKind::Double:
          row.emplace_back(c.Double(no));
          break;
        case TKind::Text:
          row.emplace_back(c.Text(no));
          break;
        case TKind::BLOB:
          row.emplace_back(WithBLOBs ? c.BLOB(no) : std::string());
          break;
      }
    }
    return row;
  }

  bool FindID(TTableCursor& c, Int64 ID) {
    return c.Find(u"IX_ID", 1, [&](Byte* Key) { c.Put(0, ID, Key); }) && c.Int(0) == ID;
  }

  Integer UsedPages() {
    TZDRDiskPageManager* pages = dynamic_cast<TZDRDiskDatabaseData&>(*Session.S.DatabaseData).GetDiskPageManager();
    return pages->GetTotalPageCount() - pages->GetFreePageCount();
  }

  // The first way in which the tables differ from Model, or empty: the
  // full scan holds the model's rows, each index walks over the same rows
  // in its order (one of them backwards as well), and a find by the whole
  // key of some rows stands on a row with that key.
  std::string Verify(const TTxnModel& Model, std::mt19937& Random) {
    for (size_t t = 0; t < Tables().size(); ++t) {
      const TTable& table = Tables()[t];
      const std::string name = Narrow(table.Name);
      TTableCursor& c = Cursor(t);
      const TTxnRows& want = Model[t];
      TTxnRows scanned;
      std::string failure;
      c.Walk(u"", true, [&] {
        TTxnRow row = Read(c, t, true);
        const Int64 id = std::get<Int64>(row[0]);
        if (!scanned.emplace(id, std::move(row)).second && failure.empty())
          failure = name + ": the scan shows " + std::to_string(id) + " twice";
      });
      if (!failure.empty()) return failure;
      if (scanned != want) {
        for (const auto& [id, row] : want) {
          auto it = scanned.find(id);
          if (it == scanned.end()) return name + ": the scan lacks row " + Describe(row);
          if (it->second != row) return name + ": the scan shows " + Describe(it->second) + "for " + Describe(row);
        }
        for (const auto& [id, row] : scanned)
          if (!want.count(id)) return name + ": the scan shows a row that is gone: " + Describe(row);
      }
      const size_t backwards = Random() % table.Indexes.size();
      for (size_t i = 0; i < table.Indexes.size(); ++i) {
        const TIndex& index = table.Indexes[i];
        const std::string where = name + "." + Narrow(index.Name);
        for (const bool forward : {true, false}) {
          if (!forward && i != backwards) continue;
          std::vector<Int64> order;
          c.Walk(index.Name, forward, [&] { order.push_back(c.Int(0)); });
          if (!forward) std::reverse(order.begin(), order.end());
          std::vector<Int64> sorted(order);
          std::sort(sorted.begin(), sorted.end());
          std::vector<Int64> ids;
          for (const auto& [id, row] : want) ids.push_back(id);
          if (sorted != ids)
            return where + (forward ? "" : " backwards") + " walks over " + std::to_string(order.size()) +
                   " rows, the table has " + std::to_string(ids.size());
          for (size_t k = 1; k < order.size(); ++k)
            if (CompareKeys(want.at(order[k - 1]), want.at(order[k]), index) > 0)
              return where + ": " + Describe(want.at(order[k - 1])) + "stands before " + Describe(want.at(order[k]));
        }
        if (want.empty()) continue;
        for (int probe = 0; probe < 2; ++probe) {
          auto it = want.begin();
          std::advance(it, static_cast<long>(Random() % want.size()));
          const TTxnRow& row = it->second;
          const bool found = c.Find(index.Name, static_cast<Integer>(index.Columns.size()), [&](Byte* Key) {
            for (const TColumn& column : index.Columns) {
              const size_t f = static_cast<size_t>(column.Field);
              const auto no = static_cast<Integer>(f);
              if (const auto* v = std::get_if<Int64>(&row[f]))
                c.Put(no, *v, Key);
              else if (const auto* d = std::get_if<double>(&row[f]))
                c.PutDouble(no, *d, Key);
              else
                c.Put(no, std::get<std::string>(row[f]), Key);
            }
          });
          if (!found) return where + " does not find " + Describe(row);
          const Int64 id = c.Int(0);
          if (!want.count(id) || CompareKeys(want.at(id), row, index) != 0)
            return where + ": a find of " + Describe(row) + "stands on row " + std::to_string(id);
        }
      }
    }
    return "";
  }

  TCursorSession Session;
};

// What a run does: the rows it writes, from the seed.
class TWorkload {
public:
  explicit TWorkload(unsigned Seed) : R(Seed), NextID(Tables().size(), 1) {}

  std::string Letters(size_t Length, bool Mixed) {
    static const char lower[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static const char mixed[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text;
    for (size_t i = 0; i < Length; ++i) text += Mixed ? mixed[R() % 62] : lower[R() % 36];
    return text;
  }
  // Codes from a small pool in any letter case, so that some clash.
  std::string Code() {
    std::string code = "c" + std::to_string(R() % 400);
    for (char& c : code)
      if (c >= 'a' && c <= 'z' && R() % 2) c = static_cast<char>(c - 'a' + 'A');
    return code;
  }
  std::string BLOB() {
    // Null, a few bytes, or more than one page.
    const unsigned kind = R() % 4;
    std::string bytes(kind == 0 ? 0 : kind == 1 ? 1 + R() % 40 : 200 + R() % 2800, '\0');
    for (char& b : bytes) b = static_cast<char>(R());
    return bytes;
  }
  double Amount() { return static_cast<double>(static_cast<int>(R() % 20000) - 10000) / 100.0; }

  // A row of Table with ID; a changed version of Old when given.
  TTxnRow Row(size_t Table, Int64 ID, const TTxnRow* Old = nullptr) {
    TTxnRow row;
    auto keep = [&](size_t f) { return Old != nullptr && R() % 2 == 0 ? std::optional<TValue>((*Old)[f]) : std::nullopt; };
    row.emplace_back(ID);
    switch (Table) {
      case Contacts:
        row.push_back(keep(1).value_or(Code()));
        row.push_back(keep(2).value_or(Int64(R() % 50)));
        row.push_back(keep(3).value_or("n" + Letters(R() % 9, false)));
        row.push_back(keep(4).value_or(Amount()));
        row.push_back(keep(5).value_or(BLOB()));
        break;
      case Notes:
        row.push_back(keep(1).value_or(Int64(R() % 20)));
        row.push_back(keep(2).value_or(Letters(1 + R() % 29, true)));
        row.push_back(keep(3).value_or(Amount()));
        row.push_back(keep(4).value_or(BLOB()));
        break;
      default:
        row.push_back(keep(1).value_or("t" + std::to_string(R() % 300)));
        row.push_back(keep(2).value_or(Int64(static_cast<int>(R() % 11) - 5)));
        break;
    }
    return row;
  }

  std::mt19937 R;
  std::vector<Int64> NextID;
};

class TransactionModelTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
  }

  // One statement of a transaction, applied to the tables and, when the
  // engine must accept it, to Model. Returns whether it was refused.
  static bool Statement(TDatabase& Db, TWorkload& W, TTxnModel& Model, unsigned InsertShare) {
    const size_t t = W.R() % Tables().size();
    TTableCursor& c = Db.Cursor(t);
    TTxnRows& rows = Model[t];
    const unsigned pick = W.R() % 100;
    auto anyID = [&] {
      auto it = rows.begin();
      std::advance(it, static_cast<long>(W.R() % rows.size()));
      return it->first;
    };
    if (rows.empty() || pick < InsertShare) {
      // A new row; now and then with the ID of one that exists.
      const bool reuse = t != Tags && !rows.empty() && W.R() % 20 == 0;
      const Int64 id = reuse ? anyID() : W.NextID[t]++;
      const TTxnRow row = W.Row(t, id);
      const bool refused = Clash(Model, t, row, 0) != 0;
      c.C.InitRecordBuffer(c.C.CurrentRecordBuffer, true);
      Db.Write(c, t, row);
      c.C.PostRecord(true);
      if (refused) {
        c.Require(c.C.LastResult == lcrRefusedByStorage, "a clashing insert into " + Narrow(Tables()[t].Name));
        c.C.CancelRecord(false);
        return true;
      }
      c.Require(c.C.LastResult == 0, "insert " + Describe(row));
      rows[id] = row;
      return false;
    }
    if (pick < InsertShare + 25) {
      // An update; the ID of a contact moves now and then.
      const Int64 id = anyID();
      Int64 newID = id;
      if (t == Contacts && W.R() % 8 == 0) newID = W.R() % 4 == 0 ? anyID() : W.NextID[t]++;
      const TTxnRow row = W.Row(t, newID, &rows.at(id));
      const bool refused = Clash(Model, t, row, id) != 0;
      c.Require(Db.FindID(c, id), "the row to update");
      c.C.EditRecord();
      Db.Write(c, t, row);
      c.C.PostRecord(false);
      if (refused) {
        c.Require(c.C.LastResult == lcrRefusedByStorage, "a clashing update of " + Narrow(Tables()[t].Name));
        c.C.CancelRecord(false);
        return true;
      }
      c.Require(c.C.LastResult == 0, "update to " + Describe(row));
      rows.erase(id);
      rows[newID] = row;
      return false;
    }
    if (pick < 97) {
      const Int64 id = anyID();
      c.Require(Db.FindID(c, id), "the row to delete");
      c.C.DeleteRecord();
      c.Require(c.C.LastResult == 0, "delete");
      rows.erase(id);
      return false;
    }
    // Bulk updates: owners of every note take one value; every contact or
    // tag one code or label, which the second row of the table refuses.
    TZDRWideStringList names(0, 1, 1);
    TZDRVariant value;
    if (t == Notes) {
      const Int64 owner = W.R() % 20;
      names.Add(u"OWNER");
      value.SetAsInt64(owner);
      c.C.UpdateRecordValues(&names, {&value}, false);
      for (auto& [id, row] : rows) row[1] = owner;
      return false;
    }
    const std::string text = t == Contacts ? W.Code() : "t" + std::to_string(W.R() % 300);
    names.Add(t == Contacts ? u"CODE" : u"LABEL");
    value.SetAsString(text);
    bool raised = false;
    try {
      c.C.UpdateRecordValues(&names, {&value}, false);
    } catch (const EZDRException&) {
      raised = true;
    }
    TTxnModel changed(Tables().size());
    changed[t] = rows;
    for (auto& [id, row] : changed[t]) row[1] = text;
    bool clash = false;
    for (const auto& [id, row] : changed[t]) clash = clash || Clash(changed, t, row, id) != 0;
    if (raised != clash) throw std::runtime_error("a bulk update " + std::string(raised ? "refused" : "accepted"));
    if (!raised) rows = changed[t];
    return raised;
  }

  TZDRMemoryManagerReference Reference;
};

TEST_F(TransactionModelTest, EveryIndexAgreesWithTheRowsAfterEachCommitOrRollback) {
  const unsigned seed = EnvNumber("VX_TXN_MODEL_SEED", 20261218);
  const unsigned transactions = EnvNumber("VX_TXN_MODEL_TRANSACTIONS", 16);
  std::printf("transaction model: %u transactions, seed %u\n", transactions, seed);
  const AnsiString path = Path();
  TDatabase db(path);
  db.Create();
  TWorkload work(seed);
  std::mt19937 checks(seed ^ 0x5eedu);
  TTxnModel model(Tables().size());
  Integer committed = 0, refused = 0, statements = 0;
  size_t peak = 0;
  for (unsigned txn = 1; txn <= transactions; ++txn) {
    SCOPED_TRACE("transaction " + std::to_string(txn) + " of seed " + std::to_string(seed));
    // The first transaction fills the tables; the others keep their size
    // for two thirds of the run, then shrink them.
    const unsigned insertShare = txn == 1 ? 100 : txn <= transactions * 2 / 3 ? 40 : 20;
    TTxnModel next(model);
    const Integer usedBefore = db.UsedPages();
    db.Session.S.StartTransaction();
    const unsigned count = txn == 1 ? 150 : 5 + work.R() % 25;
    std::string failure;
    try {
      for (unsigned k = 0; k < count; ++k, ++statements)
        if (Statement(db, work, next, insertShare)) ++refused;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    ASSERT_EQ(failure, "");
    if (txn == 1 || work.R() % 5 < 3) {
      db.Session.S.Commit(false);
      model = next;
      ++committed;
    } else {
      db.Session.S.Rollback();
      EXPECT_EQ(db.UsedPages(), usedBefore) << "a rollback gives back every page the transaction took";
    }
    ASSERT_EQ(db.Verify(model, checks), "") << "in the process";
    size_t size = 0;
    for (const TTxnRows& table : model) size += table.size();
    peak = std::max(peak, size);

    // A new process opens the file on its own: it must not find this
    // process's open database, which it inherited.
    StopCacheManagerThread();
    const unsigned childSeed = checks();
    TChildProcess child([&](TChildProcess&) {
      for (TZDRDatabaseData* inherited : GetOpenDatabaseDatas()) RemoveOpenDatabaseData(inherited);
      try {
        TDatabase other(path);
        std::mt19937 random(childSeed);
        const std::string found = other.Verify(model, random);
        if (found.empty()) return 0;
        std::fprintf(stderr, "new process: %s\n", found.c_str());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "new process: %s\n", e.what());
      }
      return 1;
    });
    ASSERT_EQ(child.Wait(), 0) << "in a new process";
  }
  size_t rows = 0;
  for (const TTxnRows& table : model) rows += table.size();
  std::printf("transaction model: %d committed, %d statements (%d refused), %zu rows at most, %zu at the end\n",
              committed, statements, refused, peak, rows);
}

}  // namespace
