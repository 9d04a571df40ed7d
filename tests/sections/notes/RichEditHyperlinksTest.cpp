// The editors' hyperlinks: launching by click mode and by Ctrl+G, the
// confirmation of links that run commands or open files, hints, detection
// after edits and by command, the hyperlink list, and the hyperlink dialog
// alone, from the editor's command and on a real database.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "NotesTestSupport.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/richactions/RVActions.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "datamodule/NavigationTree.h"
#include "platform/vcl/Menus.h"
#include "sections/notes/uNotesAndJournalsForm.h"
#include "sections/notes/RichEditHyperlinks.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/notes/uRichHyperlinkForm.h"
#include "shell/FolderPropertiesForm.h"
#include "tests/support/CaptionFit.h"

namespace fs = std::filesystem;
using namespace notes_test;

namespace {

// Where launches go.
class TLaunchLog : public TLinkServices {
public:
  // One entry per launch, in call order. Tests clear it before acting and then compare the whole
  // list, so an unexpected extra launch fails them as surely as a missing one.
  std::vector<std::string> Log;
  void PopupThemeMenu() override {}
  void RunCommand(const AnsiString& ActionName) override { Log.push_back("run " + ActionName); }
  void CustomizeHomePage() override {}
  void OpenRecentDatabase(const WideString& FileName) override { Log.push_back("open db " + UTF8Encode(FileName)); }
  void RebuildHomePage() override {}
  void OpenJotletFile(const WideString& FileName) override { Log.push_back("jotlet " + UTF8Encode(FileName)); }
  void SwitchToSection(Integer Section) override { Log.push_back("section " + std::to_string(Section)); }
  void ShowHelpTopic(const AnsiString&) override {}
  // Answering true here and in SelectFolderNode tells the caller that the section and its folder
  // were found, so an item link is not turned away for lack of a window.
  bool SectionWindowExists(Integer) override { return true; }
  bool SelectFolderNode(Integer Section, Integer FolderId) override {
    Log.push_back("folder " + std::to_string(Section) + " " + std::to_string(FolderId));
    return true;
  }
  void SelectListItem(Integer Section, Integer ItemId) override {
    Log.push_back("item " + std::to_string(Section) + " " + std::to_string(ItemId));
  }
  // This and the other empty overrides leave no trace in Log, so a test that checks for an empty
  // or exact log does not notice calls to them.
  void FocusSectionList(Integer) override {}
  void ShowCalendarEvent(TDateTime, Integer, bool) override {}
  void ShowJournalDate(TDateTime) override {}
  void GoToDocumentAnchor(const WideString&) override {}
  void RunDocumentQuickSearch(const WideString&) override {}
  void DialPhoneNumber(const AnsiString& Number) override { Log.push_back("dial " + Number); }
  void ComposeNewMail(const AnsiString& Address) override { Log.push_back("mail " + Address); }
  // The window target is logged before the address. The tests expect 1001 for a link followed from
  // the editor, so a changed target fails them even when the address is right.
  void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) override {
    Log.push_back("browser " + std::to_string(Target) + " " + URL);
  }
  // Uses the program's own address check instead of a canned answer, so links are told apart here
  // by the real rule.
  bool IsEmailAddressText(const AnsiString& Text) override { return IsEmailAddress(Text); }
};

// A click on a hyperlink type of the dialog.
void PickType(TRichHyperlinkForm& Form, Integer Type) {
  // A real mouse click just inside the button, not an assignment to ItemIndex, so whatever the
  // dialog does on a user's choice also runs. For type 4 that includes opening the file dialog, so
  // its answer must be registered before this call.
  VclTest::Click(Form.rgType->Buttons(Type), 6, 6);
  VclTest::RunPostedMessages();
}

// A link style (hypertext) appended to an editor's sheet; its number.
Integer AddLinkStyle(TCustomRichViewEdit& Edit) {
  // Starts from a copy of style 0, so the new style differs from plain text only in the jump flag,
  // the colour and the name.
  TFontInfo link = Edit.Style()->TextStyles[0];
  link.Jump = true;
  link.Color = 0xFF0000;
  link.StyleName = u"Link";
  Edit.Style()->TextStyles.push_back(link);
  // The new style is the last one, so its number is the count less one. The number belongs to this
  // editor's sheet and means nothing in another editor.
  return Edit.Style()->TextStyleCount() - 1;
}

// Gives each test a shown, focused note editor whose launches end in Links, and whose sheet has
// one extra style for links. The tests build their documents item by item and call the hyperlink
// part directly or through its actions.
class HyperlinkTest : public NotesTest {
protected:
  void SetUp() override {
    NotesTest::SetUp();
    // The data module gets a plain pointer to a member of this fixture, so TearDown has to take it
    // back before the fixture goes.
    dm->LinkServices = &Links;
    Form = std::make_unique<TNoteEditForm>(nullptr);
    Form->SetBounds(0, 0, 600, 400);
    Form->Show();
    // The quick scan command is expected to be enabled while the editor is the active control, so
    // the focus has to be in it before a test starts.
    Form->rve->SetFocus();
    LinkStyle = AddLinkStyle(Edit());
  }
  void TearDown() override {
    // The form goes first, while the data module and its link services are still in place for
    // anything it does on closing. The services pointer is dropped next, and the base class ends
    // last.
    Form.reset();
    // Some tests copy text; without this the next test would start with it on the clipboard.
    Clipboard()->Clear();
    dm->LinkServices = nullptr;
    NotesTest::TearDown();
  }
  TCustomRichViewEdit& Edit() { return *Form->rve; }
  TRichEditHyperlinks& Part() { return *Form->Hyperlinks; }
  // A document of one link (target its tag, or its text) and plain text.
  void LinkDocument(const WideString& Text, const WideString& Tag) {
    // Builds one paragraph of two items: 0 is the link and 1 the plain text. Paragraph number 0
    // starts a new paragraph and -1 continues the current one. Tests rely on these item numbers.
    Edit().Clear();
    Edit().AddNLW(Text, LinkStyle, 0);
    Edit().RVData().GetItem(0).Tag = Tag;
    Edit().RVData().AddNLW(u" and plain words after it", 0, -1);
    // Items added by code have no layout until Format runs, and both hit testing and the caret
    // need one.
    Edit().Format();
  }
  // A client point over item ItemNo of the root list.
  TPoint PointOver(Integer ItemNo) {
    // Tries a grid of points two pixels apart, row by row, in the top left 120 by 40 pixels. The
    // item looked for must therefore begin near the start of the first lines.
    for (Integer y = 2; y < 40; y += 2)
      for (Integer x = 2; x < 120; x += 2) {
        Integer item = -1, offset = 0;
        // The point returned lies two pixels to the right of the first hit, which keeps the click
        // off the item's very edge.
        if (Edit().GetItemAt(x, y, item, offset) && item == ItemNo) return {x + 2, y};
      }
    // ASSERT macros need a void function, so the failure is only recorded and the test goes on
    // with the point 0, 0.
    ADD_FAILURE() << "no point over item " << ItemNo;
    return {0, 0};
  }
  TLaunchLog Links;
  std::unique_ptr<TNoteEditForm> Form;
  Integer LinkStyle = 0;
};

