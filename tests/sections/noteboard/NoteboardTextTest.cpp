// The noteboard window's text tools, overview map, quick search, printing
// and export on the suite's database: the rich-text commands on the focused
// body, the font boxes and palettes, the hyperlink dialog, hints and link
// clicks, Alt-key moving, the map by pixel probes, the search over bodies,
// the printed PDF read back by poppler's tools, the export dialogs and a
// bold text that outlives a reopen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixRVE.h"
#include "controls/richactions/RVActions.h"
#include "datamodule/AppSettings.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXColorPalette.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"
#include "sections/notes/uRichHyperlinkForm.h"
#include "sections/reports/printing/uPrintPrev.h"
#include "tests/sections/noteboard/NoteboardFormFixture.h"
#include "tests/support/PdfPeer.h"

namespace {

namespace fs = std::filesystem;
using nbform::NoteboardFormTest;

// The suite's wide strings are compared as UTF-8, so that a failed check prints readable text.
std::string T8(const WideString& S) { return UTF8Encode(S); }

// The links the window opens, in order.
class TRecordingLinks : public nbform::TNoteboardLinks {
public:
  std::vector<std::string> Browsed;
  void OpenURLInBrowserWindow(const AnsiString& Url, Integer Target) override {
    Browsed.push_back(Url + "@" + std::to_string(Target));
  }
};

class NoteboardTextTest : public NoteboardFormTest {
protected:
  // Saves the five settings that the tests below change, either directly or through the window;
  // TearDown puts the same five back. A test that changes another setting needs a matching pair of
  // lines in both methods, unless the base fixture already restores it.
  void SetUp() override {
    NoteboardFormTest::SetUp();
    // Board() fills this in once it has the window.
    Recording.Form = nullptr;
    dm->LinkServices = &Recording;
    const TAppSettings& s = dm->Settings;
    SavedMode = s.HyperlinkClickMode;
    SavedAsTitle = s.ShowHyperlinkURLhintasTitle;
    SavedBack = s.LastItemsTextBackColor;
    SavedPath = s.LastExportPicturePath;
    SavedIndex = s.LastExportFilterIndex;
  }
  void TearDown() override {
    // The base class goes first, so whatever it does to the window still finds the recorder and
    // cannot overwrite the settings restored below. The recorder is a member of this fixture and
    // dies with it, so the pointer to it must be cleared before this method ends.
    NoteboardFormTest::TearDown();
    dm->LinkServices = nullptr;
    dm->Settings.HyperlinkClickMode = SavedMode;
    dm->Settings.ShowHyperlinkURLhintasTitle = SavedAsTitle;
    dm->Settings.LastItemsTextBackColor = SavedBack;
    dm->Settings.LastExportPicturePath = SavedPath;
    dm->Settings.LastExportFilterIndex = SavedIndex;
    // This runs after each test, including those that never installed a printer.
    VclTest::RemoveTestPrinter();
  }
  // Shows the window and then a new board in it. The recorder gets its form before the board is
  // shown, so a link service used while that happens already has one.
  TNoteboardForm& Board(const WideString& Name) {
    TNoteboardForm& form = ShownForm();
    Recording.Form = &form;
    ShowNewBoard(Name);
    return form;
  }
  // A block with a body of these texts, one item each.
  TmmObjectBase* BodyBlock(const WideString& Title, Integer X, Integer Y, std::initializer_list<WideString> Texts) {
    TmmObjectBase* b = AddBlock(Title, X, Y);
    TPlixRVE* e = TNoteboardStore::BodyEditorOf(*b);
    // A fatal ASSERT needs a function that returns void, and this one returns the block. So the
    // check is an EXPECT, followed by an explicit test that skips the filling.
    EXPECT_NE(e, nullptr);
    if (e != nullptr) {
      e->Clear();
      bool first = true;
      for (const WideString& t : Texts) {
        // The first text starts a paragraph with paragraph style 0; -1 makes the later ones
        // continue it. {"Banana split, ", "apple pie"} therefore gives two items that read as one
        // line.
        e->AddNLW(t, 0, first ? 0 : -1);
        first = false;
      }
      // Adding items does not lay them out; the layout is made here, before anything is selected
      // or typed.
      e->Format();
    }
    return b;
  }
  TPlixRVE& Body(TmmObjectBase* B) { return *TNoteboardStore::BodyEditorOf(*B); }
  // Makes the block the focused and the single selected one, then gives its body the keyboard
  // focus. UpdateActions has to come last, because it sets the enabled state of boxes and actions
  // from the focus as it then stands.
  void Focus(TmmObjectBase* B) {
    Form->mm->SelectAll(false);
    Form->mm->FocusedBlock = B;
    Form->mm->SetBlockSelected(B, true);
    Form->mm->CountSelected();
    B->BodyEditor->Show();
    B->BodyEditor->SetFocus();
    Form->UpdateActions();
  }
  // Sets the board's selection without moving the keyboard focus or updating the actions, so
  // callers that look at enabled states call UpdateActions themselves. The first block given
  // becomes the focused one: Select({c, a}) focuses c, and Select({}) leaves no focused block.
  void Select(std::initializer_list<TmmObjectBase*> Blocks) {
    Form->mm->SelectAll(false);
    for (TmmObjectBase* b : Blocks) Form->mm->SetBlockSelected(b, true);
    Form->mm->FocusedBlock = Blocks.size() > 0 ? *Blocks.begin() : nullptr;
    Form->mm->CountSelected();
  }
  // Finds a rich-text command by its number among the form's components; the first match wins, and
  // null means the form has none.
  TrvAction* Pack(TrvCommand C) {
    for (Integer i = 0; i < Form->ComponentCount(); ++i)
      if (auto* a = dynamic_cast<TrvAction*>(Form->Components(i)); a != nullptr && a->Command() == C) return a;
    return nullptr;
  }
  // The captions of a menu's or bar's items, separators as "-".
  static std::vector<std::string> Captions(TTBCustomItem* Parent) {
    // The two font boxes are listed by component name instead of caption, so they can be told
    // apart in the expected lists.
    std::vector<std::string> out;
    for (Integer i = 0; i < Parent->Count(); ++i) {
      TTBCustomItem* item = Parent->Items(i);
      if (dynamic_cast<TSpTBXSeparatorItem*>(item) != nullptr)
        out.push_back("-");
      else if (item->Name() == "lstFonts" || item->Name() == "cmbFontSize")
        out.push_back(item->Name());
      else
        out.push_back(T8(item->Caption()));
    }
    return out;
  }
  // Looks at direct children only and compares the whole caption, so an entry of a submenu takes
  // two nested calls. Null when nothing matches.
  static TTBCustomItem* Find(TTBCustomItem* Parent, const char16_t* Caption) {
    for (Integer i = 0; i < Parent->Count(); ++i)
      if (Parent->Items(i)->Caption() == Caption) return Parent->Items(i);
    return nullptr;
  }
  // Goes from the item to its style number and from there to the record in the body's own sheet.
  // Items that are not text have negative style numbers in a rich view; cast to an unsigned index
  // these make at() throw. The reference points into the sheet, so fetch it again after a command
  // that may add a style.
  const TFontInfo& StyleOf(TPlixRVE& E, Integer Item) {
    return E.Style()->TextStyles.at(static_cast<std::size_t>(E.RVData().GetItemStyle(Item)));
  }
  std::vector<WideString> Messages() { return Dialogs.MessageTexts(); }

