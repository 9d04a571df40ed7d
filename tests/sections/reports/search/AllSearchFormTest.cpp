// The search window headless on a database of the program's own template:
// its tabs and commands, the field search and the SQL tab through the
// window's controls, the results tree, the script file, the settings and the
// busy strip, and opening a found record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TestSupport.h"
#include "sections/reports/search/uAllSearchForm.h"
#include "tests/datamodule/DataModuleTestSupport.h"

namespace {

// Takes the place of the link services that the data module is given, so a test can see where the
// search window sends the user without a main window. Four of the overrides store their arguments
// in the vectors below. The others do nothing, and those that must return something give a fixed
// answer.
class TRecordedLinks : public TLinkServices {
public:
  void PopupThemeMenu() override {}
  void RunCommand(const AnsiString&) override {}
  void CustomizeHomePage() override {}
  void OpenRecentDatabase(const WideString&) override {}
  void RebuildHomePage() override {}
  void OpenJotletFile(const WideString&) override {}
  void SwitchToSection(Integer Section) override { Sections.push_back(Section); }
  void ShowHelpTopic(const AnsiString& Topic) override { Topics.push_back(Topic); }
  // Says yes for every section, and SelectFolderNode below does the same, so code that asks before
  // it selects carries on to the calls recorded here.
  bool SectionWindowExists(Integer) override { return true; }
  bool SelectFolderNode(Integer, Integer) override { return true; }
  void SelectListItem(Integer Section, Integer ItemId) override { Selected.emplace_back(Section, ItemId); }
  void FocusSectionList(Integer) override {}
  void ShowCalendarEvent(TDateTime, Integer, bool) override {}
  void ShowJournalDate(TDateTime) override {}
  void GoToDocumentAnchor(const WideString&) override {}
  void RunDocumentQuickSearch(const WideString& Text) override { QuickSearches.push_back(Text); }
  void DialPhoneNumber(const AnsiString&) override {}
  void ComposeNewMail(const AnsiString&) override {}
  void OpenURLInBrowserWindow(const AnsiString&, Integer) override {}
  bool IsEmailAddressText(const AnsiString&) override { return false; }
  std::vector<Integer> Sections;
  std::vector<AnsiString> Topics;
  // Pairs of section and item id in call order, so back() is the latest selection.
  std::vector<std::pair<Integer, Integer>> Selected;
  std::vector<WideString> QuickSearches;
};

// VX_SCREENSHOTS names the folder; when it is unset, a folder under the system's temporary
// directory serves. The folder is created along with its parents, and finding it already there is
// no error, so each screenshot can call this again.
std::filesystem::path Shots() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path folder = dir ? dir : (std::filesystem::temp_directory_path() / "reports-screenshots");
  std::filesystem::create_directories(folder);
  return folder;
}

