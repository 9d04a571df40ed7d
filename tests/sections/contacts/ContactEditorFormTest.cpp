// The contact editor on a copy of the template of new databases: opening,
// loading and saving through its controls, its lists, picture, input aids
// and vCard import, its pictures on a light and a dark palette, and a
// contact made, stored and found again after the database was reopened.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "controls/MFEdit.h"
#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/richview/RichView.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/contacts/uContactEditorForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/ShellCommandWindows.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/support/CaptionFit.h"

namespace {

// The folder comes from the environment, or else lies below the working directory. It is created
// here so that the pictures can be written at once.
std::filesystem::path Shots() {
  const char* folder = std::getenv("VX_SCREENSHOTS");
  std::filesystem::path path = folder != nullptr ? folder : "screenshots/contacts";
  std::filesystem::create_directories(path);
  return path;
}

// Answers the folder chooser with a folder, or cancels it.
class TFakeChooser : public TFolderChooser {
public:
  // The request is recorded before the answer is looked at, so a cancelled question counts as
  // asked too. On cancel the choice is left as it came in.
  bool Execute(TFolderChoice& Choice) override {
    Asked.push_back({Choice.SectionTopType, Choice.ChoosableType});
    if (Answer < 0) return false;
    Choice.FolderId = Answer;
    return true;
  }
  // Any negative value cancels, so a test that sets nothing gets a user who cancels.
  Integer Answer = -1;
  std::vector<std::pair<Integer, Integer>> Asked;
};

// Googletest builds a new fixture for each test, so the recorded stamps, index calls and chooser
// questions start empty. A test can therefore compare their whole content.
class ContactEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // TearDown runs even after a skip here, which is why it first asks whether the window support
    // was started.
    if (DefaultsTemplate().empty()) GTEST_SKIP() << "the build made no template of new databases";
    VclTest::Begin();
    SetThemeColor(clBtnFace);
    File = Under.CopyOfTemplate("contacts.vxm");
    ASSERT_TRUE(Under.Dm.OpenDatabaseFile(File));
    Under.SignInAsAdministrator();
    dm = &Under.Dm;
    // The data module keeps plain pointers to members of this fixture. TearDown has to clear them
    // again, because those members are destroyed before the data module.
    Under.Dm.CommandWindows = &Windows;
    Under.Dm.FolderChooser = &Chooser;
    Folder = Under.Dm.GetTopFolderId(600);
    // A new editor takes this folder as its own, so tests can compare its folder caption and the
    // stored Folder column with it.
    Under.Dm.DatabaseState.LastContactFolderId = Folder;
    // This hook and the next one record the call and do nothing else. Tests use them to check how
    // often a store reports itself, and whether the record was indexed as new or as existing.
    Under.Dm.Hooks.MarkTableChanged = [this](const AnsiString& Table, TDateTime) { Stamped.push_back(Table); };
    Under.Dm.Hooks.IndexRecordText = [this](const AnsiString& Table, Integer Id, bool Existing) {
      Indexed.push_back({Table, Id, Existing});
    };
    Under.Dm.Settings.IndexBuildMode = 1;
  }
  void TearDown() override {
    if (!VclTest::Active()) return;
    for (TContactEditorForm* f : Editors()) {
      // Both marks have to go: either a changed field or a changed comment makes Close ask its
      // question, which no test answers at this point.
      f->Modified = false;
      if (f->NoteEdit != nullptr) f->NoteEdit->SetIsModified(false);
      f->Close();
    }
    // A closed editor is finished off by posted messages. They run while the data module still has
    // its windows and chooser, and before the window support ends.
    VclTest::RunPostedMessages();
    Under.Dm.CommandWindows = nullptr;
    Under.Dm.FolderChooser = nullptr;
    dm = nullptr;
    VclTest::End();
  }

  // Hidden forms are left out, so an editor that was closed but not yet freed does not count. The
  // result follows the screen's order, and the tests rely on the newest editor being last.
  static std::vector<TContactEditorForm*> Editors() {
    std::vector<TContactEditorForm*> editors;
    for (Integer i = 0; i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<TContactEditorForm*>(Screen->Forms(i)); f != nullptr && f->Visible())
        editors.push_back(f);
    return editors;
  }
  // EXPECT is used because ASSERT returns without a value and cannot stand in a method that
  // returns a reference. The last line needs at least one visible editor.
  TContactEditorForm& OpenNew() {
    TEditorRequest request;
    EXPECT_TRUE(OpenContactEditor(Under.Dm, request, nullptr));
    return *Editors().back();
  }
  // Goes the way of the program: the current contact is set and the edit action run, so the
  // action's check for an editor already open on that contact is part of the test.
  TContactEditorForm& OpenStored(Integer Id) {
    Under.Dm.DatabaseState.CurrentContactID = Id;
    Under.Dm.actEditContact->Execute();
    return *Editors().back();
  }
  // Moves the data module's Contacts table to the row and hands out that table, not a copy of the
  // row. Read the values before other code moves the table on.
  TPlixDBTable& Row(Integer Id) {
    TPlixDBTable& t = Under.Dm.Table("Contacts");
    EXPECT_TRUE(t.Locate("id", Variant(Id), {}));
    return t;
  }
  // Walks the result and counts the rows itself. The separate query leaves the position of the
  // Contacts table alone, so a row found by Row stays current.
  Integer CountRows(const WideString& Sql) {
    TPlixDBQuery query(&Under.Dm.VxOrg());
    query.SetDatabaseName(Under.Dm.VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    Integer n = 0;
    for (query.First(); !query.GetEof(); query.Next()) ++n;
    return n;
  }
  // Returns the stored picture bytes. An empty result means that the contact has no picture; the
  // read is skipped then, as there is no buffer to fill.
  AnsiString Blob(Integer Id) {
    auto blob = Row(Id).CreateBlobStream("ContactImage", TPlixDBTable::bsRead);
    AnsiString bytes(static_cast<std::size_t>(blob->GetSize()), '\0');
    if (!bytes.empty()) blob->Read(bytes.data(), static_cast<Integer>(bytes.size()));
    return bytes;
  }
  // A picture file of that size.
  std::string PictureFile(Integer W, Integer H) {
    // One opaque colour is enough, since the tests look at the size. The size is also in the file
    // name, so different sizes do not overwrite each other within a test.
    TBitmap32 image;
    image.SetSize(W, H);
    image.Clear(0xFF3366CC);
    const std::string path = Under.Folder / ("picture" + std::to_string(W) + "x" + std::to_string(H) + ".png");
    TMemoryStream stream;
    image.SavePngToStream(stream);
    stream.SaveToFile(path);
    return path;
  }
  // Fills a new editor the way a user would, field by field.
  void FillIn(TContactEditorForm& f) {
    // Later checks build on these values. They give the file-as text "Analytical Engines Lovelace
    // Ada", and the phone number becomes the list entry "Telephone 1". A change here has to be
    // carried through to those checks.
    VclTest::TypeText(f.edtTitle, u"Dr.");
    VclTest::TypeText(f.edtFirstName, u"Ada");
    VclTest::TypeText(f.edtLastName, u"Lovelace");
    VclTest::TypeText(f.edtPhone1, u"+44 20 7946 0000");
    VclTest::TypeText(f.edtCompany, u"Analytical Engines");
  }

  // Declared first, so it is destroyed last, after the windows, the chooser and the recorders that
  // its pointers and hooks refer to.
  TDataModuleUnderTest Under;
  TShellCommandWindows Windows;
  TFakeChooser Chooser;
  // Kept so that a test can close the database and open the same copy again.
  WideString File;
  Integer Folder = 0;
  std::vector<AnsiString> Stamped;
  struct TIndexed {
    AnsiString Table;
    Integer Id;
    bool Existing;
  };
  std::vector<TIndexed> Indexed;
};

