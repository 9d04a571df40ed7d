// The read-only rich-text views' context menu over a view the test sets up:
// what it enables and shows by the selection and the item under the click,
// the research texts and their encoding, the reply subject, the export's
// file names and writers, printing, the "As New Linked" items (a document
// made from the selection, read again after a reopen), the XML loading, the
// adapter over the rich-text pack's view, and a screenshot of the menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "FocusHost.h"
#include "ItemCommandFakes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Drives a data module's context menu for rich-text views against a copied template database, with
// fakes standing in for the view, the browsers and the command windows. The fixture connects,
// signs in and plugs the fakes into the data module; a test then sets up the view, runs the popup
// handler or a click, and reads item states, logs or dialog texts. Popup has to run again after a
// change to the view or the rights, because the item states are worked out there. Tests of static
// helpers and of the adapter do without the fixture.
class TChooseTop : public TFolderChooser {
public:
  bool Execute(TFolderChoice& Choice) override {
    Choice.FolderId = Answer;
    return Answer >= 0;
  }
  // Negative means the chooser was cancelled, so a test that needs a folder must set an answer
  // first.
  Integer Answer = -1;
};

// Browser window number 1, which takes the research pages as new tabs.
class TResearchBrowser : public TSectionBrowser {
public:
  explicit TResearchBrowser(TCallLog& Log) : FLog(Log) {}
  bool FindTab(Integer, bool) override { return false; }
  void ShowInFront() override {}
  // The prefix tells a new tab from a navigation in an existing one, which the log could not show
  // otherwise.
  void AddTab(const WideString& URL, bool) override { FLog.push_back("tab " + UTF8Encode(URL)); }
  void Navigate(const WideString& URL) override { FLog.push_back("navigate " + UTF8Encode(URL)); }
  void CloseSectionTab(Integer) override {}
  Integer WindowNumber() override { return 1; }

private:
  // Held by reference, so the log must outlive the browser; the fixture declares BrowserLog ahead
  // of Browsers for that.
  TCallLog& FLog;
};

class TResearchBrowsers : public TSectionBrowsers {
public:
  explicit TResearchBrowsers(TCallLog& Log) : Window(Log) {}
  // Hands out the same single window on every call, still owned by this object.
  std::vector<TSectionBrowser*> Windows() override { return {&Window}; }
  TSectionBrowser* NewWindow() override { return nullptr; }
  TResearchBrowser Window;
};

class RichTextMenuTest : public ::testing::Test {
protected:
  // The database copy is connected before the sign-in, and the view is set as the popup component
  // so that a test can call Popup at once.
  RichTextMenuTest() {
    File = T.CopyOfTemplate("richtext.vxm");
    T.ConnectWithoutActivation(File);
    T.SignInAsAdministrator();
    Dm().LinkServices = &Links;
    Dm().CommandWindows = &Windows;
    Dm().FolderChooser = &Chooser;
    Dm().pmRV->SetPopupComponent(&View);
    Dm().Browsers = &Browsers;
  }
  // The fakes are declared after T and so are destroyed before it. Their pointers are taken out of
  // the data module here, while both sides still exist.
  ~RichTextMenuTest() override {
    Dm().pmRV->SetPopupComponent(nullptr);
    Dm().Browsers = nullptr;
    Dm().LinkServices = nullptr;
    Dm().CommandWindows = nullptr;
    Dm().FolderChooser = nullptr;
  }
  Tdm& Dm() { return T.Dm; }
  // Rights are stored three slots up, so right 21 sits at index 24; Right must not be below -3.
  void SetRight(Integer Right, bool On) { Dm().SignInState().UserRights[static_cast<std::size_t>(Right) + 3] = On; }
  // Calls the handler directly with the menu as its sender, which refreshes the items without a
  // right click.
  void Popup() { Dm().pmRVPopup(Dm().pmRV); }

