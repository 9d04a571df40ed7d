// The calendar's own event editor: the scheduler's event editor window under
// the calendar's captions, which after posting refreshes the home window and
// reports a failure of that step, and whose sound menu also lists the
// program's sound files. The calendar window registers it as its
// scheduler's editor class, so every event it opens is edited here.
#pragma once

#include "sections/calendar/cxSchedulerEventEditor.h"

class TCalendarEventEditor : public TcxSchedulerEventEditorForm {
  VX_CLASS(TCalendarEventEditor, TcxSchedulerEventEditorForm)
  // Made with what it edits, never from a class reference.
  template <class T>
  using MetaClassFor = TMetaClass;
  TCalendarEventEditor(TSchedulerEvent& AEvent, TSchedulerDBStorage& AStorage, Tdm& ADm, Integer AFlagMarkerId,
                       bool AStoreCalendarNotes);

  // Loading and the sound menu are the inherited ones.
  void PostEventValues() override;
};

// The editor class of the calendar's scheduler: a TCalendarEventEditor on
// the data module's calendar store.
TcxSchedulerEventEditorClass CalendarEventEditorClass(Tdm& Dm);
