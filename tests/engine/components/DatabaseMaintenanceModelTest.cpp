// Random work on a database file (tables made and dropped, rows added and
// deleted, some tables pointing at others by restricting or cascading
// keys) with a compact, repair, record-level repair or settings change after
// each piece of it, each operation at random aborted by its progress handler
// or failed at a random step, checked against a model of the tables, their
// rows and keys and the file's settings, read back through the engine.
//
// VX_DBM_MODEL_SEED replays a run, VX_DBM_MODEL_ROUNDS sets its length
// (scripts/fuzz database-maintenance runs long ones with new seeds).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "DatabaseMaintenanceSupport.h"
#include "engine/components/ZDRTable.h"
#include "tests/support/EnvNumber.h"

namespace {

using namespace maintenance_tests;

struct TRowModel {
  std::optional<std::string> Name;
  std::optional<std::string> Note;
  std::optional<int> ParentId;
};

struct TTableModel {
  WideString Name;
  bool HasNote = false;
  // The table the key PARENT_ID points at ('' for none) and its delete rule.
  WideString Parent;
  Byte DeleteAction = raRestrict;
  std::map<int, TRowModel> Rows;
  AnsiString KeyName() const { return "FK_" + WideToAnsi(Name) + "_" + WideToAnsi(Parent); }
};

struct TSettingsModel {
  Cardinal PageSize = 4096;
  Word ExtentPageCount = 8;
  Cardinal MaxSessionCount = EngineDefaultMaxSessionCount;
  TZDRCryptoAlgorithm Algorithm = craNone;
  TZDRCryptoMode Mode = acmCBC;
  AnsiString Password;
};

class DatabaseMaintenanceModelTest : public MaintenanceTest {
protected:
  std::mt19937 Random;
  std::vector<TTableModel> Model;
  TSettingsModel Settings;
  int NextTable = 0;

  int Draw(int From, int To) { return std::uniform_int_distribution<int>(From, To)(Random); }
  bool Chance(int Percent) { return Draw(1, 100) <= Percent; }

  TTableModel* Find(const WideString& Name) {
    for (TTableModel& t : Model)
      if (t.Name == Name) return &t;
    return nullptr;
  }

  // ---- random work on the database, mirrored in the model ----

  void MakeTable() {
    TTableModel table;
    table.Name = AnsiToWide("T" + IntToStr(NextTable++));
    table.HasNote = Chance(40);
    std::vector<const TTableModel*> parents;
    for (const TTableModel& t : Model)
      if (t.Parent.empty()) parents.push_back(&t);
    std::vector<TKey> keys;
    if (!parents.empty() && Chance(60)) {
      table.Parent = parents[static_cast<size_t>(Draw(0, static_cast<int>(parents.size()) - 1))]->Name;
      table.DeleteAction = Chance(50) ? raCascade : raRestrict;
      keys.push_back({AnsiToWide(table.KeyName()), u"PARENT_ID", table.Parent, table.DeleteAction});
    }
    std::vector<TColumn> columns = {{u"ID", aftInteger, 0, true}, {u"NAME", aftVarchar, 30}};
    if (table.HasNote) columns.push_back({u"NOTE", aftMemo});
    if (!table.Parent.empty()) columns.push_back({u"PARENT_ID", aftInteger});
    Make(table.Name, columns, "ID", keys);
    if (!table.Parent.empty()) KeyColumn[table.Name] = true;
    Model.push_back(table);
  }

  void AddRows(TTableModel& Table) {
    const TTableModel* parent = Table.Parent.empty() ? nullptr : Find(Table.Parent);
    std::vector<TRow> rows;
    for (int n = Draw(1, 6); n > 0; --n) {
      int id = Draw(0, 999);
      while (Table.Rows.count(id) != 0) id = Draw(0, 999);
      TRowModel row;
      TRow values = {{"ID", IntToStr(id)}};
      if (Chance(80)) {
        row.Name = "n" + std::to_string(Draw(0, 99999));
        values.push_back({"NAME", *row.Name});
      }
      if (Table.HasNote && Chance(60)) {
        // Long ones go to BLOB pages of their own.
        row.Note = std::string(static_cast<size_t>(Draw(1, 6000)), static_cast<char>('a' + Draw(0, 25)));
        values.push_back({"NOTE", *row.Note});
      }
      if (parent != nullptr && !parent->Rows.empty() && Chance(70)) {
        auto it = parent->Rows.begin();
        std::advance(it, Draw(0, static_cast<int>(parent->Rows.size()) - 1));
        row.ParentId = it->first;
        values.push_back({"PARENT_ID", IntToStr(it->first)});
      }
      Table.Rows[id] = row;
      rows.push_back(values);
    }
    Insert(Table.Name, rows);
  }

