/*
 * Checks the modal message boxes by showing them for real and answering them from a callback. A
 * test first queues an answer, then calls a show routine, which returns once the callback has
 * pressed something; the return value is the modal result. The callback therefore has to be queued
 * before the call, and what it measures is ready only after it. Boxes are checked for buttons,
 * texts, layout, painting, the remembered tick and the help viewer. Title, theme colours and theme
 * hooks are global, so the fixtures put them back after each test.
 */
#include "controls/uluDynaMess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "ThemeFixture.h"
#include "controls/TBXPlixGrayTheme.h"
#include "platform/gr32/RangeBars.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/CommandLine.h"
#include "tests/support/TestFolder.h"

namespace {

// Base of the tests here: it gives the boxes a known title and lets a test queue a look at the
// next box together with the press that ends it.
class MessageBoxTest : public ThemeTest {
protected:
  void SetUp() override {
    ThemeTest::SetUp();
    // The title ends in a blank, which is why the captions expected below have two blanks before
    // the hyphen.
    MessageBoxTitle = u"Vellumix ";
  }
  void TearDown() override {
    MessageBoxTitle.clear();
    ThemeTest::TearDown();
  }

  // Answers the next box with Answer, after Inspect has looked at it.
  void Answer(std::function<void(TluDynaMess*)> Inspect, std::function<void(TluDynaMess*)> Press) {
    // The functions are captured by copy, because this call returns before the box appears and its
    // parameters are gone by then.
    VclTest::AnswerModal([=](TCustomForm* F) {
      auto* box = dynamic_cast<TluDynaMess*>(F);
      // A fatal assertion leaves just this callback, not the test, so a form of another type is
      // neither inspected nor pressed.
      ASSERT_NE(box, nullptr);
      if (Inspect) Inspect(box);
      Press(box);
    });
  }
  // Clicks at (5, 5) in the control's own coordinates, so it works wherever the layout has put the
  // button.
  static void Press(TControl* Control) { VclTest::Click(Control, 5, 5); }
};

// The expected look of one button. A Left of -1 means that the place is not compared, as it
// depends on the width of the caption.
struct TButtonState {
  bool Visible;
  const char16_t* Caption;
  Integer Left;
};

void ExpectButton(TplixButton* Button, const TButtonState& Expected) {
  EXPECT_EQ(Button->Visible(), Expected.Visible) << Button->Name();
  // Caption and place of a hidden button are left unchecked; the table fills them with an empty
  // text and -1.
  if (!Expected.Visible) return;
  EXPECT_EQ(Button->Caption(), Expected.Caption);
  if (Expected.Left >= 0) {
    EXPECT_EQ(Button->Left(), Expected.Left);
  }
  EXPECT_EQ(Button->Top(), 246);
  EXPECT_EQ(Button->Height(), 24);
}

// Shows each routine once per way of answering it. A plain message gets 3 presses, a question 4
// and the three-button question 6, which makes 28 boxes for the seven rows.
TEST_F(MessageBoxTest, EachRoutineShowsItsButtonsAndAnswersTheOnePressed) {
  struct TCase {
    const char* Name;
    std::function<TModalResult()> Show;
    TButtonState Yes, No, Cancel;
    bool CheckBox;
  };
  // Captured by reference in three rows of the table, so it must outlive them and can be set again
  // between two shows.
  bool flag = true;
  // The two routines without captions of their own have fixed places, 217 and 305. Rows that pass
  // captions have their buttons arranged by text width, hence the -1.
  const TCase cases[] = {
      {"ShowMessageBox", [] { return ShowMessageBox(mkError, u"Text", ""); },
       {true, u"&OK", 305}, {false, u"", -1}, {false, u"", -1}, false},
      {"AskYesNo", [] { return AskYesNo(mkConfirmation, u"Text", ""); },
       {true, u"&Yes", 217}, {true, u"&No", 305}, {false, u"", -1}, false},
      {"AskQuestion", [] { return AskQuestion(mkConfirmation, u"Text", "", u"&Save", u"&Discard"); },
       {true, u"&Save", -1}, {true, u"&Discard", -1}, {false, u"", -1}, false},
      {"AskYesNoCancel",
       [] { return AskYesNoCancel(mkWarning, u"Text", "", u"&Keep", u"&Drop", u"&Wait"); },
       {true, u"&Keep", -1}, {true, u"&Drop", -1}, {true, u"&Wait", -1}, false},
      {"ShowMessageBoxOnce", [&] { return ShowMessageBoxOnce(flag, mkInformation, u"Text", ""); },
       {true, u"&OK", 305}, {false, u"", -1}, {false, u"", -1}, true},
      {"AskQuestionOnce", [&] { return AskQuestionOnce(flag, mkConfirmation, u"Text", "", u"Y", u"N"); },
       {true, u"Y", -1}, {true, u"N", -1}, {false, u"", -1}, true},
      {"AskMinimiseQuestion", [&] { return AskMinimiseQuestion(flag, mkConfirmation, u"Text", "", u"Y", u"N"); },
       {true, u"Y", -1}, {true, u"N", -1}, {false, u"", -1}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Holds c by reference, which is fine because the box is shown and answered within the same
    // turn of the loop.
    auto inspect = [&](TluDynaMess* box) {
      ExpectButton(box->Button2, c.Yes);
      ExpectButton(box->MMButton1, c.No);
      ExpectButton(box->Button3, c.Cancel);
      EXPECT_FALSE(box->MMButton4->Visible());
      // The check box belongs to the three routines that take the flag; the other four must keep
      // it hidden.
      EXPECT_EQ(box->cbdaa->Visible(), c.CheckBox);
    };
    struct TPress {
      std::function<void(TluDynaMess*)> Do;
      TModalResult Result;
    };
    // The results are the modal results 6 for yes, 7 for no and 2 for cancel. The single OK button
    // answers 6 as well, and closing the box gives 2 even where no Cancel button is visible.
    std::vector<TPress> presses = {
        {[](TluDynaMess* b) { Press(b->Button2); }, 6},
        {[](TluDynaMess* b) { b->Close(); }, 2},
        {[](TluDynaMess* b) { VclTest::Key(b->Button2, VK_RETURN); }, 6},
    };
    if (c.No.Visible) presses.push_back({[](TluDynaMess* b) { Press(b->MMButton1); }, 7});
    if (c.Cancel.Visible) {
      presses.push_back({[](TluDynaMess* b) { Press(b->Button3); }, 2});
      // Escape goes to the No button, so the 2 cannot come from Cancel having received the key
      // itself.
      presses.push_back({[](TluDynaMess* b) { VclTest::Key(b->MMButton1, VK_ESCAPE); }, 2});
    }
    for (const TPress& press : presses) {
      // With false the two Once routines would return 6 without a box, and the answer queued next
      // would be left over. So each show starts from true.
      flag = true;
      Answer(inspect, press.Do);
      EXPECT_EQ(c.Show(), press.Result);
    }
  }
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// Runs five kinds through both themes, ten boxes in all. The title colours are the same in both
// passes, while the face and text colours follow the theme.
TEST_F(MessageBoxTest, CaptionTitleAndPictureFollowTheKind) {
  struct TCase {
    TMessageKind Kind;
    const char16_t* Caption;
    const char16_t* Title;
    Integer Picture;  // 0 exclamation, 1 error, 2 information, 3 question, -1 none
    TColor TitleColor;
  };
  // The last row is a kind beyond the four known ones: it gets the bare caption without the
  // program title, no picture and a light grey title.
  const TCase cases[] = {
      {mkWarning, u"Vellumix  - Warning", u"Warning", 0, RGB(4, 4, 4)},
      {mkError, u"Vellumix  - Error", u"Error", 1, RGB(4, 4, 4)},
      {mkInformation, u"Vellumix  - Information", u"Information", 2, RGB(4, 4, 4)},
      {mkConfirmation, u"Vellumix  - Confirmation", u"Confirmation", 3, RGB(4, 4, 4)},
      {4, u"Message", u"Confirmation", -1, RGB(228, 228, 228)},
  };
  for (bool dark : {false, true}) {
    // ThemeBtnFace and ThemeBtnText are read inside the callback, so the expected colours follow
    // what is set here.
    SetThemeColor(dark ? RGB(49, 48, 58) : clBtnFace);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.Kind) + (dark ? " dark" : ""));
      Answer(
          [&](TluDynaMess* box) {
            EXPECT_EQ(box->Caption(), c.Caption);
            EXPECT_EQ(box->LargeLabel->Caption(), c.Title);
            EXPECT_EQ(box->LargeLabel->Font()->Color(), c.TitleColor);
            TImage* pictures[] = {box->ImageExclamation, box->ImageError, box->ImageInformation,
                                  box->ImageQuestion};
            // Exactly one picture may show; with -1 no index matches, so all four have to be
            // hidden.
            for (Integer i = 0; i < 4; ++i) EXPECT_EQ(pictures[i]->Visible(), i == c.Picture) << i;
            EXPECT_EQ(box->Color(), ThemeBtnFace);
            EXPECT_EQ(box->MessageLabel->Font()->Color(), ThemeBtnText);
          },
          [](TluDynaMess* box) { Press(box->Button2); });
      EXPECT_EQ(ShowMessageBox(c.Kind, u"Text", "topic"), 6);
    }
  }
}

