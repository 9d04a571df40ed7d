// The merge print window headless on a database of the program's template
// with the PDF test printer: its tabs and settings, the status line, the
// paper lists, the ranges and their errors, printing merged copies (read
// back with poppler's tools), the contacts section's command, a screenshot, and
// contacts made, the database reopened and labels printed for all of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVPrint.h"
#include "platform/richview/RVPrintPreview.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"
#include "platform/win/FileStream.h"
#include "sections/reports/printing/uPrintPrev.h"
#include "sections/reports/search/uAllSearchForm.h"
#include "sections/reports/uMultiMergePrint.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/sections/reports/printing/PrintingFixture.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/PdfPeer.h"

namespace {

// The contacts section window as the merge print window reads it.
class TFakeContactsWindow : public TSectionWindow, public TContactListRows {
public:
  // The four empty overrides only make the class complete; the tests use it for its two id lists.
  void HideAndDisable() override {}
  void RequestClose() override {}
  void Lock() override {}
  void RepaintSectionHeader() override {}
  // Returns a copy of the list a test has filled in. An entry may be -1, a row that is no contact.
  std::vector<Integer> ContactIds(bool SelectedOnly) override { return SelectedOnly ? Selected : All; }
  std::vector<Integer> All, Selected;
};

// Gives each test its own copy of the template database, a printer that writes to a PDF in the
// test's folder, and helpers that stand in for the user's clicks and answers. Tests add contacts
// and settings first and make the window after that, because it reads them as it is built.
class MultiMergePrintTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping here leaves SetUp before VclTest::Begin, yet TearDown still runs. That is why
    // TearDown asks VclTest::Active() before it ends anything.
    if (DefaultsTemplate().empty()) GTEST_SKIP() << "the build made no template of new databases";
    VclTest::Begin();
    File = Under.CopyOfTemplate("merge.vxm");
    ASSERT_TRUE(Under.Dm.OpenDatabaseFile(File));
    Under.SignInAsAdministrator();
    Pdf = Under.Folder / "printed.pdf";
    VclTest::InstallPdfPrinter(Pdf);
    RegisterPrintPreview();
  }
  void TearDown() override {
    // The windows go first, while the data module and the test platform they use still exist. The
    // two plain pointers are then cleared: AllSearchForm is global, and Contacts is destroyed
    // before Under, whose SectionForms may still point to it.
    Form.reset();
    Search.reset();
    AllSearchForm = nullptr;
    Under.Dm.SectionForms[SectionContacts] = nullptr;
    if (VclTest::Active()) {
      // Messages the closed windows left behind are run before the printer and the platform are
      // taken away.
      VclTest::RunPostedMessages();
      VclTest::RemoveTestPrinter();
      VclTest::End();
    }
  }
  // Stores a contact and returns its id, read after Post. FileAs also serves as the full name, and
  // Street stays empty unless a test prints it.
  Integer AddContact(const WideString& FileAs, const WideString& City, const WideString& Country,
                     const WideString& Street = WideString()) {
    TPlixDBTable& contacts = Under.Dm.Table("Contacts");
    contacts.Append();
    contacts.SetWideString("FileAs", FileAs);
    contacts.SetWideString("FullName", FileAs);
    contacts.SetWideString("BusinessAddressStreet", Street);
    contacts.SetWideString("BusinessAddressCity", City);
    contacts.SetWideString("BusinessAddressCountry", Country);
    contacts.SetInteger("Folder", Under.Dm.GetTopFolderId(600));
    contacts.Post();
    return contacts.GetInteger("id");
  }
  // A Jotlet template of one paragraph per line, under the program folder.
  std::string WriteTemplate(const std::string& Name, const std::vector<WideString>& Lines) {
    // Declared before the document, which keeps a pointer to it, so it is destroyed after the
    // document.
    TRVStyle style;
    SetUpPrintStyleSheet(style);
    TRVDocument document(&style);
    for (const WideString& line : Lines) document.RVData.AddNLW(line, 0, 0);
    std::filesystem::create_directories(Under.Folder / "Templates");
    const std::string file = (std::filesystem::path(Under.Folder.Path()) / "Templates" / Name).string();
    // The stream closes when the function returns, so the file is complete before a test opens it.
    TFileStream out(file, fmCreate);
    SaveRVFToStream(document, out);
    return file;
  }
  // Assigning to Form builds the new window before the old one is destroyed. A test that wants the
  // old one gone first must reset Form itself.
  TMultiMergePrint& MakeForm() {
    Form = std::make_unique<TMultiMergePrint>(nullptr, Under.Dm);
    Form->Show();
    return *Form;
  }
  // The answer has to be in place before the click, because the file dialog is run inside it.
  void Choose(TMultiMergePrint& F, const std::string& File) {
    Under.Dialogs.OpenFileAnswer = UTF8Decode(File);
    F.tbChoose->Click();
  }
  // Prepares the answer to the print dialog and prints nothing itself. It is called before each
  // click that should print; a click without it is expected to stop before the dialog.
  static void PrintAll() {
    VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& D) {
      D.ShowOptions();
      D.ChooseAllPages();
      D.Accept();
    });
  }
  AnsiString Setting(const AnsiString& Section, const AnsiString& Name) {
    TplixRegistry settings(Under.Dm.Folders().SettingsFileName());
    settings.OpenKey(Section, false);
    return settings.ValueExists(Name) ? settings.ReadString(Name) : AnsiString("<none>");
  }

  // Declared first so that it is destroyed last: the windows below hold references to its data
  // module.
  TDataModuleUnderTest Under;
  WideString File;
  std::string Pdf;
  std::unique_ptr<TMultiMergePrint> Form;
  std::unique_ptr<TAllSearchForm> Search;
  TFakeContactsWindow Contacts;
};

