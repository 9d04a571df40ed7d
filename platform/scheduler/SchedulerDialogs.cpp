/*
 * Builds two modal dialogs in code, one choosing a date and view for the scheduler, the other the
 * order and visibility of the store's resources. The two functions taking a scheduler run them:
 * each shows its form, returns false on anything but OK, and otherwise hands the answers to the
 * scheduler. The resources form works on its own row lists, FOrder (store index per row) and
 * FVisible (check state per row), which must change together. The store is written only in Apply,
 * so Cancel needs no undoing.
 */
#include "platform/scheduler/SchedulerDialogs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"

namespace {

// The form owns the button and frees it. The modal result also picks the keys: mrOk makes it the
// Enter button, mrCancel the Esc button, and mrNone leaves the form open on a click.
TButton* DialogButton(TForm* Owner, const char* Name, const WideString& Caption, Integer Left, Integer Top,
                      TModalResult Result) {
  auto* b = new TButton(Owner);
  b->SetName(Name);
  b->SetParent(Owner);
  b->SetBounds(Left, Top, 88, 28);
  b->SetCaption(Caption);
  b->SetModalResult(Result);
  b->SetDefault(Result == mrOk);
  b->SetCancel(Result == mrCancel);
  return b;
}

}  // namespace

TfmGoToDateForm::TfmGoToDateForm(TDateTime ADate, TcxSchedulerViewMode AMode) : TForm(Application) {
  SetName("fmGoToDateForm");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetCaption(u"Go to Date");
  SetClientWidth(300);
  SetClientHeight(124);
  lbDate = new TLabel(this);
  lbDate->SetName("lbDate");
  lbDate->SetParent(this);
  lbDate->SetBounds(10, 14, 70, 20);
  lbDate->SetCaption(u"&Date:");
  deDate = new TDateTimePicker(this);
  deDate->SetName("deDate");
  deDate->SetParent(this);
  deDate->SetBounds(90, 10, 200, 26);
  // The whole part of a TDateTime is the day, so 45000.75 becomes 45000, without its time of day.
  deDate->SetDate(std::floor(ADate));
  lbShowIn = new TLabel(this);
  lbShowIn->SetName("lbShowIn");
  lbShowIn->SetParent(this);
  lbShowIn->SetBounds(10, 50, 70, 20);
  lbShowIn->SetCaption(u"&Show in:");
  cbShowIn = new TComboBox(this);
  cbShowIn->SetName("cbShowIn");
  cbShowIn->SetParent(this);
  cbShowIn->SetBounds(90, 46, 200, 26);
  cbShowIn->SetStyle(csDropDownList);
  // The rows must stand in the order of TcxSchedulerViewMode, because the row index and the mode
  // are cast into each other here and in ChosenMode.
  for (const char16_t* mode : {u"Day", u"Work Week", u"Week", u"Month"}) cbShowIn->Items()->Add(mode);
  cbShowIn->SetItemIndex(static_cast<Integer>(AMode));
  btnOk = DialogButton(this, "btnOk", u"&OK", 106, 88, mrOk);
  btnCancel = DialogButton(this, "btnCancel", u"&Cancel", 202, 88, mrCancel);
  Loaded();
}

TDateTime TfmGoToDateForm::ChosenDate() const { return std::floor(deDate->Date()); }

TcxSchedulerViewMode TfmGoToDateForm::ChosenMode() const {
  const Integer i = cbShowIn->ItemIndex();
  // An index outside the modes, such as -1 for no selection, falls back to vmDay.
  return i >= vmDay && i <= vmMonth ? static_cast<TcxSchedulerViewMode>(i) : vmDay;
}

// Date and Mode supply the starting values and are overwritten only on OK.
bool cxShowGoToDateDialog(TDateTime& Date, TcxSchedulerViewMode& Mode) {
  std::unique_ptr<TfmGoToDateForm> form(new TfmGoToDateForm(Date, Mode));
  if (form->ShowModal() != mrOk) return false;
  Date = form->ChosenDate();
  Mode = form->ChosenMode();
  return true;
}

bool cxGoToDateUsingDialog(TcxScheduler& Scheduler) {
  // Needs at least one selected day, as front() of an empty list is undefined.
  TDateTime date = Scheduler.SelectedDays().front();
  TcxSchedulerViewMode mode = Scheduler.ViewWeeks().Active() ? vmMonth
                              : Scheduler.ViewWeek().Active() ? vmWeek
                                                              : vmDay;
  if (!cxShowGoToDateDialog(date, mode)) return false;
  Scheduler.GoToDate(date, mode);
  return true;
}