// Bounds takes left, top, width and height, so a label at Bounds(68, 10, 317, 45) reaches to x =
// 385 and y = 55.
TEST_F(MessageBoxTest, TheBoxHasItsFixedLayoutAndRoundedOutline) {
  Answer(
      [](TluDynaMess* box) {
        EXPECT_EQ(box->ClientWidth(), 400);
        EXPECT_EQ(box->ClientHeight(), 281);
        EXPECT_EQ(box->BorderStyle(), bsNone);
        // The shape that draws the frame covers the whole client area, since the form itself has
        // no border.
        EXPECT_EQ(box->Shape1->BoundsRect(), Bounds(0, 0, 400, 281));
        EXPECT_EQ(box->Shape1->Pen()->Width(), 5);
        EXPECT_EQ(box->LargeLabel->BoundsRect(), Bounds(68, 10, 317, 45));
        // A negative font height gives the height of the characters without the internal leading,
        // in pixels.
        EXPECT_EQ(box->LargeLabel->Font()->Height(), -29);
        EXPECT_EQ(box->ImageError->BoundsRect(), Bounds(12, 11, 48, 48));
        // Covers x 20 to 385 and y 57 to 217, the very area that MessageInk scans; the two have to
        // change together.
        EXPECT_EQ(box->MessageLabel->BoundsRect(), Bounds(20, 57, 366, 161));
        EXPECT_EQ(box->MessageLabel->Font()->Height(), -15);
        EXPECT_TRUE(box->MessageLabel->WordWrap());
        EXPECT_EQ(box->cbdaa->BoundsRect(), Bounds(18, 222, 171, 23));
        EXPECT_EQ(box->MMButton4->BoundsRect(), Bounds(12, 245, 39, 24));
        // The help button is disabled as well as hidden, which is why the help test calls its
        // handler directly.
        EXPECT_FALSE(box->MMButton4->Enabled());
        EXPECT_EQ(box->HelpTopic, "the topic");
        EXPECT_EQ(box->Font()->Name(), MainThemeFontName);
        // The window styles are combined flags, so each one is tested with a mask rather than
        // comparing the whole value.
        const NativeInt exStyle = GetWindowLong(box->Handle(), GWL_EXSTYLE);
        EXPECT_NE(exStyle & WS_EX_TOPMOST, 0);
        EXPECT_NE(exStyle & WS_EX_TOOLWINDOW, 0);
        EXPECT_EQ(GetWindowLong(box->Handle(), GWL_STYLE) & WS_CAPTION, 0);
        // GetWindowRgn copies into a region that already exists, so an empty one is made first,
        // and it is this test that has to delete it.
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        EXPECT_NE(GetWindowRgn(box->Handle(), region), RGNERROR);
        // The corner pixel is cut off but the one three to the right is not, so the rounding is
        // small. Column 399, the last of 400, is still inside halfway down, which shows that the
        // right edge loses nothing.
        EXPECT_FALSE(PtInRegion(region, 0, 0));
        EXPECT_TRUE(PtInRegion(region, 3, 0));
        EXPECT_TRUE(PtInRegion(region, 200, 140));
        EXPECT_TRUE(PtInRegion(region, 399, 140));
        EXPECT_FALSE(PtInRegion(region, 400, 280));
        DeleteObject(region);
      },
      [](TluDynaMess* box) { Press(box->Button2); });
  EXPECT_EQ(ShowMessageBox(mkError, u"Text", "the topic"), 6);
}

