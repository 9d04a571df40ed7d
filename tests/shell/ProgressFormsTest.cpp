/*
 * Drives the shell's three progress windows and its password prompt through their whole life on
 * screen. Each progress window is handled through a small window object, whose Show creates a form
 * that a global pointer leads to; closing sets that pointer back to null, so a reference taken to
 * the form is good only until then. Before a picture is taken, the posted messages are run and the
 * captions are checked for clipping and overlap. The password prompt is a plain modal form,
 * answered by a handler that is set up before it is shown.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/DBProgressForm.h"
#include "shell/DBopenProgressForm.h"
#include "shell/PasswdForm.h"
#include "shell/ProgressIndicator.h"
#include "tests/support/CaptionFit.h"

namespace {

class ProgressFormsTest : public ShellTest {};

TEST_F(ProgressFormsTest, TheOpenWindowStepsItsBarAndFreesItselfOnClose) {
  TDBopenProgressWindow window;
  window.Show(u"Opening ... Vellumix.vxm", 78, 0);
  ASSERT_NE(DBopenProgressForm, nullptr);
  TDBopenProgressForm& form = *DBopenProgressForm;
  EXPECT_EQ(form.Caption(), u"Vellumix Open Database");
  EXPECT_EQ(form.ClientWidth(), 439);
  EXPECT_EQ(form.ClientHeight(), 81);
  EXPECT_EQ(form.Label3->Caption(), u"Opening ... Vellumix.vxm");
  EXPECT_EQ(form.Label2->Caption(), u"Opening.....");
  EXPECT_EQ(form.ProgressBar->Max(), 78);
  window.Step(u"Activating Folders...");
  window.Step(WideString());
  EXPECT_EQ(form.ProgressBar->Position(), 2);
  // The steps leave Label3 empty, unlike Label2, which keeps its last text.
  EXPECT_EQ(form.Label3->Caption(), u"");
  // A step without text keeps the last text.
  EXPECT_EQ(form.Label2->Caption(), u"Activating Folders...");
  // The file name is put back so that the fit checks and the picture see the label filled.
  form.Label3->SetCaption(u"Opening ... Vellumix.vxm");
  VclTest::RunPostedMessages();
  EXPECT_EQ(caption_fit::Clipped(&form), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile("DBopenProgressForm.png")));
  window.Close();
  // The pointer is null as soon as Close returns, before any posted message has run.
  EXPECT_EQ(DBopenProgressForm, nullptr);
  VclTest::RunPostedMessages();
  // The next open makes a new window.
  window.Show(u"Opening ... other.vxm", 78, 0);
  ASSERT_NE(DBopenProgressForm, nullptr);
  // The first window had reached 2, so 0 shows that the count does not carry over.
  EXPECT_EQ(DBopenProgressForm->ProgressBar->Position(), 0);
  window.Close();
}

TEST_F(ProgressFormsTest, TheEngineWindowCountsItsDurationFromItsShow) {
  struct TCase {
    Cardinal Seconds;
    const char16_t* Text;
  };
  // 3725 is 1 * 3600 + 2 * 60 + 5. 90061 is 25 * 3600 + 60 + 1, and its hours run on past 24
  // instead of turning into days.
  for (const TCase& c : {TCase{0, u"0 hrs 0 mins 0 seconds"}, TCase{59, u"0 hrs 0 mins 59 seconds"},
                         TCase{3725, u"1 hrs 2 mins 5 seconds"}, TCase{90061, u"25 hrs 1 mins 1 seconds"}})
    EXPECT_EQ(DurationCaption(c.Seconds), c.Text) << c.Seconds;

  TDBProgressWindow window;
  window.Show(0);
  ASSERT_NE(DBProgressForm, nullptr);
  TDBProgressForm& form = *DBProgressForm;
  EXPECT_EQ(form.Caption(), u"Vellumix Progress");
  // The label's text before any time has passed, shorter than what DurationCaption gives for 0.
  EXPECT_EQ(form.LabelDuration->Caption(), u"0 seconds");
  // The test clock counts in milliseconds and is moved on by hand, so nothing waits for an hour.
  VclTest::AdvanceClock(3725 * 1000);
  EXPECT_EQ(form.LabelDuration->Caption(), u"1 hrs 2 mins 5 seconds");
  window.SetPosition(40);
  EXPECT_EQ(form.ProgressBar->Position(), 40);
  VclTest::RunPostedMessages();
  EXPECT_EQ(caption_fit::Clipped(&form), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile("DBProgressForm.png")));
  window.Close();
  EXPECT_EQ(DBProgressForm, nullptr);
}

TEST_F(ProgressFormsTest, TheCopyWindowsCancelIsAskedUntilItBecomesClose) {
  TFormProgressWindow window;
  window.Show();
  ASSERT_NE(FormProgress, nullptr);
  TFormProgress& form = *FormProgress;
  EXPECT_EQ(form.Caption(), u"Vellumix Backup Database Progress");
  EXPECT_EQ(form.Memo1->Lines()->Strings(0), u"Vellumix is creating a backup of your database. ");
  EXPECT_NE(form.Memo1->Text().find(u"This process may take a few minutes."), WideString::npos);
  window.SetOverall(3, 33);
  window.SetTableProgress(50);
  window.SetFirstLabel(u"Copying Contacts");
  VclTest::RunPostedMessages();
  EXPECT_EQ(caption_fit::Clipped(&form), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile("FormProgress.png")));
  EXPECT_FALSE(window.Cancelled());
  // Pressed twice before the caller reacts: only the request, twice.
  form.CancelBtnClick(nullptr);
  form.CancelBtnClick(nullptr);
  EXPECT_TRUE(window.Cancelled());
  // A cancel only leaves a request for the caller to read; the same form stays open.
  EXPECT_EQ(FormProgress, &form);
  // From here on the same button closes the form instead of asking for a cancel, so form must not
  // be used after the next click.
  window.CancelBecomesClose();
  EXPECT_EQ(form.CancelBtn->Caption(), u"&Close");
  form.CancelBtnClick(nullptr);
  // The close shows both bars full before the window goes.
  EXPECT_EQ(FormProgress, nullptr);
  // The request read as true above is gone by now, so a caller has to ask for it before the window
  // closes.
  EXPECT_FALSE(window.Cancelled());
}

TEST_F(ProgressFormsTest, ThePasswordPromptHidesWhatIsTypedAndAnswersOkOrCancel) {
  for (const bool ok : {true, false}) {
    TPasswdForm form(Application);
    form.Label3->SetCaption(u"/data/Secret.vxm");
    EXPECT_EQ(form.Caption(), u"Enter Password");
    EXPECT_EQ(form.LuEdit1->PasswordChar(), u'*');
    EXPECT_EQ(form.ClientWidth(), 370);
    // The answer is prepared first because ShowModal does not return until the form is closed.
    VclTest::AnswerModal([&](TCustomForm*) {
      VclTest::TypeText(form.LuEdit1, u"s3cret");
      if (ok) VclTest::GrabPng(&form, ShotFile("PasswdForm.png"));
      VclTest::Click(ok ? form.ButtonOK : form.ButtonCancel, 5, 5);
    });
    EXPECT_EQ(form.ShowModal(), ok ? mrOk : mrCancel);
    // The typed text is still there after Cancel, so only the modal result tells whether it may be
    // used.
    EXPECT_EQ(form.LuEdit1->Text(), u"s3cret");
  }
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
