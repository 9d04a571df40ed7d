// A data module on a copy of the template of new databases, a folder to
// import into, and the full-text hooks recorded, for the import's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ImportTestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Variant.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tools/import/CSVImportSink.h"

// Gives each import test a data module connected to its own copy of the template, with missing
// columns added and one folder to import into. Two hooks are set to recorders, so marked tables
// collect in Marked and indexed records in Indexed, in call order. A test can write its file with
// PythonFile, describe the destination with Target, and check the outcome through Row, FolderItems
// and IndexedIds.
class CSVImportFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test runs
    // without a database.
    ASSERT_FALSE(DefaultsTemplate().empty()) << "the build made no template of new databases";
    MainFile = Under.CopyOfTemplate("main.vxm");
    Under.ConnectWithoutActivation(MainFile);
    Under.Dm.AddMissingColumns();
    Dm().Settings.IndexBuildMode = 1;
    Dm().Hooks.MarkTableChanged = [this](const AnsiString& Table, TDateTime) { Marked.push_back(Table); };
    // An import adds records and must not report one as already existing; such a call fails the
    // test but is still recorded.
    Dm().Hooks.IndexRecordText = [this](const AnsiString& Table, Integer Id, bool Existing) {
      EXPECT_FALSE(Existing);
      Indexed.emplace_back(Table, Id);
    };
    FolderId = NewFolder(u"Imported");
  }

  Tdm& Dm() { return Under.Dm; }

  Integer NewFolder(const WideString& Name) {
    TPlixDBTable& folders = Dm().Table("Folders");
    folders.Append();
    folders.SetWideString("Name", Name);
    folders.SetInteger("NumOfItems", 0);
    folders.Post();
    return static_cast<Integer>(folders.GetLastAutoInc("id"));
  }
  Integer FolderItems(Integer Id) {
    TPlixDBTable& folders = Dm().Table("Folders");
    EXPECT_TRUE(folders.Locate("id", Variant(Id), {}));
    return folders.GetInteger("NumOfItems");
  }
  // The row of that id made current.
  TPlixDBTable& Row(const AnsiString& Table, Integer Id) {
    TPlixDBTable& table = Dm().Table(Table);
    EXPECT_TRUE(table.Locate("id", Variant(Id), {})) << Table << " " << Id;
    return table;
  }
  // The ids the import indexed, in order.
  std::vector<Integer> IndexedIds() const {
    std::vector<Integer> ids;
    for (const auto& entry : Indexed) ids.push_back(entry.second);
    return ids;
  }

  // Checking that Python's own reader returns Rows keeps a badly written file from being taken for
  // an import error.
  std::string PythonFile(const std::string& Name, const TCsvRows& Rows, const TPythonCsv& Options = {}) {
    const std::string file = Under.Folder / Name;
    EXPECT_EQ(WriteByPython(file, Rows, Options), Rows);
    return file;
  }

  TCSVImportTarget Target(const AnsiString& Table, std::vector<TCSVDeclaredField> Fields, std::vector<Integer> Tags) {
    TCSVImportTarget target;
    target.TableName = Table;
    target.FolderId = FolderId;
    target.Fields = std::move(Fields);
    target.ColumnTags = std::move(Tags);
    return target;
  }

  TDataModuleUnderTest Under;
  WideString MainFile;
  Integer FolderId = 0;
  std::vector<AnsiString> Marked;
  std::vector<std::pair<AnsiString, Integer>> Indexed;
};
