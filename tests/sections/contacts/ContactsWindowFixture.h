// The contacts window on one database for a whole suite: the program's
// data module on a copy of the template, the window made and closed per
// case, contacts stored through the data module's table, and helpers to
// read the list, menus and settings back.
#pragma once

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include "controls/PlixControls.h"
#include "controls/PlixPackHooks.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TestSupport.h"
#include "sections/contacts/ContactListRows.h"
#include "sections/contacts/ContactPreviewCard.h"
#include "sections/contacts/ContactQuickSearch.h"
#include "sections/contacts/uContactsForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/PreviewCards.h"
#include "shell/QuickSearch.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace contactscardtest {

// Runs the contacts window against a single database that a whole suite shares. The suite setup
// copies the template into a scratch folder, builds the global data module on it and opens the
// database; without a template dm stays null and SetUp skips the case. A case starts with an
// emptied Contacts table, stores rows with AddContact, makes the window with NewForm, chooses the
// top folder with ShowTop and then reads rows, selection, menus or the settings file back. Folder,
// Dialogs and Top are shared by the cases, while Form belongs to one case and is closed in its
// teardown.
inline std::string U8(const WideString& Text) { return UTF8Encode(Text); }

// VX_SCREENSHOTS decides the folder when it is set; otherwise one under the system's temporary
// directory is used. create_directories accepts a folder that already exists, so repeated calls do
// no harm.
inline std::string ShotFile(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "contacts-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// Monday 10 May 2027, afternoon.
const TDateTime Day = EncodeDate(2027, 5, 10);

// Cases are kept apart by what SetUp resets: the settings file, the contact rows, the recorded
// messages and the list's view mode. Other values a case changes in dm->Settings stay in force for
// the cases after it.
class ContactsWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    // Returning here leaves dm null, which is the sign SetUp, TearDown and TearDownTestSuite test
    // for. Nothing has been allocated or started yet, so there is nothing to undo.
    if (templateFile == nullptr) return;
    VclTest::Begin();
    // As the program's theme does: the cards name the palette's colours.
    InstallPlixPackHooks();
    Folder = new TTestFolder("contactscard");
    fs::create_directories(*Folder / "System");
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    fs::copy_file(templateFile, *Folder / "contacts.vxm");
    // Set before the data module is made, so that lookups through XDG_CONFIG_HOME end in the
    // scratch folder and not in the user's own configuration.
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    dm->DataModuleCreate();
    // The module borrows this pointer. The suite owns the object, which is why the teardown
    // detaches it before anything is deleted.
    dm->Dialogs = Dialogs;
    // The card the program carries, where the window looks for it.
    if (const char* program = std::getenv("VX_PROGRAM")) {
      // The card is taken from the System folder beside the program file. The target's parent
      // folders are made first, because copy_file does not create them.
      const fs::path card = fs::path(dm->Folders().SystemFolder) / "System/PreviewCards/Contact/Details.html";
      fs::create_directories(card.parent_path());
      fs::copy_file(fs::path(program).parent_path() / "System/PreviewCards/Contact/Details.html", card,
                    fs::copy_options::overwrite_existing);
    }
    Open();
  }
  // The order counts: the dialogs are detached and the database closed before the module is
  // deleted, posted messages run before the VCL support ends, and the folder goes last because the
  // database lies in it.
  static void TearDownTestSuite() {
    if (dm == nullptr) return;
    dm->Dialogs = nullptr;
    dm->CloseDatabase();
    delete dm;
    dm = nullptr;
    delete Dialogs;
    Dialogs = nullptr;
    // Left set, the variable would point later suites of the same process at a folder that is
    // deleted a few steps below.
    unsetenv("XDG_CONFIG_HOME");
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  // The ASSERT macros return from the function they stand in, so this helper has to stay void.
  static void Open() {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "contacts.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
  }
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    // The first case finds no settings file perhaps; remove then returns false and does not throw.
    fs::remove(dm->Folders().SettingsFileName());
    TPlixDBQuery rows(&dm->VxOrg());
    rows.SetDatabaseName(dm->VxOrg().DatabaseName());
    rows.GetSQL().SetText(u"DELETE FROM Contacts;");
    rows.ExecSQL();
    // AddContact files into this folder when it is given none, so a case cannot go on without it.
    Top = dm->GetTopFolderId(600);
    ASSERT_GT(Top, 0);
    Dialogs->Messages.clear();
    dm->Settings.CurrentContactListViewMode = 1;
  }
  void TearDown() override {
    if (dm == nullptr) return;
    CloseForm();
    VclTest::RunPostedMessages();
  }
  // Replaces the case's window, so a reference from an earlier call is dead afterwards. Removing
  // the border and setting the bounds keeps pictures and positions independent of the desktop.
  TContactsForm& NewForm() {
    CloseForm();
    Form = new TContactsForm(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, 1000, 700);
    // A TDateTime counts days, so 15.0 / 24 adds fifteen hours and the window's clock stands at
    // 15:00 on Day.
    Form->Clock = [] { return Day + 15.0 / 24; };
    dm->SectionForms[static_cast<size_t>(SectionContacts)] = Form;
    Form->Show();
    VclTest::RunPostedMessages();
    return *Form;
  }
  // There is no delete here: Close and the posted messages it leaves behind end the window, and
  // Form is then set to null so that a second call does nothing.
  void CloseForm() {
    if (Form == nullptr) return;
    Form->Close();
    VclTest::RunPostedMessages();
    Form = nullptr;
  }
  struct TContact {
    WideString FileAs;
    WideString JobTitle = u"Engineer";
    WideString Company = u"Acme & Sons";
    TDateTime Birthday = 0;
    TDateTime Anniversary = 0;
    WideString Telephones, Emails, Urls, Extras;
    AnsiString Image;
  };
  // Gives back the id read after Post, when the row has been stored. A FolderId of 0 or below
  // means Top, so the default -1 files the contact there.
  static Integer AddContact(const TContact& C, Integer FolderId = -1) {
    TPlixDBTable& t = dm->Table("Contacts");
    t.Append();
    t.SetInteger("Folder", FolderId > 0 ? FolderId : Top);
    t.SetWideString("FileAs", C.FileAs);
    t.SetWideString("FullName", C.FileAs);
    t.SetWideString("JobTitle", C.JobTitle);
    t.SetWideString("CompanyName", C.Company);
    t.SetWideString("BusinessAddressStreet", u"1 Main St\r\nSuite 5");
    t.SetWideString("BusinessAddressCity", u"Springfield");
    t.SetWideMemo("TelephoneNumbers", C.Telephones);
    t.SetWideMemo("EmailAddresses", C.Emails);
    t.SetWideMemo("URLs", C.Urls);
    t.SetWideMemo("ExtraFields", C.Extras);
    t.SetDateTime("Birthday", C.Birthday);
    t.SetDateTime("Anniversary", C.Anniversary);
    if (!C.Image.empty()) {
      // The picture is written between Append and Post, while the new row is still being edited.
      // An empty Image leaves the field untouched.
      auto blob = t.CreateBlobStream("ContactImage", TPlixDBTable::bsWrite);
      blob->Write(C.Image.data(), static_cast<Integer>(C.Image.size()));
    }
    t.Post();
    return t.GetInteger("id");
  }
  // Draws a bitmap of one colour in memory and returns the bytes of its file form, ready for
  // TContact::Image. The length is passed along because such a file contains zero bytes.
  static AnsiString BitmapFile(Integer Width, Integer Height, TColor Colour) {
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(Width, Height);
    bmp.Canvas()->Brush()->SetColor(Colour);
    bmp.Canvas()->FillRect(TRect{0, 0, Width, Height});
    TMemoryStream out;
    bmp.SaveToStream(out);
    return AnsiString(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
  }
  // Returns the shared table placed on the row, not a copy, so a later At or AddContact moves it
  // away again.
  static TPlixDBTable& At(Integer Id) {
    TPlixDBTable& t = dm->Table("Contacts");
    EXPECT_TRUE(t.Locate("id", Variant(Id), {}));
    return t;
  }
  void ShowTop() {
    dm->SelectNodeById(Form->vstContactsTree, Top);
    VclTest::RunPostedMessages();
  }
  // Nodes without a contact row are passed over. Null means that the list does not show the
  // contact.
  TVirtualNode* NodeOf(Integer Id) {
    for (TVirtualNode* n = Form->vstContactsList->GetFirst(); n != nullptr; n = Form->vstContactsList->GetNext(n))
      if (TContactRow* row = Form->Row(n); row != nullptr && row->Id == Id) return n;
    return nullptr;
  }
  std::vector<Integer> SelectedIds() {
    std::vector<Integer> ids;
    for (TVirtualNode* n = Form->vstContactsList->GetFirst(); n != nullptr; n = Form->vstContactsList->GetNext(n))
      if (Form->vstContactsList->Selected(n)) ids.push_back(Form->Row(n)->Id);
    return ids;
  }
  Integer FocusedId() {
    TContactRow* row = Form->Row(Form->vstContactsList->FocusedNode());
    return row != nullptr ? row->Id : -1;
  }
  void Search(const WideString& Term, Integer Tag = 0) {
    Form->SetQuickSearchTerm(Term);
    Form->tbiFindQuickSearchClick(Tag);
  }
  // A separator becomes a dash, so one list shows the grouping too: two items with a separator
  // between them give three entries.
  static std::vector<WideString> Captions(TTBCustomItem* Menu) {
    std::vector<WideString> captions;
    for (Integer i = 0; i < Menu->Count(); ++i)
      captions.push_back(Menu->Items(i)->ItemKind() == ikSeparator ? WideString(u"-") : Menu->Items(i)->Caption());
    return captions;
  }
  // Compares the whole caption, ampersands included, and looks at the menu's own items, not into
  // submenus.
  static TTBCustomItem* ItemOf(TTBCustomItem* Menu, const WideString& Caption) {
    for (Integer i = 0; i < Menu->Count(); ++i)
      if (Menu->Items(i)->Caption() == Caption) return Menu->Items(i);
    return nullptr;
  }
  // The menu as the user opens it, pictured, then closed.
  static void Picture(TTBCustomItem* Menu, const std::string& Name) {
    bool shot = false;
    // Registered before the popup, because the menu runs modally and the picture must be taken
    // while it is open. If the callback does not run, shot stays false and the check below fails.
    VclTest::AnswerModal([&](TCustomForm* F) {
      shot = VclTest::GrabPng(F, ShotFile(Name));
      F->SetModalResult(mrCancel);
    });
    TBPopupSubItems(Menu, nullptr, nullptr, TPoint(100, 100), TRect());
    EXPECT_TRUE(shot) << Name;
  }
  // Reads the file with Python's configparser, so the format is judged by a reader other than the
  // program's. Letter case and percent signs are kept. The script fails without a Contacts
  // section. Lines are split at the first equals sign: a=b=c gives the key a and the value b=c.
  std::map<std::string, std::string> SettingsAsPythonReadsThem() {
    const std::string out = *Folder / "keys.txt";
    const std::string py = *Folder / "read.py";
    std::ofstream(py) << "import configparser,sys\n"
                         "c=configparser.ConfigParser(interpolation=None)\n"
                         "c.optionxform=str\n"
                         "c.read(sys.argv[1],encoding='utf-8')\n"
                         "m=c['Contacts']\n"
                         "open(sys.argv[2],'w',encoding='utf-8').write('\\n'.join(k+'='+m[k] for k in m))\n";
    EXPECT_EQ(
        std::system(("python3 '" + py + "' '" + dm->Folders().SettingsFileName() + "' '" + out + "'").c_str()), 0);
    std::ifstream in(out);
    std::map<std::string, std::string> keys;
    for (std::string line; std::getline(in, line);)
      if (const auto eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    return keys;
  }

  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  static inline Integer Top = 0;
  TContactsForm* Form = nullptr;
};

// ---- the card's values ----------------------------------------------------

}  // namespace contactscardtest
