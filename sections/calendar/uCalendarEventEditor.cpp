/*
 * Adapts the scheduler's event editor window to the calendar: the constructor sets its captions,
 * and posting an event also updates the section panel. The factory at the end ties each editor it
 * makes to the data module's store.
 */
#include "sections/calendar/uCalendarEventEditor.h"

#include <exception>

#include "datamodule/DataModuleDialogs.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/calendar/cxSchedulerRecurrenceEditor.h"

TCalendarEventEditor::TCalendarEventEditor(TSchedulerEvent& AEvent, TSchedulerDBStorage& AStorage, Tdm& ADm,
                                           Integer AFlagMarkerId, bool AStoreCalendarNotes)
    : TcxSchedulerEventEditorForm(AEvent, AStorage, ADm, AFlagMarkerId, AStoreCalendarNotes) {
  SetName("CalendarEventEditor");
  SetCaption(u"Add/Edit Calendar Event");
  btnOk->SetCaption(u"OK");
  btnCancel->SetCaption(u"Cancel");
  cbAllDayEvent->SetCaption(u"All day");
  grpReminder->SetCaption(u" &Reminder ");
  cbReminder->SetCaption(u"Reminder");
}

void TCalendarEventEditor::PostEventValues() {
  TcxSchedulerEventEditorForm::PostEventValues();
  try {
    // The inherited post has already run, outside the try: its own exceptions reach the caller,
    // while a failure here ends in a message.
    FDm.SectionAccessPanelHide(this, nullptr);
    FModified = true;
  } catch (const std::exception& Error) {
    const WideString text = u"Can't post data\r\n" + UTF8Decode(Error.what());
    if (FDm.Dialogs != nullptr) FDm.Dialogs->ShowMessage(TDataModuleMessage::Error, text);
  }
}

TcxSchedulerEventEditorClass CalendarEventEditorClass(Tdm& Dm) {
  // Registered first, before an event editor can be made. The returned factory holds Dm by
  // reference, so the data module must outlive it.
  RegisterRecurrenceEditor(Dm);
  return [&Dm](TSchedulerEvent& Event, Integer FlagMarkerId,
               bool StoreCalendarNotes) -> std::unique_ptr<TcxSchedulerEventEditor> {
    return TcxSchedulerCustomEditorForm::Create<TCalendarEventEditor>(Event, Dm.SchedulerDBStorage(), Dm, FlagMarkerId,
                                                                      StoreCalendarNotes);
  };
}
