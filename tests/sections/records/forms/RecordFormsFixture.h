// The bookmarks, vault and resources windows' tests share this: a program
// data module over a database made from the template, the window under test
// and small readers of the database and the list.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/richview/RVData.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/WinApi.h"
#include "sections/records/uBookmarksForm.h"
#include "sections/records/uPasswordsForm.h"
#include "sections/records/uResourcesForm.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ProgramRun.h"

#include "tests/datamodule/DataModuleTestSupport.h"

namespace fs = std::filesystem;

// The browser windows as the link opening sees them: one window, which
// notes every address it is sent.
class TNotingBrowser : public TSectionBrowser {
public:
  // Addresses in UTF-8, in the order they were sent. AddTab and Navigate both add here, so a test
  // sees what was opened but not which of the two opened it.
  std::vector<AnsiString> Opened;
  bool FindTab(Integer, bool) override { return false; }
  void ShowInFront() override {}
  void AddTab(const WideString& URL, bool) override { Opened.push_back(UTF8Encode(URL)); }
  void Navigate(const WideString& URL) override { Opened.push_back(UTF8Encode(URL)); }
  void CloseSectionTab(Integer) override {}
};
class TNotingBrowsers : public TSectionBrowsers {
public:
  // Held by value, and NewWindow hands out its address, so this object must outlive its use as
  // dm->Browsers. A test that installs one puts the former pointer back before it ends.
  TNotingBrowser Browser;
  // Reports no open window, so a caller that wants one has to ask NewWindow, which gives the same
  // Browser each time.
  std::vector<TSectionBrowser*> Windows() override { return {}; }
  TSectionBrowser* NewWindow() override { return &Browser; }
};