  TRecordingLinks Recording;
  Integer SavedMode = 0, SavedBack = 0, SavedIndex = 0;
  bool SavedAsTitle = true;
  WideString SavedPath;
};

// ---- the rich-text commands --------------------------------------------------------------

TEST_F(NoteboardTextTest, TheCommandsSitInTheirPlacesAndActOnTheFocusedBody) {
  TNoteboardForm& form = Board(u"Commands");
  const std::vector<std::string> font = Captions(form.tbrveFontFormat->Items());
  // Only the first seven entries are compared, so what follows "Strike out" on the bar may change
  // without failing here.
  const std::vector<std::string> fontStart(font.begin(), font.begin() + 7);
  EXPECT_EQ(fontStart, (std::vector<std::string>{"Font...", "lstFonts", "cmbFontSize", "Bold", "Italic", "Underline",
                                                  "Strike out"}));
  TTBCustomItem* back = Find(form.tbrveFontFormat->Items(), u"Text Background Color...");
  ASSERT_NE(back, nullptr);
  // The empty string is an item that has no caption; a separator would read "-".
  EXPECT_EQ(Captions(back), (std::vector<std::string>{"Transparent", "Text Background Color...", "", "Cancel"}));
  EXPECT_EQ(Captions(form.tvrveTableToolbar->Items()),
            (std::vector<std::string>{"Table and Cell Properties...", "Insert Column Left", "Insert Column Right",
                                      "Delete Columns", "Delete Rows", "Delete Table", "Merge Cells",
                                      "Split Cells...", "Show Table Grid Guidelines"}));
  TTBCustomItem* text = Find(form.smFormat, u"Note Text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Captions(text), (std::vector<std::string>{"Font...", "Bold", "Italic", "Underline", "Strike out",
                                                       "Text Color...", "Text Background Color..."}));
  EXPECT_NE(Find(form.pmCell->Items(), u"Paste Text as New Block"), nullptr);
  EXPECT_NE(Find(form.pmCell->Items(), u"Paragraph"), nullptr);

  // Without a focused block the insert commands are off.
  TmmObjectBase* a = BodyBlock(u"A", 20, 20, {u"alpha beta"});
  TmmObjectBase* b = BodyBlock(u"B", 300, 20, {u"gamma"});
  // With nothing selected FocusedBlock is null, which is the state the insert commands are checked
  // against first.
  Select({});
  form.UpdateActions();
  // (The pack's commands are updated with the program's idle time.)
  for (TrvCommand c : {rvcInsertHyperlink, rvcInsertFile, rvcInsertPicture}) {
    Pack(c)->Update();
    EXPECT_FALSE(Pack(c)->Enabled()) << c;
  }
  Focus(a);
  for (TrvCommand c : {rvcInsertHyperlink, rvcInsertFile, rvcInsertPicture}) {
    Pack(c)->Update();
    EXPECT_TRUE(Pack(c)->Enabled()) << c;
  }

  // Bold, centred and undone on the focused body only.
  ASSERT_EQ(Screen->ActiveControl(), &Body(a));
  // Character commands work on the selection, so the whole body is selected before Bold.
  Body(a).SelectAll();
  ASSERT_TRUE(Pack(rvcBold)->Execute());
  EXPECT_TRUE(StyleOf(Body(a), 0).Style.Contains(fsBold));
  EXPECT_FALSE(StyleOf(Body(b), 0).Style.Contains(fsBold));
  ASSERT_TRUE(Pack(rvcAlignCenter)->Execute());
  EXPECT_EQ(Body(a).Style()->ParaStyles.at(static_cast<std::size_t>(Body(a).RVData().GetItemPara(0))).Alignment,
            rvaCenter);
  // Undo takes back one command at a time, newest first: this call reverts the centring and the
  // next one the bold.
  ASSERT_TRUE(Pack(rvcUndo)->Execute());
  ASSERT_TRUE(Pack(rvcUndo)->Execute());
  EXPECT_FALSE(StyleOf(Body(a), 0).Style.Contains(fsBold));
  // A bulleted list and a table land in the focused body.
  ASSERT_TRUE(Pack(rvcParaBullets)->Execute());
  EXPECT_GE(Body(a).Style()->ListStyles.size(), 1u);
  // The count is taken after the bullets command, because a list marker is an item of its own in a
  // rich view. Equal start and end offsets then make a bare caret in the last item, so the table
  // is inserted there instead of replacing selected text.
  const Integer items = Body(a).RVData().ItemCount();
  Body(a).SetSelectionBounds(items - 1, 1, items - 1, 1);
  // The answer has to be queued before the command runs, because Execute does not return until its
  // modal dialog is closed. The check for unanswered modals afterwards proves that the dialog
  // really came up.
  VclTest::AnswerModal([](TCustomForm* F) { F->SetModalResult(mrOk); });
  Pack(rvcInsertTable)->Execute();
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  bool table = false;
  // The insertion may split or add items, so the table is looked for in the whole body and not at
  // a fixed place.
  for (Integer i = 0; i < Body(a).RVData().ItemCount(); ++i) table |= Body(a).RVData().GetItemKind(i) == rvkTable;
  EXPECT_TRUE(table);
  EXPECT_EQ(Body(b).RVData().ItemCount(), 1);
}