// Leaving a tab writes its settings to the section MultiMergePrint plus the tab's index, and
// entering one reads them back. Closing the window writes the bounds and the shown tab's settings
// to the plain MultiMergePrint section. The test gives the two tabs different values, so a mix-up
// of the sections would show.
TEST_F(MultiMergePrintTest, TabsKeepTheirOwnSettings) {
  const std::string label = WriteTemplate("label.jtl", {u"{FileAs}"});
  TMultiMergePrint& f = MakeForm();
  EXPECT_EQ(f.Caption(), u"Print Address Labels and Letters");
  ASSERT_EQ(f.RecordTabs->AdvTabs()->Count(), 2);
  EXPECT_EQ(f.RecordTabs->AdvTabs()->Items(0)->Caption(), u"&Address Labels");
  EXPECT_EQ(f.RecordTabs->AdvTabs()->Items(1)->Caption(), u"&Letters and Documents");
  EXPECT_TRUE(f.rbOnlySelected->Checked());
  EXPECT_TRUE(f.rbPortrait->Checked());
  Choose(f, label);
  ASSERT_EQ(Under.Dialogs.OpenDialogs.size(), 1u);
  EXPECT_EQ(Under.Dialogs.OpenDialogs[0].Title, u"Vellumix  - Open an Existing Jotlet");
  EXPECT_EQ(Under.Dialogs.OpenDialogs[0].Filter, u"Jotlet files (*.jtl)|*.jtl");
  EXPECT_EQ(Under.Dialogs.OpenDialogs[0].FilterIndex, 1);
  EXPECT_EQ(f.TemplateFileName, label);
  // Together with the query range these are the values that must turn up under MultiMergePrint0
  // after the switch.
  f.seLeftMargin->SetText(u"12");
  f.seTopMargin->SetText(u"7");
  f.rbUseQuery->SetChecked(true);

  // Tab 1 has no template yet: it keeps the one shown.
  f.RecordTabs->SetTabIndex(1);
  // The panel's Tag holds the index of the tab now shown.
  EXPECT_EQ(f.PanelRecordTabs->Tag(), 1);
  EXPECT_EQ(f.TemplateFileName, label);
  EXPECT_EQ(Setting("MultiMergePrint0", "Label.LeftMarginMM"), "12");
  EXPECT_EQ(Setting("MultiMergePrint0", "Label.TopMarginMM"), "7");
  EXPECT_EQ(Setting("MultiMergePrint0", "rbUseQuery.checked"), "1");
  // The stored name is relative to the program folder, while TemplateFileName holds the full path.
  EXPECT_EQ(Setting("MultiMergePrint0", "OpenFilename"), "Templates/label.jtl");
  EXPECT_EQ(Setting("MultiMergePrint0", "PaperSize"), "A4");
  EXPECT_EQ(Setting("MultiMergePrint0", "rbPortrait.checked"), "1");
  f.seLeftMargin->SetText(u"30");
  f.rbAllContacts->SetChecked(true);
  const std::string letter = WriteTemplate("letter.jtl", {u"Dear {FileAs},"});
  Choose(f, letter);

  // Going back saves tab 1 and restores tab 0, so both directions are checked after this one step.
  f.RecordTabs->SetTabIndex(0);
  EXPECT_EQ(f.seLeftMargin->Text(), u"12");
  EXPECT_TRUE(f.rbUseQuery->Checked());
  EXPECT_EQ(f.TemplateFileName, label);
  EXPECT_EQ(Setting("MultiMergePrint1", "Label.LeftMarginMM"), "30");
  EXPECT_EQ(Setting("MultiMergePrint1", "rbAllContacts.checked"), "1");
  EXPECT_EQ(Setting("MultiMergePrint1", "OpenFilename"), "Templates/letter.jtl");

  // Starts as false so that the handler itself has to allow the close.
  bool canClose = false;
  f.SetBounds(40, 50, 920, 640);
  // Called directly, which saves the settings while the window stays open.
  f.FormCloseQuery(nullptr, canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(Setting("MultiMergePrint", "Width"), "920");
  EXPECT_EQ(Setting("MultiMergePrint", "Left"), "40");
  EXPECT_EQ(Setting("MultiMergePrint", "Maximized"), "0");
  // The common section takes the value of the tab shown at closing, 12 from tab 0 and not 30 from
  // tab 1.
  EXPECT_EQ(Setting("MultiMergePrint", "Label.LeftMarginMM"), "12");

  // A new window takes the bounds and tab 0's settings back.
  Form.reset();
  TMultiMergePrint& g = MakeForm();
  EXPECT_EQ(g.Width(), 920);
  EXPECT_EQ(g.TemplateFileName, label);
  EXPECT_EQ(g.seLeftMargin->Text(), u"12");
  EXPECT_TRUE(g.rbUseQuery->Checked());
}

// Follows one template from an empty window through choosing, merging, zooming and margins to
// failed loads and the messages of a print run.
TEST_F(MultiMergePrintTest, StatusCommandsAndTheLivePreview) {
  AddContact(u"Berg, Jonas", u"Oslo", u"Norway");
  TMultiMergePrint& f = MakeForm();
  EXPECT_EQ(f.cbFileName->Caption(), u"Choose Template");
  EXPECT_FALSE(f.tbEdit->Enabled());
  EXPECT_FALSE(f.tbRefresh->Enabled());
  const std::string file =
      WriteTemplate("A rather long template name.jtl", {u"To {FileAs}", u"{FullBusinessAddress}", u"Page two"});
  Choose(f, file);
  // The caption drops the extension and cuts the name after 20 characters; the hint keeps all 27.
  EXPECT_EQ(f.cbFileName->Caption(), u"A rather long templa...");
  EXPECT_EQ(f.cbFileName->Hint(), u"A rather long template name");
  EXPECT_TRUE(f.tbEdit->Enabled());
  EXPECT_TRUE(f.tbRefresh->Enabled());
  // The preview shows the template merged with the current contact.
  const WideString shown = f.arve->GetPlainText();
  EXPECT_NE(shown.find(u"To Berg, Jonas"), WideString::npos) << UTF8Encode(shown);
  EXPECT_NE(shown.find(u"Oslo"), WideString::npos);
  // No brace may be left, which means each field of the template was replaced.
  EXPECT_EQ(shown.find(u"{"), WideString::npos);
  f.tbZoom100->Click();
  EXPECT_EQ(f.SpTBXLabelItem1->Caption(), u"Zoom: 100%   Page 1 of 1");
  f.tbZoomIn->Click();
  // One zoom step adds five points to the percentage.
  EXPECT_EQ(f.SpTBXLabelItem1->Caption(), u"Zoom: 105%   Page 1 of 1");
  EXPECT_FALSE(f.tbNext->Enabled());

  // The margins lay the preview out again at once.
  const TRect before = f.RVPrint1->PrintAreaRect();
  f.seLeftMargin->SetText(u"40");
  EXPECT_GT(f.RVPrint1->PrintAreaRect().Left, before.Left);
  EXPECT_EQ(f.RVPrint1->LeftMarginMM, 40);

  // A file that cannot be read leaves the template as it was.
  const std::string broken = (std::filesystem::path(Under.Folder.Path()) / "broken.jtl").string();
  {
    // Ten bytes of plain text, without the closing zero. The inner block closes the stream before
    // LoadTemplate opens the file.
    TFileStream out(broken, fmCreate);
    out.Write("not a note", 10);
  }
  // Unreadable content and a missing path both give false, and neither may touch the template or
  // the preview.
  EXPECT_FALSE(f.LoadTemplate(broken));
  EXPECT_FALSE(f.LoadTemplate("/no/such/file.jtl"));
  EXPECT_EQ(f.TemplateFileName, file);
  EXPECT_NE(f.arve->GetPlainText().find(u"Berg, Jonas"), WideString::npos);

  // Pagination and printing statuses of the window's own print component.
  std::vector<WideString> formatting, sending;
  // The window's own handler is kept and called first, so the caption recorded after it is the one
  // it has just set. Replacing it outright would leave the caption unchanged.
  auto onFormatting = f.RVPrint1->OnFormatting;
  f.RVPrint1->OnFormatting = [&](TRVPrint* S, Integer P, TRVPrintingStep Step) {
    onFormatting(S, P, Step);
    formatting.push_back(f.StatusBarCaption->Caption());
  };
  auto onSending = f.RVPrint1->OnSendingToPrinter;
  f.RVPrint1->OnSendingToPrinter = [&](TRVPrint* S, Integer P, TRVPrintingStep Step) {
    onSending(S, P, Step);
    sending.push_back(f.StatusBarCaption->Caption());
  };
  f.ApplyLayout();
  // One entry for the start, one for the single page, and an empty one that clears the status at
  // the end.
  EXPECT_EQ(formatting, (std::vector<WideString>{u"Repaginating...", u"Repaginating and Formatting Page 1", u""}));
  f.RVPrint1->Print(u"status");
  EXPECT_EQ(sending, (std::vector<WideString>{u"Starting to print...", u"Printing Page 1", u""}));
}

// The window works with a printer object of its own: its paper list and orientation come from
// there, and the program's shared printer must stay as it was.
TEST_F(MultiMergePrintTest, PapersAndOrientationFromThePrinter) {
  {
    // Written before the window is made, since the stored paper is looked up while it opens.
    TplixRegistry settings(Under.Dm.Folders().SettingsFileName());
    settings.OpenKey("MultiMergePrint0", true);
    settings.WriteString("PaperSize", "Paper No Printer Offers");
    settings.Close();
  }
  TMultiMergePrint& f = MakeForm();
  const std::vector<TPrinterPaper> papers = f.OwnPrinter().Papers();
  ASSERT_EQ(f.cmbSize->Items()->Count(), static_cast<Integer>(papers.size()));
  ASSERT_FALSE(papers.empty());
  // List entry i must match papers[i], both in name and in the id kept as a number in the Objects
  // slot. The Letter step further down relies on this when it uses the list index on papers.
  for (std::size_t i = 0; i < papers.size(); ++i) {
    EXPECT_EQ(f.cmbSize->Items()->Strings(static_cast<Integer>(i)), papers[i].Name);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(f.cmbSize->Items()->Objects(static_cast<Integer>(i))), papers[i].Id);
  }
  // The stored paper the printer does not offer is not selected: the
  // printer's own stays.
  ASSERT_GE(f.cmbSize->ItemIndex(), 0);
  EXPECT_EQ(f.cmbSize->Text(), u"A4");
  // The test printer has no paper sources until a test gives it some.
  EXPECT_EQ(f.cmbSource->Items()->Count(), 0);
  const Integer portraitWidth = f.RVPrint1->PageWidth();
  f.rbLandscape->SetChecked(true);
  EXPECT_EQ(f.OwnPrinter().Orientation(), poLandscape);
  EXPECT_GT(f.RVPrint1->PageWidth(), portraitWidth);
  // The program's printer is not changed.
  EXPECT_EQ(Printer()->Orientation(), poPortrait);
  const Integer letter = f.cmbSize->Items()->IndexOf(u"Letter");
  // Runs only where the printer offers Letter; -1 means it does not.
  if (letter >= 0) {
    f.cmbSize->SetItemIndex(letter);
    // Called by hand because setting the index in code is not a user's choice from the list.
    f.ApplyPaperSettings();
    EXPECT_EQ(f.OwnPrinter().PaperId(), papers[static_cast<std::size_t>(letter)].Id);
  }
}

