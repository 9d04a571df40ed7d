// The editor window: its components and creation, the modified flag, keys,
// pasting, the triple click, Unicode conversion, and the stored form of
// bodies with its fallbacks.
#include <filesystem>
#include <vector>

#include "NotesTestSupport.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVSpellForms.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/RichViewBodies.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVRuler.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "sections/notes/uNoteEditForm.h"

namespace fs = std::filesystem;
using namespace notes_test;

namespace {

// Counts the calls of the virtual setter.
class TCountingEditForm : public TBaseRichEditForm {
public:
  using TBaseRichEditForm::TBaseRichEditForm;
  // Counts before passing the value on, so a call that changes nothing is counted as well.
  void SetIsModified(bool Value) override {
    ++Calls;
    TBaseRichEditForm::SetIsModified(Value);
  }
  // Runs on from construction and is not reset; a test that wants the calls of one step compares
  // with an earlier reading.
  Integer Calls = 0;
};

// Gives each test a visible, focused editor window over the data module that NotesTest provides.
// The tests reach the document through Edit() and the stored form through Form.
class EditorTest : public NotesTest {
protected:
  // The base goes first, because the editor reads the data module's settings while it is being
  // constructed.
  void SetUp() override {
    NotesTest::SetUp();
    Form = std::make_unique<TNoteEditForm>(nullptr);
    Form->SetBounds(0, 0, 600, 400);
    Form->Show();
    Form->rve->SetFocus();
  }
  // The window goes before the base takes down what it relies on. Resetting an empty pointer is
  // harmless, which matters to a test that has dropped Form itself. The clipboard is shared
  // between tests, so a pasted bitmap must not stay on it.
  void TearDown() override {
    Form.reset();
    Clipboard()->Clear();
    NotesTest::TearDown();
  }
  // Dereferences Form, so it must not be called once a test has reset it.
  TCustomRichViewEdit& Edit() { return *Form->rve; }
  // A document of two paragraphs in two text styles, one of them unused.
  void TwoParagraphs() {
    // On a fresh editor, which has the one style "Normal" at index 0, this makes "Bold" style 1
    // and "Unused" style 2. The second paragraph refers to style 1 by that number, so calling this
    // after other styles were added would point it at the wrong one.
    TRVStyle& s = *Edit().Style();
    // A copy, since changing the entry in place would make the normal style bold.
    TFontInfo bold = s.TextStyles[0];
    bold.StyleName = u"Bold";
    bold.Style = {fsBold};
    s.TextStyles.push_back(bold);
    TFontInfo unused = s.TextStyles[0];
    unused.StyleName = u"Unused";
    unused.Size = 31;
    s.TextStyles.push_back(unused);
    Edit().Clear();
    // The arguments after the text are the text style and the paragraph style; a paragraph style
    // of 0 or more starts a new paragraph, while -1 continues the last one.
    Edit().AddNLW(u"First line", 0, 0);
    Edit().AddNLW(u"Second, bold", 1, 0);
    Edit().Format();
  }
  std::unique_ptr<TNoteEditForm> Form;
};

TEST_F(EditorTest, TheComponentsAreThoseOfTheDesign) {
  // Through the base type, so that what is checked here belongs to the shared editor; the pane's
  // additions are checked through Form at the end.
  TBaseRichEditForm& f = *Form;
  EXPECT_EQ(f.rve->Name(), "rve");
  EXPECT_EQ(f.rve->Style(), &f.rvs);
  EXPECT_EQ(f.rvs.TextStyles.at(0).StyleName, u"Normal");
  EXPECT_TRUE(f.rvs.TextStyles.at(0).Unicode);
  EXPECT_EQ(f.rvs.ParaStyles.at(0).StyleName, u"Left");
  EXPECT_TRUE(f.rvs.ListStyles.empty());
  EXPECT_EQ(f.rvs.HoverColor, rvclRed);
  EXPECT_EQ(f.rvs.CheckpointColor, rvclLime);
  EXPECT_FALSE(f.RVRuler1->Visible());
  EXPECT_DOUBLE_EQ(f.RVRuler1->PageLeftMargin, 2.54);
  EXPECT_DOUBLE_EQ(f.RVRuler1->DefaultTabWidth, 1.27);
  EXPECT_EQ(f.RVRuler1->Texts.HangingIndent, u"Hanging Indent");
  EXPECT_EQ(f.RVRuler1->Texts.WordBarAlign, u"Word Bar align");
  EXPECT_EQ(f.RVRuler1->RichViewEdit(), f.rve);
  struct TBar {
    TSpTBXToolbar* Bar;
    const char16_t* Caption;
    TSpTBXDock* Dock;
    bool Visible;
  };
  // Three bars belong to the top dock and two to the bottom one, and the first two alone start
  // visible.
  for (const TBar& b : {TBar{f.tbrveFontFormat, u"Font Format", f.RVEDockTop, true},
                        TBar{f.tbrveParagraph, u"Paragraph Format", f.RVEDockTop, true},
                        TBar{f.tbrveTable, u"Table Tools", f.RVEDockTop, false},
                        TBar{f.tbrveInsertTools, u"Insert Tools", f.RVEDockBottom, false},
                        TBar{f.twNoteTextColors, u"Text Color Bar", f.RVEDockBottom, false}}) {
    EXPECT_EQ(b.Bar->Caption(), b.Caption);
    EXPECT_EQ(b.Bar->Parent(), b.Dock) << UTF8Encode(b.Caption);
    EXPECT_EQ(b.Bar->Visible(), b.Visible) << UTF8Encode(b.Caption);
  }
  EXPECT_EQ(f.twNoteTextColors->Height(), 21);
  EXPECT_EQ(f.PanelRichTools->Width(), 182);
  EXPECT_FALSE(f.PanelRichTools->Visible());
  EXPECT_FALSE(f.ExSplitter3->Visible());
  // Fatal on a mismatch, as the lines below index into the tabs.
  ASSERT_EQ(f.ToolsTabSet->AdvTabs()->Count(), 2);
  EXPECT_EQ(f.ToolsTabSet->AdvTabs()->Items(0)->Caption(), u"Table");
  EXPECT_EQ(f.ToolsTabSet->AdvTabs()->Items(1)->Caption(), u"Hyperlinks");
  EXPECT_EQ(f.ToolsTabSet->TabIndex(), 1);
  EXPECT_EQ(f.ToolsTabSet->TabHeight(), 22);
  EXPECT_EQ(f.ToolsTabSet->TabPosition(), pRight);
  EXPECT_TRUE(f.PanelTools_Hyperlinks->Visible());
  EXPECT_FALSE(f.PanelTools_Table->Visible());
  // The window starts on tab 1, Hyperlinks. Changing the index by code, without a click, must swap
  // the two panels as well.
  f.ToolsTabSet->SetTabIndex(0);
  EXPECT_TRUE(f.PanelTools_Table->Visible());
  EXPECT_FALSE(f.PanelTools_Hyperlinks->Visible());
  ASSERT_EQ(f.vstHyperlinks->Header()->Columns()->Count(), 1);
  EXPECT_EQ(f.vstHyperlinks->Header()->Columns()->Items(0)->Text(), u"URL");
  EXPECT_EQ(f.vstHyperlinks->Header()->Columns()->Items(0)->Width(), 134);
  EXPECT_TRUE(f.vstHyperlinks->MultiSelect());
  EXPECT_EQ(f.MRUTemplates->MaxItems(), 20);
  EXPECT_EQ(f.MRUTemplates->Prefix(), u"MRU");
  EXPECT_EQ(f.HyperlinksTimer->Interval(), 2000u);
  EXPECT_FALSE(f.HyperlinksTimer->Enabled());
  EXPECT_EQ(f.rvhi->RichView, f.rve);
  EXPECT_EQ(f.rvhi->DefaultFontName, u"Verdana");
  EXPECT_EQ(f.rvhi->DefaultFontSize, 8);
  EXPECT_EQ(f.rvhi->DefaultCFontName, u"Courier New");
  EXPECT_EQ(f.rvhi->DefaultCFontSize, 8);
  EXPECT_EQ(f.rvhi->TextColor, rvclBlack);
  EXPECT_EQ(f.rvhi->BackgroundColor, 0xFFFFFF);
  EXPECT_EQ(f.rve->PopupMenu(), f.pmFullEditorMenu);
  ASSERT_EQ(f.RichItemContainer->Count(), 3);
  EXPECT_EQ(f.RichItemContainer->Items(0)->Caption(), u"Insert");
  EXPECT_EQ(f.RichItemContainer->Items(1)->Caption(), u"Spelling");
  EXPECT_EQ(f.RichItemContainer->Items(2)->Caption(), u"Format");
  // The editor's settings.
  EXPECT_EQ(f.rve->WheelStep, 20);
  EXPECT_FALSE(f.rve->BorderVisible());
  // A check for the options that have to be on, not for the exact set: an additional option passes
  // unless it is rvoShowCheckpoints.
  const TRVOptions options = f.rve->Options();
  for (TRVOption o : {rvoAllowSelection, rvoScrollToEnd, rvoClientTextWidth, rvoShowPageBreaks, rvoTagsArePChars,
                      rvoAutoCopyText, rvoAutoCopyUnicodeText, rvoAutoCopyRVF, rvoAutoCopyImage, rvoAutoCopyRTF,
                      rvoFormatInvalidate, rvoDblClickSelectsWord, rvoRClickDeselects, rvoShowItemHints})
    EXPECT_TRUE(options.Contains(o)) << static_cast<int>(o);
  EXPECT_FALSE(options.Contains(rvoShowCheckpoints));
  EXPECT_TRUE(f.rve->AcceptDragDropFormats.Contains(rvddMetafile));
  // The pane's own.
  EXPECT_EQ(Form->Caption(), u"Note Editor");
  EXPECT_EQ(f.rimFieldMarker->Caption(), u"Database Field");
  EXPECT_EQ(f.rimFieldMarker->Parent(), f.rimInsert);
}

TEST_F(EditorTest, CreationTakesTheThemeTheFontsAndTheNoteFont) {
  TBaseRichEditForm& f = *Form;
  EXPECT_EQ(f.RVRuler1->ControlColor, ThemeBtnFace);
  EXPECT_EQ(f.RVRuler1->MarginColor, ThemeBtnShadow);
  EXPECT_EQ(f.RVRuler1->FontColor, ThemeWindowText);
  EXPECT_EQ(f.RVRuler1->UnitsProgram, ruPixels);
  EXPECT_EQ(f.RVRuler1->UnitsDisplay, ruPixels);
  EXPECT_EQ(f.vstHyperlinks->Color(), ShiftColor(ThemeBtnFace, 8));
  EXPECT_FALSE(f.FontNameItems.empty());
  EXPECT_TRUE(f.rve->AnimationActive());
  EXPECT_EQ(f.rvs.TextStyles.at(0).FontName, u"Tahoma");
  EXPECT_EQ(f.rvs.TextStyles.at(0).Size, 10);
  EXPECT_EQ(f.rvs.TextStyles.at(0).Color, 0);
  EXPECT_TRUE(f.ItemLinksAllowed);
  EXPECT_TRUE(f.FieldMarkersAllowed);
  EXPECT_EQ(f.EditorMode, 2);
  EXPECT_FALSE(f.IsModified());
  EXPECT_FALSE(f.ProgramBaseName.empty());
  // The name carries no folder; it is written into exported pages as part of the generator.
  EXPECT_EQ(f.ProgramBaseName.find('/'), AnsiString::npos);

  // Other note fonts from the settings.
  dm->Settings.DefScribFontName = u"DejaVu Serif";
  dm->Settings.DefScribFontSize = 14;
  dm->Settings.DefScribFontColor = 0x0000FF;
  // The settings are read at construction, so the change needs a new window to show; the one made
  // in SetUp is not expected to follow.
  TNoteEditForm other(nullptr);
  EXPECT_EQ(other.rvs.TextStyles.at(0).FontName, u"DejaVu Serif");
  EXPECT_EQ(other.rvs.TextStyles.at(0).Size, 14);
  EXPECT_EQ(other.rvs.TextStyles.at(0).Color, 0x0000FF);
}

TEST_F(EditorTest, TheSmileysComeFromTheSystemFolderInIndexOrder) {
  // A new data module, so that the first editor fills its list.
  Form.reset();
  // The form was dropped just above because it uses this module. The list of smileys belongs to
  // the module and outlives any editor, so only a new module starts with an empty one.
  delete dm;
  dm = new Tdm(nullptr);
  // The folders come first, since the default settings are worked out from them.
  dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
  dm->Settings.SetDefaults(dm->Folders());
  const fs::path smilies = Folder / "System/Smilies";
  fs::create_directories(smilies);
  {
    // An empty folder: none.
    TNoteEditForm empty(nullptr);
    // An empty folder must not mark the list as done: the next editor has to look again and find
    // the files written below.
    EXPECT_EQ(dm->ImageListSmilies().Count(), 0);
  }
  for (Integer i = 1; i <= 68; ++i) {
    TPngImage png;
    png.SetSize(32, 32);
    png.SetPixelARGB(0, 0, 0xFF000000u | static_cast<Cardinal>(i));
    char name[32];
    // The names are numbered from 1 with three digits, Image_001.png to Image_068.png.
    std::snprintf(name, sizeof name, "Image_%03d.png", static_cast<int>(i));
    png.SaveToFile((smilies / name).string());
  }
  // Beyond the range: not read.
  fs::copy_file(smilies / "Image_001.png", smilies / "Image_069.png");
  // A copy of a good picture, so 069 is left out for its number and not because it fails to load.
  TNoteEditForm first(nullptr);
  TPlixPngImageList& list = dm->ImageListSmilies();
  // Fatal, because the later count means something only if the first editor did fill the list.
  ASSERT_EQ(list.Count(), 68);
  // The first editor filled it; the next ones leave it.
  TNoteEditForm second(nullptr);
  // Filling it a second time would give 136.
  EXPECT_EQ(list.Count(), 68);
}

TEST_F(EditorTest, EveryChangeButTheFormsOwnMarksTheDocumentModified) {
  // A window of its own in place of the fixture's, so that calls of the virtual setter can be
  // counted. It needs the focus for the typed text to arrive.
  TCountingEditForm f(nullptr);
  f.SetBounds(0, 0, 400, 300);
  f.Show();
  f.rve->SetFocus();
  EXPECT_FALSE(f.IsModified());
  VclTest::TypeText(f.rve, u"abc");
  EXPECT_TRUE(f.IsModified());
  EXPECT_GT(f.Calls, 0);
  f.SetIsModified(false);
  // The form's own changes do not count.
  f.Busy = true;
  // While Busy is set, a change to the document leaves the flag alone; the insertion after Busy is
  // cleared shows that the suppression does not linger.
  f.rve->InsertText(u"x");
  EXPECT_FALSE(f.IsModified());
  f.Busy = false;
  f.rve->InsertText(u"y");
  EXPECT_TRUE(f.IsModified());
  // Each operation of the stored form as its table says.
  TMemoryStream stream;
  // Saving clears the flag, whereas fetching the same body as text below must leave it set.
  ASSERT_TRUE(f.SaveContentToStream(stream));
  EXPECT_FALSE(f.IsModified());
  f.SetIsModified(true);
  (void)f.GetContentText();
  EXPECT_TRUE(f.IsModified());
  // The stream comes straight from the save, with its position still at the end: the loader has to
  // find the beginning by itself. The same goes for the plain text below.
  ASSERT_TRUE(f.LoadContentFromStream(stream));
  EXPECT_FALSE(f.IsModified());
  f.SetIsModified(true);
  TMemoryStream text;
  text.WriteBuffer("plain", 5);
  ASSERT_TRUE(f.LoadContentFromStreamAuto(text));
  EXPECT_FALSE(f.IsModified());
  for (bool before : {true, false}) {
    // Run from both states, because a loader that always set or always cleared the flag would pass
    // one of the two.
    f.SetIsModified(before);
    f.LoadContentFromText(u"one\r\ntwo");
    EXPECT_EQ(f.IsModified(), before);
    f.LoadContentFromAnsiText("three");
    EXPECT_EQ(f.IsModified(), before);
    f.LoadXMLFromAnsiText(f.GetContentText());
    EXPECT_EQ(f.IsModified(), before);
    f.LoadContentFromText(WideString());
    EXPECT_EQ(f.IsModified(), before);
    EXPECT_EQ(f.rve->ItemCount(), 0);
  }
  f.SetIsModified(true);
  // Unlike the loaders in the loop, this one clears the flag, as does loading from a field.
  f.SetContentText("four");
  EXPECT_FALSE(f.IsModified());
  EXPECT_EQ(Paragraphs(*f.rve), "four");
  f.SetIsModified(true);
  // With no data set to read from, the document is emptied and counts as unmodified, rather than
  // keeping the previous text.
  f.LoadContentFromField(nullptr, "Notes");
  EXPECT_FALSE(f.IsModified());
  EXPECT_EQ(f.rve->ItemCount(), 0);
  // The setter stores only a change.
  const Integer calls = f.Calls;
  f.SetIsModified(false);
  // The flag is already false here. The one extra call is the test's own, so the setter must not
  // call itself again.
  EXPECT_EQ(f.Calls, calls + 1);
  EXPECT_FALSE(f.IsModified());
}

TEST_F(EditorTest, KeysScrollSwallowAndOpenTheScratchpad) {
  // Enough lines to make the document taller than the window; otherwise there would be no range to
  // scroll through.
  for (Integer i = 0; i < 200; ++i) Edit().AddNLW(u"line " + AnsiToWide(IntToStr(i)), 0, 0);
  Edit().Format();
  Edit().SetVScrollPos(100);
  VclTest::Key(Form->rve, VK_DOWN, {ssCtrl});
  // One step is the WheelStep of 20: 100 + 20 = 120, then two steps up give 120 - 40 = 80.
  EXPECT_EQ(Edit().VScrollPos(), 120);
  VclTest::Key(Form->rve, VK_UP, {ssCtrl});
  VclTest::Key(Form->rve, VK_UP, {ssCtrl});
  EXPECT_EQ(Edit().VScrollPos(), 80);

  // Ctrl+Tab types nothing.
  Edit().Clear();
  Edit().AddNLW(u"ab", 0, 0);
  Edit().Format();
  // With the caret in front of "ab", a tab that slipped through would show in the paragraph text.
  Edit().CaretToStart();
  VclTest::Key(Form->rve, VK_TAB, {ssCtrl});
  EXPECT_EQ(Paragraphs(Edit()), "ab");

  std::vector<TPoint> opened;
  // The handler writes to a local vector, so it is good only while this test runs.
  Form->OnScratchpadMenu = [&](TPoint At) { opened.push_back(At); };
  VclTest::Key(Form->rve, 'J', {ssCtrl});
  VclTest::Key(Form->rve, VK_MULTIPLY, {ssCtrl});
  VclTest::Key(Form->rve, 'J');
  // Ctrl+J and Ctrl with the multiply key open the menu; the plain J is the third key and must not
  // count.
  ASSERT_EQ(opened.size(), 2u) << "J without Ctrl opens nothing";
  // The menu is placed 10 pixels below the top of the editor's client area, given in screen
  // coordinates.
  EXPECT_EQ(opened[0].Y, Form->rve->ClientToScreen(TPoint{0, 0}).Y + 10);
}

TEST_F(EditorTest, AutomaticCorrectionFollowsItsSetting) {
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is loaded on the next line.
  std::ofstream(Folder / "System/AutoCorrect.txt") << "teh=the\n";
  dm->Spelling().AutoCorrect.LoadFromFile(dm->Folders().SystemFolder + "System/AutoCorrect.txt");
  struct TCase {
    bool On;
    Word Key;
    const char16_t* Typed;
    const char* Expected;
  };
  // A Key of 0 means that the character in Typed is typed instead. The word is corrected when a
  // separator follows it: a space, Enter, a comma or an apostrophe. In the Enter case the trailing
  // bar stands for the new, empty paragraph.
  for (const TCase& c : {TCase{true, VK_SPACE, u" ", "the "}, TCase{false, VK_SPACE, u" ", "teh "},
                         TCase{true, VK_RETURN, nullptr, "the|"}, TCase{true, 0, u",", "the,"},
                         TCase{true, 0, u"'", "the'"}, TCase{false, 0, u",", "teh,"}}) {
    dm->Settings.AutoCorrectWords = c.On;
    Edit().Clear();
    Edit().Format();
    // Typed through the window and not inserted by code, as the correction hangs on keyboard
    // input.
    VclTest::TypeText(Form->rve, u"teh");
    if (c.Key != 0)
      VclTest::Key(Form->rve, c.Key);
    else
      VclTest::TypeText(Form->rve, c.Typed);
    EXPECT_EQ(Paragraphs(Edit()), c.Expected) << c.Expected;
  }
}

TEST_F(EditorTest, ABitmapIsPastedAsOneJpegPicture) {
  TBitmap bmp;
  bmp.SetSize(64, 48);
  for (Integer y = 0; y < 48; ++y)
    for (Integer x = 0; x < 64; ++x) bmp.Canvas()->SetPixel(x, y, static_cast<TColor>((x * 4) | ((y * 5) << 8)));
  // Assigned as a bitmap, so any JPEG found in the document later must have been made by the
  // paste.
  Clipboard()->Assign(&bmp);
  dm->Settings.PasteImagesAsJPG = true;
  dm->Settings.PasteImagesAsJPGQuality = 60;
  dm->Settings.PasteImagesAsJPGProg = true;
  Edit().Clear();
  Edit().Format();
  Edit().PasteDef();
  TCustomRVData& data = Edit().RVData();
  ASSERT_EQ(data.ItemCount(), 1);
  ASSERT_EQ(data.GetItemKind(0), rvkPicture);
  auto* jpeg = dynamic_cast<TJPEGImage*>(data.GetItem(0).Graphic.get());
  ASSERT_NE(jpeg, nullptr);
  // The object reports the quality it was given; the outside tools below check what really ends up
  // in the bytes.
  EXPECT_EQ(jpeg->CompressionQuality(), 60);
  TMemoryStream bytes;
  jpeg->SaveToStream(bytes);
  const std::string file = Folder / "pasted.jpg";
  WriteFile(file, StreamBytes(bytes));
  const std::string info = RunCommand("jpeginfo -c '" + file + "'");
  // The blanks are part of the tool's column layout, so the pattern has to match them exactly.
  EXPECT_NE(info.find(" 64 x   48 "), std::string::npos) << info;
  EXPECT_NE(info.find(" P "), std::string::npos) << "progressive: " << info;
  EXPECT_NE(info.find(" OK"), std::string::npos) << info;
  const std::string quality = RunCommand("identify -format %Q '" + file + "'");
  // The tool estimates the quality from the file's tables, hence the tolerance of 2. Empty output
  // would turn into 0 and fail.
  EXPECT_NEAR(std::atoi(quality.c_str()), 60, 2) << quality;

  // Off: the editor's own paste, which takes the bitmap as it is.
  dm->Settings.PasteImagesAsJPG = false;
  Edit().Clear();
  Edit().Format();
  Edit().PasteDef();
  ASSERT_EQ(Edit().RVData().ItemCount(), 1);
  EXPECT_EQ(dynamic_cast<TJPEGImage*>(Edit().RVData().GetItem(0).Graphic.get()), nullptr);
}

TEST_F(EditorTest, ATripleClickSelectsTheParagraphAndWithCtrlTheLine) {
  Edit().Clear();
  Edit().AddNLW(u"Alpha beta ", 0, 0);
  // A second style splits the first paragraph into two items; the -1 below keeps both in the same
  // paragraph. The selection must therefore reach across items.
  TFontInfo bold = Edit().Style()->TextStyles[0];
  bold.Style = {fsBold};
  Edit().Style()->TextStyles.push_back(bold);
  Edit().RVData().AddNLW(u"gamma delta", 1, -1);
  Edit().AddNLW(u"Second paragraph", 0, 0);
  Edit().Format();
  // A double click, a pause on the test clock and a third click at the same point. The posted
  // messages are run before the selection is read, so that nothing queued by the clicks is still
  // waiting.
  auto tripleClick = [&](TShiftState Shift, Cardinal Pause) {
    VclTest::DoubleClick(Form->rve, 20, 10);
    VclTest::AdvanceClock(Pause);
    VclTest::Click(Form->rve, 20, 10, mbLeft, Shift);
    VclTest::RunPostedMessages();
  };
  tripleClick({}, 300);
  EXPECT_EQ(UTF8Encode(Edit().GetSelText()), "Alpha beta gamma delta");
  // Clears the result of the first round, which would otherwise hide a failure or a success of the
  // next.
  Edit().Deselect();
  // Too slow: the double click's word stays the selection.
  tripleClick({}, 1000);
  EXPECT_NE(UTF8Encode(Edit().GetSelText()), "Alpha beta gamma delta");
  // With Ctrl, the caret's line.
  Form->SetBounds(0, 0, 120, 400);
  // The width of 120 set above takes effect in the layout here and wraps the first paragraph, so
  // that a line and a paragraph are no longer the same thing.
  Edit().Format();
  tripleClick({ssCtrl}, 100);
  // Where the line breaks depends on the fonts installed, so the test asks only for some text that
  // is not the whole paragraph.
  const std::string line = UTF8Encode(Edit().GetSelText());
  EXPECT_FALSE(line.empty());
  EXPECT_NE(line, "Alpha beta gamma delta") << "only the line, not the wrapped paragraph";
}

TEST_F(EditorTest, LiveSpellingAsksTheSettingTheModeAndTheChecker) {
  ASSERT_NE(dm->SpellChecker(), nullptr);
  struct TCase {
    bool SpellAsYouType, ReadOnly;
    const char16_t* Word;
    bool Misspelt;
  };
  // The misspelt word is reported in the first case alone: the second has a good word, the third
  // has the setting off and the fourth a read-only editor.
  for (const TCase& c : {TCase{true, false, u"hosue", true}, TCase{true, false, u"house", false},
                         TCase{false, false, u"hosue", false}, TCase{true, true, u"hosue", false}}) {
    dm->Settings.SpellAsYouType = c.SpellAsYouType;
    Edit().SetReadOnly(c.ReadOnly);
    // Starts as the opposite of the expected answer, so the handler has to write the result in
    // both directions; leaving it untouched fails.
    bool misspelt = !c.Misspelt;
    Form->rveSpellingCheck(Form->rve, c.Word, 0, misspelt);
    EXPECT_EQ(misspelt, c.Misspelt) << UTF8Encode(c.Word) << c.SpellAsYouType << c.ReadOnly;
  }
}

TEST_F(EditorTest, EnsureUnicodeStylesReachesNestedTables) {
  TRVStyle& s = *Edit().Style();
  TFontInfo ansi = s.TextStyles[0];
  // Text in this style is held as 8-bit characters, which AddNLA adds below under style index 1.
  ansi.Unicode = false;
  s.TextStyles.push_back(ansi);
  Edit().Clear();
  Edit().RVData().AddNLA("caf\xE9", 1, 0);
  auto outer = std::make_unique<TRVTableItemInfo>(1, 2);
  outer->Cells(0, 0)->AddNLA("na\xEFve", 1, 0);
  auto inner = std::make_unique<TRVTableItemInfo>(1, 1);
  inner->Cells(0, 0)->AddNLA("\xA3 5", 1, 0);
  // The inner table is filled before this line, because the move hands it to the cell and leaves
  // the pointer empty. The same holds for the outer table and the document.
  outer->Cells(0, 1)->AddTable(std::move(inner), 0);
  Edit().RVData().AddTable(std::move(outer), 0);
  Edit().Format();
  TBaseRichEditForm::EnsureUnicodeStyles(Form->rve);
  std::vector<std::string> texts;
  // The walk goes into table cells at any depth shown here: document, outer cell, inner cell.
  // Tables are visited as items too and are skipped as not being text.
  RVWalkItems(Edit().RVData(), [&](TCustomRVData& List, Integer Index) {
    const TCustomRVItemInfo& item = List.GetItem(Index);
    if (!item.IsText()) return;
    EXPECT_TRUE(item.Unicode);
    // Cells start with an empty item of their own.
    if (item.Text.empty()) return;
    texts.push_back(UTF8Encode(item.Text));
  });
  // Compares order and number as well as the text. The bytes E9, EF and A3 must become U+00E9,
  // U+00EF and U+00A3, shown here in UTF-8.
  EXPECT_EQ(texts, (std::vector<std::string>{"caf\xC3\xA9", "na\xC3\xAFve", "\xC2\xA3 5"}));
  for (const TFontInfo& style : s.TextStyles) EXPECT_TRUE(style.Unicode);
  // A second call changes nothing.
  Edit().InsertText(u"!");
  // The insertion gives the history one entry; converting again would mean a new layout, which
  // would drop it.
  ASSERT_TRUE(Edit().CanUndo());
  TBaseRichEditForm::EnsureUnicodeStyles(Form->rve);
  EXPECT_TRUE(Edit().CanUndo()) << "no new layout, the history kept";
}

// ---- the stored form ----

TEST_F(EditorTest, ABodyRoundTripsWithTextStylesTablesPicturesAndBackground) {
  // Supplies the unused third style that the stored body must leave out.
  TwoParagraphs();
  auto table = std::make_unique<TRVTableItemInfo>(2, 2);
  table->Cells(1, 1)->AddNLW(u"cell", 1, 0);
  Edit().RVData().AddTable(std::move(table), 0);
  TBitmap bmp;
  bmp.SetSize(8, 6);
  // TColor keeps red in the low byte, so this pixel is red and reads back as 0xFF0000 in the ARGB
  // order used further down.
  bmp.Canvas()->SetPixel(2, 3, static_cast<TColor>(0x0000FF));
  auto png = std::make_unique<TPngImage>();
  png->Assign(&bmp);
  Edit().RVData().AddPicture(std::move(png), 0);
  Edit().Document().Color = 0x00CCEEFF;
  Edit().Format();
  TMemoryStream stream;
  ASSERT_TRUE(Form->SaveContentToStream(stream));
  const AnsiString xml = StreamBytes(stream);
  // The body goes to a file so that an independent XML parser can judge it.
  WriteFile(Folder / "body.xml", xml);
  // Only the used styles are stored.
  EXPECT_EQ(RunCommand("xmllint --xpath 'count(/rvxml/textstyles/textstyle)' '" + (Folder / "body.xml") + "'"), "2\n");
  // XPath counts from 1, so entry 2 is the style with index 1.
  EXPECT_EQ(RunCommand("xmllint --xpath 'string(/rvxml/textstyles/textstyle[2]/@name)' '" + (Folder / "body.xml") +
                       "'"),
            "Bold\n");

  TNoteEditForm other(nullptr);
  ASSERT_TRUE(other.LoadContentFromStream(stream));
  TCustomRVData& data = other.rve->RVData();
  // Four items make four paragraphs and three bars; the table and the picture contribute empty
  // ones.
  EXPECT_EQ(Paragraphs(*other.rve), "First line|Second, bold||");
  ASSERT_EQ(data.ItemCount(), 4);
  EXPECT_EQ(data.GetItemStyle(0), 0);
  EXPECT_EQ(data.GetItemStyle(1), 1);
  EXPECT_TRUE(other.rvs.TextStyles.at(1).Style.Contains(fsBold));
  ASSERT_EQ(data.GetItemKind(2), rvkTable);
  const TRVTableItemInfo& t = *data.GetItem(2).Table;
  EXPECT_EQ(t.RowCount(), 2);
  // A new cell already holds an empty item, so the added text is its second paragraph.
  EXPECT_EQ(UTF8Encode(t.Cells(1, 1)->GetPlainText()), "\r\ncell");
  ASSERT_EQ(data.GetItemKind(3), rvkPicture);
  auto* picture = dynamic_cast<TPngImage*>(data.GetItem(3).Graphic.get());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 8);
  EXPECT_EQ(picture->PixelARGB(2, 3) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(other.rve->Document().Color, 0x00CCEEFF);
  // Storing the loaded document again gives the same bytes, so saving a body repeatedly does not
  // alter it.
  EXPECT_EQ(other.GetContentText(), Form->GetContentText());
}

TEST_F(EditorTest, BodiesThatAreNoStoredFormAreReadByTheAutomaticLoader) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Expected;
  };
  // The lengths are given because the text contains zero bytes, at which a plain C string would
  // end. The last unit, 013A, is C4 BA in UTF-8.
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("\x41\x00\x0D\x00\x0A\x00\x42\x00\x3A\x01", 10);
  for (const TCase& c : {TCase{"rtf", "{\\rtf1\\ansi {\\b Bold} plain\\par next}", "Bold plain|next"},
                         TCase{"8-bit", "caf\xE9\r\nsecond", "caf\xC3\xA9|second"},
                         TCase{"utf-16", utf16, "A|B\xC4\xBA"}}) {
    TMemoryStream stream;
    stream.WriteBuffer(c.Bytes.data(), static_cast<Int64>(c.Bytes.size()));
    // The documents section's order: the stored form, else the loader.
    EXPECT_FALSE(Form->LoadContentFromStream(stream)) << c.Name;
    // Gets the same stream that the first loader has just refused, so a refusal must not use it
    // up.
    ASSERT_TRUE(Form->LoadContentFromStreamAuto(stream)) << c.Name;
    EXPECT_EQ(Paragraphs(Edit()), c.Expected) << c.Name;
  }
}

