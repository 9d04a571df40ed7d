// The "Mail Progress" window: its shape, clock, bar, Cancel and saved
// place, a screenshot, and a check that drives it on a real database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "MailTestSupport.h"
#include "NetTestSupport.h"
#include "controls/plixRegistry.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Kernel.h"
#include "sections/mail/MailProgressForm.h"
#include "sections/mail/MailThreads.h"

namespace {

// Milliseconds handed to the code under test in place of the system clock. It is shared by the
// whole file and the fixture does not reset it, so a test that depends on elapsed time must set it
// before opening the window.
Cardinal FakeTick = 0;
Cardinal FakeTickCount() { return FakeTick; }

// The data module is a member, so it exists before the constructor body installs the fake clock
// and outlives the destructor body. Dm is declared after Mail because it binds to a part of it.
class MailProgressFormTest : public ::testing::Test {
protected:
  MailProgressFormTest() { SetTickCountSource(&FakeTickCount); }
  ~MailProgressFormTest() override {
    // A test may end with its window still open, as the first one does; it has to go while the
    // data module it was opened with is still alive.
    if (MailProgressForm != nullptr) delete MailProgressForm;
    SetTickCountSource(nullptr);
  }
  mailtest::TMailDataModule Mail;
  Tdm& Dm = Mail.Dm;
};

TEST_F(MailProgressFormTest, ShapeClockBarAndCancel) {
  // The argument is in milliseconds: 3600000 + 120000 + 3000 gives 1 hour, 2 minutes and 3
  // seconds.
  EXPECT_EQ(MailProgressElapsedText(3723000), u"1 hrs 2 mins 3 seconds");
  EXPECT_EQ(MailProgressElapsedText(0), u"0 hrs 0 mins 0 seconds");
  FakeTick = 5000;
  // Raised beforehand so that finding it false after the window opens proves that opening cleared
  // it.
  Dm.MailCancel = true;
  ShowMailProgress(Dm, true);
  ASSERT_NE(MailProgressForm, nullptr);
  TMailProgressForm& form = *MailProgressForm;
  EXPECT_FALSE(Dm.MailCancel) << "a new window clears the cancel flag";
  EXPECT_EQ(form.ClientWidth(), 326);
  EXPECT_EQ(form.ClientHeight(), 93);
  EXPECT_EQ(form.BorderStyle(), bsNone);
  EXPECT_EQ(form.FormStyle(), fsStayOnTop);
  EXPECT_EQ(form.Caption(), u"Mail Progress");
  EXPECT_EQ(form.lblServer->Caption(), u"Mail Server");
  EXPECT_EQ(form.lblStatus->Caption(), u"Preparing....");
  EXPECT_EQ(form.lblTime->Caption(), u"Unknown");
  // The window opened at tick 5000, so the elapsed time is 3723000. Counting from zero instead
  // would show 8 seconds rather than 3.
  FakeTick = 5000 + 3723000;
  // Calling the handler directly refreshes the label without waiting for a real timer interval.
  form.Timer1->OnTimer(form.Timer1);
  EXPECT_EQ(form.lblTime->Caption(), u"1 hrs 2 mins 3 seconds");

  UpdateMailProgress(Dm, u"Receiving message 1 of 4", 4, 1, u"Account A");
  EXPECT_EQ(form.ProgressBar->Max(), 4);
  EXPECT_EQ(form.ProgressBar->Position(), 1);
  EXPECT_EQ(form.lblServer->Caption(), u"Account A");
  // A maximum of 0 and a position of -1 leave the bar at 4 and 1, while both texts are still
  // replaced.
  UpdateMailProgress(Dm, u"Connecting....", 0, -1, u"");
  EXPECT_EQ(form.ProgressBar->Max(), 4) << "0 leaves the bar";
  EXPECT_EQ(form.ProgressBar->Position(), 1);
  EXPECT_EQ(form.lblStatus->Caption(), u"Connecting....");
  EXPECT_EQ(form.lblServer->Caption(), u"") << "an empty server text empties it";

  // Gives the screenshot a half-filled bar, and sets the status text that must survive the update
  // sent after Cancel.
  UpdateMailProgress(Dm, u"Receiving message 2 of 4", 4, 2, u"Account A");
  const char* dir = std::getenv("VX_SCREENSHOTS");
  // Without VX_SCREENSHOTS the test fails and stops here, so the Cancel checks below do not run.
  ASSERT_NE(dir, nullptr);
  std::filesystem::create_directories(dir);
  const std::string png = std::string(dir) + "/MailProgressForm.png";
  ASSERT_TRUE(CaptureWindowToFile(&form, png));
  EXPECT_GT(std::filesystem::file_size(png), 500u);

  form.btnCancel->Click();
  EXPECT_TRUE(Dm.MailCancel);
  EXPECT_FALSE(form.btnCancel->Enabled());
  EXPECT_EQ(form.btnCancel->Caption(), u"Stopping...");
  UpdateMailProgress(Dm, u"Receiving message 3 of 4", 4, 3, u"Account A");
  EXPECT_EQ(form.lblStatus->Caption(), u"Receiving message 2 of 4") << "updates after Cancel are ignored";
}

TEST_F(MailProgressFormTest, ThePlaceIsKeptAndANegativeOneOpensAtZero) {
  ShowMailProgress(Dm, true);
  MailProgressForm->SetBounds(40, 30, MailProgressForm->Width(), MailProgressForm->Height());
  CloseMailProgress();
  // Posted messages are run before the pointer is checked, so that a close finishing through the
  // queue is complete.
  VclTest::RunPostedMessages();
  EXPECT_EQ(MailProgressForm, nullptr);
  EXPECT_TRUE(Dm.MailCancel) << "every close stops the threads";
  {
    TplixRegistry settings(Dm.Folders().SettingsFileName());
    // The key is opened without permission to create it, so this succeeds only if closing the
    // window has stored it.
    ASSERT_TRUE(settings.OpenKey("MailProgress", false));
    EXPECT_EQ(settings.ReadInteger("Left"), 40);
    EXPECT_EQ(settings.ReadInteger("Top"), 30);
    settings.CloseKey();
  }
  {
    TplixRegistry settings(Dm.Folders().SettingsFileName());
    ASSERT_TRUE(settings.OpenKey("MailProgress", true));
    // Only Top is negative: it opens at 0, while the valid Left of 60 is used unchanged.
    settings.WriteInteger("Top", -25);
    settings.WriteInteger("Left", 60);
    settings.CloseKey();
  }
  ShowMailProgress(Dm, true);
  EXPECT_EQ(MailProgressForm->Top(), 0);
  EXPECT_EQ(MailProgressForm->Left(), 60);
}

TEST_F(MailProgressFormTest, TheProgramsDataModuleOpensItForACheck) {
  // The data module takes the section's threads and window at its making
  // (the program's own, whose "Check All Accounts For New Messages" the
  // MiniBar runs).
  ASSERT_NE(Dm.MailThreads, nullptr) << "the section registers its threads at start";
  std::unique_ptr<TMailProgressWindow> own = Dm.MailThreads->CreateProgressWindow(Dm);
  ASSERT_NE(own, nullptr);
  // Dm gets a plain pointer and the test keeps ownership through own.
  Dm.MailProgress = own.get();
  const nettest::TMailServers& servers = nettest::TMailServers::Get();
  const nettest::TAccount user = servers.Account("progpop");
  TMailAccItemData a = Mail.Account(u"Window check", 0, UTF8Decode(servers.Host()));
  a.POP3port = servers.Port("POP3_PORT");
  a.POP3username = UTF8Decode(user.User);
  a.POP3password = UTF8Decode(user.Password);
  a.KeepOnServer = true;
  Mail.Insert(a);
  // The MiniBar's "Check All Accounts For New Messages" finds the action by
  // its name and runs it.
  TBasicAction* check = Dm.FindAction(u"actStartCheckingMails");
  ASSERT_NE(check, nullptr);
  check->Update();
  check->Execute();
  ASSERT_NE(MailProgressForm, nullptr) << "the check opens the window";
  EXPECT_EQ(MailProgressForm->lblStatus->Caption(), u"Starting Connection to Mail Server....");
  // Nobody clicks Cancel here, so the flag turns true through the window closing; waiting for
  // MailReceiving as well ensures that the receiving has ended.
  ASSERT_TRUE(Mail.RunUntil([&] { return Dm.MailCancel && !Dm.MailReceiving; }));
  VclTest::RunPostedMessages();
  EXPECT_EQ(MailProgressForm, nullptr) << "its end closes it";
  // Restores the fixture's progress object before own is destroyed at the end of the body, since
  // Dm lives on until the fixture is torn down.
  Dm.MailProgress = &Mail.Progress;
}

}  // namespace
