// The calendar window as the resource editor sees it: after a save that
// keeps a resource in the calendar, the editor renames and recolours the
// resource's column, applies the users' working hours again and refreshes
// the layout and the record panel. The record panel holds this view while
// the window exists.
#include <memory>

#include "datamodule/uDM.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "sections/calendar/CalendarRecordPanel.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/records/uResourceItemEditor2Form.h"

namespace {

class TCalendarResourceView : public TResourceCalendarView {
public:
  explicit TCalendarResourceView(TCalendarForm& AForm) : Form(AForm) { ResourceCalendarView = this; }
  ~TCalendarResourceView() override {
    if (ResourceCalendarView == this) ResourceCalendarView = nullptr;
  }
  TCalendarResourceView(const TCalendarResourceView&) = delete;
  TCalendarResourceView& operator=(const TCalendarResourceView&) = delete;

  void UpdateResource(const WideString& ResourceID, const WideString& Caption, Integer Color) override {
    if (dm == nullptr) return;
    TSchedulerDBStorage& store = dm->SchedulerDBStorage();
    for (Integer i = 0; i < store.ResourceCount(); ++i)
      if (store.Resources(i).ResourceID == ResourceID) {
        store.Resources(i).Name = Caption;
        store.Resources(i).Color = Color;
      }
    Form.cxScheduler1->LayoutChanged();
  }
  void ApplyUserWorkHours() override { Form.ApplyUserWorkHours(); }
  void RefreshLayout() override { Form.cxScheduler1->LayoutChanged(); }
  void UpdateRecordTabs() override { Form.UpdateRecordTabs(); }

private:
  TCalendarForm& Form;
};

}  // namespace

std::unique_ptr<TResourceCalendarView> NewCalendarResourceView(TCalendarForm& Form) {
  return std::make_unique<TCalendarResourceView>(Form);
}

TCalendarRecordPanel::~TCalendarRecordPanel() = default;