// Runs three gestures in each mode and counts the launches. Mode 0 wants Ctrl with the click, mode
// 1 takes a plain click as well, and mode 3 takes Ctrl with the click or a double click.
TEST_F(HyperlinkTest, ClickModesLaunchAsTheSettingSays) {
  LinkDocument(u"http://x.test", u"");
  const TPoint p = PointOver(0);
  const std::string launched = "browser 1001 http://x.test";
  const struct {
    Integer mode;
    // Launches expected for each gesture. The first two are exact; the one for a double click is a
    // lower bound.
    int click, ctrlClick, doubleClick;
  } cases[] = {{0, 0, 1, 0}, {1, 1, 1, 1}, {3, 0, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    dm->Settings.HyperlinkClickMode = c.mode;
    // Runs one gesture and returns the number of launches. Posted messages are run and the clock
    // moves on by 1.5 seconds before counting, so a delayed launch counts for its own gesture and
    // the next click does not follow closely on this one.
    auto count = [&](auto Act) {
      Links.Log.clear();
      Act();
      VclTest::RunPostedMessages();
      VclTest::AdvanceClock(1500);
      int n = 0;
      for (const std::string& line : Links.Log) n += line == launched;
      // If any line is not the expected launch, the log is longer than the count and the check
      // fails.
      EXPECT_EQ(n, static_cast<int>(Links.Log.size())) << "only the link's launch";
      return n;
    };
    EXPECT_EQ(count([&] { VclTest::Click(Form->rve, p.X, p.Y); }), c.click);
    EXPECT_EQ(count([&] { VclTest::Click(Form->rve, p.X, p.Y, mbLeft, {ssCtrl}); }), c.ctrlClick);
    // In mode 1 each click of the pair may launch by itself, so the count can pass 1 and only the
    // minimum is checked.
    EXPECT_GE(count([&] { VclTest::DoubleClick(Form->rve, p.X, p.Y); }), c.doubleClick);
    // The lower bound says nothing when it is 0, so mode 0 repeats the gesture and asks for
    // exactly no launch.
    if (c.doubleClick == 0) EXPECT_EQ(count([&] { VclTest::DoubleClick(Form->rve, p.X, p.Y); }), 0);
  }
  // Over plain text nothing launches in any mode.
  dm->Settings.HyperlinkClickMode = 1;
  Links.Log.clear();
  // Item 1 is the plain text behind the link. Mode 1 is the mode in which a bare click launches,
  // so an empty log here is owed to the item and not to the mode.
  const TPoint plain = PointOver(1);
  VclTest::Click(Form->rve, plain.X, plain.Y);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Links.Log.empty());
}

TEST_F(HyperlinkTest, LaunchHyperlinkIsEnabledExactlyOnALinkAndAsksTheDispatcherFirst) {
  LinkDocument(u"the task", u"task://3/4");
  TAction& launch = *Part().actLaunchHyperlink;
  EXPECT_EQ(launch.ShortCut(), ShortCut('G', scCtrl));
  EXPECT_EQ(launch.Category(), u"Hyperlinks");
  // Equal start and end make a bare caret without a selection. Offsets count from 1, so 3 stands
  // after the second character, inside the link.
  Edit().SetSelectionBounds(0, 3, 0, 3);
  // The action works out its enabled state in Update, so each move of the caret needs a new call
  // before Enabled is read.
  launch.Update();
  EXPECT_TRUE(launch.Enabled());
  launch.Execute();
  ASSERT_FALSE(Links.Log.empty());
  // The exact steps to the task are left open; what matters is that something was logged and that
  // the link did not go to the browser.
  for (const std::string& line : Links.Log) EXPECT_EQ(line.rfind("browser", 0), std::string::npos) << line;
  Edit().SetSelectionBounds(1, 5, 1, 5);
  launch.Update();
  EXPECT_FALSE(launch.Enabled());
  // A link whose tag and text are both empty has no target.
  Edit().Clear();
  Edit().AddNLW(u"", LinkStyle, 0);
  Edit().Format();
  launch.Update();
  EXPECT_FALSE(launch.Enabled());
}

// Links of a document that run a program command or open a local file ask
// first and show their full target; item links and web addresses do not.
TEST_F(HyperlinkTest, CommandAndFileLinksRunOnlyAfterConfirmation) {
  // Covers both path styles, the file protocol and two kinds of command link against three targets
  // that launch directly. This loop checks the decision alone; the launches below check that it is
  // obeyed.
  const struct {
    const char* target;
    bool asks;
  } cases[] = {{"vxsys://Settings", true},  {"file:///etc/passwd", true}, {"/usr/bin/xterm", true},
               {"C:\\Windows\\x.exe", true}, {"vx://opendatabasedialog.execute", true},
               {"http://x.test", false},      {"task://3/4", false},         {"mailto:joe@x.test", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(HyperlinkTargetNeedsConfirmation(UTF8Decode(c.target)), c.asks);
  }
  // The refusal comes first and must leave the log empty; the second round then shows that the
  // same link does run after a yes.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    LinkDocument(u"settings", u"vxsys://Settings");
    Links.Log.clear();
    WideString shown;
    // The answer has to be registered before rveJump, because the box is modal and the call does
    // not return until it is closed.
    VclTest::AnswerModal([&](TCustomForm* F) {
      auto* box = dynamic_cast<TluDynaMess*>(F);
      ASSERT_NE(box, nullptr);
      shown = box->MessageLabel->Caption();
      (yes ? box->Button2 : box->MMButton1)->Click();
    });
    Part().rveJump(0);
    EXPECT_NE(shown.find(u"vxsys://Settings"), WideString::npos) << UTF8Encode(shown);
    EXPECT_EQ(Links.Log, yes ? std::vector<std::string>{"run actSettings"} : std::vector<std::string>{});
  }
  LinkDocument(u"web", u"http://x.test");
  Links.Log.clear();
  Part().rveJump(0);
  // No answer was registered for this jump, so a confirmation box would show up in this count.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  EXPECT_EQ(Links.Log, std::vector<std::string>{"browser 1001 http://x.test"});
  // Numbers go to the dialler through the dispatcher.
  LinkDocument(u"call", u"dial://0123 45");
  Links.Log.clear();
  Part().rveJump(0);
  EXPECT_EQ(Links.Log, std::vector<std::string>{"dial 0123 45"});
}