// The pixels of the text area darker than the background, as a measure of
// the ink of the message.
Integer MessageInk(TluDynaMess* Box) {
  TBitmap shot;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(VclTest::Grab(Box, shot));
  Integer ink = 0;
  // The bounds are those of the message label: 57 + 161 = 218 and 20 + 366 = 386. The count needs
  // a light theme; on a dark face the background would be below 128 too and count as ink.
  for (Integer y = 57; y < 218; ++y)
    for (Integer x = 20; x < 386; ++x)
      if (ColorLightness(shot.Canvas()->Pixel(x, y)) < 128) ++ink;
  return ink;
}

// The two short texts differ in the ampersand alone. Were it taken as an accelerator mark it would
// not be painted, and both would have about the same ink.
TEST_F(MessageBoxTest, TheMessageShowsAnAmpersandAndIsCutWhenTooLong) {
  Integer withAmpersand = 0, without = 0;
  // The count is written while ShowMessageBox runs, so it can be compared only after that call has
  // returned.
  Answer([&](TluDynaMess* box) { withAmpersand = MessageInk(box); },
         [](TluDynaMess* box) { Press(box->Button2); });
  ShowMessageBox(mkInformation, u"Save & close", "");
  Answer([&](TluDynaMess* box) { without = MessageInk(box); }, [](TluDynaMess* box) { Press(box->Button2); });
  ShowMessageBox(mkInformation, u"Save  close", "");
  EXPECT_GT(withAmpersand, without + 10);

  // A long text keeps the box and the label at their sizes.
  WideString text;
  // Thirty times 22 characters gives 660, far more than the area holds.
  for (int i = 0; i < 30; ++i) text += u"a rather long message ";
  Answer(
      [](TluDynaMess* box) {
        EXPECT_EQ(box->ClientHeight(), 281);
        EXPECT_EQ(box->MessageLabel->BoundsRect(), Bounds(20, 57, 366, 161));
        EXPECT_TRUE(box->Button2->Visible());
        // Nothing of the text shows below its area.
        TBitmap shot;
        // If the picture cannot be taken, this leaves the inspection only; the press still follows
        // and ends the box.
        ASSERT_TRUE(VclTest::Grab(box, shot));
        Integer ink = 0;
        // The strip between the label, which ends at 218, and the buttons, which start at 246. It
        // begins at x = 200 to stay clear of the check box, whose area ends at 18 + 171 = 189.
        for (Integer y = 219; y < 245; ++y)
          for (Integer x = 200; x < 385; ++x)
            if (shot.Canvas()->Pixel(x, y) != ColorToRGB(ThemeBtnFace)) ++ink;
        EXPECT_EQ(ink, 0);
        // Proves that the text was painted at all, as a blank label would pass the check for an
        // empty strip too.
        EXPECT_GT(MessageInk(box), 1000);
      },
      [](TluDynaMess* box) { Press(box->Button2); });
  EXPECT_EQ(ShowMessageBox(mkInformation, text, ""), 6);
}

