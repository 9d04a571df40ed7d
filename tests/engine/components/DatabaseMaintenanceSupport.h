// What the tests of compact, repair and settings change share: a database
// file with tables, rows and foreign keys, closed and exclusive as the
// operations want it; a picture of the whole database read back through
// the engine (its settings and every table's columns, indexes, keys and
// rows), by which a file is compared before and after an operation (its
// bytes change with every open, which takes a session slot); the files of
// the test's folder; and the fault hook's steps by name.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZDRTableRestructureSupport.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "platform/rtl/Exception.h"

namespace maintenance_tests {

using namespace restructure_tests;
using TStep = TZDRDatabase::TMaintenanceStep;

inline const char* StepName(TStep Step) {
  switch (Step) {
    case TStep::OpenDatabase: return "OpenDatabase";
    case TStep::CreateNewDatabase: return "CreateNewDatabase";
    case TStep::ReadTableNames: return "ReadTableNames";
    case TStep::OpenNewDatabase: return "OpenNewDatabase";
    case TStep::CopyTable: return "CopyTable";
    case TStep::AddForeignKey: return "AddForeignKey";
    case TStep::CloseNewDatabase: return "CloseNewDatabase";
    case TStep::CloseDatabase: return "CloseDatabase";
    case TStep::ReplaceFile: return "ReplaceFile";
  }
  return "?";
}

class MaintenanceTest : public RestructureTest {
protected:
  // PARENT (ID primary, NAME, NOTE memo, COUNTER auto-increment) with three
  // rows; CHILD points at it with a restricting key, ORDERS with a
  // cascading one; EMPTY has no rows.
  void MakeScene() {
    Make(u"PARENT",
         {{u"ID", aftInteger, 0, true}, {u"NAME", aftVarchar, 20}, {u"NOTE", aftMemo}, {u"COUNTER", aftAutoIncInteger}},
         "ID");
    Make(u"CHILD", {{u"ID", aftInteger, 0, true}, {u"PARENT_ID", aftInteger}}, "ID",
         {{u"FK_CHILD_PARENT", u"PARENT_ID", u"PARENT"}});
    Make(u"ORDERS", {{u"ID", aftInteger, 0, true}, {u"PARENT_ID", aftInteger}}, "ID",
         {{u"FK_ORDERS_PARENT", u"PARENT_ID", u"PARENT", raCascade}});
    Make(u"EMPTY", {{u"ID", aftInteger}}, "");
    Insert(u"PARENT", {{{"ID", "1"}, {"NAME", "a"}, {"NOTE", std::string(3000, 'n')}},
                       {{"ID", "2"}, {"NAME", "b"}},
                       {{"ID", "3"}, {"NAME", "c"}, {"NOTE", "short"}}});
    Insert(u"CHILD", {{{"ID", "10"}, {"PARENT_ID", "1"}}, {{"ID", "11"}, {"PARENT_ID", "2"}}});
    Insert(u"ORDERS", {{{"ID", "20"}, {"PARENT_ID", "1"}}, {{"ID", "21"}, {"PARENT_ID", "3"}}});
  }

  // Closed and exclusive, as the operations want it.
  void Ready() {
    Tables.clear();
    Db->Disconnect();
    Db->SetExclusive(true);
  }

  // The settings of the file and every table, read through the component,
  // which is closed again afterwards with Exclusive as it was.
  AnsiString DatabasePicture() {
    const bool exclusive = Db->Exclusive();
    Db->SetExclusive(false);
    Db->Open();
    AnsiString picture = "page " + IntToStr(static_cast<Integer>(Db->Options().PageSize())) + " extent " +
                         IntToStr(Db->Options().ExtentPageCount()) + " sessions " +
                         IntToStr(static_cast<Integer>(Db->Options().MaxSessionCount())) + " crypto " +
                         IntToStr(Db->CryptoParams().CryptoAlgorithm()) + "/" +
                         IntToStr(Db->CryptoParams().CryptoMode()) + "\n";
    TZDRWideStringList names(0, 10, 100);
    Db->GetWideTableNames(&names);
    std::vector<AnsiString> tables;
    for (Integer i = 0; i < names.Count(); ++i)
      tables.push_back(WideToAnsi(names.Get(i)) + ": " + Picture(names.Get(i)));
    picture += Join(tables, "\n");
    Tables.clear();
    Db->Disconnect();
    Db->SetExclusive(exclusive);
    return picture;
  }

  std::vector<std::string> Files() const { return FolderNames(Folder); }

  // The one file the operation made beside the database, "" when none.
  std::string NewFileBeside() const {
    std::string found;
    for (const std::string& name : Files())
      if (name.rfind("ZDR", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp") {
        EXPECT_TRUE(found.empty()) << "two new files: " << found << ", " << name;
        found = name;
      }
    return found;
  }

  static unsigned ModeOf(const std::string& File) {
    std::error_code failed;
    const auto mode = std::filesystem::status(File, failed).permissions();
    EXPECT_FALSE(failed) << File;
    return static_cast<unsigned>(mode) & 07777;
  }

  // Progress reports as "operation:value", and the handler that records
  // them, setting Abort at the report of index AbortAt (-1: never).
  std::vector<std::string> Reports;
  Integer AbortAt = -1;
  void RecordProgress() {
    Db->OnProgress = [this](TObject* Sender, Double Progress, TZDRDatabaseOperation Operation, bool& Abort) {
      EXPECT_EQ(Sender, Db.get());
      EXPECT_FALSE(Abort);
      char text[32];
      std::snprintf(text, sizeof text, "%d:%g", static_cast<int>(Operation), Progress);
      Reports.push_back(text);
      if (static_cast<Integer>(Reports.size()) - 1 == AbortAt) Abort = true;
    };
  }
};

}  // namespace maintenance_tests