TEST_F(HyperlinkTest, HintsByClickModeAndPictures) {
  LinkDocument(u"http://x.test", u"");
  const struct {
    Integer mode;
    // The text before the bar is the short hint that pops up, and the text after it the long one,
    // as is usual for VCL hints. Mode 2 gets the same words as mode 0.
    const char16_t* hint;
  } cases[] = {
      {0, u"Ctrl+LeftClick to launch \r\nhttp://x.test|Ctrl+LeftClick to launch: http://x.test"},
      {1, u"Left Click to launch \r\nhttp://x.test|Left Click to launch: http://x.test"},
      {3, u"Double Click to launch \r\nhttp://x.test|Double Click to launch: http://x.test"},
      {2, u"Ctrl+LeftClick to launch \r\nhttp://x.test|Ctrl+LeftClick to launch: http://x.test"},
  };
  for (const auto& c : cases) {
    dm->Settings.HyperlinkClickMode = c.mode;
    // Fresh in each round, because the handler adds to the text it is given and does not replace
    // it.
    WideString hint;
    Part().rveItemHint(&Edit().RVData(), 0, hint);
    EXPECT_EQ(hint, c.hint) << c.mode;
  }
  dm->Settings.HyperlinkClickMode = 0;
  WideString held = u"Alt";
  Part().rveItemHint(&Edit().RVData(), 0, held);
  // Text already in the hint stays in front, followed by one space. Searching backwards from
  // position 0 can only match at the start, so this is a test for a prefix.
  EXPECT_EQ(held.rfind(u"Alt Ctrl+LeftClick to launch \r\n", 0), 0u);
  WideString plain;
  Part().rveItemHint(&Edit().RVData(), 1, plain);
  // Item 1 is no link, so the handler leaves the hint as it came.
  EXPECT_TRUE(plain.empty());

  auto png = std::make_unique<TPngImage>();
  // Width and height differ, so a hint that swapped them would fail.
  png->SetSize(10, 20);
  Edit().Clear();
  Edit().RVData().AddPicture(std::move(png), 0);
  Edit().RVData().GetItem(0).FileName = "pics/a.png";
  Edit().Format();
  WideString picture;
  Part().rveItemHint(&Edit().RVData(), 0, picture);
  EXPECT_EQ(picture, u"pics/a.png (Width: 10  Height: 20  Type: pngimage)");
}

TEST(NoteIdFromItemLink, Table) {
  const struct {
    const char16_t* link;
    Integer id;
  } cases[] = {{u"quillary://id.42", 42}, {u"  QUILLARY://ID.7#intro ", 7}, {u"quillary://id.x", -1},
               {u"quillary://id.", -1},   {u"12", 12},                     {u"quillary://id.5#", 5}};
  for (const auto& c : cases) EXPECT_EQ(NoteIdFromItemLink(c.link), c.id) << UTF8Encode(c.link);
}

TEST_F(HyperlinkTest, EveryChangeRestartsTheDetectionTimer) {
  // Switched on before typing, since a change starts the timer only while this setting is on, as
  // the end of the test shows.
  dm->Settings.AutoScanDocForHyperLinks = true;
  Edit().Clear();
  Edit().Format();
  VclTest::TypeText(Form->rve, u"see www.x.de ");
  EXPECT_TRUE(Form->HyperlinksTimer->Enabled());
  EXPECT_EQ(Form->HyperlinksTimer->Interval(), 2000u);
  VclTest::AdvanceClock(1500);
  // Typed 1.5 seconds into the two-second wait, so the wait begins again. After the next 1.5
  // seconds three have passed since the first text but only 1.5 since this letter, and the text is
  // still one item.
  VclTest::TypeText(Form->rve, u"x");
  VclTest::AdvanceClock(1500);
  EXPECT_EQ(Paragraphs(Edit()), "see www.x.de x");
  EXPECT_EQ(Edit().RVData().ItemCount(), 1) << "the restart put the run off";
  // Brings the wait after the last change to 2.1 seconds, past the interval of 2, so the run
  // happens now and the timer stops.
  VclTest::AdvanceClock(600);
  EXPECT_FALSE(Form->HyperlinksTimer->Enabled());
  ASSERT_EQ(Edit().RVData().ItemCount(), 3);
  EXPECT_EQ(UTF8Encode(Edit().RVData().GetItemTextW(1)), "www.x.de");
  EXPECT_TRUE(Edit().Style()->TextStyles.at(static_cast<std::size_t>(Edit().RVData().GetItem(1).StyleNo)).Jump);
  // Off: changes start nothing.
  dm->Settings.AutoScanDocForHyperLinks = false;
  VclTest::TypeText(Form->rve, u"y");
  EXPECT_FALSE(Form->HyperlinksTimer->Enabled());
}

TEST_F(HyperlinkTest, ARunKeepsTheCaretScrollAndUndoAndStopsWhenSlow) {
  Edit().Clear();
  // Sixty paragraphs make the text taller than the window, so there is something to scroll, and
  // each holds an address, so the run changes items before and after the caret.
  for (int i = 0; i < 60; ++i) Edit().AddNLW(u"line " + UTF8Decode(std::to_string(i)) + u" of www.x.de text", 0, 0);
  Edit().Format();
  Edit().SetSelectionBounds(30, 14, 30, 14);  // after "line 30 of ww"
  Edit().SetVScrollPos(40);
  // Read back instead of assuming 40, since the editor may settle on another position; the check
  // below is against what it really took.
  const Integer scroll = Edit().VScrollPos();
  ASSERT_GT(scroll, 0);
  dm->Settings.AutoScanDocForHyperLinks = true;
  Part().ScanURLandMails(false);
  EXPECT_TRUE(dm->Settings.AutoScanDocForHyperLinks) << "a quick run keeps detection on";
  // The undo limit and the busy flag are checked here and again after the run that throws, so both
  // ways out of a run must restore them.
  EXPECT_EQ(Edit().UndoLimit(), -1);
  EXPECT_FALSE(Form->Busy);
  EXPECT_EQ(Edit().VScrollPos(), scroll);
  Edit().InsertText(u"#");
  EXPECT_NE(Paragraphs(Edit()).find("line 30 of ww#w.x.de"), std::string::npos) << "the caret came back";
  EXPECT_TRUE(Edit().CanUndo());

  // A run longer than the delay switches detection off; an error inside a
  // run still ends it properly.
  Part().OnScanStep = [] { VclTest::AdvanceClock(2500); };
  Part().ScanURLandMails(false);
  EXPECT_FALSE(dm->Settings.AutoScanDocForHyperLinks);
  // The slow run has just switched this off. It is set again so that the check after the error can
  // show that a failure, unlike slowness, leaves detection on.
  dm->Settings.AutoScanDocForHyperLinks = true;
  Part().OnScanStep = [] { throw std::runtime_error("scanner failed"); };
  EXPECT_NO_THROW(Part().ScanURLandMails(false));
  EXPECT_EQ(Edit().UndoLimit(), -1);
  EXPECT_FALSE(Form->Busy);
  EXPECT_TRUE(dm->Settings.AutoScanDocForHyperLinks);
  // The hook would otherwise throw in the next scan too.
  Part().OnScanStep = nullptr;

  // With a selection nothing happens.
  const std::string before = Paragraphs(Edit());
  const Integer items = Edit().RVData().ItemCount();
  Edit().Clear();
  Edit().AddNLW(u"select www.y.de here", 0, 0);
  Edit().Format();
  // With the whole text selected the run must leave it alone; a detection would have split the
  // line into three items.
  Edit().SelectAll();
  Part().ScanURLandMails(false);
  EXPECT_EQ(Edit().RVData().ItemCount(), 1);
  (void)before;
  (void)items;
}

