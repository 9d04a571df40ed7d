// Random table maintenance (create, fill, rename a table or a field, empty,
// delete, carry through a stream) on memory, temporary and disk tables,
// checked after every step against a model of the table set and its rows.
// VX_MAINT_MODEL_SEED replays a seed; VX_MAINT_MODEL_STEPS sets the length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/LocalSession.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/temp/TemporaryDatabaseData.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/sessions/MaintenanceSupport.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

std::string ModelNarrow(const WideString& s) { return std::string(s.begin(), s.end()); }
WideString ModelWiden(const std::string& s) { return WideString(s.begin(), s.end()); }
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

using maintenance::TOwnedCursor;

// The value is added to the seed, so reordering the kinds would give them different runs for the
// same seed.
enum class TTableKind { Memory, Temporary, Disk };

// What a table is to the model: its first field's name and its rows.
struct TModelTable {
  std::string KeyField = "ID";
  // Sorted as text, not by number: "10:x" comes before "2:y". That does no harm, since Read sorts
  // what it finds in the same way.
  std::vector<std::string> Rows;  // "id:name", kept sorted
};
using TModel = std::map<std::string, TModelTable>;  // by upper-case name

// Operations run through fresh cursors on the current session, and Differences then reads the
// whole table set back through further ones, so an agreement can't come from what one cursor
// remembers. The parameter decides which kind of database stands behind the session.
class TableMaintenanceModelTest : public DiskTest, public ::testing::WithParamInterface<TTableKind> {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
    if (GetParam() == TTableKind::Temporary) {
      Temporary = new TZDRTemporaryDatabaseData;
      AddOpenDatabaseData(Temporary);
    }
    // The session that creates the file is not stored in Session, so Connect makes a second one
    // and finds nothing to disconnect.
    if (GetParam() == TTableKind::Disk) maintenance::NewDiskSession(Sessions, Path()).CreateDatabase();
    Connect();
  }
  void TearDown() override {
    // Sessions go first, because they still refer to the database data deleted below.
    Sessions.clear();
    if (GetParam() == TTableKind::Memory)
      for (TZDRDatabaseData* data : GetOpenDatabaseDatas())
        if (data->InMemory) delete data;
    delete Temporary;
    DiskTest::TearDown();
  }
  // A new session in place of the last: a disk table must come back from
  // the file.
  void Connect() {
    // The old session is only disconnected here; its object stays in Sessions until TearDown. Just
    // the disk kind comes here a second time, from case 7 of the test, so memory and temporary
    // tables are not asked to outlive their session.
    if (Session != nullptr) Session->SetConnected(false);
    if (GetParam() == TTableKind::Disk) {
      Session = &maintenance::NewDiskSession(Sessions, Path());
    } else {
      Sessions.push_back(std::make_unique<TZDRLocalSession>());
      Session = Sessions.back().get();
      Session->InMemory = GetParam() == TTableKind::Memory;
      Session->Temporary = GetParam() == TTableKind::Temporary;
      Session->DatabaseName = "MODEL";
      Session->DatabaseFileName = "MODEL";
      // One try and no delay: a table still locked by a forgotten cursor fails at once instead of
      // slowing the run.
      Session->LockRetryCount = 1;
      Session->LockDelay = 0;
    }
    Session->SetConnected(true);
  }
  std::unique_ptr<TOwnedCursor> NewCursor(const std::string& table) {
    auto c = std::make_unique<TOwnedCursor>();
    c->Session = Session;
    c->TableName = ModelWiden(table);
    c->InMemory = Session->InMemory;
    c->Temporary = Session->Temporary;
    // A temporary table stays while the model has it, not only while a
    // cursor has it open.
    c->KeepTable = true;
    // A disk table renames a field only for an exclusive cursor. This works with many cursors
    // because each is closed again before another opens the same table.
    c->Exclusive = true;
    return c;
  }
  void Append(const std::string& table, const std::vector<std::pair<int, std::string>>& rows) {
    auto c = NewCursor(table);
    c->OpenTable(nullptr, nullptr, nullptr);
    c->CurrentRecordBuffer = c->AllocRecordBuffer();
    for (const auto& [id, name] : rows) maintenance::PostRow(*c, id, name);
    c->CloseTable();
  }
  // The table as the engine has it, in the model's form.
  TModelTable Read(const std::string& table) {
    auto c = NewCursor(table);
    c->OpenTable(nullptr, nullptr, nullptr);
    c->CurrentRecordBuffer = c->AllocRecordBuffer();
    TModelTable found;
    found.KeyField = ModelNarrow(c->FieldDefs->GetFieldDef(0)->Name);
    c->SetToBegin();
    while (c->GetRecord(grmNext) == ZDRGetResult::grOK) {
      TZDRVariant id, name;
      // Fields are read by position, so this works whether the first one is called ID or KEY at
      // the moment.
      c->GetFieldValue(id, 0, true);
      c->GetFieldValue(name, 1, true);
      found.Rows.push_back(std::to_string(id.GetAsInteger()) + ":" + name.GetAsString());
    }
    c->CloseTable();
    std::sort(found.Rows.begin(), found.Rows.end());
    return found;
  }
  // Empty when the engine agrees with the model, else what differs.
  std::string Differences(const TModel& model) {
    TZDRWideStringList list(0, 10, 100);
    Session->GetTableNames(list);
    std::vector<std::string> names;
    for (Integer i = 0; i < list.Count(); ++i) names.push_back(Upper(ModelNarrow(list.Get(i))));
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (const auto& [name, table] : model) expected.push_back(name);
    std::string found;
    auto join = [](const std::vector<std::string>& v) {
      std::string s;
      for (const std::string& e : v) s += e + " ";
      return s;
    };
    // The names are compared first and a mismatch returns at once, since Read on a table the
    // engine lacks would raise an error instead of giving a report. The joined text ends with a
    // space, so two tables against one read "tables T0 T2 instead of T0 ".
    if (names != expected) return "tables " + join(names) + "instead of " + join(expected);
    for (const auto& [name, table] : model) {
      const TModelTable read = Read(name);
      if (Upper(read.KeyField) != Upper(table.KeyField))
        found += name + ": key field " + read.KeyField + " instead of " + table.KeyField + "; ";
      if (read.Rows != table.Rows) found += name + ": rows " + join(read.Rows) + "instead of " + join(table.Rows) + "; ";
    }
    return found;
  }

  std::vector<std::unique_ptr<TZDRLocalSession>> Sessions;
  TZDRLocalSession* Session = nullptr;
  TZDRTemporaryDatabaseData* Temporary = nullptr;
  TZDRMemoryManagerReference Reference;
};