// The width a caption needs in the box's font: two blanks each side, plus 6.
Integer NeededWidth(TluDynaMess* Box, const WideString& Caption) {
  // A bitmap's canvas serves for measuring, so the box's own canvas and its font are left alone.
  TBitmap measure;
  measure.Canvas()->SetFont(Box->Font());
  return measure.Canvas()->TextWidth(u"  " + Caption + u"  ") + 6;
}

// The row is laid out from the right: Cancel ends at 400 - 10 = 390, and the others follow
// leftwards with gaps of 10. With widths of 80, 40 and 90 for Cancel, No and Yes the left edges
// would be 310, 260 and 160.
TEST_F(MessageBoxTest, ArrangedButtonsEndTenPixelsFromTheRightEdge) {
  Answer(
      [](TluDynaMess* box) {
        const Integer cancel = NeededWidth(box, u"&Cancel it");
        const Integer no = NeededWidth(box, u"&No");
        const Integer yes = NeededWidth(box, u"&Yes, &really");
        EXPECT_EQ(box->Button3->BoundsRect(), Bounds(390 - cancel, 246, cancel, 24));
        EXPECT_EQ(box->MMButton1->BoundsRect(), Bounds(390 - cancel - 10 - no, 246, no, 24));
        EXPECT_EQ(box->Button2->BoundsRect(), Bounds(390 - cancel - 10 - no - 10 - yes, 246, yes, 24));
        // Makes sure that the widths really depend on the captions; a constant width would satisfy
        // the sums above as well.
        EXPECT_GT(yes, no);
      },
      [](TluDynaMess* box) { Press(box->MMButton1); });
  EXPECT_EQ(AskYesNoCancel(mkConfirmation, u"Text", "", u"&Yes, &really", u"&No", u"&Cancel it"), 7);

  // Without Cancel the No button takes the rightmost place.
  Answer(
      [](TluDynaMess* box) {
        const Integer no = NeededWidth(box, u"N");
        EXPECT_EQ(box->MMButton1->Left(), 390 - no);
        // Compares the right edge of Yes with the left edge of No, less the gap of 10; no third
        // place is kept free for the hidden Cancel.
        EXPECT_EQ(box->Button2->Left() + box->Button2->Width(), 390 - no - 10);
      },
      [](TluDynaMess* box) { Press(box->Button2); });
  EXPECT_EQ(AskQuestion(mkConfirmation, u"Text", "", u"Y", u"N"), 6);
}