TEST_F(ContactEditorTest, OpeningRaisesAnOpenEditorAndNewOnesCoexist) {
  TContactEditorForm& a = OpenNew();
  FillIn(a);
  ASSERT_TRUE(a.SaveContact());
  const Integer id = a.ContactId;
  ASSERT_GT(id, 0);
  // SaveContact does not remove the window itself; the closing waits in the message queue until
  // this call.
  VclTest::RunPostedMessages();
  ASSERT_TRUE(Editors().empty()) << "a saved editor closes";

  TContactEditorForm& first = OpenStored(id);
  EXPECT_EQ(first.edtFirstName->Text(), u"Ada");
  OpenStored(id);
  EXPECT_EQ(Editors().size(), 1u) << "the open editor was raised instead";
  EXPECT_EQ(Windows.ItemEditors().size(), 1u);

  // New editors all have contact id -1, yet the second does not raise the first. With the stored
  // contact that makes three windows.
  Under.Dm.actAddNewContact->Execute();
  Under.Dm.actAddNewContact->Execute();
  EXPECT_EQ(Editors().size(), 3u);
  EXPECT_EQ(Editors().back()->ContactId, -1);

  // An id far above the one just stored finds no row. The action reports it and opens no window,
  // so the count stays at three.
  Under.Dm.DatabaseState.CurrentContactID = id + 1000;
  Under.Dm.actEditContact->Execute();
  ASSERT_FALSE(Under.Dialogs.Messages.empty());
  EXPECT_EQ(Under.Dialogs.Messages.back().second, u"Unable to edit this record because it no longer exists in the database.");
  EXPECT_EQ(Editors().size(), 3u);

  // A vCard for the mail section opens as a changed new contact.
  const AnsiString card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Grace Hopper\r\nN:Hopper;Grace;;;\r\nEND:VCARD\r\n";
  // The stream is handed over with its position at the end, as writing left it, so the import may
  // not rely on being given a rewound stream.
  TMemoryStream stream;
  stream.WriteBuffer(card.data(), static_cast<Int64>(card.size()));
  Under.Dm.EditContact(&stream);
  TContactEditorForm& imported = *Editors().back();
  EXPECT_EQ(imported.edtLastName->Text(), u"Hopper");
  EXPECT_TRUE(imported.Modified);
  EXPECT_EQ(imported.FolderId(), Folder);
}