TEST_F(NoteboardTextTest, TheFontBoxesFollowTheCaretAndApplyWhatIsTyped) {
  TNoteboardForm& form = Board(u"Fonts");
  TmmObjectBase* a = BodyBlock(u"A", 20, 20, {u"some words"});
  TPlixRVE& e = Body(a);
  // Style 0 is changed in the sheet itself, without a command, so the body's text takes the new
  // font while the sheet still holds a single style. Focus() then makes the boxes read it.
  e.Style()->TextStyles.at(0).FontName = u"DejaVu Serif";
  e.Style()->TextStyles.at(0).Size = 14;
  e.Format();
  Focus(a);
  // The boxes follow without running their handlers: the body is unchanged.
  form.IsModified = false;
  EXPECT_TRUE(form.lstFonts->Enabled());
  EXPECT_EQ(T8(form.lstFonts->Text()), "DejaVu Serif");
  EXPECT_EQ(T8(form.cmbFontSize->Text()), "14");
  EXPECT_EQ(e.Style()->TextStyleCount(), 1);

  struct Case {
    const char16_t* Name;
    const char16_t* Size;
    const char* WantName;
    Integer WantSize;
  };
  // The cases build on each other, since they share one body. The first changes the name and keeps
  // size 14; the second keeps that name and, as "abc" is no number, ends at size 8; the third sets
  // 22. A null name or size leaves that box alone, and a null WantName skips the name check.
  for (const Case& c : {Case{u"No Such Font Anywhere", nullptr, "No Such Font Anywhere", 14},
                        Case{nullptr, u"abc", "No Such Font Anywhere", 8}, Case{nullptr, u"22", nullptr, 22}}) {
    // What is set in a box is applied to the selection, so the text is selected anew for each
    // case.
    e.SelectAll();
    if (c.Name != nullptr) form.lstFonts->SetText(c.Name);
    if (c.Size != nullptr) form.cmbFontSize->SetText(c.Size);
    const TFontInfo& f = StyleOf(e, 0);
    if (c.WantName != nullptr) EXPECT_EQ(T8(f.FontName), c.WantName);
    EXPECT_EQ(f.Size, c.WantSize) << (c.Size ? T8(c.Size) : "");
  }

  // The palettes: the text colour, a background colour, then none.
  e.SelectAll();
  // Setting the palette's colour stands for a click on a cell. The expected value comes from the
  // same cell function, so the test holds no colour number of its own.
  form.tbiColorPalette4->SetColor(TTBXColorPalette::CellColor(2, 1));
  EXPECT_EQ(StyleOf(e, 0).Color, static_cast<TRVColor>(TTBXColorPalette::CellColor(2, 1)));
  e.SelectAll();
  form.tbiColorPalette1->SetColor(TTBXColorPalette::CellColor(4, 2));
  EXPECT_EQ(StyleOf(e, 0).BackColor, static_cast<TRVColor>(TTBXColorPalette::CellColor(4, 2)));
  // The background colour is also remembered in the settings, which is why the fixture saves and
  // restores this one.
  EXPECT_EQ(dm->Settings.LastItemsTextBackColor, static_cast<Integer>(TTBXColorPalette::CellColor(4, 2)));
  e.SelectAll();
  TTBCustomItem* back = Find(form.tbrveFontFormat->Items(), u"Text Background Color...");
  ASSERT_NE(back, nullptr);
  // "Transparent" is a choice like the others: rvclNone goes into the text's style and into the
  // remembered setting, replacing the colour picked above.
  Find(back, u"Transparent")->Click();
  EXPECT_EQ(StyleOf(e, 0).BackColor, rvclNone);
  EXPECT_EQ(dm->Settings.LastItemsTextBackColor, static_cast<Integer>(rvclNone));

  // Without the body's focus the boxes are off.
  Select({});
  // Select() leaves the actions as they were, so the boxes go off only with this call.
  form.UpdateActions();
  EXPECT_FALSE(form.lstFonts->Enabled());
  EXPECT_FALSE(form.cmbFontSize->Enabled());
}

// ---- hyperlinks, hints and link clicks ------------------------------------------------------

TEST_F(NoteboardTextTest, TheHyperlinkDialogIsPresetAndOnlyOkOrGoChangeTheBody) {
  TNoteboardForm& form = Board(u"Links");
  TmmObjectBase* a = BodyBlock(u"A", 20, 20, {u"link me please"});
  Focus(a);
  TrvAction& command = *Pack(rvcInsertHyperlink);
  // A colour unlike the ones the dialog will hand back, so the check inside the dialog proves that
  // its preset came from the command.
  command.LinkColor = 0x112233;
  // Queues one answer for the next dialog. The button is passed as a member pointer, so the same
  // code can press Cancel, OK or Go. Target and Button are captured by value because the callback
  // runs later, inside Execute, when this call's parameters are gone.
  auto answer = [&](const WideString& Target, TplixButton* TRichHyperlinkForm::*Button) {
    VclTest::AnswerModal([&, Target, Button](TCustomForm* F) {
      auto* d = dynamic_cast<TRichHyperlinkForm*>(F);
      ASSERT_NE(d, nullptr);
      EXPECT_TRUE(d->ItemLinksAllowed);
      EXPECT_TRUE(d->gbCustomization->Visible());
      EXPECT_EQ(d->cmbText->SelectedColor(), static_cast<TColor>(command.LinkColor));
      d->txtTarget->SetText(Target);
      // The first of the four colours is the one expected below as the link's text colour and as
      // the command's new LinkColor.
      d->SetPickerColors(0x0000AA, 0x00BB00, 0xCC0000, clNone);
      (d->*Button)->Click();
    });
  };
  // Offsets in a text item count from 1 and name the gaps before characters, so 1 to 5 covers the
  // four letters of "link".
  Body(a).SetSelectionBounds(0, 1, 0, 5);
  form.IsModified = false;
  answer(u"http://no.test", &TRichHyperlinkForm::btnCancel);
  command.Execute();
  // A cancelled dialog must not even split the text: the body is still one item.
  EXPECT_EQ(Body(a).RVData().ItemCount(), 1);
  EXPECT_FALSE(form.IsModified);

  answer(u"http://ok.test", &TRichHyperlinkForm::btnOK);
  command.Execute();
  EXPECT_TRUE(form.IsModified);
  // After OK the selected word has become item 0, and its target is kept in the item's tag.
  EXPECT_EQ(T8(Body(a).RVData().GetItemTag(0)), "http://ok.test");
  EXPECT_EQ(StyleOf(Body(a), 0).Color, 0x0000AA);
  EXPECT_EQ(command.LinkColor, 0x0000AA);
  EXPECT_TRUE(Recording.Browsed.empty());

  // Go opens the target first: not a program link, so in the browser.
  const Integer last = Body(a).RVData().ItemCount() - 1;
  // The last item is the plain text behind the first link. Starting at offset 2 leaves item 0 as
  // it is, so the click at the end of the test can still find it.
  Body(a).SetSelectionBounds(last, 2, last, 5);
  answer(u"http://go.test", &TRichHyperlinkForm::btnGo);
  command.Execute();
  EXPECT_EQ(Recording.Browsed, (std::vector<std::string>{"http://go.test@1001"}));
  EXPECT_EQ(VclTest::UnansweredModals(), 0);

  // A click on a link goes the same way.
  Recording.Browsed.clear();
  // The 0 is the number of the first link in the body, the one made with OK, not the one made with
  // Go.
  form.rveJump(Body(a), 0);
  EXPECT_EQ(Recording.Browsed, (std::vector<std::string>{"http://ok.test@1001"}));
}

