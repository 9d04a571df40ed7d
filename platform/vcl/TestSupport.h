// Test support of the window layer: input at points of controls, the posted
// messages and the clock, answers for modal forms and pop-up menus, and
// pictures of controls. Tests include this header and need no Qt.
//
// Begin() switches the layer into test mode: the clock is the test clock
// (timers and GetTickCount move only with AdvanceClock), a modal form takes
// the next answer given with AnswerModal (without one it closes at once with
// mrCancel and is counted) and a pop-up menu asks AnswerPopup's handler.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/Controls.h"

class TCustomForm;
struct TExternalDropData;
class TMenuItem;
class TPopupMenu;

namespace VclTest {

void Begin();
void End();
bool Active();

// Delivers every waiting event and posted message, then runs the idle step.
void RunPostedMessages();
// Moves the test clock, firing the timers due on the way at their moments.
void AdvanceClock(Cardinal Ms);

// Mouse input at a point of the control's client area, through the same
// path as the platform's own events. Moves and the release go to the window
// pressed, as the platform sends them.
void MouseDown(TControl* Control, Integer X, Integer Y, TMouseButton Button = mbLeft, TShiftState Shift = {});
void MouseMove(TControl* Control, Integer X, Integer Y, TShiftState Shift = {});
void MouseUp(TControl* Control, Integer X, Integer Y, TMouseButton Button = mbLeft, TShiftState Shift = {});
void Click(TControl* Control, Integer X, Integer Y, TMouseButton Button = mbLeft, TShiftState Shift = {});
void DoubleClick(TControl* Control, Integer X, Integer Y);
// Presses on From at FromPoint, moves in Steps steps to ToPoint of To and
// releases there.
void Drag(TControl* From, TPoint FromPoint, TControl* To, TPoint ToPoint, Integer Steps = 4);
// A wheel turn of Delta (120 per notch; positive away from the user).
void Wheel(TControl* Control, Integer X, Integer Y, Integer Delta, TShiftState Shift = {});
// Another program drags Data over the form at its client point and drops
// it there: true when the form took it (its drag-over accepted).
bool DropExternal(TCustomForm* Form, Integer X, Integer Y, const TExternalDropData& Data);
// Another program drags data over the control at its client point and drops
// it there: each MIME type with its bytes, and addresses (a name starting
// with "/" as a local file). True when the control took the drop.
bool DropDataOn(TControl* Control, Integer X, Integer Y, const std::vector<std::pair<AnsiString, std::string>>& Formats,
                const std::vector<WideString>& Urls = {});
// A key pressed and released on the control (its text for letters, digits,
// Enter, Tab, Escape and Backspace).
void Key(TWinControl* Control, Word VirtualKey, TShiftState Shift = {});
// Types the text into the control character by character.
void TypeText(TWinControl* Control, const WideString& Text);

// The next modal form shown runs Answer once it shows (answers queue up).
void AnswerModal(std::function<void(TCustomForm* Form)> Answer);
Integer UnansweredModals();
// A file dialog as a test sees and works it: what it shows, and input
// through its own boxes and buttons.
class TFileDialogView {
public:
  virtual ~TFileDialogView() = default;
  virtual WideString Caption() const = 0;
  // The folder shown (without a closing "/").
  virtual WideString Folder() const = 0;
  // The texts of the file type list, and the type shown (from 1).
  virtual std::vector<WideString> FileTypes() const = 0;
  virtual Integer FileType() const = 0;
  virtual void ChooseFileType(Integer Index) = 0;
  // The folders and files listed, by name and in the list's order, once the
  // folder has been read.
  virtual std::vector<WideString> Entries() = 0;
  virtual WideString FileNameText() const = 0;
  // Empties the file name box and types Text into it.
  virtual void TypeFileName(const WideString& Text) = 0;
  // Presses the Open or Save button. A message box the dialog shows then is
  // answered Yes (OK) or No, and its text returned; empty when none showed.
  // Nothing happens while the button is disabled (an open dialog's name of
  // a file that does not exist).
  virtual WideString Accept(bool AnswerYes = true) = 0;
  virtual bool CanAccept() const = 0;
  virtual void Cancel() = 0;
  // Whether the dialog has closed.
  virtual bool Closed() const = 0;
  virtual bool Resizable() const = 0;
  virtual bool GrabPng(const AnsiString& FileName) = 0;
};
// The next file dialog shown runs Answer once it shows (answers queue up;
// without one it closes at once as cancelled and is counted in
// UnansweredModals). A dialog still open after Answer is cancelled.
void AnswerFileDialog(std::function<void(TFileDialogView& Dialog)> Answer);

// The colour dialog as a test works it.
class TColorDialogView {
public:
  virtual ~TColorDialogView() = default;
  virtual TColor CurrentColor() const = 0;
  // The sixteen custom colour slots, in order, as RGB-in-TColor values.
  virtual std::vector<TColor> CustomColors() const = 0;
  virtual void ChooseColor(TColor Color) = 0;
  virtual void SetCustomColor(Integer Index, TColor Color) = 0;
  virtual void Accept() = 0;
  virtual void Cancel() = 0;
};
// The next colour dialog shown runs Answer (answers queue up; without one
// it is cancelled and counted in UnansweredModals). Still open after
// Answer: cancelled.
void AnswerColorDialog(std::function<void(TColorDialogView& Dialog)> Answer);

// The font dialog as a test works it.
class TFontDialogView {
public:
  virtual ~TFontDialogView() = default;
  virtual WideString FontName() const = 0;
  virtual Integer FontSize() const = 0;
  virtual void ChooseFont(const WideString& Name, Integer Size) = 0;
  // Presses OK: the text of the message the dialog shows instead of closing
  // (the message is dismissed), empty when it closed.
  virtual WideString Accept() = 0;
  virtual void Cancel() = 0;
  virtual bool Closed() const = 0;
};
void AnswerFontDialog(std::function<void(TFontDialogView& Dialog)> Answer);

// Pop-up menus shown from now on ask Answer which item to click (nullptr
// for none); without a handler nothing is clicked. LastPopup is the last
// menu shown.
void AnswerPopups(std::function<TMenuItem*(TPopupMenu* Menu)> Answer);
TPopupMenu* LastPopup();
// Used by the layer: the answer for a menu being shown.
TMenuItem* AnswerPopup(TPopupMenu* Menu);

// The control as it shows on the screen (graphic controls included) as a
// 32-bit bitmap, or written as a PNG file; false when it has no picture.
bool Grab(TControl* Control, TBitmap& Out);
bool GrabPng(TControl* Control, const AnsiString& FileName);

// The hint shown now (empty when none).
WideString ShownHint();
// Rests the pointer on the control's client point until the platform asks
// for a tool tip there, and answers the tool tip the control then shows
// (empty when none); the tip is hidden again before returning.
WideString ToolTipAt(TControl* Control, Integer X, Integer Y);

}  // namespace VclTest