TEST_F(ContactEditorTest, SavingANewContactWritesEveryColumnOnce) {
  TContactEditorForm& f = OpenNew();
  EXPECT_FALSE(f.Modified);
  EXPECT_EQ(f.eb_ItemFolder->Caption(), Under.Dm.GetFolderName(Folder));
  FillIn(f);
  VclTest::TypeText(f.edtMiddleName, u"King");
  VclTest::TypeText(f.edtSuffix, u"PhD");
  f.edtJobTitle->SetText(u"Analyst");
  f.edtNetwork->SetText(u"ada-pc");
  f.edtDepartment->SetText(u"Research");
  f.edtOffice->SetText(u"Room 1");
  f.edtProfession->SetText(u"Mathematician");
  f.edtManager->SetText(u"Babbage");
  f.edtAssistant->SetText(u"Mary");
  f.edtNickName->SetText(u"Enchantress");
  f.edtSpouse->SetText(u"William");
  f.dtBirthday->SetDate(EncodeDate(1915, 12, 10));
  f.dtAnniversary->SetDate(EncodeDate(1935, 7, 8));
  f.Addresses[0].Street->SetText(u"12 St James's Square");
  f.Addresses[0].City->SetText(u"London");
  f.Addresses[1].Country->SetText(u"United Kingdom");
  f.Addresses[2].PostCode->SetText(u"SW1");
  VclTest::TypeText(f.edtMail, u"ada@example.org");
  VclTest::TypeText(f.edtWebAddress, u"https://ada.example.org");
  // The new custom entry is named "Height" without any typing. Its in-place edit is ended first,
  // and then the value is committed to column 3; column 2 holds the label.
  f.AddEntry(clkCustom);
  f.Lists[clkCustom]->EndEditNode();
  f.CommitCell(clkCustom, 0, 3, u"5 ft 6");
  // The answer is set up before the click, because the dialog is modal and the click does not
  // return until it is closed.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& Dialog) {
    Dialog.ChooseColor(clRed);
    Dialog.Accept();
  });
  f.ColorPicker->Click();
  // Asks the store to link the new contact to record 77 of type 300. The query further down finds
  // the row by these numbers, with the new contact's id as its target.
  f.LinkRequest = {1, 300, 77, 2000};
  ASSERT_TRUE(f.Modified);
  ASSERT_TRUE(f.SaveContact());
  const Integer id = f.ContactId;
  ASSERT_GT(id, 0);

  TPlixDBTable& t = Row(id);
  // FullName and FileAs were never typed. The full name joins title, first, middle, last and
  // suffix; the file-as text puts the company first, then last, first and middle name, without
  // title or suffix.
  const std::pair<const char*, WideString> columns[] = {
      {"Title", u"Dr."},
      {"FirstName", u"Ada"},
      {"MiddleName", u"King"},
      {"LastName", u"Lovelace"},
      {"Suffix", u"PhD"},
      {"FullName", u"Dr. Ada King Lovelace PhD"},
      {"FileAs", u"Analytical Engines Lovelace Ada King"},
      {"CompanyName", u"Analytical Engines"},
      {"JobTitle", u"Analyst"},
      {"ComputerNetworkName", u"ada-pc"},
      {"Department", u"Research"},
      {"OfficeLocation", u"Room 1"},
      {"Profession", u"Mathematician"},
      {"ManagerName", u"Babbage"},
      {"AssistantName", u"Mary"},
      {"NickName", u"Enchantress"},
      {"Spouse", u"William"},
      {"BusinessAddressStreet", u"12 St James's Square"},
      {"BusinessAddressCity", u"London"},
      {"HomeAddressCountry", u"United Kingdom"},
      {"OtherAddressPostalCode", u"SW1"},
      {"PrimaryEmailAddress", u"ada@example.org"},
      {"PrimaryURL", u"https://ada.example.org"},
      {"PrimaryTelephoneNumber", u"+44 20 7946 0000"},
  };
  for (const auto& [column, value] : columns) EXPECT_EQ(t.GetWideString(column), value) << column;
  // A list is stored as one line per entry, with label, TAB, value and a line break. The phone,
  // mail and web entries here came from typing in the primary fields, not from the lists.
  EXPECT_EQ(t.GetWideMemo("TelephoneNumbers"), u"Telephone 1\t+44 20 7946 0000\r\n");
  EXPECT_EQ(t.GetWideMemo("EmailAddresses"), u"Mail 1\tada@example.org\r\n");
  EXPECT_EQ(t.GetWideMemo("URLs"), u"URL 1\thttps://ada.example.org\r\n");
  EXPECT_EQ(t.GetWideMemo("ExtraFields"), u"Height\t5 ft 6\r\n");
  EXPECT_EQ(t.GetDateTime("Birthday"), EncodeDate(1915, 12, 10));
  EXPECT_EQ(t.GetDateTime("Anniversary"), EncodeDate(1935, 7, 8));
  EXPECT_EQ(t.GetInteger("flag5"), clRed);
  EXPECT_EQ(t.GetInteger("flag1"), 0);
  EXPECT_EQ(t.GetInteger("Folder"), Folder);
  EXPECT_EQ(t.GetDateTime("LastIndexTime"), 0);
  const WideString entry = t.GetWideString("EntryID");
  // 36 characters are a GUID with its four hyphens and no braces; with braces it would be 38.
  EXPECT_EQ(entry.size(), 36u);
  EXPECT_EQ(entry.find_first_of(u"{}"), WideString::npos);
  const TDateTime created = t.GetDateTime("CreationTime");
  // A TDateTime counts days, so a value above 1 holds a real date and not just a time of day.
  EXPECT_GT(created, 1);
  EXPECT_GE(t.GetDateTime("LastModificationTime"), created);
  EXPECT_EQ(Blob(id).size(), 0u);
  // Comparing the whole list proves that the store stamped this table once and no other.
  ASSERT_EQ(Stamped, std::vector<AnsiString>{"Contacts"});
  ASSERT_EQ(Indexed.size(), 1u);
  EXPECT_EQ(Indexed[0].Table, "Contacts");
  EXPECT_EQ(Indexed[0].Id, id);
  EXPECT_FALSE(Indexed[0].Existing) << "indexed as new";
  EXPECT_EQ(CountRows(u"SELECT * FROM Links WHERE FromIdType = 300 AND FromId = 77 AND ToIdType = 2000 AND ToId = " +
                      AnsiToWide(std::to_string(id)) + u";"),
            1);

  // Stored again: the columns the editor does not own, the identity and the
  // creation time stay; indexed as stored.
  t.Edit();
  t.SetWideString("Hobby", u"kept");
  t.SetWideString("MailingAddressCity", u"kept too");
  t.SetInteger("flag2", 7);
  t.Post();
  VclTest::RunPostedMessages();
  TContactEditorForm& again = OpenStored(id);
  EXPECT_FALSE(again.Modified) << "loading never marks modified";
  EXPECT_EQ(again.FileAs.FileAsIndex, 0);
  again.edtJobTitle->SetText(u"Countess");
  ASSERT_TRUE(again.SaveContact());
  // The row is located again, because the second save may have moved the table that both
  // references stand for.
  TPlixDBTable& r = Row(id);
  EXPECT_EQ(r.GetWideString("JobTitle"), u"Countess");
  EXPECT_EQ(r.GetWideString("Hobby"), u"kept");
  EXPECT_EQ(r.GetWideString("MailingAddressCity"), u"kept too");
  EXPECT_EQ(r.GetInteger("flag2"), 7);
  EXPECT_EQ(r.GetWideString("EntryID"), entry);
  EXPECT_EQ(r.GetDateTime("CreationTime"), created);
  ASSERT_EQ(Indexed.size(), 2u);
  EXPECT_TRUE(Indexed[1].Existing);
  // The query leaves out the source of the link, so a further link to this contact from any record
  // would be counted too.
  EXPECT_EQ(CountRows(u"SELECT * FROM Links WHERE ToIdType = 2000 AND ToId = " + AnsiToWide(std::to_string(id)) + u";"),
            1)
      << "only the first store links";
}