TEST_F(NoteboardTextTest, HintsNameTheGestureTheTargetAndPictures) {
  TNoteboardForm& form = Board(u"Hints");
  const Integer folder = AddFolder(Top(), 402, u"Linked Board");
  TmmObjectBase* a = BodyBlock(u"A", 20, 20, {u"x"});
  Focus(a);
  TPlixRVE& e = Body(a);
  // The link style is a copy of the plain one with Jump set, added at the end of the sheet; its
  // number is therefore the new count minus one.
  TFontInfo link = e.Style()->TextStyles.at(0);
  link.Jump = true;
  e.Style()->TextStyles.push_back(link);
  const Integer linkStyle = e.Style()->TextStyleCount() - 1;
  e.Clear();
  // Gives each link a paragraph of its own and puts the tag on the item just added. The cases
  // refer to items by number in this order: 0 "site", 1 the bare address, 2 the program link, 3
  // the picture.
  auto addLink = [&](const WideString& Text, const WideString& Tag) {
    e.AddNLW(Text, linkStyle, 0);
    e.RVData().SetItemTag(e.RVData().ItemCount() - 1, Tag);
  };
  addLink(u"site", u"http://a.test");
  // With an empty tag the link's own text serves as its target, as the case for item 1 expects.
  addLink(u"http://b.test", u"");
  addLink(u"inner", u"quillary://id." + nbform::N(folder) + u"#intro");
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(40, 30);
  // The editor takes over the bitmap; the local pointer is empty from here on.
  e.AddPicture(std::move(picture), 0);
  e.Format();
  struct Case {
    // Mode and AsTitle go into the settings before the call, and Before is what the hint holds
    // when the handler gets it.
    Integer Mode;
    bool AsTitle;
    Integer Item;
    const char* Before;
    std::string Want;
  };
  const std::string folderName = "Linked Board";
  const std::string id = std::to_string(folder);
  // The VCL reads the part of a hint before "|" as the short hint and the rest as the long one.
  // Modes 1, 3 and 0 name the left click, the double click and Ctrl with a click. Text already in
  // the hint stays in front of the short part only. With AsTitle a program link shows the folder's
  // name and the anchor, "Linked Board (intro)", otherwise its raw address.
  const Case cases[] = {
      {1, true, 0, "", "Left Click to launch \r\nhttp://a.test|Left Click to launch: http://a.test"},
      {3, true, 0, "", "Double Click to launch \r\nhttp://a.test|Double Click to launch: http://a.test"},
      {0, true, 0, "Before", "Before Ctrl+LeftClick to launch \r\nhttp://a.test|Ctrl+LeftClick to launch: http://a.test"},
      {1, true, 1, "", "Left Click to launch \r\nhttp://b.test|Left Click to launch: http://b.test"},
      {1, true, 2, "", "Left Click to launch \r\n" + folderName + " (intro)|Left Click to launch: " + folderName +
                           " (intro)"},
      {1, false, 2, "", "Left Click to launch \r\nquillary://id." + id + "#intro|Left Click to launch: quillary://id." +
                            id + "#intro"},
      {1, true, 3, "", " (Width: 40  Height: 30  Type: bitmap)"},
  };
  for (const Case& c : cases) {
    dm->Settings.HyperlinkClickMode = c.Mode;
    dm->Settings.ShowHyperlinkURLhintasTitle = c.AsTitle;
    // The hint is both input and output, so it starts anew from Before for each case.
    WideString hint = UTF8Decode(c.Before);
    form.rveItemHint(&e.RVData(), c.Item, hint);
    EXPECT_EQ(T8(hint), c.Want) << c.Item << " mode " << c.Mode;
  }
  // A link in another block's body is read with that body's own sheet.
  TmmObjectBase* other = BodyBlock(u"Other", 300, 20, {u"y"});
  TPlixRVE& o = Body(other);
  // An extra plain style pushes the link style to a higher number than the focused body's sheet
  // has. Starting from one style each, that sheet ends with numbers 0 and 1 while the link here
  // uses 2, so a lookup in the wrong sheet could not find it. The ASSERT below keeps this premise
  // true.
  o.Style()->TextStyles.push_back(o.Style()->TextStyles.at(0));
  o.Style()->TextStyles.push_back(link);
  o.Clear();
  o.AddNLW(u"far", o.Style()->TextStyleCount() - 1, 0);
  o.RVData().SetItemTag(0, u"http://c.test");
  o.Format();
  ASSERT_GT(o.Style()->TextStyleCount(), e.Style()->TextStyleCount());
  {
    dm->Settings.HyperlinkClickMode = 1;
    WideString far;
    form.rveItemHint(&o.RVData(), 0, far);
    EXPECT_EQ(T8(far), "Left Click to launch \r\nhttp://c.test|Left Click to launch: http://c.test");
  }
  // An empty target.
  e.RVData().SetItemTag(0, u"");
  e.RVData().SetItemTextW(0, u"");
  WideString hint;
  dm->Settings.HyperlinkClickMode = 1;
  form.rveItemHint(&e.RVData(), 0, hint);
  EXPECT_EQ(T8(hint), "Left Click to launch this hyperlink|Left Click to launch: ");
}

// ---- Alt keys ---------------------------------------------------------------------------------