TEST_F(EditorTest, NoteFieldTextIsReadAsBodyOrAsLines) {
  TwoParagraphs();
  const AnsiString body = Form->GetContentText();
  // The usual case: the body decoded into the field's wide text.
  Form->LoadContentFromText(StoredBodyToWideText(body));
  // The styles' names and numbers are not looked at here; what counts is that the body is
  // recognised as one and not shown as XML source.
  EXPECT_EQ(Paragraphs(Edit()), "First line|Second, bold");
  // Plain text of older versions and imports, a paragraph a line.
  Form->LoadContentFromText(u"one\r\ntwo\nthree");
  // CR LF and a lone LF both end a line.
  EXPECT_EQ(Paragraphs(Edit()), "one|two|three");
  Form->LoadContentFromAnsiText("eins\r\nzwei");
  EXPECT_EQ(Paragraphs(Edit()), "eins|zwei");
  // A body of the old way: 8-bit bytes widened one a unit, declared in an
  // 8-bit encoding; the declaration decodes it.
  const AnsiString old =
      "<?xml version=\"1.0\" encoding=\"windows-1250\"?><rvxml><items><text>\x8A" "koda \xE8</text></items></rvxml>";
  // E8 is the telling byte: in windows-1250 it is U+010D, C4 8D in UTF-8, while taken as a plain
  // character code it would be U+00E8.
  Form->LoadContentFromText(AnsiToWide(old));
  EXPECT_EQ(Paragraphs(Edit()), "\xC5\xA0koda \xC4\x8D");
  // An old body counts as read, so the note stays editable and can be saved.
  EXPECT_FALSE(Form->BodyUnread());
}

