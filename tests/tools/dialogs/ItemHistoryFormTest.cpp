// The list editor "List": loading with the current line focused, the
// commands through the toolbar, saving trimmed lines, the question on
// closing, the stored bounds, and a text list of the data folder edited
// from the data module's command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "tests/datamodule/CommandFakes.h"
#include "tests/support/TestFolder.h"
#include "tools/dialogs/ToolDialogWindows.h"
#include "tools/dialogs/uItemHistoryForm.h"

namespace fs = std::filesystem;

namespace {

using TLines = std::vector<WideString>;

// The data module's windows as far as the list editor goes: through the
// registered editor, as the program's own windows do.
class TListEditorWindows : public TLoggedCommandWindows {
public:
  bool EditItemHistory(std::vector<WideString>& Entries) override {
    TListEditorRoutine editor = RegisteredListEditor();
    return editor != nullptr && editor(Entries, WideString());
  }
};

class ItemHistoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    RegisterToolDialogWindows();
    fs::create_directories(Folder / "System");
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->Settings.SetDefaults(dm->Folders());
    Form = std::make_unique<TItemHistoryForm>(nullptr);
    Form->Show();
  }
  void TearDown() override {
    Form.reset();
    VclTest::RunPostedMessages();
    delete dm;
    dm = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    VclTest::End();
  }
  TLines Rows() {
    TLines out;
    TVirtualStringTree& list = *Form->vstURLList;
    for (TVirtualNode* n = list.GetFirst(); n != nullptr; n = list.GetNext(n)) out.push_back(list.Text(n, 1));
    return out;
  }
  // The next message box answered with its button of that result.
  static void AnswerBox(TModalResult Result, WideString* Text = nullptr, std::vector<WideString>* Buttons = nullptr) {
    VclTest::AnswerModal([=](TCustomForm* F) {
      auto* box = dynamic_cast<TluDynaMess*>(F);
      ASSERT_NE(box, nullptr);
      if (Text != nullptr) *Text = box->MessageLabel->Caption();
      if (Buttons != nullptr)
        *Buttons = {box->Button2->Caption(), box->MMButton1->Caption(), box->Button3->Caption()};
      box->SetModalResult(Result);
    });
  }
  TTestFolder Folder{"itemhistory"};
  std::unique_ptr<TItemHistoryForm> Form;
};

TEST_F(ItemHistoryTest, LoadsSelectingTheExactLineAndSavesTrimmedLines) {
  const WideString longLine(300, u'a');
  Form->LoadList(TLines{u"alpha", u"  Beta \t", u"", longLine, u"gamma"}, u"gamma");
  EXPECT_EQ(Form->Caption(), u"List");
  EXPECT_EQ(Form->lblCount->Caption(), u"5 items");
  TVirtualStringTree& list = *Form->vstURLList;
  ASSERT_NE(list.FocusedNode(), nullptr);
  EXPECT_EQ(list.Text(list.FocusedNode(), 1), u"gamma");
  EXPECT_EQ(list.Text(list.FocusedNode(), 0), u"5");
  EXPECT_EQ(list.FocusedColumn(), 1);
  EXPECT_EQ(Form->edItemSelected->Text(), u"gamma");
  EXPECT_EQ(list.Header()->Columns()->Items(0)->Text(), u"Number");
  EXPECT_EQ(list.Header()->Columns()->Items(1)->Text(), u"Item name");
  // The long line comes back whole, blanks and empty lines go.
  EXPECT_EQ(Form->SaveList(), (TLines{u"alpha", u"Beta", longLine, u"gamma"}));
  // Only an exact match is selected.
  Form->LoadList(TLines{u"Gamma"}, u"gamma");
  EXPECT_EQ(list.FocusedNode(), nullptr);
  EXPECT_EQ(list.SelectedCount(), 0u);
}