TEST_F(MultiMergePrintTest, TheChosenSourceGoesWithThePrintJob) {
  // Set before the window is made, because the source list is filled from the printer at that
  // time.
  VclTest::SetPdfPrinterBins({u"tray-1", u"manual"});
  TMultiMergePrint& f = MakeForm();
  ASSERT_EQ(f.cmbSource->Items()->Count(), 2);
  EXPECT_EQ(f.OwnPrinter().Bin(), 0) << "the queue's own choice until one is picked";
  f.cmbSource->SetItemIndex(1);
  f.ApplyPaperSettings();
  // Bins count from one and zero means no choice, so index 1 gives bin 2 and index -1 gives bin 0.
  EXPECT_EQ(f.ChosenBin(), 2);
  EXPECT_EQ(f.OwnPrinter().Bin(), 2);
  using TOptions = std::vector<std::pair<AnsiString, AnsiString>>;
  // The job carries the name of the source, here the second one given to the printer, and not its
  // number.
  EXPECT_EQ(f.OwnPrinter().JobOptions(), (TOptions{{"media-source", "manual"}}));
  f.cmbSource->SetItemIndex(-1);
  f.ApplyPaperSettings();
  EXPECT_EQ(f.OwnPrinter().Bin(), 0);
  EXPECT_TRUE(f.OwnPrinter().JobOptions().empty());
  // The sources belong to the test printer and not to the fixture, so the test takes them back
  // itself.
  VclTest::SetPdfPrinterBins({});
}