TEST_F(EditorTest, ABodyThatCannotBeReadIsNeverSavedOverItsStoredBytes) {
  struct TCase {
    bool Wide;
    const char* Line;
  };
  // The two loaders show different lines for the same damage, so the expected text goes with the
  // loader.
  for (const TCase& c : {TCase{true, "Appears to be a very unknown xml."}, TCase{false, "Appears xml."}}) {
    // Begins like a stored body but ends too early. Text that does not look like XML would be
    // taken as plain lines instead.
    const AnsiString broken = "<?xml version=\"1.0\"?><rvxml><items><text>unclosed";
    if (c.Wide)
      Form->LoadContentFromText(AnsiToWide(broken));
    else
      Form->LoadContentFromAnsiText(broken);
    EXPECT_EQ(Paragraphs(Edit()), c.Line);
    EXPECT_TRUE(Form->BodyUnread());
    // The document now holds a message and not the note, so editing is locked.
    EXPECT_TRUE(Edit().ReadOnly());
    // Set by hand, to show that even a pending change does not get the message saved.
    Form->SetIsModified(true);
    TMemoryStream stream;
    EXPECT_FALSE(Form->SaveContentToStream(stream));
    EXPECT_TRUE(Form->IsModified()) << "a failed save keeps the flag";
    // Refused before the first byte, so a caller's stream is not left with half a body.
    EXPECT_EQ(stream.GetSize(), 0);
    // The text form has no result to signal a failure with, so it throws rather than return the
    // message as if it were the note.
    EXPECT_THROW(Form->GetContentText(), Exception);
    // The next body is read and editable again.
    Form->LoadContentFromText(u"fine");
    EXPECT_FALSE(Form->BodyUnread());
    EXPECT_FALSE(Edit().ReadOnly());
    // The stream is still empty from the refused save and can be used again.
    EXPECT_TRUE(Form->SaveContentToStream(stream));
  }
}