TEST_F(NoteboardTextTest, AltArrowsMoveOrSizeTheFocusedBlockWithinTheMargins) {
  TNoteboardForm& form = Board(u"Keys");
  TmmObjectBase* a = BodyBlock(u"A", 100, 100, {u"text"});
  Focus(a);
  struct Case {
    Integer Top, Left;
    Word Key;
    TShiftState Shift;
    bool Taken;
    Integer WantTop, WantLeft, WantWidth, WantHeight;
  };
  // One key press is a step of 4. Moving up from 14 would reach 10 and is refused, while 15 goes
  // to 11. Adding Ctrl changes the size instead, yet at top 14 it is refused as well, although the
  // top would not move. Downwards there is no such limit: 5000 becomes 5004. Without Alt the key
  // is not taken.
  const Case cases[] = {
      {100, 100, VK_UP, {ssAlt}, true, 96, 100, 160, 100},
      {14, 100, VK_UP, {ssAlt}, false, 14, 100, 160, 100},  // 14 − 4 is the margin
      {15, 100, VK_UP, {ssAlt}, true, 11, 100, 160, 100},
      {14, 100, VK_UP, {ssAlt, ssCtrl}, false, 14, 100, 160, 100},
      {100, 100, VK_UP, {ssAlt, ssCtrl}, true, 100, 100, 160, 96},
      {5000, 100, VK_DOWN, {ssAlt}, true, 5004, 100, 160, 100},
      {100, 100, VK_DOWN, {ssAlt, ssCtrl}, true, 100, 100, 160, 104},
      {100, 14, VK_LEFT, {ssAlt}, false, 100, 14, 160, 100},
      {100, 100, VK_LEFT, {ssAlt, ssCtrl}, true, 100, 100, 156, 100},
      {100, 100, VK_RIGHT, {ssAlt}, true, 100, 104, 160, 100},
      {100, 100, VK_RIGHT, {ssAlt, ssCtrl}, true, 100, 100, 164, 100},
      {100, 100, VK_RIGHT, {}, false, 100, 100, 160, 100},
  };
  for (const Case& c : cases) {
    // Every case starts from its own position and a size of 160 by 100. Both cache flags are set
    // to valid and IsModified to false, so a flag found changed afterwards was changed by this key
    // alone.
    a->Top = c.Top;
    a->Left = c.Left;
    a->Width = 160;
    a->Height = 100;
    a->ShadowCacheValid = true;
    form.mm->GeometryValid = true;
    form.IsModified = false;
    const std::string text = T8(Body(a).GetPlainText());
    // The key is sent to the body editor, as when typing, and the text is compared afterwards to
    // show that the key did not edit it.
    VclTest::Key(&Body(a), c.Key, c.Shift);
    EXPECT_EQ(a->Top, c.WantTop) << c.Key << " at " << c.Top;
    EXPECT_EQ(a->Left, c.WantLeft) << c.Key;
    EXPECT_EQ(a->Width, c.WantWidth) << c.Key;
    EXPECT_EQ(a->Height, c.WantHeight) << c.Key;
    if (c.Taken) {
      EXPECT_TRUE(form.IsModified);
      // A taken key makes the cached shadow and the board's geometry stale, so both must be marked
      // invalid or the old picture would be drawn.
      EXPECT_FALSE(a->ShadowCacheValid);
      EXPECT_FALSE(form.mm->GeometryValid);
    } else {
      EXPECT_FALSE(form.IsModified) << c.Key << " at " << c.Top;
    }
    EXPECT_EQ(T8(Body(a).GetPlainText()), text);
  }
  // Without a focused block nothing moves.
  form.mm->FocusedBlock = nullptr;
  a->Top = 100;
  // The handler is called directly here, and false means that it did not take the key.
  EXPECT_FALSE(form.rveKeyDown(VK_DOWN, {ssAlt}));
  EXPECT_EQ(a->Top, 100);
}

// ---- the map ------------------------------------------------------------------------------------

TEST_F(NoteboardTextTest, TheMapDrawsTheBoardSmallAndScrollsAndZooms) {
  TNoteboardForm& form = Board(u"Map");
  TNoteboard& mm = *form.mm;
  TPaintBox32& map = *form.pbMap;
  const TColor32 face = Color32(ShiftColor(ThemeBtnFace, 8)), light = Color32(Theme3DLight),
                 dark = Color32(Theme3DDkShadow), window = Color32(ThemeWindow),
                 navy = Color32(static_cast<TColor>(0x800000));
  // The probes below tell parts of the map apart by colour alone, so they would prove nothing if
  // the theme gave two of these the same value.
  ASSERT_NE(face, light);
  ASSERT_NE(window, dark);
  // Paints on demand and returns the buffer, so probes read a finished picture and do not depend
  // on a paint message arriving.
  auto paint = [&] {
    form.pbMapPaintBuffer();
    return map.Buffer();
  };
  ASSERT_GT(map.Width(), 50);
  // An empty board: only the background.
  const TBitmap32* buffer = paint();
  for (const auto& [x, y] : {std::pair{1, 1}, std::pair{map.Width() / 2, map.Height() / 2}})
    EXPECT_EQ(buffer->Pixel(x, y), face);

  TmmObjectBase* a = AddBlock(u"A", 40, 40);
  TmmObjectBase* b = AddBlock(u"B", 2400, 600);
  a->AddLink(b->InternalId);
  mm.RefreshBoard();
  Select({b});
  // The extent has to be recomputed after blocks are added, because the map's scale is its width
  // divided by the extent. The second block lies at 2400 so that the extent exceeds the visible
  // width, which the ASSERT confirms.
  mm.UpdateExtent();
  const Integer extent = mm.ExtentWidth();
  ASSERT_GT(extent, mm.Width());
  const double s = static_cast<double>(map.Width()) / extent;
  EXPECT_NEAR(form.MapScale(), s, 1e-9);
  // Turns a board coordinate into a map pixel. The probes add 80 and 50 to a block's corner to hit
  // the middle of a block of 160 by 100.
  auto at = [s](double V) { return static_cast<Integer>(std::lround(s * V)); };
  buffer = paint();
  // The blocks: the unselected one in the window colour, the selected dark.
  EXPECT_EQ(buffer->Pixel(at(40 + 80), at(40 + 50)), window);
  EXPECT_EQ(buffer->Pixel(at(2400 + 80), at(600 + 50)), dark);
  // The connector between the centres, half way.
  const Integer mx = (at(120) + at(2480)) / 2, my = (at(90) + at(650)) / 2;
  // The line may land one pixel off through rounding, so three neighbouring rows are tried; the
  // view's outline below gets the same allowance.
  bool line = false;
  for (Integer dy = -1; dy <= 1; ++dy) line |= buffer->Pixel(mx, my + dy) == dark;
  EXPECT_TRUE(line);
  // The view: filled light inside (away from the blocks), outlined navy.
  const Integer viewRight = at(mm.Width()), viewBottom = at(mm.Height());
  EXPECT_EQ(buffer->Pixel(viewRight - 3, viewBottom - 3), light);
  bool outlined = false;
  for (Integer dy = -1; dy <= 1; ++dy) outlined |= buffer->Pixel(viewRight / 2 + 10, viewBottom + dy) == navy;
  EXPECT_TRUE(outlined);
  // The far corner lies outside the view and both blocks, so it must still show the background.
  EXPECT_EQ(buffer->Pixel(map.Width() - 2, map.Height() - 2), face);

  // Dragging right moves the view right by the drag at map scale.
  mm.SetHorzPosition(0);
  mm.SetVertPosition(0);
  // The drag covers 20 pixels in 4 moves of 5, and each move is rounded to board units on its own.
  // At a scale of 0.06, 5 / 0.06 rounds to 83 and four moves give 332, whereas 20 / 0.06 in one go
  // would give 333. The expected value is therefore four times the rounded step.
  VclTest::Drag(&map, TPoint{10, 10}, &map, TPoint{30, 10}, 4);
  EXPECT_EQ(mm.HorzPosition(), 4 * static_cast<Integer>(std::lround(5 / s)));
  EXPECT_EQ(mm.VertPosition(), 0);

  // Ten notches up, and the limits.
  form.MapZoom = 1.0;
  // 120 is one wheel notch on Windows. Each notch up multiplies the zoom by 1.01, so ten give
  // about 1.105.
  for (int i = 0; i < 10; ++i) VclTest::Wheel(&map, 20, 20, 120);
  EXPECT_NEAR(form.MapZoom, std::pow(1.01, 10), 1e-9);
  EXPECT_NEAR(form.MapScale(), s * form.MapZoom, 1e-9);
  // One notch up from 9.95 would give about 10.05, and one down from 0.1005 about 0.0995. Both are
  // cut to the limit itself, so exact comparison works here.
  form.MapZoom = 9.95;
  form.pbMapMouseWheelUp();
  EXPECT_EQ(form.MapZoom, 10.0);
  form.MapZoom = 0.1005;
  VclTest::Wheel(&map, 20, 20, -120);
  EXPECT_EQ(form.MapZoom, 0.1);

  // A board narrower than the control scales by the control's width.
  mm.RemoveBlock(b);
  // With the far block gone the extent no longer sets the scale; the divisor is the board
  // control's width.
  mm.UpdateExtent();
  form.MapZoom = 1.0;
  EXPECT_NEAR(form.MapScale(), static_cast<double>(map.Width()) / mm.Width(), 1e-9);

  // The screenshot: the map beside a board with a selection.
  mm.SetHorzPosition(0);
  TmmObjectBase* c = BodyBlock(u"Selected block", 260, 160, {u"Shown on the map in the dark colour"});
  BodyBlock(u"Other", 520, 80, {u"Another block"});
  a->AddLink(c->InternalId);
  Select({c});
  // The list and the view are brought up to date by hand before the window is grabbed, since the
  // blocks were added and selected directly.
  form.RebuildCellsList();
  form.RefreshView();
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("NoteboardForm_map.png")));
}

