// The MiniBar's "Import Tasks from CSV..." entry, chosen in the bar's menu in the
// program's window on the database a first start makes: the open dialog,
// the import window and the tasks it adds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ShellTestSupport.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/SmallMain.h"
#include "shell/MiniBarMenus.h"
#include "controls/PlixControls.h"
#include "platform/vcl/Menus.h"
#include "shell/TaskCSVImport.h"
#include "tests/support/TestFolder.h"
#include "tools/import/uImportCSVForm.h"

namespace {

// Drives an import from the click on the bar to the rows in the database, through the real
// windows. The fixture builds the data module in a temporary folder; the test writes a
// tab-delimited file, lines up its answers for the menu, the file dialog and the modal windows,
// and then makes the one click that sets them off. The answers must be in place before that click,
// because the dialogs run inside it. What the answers see is kept in locals and checked
// afterwards.
class TaskCSVImportTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
  }
  // The window goes before the data module, and dm is set to null so that later code does not find
  // a stale pointer.
  void TearDown() override {
    delete SmallMain;
    delete dm;
    dm = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  TTestFolder Folder{"taskcsv"};
};

}  // namespace

TEST_F(TaskCSVImportTest, TheEntryImportsAChosenFileIntoTheFirstTasksFolder) {
  auto* window = new TSmallMain(nullptr);
  ASSERT_TRUE(dm->DatabaseOpen());
  const Integer folder = FirstTasksFolderId(*dm);
  ASSERT_GE(folder, 0);
  const Integer before = dm->CountFolderItems("TaskEvents", folder);
  VclTest::RunPostedMessages();

  const std::string file = Folder / "tasks.tsv";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // dialog chooses it.
  std::ofstream(file, std::ios::binary) << "Title\tWhen\r\nFirst\t2024-01-05\r\nSecond\t2024-01-06\r\n";
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& Dialog) {
    EXPECT_EQ(Dialog.Caption(), u"Vellumix  - Import Tasks from File");
    Dialog.ChooseFileType(2);
    Dialog.TypeFileName(UTF8Decode(file));
    Dialog.Accept();
  });
  WideString status;
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* form = dynamic_cast<TImportCSVForm*>(F);
    // A failed ASSERT leaves just this lambda; status then stays empty and the check on it after
    // the click fails too.
    ASSERT_NE(form, nullptr);
    VclTest::RunPostedMessages();
    // The tab-delimited type gave two columns.
    ASSERT_EQ(form->vst->Header()->Columns()->Count(), 2);
    TTBCustomItem* subject = form->FieldItem(1);
    // Queued ahead of the header click, which opens the popup.
    VclTest::AnswerModal([subject](TCustomForm* P) {
      auto* popup = dynamic_cast<TTBPopupWindow*>(P);
      ASSERT_NE(popup, nullptr) << P->ClassName();
      const TRect r = popup->ItemRect(subject);
      VclTest::Click(popup, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    VclTest::Click(form->vst, 5, form->vst->Header()->Height() / 2);
    EXPECT_EQ(form->ClickedColumn(), 0);
    VclTest::Click(form->bSaveQ, 5, 5);
    status = form->lblStatus->Caption();
  });
  // The bar's main menu, "Tools" > "Import Tasks from CSV...".
  const TvFormObj* menu = nullptr;
  for (const auto& obj : window->Layout.Buttons)
    if (obj->Name == u"sbMenu1") menu = obj.get();
  ASSERT_NE(menu, nullptr);
  TMenuItem* chosen = nullptr;
  VclTest::AnswerPopups([&](TPopupMenu* Menu) {
    chosen = TMiniBarMenus::FindItem(Menu->Items(), u"Import Tasks from CSV...");
    return chosen;
  });
  VclTest::Click(window, menu->Left + 4, menu->Top + 4);
  // Drops the callback, which holds a reference to the local chosen.
  VclTest::AnswerPopups(nullptr);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->Parent()->Caption(), u"Tools");
  EXPECT_EQ(status, u"Added 2 records");
  // The file's three lines make two tasks, as the heading line is not a record.
  EXPECT_EQ(dm->CountFolderItems("TaskEvents", folder), before + 2);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}