TEST_F(EditorTest, CharactersBeyondTheEightBitPageSurviveTheNoteField) {
  Edit().Clear();
  // Covers Polish letters, the euro sign, a Chinese character and one beyond U+FFFF, which takes
  // two UTF-16 units.
  Edit().AddNLW(u"\u0141\u00F3d\u017A \u20AC \u4E2D\U0001F600", 0, 0);
  Edit().Format();
  const WideString field = StoredBodyToWideText(Form->GetContentText());
  // The field must hold the letters themselves. Bytes widened one to a unit would put two units in
  // place of each accented letter.
  EXPECT_NE(field.find(u"\u0141\u00F3d\u017A"), WideString::npos);
  TNoteEditForm other(nullptr);
  other.LoadContentFromText(field);
  EXPECT_EQ(other.rve->RVData().GetItemTextW(0), u"\u0141\u00F3d\u017A \u20AC \u4E2D\U0001F600");
}

// ---- the data module's loaders over the shared component ----

TEST_F(EditorTest, TheDataModulesLoadersShareTheComponent) {
  TRichViewXML& xml = dm->RichViewXML1();
  // Each call returns the same object, so settings changed by one user of it are seen by the next.
  EXPECT_EQ(&xml, &dm->RichViewXML1());
  EXPECT_EQ(xml.RootElement, "rvxml");
  // Loading a whole document replaces the styles, while inserting merges them, so the text already
  // there keeps its look.
  EXPECT_EQ(xml.StyleLoadingMode, xslmReplace);
  EXPECT_EQ(xml.InsertStyleLoadingMode, xslmMerge);
  EXPECT_FALSE(xml.UseStyleNames);
  EXPECT_FALSE(xml.SavePrintSettings);
  EXPECT_FALSE(xml.PicturesToFiles);
  EXPECT_TRUE(xml.LoadTags);

  TwoParagraphs();
  const AnsiString body = Form->GetContentText();
  // The component is shared and lives longer than the editors; a leftover pointer could refer to a
  // window that is gone.
  EXPECT_EQ(xml.RichView, nullptr) << "no binding outlives an operation";

  TNoteEditForm view(nullptr);
  view.SetBounds(0, 0, 400, 300);
  view.Show();
  dm->LoadRichViewText(view.rve, u"a\r\nb");
  EXPECT_EQ(Paragraphs(*view.rve), "a|b");
  dm->LoadRichViewText(view.rve, WideString());
  // Empty text leaves the view as it was, unlike the editor's own LoadContentFromText, which
  // empties the document.
  EXPECT_EQ(Paragraphs(*view.rve), "a|b");
  // Cleared by the test, so that the text expected next cannot be left over from the step before.
  view.rve->Clear();
  dm->LoadXMLIntoRichView(view.rve, body);
  EXPECT_EQ(Paragraphs(*view.rve), "First line|Second, bold");
  view.rve->Clear();
  dm->LoadXMLIntoRichView(view.rve, "not a body\r\nat all");
  // Text that is no body falls back to one paragraph a line.
  EXPECT_EQ(Paragraphs(*view.rve), "not a body|at all");

  // Appended after the last item, its styles merged.
  view.rve->Clear();
  view.rve->AddNLW(u"Before", 0, 0);
  view.rve->Format();
  dm->LoadRVFIntoEditor(view.rve, body);
  EXPECT_EQ(Paragraphs(*view.rve), "Before|First line|Second, bold");
  // Item 2 is "Second, bold", after "Before" and "First line". Its style is looked up because
  // merging may give it another number than it had in the body.
  const Integer bold = view.rve->RVData().GetItemStyle(2);
  EXPECT_TRUE(view.rvs.TextStyles.at(static_cast<std::size_t>(bold)).Style.Contains(fsBold));
  // A body that cannot be read appends nothing.
  dm->LoadRVFIntoEditor(view.rve, "<?xml version=\"1.0\"?><broken");
  EXPECT_EQ(Paragraphs(*view.rve), "Before|First line|Second, bold");
  // The binding is released after a failed load as well.
  EXPECT_EQ(xml.RichView, nullptr);
}