TEST_F(MultiMergePrintTest, SelectedContactsPrintOnePageEach) {
  const Integer a = AddContact(u"Aalto, Ida", u"Turku", u"Finland");
  const Integer b = AddContact(u"Brandt, Ole", u"Aarhus", u"Denmark");
  const Integer c = AddContact(u"Costa, Rui", u"Porto", u"Portugal");
  // Neither in id order nor in name order, so the pages show whether the list's order is kept. The
  // -1 must be passed over, which leaves three pages.
  Contacts.Selected = {c, -1, a, b};
  Under.Dm.SectionForms[SectionContacts] = &Contacts;
  TMultiMergePrint& f = MakeForm();
  // The second paragraph prints only when the country is not Denmark: Costa in Portugal gets
  // "abroad", Brandt in Denmark does not.
  Choose(f, WriteTemplate("label.jtl",
                          {u"Label for {FileAs}", u"{if not equal}{BusinessAddressCountry}{value:Denmark}{begin}"
                                                  u" abroad{end}"}));
  PrintAll();
  f.plixButton3->Click();
  ASSERT_EQ(pdfpeer::Pages(Pdf), 3);
  EXPECT_NE(pdfpeer::Text(Pdf, 1, 1).find("Label for Costa, Rui"), std::string::npos);
  EXPECT_NE(pdfpeer::Text(Pdf, 1, 1).find("abroad"), std::string::npos);
  EXPECT_NE(pdfpeer::Text(Pdf, 2, 2).find("Label for Aalto, Ida"), std::string::npos);
  EXPECT_NE(pdfpeer::Text(Pdf, 3, 3).find("Label for Brandt, Ole"), std::string::npos);
  EXPECT_EQ(pdfpeer::Text(Pdf, 3, 3).find("abroad"), std::string::npos);
  EXPECT_EQ(f.StatusBarCaption->Caption(), u"");

  // A contact deleted meanwhile is skipped; one contact prints one page.
  ASSERT_TRUE(Under.Dm.Table("Contacts").LocateAndDelete("id", Variant(c), {}));
  // The old PDF is removed so that the count cannot come from the previous run.
  std::filesystem::remove(Pdf);
  PrintAll();
  f.plixButton3->Click();
  // The list still names four rows, but one contact is deleted and one entry is -1, so two pages
  // remain.
  EXPECT_EQ(pdfpeer::Pages(Pdf), 2);
  Contacts.Selected = {b};
  std::filesystem::remove(Pdf);
  PrintAll();
  f.plixButton3->Click();
  EXPECT_EQ(pdfpeer::Pages(Pdf), 1);
  EXPECT_NE(pdfpeer::Text(Pdf, 1, 1).find("Brandt, Ole"), std::string::npos);
  // The folder's rows print the same way.
  Contacts.All = {a};
  // This range asks for all rows of the window instead of the selected ones, so it reads
  // Contacts.All.
  f.rbInFolder->SetChecked(true);
  std::filesystem::remove(Pdf);
  PrintAll();
  f.plixButton3->Click();
  EXPECT_NE(pdfpeer::Text(Pdf, 1, 1).find("Aalto, Ida"), std::string::npos);
}