// Calls the style handler directly. The first argument is the style the text has now, the second
// receives the style to use, and the flag tells whether the text becomes a link or stops being
// one.
TEST_F(HyperlinkTest, TheStyleEventReusesOrAppendsTheSettingsLook) {
  dm->Settings.DefURLFontColor = 0x123456;
  dm->Settings.DefURLFontBold = true;
  dm->Settings.DefURLFontUnderline = true;
  dm->Settings.DefURLFontOverline = true;
  // The colour for text that stops being a link. It differs from the link colour above, so the
  // test can tell which setting was used.
  dm->Settings.DefScribFontColor = 0x000001;
  const Integer count = Edit().Style()->TextStyleCount();
  Integer link = 0;
  Part().URLScanEvent(0, link, true);
  EXPECT_EQ(Edit().Style()->TextStyleCount(), count + 1);
  const TFontInfo& made = Edit().Style()->TextStyles.at(static_cast<std::size_t>(link));
  EXPECT_TRUE(made.Jump);
  EXPECT_EQ(made.Color, 0x123456);
  EXPECT_TRUE(made.Style.Contains(fsBold) && made.Style.Contains(fsUnderline) && !made.Style.Contains(fsItalic));
  EXPECT_TRUE(made.Overline);
  EXPECT_EQ(made.HoverColor, rvclNone);
  EXPECT_FALSE(made.Standard);
  EXPECT_EQ(made.Unicode, Edit().Style()->TextStyles[0].Unicode);
  Integer again = 0;
  // Everything the settings ask for is already in the sheet, so the search must find that style.
  // Without reuse each detected address would add one more style.
  Part().URLScanEvent(0, again, true);
  EXPECT_EQ(again, link) << "an equal style is reused";
  // Text that already has the wanted link style keeps it.
  Integer same = link;
  Part().URLScanEvent(link, same, true);
  EXPECT_EQ(same, link);
  Integer plain = link;
  // The way back: the jump flag goes, the colour comes from DefScribFontColor, and neither bold
  // nor underline is carried over from the link.
  Part().URLScanEvent(link, plain, false);
  const TFontInfo& back = Edit().Style()->TextStyles.at(static_cast<std::size_t>(plain));
  EXPECT_FALSE(back.Jump);
  EXPECT_EQ(back.Color, 0x000001);
  EXPECT_TRUE(back.Style.Empty());
}

TEST_F(HyperlinkTest, QuickScanAndClearAreCommandsThatModify) {
  Edit().Clear();
  Edit().AddNLW(u"mail joe@x.test or www.x.de now", 0, 0);  // five pieces
  Edit().Format();
  // Switched on so that the check after the command means something: a detection by hand turns the
  // automatic one off.
  dm->Settings.AutoScanDocForHyperLinks = true;
  Form->SetIsModified(false);
  Part().actQuickScanURLs->Update();
  EXPECT_TRUE(Part().actQuickScanURLs->Enabled()) << "the editor is the active control";
  Part().actQuickScanURLs->Execute();
  EXPECT_FALSE(dm->Settings.AutoScanDocForHyperLinks);
  EXPECT_TRUE(Form->IsModified());
  EXPECT_EQ(Edit().RVData().ItemCount(), 5);
  Part().actQuickScanURLs->Execute();
  EXPECT_EQ(Edit().RVData().ItemCount(), 5) << "twice is once";
  // Reset so that the modified state seen below can come only from the clearing.
  Form->SetIsModified(false);
  Part().actClearAutoURLs->Execute();
  EXPECT_TRUE(Form->IsModified());
  // Clearing also joins the neighbouring pieces again; if only their style were changed, five
  // items would remain.
  EXPECT_EQ(Edit().RVData().ItemCount(), 1);
  EXPECT_EQ(Paragraphs(Edit()), "mail joe@x.test or www.x.de now");
  // The toggle runs a detection at once when it turns on.
  Part().actAutoDetectHyperlinks->Execute();
  EXPECT_TRUE(dm->Settings.AutoScanDocForHyperLinks);
  // The document had no links just before, so the five pieces come from the detection that the
  // toggle started, without any wait for the timer.
  EXPECT_EQ(Edit().RVData().ItemCount(), 5);
  Part().actAutoDetectHyperlinks->Execute();
  EXPECT_FALSE(dm->Settings.AutoScanDocForHyperLinks);
}