// The pack's dialogs open from the pane's own menus.
TEST_F(EditorTest, ThePacksDialogsOpenFromTheEditorsMenus) {
  ASSERT_NE(Form->RVActions, nullptr);
  EXPECT_EQ(Form->RVActions->Editor(), Form->rve);
  std::vector<WideString> captions;
  for (Integer i = 0; i < Form->rimFormat->Count(); ++i) captions.push_back(Form->rimFormat->Items(i)->Caption());
  ASSERT_FALSE(captions.empty());
  // Compared with the action's caption and not with a fixed text, so that rewording the action
  // does not break the test.
  EXPECT_EQ(captions.front(), Form->RVActions->Action(rvcFonts)->Caption());
  // "Insert Table..." through its dialog, answered with OK, from the
  // context menu's "Table".
  TMenuItem* insertTable = nullptr;
  // The entry is found by the action behind it, within the submenu "Table"; its position may
  // change freely.
  TMenuItem* root = Form->pmFullEditorMenu->Items();
  for (Integer i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Caption() == u"Table")
      for (Integer j = 0; j < root->Items(i)->Count(); ++j)
        if (root->Items(i)->Items(j)->Action() == Form->RVActions->Action(rvcInsertTable))
          insertTable = root->Items(i)->Items(j);
  ASSERT_NE(insertTable, nullptr);
  Edit().Clear();
  Edit().Format();
  std::vector<WideString> shown;
  // Has to be set before the click: the dialog is modal, and Click returns only after it has been
  // answered.
  VclTest::AnswerModal([&](TCustomForm* Dialog) {
    shown.push_back(Dialog->Caption());
    Dialog->SetModalResult(mrOk);
  });
  insertTable->Click();
  // Exactly one dialog, so a table inserted without asking fails here.
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(Edit().RVData().ItemCount(), 1);
  EXPECT_EQ(Edit().RVData().GetItemKind(0), rvkTable);
  // An insertion through the menu counts as the user's change.
  EXPECT_TRUE(Form->IsModified());
  // The spelling commands are the data module's.
  ASSERT_GE(Form->rimSpelling->Count(), 5);
  EXPECT_NE(Form->rimSpelling->Items(0)->Action(), nullptr);
}

}  // namespace