// Goes through the ranges that have nothing to print, then makes a search that does, and last
// takes the printer away. PrintAll is called just once, for the one click that gets as far as the
// dialog.
TEST_F(MultiMergePrintTest, RangeErrorsPrintNothing) {
  const Integer id = AddContact(u"Lindqvist, Åsa", u"Malmö", u"Sweden");
  TMultiMergePrint& f = MakeForm();
  Choose(f, WriteTemplate("label.jtl", {u"{FileAs}"}));
  // No contacts window is registered in SectionForms, so this range has no source.
  f.rbOnlySelected->SetChecked(true);
  f.plixButton3->Click();
  f.rbUseQuery->SetChecked(true);
  f.plixButton3->Click();
  // The query range first fails because there is no search window, and after this because the
  // window holds no results.
  Search = std::make_unique<TAllSearchForm>(nullptr, Under.Dm);
  AllSearchForm = Search.get();
  Search->Show();
  f.plixButton3->Click();
  // Results of a query are no contact field search: nothing is printed.
  Search->RecordTabs->SetTabIndex(2);
  // The query returns contact ids, yet it must be refused: the range accepts the results of a
  // field search only.
  Search->SQLText->SetText(u"SELECT FileAs, id FROM Contacts ORDER BY id");
  Search->actBeginSearchExecute(nullptr);
  ASSERT_EQ(Search->vst->RootNodeCount(), 1u);
  f.plixButton3->Click();
  // Four clicks and four messages, in the order of the clicks.
  EXPECT_EQ(Under.Dialogs.MessageTexts(),
            (std::vector<WideString>{NoContactsSectionText, NoSearchWindowText, NoSearchResultsText,
                                     NoSearchResultsText}));
  EXPECT_FALSE(std::filesystem::exists(Pdf));

  // A field search of the contacts gives their ids.
  Search->RecordTabs->SetTabIndex(1);
  // Prepared before the click that opens the menu. Returning nullptr picks nothing.
  VclTest::AnswerPopups([](TPopupMenu* Menu) -> TMenuItem* {
    for (Integer i = 0; i < Menu->Items()->Count(); ++i)
      if (Menu->Items()->Items(i)->Caption() == u"Contacts") return Menu->Items()->Items(i);
    return nullptr;
  });
  Search->smSearchIn->Click();
  const Integer field = Search->SearchFieldList->Items()->IndexOf(u"FileAs");
  ASSERT_GE(field, 0);
  Search->SearchFieldList->SetItemIndex(field);
  // Setting the index in code does not count as a click, so the list's handler is called directly.
  Search->SearchFieldList->OnClick(Search->SearchFieldList);
  VclTest::TypeText(Search->edSearchText, u"Lindqvist");
  Search->actBeginSearchExecute(nullptr);
  ASSERT_EQ(Search->vst->RootNodeCount(), 1u);
  // The row has to carry the contact's own id, because printing finds the contact by it.
  ASSERT_EQ(Search->RowOf(Search->vst->GetFirst())->RecordId, id);
  PrintAll();
  f.plixButton3->Click();
  ASSERT_EQ(pdfpeer::Pages(Pdf), 1);
  EXPECT_NE(pdfpeer::Text(Pdf, 1, 1).find("Lindqvist"), std::string::npos);

  // Without a default printer only the printer message shows.
  std::filesystem::remove(Pdf);
  // The search results are still valid here, so only the missing printer can stop the print.
  VclTest::InstallNoPrinter();
  f.plixButton3->Click();
  EXPECT_EQ(Under.Dialogs.MessageTexts().back(), WideString(NoDefaultPrinterText));
  EXPECT_FALSE(std::filesystem::exists(Pdf));
}