class RecordFormsTest : public ShellTest {
protected:
  // The order matters: the data module must exist before dm is used, and the template is copied to
  // a file of its own so that the tests never write to Defaults.ds4. The two assertions stop a
  // test early when the database does not open or nobody is signed in.
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "records.vxm");
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "records.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
  }
  // Takes things down in the reverse order: the window first, while the data module it is
  // registered with still exists, then the data module, then the base fixture. dm may be null when
  // SetUp stopped early.
  void TearDown() override {
    delete Form;
    Form = nullptr;
    if (dm != nullptr) {
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    // The theme colour outlives a single test, and the picture test changes it, so it is put back
    // for the next one.
    SetThemeColor(clBtnFace);
    ShellTest::TearDown();
  }
  // Only one window lives at a time. Making a new one deletes the former, so a reference from an
  // earlier call is good only until the next NewForm or CloseForm.
  template <typename T>
  T& NewForm() {
    delete Form;
    auto* form = new T(nullptr);
    Form = form;
    Form->SetBounds(0, 0, 1000, 640);
    // A fixed time, 19 December 2026 at 15:00, keeps results independent of the day of the run. It
    // is set after the constructor, which therefore does not see it.
    Form->Clock = [] { return EncodeDate(2026, 12, 19) + EncodeTime(15, 0, 0, 0); };
    dm->SectionForms[static_cast<size_t>(Form->Traits.Section)] = Form;
    return *form;
  }
  // Closes the window as the program does: it saves and frees itself.
  void CloseForm() {
    // The window is freed while the posted messages run. Form is then only cleared, because a
    // delete here or in TearDown would free it a second time.
    Form->Close();
    VclTest::RunPostedMessages();
    Form = nullptr;
  }
  // Runs a query whose result column must be named N and returns its first row. No row gives -1,
  // which keeps "nothing found" apart from a count of 0.
  Integer Number(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    query.First();
    return query.GetEof() ? -1 : query.GetInteger("N");
  }
  Integer RootOf(Integer Type) { return dm->GetTopFolderId(Type); }
  // Returns the id of the first folder with this type and name, or -1. The name is placed between
  // double quotes in the SQL, so it must not contain one.
  Integer FolderOf(Integer Type, const char16_t* Name) {
    return Number(u"SELECT id AS N FROM Folders WHERE (FolderType = " + UTF8Decode(IntToStr(Type)) +
                  u") AND (Name = \"" + Name + u"\");");
  }
  // Writes straight to the table without telling the window, so a test has to choose the folder
  // again to see the row. The id is read after Post, while the new record is still the current
  // one.
  Integer AddBookmark(Integer FolderId, const WideString& Title, const WideString& URL, Integer Rating = 0,
                      Integer Visits = 0, Integer Status = 0) {
    TPlixDBTable& t = dm->Table("Bookmarks");
    t.Append();
    t.SetInteger("FolderId", FolderId);
    t.SetWideString("Title", Title);
    t.SetWideString("URL", URL);
    t.SetInteger("flag2", Rating);
    t.SetInteger("flag3", Visits);
    t.SetInteger("Status", Status);
    t.SetDateTime("SubmitDate", EncodeDate(2026, 11, 2));
    // Only a visited bookmark gets a last visit; with Visits 0 the field stays empty.
    if (Visits > 0) t.SetDateTime("LastVisit", EncodeDate(2026, 12, 1) + EncodeTime(9, 30, 0, 0));
    t.Post();
    return t.GetInteger("id");
  }
  // Each item gets the same web address, which is why even an item with few other details has a
  // "Web" line on its card.
  Integer AddVaultItem(Integer FolderId, const WideString& Name, Integer Type, const WideString& User,
                       const WideString& Password) {
    TPlixDBTable& t = dm->Table("Vault");
    t.Append();
    t.SetInteger("FolderId", FolderId);
    t.SetWideString("Name", Name);
    t.SetInteger("ItemType", Type);
    t.SetWideString("UserName", User);
    t.SetWideString("Password", Password);
    t.SetWideString("Field04", u"https://bank.example");
    t.SetDateTime("CreationDate", EncodeDate(2026, 10, 5));
    t.Post();
    return t.GetInteger("id");
  }
  // The caption doubles as the ResourceID. Rating and cost are left unset, so a test that needs
  // them edits the record afterwards.
  Integer AddResource(Integer FolderId, const WideString& Caption, Integer Type, const WideString& Desc) {
    TPlixDBTable& t = dm->Table("Resources");
    t.Append();
    t.SetInteger("FolderId", FolderId);
    t.SetWideString("Caption", Caption);
    t.SetInteger("ItemType", Type);
    t.SetWideString("ShortDesc", Desc);
    t.SetWideString("ResourceID", Caption);
    t.Post();
    return t.GetInteger("id");
  }
  // Selects the folder's node in the tree, and the window loads its list and cards from that. The
  // folder must already be in the tree.
  void Choose(Integer FolderId) { dm->SelectNodeById(Form->vstTree, FolderId); }
  // Titles in the order the list shows them, so this also checks sorting and filtering. Nodes
  // without a row are passed over.
  std::vector<WideString> Titles() {
    std::vector<WideString> titles;
    for (TVirtualNode* n = Form->vstList->GetFirst(); n != nullptr; n = Form->vstList->GetNext(n))
      if (TRecordListRow* row = Form->Row(n)) titles.push_back(row->Title);
    return titles;
  }
  std::vector<WideString> CardTitles() {
    std::vector<WideString> titles;
    for (const auto& card : Form->Grid->Cells()) titles.push_back(card->Title);
    return titles;
  }
  std::string Settings() const { return (Folder / "VellumixSettings.ini"); }
  // Joins the pane's text items with a bar after each one. An empty pane gives an empty string,
  // and a field with no value at the end of an item is followed directly by the bar.
  WideString DetailsText() {
    WideString text;
    for (Integer i = 0; i < Form->rveDet->ItemCount(); ++i) text += Form->rveDet->RVData().GetItemTextW(i) + u"|";
    return text;
  }

  TTestFolder Folder{"recordforms"};
  // Owned by the fixture: freed by NewForm, CloseForm or TearDown, and null when no window is
  // open.
  TRecordSectionForm* Form = nullptr;
};