// When the wanted widths exceed the row, the box stays 400 wide and the buttons shrink instead,
// with their captions shortened to match.
TEST_F(MessageBoxTest, ARowTooWideForTheBoxSharesItsWidthAndCutsTheCaptions) {
  const WideString longCaption = u"&A caption far too long for any button of this box";
  Answer(
      [&](TluDynaMess* box) {
        EXPECT_EQ(box->ClientWidth(), 400);
        TplixButton* row[] = {box->Button2, box->MMButton1, box->Button3};
        for (TplixButton* b : row) {
          EXPECT_GE(b->Left(), 10) << b->Name();
          EXPECT_LE(b->Left() + b->Width(), 390) << b->Name();
          // The row runs from 10 to 390, which is 380 pixels; less two gaps of 10 that leaves 360,
          // or 120 for each of three buttons.
          EXPECT_GE(b->Width(), (380 - 20) / 3) << b->Name();
          // Measures the caption as it now stands, so a shortened text still has to fit with its
          // blanks and margin.
          EXPECT_LE(NeededWidth(box, b->Caption()), b->Width()) << b->Name();
        }
        EXPECT_EQ(box->Button3->Left() + box->Button3->Width(), 390);
        EXPECT_EQ(box->Button2->Left(), 10);
        EXPECT_EQ(box->MMButton1->Caption(), u"&No");  // a short caption stays whole
        // A cut caption ends in the single ellipsis character, and its start, accelerator mark
        // included, is kept.
        EXPECT_EQ(box->Button2->Caption().back(), u'\u2026');
        EXPECT_EQ(box->Button2->Caption().substr(0, 6), u"&A cap");
      },
      [](TluDynaMess* box) { Press(box->Button3); });
  EXPECT_EQ(AskYesNoCancel(mkConfirmation, u"Text", "", longCaption, u"&No", longCaption), 2);
}