TEST_F(HyperlinkTest, TheListShowsTheLinksInWalkOrderAndLocatesAndCopiesThem) {
  Edit().Clear();
  Edit().AddNLW(u"web", LinkStyle, 0);
  Edit().RVData().GetItem(0).Tag = u"http://x.test";
  auto table = std::make_unique<TRVTableItemInfo>(1, 2);
  // Empties the cell before filling it, so that the link is item 0 of the cell and can be given
  // its tag by that number.
  table->Cells(0, 1)->Clear();
  table->Cells(0, 1)->AddNLW(u"in a cell", LinkStyle, 0);
  table->Cells(0, 1)->GetItem(0).Tag = u"task://3/4";
  // The table takes its place behind the first link and before the others, so the cell's link must
  // come second in the list. A walk that left cells for the end would give another order.
  Edit().RVData().AddTable(std::move(table), 0);
  const struct {
    const char16_t* text;
    const char16_t* tag;
  } links[] = {{u"m", u"MAILTO:joe@x.test"}, {u"d", u"dial://123"},     {u"t", u"telnet:host"},
               {u"c", u"contact://1/2"},     {u"j", u"journal://5/6"},  {u"u", u"urlbookmark://1/9"},
               {u"o", u"other:thing"},       {u"", u""}};
  for (const auto& l : links) {
    // Each link follows a plain dash that starts a new paragraph, which keeps the links apart as
    // separate items.
    Edit().RVData().AddNLW(u"-", 0, 0);
    Edit().RVData().AddNLW(l.text, LinkStyle, -1);
    Edit().RVData().GetItem(Edit().RVData().ItemCount() - 1).Tag = l.tag;
  }
  Edit().Format();
  Form->ShowToolsPanel(1);
  Part().RefreshHyperlinkList();
  TVirtualStringTree& list = *Form->vstHyperlinks;
  const struct {
    const char* text;
    // The image index the list must give for this kind of link; -1 means no image.
    Integer icon;
  } rows[] = {{"http://x.test", 181}, {"task", 194},   {"joe@x.test", 182}, {"123", 357},
              {"telnet:host", 358},   {"contact", 188}, {"journal", 190},    {"urlbookmark", 240},
              {"other:thing", -1}};
  // Nine rows: the web link, the link in the cell and seven of the eight from the table above. The
  // eighth has neither text nor tag.
  ASSERT_EQ(list.RootNodeCount(), std::size(rows)) << "the empty link adds no row";
  TVirtualNode* node = list.GetFirst();
  for (const auto& r : rows) {
    EXPECT_EQ(UTF8Encode(list.Text(node, 0)), r.text);
    EXPECT_EQ(list.GetImageIndex(node, ikNormal, 0), r.icon) << r.text;
    node = list.GetNext(node);
  }
  // Locate: the second row is the cell's link.
  TVirtualNode* second = list.GetNext(list.GetFirst());
  // Locate works on the focused row, so the focus is set before Update decides whether the command
  // is enabled.
  list.SetFocusedNode(second);
  Part().actHyperlinkLocate->Update();
  ASSERT_TRUE(Part().actHyperlinkLocate->Enabled());
  Part().actHyperlinkLocate->Execute();
  // The selected text is that of the cell, so locating reaches into the table and does not stop at
  // the table as a whole.
  EXPECT_EQ(UTF8Encode(Edit().GetSelText()), "in a cell");
  list.SetFocusedNode(list.GetFirst());
  Part().actHyperlinkLocate->Execute();
  EXPECT_EQ(UTF8Encode(Edit().GetSelText()), "web");
  // Launch from the list.
  Links.Log.clear();
  // The first row still has the focus from the step before, so this launches the web link.
  Part().actHyperlinkLaunch->Execute();
  EXPECT_EQ(Links.Log, std::vector<std::string>{"browser 1001 http://x.test"});
  // Copy: the bare address and number.
  list.SetSelected(list.GetNext(second), true);
  list.SetSelected(list.GetNext(list.GetNext(second)), true);
  Part().actHyperlinkCopy->Update();
  ASSERT_TRUE(Part().actHyperlinkCopy->Enabled());
  Part().actHyperlinkCopy->Execute();
  EXPECT_EQ(UTF8Encode(Clipboard()->AsText()), "joe@x.test\r\n123");
  // The document changed since: the last row finds nothing, the selection stays.
  Edit().Clear();
  Edit().AddNLW(u"no links now", 0, 0);
  Edit().Format();
  // Marks "no", so the check below can tell an untouched selection from a lost or moved one. The
  // list is not refreshed on purpose: its rows still describe the old document.
  Edit().SetSelectionBounds(0, 1, 0, 3);
  TVirtualNode* last = list.GetFirst();
  while (list.GetNext(last) != nullptr) last = list.GetNext(last);
  list.SetFocusedNode(last);
  Part().actHyperlinkLocate->Execute();
  EXPECT_EQ(UTF8Encode(Edit().GetSelText()), "no");
  // A row without data.
  TVirtualNode* broken = list.AddChild(nullptr);
  EXPECT_EQ(list.Text(broken, 0), u"Broken Link");
  // The toolbar above the list.
  EXPECT_EQ(Part().tbHyperlinksList->Caption(), u"Hyperlinks List");
  EXPECT_EQ(Part().tbHyperlinksList->Items()->Count(), 4);
}

// ---- the dialog -----------------------------------------------------------------

class HyperlinkFormTest : public NotesTest {
protected:
  // Opens the dialog with everything set before it shows. It uses Show and not ShowModal, so the
  // test keeps control, can press buttons and can read ModalResult afterwards. The caller owns the
  // form.
  std::unique_ptr<TRichHyperlinkForm> Open(const WideString& Target, bool ItemLinks = true) {
    auto form = std::make_unique<TRichHyperlinkForm>(nullptr);
    form->ItemLinksAllowed = ItemLinks;
    form->ShowCustomization = true;
    form->txtTarget->SetText(Target);
    form->Show();
    return form;
  }
};

