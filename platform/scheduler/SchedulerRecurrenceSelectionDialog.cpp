/*
 * Builds a modal question in code and hands back which of two choices the user made. The
 * constructor makes the controls first and only then calls Initialize() and DrawImage(), as both
 * write to controls that must exist. The function at the end owns the form for the length of one
 * call and reads the answer before the form is freed.
 */
#include "platform/scheduler/SchedulerRecurrenceSelectionDialog.h"

#include <memory>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

// The event is kept by reference, not copied, so it must outlive the form.
TfmRecurrenceSelectionForm::TfmRecurrenceSelectionForm(const TSchedulerEvent& AEvent, TcxRecurrenceSelectionMode AMode)
    : TForm(Application), FEvent(AEvent), FMode(AMode) {
  SetName("fmRecurrenceSelectionForm");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(352);
  SetClientHeight(198);
  Font()->SetName(u"Segoe UI");
  Font()->SetHeight(-16);
  Image = new TImage(this);
  Image->SetName("Image");
  Image->SetParent(this);
  Image->SetBounds(6, 8, 48, 48);
  lbMessage = new TLabel(this);
  lbMessage->SetName("lbMessage");
  lbMessage->SetParent(this);
  // With a fixed size the label wraps a long subject inside its 277 by 73 pixels rather than
  // growing over the radio buttons.
  lbMessage->SetAutoSize(false);
  lbMessage->SetWordWrap(true);
  lbMessage->SetBounds(64, 8, 277, 73);
  rbOccurrence = new TRadioButton(this);
  rbOccurrence->SetName("rbOccurrence");
  rbOccurrence->SetParent(this);
  rbOccurrence->SetBounds(64, 88, 277, 24);
  rbSeries = new TRadioButton(this);
  rbSeries->SetName("rbSeries");
  rbSeries->SetParent(this);
  rbSeries->SetBounds(64, 116, 277, 24);
  btnOk = new TButton(this);
  btnOk->SetName("btnOk");
  btnOk->SetParent(this);
  btnOk->SetBounds(150, 156, 92, 30);
  btnOk->SetDefault(true);
  // A button's modal result ends ShowModal() with that value, so no click handler is needed.
  btnOk->SetModalResult(mrOk);
  btnCancel = new TButton(this);
  btnCancel->SetName("btnCancel");
  btnCancel->SetParent(this);
  btnCancel->SetBounds(250, 156, 92, 30);
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  Initialize();
  // The single occurrence is preselected, so confirming at once does not choose the whole series.
  rbOccurrence->SetChecked(true);
  DrawImage();
  Loaded();
}

void TfmRecurrenceSelectionForm::Initialize() {
  const bool deleting = FMode == rsmDeleting;
  SetCaption(deleting ? u"Confirm Delete" : u"Open Recurring Item");
  lbMessage->SetCaption(u"\"" + FEvent.Subject + u"\" " +
                        (deleting ? WideString(u"is a recurring event. Do you want to delete only this occurrence "
                                               u"or the whole series?")
                                  : WideString(u"is a recurring event. Do you want to change only this occurrence "
                                               u"or the whole series?")));
  rbOccurrence->SetCaption(deleting ? u"Delete this occurrence" : u"Change this occurrence");
  rbSeries->SetCaption(deleting ? u"Delete the series" : u"Change the whole series");
  btnOk->SetCaption(u"&OK");
  btnCancel->SetCaption(u"&Cancel");
}

void TfmRecurrenceSelectionForm::DrawImage() {
  // The question mark of a confirmation, drawn rather than loaded, so that
  // it follows the window's font.
  TCanvas* c = Image->Canvas();
  c->Brush()->SetColor(Color());
  c->FillRect({0, 0, 48, 48});
  c->Brush()->SetColor(static_cast<TColor>(0xC07830));
  c->Pen()->SetColor(static_cast<TColor>(0xC07830));
  c->Ellipse(2, 2, 46, 46);
  // Draws the strokes of the character alone, without filling the box behind them.
  c->SetBkMode(TRANSPARENT);
  c->Font()->SetName(u"Segoe UI");
  c->Font()->SetHeight(-30);
  c->Font()->SetStyle({fsBold});
  c->Font()->SetColor(clWhite);
  TRect r{0, 0, 48, 48};
  c->DrawText(WideString(u"?"), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

bool cxShowRecurrenceSelectionDialog(const TSchedulerEvent& Event, TcxRecurrenceSelectionMode Mode, bool& Occurrence) {
  std::unique_ptr<TfmRecurrenceSelectionForm> form(new TfmRecurrenceSelectionForm(Event, Mode));
  const bool confirmed = form->ShowModal() == mrOk;
  // Both radio buttons share one parent, so checking one clears the other and reading one is
  // enough. On cancel the caller's variable stays as it was.
  if (confirmed) Occurrence = form->rbOccurrence->Checked();
  return confirmed;
}