TEST_F(MessageBoxTest, TheOnceRoutinesRememberTheTick) {
  // Switched off: 6 at once, nothing shown.
  bool showAgain = false;
  // No answer is queued for these two calls, since neither may open a box. Both give 6, the
  // question too, so a caller goes on as if Yes had been pressed.
  EXPECT_EQ(ShowMessageBoxOnce(showAgain, mkInformation, u"Text", ""), 6);
  EXPECT_EQ(AskQuestionOnce(showAgain, mkConfirmation, u"Text", "", u"Y", u"N"), 6);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  EXPECT_FALSE(showAgain);

  // Ticked and answered No: 7, and the question is switched off.
  showAgain = true;
  Answer(
      [](TluDynaMess* box) {
        EXPECT_EQ(box->cbdaa->Caption(), u"Don't show this again.");
        EXPECT_FALSE(box->cbdaa->Checked());
      },
      [](TluDynaMess* box) {
        // The tick has to come before the button, because pressing the button ends the box. It
        // counts with No just as with Yes.
        Press(box->cbdaa);
        Press(box->MMButton1);
      });
  EXPECT_EQ(AskQuestionOnce(showAgain, mkConfirmation, u"Text", "", u"Y", u"N"), 7);
  EXPECT_FALSE(showAgain);

  // Not ticked: it will show again.
  showAgain = true;
  // Without an inspecting function the callback goes straight to the press.
  Answer(nullptr, [](TluDynaMess* box) { Press(box->Button2); });
  EXPECT_EQ(ShowMessageBoxOnce(showAgain, mkInformation, u"Text", ""), 6);
  EXPECT_TRUE(showAgain);

  // The minimise question starts from the flag and always shows.
  for (bool start : {true, false}) {
    SCOPED_TRACE(start);
    // The routine writes its result into this copy, so start keeps the first value for the
    // comparison at the end.
    bool always = start;
    Answer(
        [&](TluDynaMess* box) {
          EXPECT_EQ(box->cbdaa->Caption(), u"Always Minimise Vellumix");
          EXPECT_EQ(box->cbdaa->Checked(), start);
          EXPECT_TRUE(box->cbdaa->Visible());
        },
        [](TluDynaMess* box) {
          // One click toggles the box: a start of true ends as false and a start of false as true,
          // hence the expected !start.
          Press(box->cbdaa);
          Press(box->Button2);
        });
    EXPECT_EQ(AskMinimiseQuestion(always, mkConfirmation, u"Minimise?", "", u"&Minimise", u"&Close"), 6);
    EXPECT_EQ(always, !start);
  }
}

// Puts a small shell script in the place of the viewer and reads back the arguments it was started
// with.
TEST_F(MessageBoxTest, TheHelpButtonStartsTheHelpViewerWithTheTopic) {
  // The viewer is looked for in a Help folder beside the running program, here the test program
  // itself.
  const std::filesystem::path viewer = HelpViewerFileName();
  EXPECT_EQ(viewer.parent_path().filename(), "Help");
  EXPECT_EQ(viewer.parent_path().parent_path(), std::filesystem::path(ParamStr(0)).parent_path());
  TTestFolder folder;
  const std::string out = folder / "topic";
  // Created without an owner and never shown; the handler needs just the topic.
  TluDynaMess box(nullptr);
  box.HelpTopic = "Getting Started";
  // Missing: nothing happens.
  ASSERT_FALSE(std::filesystem::exists(viewer));
  box.MMButton4Click(&box);

  // The script prints the number of its arguments and the first one. It writes to a second name
  // and renames it when done, so the loop below cannot read a half-written answer.
  std::filesystem::create_directories(viewer.parent_path());
  WriteFileContent(viewer.string(), "#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" > '" + out + ".part'\nmv '" + out +
                                        ".part' '" + out + "'\n");
  // Without the right to execute, the script could not be started.
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  box.MMButton4Click(&box);
  std::string written;
  // The viewer runs on its own, so the test looks for its answer every 10 ms, at most 1000 times,
  // which is about ten seconds.
  for (int i = 0; i < 1000 && written.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    written = FileContent(out);
  }
  // The folder must go again, or the check that no viewer exists would fail on the next run.
  std::filesystem::remove_all(viewer.parent_path());
  // The blank in the topic is the point: one argument gives "1|Getting Started|", while a split
  // one would give "2|Getting|".
  EXPECT_EQ(written, "1|Getting Started|");
}