TEST_F(HyperlinkFormTest, TheTargetChoosesTheType) {
  const struct {
    const char* target;
    Integer type;
    // The text expected in the target box; null means that the target is shown unchanged. Only the
    // dial links are shown without their prefix.
    const char* shown;
  } cases[] = {
      {"http://x.test", 1, nullptr},  {"HTTPS://x", 1, nullptr},     {"ftp://f", 1, nullptr},
      {"file:///tmp/a", 4, nullptr},  {"gopher://g", 5, nullptr},    {"mailto:a@b.c", 2, nullptr},
      {"news:x", 5, nullptr},         {"telnet:h", 5, nullptr},      {"wais:w", 5, nullptr},
      {"www.x.de", 1, nullptr},       {"ftp.x.de", 1, nullptr},      {"dial://+44 1", 3, "+44 1"},
      {"DIAL://555", 3, "555"},       {"quillary://id.4", 0, nullptr}, {"C:\\docs\\a.txt", 4, nullptr},
      {"x|\\share", 4, nullptr},      {"joe@x.test", 2, nullptr},    {"task://1/2", 5, nullptr},
      {"anything", 5, nullptr},       {"", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto form = Open(UTF8Decode(c.target));
    EXPECT_EQ(form->rgType->ItemIndex(), c.type);
    EXPECT_EQ(UTF8Encode(form->txtTarget->Text()), c.shown != nullptr ? c.shown : c.target);
    // The box can be edited only once a type is chosen, so the empty target, with type -1, leaves
    // it disabled.
    EXPECT_EQ(form->txtTarget->Enabled(), c.type >= 0);
  }
  // Choosing type 4 by a click opens the file dialog, while finding that type from a given target
  // must open nothing.
  EXPECT_EQ(VclTest::UnansweredModals(), 0) << "classifying runs no chooser";
}

TEST_F(HyperlinkFormTest, OkAndGoGiveTheTargetWithTheDialPrefix) {
  auto form = Open(u"dial://0123 456");
  EXPECT_EQ(form->Caption(), u"Vellumix - Item Hyperlink");
  EXPECT_EQ(form->gbTarget->Caption(), u" H&yperlink Target - dialler Number ");
  EXPECT_EQ(form->labInstruction->Caption(), u"Enter or paste the complete Telephone or Fax number below. eg: +44 123 123456");
  form->btnOK->Click();
  EXPECT_EQ(form->ModalResult(), mrOk);
  // The box holds only the number; Target puts the prefix back because the telephone type is
  // chosen.
  EXPECT_EQ(form->Target(), u"dial://0123 456");

  // Typed in upper case under "Advanced": the bare number.
  form = Open(u"");
  // A type must be picked first, since without one the target box is disabled.
  PickType(*form, 5);
  EXPECT_EQ(form->rgType->ItemIndex(), 5);
  form->txtTarget->SetText(u"DIAL://777");
  form->btnGo->Click();
  // Go closes with mrRetry and OK with mrOk, which lets the caller tell that the link should also
  // be launched.
  EXPECT_EQ(form->ModalResult(), mrRetry);
  EXPECT_EQ(form->Target(), u"777");
  // An empty target stays empty.
  form = Open(u"");
  form->btnOK->Click();
  EXPECT_EQ(form->Target(), u"");
}

TEST_F(HyperlinkFormTest, TheControlsFollowTheTypeAndTheTarget) {
  auto form = Open(u"", false);
  EXPECT_FALSE(form->rgType->Buttons(0)->Enabled()) << "no item links";
  EXPECT_EQ(form->gbTarget->Caption(), u" H&yperlink Target ");
  EXPECT_EQ(form->labInstruction->Caption(),
            u"Click on one of the Hyperlink Types above that corresponds to the type of item you want to hyperlink to.");
  // With no type and no target there is nothing to clear, copy or launch, and nothing to choose.
  for (TControl* b : std::initializer_list<TControl*>{form->btnClear, form->btnCopy, form->btnGo,
                                                      form->btnChooseFile, form->btnChooseItem})
    EXPECT_FALSE(b->Enabled()) << b->Name();
  // Local File: the file dialog cancelled leaves no type.
  VclTest::AnswerFileDialog([](VclTest::TFileDialogView& D) { D.Cancel(); });
  PickType(*form, 4);
  EXPECT_EQ(form->rgType->ItemIndex(), -1);
  EXPECT_FALSE(form->txtTarget->Enabled());
  // Advanced with item links not allowed: Choose File only.
  PickType(*form, 5);
  EXPECT_TRUE(form->btnChooseFile->Enabled());
  EXPECT_FALSE(form->btnChooseItem->Enabled());
  // Typed key by key, so the buttons have to follow the change of the text and not only a new
  // type.
  VclTest::TypeText(form->txtTarget, u"abc");
  EXPECT_TRUE(form->btnClear->Enabled() && form->btnCopy->Enabled() && form->btnGo->Enabled());
  form->btnCopy->Click();
  EXPECT_EQ(Clipboard()->AsText(), u"abc");
  form->btnClear->Click();
  EXPECT_EQ(form->Target(), u"");
  EXPECT_FALSE(form->btnGo->Enabled());
  // The clipboard still holds the text copied before Clear, so pasting brings it back.
  form->btnPaste->Click();
  EXPECT_EQ(form->Target(), u"abc");
  // Indexed by type. The entry for type 3 is null because the telephone text is checked in the
  // test before, and the loop below skips types 0, 3 and 4.
  const char16_t* instructions[] = {
      u"Click on \"Choose Item\" to choose a different Database Item.",
      u"Enter or paste the complete URL below, including any protocol (http://, ftp:// etc).",
      u"Enter or paste the complete mail address below, eg: someone@example.com", nullptr,
      u"Click on \"Choose File\" to choose a different file from a disk.",
      u"Enter the target address below, or click on \"Choose File\" or \"Choose Item\"."};
  auto items = Open(u"");
  for (Integer type : {1, 2, 5}) {
    PickType(*items, type);
    EXPECT_EQ(items->labInstruction->Caption(), instructions[type]) << type;
    EXPECT_EQ(items->btnChooseItem->Enabled(), type == 5);
  }
  // A picker's list: its default entry, or another colour from the dialog.
  VclTest::AnswerPopups([](TPopupMenu* Menu) { return Menu->Items()->Items(1); });
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& D) {
    D.ChooseColor(0x00AA00);
    D.Accept();
  });
  VclTest::Click(items->cmbTextBack, 6, 6);
  EXPECT_EQ(items->cmbTextBack->SelectedColor(), 0x00AA00);
  VclTest::AnswerPopups([](TPopupMenu* Menu) {
    EXPECT_EQ(Menu->Items()->Items(0)->Caption(), u"None");
    return Menu->Items()->Items(0);
  });
  VclTest::Click(items->cmbTextBack, 6, 6);
  EXPECT_EQ(items->cmbTextBack->SelectedColor(), static_cast<Integer>(clNone));
  VclTest::AnswerPopups([](TPopupMenu* Menu) { return Menu->Items()->Items(0); });
  VclTest::Click(items->cmbHoverText, 6, 6);
  // The default depends on the picker: clNone for a background, clWindowText for a text colour.
  EXPECT_EQ(items->cmbHoverText->SelectedColor(), static_cast<Integer>(clWindowText));
  // Takes the scripted answer away, so a later popup is not answered by it.
  VclTest::AnswerPopups(nullptr);
  // Same As Normal Color disables the hover pickers.
  EXPECT_TRUE(items->cmbHoverText->Enabled());
  VclTest::Click(items->cbAsNormal, 6, 6);
  EXPECT_FALSE(items->cmbHoverText->Enabled() || items->cmbHoverTextBack->Enabled());
  // Without customisation the group is hidden and the window shorter.
  auto small = std::make_unique<TRichHyperlinkForm>(nullptr);
  // Taken before Show, because the window is made shorter when it opens without the customisation
  // group.
  const Integer height = small->ClientHeight();
  small->Show();
  EXPECT_FALSE(small->gbCustomization->Visible());
  EXPECT_LT(small->ClientHeight(), height);
}