// Gives each test its own copy of the template database, opened with an administrator signed in,
// and link services that record. The window is not made here: a test calls MakeForm when its
// records, rights or settings are ready.
class AllSearchFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The skip returns before VclTest::Begin. GoogleTest still runs TearDown after a skipped
    // SetUp, which is why TearDown asks VclTest::Active before it ends the window layer.
    if (DefaultsTemplate().empty()) GTEST_SKIP() << "the build made no template of new databases";
    VclTest::Begin();
    File = Under.CopyOfTemplate("search.vxm");
    ASSERT_TRUE(Under.Dm.OpenDatabaseFile(File));
    Under.SignInAsAdministrator();
    // The data module gets a plain pointer to a fixture member, so TearDown has to take it back.
    Under.Dm.LinkServices = &Links;
  }
  void TearDown() override {
    // The window was built on Under.Dm, so it goes first, while the data module and the window
    // layer still exist.
    Form.reset();
    // Links is declared after Under and so is destroyed before it. Clearing the pointer keeps the
    // data module from holding a dead object during its own destruction.
    Under.Dm.LinkServices = nullptr;
    if (VclTest::Active()) {
      VclTest::RunPostedMessages();
      VclTest::End();
    }
  }
  // The assignment builds the new window before it destroys an old one. Tests that open a second
  // window therefore call Form.reset() first, so that the two never overlap. The returned
  // reference is good until that reset.
  TAllSearchForm& MakeForm() {
    Form = std::make_unique<TAllSearchForm>(nullptr, Under.Dm);
    Form->Show();
    return *Form;
  }
  // Files the contact in the top folder for 600 and uses FileAs for the full name as well. The id
  // is not set here, so it is read back from the table once Post has stored the record.
  Integer AddContact(const WideString& FileAs, const WideString& Company) {
    TPlixDBTable& contacts = Under.Dm.Table("Contacts");
    contacts.Append();
    contacts.SetWideString("FileAs", FileAs);
    contacts.SetWideString("FullName", FileAs);
    contacts.SetWideString("CompanyName", Company);
    contacts.SetInteger("Folder", Under.Dm.GetTopFolderId(600));
    contacts.Post();
    return contacts.GetInteger("id");
  }
  // Picks the section through the section button's menu.
  void ChooseSection(TAllSearchForm& F, const WideString& Caption) {
    // The answer has to be in place before the click below, because the click is what opens the
    // menu. The caption must match exactly; when no item has it, the null result picks nothing,
    // and a test notices only by checking the button's Tag.
    VclTest::AnswerPopups([&](TPopupMenu* Menu) -> TMenuItem* {
      for (Integer i = 0; i < Menu->Items()->Count(); ++i)
        if (Menu->Items()->Items(i)->Caption() == Caption) return Menu->Items()->Items(i);
      return nullptr;
    });
    F.smSearchIn->Click();
  }
  void ChooseField(TAllSearchForm& F, const WideString& Name) {
    // IndexOf gives a negative number for a name that is not in the list. The assertion then marks
    // the test as failed and leaves this helper, but the test body itself goes on.
    const Integer index = F.SearchFieldList->Items()->IndexOf(Name);
    ASSERT_GE(index, 0) << UTF8Encode(Name);
    F.SearchFieldList->SetItemIndex(index);
    // The handler is called by hand so that the window reacts to the choice without relying on
    // SetItemIndex to raise a click.
    F.SearchFieldList->OnClick(F.SearchFieldList);
  }
  // Reads one column from top to bottom in the tree's present order, so the same helper checks
  // both contents and sorting. Column 0 is the row number; the first field of the result is column
  // 1.
  std::vector<WideString> Column(TAllSearchForm& F, Integer C) {
    std::vector<WideString> texts;
    for (TVirtualNode* n = F.vst->GetFirst(); n != nullptr; n = F.vst->GetNext(n)) texts.push_back(F.vst->Text(n, C));
    return texts;
  }

  // Declared first so that it is destroyed last, after the window and the recorder that are tied
  // to its data module.
  TDataModuleUnderTest Under;
  TRecordedLinks Links;
  WideString File;
  std::unique_ptr<TAllSearchForm> Form;
};

