/*
 * Runs the modal folder dialog on a small directory tree made for the test and checks both the
 * returned answer and the folder it hands back. One WideString serves as start folder and as
 * result, so a test can pass the outcome of one run into the next. The handler for the dialog is
 * registered before the dialog opens, because the call blocks until the dialog is closed. The last
 * test reaches the same dialog through the data module's command and reads the link it leaves in
 * the database.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "controls/PlixControls.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/shellviews/VirtualExplorerTreeview.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"
#include "tools/dialogs/ToolDialogWindows.h"
#include "tools/dialogs/uSelDiskFolderForm.h"

namespace fs = std::filesystem;

namespace {

// Provides the folders tree/alpha/inner and tree/beta under a temporary folder. They are made anew
// for each test, so a test may add or rename folders in them.
class SelDiskFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    fs::create_directories(Folder / "tree/alpha/inner");
    fs::create_directories(Folder / "tree/beta");
  }
  void TearDown() override { VclTest::End(); }

  // Runs the dialog, answering it with Answer once it shows.
  bool Run(const std::string& Prompt, const std::string& Caption, WideString& Chosen,
           std::function<void(TSelDiskFolderForm&)> Answer) {
    Integer answered = 0;
    // Capturing by reference is sound because SelectDiskFolder returns only after the dialog has
    // closed, while the locals of Run are still alive.
    VclTest::AnswerModal([&](TCustomForm* Form) {
      auto* dialog = dynamic_cast<TSelDiskFolderForm*>(Form);
      ASSERT_NE(dialog, nullptr);
      ++answered;
      Answer(*dialog);
    });
    const bool result = SelectDiskFolder(UTF8Decode(Prompt), UTF8Decode(Caption), Chosen);
    // Catches a dialog that never opened, in which case the checks in Answer would not have run at
    // all.
    EXPECT_EQ(answered, 1);
    return result;
  }
  std::string Tree() const { return Folder / "tree"; }

  TTestFolder Folder{"seldiskfolder"};
};

}  // namespace

TEST_F(SelDiskFolderTest, ShowsThePromptAndReturnsTheChosenFolder) {
  WideString folder = UTF8Decode(Tree() + "/alpha");
  // The caption is a path here, which checks that the title bar shows the text as it was passed
  // in.
  const bool ok = Run("Choose a folder to archive", Tree() + "/alpha", folder, [&](TSelDiskFolderForm& Dialog) {
    EXPECT_EQ(UTF8Encode(Dialog.MessageLabel->Caption()), "Choose a folder to archive");
    EXPECT_EQ(UTF8Encode(Dialog.Caption()), Tree() + "/alpha");
    EXPECT_EQ(Dialog.VirtualExplorerTreeview1->RootFolder(), rfDrives);
    // The tree opens with the start folder already selected, although its roots are the drives.
    EXPECT_EQ(Dialog.VirtualExplorerTreeview1->SelectedPath(), Tree() + "/alpha");
    EXPECT_TRUE(Dialog.btnOK->Default());
    EXPECT_TRUE(Dialog.btnCancel->Cancel());
    const char* dir = std::getenv("VX_SCREENSHOTS");
    ASSERT_NE(dir, nullptr);
    fs::create_directories(dir);
    EXPECT_EQ(caption_fit::Clipped(&Dialog), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(&Dialog), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(&Dialog, std::string(dir) + "/SelectFolder.png"));
    // Down to the first child folder, then OK.
    Dialog.VirtualExplorerTreeview1->Expand(Dialog.VirtualExplorerTreeview1->FocusedNode());
    // Works because alpha has just been expanded: the next visible row is then its child inner.
    // With alpha collapsed the key would move on to its sibling beta.
    VclTest::Key(Dialog.VirtualExplorerTreeview1, VK_DOWN);
    EXPECT_EQ(Dialog.VirtualExplorerTreeview1->SelectedPath(), Tree() + "/alpha/inner");
    Dialog.btnOK->Click();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(UTF8Encode(folder), Tree() + "/alpha/inner");
}

// The runs share the variable folder and depend on their order: it stays beta through the
// cancelled runs and the plain Enter, becomes empty in the run without a focus, and so starts the
// last run with no folder.
TEST_F(SelDiskFolderTest, CancelEscapeEnterAndNoFocusedFolder) {
  // Cancel keeps the folder; an empty caption leaves the title bar empty.
  WideString folder = UTF8Decode(Tree() + "/beta");
  EXPECT_FALSE(Run("Choose a folder to store the encrypted files in", "", folder, [](TSelDiskFolderForm& Dialog) {
    EXPECT_EQ(Dialog.Caption(), u"");
    Dialog.btnCancel->Click();
  }));
  EXPECT_EQ(UTF8Encode(folder), Tree() + "/beta");
  // Escape in the tree cancels, Enter accepts, and the tree sees neither.
  EXPECT_FALSE(Run("p", "", folder, [](TSelDiskFolderForm& Dialog) {
    VclTest::Key(Dialog.VirtualExplorerTreeview1, VK_ESCAPE);
  }));
  EXPECT_EQ(UTF8Encode(folder), Tree() + "/beta");
  // Enter without moving in the tree accepts the start folder, so the result equals what was
  // passed in.
  EXPECT_TRUE(Run("p", "", folder, [](TSelDiskFolderForm& Dialog) {
    VclTest::Key(Dialog.VirtualExplorerTreeview1, VK_RETURN);
  }));
  EXPECT_EQ(UTF8Encode(folder), Tree() + "/beta");
  // With no folder focused, Enter still accepts, and the folder is empty.
  EXPECT_TRUE(Run("p", "", folder, [](TSelDiskFolderForm& Dialog) {
    Dialog.VirtualExplorerTreeview1->SetFocusedNode(nullptr);
    VclTest::Key(Dialog.VirtualExplorerTreeview1, VK_RETURN);
  }));
  // The dialog was accepted, so the earlier value is overwritten with an empty one and not kept as
  // after Cancel.
  EXPECT_EQ(folder, u"");
  // Without a start folder the dialog opens at the roots.
  EXPECT_TRUE(Run("p", "", folder, [](TSelDiskFolderForm& Dialog) {
    EXPECT_GE(Dialog.VirtualExplorerTreeview1->RootCount(), 2);
    EXPECT_EQ(Dialog.VirtualExplorerTreeview1->Root(0)->Path, "/");
    Dialog.btnOK->Click();
  }));
}

TEST_F(SelDiskFolderTest, NewFolderIsMadeUnderTheFocusedOneAndOpenedForItsName) {
  WideString folder = UTF8Decode(Tree() + "/beta");
  EXPECT_TRUE(Run("p", "c", folder, [&](TSelDiskFolderForm& Dialog) {
    Dialog.btnNewFolder->Click();
    // The directory exists on disk as soon as the button is clicked, under a default name and
    // before the edit of that name has ended.
    EXPECT_TRUE(fs::is_directory(Tree() + "/beta/New Folder"));
    EXPECT_TRUE(Dialog.VirtualExplorerTreeview1->IsEditing());
    // Enter while the name is edited ends the edit, not the dialog.
    Dialog.VirtualExplorerTreeview1->Editor()->SetText(u"Archive");
    Dialog.VirtualExplorerTreeview1->EndEditNode(true);
    // Ending the edit renames the directory itself and not just the text in the tree.
    EXPECT_TRUE(fs::is_directory(Tree() + "/beta/Archive"));
    Dialog.btnOK->Click();
  }));
  // The new folder stays focused after its renaming, so OK returns it under the final name.
  EXPECT_EQ(UTF8Encode(folder), Tree() + "/beta/Archive");
  // Without a focused folder "New Folder" makes nothing.
  EXPECT_FALSE(Run("p", "c", folder, [&](TSelDiskFolderForm& Dialog) {
    Dialog.VirtualExplorerTreeview1->SetFocusedNode(nullptr);
    // With no focus there is no parent to create the folder in, so no name editor opens either.
    Dialog.btnNewFolder->Click();
    EXPECT_FALSE(Dialog.VirtualExplorerTreeview1->IsEditing());
    Dialog.btnCancel->Click();
  }));
}

namespace {

// The program's dialogs as far as the folder command asks them: the data
// module's own disk-folder dialog, which is the registered one.
class TFolderDialogs : public TScriptedDialogs {
public:
  bool SelectDiskFolder(const WideString& Prompt, WideString& Folder) override {
    // The qualified call goes straight to the base implementation. It bypasses whatever the
    // scripted class in between would answer, so the real dialog opens.
    return TDataModuleDialogs::SelectDiskFolder(Prompt, Folder);
  }
};

}  // namespace

// "Add Link to Disk Folder..." on a real database: the folder chosen in the
// dialog becomes a folder link of the current item, still there once the
// database is opened again.
TEST_F(SelDiskFolderTest, AddLinkToDiskFolderRecordsTheChosenFolder) {
  ASSERT_FALSE(DefaultsTemplate().empty()) << "the build made no template of new databases";
  // Must precede the command, because the data module's own dialog method reaches the window
  // through this registration.
  RegisterToolDialogWindows();
  // Declared before the data module holder, so it is destroyed after it: the pointer set below
  // stays valid for as long as the data module can use it.
  TFolderDialogs dialogs;
  TDataModuleUnderTest under;
  const WideString file = under.CopyOfTemplate("links.vxm");
  under.ConnectWithoutActivation(file);
  under.SignInAsAdministrator();
  under.Dm.Dialogs = &dialogs;
  under.Dm.CurrentSection = 2;
  // The link is made from the current item. Section 2 and contact 8 are what the stored row is
  // checked against at the end, as FromIdType 2000 and FromId 8.
  under.Dm.DatabaseState.CurrentContactID = 8;
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* dialog = dynamic_cast<TSelDiskFolderForm*>(Form);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(UTF8Encode(dialog->MessageLabel->Caption()), "Choose a folder to link item to");
    EXPECT_EQ(dialog->Caption(), u"");
    // Browsing has to succeed before Enter is sent, as the dialog returns the folder focused in
    // the tree.
    ASSERT_TRUE(dialog->VirtualExplorerTreeview1->BrowseTo(Tree() + "/beta"));
    VclTest::Key(dialog->VirtualExplorerTreeview1, VK_RETURN);
  });
  ASSERT_TRUE(under.Dm.actAddLinkedLocalFolder->Execute());
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // The link is recorded with a slash at the end, which the path chosen in the tree does not have.
  EXPECT_EQ(UTF8Encode(under.Dm.LastLinkedFolder), Tree() + "/beta/");
  // The tables are deactivated before the connection is dropped. Connecting to the file again
  // makes the query below read what was stored on disk and not what the tables held in memory.
  for (const auto& table : under.Dm.Tables()) table->SetActive(false);
  under.Dm.VxOrg().SetConnected(false);
  under.ConnectWithoutActivation(file);
  TPlixDBQuery query(&under.Dm.VxOrg());
  query.SetDatabaseName(under.Dm.VxOrg().DatabaseName());
  query.GetSQL().SetText(
      u"SELECT p.LinkedFileName, p.ConnectionType, l.FromIdType, l.FromId FROM FileLinkProperties p, Links l "
      u"WHERE l.ToId = p.id AND l.ToIdType = p.ConnectionType;");
  query.Open();
  ASSERT_FALSE(query.GetEof());
  EXPECT_EQ(UTF8Encode(query.GetWideString("LinkedFileName")), Tree() + "/beta/");
  EXPECT_EQ(query.GetInteger("ConnectionType"), 61000);
  EXPECT_EQ(query.GetInteger("FromIdType"), 2000);
  EXPECT_EQ(query.GetInteger("FromId"), 8);
  // One row and then the end: the command made exactly one link, and the copied template brought
  // none that the query would find.
  query.Next();
  EXPECT_TRUE(query.GetEof());
  // Cleared while the dialogs object still exists, so the data module is left with no pointer to
  // it when the locals are destroyed.
  under.Dm.Dialogs = nullptr;
}