  TDataModuleUnderTest T;
  WideString File;
  TLoggedLinkServices Links;
  TItemCommandWindows Windows;
  TChooseTop Chooser;
  TCallLog ViewLog;
  TFakeRichView View{ViewLog};
  TCallLog BrowserLog;
  TResearchBrowsers Browsers{BrowserLog};
};

// Selection stays empty throughout; the item under the click is what varies, and it decides about
// the hyperlink command alone.
TEST_F(RichTextMenuTest, WithoutASelectionOnlyTheWholeDocumentCommandsAreOffered) {
  View.HasItem = true;
  View.ItemAt.IsText = true;
  View.ItemAt.Text = u"plain words";
  Popup();
  EXPECT_FALSE(Dm().pmiCopy->Enabled());
  for (TTBCustomItem* item : {Dm().tbistNewTask, Dm().tbistNewAppointment, Dm().tbistNewJournal,
                              Dm().tbistNewDocumentsNote})
    EXPECT_FALSE(item->Enabled()) << UTF8Encode(item->Caption());
  EXPECT_FALSE(Dm().mnurvResearchDO->Visible());
  EXPECT_FALSE(Dm().mnurvResearchWeb->Visible());
  EXPECT_TRUE(Dm().pmiCopyHyperlink->Enabled()) << "any text item under the click";
  EXPECT_TRUE(Dm().tvrvmSendContentasNetworkNote->Enabled());
  EXPECT_TRUE(Dm().tbrvmSendTo->Enabled());
  EXPECT_FALSE(Dm().tbrvmComposeReplyfromContent->Visible()) << "no focused message";
  // A picture without a tag is no link; nothing under the click neither.
  View.ItemAt = TRichViewItemAt();
  // HasItem is still true here, so it is the blank item itself that disables the command; the next
  // step tests the case of no item.
  Popup();
  EXPECT_FALSE(Dm().pmiCopyHyperlink->Enabled());
  View.HasItem = false;
  Popup();
  EXPECT_FALSE(Dm().pmiCopyHyperlink->Enabled());
  // Another component than a rich-text view changes nothing more.
  TComponent other(nullptr);
  Dm().pmRV->SetPopupComponent(&other);
  Popup();
  EXPECT_FALSE(Dm().pmiCopy->Enabled());
}

// The selection is trimmed of tabs, blanks and line breaks first. Of the 23 characters left, the
// captions show the first 20, "Twenty-five characte", and three dots, while the hint and the
// searches keep the whole text.
TEST_F(RichTextMenuTest, ASelectionIsResearchedWholeAndShownCut) {
  View.Selection = u"\t  Twenty-five characters!\r\n";
  Popup();
  EXPECT_TRUE(Dm().pmiCopy->Enabled());
  EXPECT_TRUE(Dm().tbistNewDocumentsNote->Enabled());
  EXPECT_EQ(Dm().mnurvResearchDO->Caption(), u"Research \"Twenty-five characte...\" in Vellumix");
  EXPECT_EQ(Dm().mnurvResearchWeb->Caption(), u"Research \"Twenty-five characte...\" on the Web");
  EXPECT_EQ(Dm().mnurvResearchWeb->Hint(), u"Twenty-five characters!");
  EXPECT_TRUE(Dm().mnurvResearchDO->Visible());
  EXPECT_TRUE(Dm().mnurvResearchWeb->Visible());
  // The program's search needs a search right.
  SetRight(21, false);
  SetRight(22, false);
  Popup();
  EXPECT_FALSE(Dm().mnurvResearchDO->Visible());
  EXPECT_TRUE(Dm().mnurvResearchWeb->Visible());
  // Given back before the search command is clicked below.
  SetRight(22, true);

  // The web list: every entry's address as the item's hint.
  Dm().mnurichResearchPopup(Dm().mnurvResearchWeb);
  ASSERT_EQ(Dm().mnurvResearchWeb->Count(), 9);
  TTBCustomItem* first = Dm().mnurvResearchWeb->Items(0);
  // The click takes its address from the hint, so the test can put in its own. Just the first %s
  // is replaced: the second one is still there in the logged address.
  first->SetHint(u"https://search.example/?q=%s&r=%s");
  first->Click();
  EXPECT_EQ(BrowserLog, (TCallLog{"tab https://search.example/?q=Twenty-five+characters%21&r=%s"}));
  // This search gets the trimmed text as it is, without the web encoding: the exclamation mark
  // stays and does not become %21.
  Dm().mnurvResearchDOClick(nullptr);
  EXPECT_EQ(Windows.Log.back(), "search for Twenty-five characters!");
}