TEST_F(MessageBoxTest, ScreenshotsOfTheFourKindsDarkAndLight) {
  // VX_SCREENSHOTS chooses where the pictures are kept; without it they go to a folder under the
  // temporary directory.
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path folder =
      dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "controls-screenshots";
  std::filesystem::create_directories(folder);
  // Indexed by the kind, so the order has to be that of the values 0 to 3.
  const char* names[] = {"warning", "error", "information", "confirmation"};
  for (bool dark : {false, true}) {
    SetThemeColor(dark ? RGB(49, 48, 58) : Grey(229));
    for (TMessageKind kind = 0; kind < 4; ++kind) {
      const std::filesystem::path file =
          folder / ("message_box_" + std::string(names[kind]) + (dark ? "_dark" : "_light") + ".png");
      Answer(
          [&](TluDynaMess* box) {
            // AskYesNo does not show the check box, so it is switched on by hand to have it in one
            // of the pictures.
            if (kind == mkWarning) box->cbdaa->SetVisible(true);
            EXPECT_TRUE(VclTest::GrabPng(box, file.string()));
            TBitmap shot;
            ASSERT_TRUE(VclTest::Grab(box, shot));
            // A spot that stays bare: right of the check box, below the message area and above the
            // buttons.
            EXPECT_EQ(shot.Canvas()->Pixel(200, 235), ThemeBtnFace);
          },
          [](TluDynaMess* box) { Press(box->Button2); });
      const WideString text = u"The folder \"Projects & Plans\" holds 12 documents. Deleting it moves them to the "
                              u"Deleted Items folder, from where they can be restored.";
      // The confirmation picture gets the row of three arranged buttons, the other kinds the fixed
      // pair.
      if (kind == mkConfirmation)
        AskYesNoCancel(kind, text, "", u"&Delete", u"&Keep", u"&Cancel");
      else
        AskYesNo(kind, text, "");
      // A rough guard against a blank or broken picture; the painting itself is left to the eye.
      EXPECT_GT(std::filesystem::file_size(file), 2000u);
    }
  }
  // A message longer than its area, and captions too long for the row.
  SetThemeColor(Grey(229));
  WideString text;
  for (int i = 0; i < 30; ++i) text += u"a rather long message ";
  const std::filesystem::path file = folder / "message_box_long_texts.png";
  Answer([&](TluDynaMess* box) { EXPECT_TRUE(VclTest::GrabPng(box, file.string())); },
         [](TluDynaMess* box) { Press(box->Button2); });
  AskYesNoCancel(mkInformation, text, "", u"&Save the document under its new name", u"&Discard all changes",
                 u"&Cancel");
}

// The program shows its boxes with the pack hooks in place and the grey
// theme current, as its start-up leaves them.
class GreyThemeMessageBoxTest : public MessageBoxTest {
protected:
  // Theme and hooks are global, so they are reset here, before the base class takes down its part;
  // otherwise later tests would paint through the grey theme.
  void TearDown() override {
    TBXSetTheme("Default");
    SpTBXHooks() = {};
    SetArrowBarHooks({});
    MessageBoxTest::TearDown();
  }
};

