// The full-text progress window and its busy bar, headless.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "controls/PlixControls.h"
#include "controls/uluDynaMess.h"
#include "datamodule/DBFTProgressForm.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"

namespace {

// Begin and End bracket each form test, so a window is built and destroyed while the headless VCL
// is up. The text and bar tests above create no window and use plain TEST.
class DBFTProgressFormTest : public ::testing::Test {
protected:
  void SetUp() override { VclTest::Begin(); }
  void TearDown() override { VclTest::End(); }
};

}  // namespace

TEST(IndexElapsedText, HoursMinutesOfTheHourAndSecondsOfTheMinute) {
  struct TCase {
    Integer Seconds;
    const char16_t* Text;
  };
  // Two rows sit on each side of the minute, at 59 and 60. 3725 is 1 * 3600 + 2 * 60 + 5. 90061 is
  // 25 * 3600 + 60 + 1 and shows that the hours run past 24 instead of turning into days.
  const TCase cases[] = {{0, u"0 hrs 0 mins 0 seconds"},     {59, u"0 hrs 0 mins 59 seconds"},
                         {60, u"0 hrs 1 mins 0 seconds"},     {3599, u"0 hrs 59 mins 59 seconds"},
                         {3725, u"1 hrs 2 mins 5 seconds"},   {90061, u"25 hrs 1 mins 1 seconds"}};
  for (const TCase& c : cases) EXPECT_EQ(IndexElapsedText(c.Seconds), c.Text) << c.Seconds;
}

TEST(BusyBar, TheEdgesGoRoundTheFourPhases) {
  TBusyBarState state;
  struct TStep {
    Integer Phase, Left, Right;
  };
  // Width 64: a step of 4.
  std::vector<TStep> seen;
  // A phase takes 64 / 4 = 16 steps, so a full round takes 64 and ends at index 63. The two
  // further steps show that the next round starts like the first.
  for (Integer i = 0; i < 66; ++i) {
    state.Step(64);
    seen.push_back({state.Phase, state.Left, state.Right});
  }
  EXPECT_EQ(seen[0].Right, 4);
  EXPECT_EQ(seen[15].Phase, 1);  // the right edge reached 64 on the 16th step
  EXPECT_EQ(seen[15].Right, 64);
  EXPECT_EQ(seen[31].Phase, 2);  // the left edge met the right
  EXPECT_EQ(seen[31].Left, 64);
  EXPECT_EQ(seen[47].Phase, 3);
  EXPECT_EQ(seen[47].Left, 0);
  EXPECT_EQ(seen[63].Phase, 0);  // the right edge shrank to 0: round again
  EXPECT_EQ(seen[63].Right, 0);
  EXPECT_EQ(seen[64].Right, 4);
  // In every phase the edges stay ordered and inside the bar, so what is drawn between them has no
  // negative width.
  for (const TStep& s : seen) {
    EXPECT_LE(0, s.Left);
    EXPECT_LE(s.Left, s.Right);
    EXPECT_LE(s.Right, 64);
  }
  // A bar narrower than 16 pixels still moves.
  TBusyBarState narrow;
  // A sixteenth of 10 pixels is 0 in whole numbers, which would leave the bar standing still; the
  // step has to be at least 1.
  narrow.Step(10);
  EXPECT_EQ(narrow.Right, 1);
}