TEST_F(HyperlinkFormTest, RecentTargetsAreStoredAndRestoredInReverse) {
  const std::string file = dm->Folders().SettingsFileName();
  {
    // Writes the history by hand, in a scope of its own so that the settings are closed before the
    // dialog reads them.
    TplixRegistry settings(file);
    ASSERT_TRUE(settings.OpenKey("HyperlinkForm", true));
    // The count covers four entries, but number 1 is empty and number 2 is not written at all.
    // Both must be passed over on loading.
    settings.WriteInteger("Target.Count", 4);
    settings.WriteString("Target0", "first");
    settings.WriteString("Target1", "");
    settings.WriteString("Target3", "fourth");
    settings.Close();
  }
  {
    auto form = Open(u"");
    std::vector<std::string> items;
    for (Integer i = 0; i < form->txtTarget->Items()->Count(); ++i)
      items.push_back(UTF8Encode(form->txtTarget->Items()->Get(i)));
    // The entries come in from 0 upwards and the later one stands on top, which turns "first",
    // "fourth" round.
    EXPECT_EQ(items, (std::vector<std::string>{"fourth", "first"}));
    PickType(*form, 5);
    // Already in the list, so OK must not add it again: the count stays 2.
    form->txtTarget->SetText(u"first");
    form->btnOK->Click();
    EXPECT_EQ(form->txtTarget->Items()->Count(), 2) << "no duplicate";
    form->txtTarget->SetText(u"new one");
    form->btnOK->Click();
    EXPECT_EQ(form->txtTarget->Items()->Get(0), u"new one");
  }
  // Opened only after the form is gone, so all it stores has been written. The list is saved from
  // the top down: the new target as number 0, then "fourth" and "first", three in all.
  TplixRegistry settings(file);
  ASSERT_TRUE(settings.OpenKey("HyperlinkForm", false));
  EXPECT_EQ(settings.ReadInteger("Target.Count"), 3);
  EXPECT_EQ(settings.ReadString("Target0"), "new one");
  EXPECT_EQ(settings.ReadString("Target1"), "fourth");
  EXPECT_EQ(settings.ReadString("Target2"), "first");
}

// The pack's "Hyperlink..." through the dialog: OK and Go take the target
// and the four colours into the command, Cancel does nothing.
TEST_F(HyperlinkTest, TheHyperlinkCommandAsksTheDialog) {
  Edit().Clear();
  Edit().AddNLW(u"link me please", 0, 0);
  Edit().Format();
  TrvAction& command = *Form->RVActions->Action(rvcInsertHyperlink);
  // Registers the answer for the next dialog: it checks the colours offered, fills in the target
  // and new colours, then presses the given button. The lambda inside copies its values, because
  // it runs after this call has returned.
  auto answer = [&](const WideString& Target, TplixButton* TRichHyperlinkForm::*Button, Integer Shown) {
    VclTest::AnswerModal([Target, Button, Shown](TCustomForm* F) {
      auto* form = dynamic_cast<TRichHyperlinkForm*>(F);
      ASSERT_NE(form, nullptr);
      EXPECT_TRUE(form->gbCustomization->Visible());
      EXPECT_EQ(form->cmbText->SelectedColor(), Shown) << "the command's colours in the pickers";
      // Type 5 accepts any target without opening a chooser, so no second dialog gets in the way.
      PickType(*form, 5);
      form->txtTarget->SetText(Target);
      // In order: text, background, hover text and hover background. The first three are looked
      // for in the link's style below.
      form->SetPickerColors(0x0000AA, 0x00BB00, 0xCC0000, clNone);
      (form->*Button)->Click();
    });
  };
  // Offsets 1 to 5 take in the four letters of "link".
  Edit().SetSelectionBounds(0, 1, 0, 5);
  Form->SetIsModified(false);
  answer(u"http://a.test", &TRichHyperlinkForm::btnCancel, 0xFF0000);
  command.Execute();
  EXPECT_EQ(Edit().RVData().ItemCount(), 1);
  EXPECT_FALSE(Form->IsModified());

  // The same starting colour is expected again, which shows that Cancel did not keep the colours
  // set in the dialog.
  answer(u"http://a.test", &TRichHyperlinkForm::btnOK, 0xFF0000);
  command.Execute();
  EXPECT_TRUE(Form->IsModified());
  ASSERT_GE(Edit().RVData().ItemCount(), 2);
  // The selected word has become an item of its own at the front; the rest of the sentence follows
  // it.
  const TCustomRVItemInfo& link = Edit().RVData().GetItem(0);
  EXPECT_EQ(link.Tag, u"http://a.test");
  EXPECT_EQ(link.TextW(), u"link");
  const TFontInfo& style = Edit().Style()->TextStyles.at(static_cast<std::size_t>(link.StyleNo));
  EXPECT_EQ(style.Color, 0x0000AA);
  EXPECT_EQ(style.BackColor, 0x00BB00);
  EXPECT_EQ(style.HoverColor, 0xCC0000);
  EXPECT_EQ(command.LinkColor, 0x0000AA) << "kept for the next link";
  EXPECT_TRUE(Links.Log.empty());

  // Go launches first.
  Edit().SetSelectionBounds(Edit().RVData().ItemCount() - 1, 2, Edit().RVData().ItemCount() - 1, 5);
  // The colour expected in the picker is now the one kept from the last OK.
  answer(u"http://go.test", &TRichHyperlinkForm::btnGo, 0x0000AA);
  command.Execute();
  EXPECT_EQ(Links.Log, std::vector<std::string>{"browser 1001 http://go.test"});
}

}  // namespace

// ---- on a database of the program's schema ----

namespace {

// Runs the whole chain on a real database file made from the template: data module, notes section
// and the editor inside it. It starts and ends the VCL test session itself, as it does not build
// on NotesTest.
class HyperlinkDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    // A failed check here leaves SetUp at once with the rest not made. TearDown still runs, which
    // is why it must cope with a missing host and data module.
    ASSERT_NE(templateFile, nullptr);
    fs::create_directories(Folder / "System");
    fs::copy_file(templateFile, Folder / "System/Defaults.ds4");
    // Sends the configuration into the test's folder, before the data module is created, so the
    // user's own settings are neither read nor changed.
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    dm = new Tdm(nullptr);
    // The folders must be known before DataModuleCreate does its work.
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->DataModuleCreate();
    // A copy of the defaults file serves as the database, so it has the program's tables from the
    // start and the defaults file itself is not opened as one.
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "links.vxm");
    dm->Dialogs = &Dialogs;
    dm->LinkServices = &Links;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "links.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    Host = new TNotesAndJournalsForm(nullptr);
    Host->SetBounds(0, 0, 900, 560);
    // Registers the form as the documents section, the place where other parts of the program look
    // for it.
    dm->SectionForms[static_cast<size_t>(SectionDocuments)] = Host;
    Host->Show();
  }
  // A click on the document's node in the documents tree.
  void ClickNode(Integer Id) {
    TVirtualStringTree* tree = Host->vstNJTree;
    for (TVirtualNode* n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n)) {
      const TFolderNodeData* data = tree->GetNodeRecord<TFolderNodeData>(n);
      if (data == nullptr || data->id != Id) continue;
      const TRect r = tree->GetDisplayRect(n, 0, true);
      // Clicks four pixels into the node's label at half its height, as a user would; the messages
      // run afterwards let the document load before the caller goes on.
      VclTest::Click(tree, r.Left + 4, (r.Top + r.Bottom) / 2);
      VclTest::RunPostedMessages();
      return;
    }
    ADD_FAILURE() << "no node " << Id;
  }
  void TearDown() override {
    // The section form goes before the data module it works on, and the database is closed before
    // the module is deleted.
    delete Host;
    Host = nullptr;
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      dm->LinkServices = nullptr;
      dm->CloseDatabase();
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    SetThemeColor(clBtnFace);
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  // Declared first and therefore destroyed last, after the other members of the fixture.
  TTestFolder Folder{"hyperlinkdb"};
  TScriptedDialogs Dialogs;
  TLaunchLog Links;
  TNotesAndJournalsForm* Host = nullptr;
};

