// The noteboard window on one database for the suite: a data module made
// as the program makes it, scripted dialogs, the link services and item
// chooser the window reaches, and helpers that make folders, blocks and
// pictures and read numbers back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixRVE.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/GaugeBars.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/DropTarget.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/WinApi.h"
#include "sections/noteboard/NoteboardStore.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/noteboard/uNoteboardForm.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ProgramRun.h"

namespace nbform {

namespace fs = std::filesystem;


// What the link dispatcher reaches of the program: the noteboard window.
class TNoteboardLinks : public TLinkServices {
public:
  // Null until NewForm makes a window, and null again after CloseForm and in SetUp. The overrides
  // below that go into the window test it first, so a link run without a window gets false or
  // null.
  TNoteboardForm* Form = nullptr;
  std::vector<Integer> Switched;
  void PopupThemeMenu() override {}
  void RunCommand(const AnsiString&) override {}
  void CustomizeHomePage() override {}
  void OpenRecentDatabase(const WideString&) override {}
  void RebuildHomePage() override {}
  void OpenJotletFile(const WideString&) override {}
  void SwitchToSection(Integer Section) override { Switched.push_back(Section); }
  void ShowHelpTopic(const AnsiString&) override {}
  // Section 6 is the noteboard, the same index that NewForm uses in dm->SectionForms.
  bool SectionWindowExists(Integer Section) override { return Section == 6 && Form != nullptr; }
  // SelectNodeById does the selecting as well as the search, so a true result means that the node
  // is now chosen in the tree.
  bool SelectFolderNode(Integer Section, Integer FolderId) override {
    return Section == 6 && Form != nullptr && dm->SelectNodeById(Form->vstNoteboardTree, FolderId) != nullptr;
  }
  void SelectListItem(Integer, Integer) override {}
  void FocusSectionList(Integer) override {}
  void ShowCalendarEvent(TDateTime, Integer, bool) override {}
  void ShowJournalDate(TDateTime) override {}
  void GoToDocumentAnchor(const WideString&) override {}
  void RunDocumentQuickSearch(const WideString&) override {}
  void DialPhoneNumber(const AnsiString&) override {}
  void ComposeNewMail(const AnsiString&) override {}
  void OpenURLInBrowserWindow(const AnsiString&, Integer) override {}
  bool IsEmailAddressText(const AnsiString&) override { return false; }
  TNoteboardBlocks* NoteboardBoard() override { return Form; }
  void RefreshNoteboardView() override {
    if (Form != nullptr) Form->RefreshView();
  }
  TBaseVirtualTree* SectionLinksList(Integer Section) override {
    return Section == 6 && Form != nullptr ? Form->vstNoteboardLinks : nullptr;
  }
};

// Chooses the item it was given.
class TFixedChooser : public TItemChooser {
public:
  // With the default of -1 Choose returns false, as if the user had chosen nothing. A test sets
  // both fields before it runs a command that asks for an item.
  Integer Type = -1, Id = -1;
  bool Choose(Integer& FolderType, Integer& RecordId) override {
    FolderType = Type;
    RecordId = Id;
    return Type >= 0;
  }
};

// Numbers go into the SQL texts below, which are wide strings, so the digits are widened here.
inline WideString N(Int64 V) { return UTF8Decode(IntToStr(V)); }

// One database for the suite, opened once; each test makes its window and
// its own folders in it.
class NoteboardFormTest : public ::testing::Test {
protected:
  // The data module works on a copy of the template in the suite's own folder. The result of the
  // opening is only kept here; SetUp asserts it, so each test reports a database that did not
  // open.
  static void SetUpTestSuite() {
    VclTest::Begin();
    Folder = new TTestFolder("noteboardform");
    MakeProgramDataModule(*Folder);
    fs::copy_file(*Folder / "System/Defaults.ds4", *Folder / "noteboard.vxm");
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "noteboard.vxm");
    Opened = dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName);
  }
  // The data module goes before the folder, because its database file lies in there. Messages
  // still queued are run while the toolkit is up, before End.
  static void TearDownTestSuite() {
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      dm->LinkServices = nullptr;
      dm->ItemChooser = nullptr;
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  // The dialogs, links and chooser are members of the fixture object, which is new for each test,
  // so the shared data module has to be pointed at them again every time.
  void SetUp() override {
    ASSERT_TRUE(Opened);
    VclTest::Begin();
    dm->Dialogs = &Dialogs;
    Links.Form = nullptr;
    dm->LinkServices = &Links;
    dm->ItemChooser = &Chooser;
  }
  // Deletes the window a test left open. After CloseForm the pointer is null and the delete does
  // nothing.
  void TearDown() override {
    delete Form;
    Form = nullptr;
    dm->SectionForms[6] = nullptr;
    dm->Dialogs = nullptr;
    dm->ItemChooser = nullptr;
    VclTest::RunPostedMessages();
  }

  // Only one window exists at a time: a second call deletes the first, and references to it are
  // dead from then on.
  TNoteboardForm& NewForm() {
    delete Form;
    Form = new TNoteboardForm(nullptr);
    // As docked into its browser tab: without a border.
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, 1100, 700);
    dm->SectionForms[6] = Form;
    Links.Form = Form;
    return *Form;
  }
  TNoteboardForm& ShownForm() {
    TNoteboardForm& form = NewForm();
    form.Show();
    return form;
  }
  // The window is freed while the posted messages run, not inside Close. The pointers are cleared
  // afterwards so that TearDown does not delete it a second time.
  void CloseForm() {
    Form->Close();
    VclTest::RunPostedMessages();
    Form = nullptr;  // freed by its close
    dm->SectionForms[6] = nullptr;
    Links.Form = nullptr;
  }

  // The statement must name its column N. No row at all gives -1, while a COUNT always has a row
  // and gives 0 when nothing matches. A stored -1 looks the same as no row.
  static Integer Number(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    query.First();
    return query.GetEof() ? -1 : query.GetInteger("N");
  }
  static void Exec(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.ExecSQL();
  }
  Integer Top() { return dm->GetTopFolderId(400); }
  // Writes database rows only; the tree shows the folder after the next BuildNavigatorTree. A
  // noteboard, type 402, also gets its MindMapProperties row, which other types do not have.
  Integer AddFolder(Integer Parent, Integer Type, const WideString& Name) {
    const Integer id = dm->AddFolderRecord(Parent, Type, Name, 0, Now(), 1, WideString(), false);
    if (Type == 402) {
      TPlixDBTable& p = dm->Table("MindMapProperties");
      p.Append();
      p.SetInteger("MindMapId", id);
      p.SetWideString("Name", Name);
      p.Post();
    }
    return id;
  }
  TVirtualNode* Node(Integer Id) { return dm->FindNodeById(Form->vstNoteboardTree, Id); }
  // The assertion leaves only this helper. A test that calls it goes on after the failure is
  // recorded.
  void Choose(Integer Id) { ASSERT_NE(dm->SelectNodeById(Form->vstNoteboardTree, Id), nullptr) << Id; }
  const TFolderNodeData* Data(TVirtualNode* Node) { return Form->vstNoteboardTree->GetNodeRecord<TFolderNodeData>(Node); }
  const TFolderNodeData* Focused() { return Data(Form->vstNoteboardTree->FocusedNode()); }
  // The add commands may leave the new node in name editing. Ending that first lets the next
  // command start from a plain focused node.
  void EndEdit() {
    if (Form->vstNoteboardTree->IsEditing()) Form->vstNoteboardTree->EndEditNode();
  }
  // A board of its own under the top folder, shown.
  Integer ShowNewBoard(const WideString& Name) {
    const Integer id = AddFolder(Top(), 402, Name);
    // Choose looks the id up in the tree, so the tree must be rebuilt after the record is added.
    Form->BuildNavigatorTree();
    Choose(id);
    return id;
  }
  // Every block is 160 by 100, which the tests count on when they work out points: a block at 100,
  // 100 reaches to 260, 200.
  TmmObjectBase* AddBlock(const WideString& Title, Integer X, Integer Y) {
    TmmObjectBase* b = Form->mm->AddBlock(-1, -1);
    b->TitleText = Title;
    b->Left = X;
    b->Top = Y;
    b->Width = 160;
    b->Height = 100;
    return b;
  }
  // Reads one level only: the top rows without an argument, or the direct children of the given
  // node.
  std::vector<WideString> CellTexts(TVirtualNode* Parent = nullptr) {
    std::vector<WideString> texts;
    TVirtualStringTree* cells = Form->vstCells;
    TVirtualNode* p = Parent != nullptr ? Parent : cells->RootNode();
    for (Cardinal i = 0; i < p->ChildCount(); ++i) texts.push_back(Form->CellText(p->Child(i)));
    return texts;
  }
  // Writes a real, opaque PNG of the given size, so a test can recognise the picture later by its
  // width and height.
  std::string Picture(const char* Name, Integer W, Integer H) {
    const std::string file = *Folder / Name;
    TBitmap32 b;
    b.SetSize(W, H);
    b.Clear(0xFF3366CC);
    TMemoryStream bytes;
    b.SavePngToStream(bytes);
    bytes.SaveToFile(file);
    return file;
  }

  // Static, because the suite's database outlives the single tests. Rows that one test leaves
  // behind are there for the next.
  static inline TTestFolder* Folder = nullptr;
  static inline bool Opened = false;
  TScriptedDialogs Dialogs;
  TNoteboardLinks Links;
  TFixedChooser Chooser;
  TNoteboardForm* Form = nullptr;
};

}  // namespace nbform
