// The message box: every warning, error, notice and question to the user goes
// through the routines below, which show the styled modal box TluDynaMess and
// answer the button pressed: 6 for the Yes (or OK) button, 7 for No, 2 for
// Cancel and for a box closed in any other way.
#pragma once

#include "controls/PlixControls.h"
#include "controls/WinMagnetForm.h"
#include "platform/vcl/ExtCtrls.h"

using TMessageKind = Byte;
constexpr TMessageKind mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3;

// The prefix of every box's window caption; the program's start-up sets it
// to "Vellumix " (so a warning's caption is "Vellumix  - Warning").
extern WideString MessageBoxTitle;

// The box itself: a borderless, always-on-top window of 400 x 281 client
// pixels with a rounded outline, built in code as its designed form was.
class TluDynaMess : public TWinMagnetForm {
  VX_CLASS(TluDynaMess, TWinMagnetForm)
  explicit TluDynaMess(TComponent* AOwner);

  TShape* Shape1;
  TplixLabel* LargeLabel;
  TImage* ImageExclamation;
  TImage* ImageError;
  TImage* ImageInformation;
  TImage* ImageQuestion;
  TplixLabel* MessageLabel;
  TplixCheckBox* cbdaa;
  TplixButton* Button2;   // Yes / OK, the default button
  TplixButton* MMButton1; // No
  TplixButton* Button3;   // Cancel, the cancel button
  TplixButton* MMButton4; // Help, hidden

  // The topic the Help button opens in the help viewer.
  AnsiString HelpTopic;

  void Button2Click(TObject* Sender);
  void MMButton1Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void MMButton4Click(TObject* Sender);
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormResize(TObject* Sender);

  // Places the shown buttons of Cancel, No and Yes from the right, 10 pixels
  // apart and 10 from the right edge, each as wide as its caption needs; a
  // row that would start left of 10 pixels shares the width between 10 and
  // the client width - 10 instead, cutting captions with an ellipsis.
  void ArrangeButtons();

protected:
  void CreateParams(TCreateParams& Params) override;
};

// The help viewer the Help button starts: the reader program below the
// executable's folder.
AnsiString HelpViewerFileName();

TModalResult ShowMessageBox(TMessageKind Kind, const WideString& Message, const AnsiString& HelpTopic);
TModalResult AskYesNo(TMessageKind Kind, const WideString& Message, const AnsiString& HelpTopic);
TModalResult AskQuestion(TMessageKind Kind, const WideString& Message, const AnsiString& HelpTopic,
                         const WideString& YesCaption, const WideString& NoCaption);
TModalResult AskYesNoCancel(TMessageKind Kind, const WideString& Message, const AnsiString& HelpTopic,
                            const WideString& YesCaption, const WideString& NoCaption,
                            const WideString& CancelCaption);
// Answer 6 at once, showing nothing, while ShowAgain is false; otherwise the
// box has the check box "Don't show this again.", and ShowAgain becomes the
// opposite of its tick.
TModalResult ShowMessageBoxOnce(bool& ShowAgain, TMessageKind Kind, const WideString& Message,
                                const AnsiString& HelpTopic);
TModalResult AskQuestionOnce(bool& ShowAgain, TMessageKind Kind, const WideString& Message,
                             const AnsiString& HelpTopic, const WideString& YesCaption,
                             const WideString& NoCaption);
// Always shows the box; its check box "Always Minimise Vellumix" starts with
// AlwaysMinimise and AlwaysMinimise becomes its tick.
TModalResult AskMinimiseQuestion(bool& AlwaysMinimise, TMessageKind Kind, const WideString& Message,
                                 const AnsiString& HelpTopic, const WideString& YesCaption,
                                 const WideString& NoCaption);