// A blank becomes a plus, so a real plus has to be escaped as %2B. Other characters outside the
// kept set are written as the hex of their UTF-8 bytes, in capitals: the two bytes of an accented
// e give %C3%A9.
TEST(RichTextResearch, TheEncodingKeepsLettersDigitsAndSixMarks) {
  const std::pair<const char*, const char*> cases[] = {
      {"a b", "a+b"},        {"*-.=@_", "*-.=@_"},  {"AZaz09", "AZaz09"}, {"&?/", "%26%3F%2F"},
      {"100%", "100%25"},    {"\xC3\xA9", "%C3%A9"}, {"", ""},           {"~+", "%7E%2B"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(Tdm::EncodeResearchText(text), encoded) << text;
}

// The search is for "re:" in any case and at any position, so "Fw: re: x" is left alone. "Re
// Lunch" has no colon and gets a second prefix, and an empty subject becomes the bare prefix.
TEST(RichTextResearch, AReplyKeepsASubjectWithReAnywhere) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"Lunch", u"Re: Lunch"}, {u"Re: Lunch", u"Re: Lunch"}, {u"RE:Lunch", u"RE:Lunch"},
      {u"Fw: re: x", u"Fw: re: x"}, {u"Re Lunch", u"Re: Re Lunch"}, {u"", u"Re: "}};
  for (const auto& [subject, reply] : cases) EXPECT_EQ(Tdm::ReplySubject(subject), reply);
}

// Types 1 to 6 give jtl, rtf, txt, txt, htm and htm. Another extension is replaced, but the two
// HTML types also accept .HTML as typed. A dot in a folder name is no extension: "/t/v1.0/notes"
// just gets .txt added.
TEST(RichTextExport, TheFileNameFollowsTheFileType) {
  const std::tuple<const char16_t*, Integer, const char16_t*> cases[] = {
      {u"/t/report", 5, u"/t/report.htm"},       {u"/t/report.HTML", 5, u"/t/report.HTML"},
      {u"/t/report.htm", 6, u"/t/report.htm"},   {u"/t/notes.txt", 1, u"/t/notes.jtl"},
      {u"/t/notes", 2, u"/t/notes.rtf"},         {u"/t/v1.0/notes.rtf", 3, u"/t/v1.0/notes.txt"},
      {u"/t/v1.0/notes", 4, u"/t/v1.0/notes.txt"}};
  for (const auto& [name, index, result] : cases) EXPECT_EQ(Tdm::ExportFileName(name, index), result);
}

class TTypeChoosingDialogs : public TScriptedDialogs {
public:
  bool AskSaveFile(TSaveFileDialog& Dialog, WideString& FileName) override {
    // FilterIndex comes in as the proposed type and goes out as the chosen one, so it is noted
    // before the next line overwrites it.
    Starts.push_back(Dialog.FilterIndex);
    Dialog.FilterIndex = Choice;
    FileName = Name;
    return true;
  }
  Integer Choice = 1;
  WideString Name;
  std::vector<Integer> Starts;
};