TEST_F(AllSearchFormTest, CreationState) {
  TAllSearchForm& f = MakeForm();
  EXPECT_EQ(f.Caption(), u"Search Vellumix");
  ASSERT_EQ(f.RecordTabs->AdvTabs()->Count(), 3);
  EXPECT_EQ(f.RecordTabs->AdvTabs()->Items(0)->Caption(), u"&Full Search");
  EXPECT_EQ(f.RecordTabs->AdvTabs()->Items(1)->Caption(), u"&Search by Field");
  EXPECT_EQ(f.RecordTabs->AdvTabs()->Items(2)->Caption(), u"&Advanced (SQL)");
  EXPECT_TRUE(f.RecordTabs->AdvTabs()->Items(2)->Visible());
  EXPECT_EQ(f.HighlightColors[0], static_cast<TColor>(0x0000FF));
  EXPECT_EQ(f.HighlightColors[3], static_cast<TColor>(0x008080));
  EXPECT_EQ(f.HighlightColors[4], static_cast<TColor>(0xFF00FF));
  EXPECT_EQ(f.HighlightColors[5], static_cast<TColor>(0x1FFFFFFF));
  EXPECT_EQ(f.HighlightColors[49], static_cast<TColor>(0x1FFFFFFF));
  EXPECT_EQ(f.ScriptFileName, "untitled.sql");
  EXPECT_EQ(f.StatusBarCaption0->Caption(), u"0 Results");
  EXPECT_EQ(f.smSearchIn->Caption(), u"Choose a Section");
  // A Tag of -1 means nothing is chosen yet. After a choice it holds the section's number, for
  // example 1 for Contacts.
  EXPECT_EQ(f.smSearchIn->Tag(), -1);
  EXPECT_EQ(f.smFieldName->Caption(), u"Choose a Field");
  EXPECT_EQ(f.smFieldName->Tag(), -1);
  EXPECT_EQ(f.PanelTabControl->Height(), 36);
  EXPECT_FALSE(f.BusyImage->Visible());
  f.RecordTabs->SetTabIndex(1);
  // The panel grows from 36 to 180 to make room for the field search controls.
  EXPECT_EQ(f.PanelTabControl->Height(), 180);
  EXPECT_TRUE(f.PanelSimple->Visible());
  // With no section, field or text there is nothing to search for, so the command is off here,
  // whereas the SQL tab below allows it at once.
  EXPECT_FALSE(f.actBeginSearch->Enabled());
  f.RecordTabs->SetTabIndex(2);
  EXPECT_EQ(f.actBeginSearch->Caption(), u"&Run Query");
  EXPECT_TRUE(f.actBeginSearch->Enabled());
  f.LuButton11->Click();
  ASSERT_FALSE(Links.Topics.empty());
  EXPECT_EQ(Links.Topics.back(), "SQL Reference");
  // The first window goes before the rights change, so the second one shows what a window built
  // under the reduced rights looks like.
  Form.reset();

  // Without right 21 the SQL tab and the script commands are gone; a section
  // box follows its right.
  Under.Dm.SignInState().UserRights[21 + 3] = 0;
  // Right n is stored at index n + 3, so right 2 is entry 5 and right 21 above is entry 24. Right
  // 2 governs the contacts box; the documents box checked below stays enabled.
  Under.Dm.SignInState().UserRights[2 + 3] = 0;
  TAllSearchForm& g = MakeForm();
  EXPECT_FALSE(g.RecordTabs->AdvTabs()->Items(2)->Visible());
  EXPECT_FALSE(g.actOpenSearch->Visible());
  EXPECT_FALSE(g.cbContacts->Enabled());
  EXPECT_TRUE(g.cbDocuments->Enabled());
}

TEST_F(AllSearchFormTest, WithoutDatabaseTheSearchIsRefused) {
  TAllSearchForm& f = MakeForm();
  // The database is closed only after the window exists. The handler is then called directly, so
  // the refusal is tested in the search itself and not in the state of a button.
  Under.Dm.CloseDatabase();
  f.actBeginSearchExecute(nullptr);
  ASSERT_EQ(Under.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Messages[0].second,
            u"In order to perform a search or query, you need to have a database open. Use the Main Menu and Open an "
            u"existing database.");
  // A refused search must not leave the busy strip showing.
  EXPECT_FALSE(f.BusyImage->Visible());
}