// Compares single pixels of the No button and of the ticked check box with the theme's colours,
// for a light, a dark and the plain system base colour.
TEST_F(GreyThemeMessageBoxTest, ButtonsAndCheckBoxPaintThroughTheGreyTheme) {
  const std::filesystem::path folder = ShotFolder();
  struct Shot {
    TColor Base;
    const char* File;
  };
  for (Shot shot : {Shot{Grey(229), "message_box_grey_theme_light.png"},
                    Shot{RGB(49, 48, 58), "message_box_grey_theme_dark.png"},
                    Shot{clBtnFace, "message_box_grey_theme_plain.png"}}) {
    // Has to run before the box is shown and painted; it picks theme and palette from the base
    // colour.
    SelectStartupToolbarTheme(shot.Base);
    const std::filesystem::path file = folder / shot.File;
    Answer(
        [&](TluDynaMess* box) {
          // AskYesNo leaves the check box hidden and empty, so it is shown and ticked here to have
          // its mark painted.
          box->cbdaa->SetVisible(true);
          box->cbdaa->SetChecked(true);
          EXPECT_TRUE(VclTest::GrabPng(box, file.string()));
          TBitmap picture;
          ASSERT_TRUE(VclTest::Grab(box, picture));
          TCanvas* c = picture.Canvas();
          // The No button (218, 246, 80 x 24, not the default one).
          const Integer x = box->MMButton1->Left() + 40, top = box->MMButton1->Top();
          // The glyph's rectangle is relative to the check box; adding the control's place turns
          // it into a position in the picture of the whole box.
          const TRect glyph = box->cbdaa->GlyphRect();
          const TPoint box0 = {box->cbdaa->Left() + glyph.Left, box->cbdaa->Top() + glyph.Top};
          if (shot.Base == clBtnFace) {
            // The plain palette takes the plain look in palette colours: a
            // raised frame on the flat face, a sunken box.
            EXPECT_EQ(c->Pixel(x, top), ColorToRGB(ThemeBtnHighlight));
            // The button is 24 high, so top + 23 is its last row.
            EXPECT_EQ(c->Pixel(x, top + 23), ColorToRGB(Theme3DDkShadow));
            EXPECT_EQ(c->Pixel(x, top + 12), ColorToRGB(ThemeBtnFace));
            EXPECT_EQ(c->Pixel(box0.X, box0.Y + 6), ColorToRGB(ThemeBtnShadow));
            // Leaves the inspection only; the press that ends the box still follows.
            return;
          }
          // Through the theme: an outline in ThemeBtnShadow around the face
          // gradient from ThemeBtnHighlight down to ThemeBtnFaceDark.
          TColor top_colour, bottom_colour;
          // Gives back the two ends of the gradient, which are compared with the first and last
          // rows inside the outline.
          PlixFaceColors(false, false, top_colour, bottom_colour);
          EXPECT_EQ(c->Pixel(x, top), ColorToRGB(ThemeBtnShadow));
          EXPECT_EQ(c->Pixel(x, top + 23), ColorToRGB(ThemeBtnShadow));
          // (A gradient's rows are sampled at their middles.)
          auto near = [](TColor A, TColor B) {
            // Takes the three colour channels one at a time and allows a difference of 4 in each:
            // 229 against 225 passes, 229 against 224 does not.
            for (Integer shift : {0, 8, 16})
              if (std::abs(Integer((A >> shift) & 0xFF) - Integer((ColorToRGB(B) >> shift) & 0xFF)) > 4) return false;
            return true;
          };
          EXPECT_TRUE(near(c->Pixel(x, top + 1), top_colour));
          EXPECT_TRUE(near(c->Pixel(x, top + 22), bottom_colour));
          // The grey theme's check box: a ThemeBtnShadow frame around the
          // window colour, with the mark in ThemeWindowText.
          EXPECT_EQ(c->Pixel(box0.X, box0.Y + 6), ColorToRGB(ThemeBtnShadow));
          EXPECT_EQ(c->Pixel(box0.X + 1, box0.Y + 1), ColorToRGB(ThemeWindow));
          // A pixel just left of and below the centre, where the tick has its bend. For a glyph of
          // 13 by 13 it is at (5, 7).
          const Integer mx = box0.X + glyph.Width() / 2 - 1, my = box0.Y + glyph.Height() / 2 + 1;
          EXPECT_EQ(c->Pixel(mx, my), ColorToRGB(ThemeWindowText));
        },
        [](TluDynaMess* box) { Press(box->Button2); });
    EXPECT_EQ(AskYesNo(mkConfirmation, u"Save the changes to \"Projects & Plans\" before closing?", ""), mrYes);
    EXPECT_GT(std::filesystem::file_size(file), 2000u);
  }
}

}  // namespace