// Exports once per file type through a dialog that answers with a fixed name and the type of that
// round, then once more with a failing view.
TEST_F(RichTextMenuTest, EachExportTypeHasItsWriterAndAFailureIsShown) {
  TTypeChoosingDialogs dialogs;
  Dm().Dialogs = &dialogs;
  dialogs.Name = u"/t/report";
  const char* expected[] = {"write rvf /t/report.jtl",   "write rtf /t/report.rtf", "write text80 /t/report.txt",
                            "write unicode80 /t/report.txt", "write html /t/report.htm", "write css /t/report.htm"};
  for (Integer index = 1; index <= 6; ++index) {
    // Emptied in each round, so the comparison also proves that no second writer ran.
    ViewLog.clear();
    dialogs.Choice = index;
    Dm().pmiExportClick(nullptr);
    EXPECT_EQ(ViewLog, (TCallLog{expected[index - 1]}));
  }
  // The list trails the choices by one: the first dialog opens on type 1, and the round that picks
  // 3 opens on 2, picked the round before.
  EXPECT_EQ(dialogs.Starts, (std::vector<Integer>{1, 1, 2, 3, 4, 5})) << "the type of the last use";
  EXPECT_TRUE(dialogs.Messages.empty());
  // The choice is still 6 from the loop, hence the .htm name in the message.
  View.WritesFail = true;
  Dm().pmiExportClick(nullptr);
  EXPECT_EQ(dialogs.MessageTexts(), (std::vector<WideString>{u"Unable to export to the file:\n/t/report.htm"}));
  // The local dialogs end with this test but the data module lives on, so it gets the fixture's
  // dialogs again.
  Dm().Dialogs = &T.Dialogs;
}

TEST_F(RichTextMenuTest, PrintOpensThePreviewAndPrintSettingNeedsAPrinter) {
  // Records into the command windows' log, where the preview lines are looked for below.
  TRecordingPrintRunner runner(Windows.Log);
  // Declared ahead of the form, because the form owns the view and frees it while the style must
  // still exist.
  TRVStyle style;
  TForm form(nullptr, 0);
  auto* view = new TRichView(&form);
  view->SetParent(&form);
  view->SetStyle(&style);
  Dm().pmRV->SetPopupComponent(view);
  // "Print..." and "Print Preview..." both show the preview of the whole
  // document.
  Dm().pmiPrint->Click();
  Dm().pmiPrintPreview->Click();
  EXPECT_EQ(Windows.Log, (TCallLog{"print mode 0", "preview rich view", "print mode 0", "preview rich view"}));
  // A view the preview cannot copy is reported.
  Dm().pmRV->SetPopupComponent(&View);
  Windows.Log.clear();
  Dm().pmiPrint->Click();
  EXPECT_TRUE(Windows.Log.empty());
  EXPECT_EQ(T.Dialogs.MessageTexts(),
            (std::vector<WideString>{u"The window \"Print Preview\" is not available in this version of Vellumix."}));
  T.Dialogs.Messages.clear();
  // Replaces the printer check, so the result does not depend on the machine running the test.
  Dm().PrinterInstalled = [] { return true; };
  Dm().pmiPrintSettingClick(nullptr);
  EXPECT_EQ(T.Dialogs.PrinterSetups, 1);
  Dm().PrinterInstalled = [] { return false; };
  Dm().pmiPrintSettingClick(nullptr);
  // Still one: without a printer the command shows the message and never reaches the setup dialog.
  EXPECT_EQ(T.Dialogs.PrinterSetups, 1);
  EXPECT_EQ(T.Dialogs.MessageTexts(),
            (std::vector<WideString>{u"A default printer must be defined first. Please consult the Windows help on "
                                     u"setting up a default printer."}));
}