TEST_F(AllSearchFormTest, FieldSearchFindsAContactAfterReopeningAndGoesToIt) {
  const Integer id = AddContact(u"Lindqvist, Åsa", u"Harbour Works");
  AddContact(u"Other, Person", u"Elsewhere");
  // Closing and reopening makes the search work on what was stored in the file. The sign-in is
  // repeated for the newly opened database.
  Under.Dm.CloseDatabase();
  ASSERT_TRUE(Under.Dm.OpenDatabaseFile(File));
  Under.SignInAsAdministrator();

  TAllSearchForm& f = MakeForm();
  f.RecordTabs->SetTabIndex(1);
  ChooseSection(f, u"Contacts");
  EXPECT_EQ(f.smSearchIn->Tag(), 1);
  // The field list comes from the engine's definitions of the table.
  EXPECT_GE(f.SearchFieldList->Items()->IndexOf(u"FileAs"), 0);
  // The result rows carry the id, yet it is not offered as a field to search by.
  EXPECT_LT(f.SearchFieldList->Items()->IndexOf(u"id"), 0);
  ChooseField(f, u"FileAs");
  EXPECT_EQ(f.smFieldName->Caption(), u"FileAs");
  f.cbCaseSensitive->SetChecked(false);
  // The text is typed through the control instead of being set, so the caption and the command's
  // state below must follow the typing. The caption shows it lowered and without quotes because
  // the search ignores case.
  VclTest::TypeText(f.edSearchText, u"LINDQVIST");
  EXPECT_EQ(f.rbContains->Caption(), u"FileAs Contains lindqvist");
  ASSERT_TRUE(f.actBeginSearch->Enabled());
  f.plixButton2->Click();
  ASSERT_EQ(f.vst->RootNodeCount(), 1u);
  // rfind with position 0 tests only the start of the caption, because the elapsed time that
  // follows differs from run to run.
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Found: 1 matching records in ", 0), 0u);
  EXPECT_FALSE(f.BusyImage->Visible());
  EXPECT_EQ(f.vst->Header()->Columns()->Items(0)->Text(), u"Num");
  // The Num column plus the 13 result columns of Contacts, which end with the id.
  EXPECT_EQ(f.vst->Header()->Columns()->Count(), 14);
  EXPECT_EQ(Column(f, 1), std::vector<WideString>{u"Lindqvist, Åsa"});
  EXPECT_EQ(Column(f, 0), std::vector<WideString>{u"1"});
  EXPECT_EQ(f.RowOf(f.vst->GetFirst())->RecordId, id);

  f.vst->SetFocusedNode(f.vst->GetFirst());
  // Action states are refreshed by hand, as the test does not wait for the program to do it. The
  // focused row is what enables the locate command.
  f.UpdateActions();
  ASSERT_TRUE(f.actLocateRecord->Enabled());
  f.actLocateRecord->Execute();
  ASSERT_FALSE(Links.Selected.empty());
  EXPECT_EQ(Links.Selected.back(), std::make_pair(Integer(lsContacts), id));

  // A deleted record: the URL keeps its placeholders.
  EXPECT_EQ(f.GetRecordURL(602, 999999), "contact://~Folder~/~id~");
  // This address needs the id alone. The contact form also holds the folder, which comes from the
  // record, so it can be filled in only for a contact that exists.
  EXPECT_EQ(f.GetRecordURL(202, 15), "quillary://id.15");
  EXPECT_EQ(f.GetRecordURL(602, id), "contact://" + IntToStr(Under.Dm.GetTopFolderId(600)) + "/" + IntToStr(id));
}