// Links to documents of the earlier product show the document's title in
// the list and the hint; the dialog works from the editor's menu command on
// the real database and keeps its history in the settings file.
TEST_F(HyperlinkDatabaseTest, ItemLinksShowTitlesAndTheDialogRunsFromTheEditor) {
  const Integer top = dm->GetTopFolderId(200);
  ASSERT_GT(top, 0);
  const Integer id = dm->AddFolderRecord(top, 202, u"Travel Plans", 0, Now(), 1, WideString(), false);
  ASSERT_GT(id, 0);
  const Integer other = dm->AddFolderRecord(top, 202, u"Links", 0, Now(), 1, WideString(), false);
  // The tree is loaded after both records were added; otherwise ClickNode would find no node for
  // them.
  Host->LoadFolderTree();
  ClickNode(other);
  // Makes sure that the click really opened the second document, since the links below are written
  // into its editor.
  ASSERT_EQ(Host->CurrentItemId(), other);
  TNoteEditForm* Form = Host->NoteEdit;
  TCustomRichViewEdit& edit = *Form->rve;
  ASSERT_FALSE(edit.ReadOnly());
  VclTest::TypeText(Form->rve, u"Our plans: Select these words for a link");
  const Integer link = AddLinkStyle(edit);
  edit.Clear();
  edit.AddNLW(u"plans", link, 0);
  // The id is the one the database has just given out, and the part after # names a place inside
  // that document.
  const WideString target = u"quillary://id." + UTF8Decode(std::to_string(id)) + u"#day2";
  edit.RVData().GetItem(0).Tag = target;
  edit.RVData().AddNLW(u" Select these words for a link", 0, -1);
  edit.Format();
  Form->Hyperlinks->RefreshHyperlinkList();
  TVirtualStringTree& list = *Form->vstHyperlinks;
  ASSERT_EQ(list.RootNodeCount(), 1u);
  // The link's own text is "plans", so this title can only have come from the database record.
  EXPECT_EQ(list.Text(list.GetFirst(), 0), u"Travel Plans");
  EXPECT_EQ(list.GetImageIndex(list.GetFirst(), ikNormal, 0), 394);
  dm->Settings.ShowHyperlinkURLhintasTitle = true;
  WideString hint;
  Form->Hyperlinks->rveItemHint(&edit.RVData(), 0, hint);
  // The title replaces the target in both halves of the hint, with the part after # in brackets
  // behind it.
  EXPECT_EQ(hint, u"Ctrl+LeftClick to launch \r\nTravel Plans (day2)|Ctrl+LeftClick to launch: Travel Plans (day2)");
  dm->Settings.ShowHyperlinkURLhintasTitle = false;
  // The handler adds to what it gets, so the old title would still be found if the text were not
  // emptied.
  hint.clear();
  Form->Hyperlinks->rveItemHint(&edit.RVData(), 0, hint);
  EXPECT_EQ(hint.find(u"Travel Plans"), WideString::npos);

  // Insert Hyperlink from the pane's context menu, through the dialog's
  // controls.
  edit.SetSelectionBounds(1, 9, 1, 14);  // "these"
  TMenuItem* insert = nullptr;
  TMenuItem* root = Form->pmFullEditorMenu->Items();
  // Looks for the entry by its action inside the "Insert Other..." submenu, so its own caption and
  // position may change freely.
  for (Integer i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Caption() == u"Insert Other...")
      for (Integer k = 0; k < root->Items(i)->Count(); ++k)
        if (root->Items(i)->Items(k)->Action() == Form->RVActions->Action(rvcInsertHyperlink))
          insert = root->Items(i)->Items(k);
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(edit.SelectionExists());
  ASSERT_EQ(UTF8Encode(edit.GetSelText()), "these");
  VclTest::RunPostedMessages();  // the idle update enables the command
  ASSERT_TRUE(insert->Enabled());
  const std::string shot = ShotFile("RichHyperlinkForm.png");
  // Removes a picture left by an earlier run, so the size check below can only pass on a new one.
  fs::remove(shot);
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* form = dynamic_cast<TRichHyperlinkForm*>(F);
    ASSERT_NE(form, nullptr);
    PickType(*form, 1);
    VclTest::TypeText(form->txtTarget, u"http://www.example.com/trip");
    VclTest::RunPostedMessages();
    EXPECT_TRUE(form->btnGo->Enabled());
    // Both lists must be empty: no caption is cut off and no controls overlap. This is checked
    // with the target typed in, as a user would see the dialog.
    EXPECT_EQ(caption_fit::Clipped(form), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(form), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(form, shot));
    VclTest::Click(form->btnOK, 10, 10);
  });
  // Returns only when the dialog has been answered and closed, so the picture and the new link
  // exist from here on.
  insert->Click();
  EXPECT_GT(fs::file_size(shot), 1000u);
  // Searches all items for the target together with its text, because the number of the new item
  // depends on how the line was split.
  bool found = false;
  for (Integer i = 0; i < edit.RVData().ItemCount(); ++i)
    found = found || (edit.RVData().GetItem(i).Tag == u"http://www.example.com/trip" &&
                      edit.RVData().GetItemTextW(i) == u"these");
  EXPECT_TRUE(found);
  EXPECT_TRUE(Form->IsModified());
  TplixRegistry settings(dm->Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("HyperlinkForm", false));
  // The configuration folder was new, so the target just entered is the only one in the history.
  EXPECT_EQ(settings.ReadInteger("Target.Count"), 1);
  EXPECT_EQ(settings.ReadString("Target0"), "http://www.example.com/trip");
}

}  // namespace
