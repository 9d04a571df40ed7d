#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/db/Params.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellDatabaseSupport.h"
#include "tests/support/ProgramRun.h"
#include "tools/folders/FolderTools.h"
#include "tools/folders/IconListView.h"
#include "tools/folders/uChooseItemFolderForm.h"
#include "tools/folders/uIconLibForm.h"

namespace fs = std::filesystem;

namespace {

// A PNG's width and height, from its header.
std::pair<int, int> PngSize(const fs::path& File) {
  std::ifstream png(File, std::ios::binary);
  unsigned char header[24] = {};
  png.read(reinterpret_cast<char*>(header), sizeof header);
  auto number = [&](int At) { return header[At] << 24 | header[At + 1] << 16 | header[At + 2] << 8 | header[At + 3]; };
  return {number(16), number(20)};
}

class FolderToolsDatabaseTest : public ShellDatabaseTest {
protected:
  void SetUp() override {
    ShellDatabaseTest::SetUp();
    Install();
  }
  void Install() {
    InstallFolderTools(*dm);
    dm->Dialogs = &Dialogs;
  }
  void BeforeRestart() override {
    if (dm == nullptr) return;
    RemoveFolderTools(*dm);
    dm->Dialogs = nullptr;
  }
  TScriptedDialogs Dialogs;
};

}  // namespace

// A new document's folder made in the chooser, its icon picked from the
// library, both found again after the program started anew.
TEST_F(FolderToolsDatabaseTest, AFolderMadeInTheChooserGetsALibraryIconThatStays) {
  // An icon in the library of the data folder, added through the tool window.
  const std::string ico = Folder / "star.ico";
  ASSERT_EQ(std::system(("convert -size 32x32 xc:orange 'PNG32:" + (Folder / "star.png") + "' && icotool -c -o '" +
                         ico + "' '" + (Folder / "star.png") + "'")
                            .c_str()),
            0);
  {
    TIconLibForm library(nullptr);
    library.Show();
    TVirtualNode* first = library.vst->GetFirst()->Child(0);
    library.vst->SetFocusedNode(first);
    Dialogs.OpenFilesAnswer = std::vector<WideString>{UTF8Decode(ico)};
    library.AddNewIconItem->Click();
    ASSERT_EQ(library.LV->Count(), 1);
    library.Close();
  }

  Integer made = -1;
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* chooser = dynamic_cast<TChooseItemFolderForm*>(Form);
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->PanelItemName->Visible());
    TVirtualNode* top = chooser->vst->GetFirst();
    chooser->vst->SetFocusedNode(top);
    chooser->btnCreateFolder->Click();
    TVirtualNode* node = chooser->vst->FocusedNode();
    chooser->vst->CancelEditNode();
    chooser->vstNewText(node, u"Рецепты");
    made = chooser->SelectedFolderId;
    chooser->edtItemName->SetText(u"Soup");
    chooser->btnOK->Click();
  });
  dm->actAddNewNote->Execute();
  ASSERT_GT(made, 0);

  // The folder's custom icon from the picker, through its own controls.
  TVirtualStringTree tree(nullptr);
  TVirtualNode* node = tree.AddChild(nullptr);
  auto data = std::make_unique<TFolderNodeData>();
  data->id = made;
  data->FolderType = 201;
  tree.SetNodeRecord(node, std::move(data));
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* picker = dynamic_cast<TIconLibForm*>(Form);
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->LV->Count(), 1);
    picker->LV->SelectItem(0, true);
    picker->btnOK->Click();
  });
  dm->SetCustomFolderIcon(&tree, node);

  RestartProgram();
  Install();
  TPlixDBTable& folders = dm->Table("Folders");
  ASSERT_TRUE(folders.Locate("id", Variant(made), {}));
  EXPECT_EQ(UTF8Encode(folders.GetWideString("Name")), "Рецепты");
  EXPECT_EQ(folders.GetInteger("FolderType"), 201);
  EXPECT_EQ(folders.GetInteger("ImageIndex"), 61);
  std::unique_ptr<TStream> blob = folders.CreateBlobStream("customfoldericon", TPlixDBTable::bsRead);
  ASSERT_TRUE(blob);
  blob->SetPosition(0);
  TIcon icon;
  icon.LoadFromStream(*blob);
  EXPECT_EQ(icon.Width(), 32);
  // The document the command made lies in the new folder.
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT Name, FolderType FROM Folders WHERE ParentId = :Parent;");
  query.ParamByName("Parent")->SetAsInteger(made);
  query.Open();
  ASSERT_FALSE(query.GetEof());
  EXPECT_EQ(UTF8Encode(query.GetWideString("Name")), "Soup");
  EXPECT_EQ(query.GetInteger("FolderType"), 202);
}