TEST(BusyBar, TheThreadDrawsIntoItsOwnImageUntilItIsStopped) {
  TAnimationThread thread(40, 6, clWhite, clBlue, clSilver, 1);
  TBitmap32 frame;
  EXPECT_FALSE(thread.TakeFrame(frame));
  thread.Start();
  // Polls for at most 2000 sleeps of a millisecond and leaves as soon as five frames exist, so a
  // slow machine gets time and a stuck thread cannot hang the test.
  for (Integer i = 0; i < 2000 && thread.Frames() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(thread.TakeFrame(frame));
  EXPECT_EQ(frame.Width(), 40);
  EXPECT_EQ(frame.Height(), 6);
  thread.Terminate();
  thread.WaitFor();
  // The count is read after WaitFor, because a thread that has only been told to terminate may
  // still finish a frame. From here on it must stand still.
  const Integer frames = thread.Frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(thread.Frames(), frames);
}

TEST_F(DBFTProgressFormTest, TheWindowShowsTheTablesTheStepsAndTheElapsedTime) {
  TDBFTProgressForm form(nullptr);
  Double now = 1000;
  // The form reads its time through this function, so the test moves the clock by changing now. It
  // is set before the window is shown, which makes 1000 the start of the elapsed time.
  form.Seconds = [&] { return now; };
  EXPECT_EQ(form.Caption(), u"Vellumix - Building Search Index");
  EXPECT_EQ(form.LabelTable->Caption(), u"Table");
  EXPECT_EQ(form.LabelMsg->Caption(), u"Indexing.....");
  EXPECT_EQ(form.btnStop->Caption(), u"Stop Indexing");
  EXPECT_FALSE(form.Visible());

  form.ShowIndexProgress(-1, u"All Tables", 11, false, -1, -1, 0);
  EXPECT_FALSE(form.Visible()) << "nothing unless show is set";
  form.ShowIndexProgress(-1, u"All Tables", 11, true, -1, -1, 0);
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.LabelTable->Caption(), u"All Tables");
  EXPECT_EQ(form.ProgressBar->Max(), 11);
  // An argument of -1 leaves its part as it is. The first argument also picks the label: with an
  // icon index the text goes to LabelTable, with -1 in the next call it goes to LabelMsg.
  form.UpdateIndexProgress(1, u"Section 3 of 11: Contacts", 3, -1, -1, -1);
  EXPECT_EQ(form.TableIcon(), 1);
  EXPECT_EQ(form.LabelTable->Caption(), u"Section 3 of 11: Contacts");
  EXPECT_EQ(form.ProgressBar->Position(), 3);
  form.UpdateIndexProgress(-1, u"Record 2 of 4: Building Search Index", -1, 4, -1, 2);
  EXPECT_EQ(form.LabelMsg->Caption(), u"Record 2 of 4: Building Search Index");
  EXPECT_EQ(form.ProgressBar2->Max(), 4);
  EXPECT_EQ(form.ProgressBar2->Position(), 2);
  form.UpdateIndexProgress(-1, u"x", -1, -1, 0, -1);
  EXPECT_FALSE(form.ProgressBar->Visible()) << "a step count of 0 hides the first bar";

  now += 3725;
  // The timer handler is called by hand, so no real second has to pass: 4725 - 1000 = 3725
  // seconds.
  form.TimerElapsedTimer(nullptr);
  EXPECT_EQ(form.LabelDuration->Caption(), u"1 hrs 2 mins 5 seconds");

  form.StartBusyBar();
  ASSERT_NE(form.BusyBar(), nullptr);
  // Waits for drawn frames first, so that the busy timer's handler has one to bring into the
  // window before the picture is taken.
  for (Integer i = 0; i < 2000 && form.BusyBar()->Frames() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  form.TimerBusyTimer(nullptr);
  VclTest::RunPostedMessages();
  const char* dir = std::getenv("VX_SCREENSHOTS");
  TTestFolder folder("ftsform");
  // VX_SCREENSHOTS names a directory in which the picture is kept; without it the picture goes
  // into the test's own folder.
  const std::filesystem::path shots = dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(folder / "s");
  std::filesystem::create_directories(shots);
  EXPECT_EQ(caption_fit::Clipped(&form), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&form, (shots / "full_text_index_progress.png").string()));

  form.CloseIndexProgress();
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.BusyBar(), nullptr) << "the busy bar ends with the pass";
  EXPECT_EQ(form.ProgressBar->Position(), form.ProgressBar->Max());
}

TEST_F(DBFTProgressFormTest, StopIndexingAsksAndOnlyTheStopButtonSetsTheFlagAndClosesTheWindow) {
  TDBFTProgressForm form(nullptr);
  form.ShowIndexProgress(-1, u"All Tables", 11, true, -1, -1, 0);
  Integer asked = 0;
  bool answer = false;
  // Replaces the question box, so a click does not wait for a modal answer. The lambda holds
  // answer by reference, which lets the second click get another reply than the first.
  form.ConfirmStop = [&] {
    ++asked;
    return answer;
  };
  form.StartBusyBar();
  form.btnStop->Click();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(form.StopFlag());
  EXPECT_TRUE(form.Visible());
  answer = true;
  form.btnStop->Click();
  EXPECT_TRUE(form.StopFlag());
  EXPECT_TRUE(form.StopRequested());
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.BusyBar(), nullptr);
  // Later progress calls find no window.
  form.UpdateIndexProgress(3, u"Section 4 of 11: Calendar", 4, -1, -1, -1);
  EXPECT_NE(form.LabelTable->Caption(), u"Section 4 of 11: Calendar");
}

TEST_F(DBFTProgressFormTest, TheStopQuestionHasItsTextAndButtons) {
  TDBFTProgressForm form(nullptr);
  WideString text;
  std::vector<WideString> captions;
  // The answer is set up before ConfirmStop runs, because that call returns only when the modal
  // box has its result. A failed ASSERT in here leaves just the lambda, not the test.
  VclTest::AnswerModal([&](TCustomForm* box) {
    auto* mess = dynamic_cast<TluDynaMess*>(box);
    ASSERT_NE(mess, nullptr);
    text = mess->MessageLabel->Caption();
    captions = {mess->Button2->Caption(), mess->MMButton1->Caption()};
    // mrNo is the result that means going ahead: ConfirmStop returns true for it. Swapping the
    // results of the two buttons would turn the question round.
    box->SetModalResult(mrNo);
  });
  EXPECT_TRUE(form.ConfirmStop());
  EXPECT_EQ(text,
            u"Are you sure you want to cancel the Indexing of your database? If you cancel this, you will have to "
            u"perform a Full Index at a later time.");
  EXPECT_EQ(captions, (std::vector<WideString>{u"&Cancel", u"&Stop Indexing"}));
}