// ---- export hooks ----

namespace {

// Adds nothing to the fixture; it gives the export tests a suite name of their own.
class ExportTest : public EditorTest {};

TEST_F(ExportTest, HtmlTakesTheGeneratorPicturesBulletsAndMailTargets) {
  const fs::path out = Folder / "export";
  fs::create_directories(out);
  Edit().Clear();
  TBitmap bmp;
  bmp.SetSize(4, 4);
  auto web = std::make_unique<TPngImage>();
  web->Assign(&bmp);
  auto local = std::make_unique<TPngImage>();
  local->Assign(&bmp);
  Edit().RVData().AddPicture(std::move(web), 0);
  // A picture with a web address keeps it in the page and is not written to the folder.
  Edit().RVData().GetItem(0).FileName = "http://x.test/a.png";
  Edit().RVData().AddPicture(std::move(local), 0);
  // The folder is dropped, and so are the colon and the question mark, which leaves mypic.png.
  Edit().RVData().GetItem(1).FileName = "/home/u/pics/my:pic?.png";
  // A bullet from the editor's image list.
  TPlixPngImageList bullets(nullptr);
  bullets.SetWidth(10);
  bullets.SetHeight(10);
  TPngImage dot;
  dot.SetSize(10, 10);
  // An opaque square of 4 by 4 pixels in the middle; the rest stays as SetSize left it and has to
  // come out transparent.
  for (Integer y = 3; y < 7; ++y)
    for (Integer x = 3; x < 7; ++x) dot.SetPixelARGB(x, y, 0xFF0000FFu);
  TMemoryStream dotBytes;
  dot.SaveToStream(dotBytes);
  dotBytes.SetPosition(0);
  bullets.AddPngStream(dotBytes);
  // The editor only refers to the list, which is a local of this test.
  Form->rve->ImageList = &bullets;
  Edit().RVData().AddBullet(0, 0);
  // Links: a bare address, one with "MAILTO:", a web address.
  TRVStyle& s = *Edit().Style();
  TFontInfo jump = s.TextStyles[0];
  jump.Jump = true;
  s.TextStyles.push_back(jump);
  const Integer link = s.TextStyleCount() - 1;
  struct TLink {
    const char16_t* Text;
    const char16_t* Tag;
  };
  // An empty tag makes the link's text its target. The second case has its prefix in mixed case,
  // to show that it is recognised and left as written.
  for (const TLink& l : {TLink{u"ann@example.org", u""}, TLink{u"write", u"MaIlTo:bob@example.org"},
                         TLink{u"site", u"http://x.test/"}}) {
    Edit().RVData().AddNLW(l.Text, link, 0);
    Edit().RVData().SetItemTag(Edit().RVData().ItemCount() - 1, l.Tag);
  }
  Edit().Format();
  THtmlDocumentWriter writer;
  // Before writing, since the writer asks the hooks while it produces the page and its files.
  Form->AssignExportHooks(writer);
  const std::string page = (out / "page.html").string();
  writer.SaveToFile(Edit().Document(), page);
  std::ifstream in(page);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("<meta name=\"GENERATOR\" content=\"Harlaxon " + Form->ProgramBaseName + "\">"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("src=\"http://x.test/a.png\""), std::string::npos) << html;
  EXPECT_FALSE(fs::exists(out / "a.png"));
  EXPECT_NE(html.find("src=\"mypic.png\""), std::string::npos) << html;
  EXPECT_TRUE(fs::exists(out / "mypic.png"));
  EXPECT_NE(html.find("src=\"bullet_0.png\""), std::string::npos) << html;
  ASSERT_TRUE(fs::exists(out / "bullet_0.png"));
  EXPECT_NE(RunCommand("pngcheck '" + (out / "bullet_0.png").string() + "'").find("OK"), std::string::npos);
  TPngImage written;
  TMemoryStream bytes;
  bytes.LoadFromFile((out / "bullet_0.png").string());
  bytes.SetPosition(0);
  written.LoadFromStream(bytes);
  // The top byte is the alpha value: 0 at the corner, FF inside the square.
  EXPECT_EQ(written.PixelARGB(0, 0) >> 24, 0u) << "the background is transparent";
  EXPECT_EQ(written.PixelARGB(4, 4) >> 24, 0xFFu);
  // The prefix is added to a bare mail address, while the web address below passes unchanged.
  EXPECT_NE(html.find("href=\"mailto:ann@example.org\""), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"MaIlTo:bob@example.org\""), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"http://x.test/\""), std::string::npos) << html;
  // The form lives until TearDown, but the list is destroyed when this test returns, so the
  // reference is taken back first.
  Form->rve->ImageList = nullptr;
}

