// The reminder window's base: made by the reminders when reminders fall
// due, shown without taking the focus, its caption and list following the
// reminders, freed when it closes (telling the reminders) and closed when
// no reminder is left. A small window of the test lists the reminders the
// way derived windows do, and its picture is written for a person to look
// at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SchedulerTestSupport.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerReminderForm.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"

namespace {

using sched_test::Day;

std::filesystem::path ShotFolder() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out = dir != nullptr ? std::filesystem::path(dir)
                                                   : std::filesystem::temp_directory_path() / "scheduler-screenshots";
  std::filesystem::create_directories(out);
  return out;
}

std::vector<std::string> gLog;
Integer gAlive = 0;

// A reminder window as derived windows make one: a list of the reminders
// with their due text, and the base's calls written down.
class TListReminderForm : public TcxSchedulerCustomReminderForm {
  VX_CLASS(TListReminderForm, TcxSchedulerCustomReminderForm)
  template <class T>
  using MetaClassFor = TMetaClass;

  explicit TListReminderForm(TSchedulerReminders& R, TDateTime Now) : TcxSchedulerCustomReminderForm(R), FNow(Now) {
    ++gAlive;
    Header = new TLabel(this);
    Header->SetParent(this);
    Header->SetAlign(alTop);
    Header->Font()->SetStyle(TFontStyles{fsBold});
    List = new TListBox(this);
    List->SetParent(this);
    List->SetAlign(alClient);
  }
  ~TListReminderForm() override { --gAlive; }

  TListBox* List = nullptr;
  // Shows the caption the base sets, so that the picture has it.
  TLabel* Header = nullptr;
  using TcxSchedulerCustomReminderForm::CanOpenEvent;
  using TcxSchedulerCustomReminderForm::IsLocked;
  using TcxSchedulerCustomReminderForm::RequestOpen;

protected:
  void FillList() override {
    gLog.push_back("fill " + std::to_string(Reminders().Count()));
    List->Items()->Clear();
    for (Integer i = 0; i < Reminders().Count(); ++i)
      List->Items()->Add(Reminders().Items(i).Event->Subject + u"  \u2013  due in " +
                         Reminders().DueText(Reminders().Items(i), FNow));
  }
  void UpdateDetail() override {
    TcxSchedulerCustomReminderForm::UpdateDetail();
    Header->SetCaption(Caption());
    gLog.push_back("detail " + UTF8Encode(Caption()));
  }

private:
  TDateTime FNow;
};

struct ReminderFormTest : ::testing::Test {
  TSchedulerDBStorage Store;
  TSchedulerReminders& R = Store.Reminders();
  TListReminderForm* Window = nullptr;
  TDateTime Now = Day(2026, 1, 5, 8.5);

  void SetUp() override {
    VclTest::Begin();
    gLog.clear();
    R.OnGetDueText = [](TDateTime Start, TDateTime At) {
      const int minutes = static_cast<int>((Start - At) * 1440 + 0.5);
      return UTF8Decode(minutes > 0 ? std::to_string(minutes) + " mins" : std::string("now"));
    };
    R.WindowFactory = [this](TSchedulerReminders& Of) {
      Window = new TListReminderForm(Of, Now);
      return Window;
    };
    for (const auto& entry : {std::pair{u"Dentist", 9.0}, std::pair{u"Call the bank", 10.5}})
      Store.AddEvent([&](TSchedulerEvent& e) {
        e.Subject = entry.first;
        e.StartDate = Day(2026, 1, 5, entry.second);
        e.EndDate = e.StartDate + 1.0 / 24;
        e.ReminderOn = true;
        e.ReminderDate = Day(2026, 1, 5, 8.5);
      });
  }
  void TearDown() override {
    if (R.Window() != nullptr) delete Window;
    VclTest::RunPostedMessages();
    VclTest::End();
  }
};

TEST_F(ReminderFormTest, TheRemindersMakeShowAndCloseTheirWindow) {
  ASSERT_EQ(R.Check(Now).size(), 2u);
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(R.Window(), Window);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Window->Visible());
  // Shown without taking the focus: the offscreen platform makes every
  // shown window active, so that is not seen here.
  EXPECT_EQ(Window->Caption(), u"2 Reminders");
  EXPECT_EQ(Window->Color(), clBtnFace);
  EXPECT_EQ(Window->List->Items()->Count(), 2);
  EXPECT_EQ(gLog, (std::vector<std::string>{"fill 2", "detail 2 Reminders"}));
  EXPECT_FALSE(Window->CanOpenEvent());
  TSchedulerEvent* opened = nullptr;
  R.OnOpenEvent = [&](TSchedulerDBStorage&, TSchedulerEvent& e) { opened = &e; };
  EXPECT_TRUE(Window->CanOpenEvent());
  Window->RequestOpen(*R.Items(1).Event);
  EXPECT_EQ(opened, R.Items(1).Event);
  EXPECT_FALSE(Window->IsLocked());
  Store.BeginUpdate();
  EXPECT_TRUE(Window->IsLocked());
  Store.EndUpdate();

  VclTest::RunPostedMessages();
  ASSERT_TRUE(VclTest::GrabPng(Window, (ShotFolder() / "reminder-window.png").string()));

  // A dismissed reminder: the list follows.
  gLog.clear();
  R.Dismiss(R.Items(0));
  EXPECT_EQ(Window->Caption(), u"1 Reminder");
  EXPECT_EQ(Window->List->Items()->Count(), 1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"fill 1", "detail 1 Reminder"}));
  // The last one dismissed closes the window, which frees itself.
  R.DismissAll();
  EXPECT_EQ(R.Window(), nullptr);
  VclTest::RunPostedMessages();
  EXPECT_EQ(gAlive, 0);
}

TEST_F(ReminderFormTest, ClosingTheWindowFreesItAndTellsTheReminders) {
  ASSERT_EQ(R.Check(Now).size(), 2u);
  ASSERT_NE(Window, nullptr);
  Window->Close();
  EXPECT_EQ(R.Window(), nullptr);
  VclTest::RunPostedMessages();
  EXPECT_EQ(gAlive, 0);
  EXPECT_EQ(R.Count(), 2) << "the reminders stay";
  // A reminder falling due later makes a new window.
  Window = nullptr;
  Store.AddEvent([&](TSchedulerEvent& e) {
    e.Subject = u"Later";
    e.StartDate = Day(2026, 1, 5, 12);
    e.EndDate = e.StartDate + 1.0 / 24;
    e.ReminderOn = true;
    e.ReminderDate = Day(2026, 1, 5, 11);
  });
  ASSERT_EQ(R.Check(Day(2026, 1, 5, 11)).size(), 1u);
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(Window->Caption(), u"3 Reminders");
}

TEST_F(ReminderFormTest, AWindowOutlivingItsRemindersClosesWithoutThem) {
  gAlive = 0;
  {
    TSchedulerDBStorage other;
    other.Reminders().WindowFactory = R.WindowFactory;
    other.AddEvent([&](TSchedulerEvent& e) {
      e.Subject = u"Gone";
      e.StartDate = Now + 1;
      e.ReminderOn = true;
      e.ReminderDate = Now;
    });
    ASSERT_EQ(other.Reminders().Check(Now).size(), 1u);
    ASSERT_NE(Window, nullptr);
    VclTest::RunPostedMessages();
  }
  // The store went first; the window closed and frees itself.
  Window = nullptr;
  VclTest::RunPostedMessages();
  EXPECT_EQ(gAlive, 0);
}

}  // namespace