  void DeleteRow(TTableModel& Table) {
    if (Table.Rows.empty()) return;
    auto it = Table.Rows.begin();
    std::advance(it, Draw(0, static_cast<int>(Table.Rows.size()) - 1));
    const int id = it->first;
    bool refused = false;
    for (const TTableModel& child : Model)
      if (child.Parent == Table.Name && child.DeleteAction == raRestrict)
        for (const auto& [childId, row] : child.Rows) refused = refused || row.ParentId == id;
    EXPECT_EQ(Deletes(Table.Name, id), !refused) << WideToAnsi(Table.Name) << " " << id;
    if (refused) return;
    Table.Rows.erase(id);
    for (TTableModel& child : Model) {
      if (child.Parent != Table.Name) continue;
      for (auto row = child.Rows.begin(); row != child.Rows.end();)
        row = row->second.ParentId == id ? child.Rows.erase(row) : std::next(row);
    }
  }

  void DropTable(size_t Index) {
    const WideString name = Model[Index].Name;
    TZDRTable& table = NewTable(name);
    table.DeleteTable(true);
    Forget(table);
    Model.erase(Model.begin() + static_cast<std::ptrdiff_t>(Index));
    // The keys that pointed at it go with it; the rows stay.
    for (TTableModel& t : Model)
      if (t.Parent == name) t.Parent.clear();
  }

  void Work() {
    Db->SetExclusive(false);
    for (int n = Draw(1, 4); n > 0; --n) {
      const int what = Draw(0, 9);
      if (Model.empty() || (what == 0 && Model.size() < 5)) {
        MakeTable();
      } else if (what == 1 && Model.size() > 1) {
        DropTable(static_cast<size_t>(Draw(0, static_cast<int>(Model.size()) - 1)));
      } else if (what <= 3) {
        DeleteRow(Model[static_cast<size_t>(Draw(0, static_cast<int>(Model.size()) - 1))]);
      } else {
        AddRows(Model[static_cast<size_t>(Draw(0, static_cast<int>(Model.size()) - 1))]);
      }
    }
    Ready();
  }

  // ---- the operation ----

  enum class TKind { Compact, Repair, DeepRepair, Settings };

  void Operate() {
    const auto kind = static_cast<TKind>(Draw(0, 3));
    // The settings a change asks for.
    TSettingsModel wanted = Settings;
    TZDROptionsEditor options;
    TZDRCryptoParamsEditor crypto;
    bool newOptions = false, newCrypto = false;
    if (kind == TKind::Settings) {
      newOptions = Chance(60);
      newCrypto = !newOptions || Chance(40);
      if (newOptions) {
        const Cardinal sizes[] = {1024, 2048, 4096, 8192, 16384};
        // 16 pages do not divide the pages of an allocation map: the new
        // file cannot be made, and the change fails.
        const Word extents[] = {4, 8, 16};
        wanted.PageSize = sizes[Draw(0, 4)];
        wanted.ExtentPageCount = extents[Draw(0, 2)];
        wanted.MaxSessionCount = Chance(50) ? 50 : EngineDefaultMaxSessionCount;
        options.SetPageSize(wanted.PageSize);
        options.SetExtentPageCount(wanted.ExtentPageCount);
        options.SetMaxSessionCount(wanted.MaxSessionCount);
      }
      if (newCrypto) {
        const int choice = Draw(0, 2);
        wanted.Algorithm = choice == 0 ? craNone : choice == 1 ? craRijndael_128 : craBlowfish;
        wanted.Mode = choice == 2 ? acmCFB : acmCBC;
        wanted.Password = choice == 0 ? AnsiString() : "pw" + IntToStr(Draw(0, 999));
        crypto.SetCryptoAlgorithm(wanted.Algorithm);
        crypto.SetCryptoMode(wanted.Mode);
        crypto.SetPassword(wanted.Password);
      }
    }
    // At random an abort at one report or a failure at one step.
    const Integer tables = static_cast<Integer>(Model.size());
    Reports.clear();
    AbortAt = Chance(15) ? Draw(0, tables + 2) : -1;
    RecordProgress();
    const int failAt = Chance(35) ? Draw(0, 16) : -1;
    int seen = 0;
    std::optional<TStep> failed;
    Db->MaintenanceFaultHook = [&](TStep Step) {
      if (seen++ == failAt && !failed) {
        failed = Step;
        throw Exception("injected fault");
      }
    };
    const bool repair = kind == TKind::Repair || kind == TKind::DeepRepair;
    bool result = false, raised = false;
    AnsiString log;
    try {
      switch (kind) {
        case TKind::Compact:
          Db->CompactDatabase();
          result = true;
          break;
        case TKind::Repair:
        case TKind::DeepRepair:
          result = Db->RepairDatabase(log, kind == TKind::DeepRepair);
          break;
        case TKind::Settings:
          result = Db->ChangeDatabaseSettings(newOptions ? &options : nullptr, newCrypto ? &crypto : nullptr);
          break;
      }
    } catch (const EZDRException& e) {
      raised = true;
      EXPECT_EQ(kind, TKind::Compact) << e.Message();
      EXPECT_EQ(e.NativeError, 10739);
    } catch (const Exception& e) {
      raised = true;
      EXPECT_EQ(failed, TStep::ReplaceFile) << e.Message();
    }
    Db->MaintenanceFaultHook = nullptr;
    EXPECT_FALSE(Db->Connected());
    // The report of index tables + 1 is the last, whose Abort is not heard.
    const bool aborted = AbortAt >= 0 && AbortAt <= tables && static_cast<Integer>(Reports.size()) > AbortAt;
    const bool succeeded = !failed && !aborted && wanted.ExtentPageCount != 16;
    EXPECT_EQ(result, succeeded) << log;
    EXPECT_EQ(raised, !succeeded && (kind == TKind::Compact || failed == TStep::ReplaceFile)) << log;
    if (succeeded) {
      EXPECT_EQ(log, "");
      Settings = wanted;
    }
    // A repair that lost a table or key to the fault keeps its copy beside.
    const bool copyKept = repair && !aborted && (failed == TStep::CopyTable || failed == TStep::AddForeignKey);
    const std::string copy = NewFileBeside();
    EXPECT_EQ(!copy.empty(), copyKept) << log;
    if (!copy.empty()) std::filesystem::remove(Folder / copy);
  }