TEST_F(ContactEditorTest, AStoreStoppedByItsChecksKeepsTheWindowAndTheMark) {
  TContactEditorForm& f = OpenNew();
  f.edtCompany->SetText(u"");
  ASSERT_FALSE(f.SaveContact());
  EXPECT_EQ(Under.Dialogs.Messages.back().second, u"Please enter a name for this contact.");
  EXPECT_EQ(Under.Dialogs.Messages.back().first, TDataModuleMessage::Error);

  // A title alone makes a full name, so the first check passes. The file-as patterns do not use
  // the title and stay empty, which stops the store at the second check. The two dots in the
  // message are the name's own and the sentence's.
  VclTest::TypeText(f.edtTitle, u"Mr.");
  EXPECT_EQ(f.edtFullName->Text(), u"Mr.");
  ASSERT_FALSE(f.SaveContact());
  EXPECT_EQ(Under.Dialogs.Messages.back().second, u"Please choose an appropriate \"FileAs\" format for Mr..");
  EXPECT_TRUE(f.Modified) << "closing still asks";
  EXPECT_EQ(Editors().size(), 1u);

  // Without a folder the chooser asks (600, 601); cancelled, nothing is stored.
  TContactEditorForm& g = OpenNew();
  // Folder 0 stands for no folder, which makes the store ask the chooser. Its answer is still -1,
  // so the first attempt is cancelled.
  g.SetFolder(0);
  VclTest::TypeText(g.edtFirstName, u"Nofolder");
  const Integer before = CountRows(u"SELECT * FROM Contacts;");
  ASSERT_FALSE(g.SaveContact());
  ASSERT_EQ(Chooser.Asked.size(), 1u);
  EXPECT_EQ(Chooser.Asked[0], std::make_pair(600, 601));
  EXPECT_TRUE(g.Modified);
  EXPECT_EQ(CountRows(u"SELECT * FROM Contacts;"), before);
  // The same window is saved again: the cancelled attempt left the typed name in place, and the
  // chosen folder now lets it through with one new row.
  Chooser.Answer = Folder;
  ASSERT_TRUE(g.SaveContact());
  EXPECT_EQ(CountRows(u"SELECT * FROM Contacts;"), before + 1);
  const Integer id = g.ContactId;
  VclTest::RunPostedMessages();

  // The row deleted meanwhile: nothing is written and the window closes.
  TContactEditorForm& h = OpenStored(id);
  {
    // The block ends the query before the editor saves, so it holds nothing open on the table at
    // that time.
    TPlixDBQuery remove(&Under.Dm.VxOrg());
    remove.SetDatabaseName(Under.Dm.VxOrg().DatabaseName());
    remove.GetSQL().SetText(u"DELETE FROM Contacts WHERE id = " + AnsiToWide(std::to_string(id)) + u";");
    remove.ExecSQL();
  }
  h.edtJobTitle->SetText(u"Ghost");
  ASSERT_FALSE(h.SaveContact());
  EXPECT_EQ(Under.Dialogs.Messages.back().second, u"Unable to save this record because it no longer exists in the database.");
  EXPECT_EQ(CountRows(u"SELECT * FROM Contacts WHERE JobTitle = 'Ghost';"), 0);
  VclTest::RunPostedMessages();
  // The remaining window is the first one, still waiting for a file-as format. The one whose row
  // is gone has closed.
  EXPECT_EQ(Editors().size(), 1u);
}

TEST_F(ContactEditorTest, FileAsMenuCloseQuestionAndWindowSettings) {
  // The row is written straight to the table, since the editor would not store a file-as text that
  // matches none of its patterns.
  TPlixDBTable& t = Under.Dm.Table("Contacts");
  t.Append();
  t.SetWideString("FirstName", u"Jo & Co");
  t.SetWideString("LastName", u"Smith");
  t.SetWideString("FullName", u"Jo & Co Smith");
  t.SetWideString("FileAs", u"Something else");
  t.SetInteger("Folder", Folder);
  t.Post();
  const Integer id = t.GetInteger("id");
  TContactEditorForm& f = OpenStored(id);
  EXPECT_FALSE(f.Modified);
  EXPECT_EQ(f.FileAs.FileAsIndex, 0) << "an unmatched file-as shows pattern 0";
  EXPECT_EQ(f.FileAs.FileAs, u"Smith Jo & Co");
  // The stored text keeps its single ampersand. The caption doubles it, as a lone one would be
  // drawn as an access key.
  EXPECT_EQ(f.smFileAs->Caption(), u"Smith Jo && Co");

  f.BuildFileAsMenu();
  TMenuItem* items = f.pmFileAs->Items();
  ASSERT_GE(items->Count(), 3);
  EXPECT_EQ(items->Items(0)->Caption(), u"Smith Jo && Co");
  EXPECT_EQ(items->Items(1)->Caption(), u"Smith, Jo && Co");
  EXPECT_TRUE(items->Items(0)->Default());
  EXPECT_EQ(items->Items(0)->Hint(), f.FileAs.Patterns()[0]);
  EXPECT_EQ(items->Items(items->Count() - 1)->Caption(), u"Cancel");
  EXPECT_TRUE(items->Items(items->Count() - 2)->IsLine());
  // Only "CompanyName" gives nothing usable without a company.
  EXPECT_EQ(items->Count(), static_cast<Integer>(f.FileAs.Patterns().size()) - 1 + 2);
  for (Integer i = 0; i < items->Count() - 2; ++i) EXPECT_NE(items->Items(i)->Hint(), u"CompanyName");
  items->Items(1)->Click();
  // The tag carries the pattern's index. The position in the menu cannot serve for that, because
  // patterns without usable text are left out and move later ones up.
  EXPECT_EQ(f.FileAs.FileAsIndex, items->Items(1)->Tag());
  EXPECT_TRUE(f.Modified);

  // The close question: "Do Not Cancel" keeps the window.
  Under.Dialogs.Answers = {mrSecondButton};
  f.Close();
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Text, u"This contact hasn't been saved. Are you sure you want to cancel changes?");
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Cancel Changes", u"Do &Not Cancel"}));
  EXPECT_EQ(Under.Dialogs.Questions[0].Kind, TDataModuleMessage::Warning);
  VclTest::RunPostedMessages();
  ASSERT_EQ(Editors().size(), 1u);

  // A change of the comments alone asks too.
  f.Modified = false;
  f.NoteEdit->SetIsModified(true);
  f.SetTop(40);
  f.SetLeft(30);
  f.SetHeight(600);
  f.SetWidth(900);
  // The width of 900 is held to the form's limit, while the height of 600 is taken as set.
  EXPECT_LE(f.Width(), 720);
  Under.Dialogs.Answers = {mrFirstButton};
  f.Close();
  EXPECT_EQ(Under.Dialogs.Questions.size(), 2u);
  // Hidden at once, not only once freed: a window still shown would hold up
  // the program's quit.
  EXPECT_FALSE(f.Visible());
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Editors().empty());

  // Closing wrote the height alone. With no width or maximised state stored, the next editor takes
  // over the 600 and keeps its own width.
  TplixRegistry settings(Under.Dm.Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("ContactEditor", false));
  EXPECT_EQ(settings.ReadInteger("Height"), 600);
  EXPECT_FALSE(settings.ValueExists("Width"));
  EXPECT_FALSE(settings.ValueExists("Maximized"));
  TContactEditorForm& g = OpenNew();
  EXPECT_EQ(g.Height(), 600);
  EXPECT_LE(g.Width(), 720);
}