TEST_P(TableMaintenanceModelTest, EveryStepAgreesWithTheModel) {
  const unsigned seed = EnvNumber("VX_MAINT_MODEL_SEED", 20261217);
  const unsigned steps = EnvNumber("VX_MAINT_MODEL_STEPS", 60);
  std::printf("table maintenance model: %u steps, seed %u\n", steps, seed);
  // With seed 20261217 memory tables run from 20261217, temporary ones from 20261218 and disk ones
  // from 20261219. A replay takes the printed seed, not the sum.
  std::mt19937 random(seed + static_cast<unsigned>(GetParam()));
  // n must not be 0; the two helpers below test for an empty choice before they call this.
  auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const bool streams = GetParam() != TTableKind::Disk;
  TModel model;
  int nextId = 1;
  const std::vector<std::string> pool = {"T0", "T1", "T2", "T3", "T4", "T5"};
  // Empty when all six names are taken. Created temporary tables get their names from the engine,
  // so there it is the renames that use up the pool.
  auto freeName = [&]() -> std::string {
    std::vector<std::string> free;
    for (const std::string& n : pool)
      if (!model.count(n)) free.push_back(n);
    return free.empty() ? std::string() : free[below(free.size())];
  };
  auto someTable = [&]() -> std::string {
    if (model.empty()) return {};
    auto it = model.begin();
    std::advance(it, static_cast<long>(below(model.size())));
    return it->first;
  };
  auto definitions = [](TZDRFieldDefs& fields) {
    maintenance::AddField(fields, u"ID", aftInteger);
    maintenance::AddField(fields, u"NAME", aftVarchar, 10);
  };
  // The table and the operation are drawn before the switch. A case that can't apply, such as a
  // fill when there is no table, breaks out with an empty description, and the comparison at the
  // end of the step still runs.
  for (unsigned step = 1; step <= steps; ++step) {
    const std::string table = someTable();
    // Values 0 to 7 have a case; 8 goes to default, a step that only compares.
    const unsigned op = static_cast<unsigned>(below(9));
    std::string what;
    switch (op) {
      case 0: {  // create
        const std::string name = freeName();
        if (name.empty()) break;
        what = "create " + name;
        TZDRFieldDefs fields;
        definitions(fields);
        TZDRIndexDefs indexes;
        TZDRConstraintDefs constraints;
        auto c = NewCursor(name);
        c->CreateTable(&fields, &indexes, &constraints);
        // The temporary database names its tables itself.
        model[Upper(ModelNarrow(c->TableName))] = TModelTable{};
        break;
      }
      case 1: {  // fill
        if (table.empty()) break;
        what = "fill " + table;
        std::vector<std::pair<int, std::string>> rows;
        // One to four rows with names of one to six letters, within the field's ten. Ids count up
        // over the whole run, so a new row never repeats an older one and a row in the wrong table
        // stands out.
        for (size_t k = 1 + below(4); k > 0; --k) {
          rows.emplace_back(nextId, std::string(1 + below(6), static_cast<char>('a' + below(26))));
          model[table].Rows.push_back(std::to_string(nextId++) + ":" + rows.back().second);
        }
        std::sort(model[table].Rows.begin(), model[table].Rows.end());
        Append(table, rows);
        break;
      }
      case 2: {  // empty
        if (table.empty()) break;
        what = "empty " + table;
        NewCursor(table)->EmptyTable();
        model[table].Rows.clear();
        break;
      }
      case 3: {  // rename the table
        const std::string name = freeName();
        if (table.empty() || name.empty()) break;
        what = "rename " + table + " to " + name;
        auto c = NewCursor(table);
        c->RenameTable(ModelWiden(name));
        EXPECT_EQ(ModelNarrow(c->TableName), name);
        // The name is free, so this never overwrites a table, and adding a map entry leaves the
        // old one in place until the erase.
        model[name] = model[table];
        model.erase(table);
        break;
      }
      case 4: {  // rename the key field
        if (table.empty()) break;
        // Switching between ID and KEY makes sure the new name is not yet used in the table, whose
        // other field is NAME.
        const std::string from = model[table].KeyField, to = from == "ID" ? "KEY" : "ID";
        what = "rename field " + from + " of " + table + " to " + to;
        NewCursor(table)->RenameField(ModelWiden(from), ModelWiden(to));
        model[table].KeyField = to;
        break;
      }
      case 5: {  // delete
        if (table.empty()) break;
        what = "delete " + table;
        NewCursor(table)->DeleteTable(false);
        model.erase(table);
        break;
      }
      case 6: {  // a table that is not there
        const std::string name = freeName();
        if (name.empty()) break;
        what = "refusals for the missing " + name;
        auto c = NewCursor(name);
        // A disk cursor makes table data for the name, and the file says
        // the table is not there.
        const bool disk = GetParam() == TTableKind::Disk;
        // The three calls share one cursor, and the comparison after the step shows that no
        // refusal created or changed a table.
        RaisedZDRError([&] { c->DeleteTable(false); }, disk ? 10780 : 10027);
        RaisedZDRError([&] { c->EmptyTable(); }, disk ? 10797 : 10073);
        RaisedZDRError([&] { c->RenameTable(u"ELSEWHERE"); }, disk ? 10791 : 10151);
        break;
      }
      case 7: {  // through a stream
        if (table.empty()) break;
        if (!streams) {
          what = "reconnect";
          Connect();
          break;
        }
        what = "stream " + table;
        TMemoryStream stream;
        NewCursor(table)->SaveTableToStream(stream, false, 0, 0, 0, false);
        // A row added after the save is gone once the stream is loaded into
        // a memory database; the temporary database loads a new table.
        const TModelTable saved = model[table];
        Append(table, {{nextId, "late"}});
        model[table].Rows.push_back(std::to_string(nextId++) + ":late");
        std::sort(model[table].Rows.begin(), model[table].Rows.end());
        stream.SetPosition(0);
        auto loader = NewCursor("ANY");
        loader->LoadTableFromStream(stream);
        const std::string loaded = Upper(ModelNarrow(loader->TableName));
        if (GetParam() == TTableKind::Memory) {
          EXPECT_EQ(loaded, table);
        }
        else
          EXPECT_TRUE(loaded != table && loaded != "ANY" && !model.count(loaded)) << loaded;
        // If the save held "4:a" and the late row is 5, a memory table goes back to "4:a" alone,
        // while the temporary database now has the old table with both rows and a new one with
        // "4:a".
        model[loaded] = saved;
        break;
      }
      default:
        what = "check";
        break;
    }
    const std::string differences = Differences(model);
    // Stops at the first difference, since the next steps would start from a model that no longer
    // matches.
    ASSERT_EQ(differences, "") << "after step " << step << " (" << what << ") of seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TableMaintenanceModelTest,
                         ::testing::Values(TTableKind::Memory, TTableKind::Temporary, TTableKind::Disk),
                         [](const ::testing::TestParamInfo<TTableKind>& info) {
                           // googletest wants these names unique and made of letters and digits;
                           // they end the test's name, as in EveryStepAgreesWithTheModel/Disk.
                           return info.param == TTableKind::Memory      ? std::string("Memory")
                                  : info.param == TTableKind::Temporary ? std::string("Temporary")
                                                                   : std::string("Disk");
                         });

}  // namespace