TfmResourcesLayoutEditor::TfmResourcesLayoutEditor(TSchedulerDBStorage& AStorage)
    : TForm(Application), FStorage(AStorage) {
  SetName("fmResourcesLayoutEditor");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetCaption(u"Resources Layout");
  SetClientWidth(320);
  SetClientHeight(260);
  clbResources = new TCheckListBox(this);
  clbResources->SetName("clbResources");
  clbResources->SetParent(this);
  clbResources->SetBounds(10, 10, 206, 240);
  clbResources->OnClickCheck = [this](TObject*) {
    // Rereads every row, since the handler is not told which box was clicked.
    for (size_t i = 0; i < FOrder.size(); ++i) FVisible[i] = clbResources->Checked(static_cast<Integer>(i));
  };
  btnUp = DialogButton(this, "btnUp", u"Move &Up", 224, 10, mrNone);
  btnUp->OnClick = [this](TObject*) { MoveSelected(-1); };
  btnDown = DialogButton(this, "btnDown", u"Move &Down", 224, 44, mrNone);
  btnDown->OnClick = [this](TObject*) { MoveSelected(1); };
  btnOk = DialogButton(this, "btnOk", u"&OK", 224, 186, mrOk);
  btnCancel = DialogButton(this, "btnCancel", u"&Cancel", 224, 222, mrCancel);
  for (Integer i = 0; i < FStorage.ResourceCount(); ++i) {
    FOrder.push_back(i);
    FVisible.push_back(FStorage.Resources(i).Visible);
  }
  Fill();
  Loaded();
}

// Clearing the items also loses the selection, so a caller that wants one sets it again
// afterwards.
void TfmResourcesLayoutEditor::Fill() {
  clbResources->Items()->Clear();
  for (size_t i = 0; i < FOrder.size(); ++i) {
    clbResources->Items()->Add(FStorage.ResourceDisplayName(FOrder[i]));
    clbResources->SetChecked(static_cast<Integer>(i), FVisible[i]);
  }
}

void TfmResourcesLayoutEditor::MoveSelected(Integer Delta) {
  const Integer at = clbResources->ItemIndex();
  const Integer to = at + Delta;
  // Without a selection at is -1, and moving down would give row 0, so at needs its own test.
  if (at < 0 || to < 0 || to >= static_cast<Integer>(FOrder.size())) return;
  // The boxes must be read before Fill rebuilds the rows from FVisible.
  for (size_t i = 0; i < FOrder.size(); ++i) FVisible[i] = clbResources->Checked(static_cast<Integer>(i));
  std::swap(FOrder[static_cast<size_t>(at)], FOrder[static_cast<size_t>(to)]);
  const bool shown = FVisible[static_cast<size_t>(at)];
  FVisible[static_cast<size_t>(at)] = FVisible[static_cast<size_t>(to)];
  FVisible[static_cast<size_t>(to)] = shown;
  Fill();
  clbResources->SetItemIndex(to);
}

// FOrder holds the indexes from when the form was built, so the store's resources must not have
// changed since, and a second call after a reordering would address the wrong ones.
void TfmResourcesLayoutEditor::Apply() {
  for (size_t i = 0; i < FOrder.size(); ++i) FVisible[i] = clbResources->Checked(static_cast<Integer>(i));
  // The flags first, by the store's indexes of now; then the order, each
  // resource moved to its place in turn.
  for (size_t i = 0; i < FOrder.size(); ++i) FStorage.Resources(FOrder[i]).Visible = FVisible[i];
  // Mirrors the store's order during the moves: current[p] is the original index of the resource
  // now at p.
  std::vector<Integer> current(FOrder.size());
  for (size_t i = 0; i < current.size(); ++i) current[i] = static_cast<Integer>(i);
  for (size_t place = 0; place < FOrder.size(); ++place) {
    // Places before this one are settled, so from is never below place. For FOrder {2, 0, 1}, the
    // first pass moves 2 to 0, current becomes {2, 0, 1}, and the later passes find each resource
    // in place.
    const auto from = std::find(current.begin(), current.end(), FOrder[place]) - current.begin();
    FStorage.MoveResource(static_cast<Integer>(from), static_cast<Integer>(place));
    const Integer moved = current[static_cast<size_t>(from)];
    current.erase(current.begin() + from);
    current.insert(current.begin() + static_cast<std::ptrdiff_t>(place), moved);
  }
}

bool cxShowResourcesLayoutEditor(TcxScheduler& Scheduler) {
  if (Scheduler.Storage() == nullptr) return false;
  std::unique_ptr<TfmResourcesLayoutEditor> form(new TfmResourcesLayoutEditor(*Scheduler.Storage()));
  if (form->ShowModal() != mrOk) return false;
  form->Apply();
  Scheduler.LayoutChanged();
  return true;
}