TEST_F(ContactEditorTest, ListsNumberMirrorAndAskBeforeDeleting) {
  TContactEditorForm& f = OpenNew();
  // Ending the edit after each addition leaves the proposed label in place. The first six entries
  // get names, the seventh is numbered by its position, and the eighth starts again with
  // "Business".
  for (Integer i = 0; i < 8; ++i) {
    f.AddEntry(clkTelephone);
    f.Lists[clkTelephone]->EndEditNode();
  }
  std::vector<WideString> labels;
  for (const TContactListEntry& e : f.Entries[clkTelephone]) labels.push_back(e.Label);
  EXPECT_EQ(labels, (std::vector<WideString>{u"Business", u"Business Fax", u"Home", u"Home Fax", u"Private",
                                             u"Business Mobile", u"Telephone 7", u"Business"}));
  // The tab shows the number of entries in brackets; an empty list shows no number, as the mail
  // tab does.
  EXPECT_EQ(f.RecordTabs->AdvTabs()->Items(2)->Caption(), u"&Telephone Numbers (8)");
  EXPECT_EQ(f.RecordTabs->AdvTabs()->Items(3)->Caption(), u"E&mail Addresses");

  // The primary field takes over the empty first entry, then follows it.
  VclTest::TypeText(f.edtPhone1, u"12");
  EXPECT_EQ(f.Entries[clkTelephone][0].Value, u"12");
  // Entry 1 now holds the same text as the primary field. That shows the field is tied to entry 0
  // by more than equal text: changing entry 1 to "77" later leaves the field at "99".
  f.CommitCell(clkTelephone, 1, 3, u"12");
  // Editing the mirrored entry moves the field; an equal other one does not.
  f.CommitCell(clkTelephone, 0, 3, u"99");
  EXPECT_EQ(f.edtPhone1->Text(), u"99");
  EXPECT_EQ(f.PrimaryPhoneText, u"99");
  f.CommitCell(clkTelephone, 1, 3, u"77");
  EXPECT_EQ(f.edtPhone1->Text(), u"99");

  // A label typed that the list lacks goes into the label file; "home" not.
  f.SetRecordTab(2);
  // The combo is filled by hand with the labels an open cell editor would offer. "home" differs
  // from "Home" in case alone and counts as known, so no file is written.
  f.CellCombo->Items()->Clear();
  for (const WideString& l : f.LabelLists.Labels(clkTelephone)) f.CellCombo->Items()->Add(l);
  f.CommitCell(clkTelephone, 2, 2, u"home");
  const std::string file = UTF8Encode(UTF8Decode(Under.Dm.DefaultsFolder())) + "/Contacts Telephone Labels.txt";
  EXPECT_FALSE(std::filesystem::exists(file));
  f.CommitCell(clkTelephone, 2, 2, u"Yacht");
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file is UTF-16 with the low byte first: two bytes of mark and five letters of two bytes
  // make 12. The new label stands on the first line. The lengths are given because the zero bytes
  // would otherwise end the text.
  EXPECT_EQ(bytes.substr(0, 12), std::string("\xFF\xFEY\0a\0c\0h\0t\0", 12));
  EXPECT_EQ(bytes.substr(12, 4), std::string("\r\0\n\0", 4));

  // Removing a label from the combo's history rewrites the file without it.
  f.CellCombo->Items()->Clear();
  for (const WideString& l : f.LabelLists.Labels(clkTelephone)) f.CellCombo->Items()->Add(l);
  f.CellCombo->SetText(u"Yacht");
  // The answers are used in order: the first question is turned down and the label stays, the
  // second is accepted.
  Under.Dialogs.Answers = {mrSecondButton, mrFirstButton};
  f.RemoveLabel(false);
  EXPECT_EQ(f.LabelLists.Labels(clkTelephone).front(), u"Yacht") << "cancelled";
  f.RemoveLabel(false);
  EXPECT_EQ(Under.Dialogs.Questions.back().Text, u"Are you sure you want to remove this item from the combobox list?");
  EXPECT_EQ(f.LabelLists.Labels(clkTelephone), TContactLabelLists::BuiltInLabels(clkTelephone));
  // A second object reads the file back, so the check covers what was written to disk and not just
  // the list in memory.
  TContactLabelLists reread;
  ASSERT_TRUE(reread.ReadLabelFile(clkTelephone, Under.Dm.DefaultsFolder()));
  EXPECT_EQ(reread.Labels(clkTelephone), TContactLabelLists::BuiltInLabels(clkTelephone));
  ASSERT_NE(f.Lists[clkTelephone]->PopupMenu(), nullptr);
  EXPECT_EQ(f.Lists[clkTelephone]->PopupMenu()->Items()->Items(0)->Caption(), u"Launch dialler");
  EXPECT_EQ(f.Lists[clkTelephone]->PopupMenu()->Items()->Items(1)->ShortCut(), ShortCut('A', scCtrl));

  // Delete asks; "No" keeps, "Yes" removes and focuses the next entry.
  f.ReloadList(clkTelephone, 2);
  Under.Dialogs.Answers = {mrSecondButton, mrFirstButton};
  f.DeleteEntry(clkTelephone);
  EXPECT_EQ(f.Entries[clkTelephone].size(), 8u);
  EXPECT_EQ(Under.Dialogs.Questions.back().Text, u"Are you sure you want to delete the selected item?");
  f.DeleteEntry(clkTelephone);
  EXPECT_EQ(f.Entries[clkTelephone].size(), 7u);
  // Entry 2 was removed, so index 2 now holds what was entry 3.
  EXPECT_EQ(f.FocusedEntry(clkTelephone), 2);
  EXPECT_EQ(f.edtPhone1->Text(), u"99") << "the primary field stays";

  // Move, make primary and the enabling.
  f.ReloadList(clkTelephone, 0);
  // The first entry cannot go up. The buttons are refreshed by hand here, so the check does not
  // depend on messages being run.
  f.RefreshListCommands();
  EXPECT_FALSE(f.ListCommands[clkTelephone].MoveUp->Enabled());
  EXPECT_TRUE(f.ListCommands[clkTelephone].MoveDown->Enabled());
  // Entry 0 with "99" changes places with entry 1. "77" is then first, and making entry 0 primary
  // puts it into the phone field.
  f.MoveEntry(clkTelephone, 1);
  EXPECT_EQ(f.Entries[clkTelephone][1].Value, u"99");
  EXPECT_EQ(f.FocusedEntry(clkTelephone), 1);
  f.ReloadList(clkTelephone, 0);
  f.MakePrimary(clkTelephone);
  EXPECT_EQ(f.edtPhone1->Text(), u"77");

  // Three dropped lines, one of 300 characters, on a URL list of two.
  f.AddEntry(clkURL);
  f.AddEntry(clkURL);
  f.Lists[clkURL]->EndEditNode();
  // The line of 300 characters is skipped and uses up no number: the two others continue after the
  // two existing entries as "Item 3" and "Item 4".
  f.DropTextOnList(clkURL, u"http://a.example\r\n" + WideString(300, u'x') + u"\r\nhttp://b.example");
  ASSERT_EQ(f.Entries[clkURL].size(), 4u);
  EXPECT_EQ(f.Entries[clkURL][2], (TContactListEntry{u"Item 3", u"http://a.example"}));
  EXPECT_EQ(f.Entries[clkURL][3], (TContactListEntry{u"Item 4", u"http://b.example"}));
  EXPECT_EQ(f.RecordTabs->AdvTabs()->Items(4)->Caption(), u"&URLs (4)");
}