TEST_F(ExportTest, RtfWritesPngPictureGroupsWithScalesRoundedHalfToEven) {
  struct TCase {
    Integer PictureWidth, ImageWidth, ImageHeight;
    const char* Scales;
  };
  // A scale is the display size in percent of the picture's: 1 of 8 is 12.5 and goes to the even
  // 12, while 3 of 8 is 37.5 and goes to the even 38. A size of 0 means none was set, so no scale
  // is written for it.
  for (const TCase& c : {TCase{8, 1, 0, "\\picscalex12"}, TCase{8, 3, 0, "\\picscalex38"},
                         TCase{150, 75, 0, "\\picscalex50"}, TCase{8, 0, 4, "\\picscaley100"},
                         TCase{8, 0, 0, ""}}) {
    TCustomRVItemInfo item(rvkPicture);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(c.PictureWidth, 4);
    item.Graphic = std::move(bitmap);
    item.ImageWidth = c.ImageWidth;
    item.ImageHeight = c.ImageHeight;
    const AnsiString group = TBaseRichEditForm::RtfPngPictureGroup(item);
    // The scales follow the height directly, and the blank ends the last control word before the
    // digits begin.
    const std::string head = "{\\pict\\pngblip\\picw" + std::to_string(c.PictureWidth) + "\\pich4" + c.Scales + " ";
    ASSERT_EQ(group.substr(0, head.size()), head) << group.substr(0, 60);
    // The PNG as hexadecimal digits: its signature first.
    EXPECT_EQ(group.substr(head.size(), 16), "89504e470d0a1a0a");
    EXPECT_EQ(group.back(), '}');
  }
  TCustomRVItemInfo jpeg(rvkPicture);
  jpeg.Graphic = std::make_unique<TJPEGImage>();
  // An empty result tells the caller to let the writer handle the picture.
  EXPECT_TRUE(TBaseRichEditForm::RtfPngPictureGroup(jpeg).empty()) << "other pictures by the writer's rules";
  // Through the writer, with the link rule.
  Edit().Clear();
  TBitmap bmp;
  bmp.SetSize(8, 8);
  auto png = std::make_unique<TPngImage>();
  png->Assign(&bmp);
  Edit().RVData().AddPicture(std::move(png), 0);
  Edit().Format();
  TRtfDocumentWriter writer;
  Form->AssignExportHooks(writer);
  // The same group as above, now reached through the hook; with no display size set, the digits
  // follow the height.
  EXPECT_NE(writer.Write(Edit().Document()).find("{\\pict\\pngblip\\picw8\\pich8 89504e47"), std::string::npos);
  WideString target;
  // The hook is called directly, without a document. The second call gets an address that already
  // has its prefix and must not double it.
  writer.OnWriteHyperlink(u"ann@example.org", target);
  EXPECT_EQ(target, u"mailto:ann@example.org");
  writer.OnWriteHyperlink(u"mailto:ann@example.org", target);
  EXPECT_EQ(target, u"mailto:ann@example.org");
  // Read links keep their target in the tag.
  TRtfDocumentReader reader;
  Form->AssignImportHooks(reader);
  WideString tag;
  reader.OnReadHyperlink(u"http://x.test/b", tag);
  EXPECT_EQ(tag, u"http://x.test/b");
}

}  // namespace