// ---- the quick search ------------------------------------------------------------------------------

TEST_F(NoteboardTextTest, QuickSearchFindsFirstAndNextWithoutWrapping) {
  TNoteboardForm& form = Board(u"Search");
  TmmObjectBase* a = BodyBlock(u"A", 20, 20, {u"An Apple a day"});
  TmmObjectBase* b = BodyBlock(u"B", 300, 20, {u"no fruit here"});
  TmmObjectBase* c = BodyBlock(u"C", 600, 20, {u"Banana split, ", u"apple pie"});
  // The recent terms are kept with the window's settings, so the list is emptied to make the
  // counts below start at zero.
  form.MRUQuickSearch->Clear();
  // Tag 0 is Find First and 1 is Find Next. Old messages are dropped first, so Messages()
  // afterwards holds those of this search alone.
  auto find = [&](const WideString& Term, Integer Tag) {
    Dialogs.Messages.clear();
    form.edQuickSearchTerm->SetText(Term);
    form.tbiFindQuickSearchClick(Tag);
  };
  // Nothing without a term.
  find(u"", 0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(form.MRUQuickSearch->Count(), 0);

  // Starting from B shows that Find First begins at the first block whatever is focused, and that
  // it replaces the selection.
  Select({b});
  find(u"APPLE", 0);
  EXPECT_EQ(form.mm->FocusedBlock, a);
  EXPECT_TRUE(a->Selected);
  EXPECT_FALSE(b->Selected);
  EXPECT_EQ(form.mm->SelectedCount(), 1);
  EXPECT_EQ(T8(Body(a).GetSelText()), "Apple");
  // The search goes on from A, passes B, which has no match, and finds the word in the second item
  // of C's body.
  find(u"APPLE", 1);
  EXPECT_EQ(form.mm->FocusedBlock, c);
  find(u"APPLE", 1);
  EXPECT_EQ(form.mm->FocusedBlock, c) << "no wrap-around";
  EXPECT_EQ(Messages(), (std::vector<WideString>{u"No more results found."}));
  find(u"cherry", 0);
  EXPECT_EQ(Messages(), (std::vector<WideString>{u"No results were found in this current document."}));

  // "regex:" is removed wherever it is; a bad expression searches nothing.
  Select({b});
  // Both marks are taken out, which leaves "banana"; it matches "Banana split" because case is
  // ignored.
  find(u"regex:banregex:ana", 0);
  EXPECT_EQ(form.mm->FocusedBlock, c);
  Select({b});
  find(u"regex:(", 0);
  EXPECT_EQ(Messages(), (std::vector<WideString>{u"There is an error in the regular expression search syntax."}));
  EXPECT_EQ(form.mm->FocusedBlock, b);
  EXPECT_FALSE(form.LastQuickSearchError.empty());
  // The faulty expression did not get to the front of the recent terms; the last valid one is
  // still there, stored as it was typed.
  EXPECT_EQ(T8(form.MRUQuickSearch->Items().front()), "regex:banregex:ana");
  Integer length = 0;
  // Positions count from 1: the quote is 1, "The" is 2 to 4, the space 5, so "quick" starts at 6
  // with length 5. A result of 0 means no match.
  EXPECT_EQ(form.RegExprFirstMatch(u"qu[a-z]+", u"\"The quick brown fox\"", length), 6);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(form.RegExprFirstMatch(u"x", u"", length), 0);

  // A recent term runs Find First, also with a block focused; the list keeps
  // the twenty newest, newest first, in their own script.
  Select({c});
  const auto& items = form.MRUQuickSearch->Items();
  const auto it = std::find(items.begin(), items.end(), WideString(u"APPLE"));
  ASSERT_NE(it, items.end());
  // The entry is clicked by its index, worked out from the iterator beforehand, as the search may
  // reorder the list.
  form.MRUQuickSearch->EntryClicked(static_cast<Integer>(it - items.begin()));
  EXPECT_EQ(form.mm->FocusedBlock, a);
  // The 22 terms are numbered 0 to 21. With room for twenty, 0 and 1 drop out together with the
  // older entries, which leaves 21 in front and 2 at the end.
  for (int i = 0; i < 22; ++i) find(u"\u0444\u0440\u0443\u043A\u0442 " + nbform::N(i), 0);
  ASSERT_EQ(form.MRUQuickSearch->Count(), 20);
  EXPECT_EQ(T8(form.MRUQuickSearch->Items().front()), "\u0444\u0440\u0443\u043A\u0442 21");
  EXPECT_EQ(T8(form.MRUQuickSearch->Items().back()), "\u0444\u0440\u0443\u043A\u0442 2");

  // The term box's keys, pasting and clearing.
  Select({b});
  form.edQuickSearchTerm->SetText(u"apple");
  // The handler gets the key by reference and sets it to 0 once it has used it. Return runs Find
  // First, F3 (VK_F1 + 2) Find Next, and any other key such as 'A' stays as it was.
  Word key = VK_RETURN;
  form.edQuickSearchTermKeyUp(key);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(form.mm->FocusedBlock, a);
  key = VK_F1 + 2;
  form.edQuickSearchTermKeyUp(key);
  EXPECT_EQ(form.mm->FocusedBlock, c);
  key = 'A';
  form.edQuickSearchTermKeyUp(key);
  EXPECT_EQ(key, 'A');
  // One click replaces the term "apple" with the clipboard's text and searches for it at once.
  Clipboard()->SetAsText(u"fruit");
  form.tbiQSPasteAndSearchClick();
  EXPECT_EQ(form.mm->FocusedBlock, b);
  EXPECT_EQ(T8(form.edQuickSearchTerm->Text()), "fruit");
  form.tbiQSClearSearchHistoryClick();
  EXPECT_EQ(form.MRUQuickSearch->Count(), 0);
  form.tbQuickSearch->SetVisible(false);
  form.SpTBXItem209Click();
  EXPECT_TRUE(form.tbQuickSearch->Visible());
  // A term in another script survives the window's settings.
  find(u"\u0444\u0440\u0443\u043A\u0442", 0);
  // The history was cleared above and one term searched since, so exactly one entry must come
  // back. The recorder's form pointer is cleared as soon as the window is closed and set again for
  // the new one.
  CloseForm();
  Recording.Form = nullptr;
  TNoteboardForm& again = ShownForm();
  Recording.Form = &again;
  ASSERT_EQ(again.MRUQuickSearch->Count(), 1);
  EXPECT_EQ(T8(again.MRUQuickSearch->Items().front()), "\u0444\u0440\u0443\u043A\u0442");
}

// ---- printing and export ------------------------------------------------------------------------

// The pictures of a PDF as (width, height), through pdfimages -list.
std::vector<std::pair<int, int>> PdfPictures(const std::string& Pdf) {
  // Reads the tool's table line by line. A row such as "1 0 image 560 600 rgb" gives (560, 600);
  // the heading lines do not start with a number and are passed over. If the tool prints nothing,
  // the result is empty.
  std::vector<std::pair<int, int>> sizes;
  const std::string list = pdfpeer::Run("pdfimages -list " + pdfpeer::Quote(Pdf) + " 2>/dev/null");
  const std::regex row(R"(^\s*\d+\s+\d+\s+\w+\s+(\d+)\s+(\d+)\s)");
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = list.find('\n', start);
    const std::string line = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::smatch m;
    if (std::regex_search(line, m, row)) sizes.emplace_back(std::stoi(m[1]), std::stoi(m[2]));
    // The last line may come without a line break, so it is read before the loop ends here.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return sizes;
}

TEST_F(NoteboardTextTest, PrintingTheBoardAndTheSelectedBlocksReadsBackFromThePdf) {
  TNoteboardForm& form = Board(u"Printing");
  TmmObjectBase* a = BodyBlock(u"A", 20, 20, {u"Firstbody words"});
  TmmObjectBase* b = BodyBlock(u"B", 300, 20, {u"Secondbody words"});
  TmmObjectBase* c = BodyBlock(u"C", 600, 200, {u"Thirdbody words"});
  // The preview form must be registered before the preview action near the end of this test runs.
  RegisterPrintPreview();

  // Without a printer only the message.
  VclTest::InstallNoPrinter();
  Select({a});
  for (const char16_t* caption : {u"Print Noteboard...", u"Print Selected Note Blocks..."}) {
    Dialogs.Messages.clear();
    Find(Find(form.smFile, u"Print"), caption)->Click();
    EXPECT_EQ(Messages(), (std::vector<WideString>{
                              u"A default printer must be defined first. Please consult the Windows help on setting "
                              u"up a default printer."}))
        << T8(caption);
    EXPECT_FALSE(dm->Printing);
  }

  const std::string pdf = *Folder / "noteboard.pdf";
  VclTest::InstallPdfPrinter(pdf);
  // Prints once through the given menu entry. The old file is removed first, so a PDF found
  // afterwards comes from this run, and the dialog's answer is queued before the click because the
  // click does not return until the dialog is closed.
  auto print = [&](const char16_t* Caption) {
    fs::remove(pdf);
    VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& D) {
      D.ShowOptions();
      D.ChooseAllPages();
      D.Accept();
    });
    Find(Find(form.smFile, u"Print"), Caption)->Click();
    EXPECT_FALSE(dm->Printing);
    EXPECT_EQ(VclTest::UnansweredModals(), 0);
  };
  // The board: one picture of the extent's size.
  form.mm->UpdateExtent();
  // The size is read after UpdateExtent, so it is that of the blocks as they now stand; the
  // picture in the PDF must have the same pixel counts.
  const Integer w = form.mm->ExtentWidth(), h = form.mm->ExtentHeight();
  print(u"Print Noteboard...");
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(pdfpeer::Pages(pdf), 1);
  EXPECT_EQ(PdfPictures(pdf), (std::vector<std::pair<int, int>>{{w, h}}));
  // Inside the print settings' margins: nothing left of the left one.
  const pdfpeer::Picture page = pdfpeer::Render(pdf, 1, 20);
  ASSERT_GT(page.Width, 0);
  // The page is rendered at 20 dots per inch, so a margin of 25.4 mm would be 20 pixels wide. The
  // loop stops a pixel short of the margin to allow for rounding, and looks at every third row.
  const int leftMargin = static_cast<int>(dm->Settings.Print_LeftMarginMM / 25.4 * 20);
  for (int y = 0; y < page.Height; y += 3)
    for (int x = 0; x + 1 < leftMargin; ++x) ASSERT_EQ(page.At(x, y), (std::vector<int>{255, 255, 255})) << x << "," << y;

  // The selected bodies only, each from a new page, in the board's order.
  Select({c, a});
  print(u"Print Selected Note Blocks...");
  ASSERT_EQ(pdfpeer::Pages(pdf), 2);
  EXPECT_NE(pdfpeer::Text(pdf, 1, 1).find("Firstbody"), std::string::npos);
  EXPECT_NE(pdfpeer::Text(pdf, 2, 2).find("Thirdbody"), std::string::npos);
  EXPECT_EQ(pdfpeer::Text(pdf, 1, 2).find("Secondbody"), std::string::npos);

  // The preview sets the flag while it shows, and clears it.
  bool flagWhileShown = false;
  // The flag can be seen only from inside the modal preview: it is set before the form shows and
  // cleared by the time Execute returns.
  VclTest::AnswerModal([&](TCustomForm* F) {
    flagWhileShown = dm->Printing;
    F->SetModalResult(mrCancel);
  });
  // Select() does not update actions, and a disabled action would not open the preview.
  form.UpdateActions();
  ASSERT_TRUE(form.actPrintPreviewSelectedBlock->Enabled());
  form.actPrintPreviewSelectedBlock->Execute();
  EXPECT_TRUE(flagWhileShown);
  EXPECT_FALSE(dm->Printing);

  // A board 4,000 pixels wide says why nothing is printed.
  b->Left = 4100;
  Dialogs.Messages.clear();
  fs::remove(pdf);
  Find(Find(form.smFile, u"Print"), u"Print Noteboard...")->Click();
  EXPECT_EQ(Messages(), (std::vector<WideString>{u"The noteboard is too large to print as one picture."}));
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_FALSE(dm->Printing);
  fs::remove(pdf);
}

