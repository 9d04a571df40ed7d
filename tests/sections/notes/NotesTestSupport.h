// What the notes tests share: the window layer in test mode, a data module
// on a folder of the test (with the settings' defaults), a program folder
// with a database copied from the build's template, and small documents.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "controls/PlixControls.h"
#include "datamodule/AppFolders.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVEdit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"
#include "sections/notes/uBaseRichEditForm.h"
#include "tests/support/TestFolder.h"

namespace notes_test {

inline std::string ShotFile(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out =
      dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "notes-screenshots";
  std::filesystem::create_directories(out);
  return (out / Name).string();
}

inline std::string RunCommand(const std::string& Command) {
  std::string out;
  if (FILE* p = popen(Command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

inline void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

inline AnsiString StreamBytes(TStream& Stream) {
  AnsiString bytes(static_cast<std::size_t>(Stream.GetSize()), '\0');
  Stream.SetPosition(0);
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return bytes;
}

// The plain text of an editor's document, paragraphs joined by "|".
inline std::string Paragraphs(TCustomRichViewEdit& Edit) {
  std::string out;
  TCustomRVData& data = Edit.RVData();
  for (Integer i = 0; i < data.ItemCount(); ++i) {
    if (i > 0 && data.IsParaStart(i)) out += "|";
    if (data.GetItem(i).IsText()) out += UTF8Encode(data.GetItemTextW(i));
  }
  return out;
}

// The window layer in test mode and a data module on a folder of the test,
// without a database.
class NotesTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    std::filesystem::create_directories(Folder / "System");
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->Settings.SetDefaults(dm->Folders());
  }
  void TearDown() override {
    VclTest::RunPostedMessages();
    delete dm;
    dm = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    SetThemeColor(clBtnFace);
    VclTest::End();
  }
  TTestFolder Folder{"notes"};
};

}  // namespace notes_test
