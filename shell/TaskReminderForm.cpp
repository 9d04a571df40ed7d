#include "shell/TaskReminderForm.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/AlertWindow.h"
#include "shell/TaskReminderTexts.h"

TTaskReminderForm::TTaskReminderForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("TaskReminderForm");
  SetCaption(u"Task Reminder");
  SetPosition(poScreenCenter);
  SetClientWidth(460);
  SetClientHeight(300);
  vstNoteLinks = new TListView(this);
  vstNoteLinks->SetParent(this);
  vstNoteLinks->SetViewStyle(vsReport);
  vstNoteLinks->SetRowSelect(true);
  vstNoteLinks->SetReadOnly(true);
  vstNoteLinks->SetHideSelection(false);
  vstNoteLinks->SetBounds(8, 8, 444, 170);
  vstNoteLinks->SetAnchors({akLeft, akTop, akRight, akBottom});
  TListColumn* subject = vstNoteLinks->Columns()->Add();
  subject->SetCaption(u"Subject");
  subject->SetWidth(300);
  TListColumn* due = vstNoteLinks->Columns()->Add();
  due->SetCaption(u"Due");
  due->SetWidth(136);
  vstNoteLinks->OnSelectItem = [this](TObject*, TListItem*, bool) { ShowNotes(); };
  rveNoteDet = new TMemo(this);
  rveNoteDet->SetParent(this);
  rveNoteDet->SetReadOnly(true);
  rveNoteDet->SetBounds(8, 186, 444, 106);
  rveNoteDet->SetAnchors({akLeft, akRight, akBottom});
  Loaded();
}

WideString TTaskReminderForm::DueText(const TReminderRow& Row, TDateTime Now) {
  return ReminderDueText(Row.DueTime, Now);
}

void TTaskReminderForm::FillRow(Integer Index) {
  const TReminderRow& row = FRows[static_cast<size_t>(Index)];
  TListItem* item = vstNoteLinks->Items()->Item(Index);
  item->SetCaption(row.Subject);
  item->SubItems()->Clear();
  item->SubItems()->Add(DueText(row, Clock ? Clock() : Now()));
}

void TTaskReminderForm::AddReminder(Integer RowKind, Integer Id, const WideString& AlarmFileName, TDateTime Due,
                                    const WideString& Notes, const WideString& Subject) {
  const TReminderRow row{RowKind, Id, Subject, Notes, AlarmFileName, Due};
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].ItemId == Id) {
      FRows[i] = row;
      FillRow(static_cast<Integer>(i));
      if (vstNoteLinks->ItemIndex() == static_cast<Integer>(i)) ShowNotes();
      return;
    }
  FRows.push_back(row);
  vstNoteLinks->Items()->Add();
  FillRow(static_cast<Integer>(FRows.size() - 1));
}

void TTaskReminderForm::ShowWindow() {
  for (Integer i = 0; i < static_cast<Integer>(FRows.size()); ++i) FillRow(i);
  Show();
  // The first show selects the first row, whose sound then plays once.
  if (FPlayOnSelect && !FRows.empty()) {
    FPlayOnSelect = false;
    vstNoteLinks->SetItemIndex(0);
    ShowNotes();
    if (PlaySound && !FRows.front().SoundFile.empty()) PlaySound(FRows.front().SoundFile);
  }
}

void TTaskReminderForm::ShowNotes() {
  const Integer index = vstNoteLinks->ItemIndex();
  if (index < 0 || index >= static_cast<Integer>(FRows.size())) {
    rveNoteDet->SetText(WideString());
    return;
  }
  // Rich-text notes are shown as their text until the rich-text view exists.
  const WideString& notes = FRows[static_cast<size_t>(index)].Notes;
  rveNoteDet->SetText(notes.compare(0, 5, u"<?xml") == 0 ? Trim(AlertPlainText(notes)) : notes);
}