TEST_F(AllSearchFormTest, SqlTabQueriesCommandsAndErrors) {
  // The names go in out of alphabetical order, so id order (Brook, Adams, Chase), ascending order
  // and descending order all differ and no check below can pass by accident.
  AddContact(u"Brook", u"B");
  AddContact(u"Adams", u"A");
  AddContact(u"Chase", u"C");
  TAllSearchForm& f = MakeForm();
  f.RecordTabs->SetTabIndex(2);
  f.SQLText->SetText(u"SELECT FileAs, id FROM Contacts ORDER BY id");
  f.actBeginSearchExecute(nullptr);
  // The trailing 0.0 belongs to the elapsed time, so this also expects the query to take less than
  // a tenth of a second.
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Found: 3 matching records in 0.0", 0), 0u)
      << UTF8Encode(f.StatusBarCaption0->Caption());
  EXPECT_EQ(Column(f, 1), (std::vector<WideString>{u"Brook", u"Adams", u"Chase"}));
  // Header clicks: text order, reversed, then none.
  VclTest::Click(f.vst, f.vst->Header()->Columns()->Items(1)->Left() + 10, 5);
  EXPECT_EQ(Column(f, 1), (std::vector<WideString>{u"Adams", u"Brook", u"Chase"}));
  VclTest::Click(f.vst, f.vst->Header()->Columns()->Items(1)->Left() + 10, 5);
  EXPECT_EQ(Column(f, 1), (std::vector<WideString>{u"Chase", u"Brook", u"Adams"}));
  // A new query is sorted again by the remembered column.
  f.actBeginSearchExecute(nullptr);
  EXPECT_EQ(Column(f, 1), (std::vector<WideString>{u"Chase", u"Brook", u"Adams"}));
  // At x = 10 the click falls on the Num column, which removes the sorting.
  VclTest::Click(f.vst, 10, 5);
  EXPECT_EQ(f.vst->Header()->SortColumn(), NoColumn);

  // An UPDATE with "select" in a string runs as a command.
  f.SQLText->SetText(u"UPDATE Contacts SET JobTitle = 'select me' WHERE FileAs = 'Adams'");
  f.actBeginSearchExecute(nullptr);
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Query has finished. (", 0), 0u)
      << UTF8Encode(f.StatusBarCaption0->Caption());
  // Reading the value back proves that the command changed the record and did not merely report
  // that it had finished.
  f.SQLText->SetText(u"SELECT JobTitle FROM Contacts WHERE FileAs = 'Adams'");
  f.actBeginSearchExecute(nullptr);
  EXPECT_EQ(Column(f, 1), std::vector<WideString>{u"select me"});
  // A failing query and a failing command are reported with different prefixes, so the two
  // statements here show which path each one took.
  f.SQLText->SetText(u"SELECT Nothing FROM NoSuchTable");
  f.actBeginSearchExecute(nullptr);
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Error in SQL: ", 0), 0u);
  f.SQLText->SetText(u"DELETE FROM NoSuchTable");
  f.actBeginSearchExecute(nullptr);
  EXPECT_EQ(UTF8Encode(f.StatusBarCaption0->Caption()).rfind("Error executing SQL: ", 0), 0u);
  EXPECT_FALSE(f.BusyImage->Visible());
}

TEST_F(AllSearchFormTest, ScriptFileQuestionsAndSettings) {
  TAllSearchForm& f = MakeForm();
  f.RecordTabs->SetTabIndex(2);
  // Setting the text marks the script as modified, and that mark is what makes clearing it ask a
  // question.
  f.SQLText->SetText(u"SELECT id FROM Contacts");
  EXPECT_TRUE(f.ScriptModified);
  // Cancel keeps the text.
  Under.Dialogs.Answers = {mrThirdButton};
  f.actClearSearchExecute(nullptr);
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Text, u"Do you want to save changes to: untitled.sql");
  // The order of the buttons matters: the answers are given by position, so mrFirstButton is Save
  // and mrThirdButton is Cancel.
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Save", u"Do &Not Save", u"&Cancel"}));
  EXPECT_EQ(f.SQLText->Text(), u"SELECT id FROM Contacts");
  // Save goes to the save dialog, then the file holds the text.
  const std::string script = (Under.Folder / "mine.sql");
  Under.Dialogs.SaveAnswer = UTF8Decode(script);
  Under.Dialogs.Answers = {mrFirstButton};
  // The script has no file yet, so Save leads to the save dialog. Once the text is written, the
  // clearing goes ahead, leaving an empty editor that is untitled again.
  f.actClearSearchExecute(nullptr);
  ASSERT_EQ(Under.Dialogs.SaveDialogs.size(), 1u);
  EXPECT_EQ(Under.Dialogs.SaveDialogs[0].Title, u"Vellumix  - Save Query Search File");
  EXPECT_EQ(Under.Dialogs.SaveDialogs[0].Filter, u"SQL Query files (*.sql)|*.sql");
  std::ifstream in(script);
  std::stringstream body;
  body << in.rdbuf();
  // The whole file is compared, so a byte order mark or an added line end would fail here.
  EXPECT_EQ(body.str(), "SELECT id FROM Contacts");
  EXPECT_EQ(f.SQLText->Text(), u"");
  EXPECT_EQ(f.ScriptFileName, "untitled.sql");
  // Open loads the file, unmodified; closing then asks nothing.
  Under.Dialogs.OpenFileAnswer = UTF8Decode(script);
  f.actOpenSearchExecute(nullptr);
  EXPECT_EQ(f.SQLText->Text(), u"SELECT id FROM Contacts");
  EXPECT_EQ(f.ScriptFileName, script);
  EXPECT_FALSE(f.ScriptModified);
  const std::size_t asked = Under.Dialogs.Questions.size();
  // Starts as false so that true can only come from the handler.
  bool canClose = false;
  f.FormCloseQuery(nullptr, canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(Under.Dialogs.Questions.size(), asked);
  // A file that vanished before loading changes nothing.
  Under.Dialogs.OpenFileAnswer = UTF8Decode(std::string(Under.Folder / "gone.sql"));
  f.actOpenSearchExecute(nullptr);
  EXPECT_EQ(f.ScriptFileName, script);

  // The settings and the last SQL text come back in a new window.
  f.RecordTabs->SetTabIndex(1);
  ChooseSection(f, u"Contacts");
  ChooseField(f, u"CompanyName");
  f.edSearchText->SetText(u"harbour");
  f.cbFinance->SetChecked(false);
  // The close query runs before the window is destroyed, as in a real close, so the settings are
  // in the file when the next window reads them.
  f.FormCloseQuery(nullptr, canClose);
  Form.reset();
  TAllSearchForm& g = MakeForm();
  EXPECT_EQ(g.smSearchIn->Tag(), 1);
  EXPECT_EQ(g.smFieldName->Caption(), u"CompanyName");
  EXPECT_EQ(g.edSearchText->Text(), u"harbour");
  EXPECT_FALSE(g.cbFinance->Checked());
  EXPECT_EQ(g.SQLText->Text(), u"SELECT id FROM Contacts");
  Form.reset();

  // A field the section does not offer is not taken from the file.
  {
    // The inner scope ends the store before the next window is made, so that window reads the
    // finished file.
    TplixRegistry store(Under.Dm.Folders().SettingsFileName());
    ASSERT_TRUE(store.OpenKey("AllSearchForm", true));
    // The field caption becomes the column name in the search statement. A stored caption
    // therefore counts only if the section's field list holds it; otherwise the window falls back
    // to no field chosen.
    store.WriteString("smFieldName.caption", "1=1; DROP TABLE Contacts");
    store.CloseKey();
    store.Close();
  }
  TAllSearchForm& h = MakeForm();
  EXPECT_EQ(h.smFieldName->Tag(), -1);
  EXPECT_EQ(h.smFieldName->Caption(), u"Choose a Field");
}

TEST_F(AllSearchFormTest, ScreenshotsOfTheFieldAndSqlTabs) {
  AddContact(u"Lindqvist, Åsa", u"Harbour Works");
  TAllSearchForm& f = MakeForm();
  f.RecordTabs->SetTabIndex(1);
  ChooseSection(f, u"Contacts");
  ChooseField(f, u"FileAs");
  f.edSearchText->SetText(u"Lind");
  f.actBeginSearchExecute(nullptr);
  ASSERT_TRUE(VclTest::GrabPng(&f, (Shots() / "search-by-field.png").string()));
  // Copies the statement built from the field tab into the SQL editor and moves to that tab.
  // Running it there must find the same single contact.
  f.actCopySimpleSQLtoAdvExecute(nullptr);
  EXPECT_EQ(f.RecordTabs->TabIndex(), 2);
  EXPECT_EQ(f.SQLText->Text(), f.BuildFieldSearchSQL());
  f.actBeginSearchExecute(nullptr);
  EXPECT_EQ(f.vst->RootNodeCount(), 1u);
  ASSERT_TRUE(VclTest::GrabPng(&f, (Shots() / "search-advanced-sql.png").string()));
}

TEST_F(AllSearchFormTest, DocumentBodySearchReadsTheStoredBodies) {
  const Integer top = Under.Dm.GetTopFolderId(200);
  ASSERT_GT(top, 0);
  // Stores a document the way the search expects to read it: a folder record for the name, and the
  // text as rich view XML in the DocumentBody of the matching NoteProperties record.
  auto addDocument = [&](const WideString& Name, const WideString& Text) {
    const Integer id = Under.Dm.AddFolderRecord(top, 202, Name, 0, Now(), 1, WideString(), false);
    TRVStyle style;
    TRVDocument document(&style);
    document.RVData.AddNLW(Text, 0, 0);
    TRichViewXML xml;
    xml.RichView = &document;
    const AnsiString body = xml.SaveToString();
    TPlixDBTable& props = Under.Dm.Table("NoteProperties");
    // The properties record may already exist for the new id. Editing it in that case avoids a
    // second record for one document.
    if (props.Locate("NoteId", Variant(id), {})) {
      props.Edit();
    } else {
      props.Append();
      props.SetInteger("NoteId", id);
    }
    {
      // The stream lives in its own scope so that it is finished and released before Post stores
      // the record.
      std::unique_ptr<TStream> out = props.CreateBlobStream("DocumentBody", TPlixDBTable::bsWrite);
      out->WriteBuffer(body.data(), static_cast<Int64>(body.size()));
    }
    props.Post();
    return id;
  };
  // A second document without the word shows that the search really selects.
  const Integer found = addDocument(u"Harbour plans", u"The lighthouse keeper's notes");
  addDocument(u"Shopping", u"Bread and milk");
  TAllSearchForm& f = MakeForm();
  f.RecordTabs->SetTabIndex(1);
  ChooseSection(f, u"Documents");
  ChooseField(f, u"Content of Document");
  // A search in document bodies offers no choice of how to match, so the option is disabled.
  EXPECT_FALSE(f.rbContains->Enabled());
  // The stored text has the word in small letters, so finding it shows that case is ignored.
  f.edSearchText->SetText(u"LIGHTHOUSE");
  f.actBeginSearchExecute(nullptr);
  EXPECT_EQ(f.StatusBarCaption0->Caption(), u"Found: 1 matching records");
  ASSERT_EQ(f.vst->RootNodeCount(), 1u);
  EXPECT_EQ(Column(f, 1), std::vector<WideString>{u"Harbour plans"});
  EXPECT_FALSE(f.BusyImage->Visible());
  f.vst->SetFocusedNode(f.vst->GetFirst());
  // Locating a document found by its body also passes the search text on, as typed, so that the
  // word can be looked up inside the opened document.
  f.actLocateRecordExecute(nullptr);
  ASSERT_FALSE(Links.QuickSearches.empty());
  EXPECT_EQ(Links.QuickSearches.back(), u"LIGHTHOUSE");
  EXPECT_EQ(f.RowOf(f.vst->GetFirst())->RecordId, found);
}

TEST_F(AllSearchFormTest, TheDataModulesCommandOpensTheWindowOnce) {
  Under.Dm.actLaunchQuerySearcherExecute(nullptr);
  ASSERT_NE(AllSearchForm, nullptr);
  // The second launch must bring back this same window, not build another.
  TAllSearchForm* first = AllSearchForm;
  EXPECT_TRUE(first->Visible());
  Under.Dm.actLaunchQuerySearcherExecute(nullptr);
  EXPECT_EQ(AllSearchForm, first);
  // The fixture's Form does not own this window, so the test deletes it. Its destruction must also
  // clear the global pointer, or a later launch would use a window that is gone.
  delete first;
  EXPECT_EQ(AllSearchForm, nullptr);
}

}  // namespace