// The selected text sits in NewItemText just while a command runs, so a later plain "new" command
// cannot pick it up. The second half makes a real document and checks it in the database.
TEST_F(RichTextMenuTest, AsNewLinkedHandsTheSelectionToItsCommandOnly) {
  View.Selection = u"Call the bank";
  WideString during;
  // The document command asks for no link outside a section with a current
  // item; its folder is the documents' top folder.
  Chooser.Answer = Dm().GetTopFolderId(200);
  Dm().CurrentSection = 4;
  // The id expected as the source of the link in the last query.
  Dm().DatabaseState.CurrentNoteID = 77;
  Dm().Settings.ConfirmAddOtherLink = false;
  // Runs in the middle of the command, the one moment when the handed-over text can be seen.
  Windows.OnNewEvent = [&] { during = Dm().NewItemText; };
  Dm().tbistNewAppointment->Click();
  EXPECT_EQ(during, u"Call the bank");
  EXPECT_TRUE(Dm().NewItemText.empty());
  // The event command switched to the calendar; the document is made from
  // the documents section again.
  Dm().CurrentSection = 4;
  Dm().tbistNewDocumentsNote->Click();
  EXPECT_TRUE(Dm().NewItemText.empty());
  // Tables are closed before the connection, and the same file is then opened again, so the
  // queries read what was stored and not what is left in memory.
  for (const auto& table : Dm().Tables()) table->SetActive(false);
  Dm().VxOrg().SetConnected(false);
  T.ConnectWithoutActivation(File);
  TPlixDBQuery rows(&Dm().VxOrg());
  rows.SetDatabaseName(Dm().VxOrg().DatabaseName());
  rows.GetSQL().SetText(u"SELECT p.DocumentSize FROM Folders f, NoteProperties p WHERE p.NoteId = f.id AND "
                        u"f.FolderType = 202;");
  rows.Open();
  ASSERT_FALSE(rows.GetEof());
  // "Call the bank" has 13 characters.
  EXPECT_EQ(rows.GetInteger("DocumentSize"), 13);
  TPlixDBQuery links(&Dm().VxOrg());
  links.SetDatabaseName(Dm().VxOrg().DatabaseName());
  links.GetSQL().SetText(u"SELECT COUNT(*) AS n FROM Links WHERE FromIdType = 1000 AND FromId = 77 AND ToIdType = 1000;");
  links.Open();
  EXPECT_EQ(links.GetInteger("n"), 1) << "linked to the current document";
}

// A link's tag wins over its text; with the tag cleared, the same item yields its text.
TEST_F(RichTextMenuTest, CopyingWorksOnTheViewAndTheLinkText) {
  View.HasItem = true;
  View.ItemAt.Tag = u"contact://12";
  View.ItemAt.IsText = true;
  View.ItemAt.Text = u"Ann";
  Dm().pmiCopyHyperlinkClick(nullptr);
  EXPECT_EQ(Clipboard()->AsText(), u"contact://12");
  View.ItemAt.Tag.clear();
  Dm().pmiCopyHyperlinkClick(nullptr);
  EXPECT_EQ(Clipboard()->AsText(), u"Ann");
  Dm().pmiCopyClick(nullptr);
  Dm().pmiSelectAllandCopyClick(nullptr);
  Dm().pmiSelectAllClick(nullptr);
  // Three clicks give four entries, since "select all and copy" has to select before it copies.
  EXPECT_EQ(ViewLog, (TCallLog{"view copy", "view select all", "view copy", "view select all"}));
}

TEST_F(RichTextMenuTest, TheReplyTakesTheFocusedMessagesSubjectAndSender) {
  Dm().FocusedMessage = [](WideString& Subject, WideString& Sender) {
    Subject = u"Budget";
    Sender = u"ann@example.test";
    return true;
  };
  Popup();
  EXPECT_TRUE(Dm().tbrvmComposeReplyfromContent->Visible());
  // The message is still focused, so it is the missing right that hides the item.
  SetRight(82, false);
  Popup();
  EXPECT_FALSE(Dm().tbrvmComposeReplyfromContent->Visible());
  Dm().tbrvmComposeReplyfromContentClick(nullptr);
  ASSERT_EQ(Windows.MailWindows.size(), 1u);
  EXPECT_EQ(Windows.MailWindows[0]->Subject, u"Re: Budget");
  EXPECT_EQ(Windows.MailWindows[0]->To, u"ann@example.test");
  Dm().FocusedMessage = nullptr;
}

// A missing view or stream gives false. The stream used is empty, so the other two results come
// from the fake view and show that its answer is passed on.
TEST_F(RichTextMenuTest, LoadingXMLReportsWhatHappened) {
  TMemoryStream stream;
  EXPECT_FALSE(Dm().LoadRichViewFromXML(nullptr, &stream));
  EXPECT_FALSE(Dm().LoadRichViewFromXML(&View, nullptr));
  EXPECT_TRUE(Dm().LoadRichViewFromXML(&View, &stream));
  View.FailXML = true;
  EXPECT_FALSE(Dm().LoadRichViewFromXML(&View, &stream));
}