TEST_F(ItemHistoryTest, TheToolbarEditsTheList) {
  Form->LoadList(TLines{u"one", u"two", u"three"}, u"two");
  TVirtualStringTree& list = *Form->vstURLList;
  // Moving does not count as a change.
  Form->tbMoveUp->Click();
  EXPECT_EQ(Rows(), (TLines{u"two", u"one", u"three"}));
  Form->tbMoveDown->Click();
  Form->tbMoveDown->Click();
  EXPECT_EQ(Rows(), (TLines{u"one", u"three", u"two"}));
  EXPECT_FALSE(Form->Modified);

  Form->tbNew->Click();
  ASSERT_TRUE(list.IsEditing());
  EXPECT_TRUE(Form->Modified);
  EXPECT_EQ(Form->lblCount->Caption(), u"4 items");
  list.DefaultEditor()->SetText(u"four");
  list.EndEditNode();
  EXPECT_EQ(Rows(), (TLines{u"one", u"three", u"two", u"four"}));
  EXPECT_EQ(Form->edItemSelected->Text(), u"four");

  Form->tbSelectAll->Click();
  EXPECT_EQ(list.SelectedCount(), 4u);
  Form->tbSelectNone->Click();
  EXPECT_EQ(list.SelectedCount(), 0u);
  list.SetSelected(list.GetFirst(), true);
  Form->tbInvertSelection->Click();
  EXPECT_EQ(list.SelectedCount(), 3u);
  EXPECT_FALSE(list.Selected(list.GetFirst()));

  WideString text;
  std::vector<WideString> buttons;
  AnswerBox(mrNo, &text, &buttons);
  Form->tbDelete->Click();
  EXPECT_EQ(text, u"Are you sure you want to delete the selected items?");
  EXPECT_EQ(buttons, (std::vector<WideString>{u"&Delete", u"Do &Not Delete", u"&Cancel"}));
  EXPECT_EQ(Rows().size(), 4u);
  AnswerBox(mrYes);
  Form->tbDelete->Click();
  EXPECT_EQ(Rows(), (TLines{u"one"}));
  EXPECT_EQ(Form->lblCount->Caption(), u"1 items");

  AnswerBox(mrYes, &text, &buttons);
  Form->tbDeleteAll->Click();
  EXPECT_EQ(text, u"Are you sure you want to delete ALL the items?");
  EXPECT_EQ(buttons, (std::vector<WideString>{u"&Clear All", u"Do &Not Clear", u"&Abort"}));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Form->lblCount->Caption(), u"0 items");
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(ItemHistoryTest, ClosingAChangedListAsksAndTheBoundsAreKept) {
  Form->LoadList(TLines{u"one"}, u"");
  Form->tbNew->Click();
  Form->vstURLList->EndEditNode();
  WideString text;
  std::vector<WideString> buttons;
  AnswerBox(mrNo, &text, &buttons);
  Form->Close();
  EXPECT_TRUE(Form->Visible());
  EXPECT_EQ(text, u"Are you sure you want to cancel any changes?");
  EXPECT_EQ(buttons[0], u"&Cancel Changes");
  EXPECT_EQ(buttons[1], u"Do &Not Cancel");
  AnswerBox(mrYes);
  Form->SetBounds(30, 40, 350, 300);
  Form->Close();
  EXPECT_FALSE(Form->Visible());
  TplixRegistry settings(dm->Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("HistoryList", false));
  EXPECT_EQ(settings.ReadInteger("Window.Left"), 30);
  EXPECT_EQ(settings.ReadInteger("Window.Width"), 350);
  EXPECT_FALSE(settings.ReadBool("Window.Maximized"));
  settings.Close();
  // An unchanged list (only moved) closes from its modal run without a
  // question, in the stored bounds.
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* again = dynamic_cast<TItemHistoryForm*>(F);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Left(), 30);
    EXPECT_EQ(again->Top(), 40);
    EXPECT_EQ(again->Height(), 300);
    again->tbMoveDown->Click();
    again->btnCancel->Click();
  });
  TLines lines{u"x", u"y"};
  EXPECT_FALSE(EditLinesInListEditor(lines, u"x"));
  EXPECT_EQ(lines, (TLines{u"x", u"y"}));
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// "Edit Email Blacklist" of the data folder through the registered editor:
// a line added through the toolbar and saved lands in the file.
TEST_F(ItemHistoryTest, TheSenderBlacklistIsEditedAndWritten) {
  Form.reset();
  TListEditorWindows windows;
  dm->CommandWindows = &windows;
  const std::string file = dm->ListFileName(16);
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file) << "spam@example.com\n";
  bool shown = false;
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* editor = dynamic_cast<TItemHistoryForm*>(F);
    ASSERT_NE(editor, nullptr);
    shown = true;
    EXPECT_EQ(editor->lblCount->Caption(), u"1 items");
    editor->tbNew->Click();
    editor->vstURLList->DefaultEditor()->SetText(u"  junk@example.org ");
    editor->vstURLList->EndEditNode();
    const char* shots = std::getenv("VX_SCREENSHOTS");
    const fs::path folder = shots != nullptr ? fs::path(shots) : fs::path(Folder.Path());
    fs::create_directories(folder);
    EXPECT_TRUE(VclTest::GrabPng(editor, (folder / "ItemHistoryForm.png").string()));
    editor->btnSave->Click();
  });
  TComponent command(nullptr);
  command.SetTag(16);
  dm->smiDefaultRichTextTemplateClick(&command);
  dm->CommandWindows = nullptr;
  EXPECT_TRUE(shown);
  std::ifstream in(file);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_NE(bytes.str().find("spam@example.com"), std::string::npos);
  EXPECT_NE(bytes.str().find("junk@example.org"), std::string::npos);
  EXPECT_EQ(bytes.str().find("  junk"), std::string::npos);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