  // ---- reading back ----

  AnsiString ExpectedRows(const TTableModel& Table) const {
    std::vector<AnsiString> rows;
    for (const auto& [id, row] : Table.Rows) {
      AnsiString text = IntToStr(id) + "," + (row.Name ? AnsiString(*row.Name) : AnsiString("-"));
      if (Table.HasNote) text += "," + (row.Note ? AnsiString(*row.Note) : AnsiString("-"));
      // A dropped key leaves its column.
      if (!Table.Parent.empty() || HadKey(Table))
        text += "," + (row.ParentId ? IntToStr(*row.ParentId) : AnsiString("-"));
      rows.push_back(text);
    }
    return Join(rows);
  }
  bool HadKey(const TTableModel& Table) const { return KeyColumn.count(Table.Name) != 0; }
  // The tables made with a PARENT_ID column.
  std::map<WideString, bool> KeyColumn;

  void Check() {
    SCOPED_TRACE("checking the file read back");
    EXPECT_EQ(Files(), std::vector<std::string>{"db.vxm"});
    Db->SetExclusive(false);
    Db->CryptoParams().SetPassword(Settings.Password);
    Db->Open();
    EXPECT_EQ(Db->Options().PageSize(), Settings.PageSize);
    EXPECT_EQ(Db->Options().ExtentPageCount(), Settings.ExtentPageCount);
    EXPECT_EQ(Db->Options().MaxSessionCount(), Settings.MaxSessionCount);
    EXPECT_EQ(Db->CryptoParams().CryptoAlgorithm(), Settings.Algorithm);
    if (Settings.Algorithm != craNone) {
      EXPECT_EQ(Db->CryptoParams().CryptoMode(), Settings.Mode);
    }
    EXPECT_EQ(Db->IsDatabaseEncrypted(), Settings.Algorithm != craNone);
    std::vector<AnsiString> names;
    for (const TTableModel& t : Model) names.push_back(WideToAnsi(t.Name));
    EXPECT_EQ(TableList(), Join(names, ","));
    for (const TTableModel& t : Model) {
      SCOPED_TRACE(WideToAnsi(t.Name));
      EXPECT_EQ(Rows(t.Name), ExpectedRows(t));
      TZDRTable& table = NewTable(t.Name);
      table.Open();
      std::vector<AnsiString> keys;
      for (Integer i = 0; i < table.ForeignKeyDefs().GetCount(); ++i)
        keys.push_back(WideToAnsi(table.ForeignKeyDefs().GetItem(i)->Name));
      table.Close();
      Forget(table);
      EXPECT_EQ(Join(keys, ","), t.Parent.empty() ? AnsiString() : t.KeyName());
    }
    Ready();
  }
};

TEST_F(DatabaseMaintenanceModelTest, RandomWorkAndMaintenanceAgainstAModel) {
  const unsigned long seed = EnvNumber("VX_DBM_MODEL_SEED", 20261231);
  const unsigned long rounds = EnvNumber("VX_DBM_MODEL_ROUNDS", 30);
  std::printf("database maintenance model: %lu rounds, seed %lu\n", rounds, seed);
  Random.seed(static_cast<std::mt19937::result_type>(seed));
  Ready();
  for (unsigned long round = 0; round < rounds && !HasFatalFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(seed));
    Work();
    Operate();
    Check();
    if (HasFailure()) break;
  }
}

}  // namespace
