// The program's data module on a fresh database of the schema (a copy of
// the template new databases are made from), signed in as the built-in
// administrator, for the shell's dialogs that read and write it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ShellTestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/TestSupport.h"

class ShellDatabaseTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    DatabaseFile = UTF8Decode(Folder / "Items.vxm");
    std::filesystem::copy_file(Folder / "System/Defaults.ds4", Folder / "Items.vxm");
    OpenDatabase();
  }
  void TearDown() override {
    BeforeRestart();
    delete dm;
    dm = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  // What a test lets go of before the data module ends.
  virtual void BeforeRestart() {}
  void OpenDatabase() {
    dm->Settings.CurrentDatabaseFileName = DatabaseFile;
    ASSERT_TRUE(dm->OpenDatabaseByName(DatabaseFile));
    ASSERT_TRUE(dm->SignInState().SignedIn);
  }
  // Ends the data module as the program does and starts it again on the
  // same folder and database.
  void RestartProgram() {
    BeforeRestart();
    delete dm;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->DataModuleCreate();
    OpenDatabase();
  }
  // Appends a row to the data module's table object of that name.
  template <class Fill>
  Integer AddRow(const char* Table, Fill&& Set) {
    TPlixDBTable& table = dm->Table(Table);
    table.Append();
    Set(table);
    table.Post();
    return table.GetInteger("id");
  }
  TTestFolder Folder{"shelldb"};
  WideString DatabaseFile;
};

// One such database for all the tests of a suite, which is made once: each
// test's rows (added through AddRow or Track) are deleted after it and the
// sign-in it changed is restored.
class SharedShellDatabaseTest : public ShellTest {
protected:
  static void TearDownTestSuite() {
    VclTest::Begin();
    delete Shared;
    Shared = nullptr;
    dm = nullptr;
    VclTest::End();
    unsetenv("XDG_CONFIG_HOME");
    delete SharedFolder;
    SharedFolder = nullptr;
  }
  void SetUp() override {
    ShellTest::SetUp();
    if (Shared == nullptr) {
      SharedFolder = new TTestFolder("shelldbshared");
      MakeProgramDataModule(*SharedFolder);
      const WideString file = UTF8Decode(*SharedFolder / "Shared.vxm");
      std::filesystem::copy_file(*SharedFolder / "System/Defaults.ds4", *SharedFolder / "Shared.vxm");
      dm->Settings.CurrentDatabaseFileName = file;
      ASSERT_TRUE(dm->OpenDatabaseByName(file));
      Shared = dm;
    }
    dm = Shared;
    SavedSignIn = dm->SignInState();
  }
  void TearDown() override {
    for (auto it = Added.rbegin(); it != Added.rend(); ++it)
      dm->Table(it->first.c_str()).LocateAndDelete("id", Variant(it->second), {});
    Added.clear();
    dm->SignInState() = SavedSignIn;
    ShellTest::TearDown();
  }
  template <class Fill>
  Integer AddRow(const char* Table, Fill&& Set) {
    TPlixDBTable& table = dm->Table(Table);
    table.Append();
    Set(table);
    table.Post();
    return Track(Table, table.GetInteger("id"));
  }
  // A row the test made otherwise, deleted after it.
  Integer Track(const char* Table, Integer Id) {
    Added.emplace_back(Table, Id);
    return Id;
  }
  inline static Tdm* Shared = nullptr;
  inline static TTestFolder* SharedFolder = nullptr;
  TSignInState SavedSignIn;
  std::vector<std::pair<std::string, Integer>> Added;
};