// Runs the command through the data module, as the contacts section does, and checks that the
// global MultiMergePrint is set once and then reused.
TEST_F(MultiMergePrintTest, TheContactsCommandOpensTheWindowOnce) {
  RegisterMultiMergePrint();
  // Replaces the PDF printer that SetUp installed. Without a printer the command must show its
  // message and make no window.
  VclTest::InstallNoPrinter();
  Under.Dm.PrintAddressLabels();
  EXPECT_EQ(MultiMergePrint, nullptr);
  EXPECT_EQ(Under.Dialogs.MessageTexts().back(), WideString(NoDefaultPrinterText));
  VclTest::InstallPdfPrinter(Pdf);
  Under.Dm.PrintAddressLabels();
  ASSERT_NE(MultiMergePrint, nullptr);
  TMultiMergePrint* first = MultiMergePrint;
  EXPECT_TRUE(first->Visible());
  EXPECT_EQ(first->Owner(), Application);
  Under.Dm.PrintAddressLabels();
  EXPECT_EQ(MultiMergePrint, first);
  // The command made this window, so Form takes it over and TearDown destroys it before the test
  // platform ends.
  Form.reset(first);
}

// Fills the window with a merged label and checks that no caption is cut off and no controls
// overlap before the picture is saved. The printed date changes from day to day, so no text is
// compared.
TEST_F(MultiMergePrintTest, ScreenshotWithAMergedLabel) {
  AddContact(u"Okafor, Chidi", u"Lagos", u"Nigeria", u"12 Marina Road");
  TMultiMergePrint& f = MakeForm();
  Choose(f, WriteTemplate("label.jtl", {u"{FileAs}", u"{FullBusinessAddress}", u"Printed {Sys.ShortDate}"}));
  f.seLeftMargin->SetText(u"15");
  f.seTopMargin->SetText(u"15");
  f.tbBestFit->Click();
  EXPECT_EQ(caption_fit::Clipped(&f), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&f), std::vector<std::string>());
  ASSERT_TRUE(VclTest::GrabPng(&f, (PrintingShots() / "merge-print-labels.png").string()));
}