// Uses a real view in a shown form, to check that the adapter carries selection, text and file
// output through to it.
TEST(RichViewControlTarget, ThePacksViewAnswersForTheMenu) {
  TRVStyle style;
  TForm form(nullptr, 0);
  form.SetBounds(0, 0, 400, 300);
  auto* view = new TRichView(&form);
  view->SetParent(&form);
  view->SetBounds(0, 0, 380, 280);
  view->SetStyle(&style);
  form.Show();
  VclTest::RunPostedMessages();
  view->AddNLW(u"Hello rich world", 0, 0);
  // Added text has to be laid out before it can be selected.
  view->Format();
  TRichViewTarget* target = nullptr;
  // The returned pointer owns the adapter and target merely points to it, so adapter must be kept
  // for as long as target is used.
  std::unique_ptr<TRichViewTarget> adapter = RichViewTargetOf(view, target);
  ASSERT_NE(adapter, nullptr);
  ASSERT_EQ(target, adapter.get());
  EXPECT_FALSE(target->SelectionExists());
  target->SelectAll();
  EXPECT_TRUE(target->SelectionExists());
  EXPECT_EQ(target->GetSelText(), u"Hello rich world");
  // Compares the first 16 characters, the length of the added text, so that a trailing line break
  // would not matter.
  EXPECT_EQ(target->PlainText(false).substr(0, 16), u"Hello rich world");
  TTestFolder folder{"rvtarget"};
  const WideString rtf = UTF8Decode(folder.Path() + "/out.rtf");
  ASSERT_TRUE(target->SaveRTFFile(rtf));
  std::ifstream in(UTF8Encode(rtf));
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "{\\rtf");
  for (const bool css : {false, true}) {
    const std::string page = folder.Path() + (css ? "/css.htm" : "/plain.htm");
    ASSERT_TRUE(target->SaveHTMLFile(UTF8Decode(page), css));
    std::ifstream html(page);
    const std::string text((std::istreambuf_iterator<char>(html)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Hello rich world"), std::string::npos) << page;
    // A style element must be present exactly when the CSS form was asked for.
    EXPECT_EQ(text.find("<style") != std::string::npos, css) << page;
  }
  // A file that cannot be created is reported as false.
  EXPECT_FALSE(target->SaveHTMLFile(UTF8Decode(folder.Path() + "/no such folder/out.htm"), false));
  // Anything else has no target.
  TComponent other(nullptr);
  // target still holds the first adapter here; the call has to reset it to null as well.
  EXPECT_EQ(RichViewTargetOf(&other, target), nullptr);
  EXPECT_EQ(target, nullptr);
}

// Runs only when the environment names a folder. The view has both a selection and a link, so the
// commands for either are enabled in the picture.
TEST_F(RichTextMenuTest, ScreenshotOfTheMenu) {
  const char* folder = std::getenv("VX_SCREENSHOTS");
  if (folder == nullptr) GTEST_SKIP() << "VX_SCREENSHOTS names no folder";
  fs::create_directories(folder);
  View.Selection = u"quarterly figures for the board";
  View.HasItem = true;
  View.ItemAt.Tag = u"https://example.test/";
  Popup();
  auto* menu = static_cast<TSpTBXPopupMenu*>(Dm().pmRV);
  const std::string png = std::string(folder) + "/rich-text-menu.png";
  EXPECT_TRUE(GrabMenuPopup(menu->Items(), png));
  EXPECT_TRUE(fs::exists(png));
  // The submenu is grabbed by itself into a second file.
  const std::string sendTo = std::string(folder) + "/rich-text-send-to.png";
  EXPECT_TRUE(GrabMenuPopup(Dm().tbrvmSendTo, sendTo));
}

}  // namespace