TEST_F(ContactEditorTest, PicturesAreFittedStoredAsBitmapsAndRemoved) {
  TContactEditorForm& f = OpenNew();
  FillIn(f);
  EXPECT_FALSE(f.btnRemoveImage->Enabled());
  // The width is brought down to 55 and the height follows: 100 * 55 / 300 is 18.3, stored as 18.
  // The next picture is 40 wide and stays as it is, although it is 200 high, so the limit is on
  // the width.
  f.AddImageFromFile(PictureFile(300, 100));
  EXPECT_TRUE(f.HasImage);
  EXPECT_EQ(f.Picture()->Width(), 55);
  EXPECT_EQ(f.Picture()->Height(), 18);
  f.AddImageFromFile(PictureFile(40, 200));
  EXPECT_EQ(f.Picture()->Width(), 40);
  EXPECT_EQ(f.Picture()->Height(), 200);
  // A damaged file: an error, the picture kept.
  const std::string damaged = Under.Folder / "damaged.png";
  // The PNG signature is right and the rest is not, so the file looks like a picture at first and
  // fails when it is decoded.
  std::ofstream(damaged, std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
  const std::size_t messages = Under.Dialogs.Messages.size();
  f.AddImageFromFile(damaged);
  EXPECT_EQ(Under.Dialogs.Messages.size(), messages + 1);
  EXPECT_EQ(f.Picture()->Height(), 200);

  ASSERT_TRUE(f.SaveContact());
  const Integer id = f.ContactId;
  const AnsiString blob = Blob(id);
  ASSERT_GT(blob.size(), 2u);
  // "BM" opens a BMP file: the picture came from a PNG and is stored as a bitmap.
  EXPECT_EQ(blob.substr(0, 2), "BM");
  const std::string bmp = Under.Folder / "stored.bmp";
  std::ofstream(bmp, std::ios::binary) << blob;
  std::string size;
  // ImageMagick's identify measures the stored bytes independently of the program's own reader.
  // Where the tool is not installed the size stays empty and the check below fails.
  if (FILE* pipe = popen(("identify -format %wx%h '" + bmp + "' 2>/dev/null").c_str(), "r")) {
    char buffer[64] = {};
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) size += buffer;
    pclose(pipe);
  }
  EXPECT_EQ(size, "40x200");
  VclTest::RunPostedMessages();

  TContactEditorForm& g = OpenStored(id);
  EXPECT_TRUE(g.HasImage);
  EXPECT_TRUE(g.btnRemoveImage->Enabled());
  // Removing the picture is a change like any other: the stored one goes when the contact is
  // saved, and the blob is then empty.
  g.btnRemoveImage->Click();
  EXPECT_TRUE(g.Modified);
  ASSERT_TRUE(g.SaveContact());
  EXPECT_EQ(Blob(id).size(), 0u);
  VclTest::RunPostedMessages();
  TContactEditorForm& h = OpenStored(id);
  EXPECT_FALSE(h.HasImage);
  EXPECT_FALSE(h.btnRemoveImage->Enabled());
}

TEST_F(ContactEditorTest, CaptureAsksAndTakesThePictureFromTheClipboard) {
  TContactEditorForm& f = OpenNew();
  TContactEditorForm& other = OpenNew();
  // Minimised before the capture starts, to see what the restoring afterwards does with such a
  // window.
  other.SetWindowState(wsMinimized);
  Integer captures = 0;
  // Takes the place of the real screen capture. It counts its calls, checks the window state at
  // the moment of capture, and leaves the bitmap on the clipboard as well as returning it.
  f.ScreenCapture = [&]() -> std::unique_ptr<TBitmap> {
    ++captures;
    EXPECT_EQ(f.WindowState(), wsMinimized) << "the program's windows make way";
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(120, 60);
    Clipboard()->Assign(bitmap.get());
    return bitmap;
  };
  // "&Cancel": nothing happens.
  VclTest::AnswerModal([](TCustomForm* Form) {
    auto* box = dynamic_cast<TluDynaMess*>(Form);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->MessageLabel->Caption().find(u"A small cross will appear."), WideString::npos);
    box->SetModalResult(mrNo);
  });
  f.CaptureImage();
  EXPECT_EQ(captures, 0);
  EXPECT_FALSE(f.HasImage);

  // "&Capture" with "Always Minimise Vellumix" ticked.
  VclTest::AnswerModal([](TCustomForm* Form) {
    auto* box = dynamic_cast<TluDynaMess*>(Form);
    ASSERT_NE(box, nullptr);
    // The tick is kept in the settings by the capture, which is checked after the dialog has
    // closed.
    box->cbdaa->SetChecked(true);
    box->SetModalResult(mrYes);
  });
  f.CaptureImage();
  EXPECT_EQ(captures, 1);
  EXPECT_TRUE(Under.Dm.Settings.MinimiseOnScreenCapture);
  EXPECT_TRUE(f.HasImage);
  EXPECT_EQ(f.Picture()->Width(), 55);
  // 60 * 55 / 120 is 27.5, and the fraction is dropped.
  EXPECT_EQ(f.Picture()->Height(), 27);
  EXPECT_EQ(f.WindowState(), wsNormal);
  EXPECT_EQ(other.WindowState(), wsNormal) << "a window minimised before is restored too";

  // A cancelled capture leaves the picture, whatever the clipboard holds.
  f.ScreenCapture = [] { return std::unique_ptr<TBitmap>(); };
  VclTest::AnswerModal([](TCustomForm* Form) { Form->SetModalResult(mrYes); });
  f.CaptureImage();
  EXPECT_EQ(f.Picture()->Height(), 27);
}