TEST_F(NoteboardTextTest, TheExportDialogsProposeAndWriteTheirFiles) {
  TNoteboardForm& form = Board(u"Export");
  TmmObjectBase* a = BodyBlock(u"A/B:C", 20, 20, {u"Body to keep"});
  Select({a});
  const fs::path folder = fs::path(*Folder / "exports");
  fs::create_directories(folder);
  // File types count from 1 in the filter: 6 is "PNG Full Color" and 5 "PNG Full Color with
  // Alpha". The dialog must open with 6, and the type chosen in it replaces the setting.
  dm->Settings.LastExportFilterIndex = 6;
  dm->Settings.LastExportPicturePath = UTF8Decode(folder.string());
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& D) {
    EXPECT_EQ(T8(D.Caption()), "Vellumix  - Export Noteboard to a file");
    EXPECT_EQ(D.FileType(), 6);
    EXPECT_EQ(T8(D.Folder()), folder.string());
    D.ChooseFileType(5);
    // The name is typed without an extension. The dialog's default is "jpg", yet the file must be
    // board.png, so the extension follows the chosen type.
    D.TypeFileName(u"board");
    D.Accept();
  });
  Find(Find(form.smFile, u"Export"), u"Export Noteboard Canvas...")->Click();
  EXPECT_EQ(T8(form.sd->Filter()),
            "Jpeg |*.jpg|BMP Full Color |*.bmp|BMP 8bit Color |*.bmp|BMP 4bit Color |*.bmp|PNG Full Color with Alpha "
            "(*.png)|*.png|PNG Full Color |*.png|PNG 8bit Color |*.png|HTML (*.html)|*.htm;*.html");
  EXPECT_EQ(T8(form.sd->DefaultExt()), "jpg");
  EXPECT_EQ(dm->Settings.LastExportFilterIndex, 5);
  // Kind 4: a PNG picture.
  std::string written;
  // The folder was empty before the export, so the one name found is the file just written; it
  // also serves as the message if the check on board.png fails.
  for (const auto& entry : fs::directory_iterator(folder)) written = entry.path().filename().string();
  EXPECT_EQ(written.substr(0, 5), "board");
  EXPECT_TRUE(fs::exists(folder / "board.png")) << written;
  // The next export opens where this one went, with its kind; the data
  // module's settings file keeps the kind for the next start.
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& D) {
    EXPECT_EQ(D.FileType(), 5);
    EXPECT_EQ(T8(D.Folder()), folder.string());
    D.Cancel();
  });
  Find(Find(form.smFile, u"Export"), u"Export Noteboard Canvas...")->Click();
  dm->SaveSettings();
  {
    // A separate object reads the file back, so the value checked is the stored one and not the
    // one in memory. The false keeps OpenKey from creating a key that is missing.
    TplixRegistry settings(dm->Folders().SettingsFileName());
    ASSERT_TRUE(settings.OpenKey("App", false));
    EXPECT_EQ(settings.ReadInteger("LastExportFilterIndex"), 5);
  }

  // The focused block's body as a note file, its name from the title.
  const fs::path note = folder / "ABC.jtl";
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& D) {
    EXPECT_EQ(T8(D.Caption()), "Save as File");
    // The slash and the colon of the title "A/B:C" cannot stand in a file name and are dropped,
    // which gives "ABC".
    EXPECT_EQ(T8(D.FileNameText()), "ABC.jtl");
    // A different extension is typed on purpose: the note must still be written as ABC.jtl, and no
    // ABC.txt may appear.
    D.TypeFileName(UTF8Decode((folder / "ABC.txt").string()));
    D.Accept();
  });
  Find(Find(form.smFile, u"Export"), u"Export Current Note Block...")->Click();
  EXPECT_EQ(T8(form.sd->Filter()), "jotLet Document (*.jtl)|*.jtl");
  ASSERT_TRUE(fs::exists(note));
  EXPECT_FALSE(fs::exists(folder / "ABC.txt"));
  TMemoryStream stream;
  // The note is loaded into a fresh document with its own sheet, independent of the window. The
  // document points to the sheet, so the sheet is declared first and outlives it.
  stream.LoadFromFile(note.string());
  TRVStyle sheet;
  TRVDocument document(&sheet);
  LoadRVFFromStream(document, stream);
  EXPECT_EQ(T8(document.RVData.GetPlainText()), "Body to keep");
  fs::remove_all(folder);
}