// Closes and reopens the database before the window is made, so the labels must come from what was
// stored in the file.
TEST_F(MultiMergePrintTest, LabelsForAllContactsAfterReopening) {
  // Added in reverse name order, so printing by id would put Zeller first and fail the comparison
  // below.
  AddContact(u"Zeller, Marta", u"Graz", u"Austria", u"Herrengasse 9");
  AddContact(u"Abbott, Lee", u"Leeds", u"United Kingdom", u"1 Park Row");
  Under.Dm.CloseDatabase();
  ASSERT_TRUE(Under.Dm.OpenDatabaseFile(File));
  // Reopening needs a new sign-in, just as in SetUp.
  Under.SignInAsAdministrator();
  TMultiMergePrint& f = MakeForm();
  Choose(f, WriteTemplate("label.jtl", {u"{FileAs}", u"{FullBusinessAddress}"}));
  f.rbAllContacts->SetChecked(true);
  PrintAll();
  f.plixButton3->Click();
  // In FileAs order, one page each (the template database may hold
  // contacts of its own before them).
  const int pages = pdfpeer::Pages(Pdf);
  ASSERT_GE(pages, 2);
  const std::string all = pdfpeer::Text(Pdf, 1, pages);
  // The text of all pages is read in one piece, so a smaller position means an earlier page.
  const std::size_t abbott = all.find("Abbott, Lee"), zeller = all.find("Zeller, Marta");
  ASSERT_NE(abbott, std::string::npos) << all;
  // Checked before the comparison because npos is the largest value: a missing Zeller would
  // otherwise pass as coming after Abbott.
  ASSERT_NE(zeller, std::string::npos) << all;
  EXPECT_LT(abbott, zeller);
  EXPECT_NE(all.find("Herrengasse 9"), std::string::npos);
  EXPECT_NE(all.find("Graz"), std::string::npos);
  EXPECT_NE(all.find("1 Park Row"), std::string::npos);
  EXPECT_NE(all.find("United Kingdom"), std::string::npos);
}

}  // namespace