TEST_F(ContactEditorTest, InputAidsFillTheFields) {
  TContactEditorForm& f = OpenNew();
  // One pasted line is split over the name fields: title and suffix are recognised, and with two
  // words between them the middle name stays empty.
  Clipboard()->SetAsText(u"Dr. John Smith Jr.");
  f.btnSmartPaste->Click();
  EXPECT_EQ(f.edtTitle->Text(), u"Dr.");
  EXPECT_EQ(f.edtFirstName->Text(), u"John");
  EXPECT_EQ(f.edtLastName->Text(), u"Smith");
  EXPECT_EQ(f.edtMiddleName->Text(), u"");
  EXPECT_EQ(f.edtSuffix->Text(), u"Jr.");
  EXPECT_EQ(f.edtFullName->Text(), u"Dr. John Smith Jr.");
  EXPECT_TRUE(f.Modified);

  // Cursor Down in the title opens the chooser 20 pixels below the field.
  TPopupMenu* shown = nullptr;
  // The handler stays in place for later menus too. It notes which menu opened and picks "Prof."
  // where there is one; for the country menu it returns null, so nothing is chosen there.
  VclTest::AnswerPopups([&](TPopupMenu* Menu) -> TMenuItem* {
    shown = Menu;
    for (Integer i = 0; i < Menu->Items()->Count(); ++i)
      if (Menu->Items()->Items(i)->Caption() == u"Prof.") return Menu->Items()->Items(i);
    return nullptr;
  });
  VclTest::Key(f.edtTitle, VK_DOWN);
  ASSERT_EQ(shown, f.pmTitle);
  EXPECT_EQ(f.pmTitle->Items()->Count(), 24);
  EXPECT_EQ(f.edtTitle->Text(), u"Prof.");
  EXPECT_EQ(f.edtFullName->Text(), u"Prof. John Smith Jr.");
  VclTest::Key(f.Addresses[1].Country, VK_DOWN);
  EXPECT_EQ(shown, f.pmCountry);
  EXPECT_EQ(f.pmCountry->Items()->Count(), 245);
  VclTest::AnswerPopups(nullptr);

  // Pasting lines without a remembered address, then the remembered one wins.
  Clipboard()->SetAsText(u"1 Main St\r\nSpringfield\r\nUSA");
  // Three lines fill the fields from the last one up: country, then post code, then state. Street
  // and city stay empty, which is why "1 Main St" appears as the state.
  f.PasteAddress(0);
  EXPECT_EQ(f.Addresses[0].State->Text(), u"1 Main St");
  EXPECT_EQ(f.Addresses[0].PostCode->Text(), u"Springfield");
  EXPECT_EQ(f.Addresses[0].Country->Text(), u"USA");
  // An address tab with content shows an image, and an empty one has -1 for none.
  EXPECT_EQ(f.AddressTabs->AdvTabs()->Items(0)->ImageIndex(), 180);
  EXPECT_EQ(f.AddressTabs->AdvTabs()->Items(1)->ImageIndex(), -1);
  f.Addresses[0].City->SetText(u"Shelbyville");
  f.CopyAddress(0);
  // The copy writes street, city, state, post code and country on a line each. The empty street
  // keeps its line, hence the break at the start.
  EXPECT_EQ(Clipboard()->AsText(), u"\r\nShelbyville\r\n1 Main St\r\nSpringfield\r\nUSA");
  Clipboard()->SetAsText(u"something else");
  TContactEditorForm& g = OpenNew();
  // The address copied in the first editor is used, not the clipboard text. It arrives in another
  // editor and another address, so the remembered address is shared between editors.
  g.PasteAddress(2);
  EXPECT_EQ(g.Addresses[2].City->Text(), u"Shelbyville");
  EXPECT_EQ(g.Addresses[2].Country->Text(), u"USA");

  // The due and age labels of a birthday today.
  Word y = 0, m = 0, d = 0;
  DecodeDate(Date(), y, m, d);
  if (!(m == 2 && d == 29)) {
    f.dtBirthday->SetDate(EncodeDate(1980, m, d));
    // As the picker reports a date the user chose.
    f.dtBirthday->OnChange(f.dtBirthday);
    EXPECT_EQ(f.labBirthdayDue->Caption(), u"Due today.");
    EXPECT_TRUE(f.labBirthdayAge->Visible());
    // Searching backwards from position 0 tests for a beginning. The number after it depends on
    // the current year and is left out.
    EXPECT_EQ(f.labBirthdayAge->Caption().rfind(u"Age: ", 0), 0u);
  }
  EXPECT_FALSE(f.labAnniversaryDue->Visible());
}

TEST_F(ContactEditorTest, AVCardFillsANewContactAndItsNoteStaysPlainText) {
  // The card holds an empty phone line and two empty mail lines, to show how entries without a
  // value are treated.
  const AnsiString card =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;Dr.;\r\nORG:Acme\r\nTITLE:Chief\r\nROLE:Builder\r\n"
      "NICKNAME:Annie\r\nBDAY:1970-01-31\r\nADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA\r\n"
      "TEL:\r\nTEL;TYPE=WORK,FAX:555-1\r\nEMAIL:\r\nEMAIL:\r\nEMAIL:ann@example.org\r\n"
      "NOTE:{\\\\rtf1\\\\b bold?}\r\nEND:VCARD\r\n";
  TMemoryStream stream;
  stream.WriteBuffer(card.data(), static_cast<Int64>(card.size()));
  TEditorRequest request;
  request.VCard = &stream;
  ASSERT_TRUE(OpenContactEditor(Under.Dm, request, nullptr));
  TContactEditorForm& f = *Editors().back();
  EXPECT_TRUE(f.Modified);
  EXPECT_EQ(f.edtTitle->Text(), u"Dr.");
  // The full name is taken from FN as it stands, without the "Dr." that N puts into the title
  // field.
  EXPECT_EQ(f.edtFullName->Text(), u"Ann Lee");
  EXPECT_EQ(f.FileAs.FileAs, u"Acme Lee Ann");
  EXPECT_EQ(f.Addresses[0].City->Text(), u"Springfield") << "the first address is the business one";
  // The empty phone line leaves no entry, so the fax number is first and becomes the primary
  // phone. Its label is made from the TYPE values.
  EXPECT_EQ(f.Entries[clkTelephone], (std::vector<TContactListEntry>{{u"Work Fax Number", u"555-1"}}));
  EXPECT_EQ(f.edtPhone1->Text(), u"555-1");
  // The two empty mail lines leave no entry either, but they were counted for the label: the third
  // line is "Mail 3".
  EXPECT_EQ(f.Entries[clkMail], (std::vector<TContactListEntry>{{u"Mail 3", u"ann@example.org"}}));
  EXPECT_EQ(f.edtJobTitle->Text(), u"Chief");
  EXPECT_EQ(f.edtProfession->Text(), u"Builder");
  EXPECT_EQ(f.edtNickName->Text(), u"Annie");
  EXPECT_EQ(f.dtBirthday->Date(), EncodeDate(1970, 1, 31));
  // The note looks like RTF once its doubled backslashes are resolved. It has to arrive as one
  // text item with the braces and commands still readable, not as formatted text.
  EXPECT_EQ(f.NoteEdit->rve->ItemCount(), 1);
  EXPECT_EQ(f.NoteEdit->rve->RVData().GetItemTextW(0), u"{\\rtf1\\b bold?}");

  // FN alone leaves the file-as empty, so saving asks for a format.
  const AnsiString bare = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Only Formatted\r\nEND:VCARD\r\n";
  TMemoryStream second;
  second.WriteBuffer(bare.data(), static_cast<Int64>(bare.size()));
  request.VCard = &second;
  ASSERT_TRUE(OpenContactEditor(Under.Dm, request, nullptr));
  TContactEditorForm& g = *Editors().back();
  EXPECT_TRUE(g.FileAs.FileAs.empty());
  EXPECT_FALSE(g.SaveContact());
  EXPECT_EQ(Under.Dialogs.Messages.back().second,
            u"Please choose an appropriate \"FileAs\" format for Only Formatted.");
}