// ---- end to end ---------------------------------------------------------------------------------

TEST_F(NoteboardTextTest, BoldTextTypedThroughTheCommandsOutlivesAReopen) {
  // Declared outside the inner block, because the board has to be found again by its id once the
  // window is gone. The references to the form, block and editor end with that block, as they do
  // not survive CloseForm.
  Integer board = -1;
  {
    TNoteboardForm& form = Board(u"Bold end to end");
    board = dm->DatabaseState.CurrentNoteboardId;
    form.UpdateActions();
    form.actAddNoteBlock->Execute();
    ASSERT_TRUE(form.edtInPlace->Visible());
    // The title box is emptied first, so that the typed title does not mix with what it already
    // holds.
    form.edtInPlace->SetText(WideString());
    VclTest::TypeText(form.edtInPlace, u"Bold one");
    // Return accepts the title and moves the keyboard focus into the new block's body, which the
    // next checks rely on before any text is typed.
    VclTest::Key(form.edtInPlace, VK_RETURN);
    TmmObjectBase* b = form.mm->FocusedBlock;
    ASSERT_NE(b, nullptr);
    TPlixRVE& e = Body(b);
    ASSERT_EQ(Screen->ActiveControl(), &e);
    VclTest::TypeText(&e, u"Strong words");
    e.SelectAll();
    TTBCustomItem* bold = Find(form.tbrveFontFormat->Items(), u"Bold");
    ASSERT_NE(bold, nullptr);
    // Updates the actions after typing and selecting, so that Bold is enabled when it is clicked;
    // the same call before saving does this for the save action.
    form.UpdateActions();
    bold->Click();
    EXPECT_TRUE(StyleOf(e, 0).Style.Contains(fsBold));
    EXPECT_TRUE(form.IsModified);
    form.UpdateActions();
    form.actSaveNoteboardToDB->Execute();
    EXPECT_FALSE(form.IsModified);
    CloseForm();
  }
  // The name is copied before the database is closed. Closing and opening it again makes the text
  // below come from the file and not from objects still in memory.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  ShownForm();
  Choose(board);
  ASSERT_EQ(Form->mm->BlockCount(), 1);
  TPlixRVE& e = Body(Form->mm->Block(0));
  EXPECT_EQ(T8(e.GetPlainText()), "Strong words");
  ASSERT_GE(e.RVData().ItemCount(), 1);
  // The item's style is looked up in the newly loaded sheet, so this proves that both the sheet
  // and the item's link to it were stored.
  EXPECT_TRUE(StyleOf(e, 0).Style.Contains(fsBold));
}

}  // namespace
