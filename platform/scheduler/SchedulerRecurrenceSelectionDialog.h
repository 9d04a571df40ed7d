// The question asked before a recurring event is opened or deleted: the one
// occurrence or the whole series. The scheduler's editing path shows it
// modally and reads the answer.
#pragma once

#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/Forms.h"

class TButton;
class TImage;
class TLabel;
class TRadioButton;

enum TcxRecurrenceSelectionMode { rsmDeleting, rsmOpen };

class TfmRecurrenceSelectionForm : public TForm {
  VX_CLASS(TfmRecurrenceSelectionForm, TForm)
  // Made with what it shows, never from a class reference.
  template <class T>
  using MetaClassFor = TMetaClass;
  TfmRecurrenceSelectionForm(const TSchedulerEvent& AEvent, TcxRecurrenceSelectionMode AMode);

  const TSchedulerEvent& Event() const noexcept { return FEvent; }
  TcxRecurrenceSelectionMode Mode() const noexcept { return FMode; }

  TImage* Image = nullptr;
  TLabel* lbMessage = nullptr;
  TRadioButton* rbOccurrence = nullptr;
  TRadioButton* rbSeries = nullptr;
  TButton* btnOk = nullptr;
  TButton* btnCancel = nullptr;

private:
  // Sets every text for the mode.
  void Initialize();
  void DrawImage();
  const TSchedulerEvent& FEvent;
  TcxRecurrenceSelectionMode FMode;
};

// Shows the question for the event modally: true when it was confirmed, and
// then Occurrence tells whether the occurrence alone is meant.
bool cxShowRecurrenceSelectionDialog(const TSchedulerEvent& Event, TcxRecurrenceSelectionMode Mode, bool& Occurrence);