TEST_F(ContactEditorTest, TheSixTabsPicturedOnALightAndADarkPalette) {
  for (const auto& [base, name] : {std::pair{TColor(0xF0F0F0), "light"}, std::pair{TColor(0x403835), "dark"}}) {
    // The colour is set before the editor opens, so the form is built on the palette it is
    // pictured with.
    SetThemeColor(base);
    TContactEditorForm& f = OpenNew();
    FillIn(f);
    f.Addresses[0].Street->SetText(u"12 St James's Square");
    f.Addresses[0].City->SetText(u"London");
    f.AddImageFromFile(PictureFile(80, 80));
    f.dtBirthday->SetDate(EncodeDate(1915, 12, 10));
    VclTest::TypeText(f.edtMail, u"ada@example.org");
    f.AddEntry(clkMail);
    f.Lists[clkMail]->EndEditNode();
    f.CommitCell(clkMail, 1, 3, u"countess@example.org");
    f.AddEntry(clkCustom);
    f.Lists[clkCustom]->EndEditNode();
    f.CommitCell(clkCustom, 0, 3, u"5 ft 6");
    VclTest::TypeText(f.edtWebAddress, u"https://ada.example.org");
    static const char* const tabs[6] = {"general", "details", "telephones", "mails", "urls", "custom"};
    for (Integer tab = 0; tab < 6; ++tab) {
      // The tab control and the page are both set, then the posted messages run, so the layout is
      // settled before it is measured and grabbed.
      f.RecordTabs->SetTabIndex(tab);
      f.SetRecordTab(tab);
      VclTest::RunPostedMessages();
      // Comparing with an empty list makes a failure print the captions concerned, and the tab's
      // name is added to the message.
      EXPECT_EQ(caption_fit::Clipped(&f), std::vector<std::string>()) << tabs[tab];
      EXPECT_EQ(caption_fit::Overlaps(&f), std::vector<std::string>()) << tabs[tab];
      ASSERT_TRUE(VclTest::GrabPng(&f, (Shots() / (std::string("ContactEditor_") + tabs[tab] + "_" + name + ".png"))
                                           .string()));
    }
    // Clears the mark so that closing does not ask; each palette then starts with an editor of its
    // own.
    f.Modified = false;
    f.Close();
    VclTest::RunPostedMessages();
  }
  SetThemeColor(clBtnFace);
}

TEST_F(ContactEditorTest, AContactMadeThroughTheControlsIsFoundAfterReopening) {
  Under.Dm.actAddNewContact->Execute();
  ASSERT_EQ(Editors().size(), 1u);
  TContactEditorForm& f = *Editors().back();
  FillIn(f);
  // 56 is one pixel above the limit of 55, so even this picture is scaled: 20 * 55 / 56 is 19.6,
  // stored as 19.
  f.AddImageFromFile(PictureFile(56, 20));
  f.NoteEdit->rve->AddNLW(u"Met at the exhibition.", 0, 0);
  // Text added to the view has to be formatted before it is laid out and shown.
  f.NoteEdit->rve->Format();
  f.btnSave->Click();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(Editors().empty());

  // Closing and opening the file again makes sure that the values below come from disk and not
  // from tables still open. The sign-in is repeated for the newly opened database.
  Under.Dm.CloseDatabase();
  ASSERT_TRUE(Under.Dm.OpenDatabaseFile(File));
  Under.SignInAsAdministrator();
  TPlixDBTable& t = Under.Dm.Table("Contacts");
  // The contact is found by a text that was never typed as such: the store built it from company,
  // last and first name.
  ASSERT_TRUE(t.Locate("FileAs", Variant(WideString(u"Analytical Engines Lovelace Ada")), {}));
  const Integer id = t.GetInteger("id");

  TContactEditorForm& g = OpenStored(id);
  EXPECT_EQ(g.edtTitle->Text(), u"Dr.");
  EXPECT_EQ(g.edtFirstName->Text(), u"Ada");
  EXPECT_EQ(g.edtLastName->Text(), u"Lovelace");
  EXPECT_EQ(g.edtCompany->Text(), u"Analytical Engines");
  EXPECT_EQ(g.edtPhone1->Text(), u"+44 20 7946 0000");
  EXPECT_EQ(g.Entries[clkTelephone], (std::vector<TContactListEntry>{{u"Telephone 1", u"+44 20 7946 0000"}}));
  EXPECT_EQ(g.RecordTabs->AdvTabs()->Items(2)->Caption(), u"&Telephone Numbers (1)");
  EXPECT_TRUE(g.HasImage);
  EXPECT_EQ(g.Picture()->Width(), 55);
  EXPECT_EQ(g.Picture()->Height(), 19);
  EXPECT_NE(g.NoteEdit->rve->RVData().GetItemTextW(0).find(u"Met at the exhibition."), WideString::npos);
  EXPECT_NE(g.labCreationTime->Caption().find(u"Created on "), WideString::npos);
  // Loading fills the fields, the lists, the picture and the comments, and none of that may count
  // as a change by the user.
  EXPECT_FALSE(g.Modified);
}

}  // namespace