// The built program: the new-document command opens the chooser with its
// name panel, which the start-up installed.
TEST(FolderToolsProgram, TheChooserOpensInTheRunningProgram) {
  TTestFolder folder("chooserprogram");
  const TProgramRun run = RunProgramOnCommand(folder, "actAddNewNote", "");
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  ASSERT_TRUE(fs::is_regular_file(folder / "bar.png")) << run.Output;
  // The picture is the chooser's: its width and height from the PNG header.
  EXPECT_EQ(PngSize(folder / "bar.png"), (std::pair{400, 430}));
  fs::copy_file(folder / "bar.png", ShotFile("ChooseItemFolderForm-program.png"), fs::copy_options::overwrite_existing);
}

// The built program: the "Icon Library" command opens the library over a
// repository made in the program's data folder.
TEST(FolderToolsProgram, TheIconLibraryOpensInTheRunningProgram) {
  TTestFolder folder("iconlibprogram");
  const std::string picture = ShotFile("IconLibForm-program.png");
  fs::remove(picture);
  const TProgramRun run =
      RunProgramOnCommand(folder, "actLaunchIconLibrary VELLUMIX_SNAPSHOT_WINDOW='" + picture + "'", "");
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(PngSize(picture), (std::pair{760, 520})) << run.Output;
  bool found = false;
  for (const auto& entry : fs::recursive_directory_iterator(run.Folder))
    found = found || entry.path().filename() == "IconRepository.pi4";
  EXPECT_TRUE(found) << "the library made its repository";
}

// The data module's "Icon Library" command shows one tool window over the
// data folder's repository, brought forward again on the next use.
TEST_F(FolderToolsDatabaseTest, TheIconLibraryCommandShowsOneToolWindow) {
  auto shown = [] {
    std::vector<TIconLibForm*> forms;
    for (Integer i = 0; i < Screen->FormCount(); ++i)
      if (auto* form = dynamic_cast<TIconLibForm*>(Screen->Forms(i)); form != nullptr && form->Visible())
        forms.push_back(form);
    return forms;
  };
  dm->actLaunchIconLibrary->Execute();
  dm->actLaunchIconLibrary->Execute();
  ASSERT_EQ(shown().size(), 1u);
  TIconLibForm* form = shown().front();
  EXPECT_FALSE(form->PanelButtons->Visible()) << "no picker bar in tool mode";
  EXPECT_TRUE(fs::is_regular_file(fs::path(dm->Folders().DataFolder) / "IconRepository.pi4"));
  EXPECT_EQ(UTF8Encode(form->vst->Text(form->vst->GetFirst(), 0)), "Icon Library");
  form->CloseItem->Click();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(shown().empty());
  dm->actLaunchIconLibrary->Execute();
  ASSERT_EQ(shown().size(), 1u) << "a new window after the first was closed";
  shown().front()->Close();
  VclTest::RunPostedMessages();
}

// The built program: the "Scratchpad" command opens the window over the
// scratchpad the data module made in the program's data folder.
TEST(ScratchpadProgram, TheScratchpadOpensInTheRunningProgram) {
  TTestFolder folder("scratchpadprogram");
  const std::string picture = ShotFile("ScratchpadForm-program.png");
  fs::remove(picture);
  const TProgramRun run =
      RunProgramOnCommand(folder, "actLaunchScratchpad VELLUMIX_SNAPSHOT_WINDOW='" + picture + "'", "");
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(PngSize(picture), (std::pair{760, 520})) << run.Output;
  bool found = false;
  for (const auto& entry : fs::recursive_directory_iterator(run.Folder))
    found = found || entry.path().filename() == "Scratchpad.ds4";
  EXPECT_TRUE(found) << "the command made the scratchpad";
}
