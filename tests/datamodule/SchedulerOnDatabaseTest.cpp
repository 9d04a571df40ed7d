// The scheduler control over the data module's calendar store on a real
// database: an event made by dragging over the cells and Enter, moved and
// resized with the mouse, written to DayViewEvents by the store's handlers,
// and found in the view again after the database was closed and reopened.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CalendarTestSupport.h"
#include "DataModuleTestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/TestSupport.h"

namespace {

const TDateTime Tuesday = EncodeDate(2026, 3, 3);
constexpr double Tolerance = 1.0 / (24 * 60 * 60);

// Sets the subject and the kind, as the calendar's editor does, and saves.
class TSavingEditor : public TcxSchedulerEventEditor {
public:
  explicit TSavingEditor(TSchedulerEvent& Event) : FEvent(Event) {}
  Integer ShowModal() override {
    FEvent.Subject = u"Budget review";
    FEvent.RecType = CalendarEventKind;
    return mrOk;
  }
  bool Modified() const override { return true; }

private:
  TSchedulerEvent& FEvent;
};

class SchedulerOnDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (DefaultsTemplate().empty()) GTEST_SKIP() << "the build made no template of new databases";
    VclTest::Begin();
    File = under.CopyOfTemplate("scheduler.vxm");
    under.ConnectWithoutActivation(File);
    under.SignInAsAdministrator();
    Dm().LinkServices = &Links;
    Dm().CalendarWindows = &Windows;
    Dm().LoadCalendarEvents();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(0, 0, 700, 600);
    S = new TcxScheduler(Form.get());
    S->SetParent(Form.get());
    S->SetBounds(0, 0, 680, 580);
    S->SetStorage(&Dm().SchedulerDBStorage());
    S->SetEventEditorClass([](TSchedulerEvent& E, Integer, bool) { return std::make_unique<TSavingEditor>(E); });
    S->GoToDate(Tuesday, vmDay);
    S->ViewDay().TopRow = 16;
    Form->Show();
    VclTest::RunPostedMessages();
  }
  void TearDown() override {
    if (!Form) return;
    Form.reset();
    VclTest::RunPostedMessages();
    VclTest::End();
    Dm().LinkServices = nullptr;
    Dm().CalendarWindows = nullptr;
    Disconnect(Dm());
  }
  Tdm& Dm() { return under.Dm; }
  static TPoint Middle(const TRect& R) { return {R.Left + R.Width() / 2, R.Top + R.Height() / 2}; }
  // The stored row's start and end, by subject.
  bool StoredTimes(TDateTime& Start, TDateTime& Finish, Integer& Rows) {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT StartDate, EndDate FROM DayViewEvents WHERE Subject = 'Budget review';");
    query.Open();
    Rows = 0;
    for (; !query.GetEof(); query.Next()) {
      Start = query.GetDateTime("StartDate");
      Finish = query.GetDateTime("EndDate");
      ++Rows;
    }
    return Rows == 1;
  }

  TDataModuleUnderTest under;
  WideString File;
  THomeOnlyLinkServices Links;
  TRecordingCalendarWindows Windows;
  std::unique_ptr<TForm> Form;
  TcxScheduler* S = nullptr;
};

TEST_F(SchedulerOnDatabaseTest, AnEventMadeMovedAndResizedComesBackAfterAReopen) {
  // Dragged over 9:00 to 10:00 and Enter: a new event through the editor.
  const TRect nine = S->CellRect(Tuesday + 9.0 / 24);
  const TRect ten = S->CellRect(Tuesday + 10.0 / 24);
  ASSERT_GT(nine.Height(), 0);
  VclTest::Drag(S, Middle(nine), S, Middle(ten));
  VclTest::Key(S, VK_RETURN);
  TDateTime start = 0, finish = 0;
  Integer rows = 0;
  ASSERT_TRUE(StoredTimes(start, finish, rows)) << rows << " rows";
  EXPECT_NEAR(start, Tuesday + 9.0 / 24, Tolerance);
  EXPECT_NEAR(finish, Tuesday + 10.5 / 24, Tolerance);

  // Moved by an hour and a half, then its end pulled to 12:30.
  ASSERT_EQ(S->VisibleEvents().size(), 1u);
  TSchedulerEvent* e = S->VisibleEvents().front();
  const TRect at = S->EventRect(*e);
  const TRect later = S->CellRect(Tuesday + 10.5 / 24);
  VclTest::Drag(S, {Middle(at).X, Middle(nine).Y}, S, Middle(later));
  ASSERT_TRUE(StoredTimes(start, finish, rows));
  EXPECT_NEAR(start, Tuesday + 10.5 / 24, Tolerance);
  EXPECT_NEAR(finish, Tuesday + 12.0 / 24, Tolerance);
  const TRect moved = S->EventRect(*S->VisibleEvents().front());
  const TRect end = S->CellRect(Tuesday + 12.0 / 24);
  VclTest::Drag(S, {Middle(moved).X, moved.Bottom - 2}, S, Middle(end));
  ASSERT_TRUE(StoredTimes(start, finish, rows));
  EXPECT_NEAR(finish, Tuesday + 12.5 / 24, Tolerance);

  // Closed and opened again: the view finds it where it was left.
  Disconnect(Dm());
  Dm().SchedulerDBStorage().Clear();
  S->FullRefresh();
  EXPECT_TRUE(S->VisibleEvents().empty());
  under.ConnectWithoutActivation(File);
  Dm().LoadCalendarEvents();
  S->FullRefresh();
  ASSERT_EQ(S->VisibleEvents().size(), 1u);
  const TSchedulerEvent& back = *S->VisibleEvents().front();
  EXPECT_EQ(back.Subject, u"Budget review");
  EXPECT_EQ(back.RecType, CalendarEventKind);
  EXPECT_NEAR(back.StartDate, Tuesday + 10.5 / 24, Tolerance);
  EXPECT_NEAR(back.EndDate, Tuesday + 12.5 / 24, Tolerance);
  const TcxSchedulerHitTest hit = S->HitTest(Middle(S->CellRect(Tuesday + 11.0 / 24)).X,
                                             Middle(S->CellRect(Tuesday + 11.0 / 24)).Y);
  EXPECT_EQ(hit.Kind, shkEvent);
}

}  // namespace
