// The themed single-line edit of every window and the combo box built on it:
// palette colours and the rounded edit border, typed value accessors, a
// placeholder text and, for address fields, the parts of a URL in their own
// colours while the field is not focused. The combo box adds a small button
// and a drop-down window of its own holding a themed list box.
#pragma once

#include <functional>
#include <memory>

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

// Splits a URL into its parts; every part is empty when absent. The scheme
// is the text before "://"; a text starting with "/" has the scheme "http"
// (the whole text is the path unless its second character is "/" too, then
// the text from its second character is split), as has one starting with
// "http:" in any case (the path from the sixth character unless the seventh
// is "/" or the text is short, then the text from the seventh is split);
// "mailto:" gives "mailto" and the text after the colon. The rest is split
// at its first "/" (path from there) into the authority, read as
// user:password@host:port.
void SplitURL(const WideString& Text, WideString& Protocol, WideString& User, WideString& Password,
              WideString& Host, WideString& Port, WideString& Path);

class TplixEdit : public TCustomEdit {
  VX_CLASS(TplixEdit, TCustomEdit)
  // Color ThemeWindow; both URL colours ThemeWindowText.
  explicit TplixEdit(TComponent* AOwner);

  // The text's alignment; a change recreates the window.
  TAlignment TextAlign() const noexcept { return Alignment(); }
  void SetTextAlign(TAlignment Value) { SetAlignment(Value); }

  // The typed views of the text (the asinteger, asfloat, asdate and asstring
  // properties). Reading parses the text with the process format settings,
  // 0 when it does not parse; writing changes the text only when the value
  // differs from what the text reads as now.
  Integer GetAsInteger() const;
  void SetAsInteger(Integer Value);
  Extended GetAsFloat() const;
  void SetAsFloat(Extended Value);
  // Dates in the short date format.
  TDateTime GetAsDate() const;
  void SetAsDate(TDateTime Value);
  WideString GetAsString() const { return Text(); }
  void SetAsString(const WideString& Value);

  // Shown in italics in ThemeWindowTextSoft while a decorated edit is empty.
  WideString HintText;
  // Whether the placeholder and the URL colouring are drawn.
  bool Decorate = false;
  TColor ProtocolColor;
  TColor HostColor;

  // The frame over the non-client band, on the window rectangle R at (0, 0):
  // the theme's edit border.
  virtual void PaintFrame(TCanvas* Canvas, const TRect& R);

protected:
  void WndProc(TMessage& Message) override;
  // The placeholder, or the parts of a URL while not focused, from R's
  // top-left corner.
  virtual void DrawDecoration(TCanvas* Canvas, TRect R);
  // The caret stays hidden while the edit is read-only by its own choice
  // (the drop-down-list combo box).
  void HideOwnCaret();
  void ShowOwnCaret();

private:
  std::unique_ptr<TControlCanvas> FCanvas;
  bool FCaretHidden = false;
};

class TplixComboBox;

// The drop-down window of a combo box: a frameless pop-up that is never
// activated, so that the combo's form keeps its active caption and the
// keyboard (the combo steers the list); should it be activated all the same,
// losing the activation closes the list.
class TplixComboWindow : public TCustomForm {
  VX_CLASS(TplixComboWindow, TCustomForm)
  // The combo box it serves is its owner.
  explicit TplixComboWindow(TComponent* AOwner);

  TplixComboBox* Combo() const noexcept { return FCombo; }
  // Shown and hidden without moving, sizing or activating.
  void ShowList();
  void HideList();
  // Escape closes the list; Enter and Space take the list's item (for keys
  // that reach the window and those the combo passes on). False for other
  // keys.
  bool TakeKey(Word& Key);

protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void KeyDown(Word& Key, TShiftState Shift) override;

private:
  TplixComboBox* FCombo;
};

class TplixComboBox : public TplixEdit {
  VX_CLASS(TplixComboBox, TplixEdit)
  explicit TplixComboBox(TComponent* AOwner);
  ~TplixComboBox() override;

  // Reading enables the button exactly when there are items.
  TWideStrings* Items();
  void SetItems(const TWideStrings* Value);
  Integer ItemIndex() const noexcept { return FItemIndex; }
  // -1 clears; below -1 gives 0, above the last item the last item.
  virtual void SetItemIndex(Integer Value);
  TComboBoxStyle Style() const noexcept { return FStyle; }
  // csDropDownList makes the edit read-only and empty and hides the caret;
  // leaving it undoes the read-only state it set.
  void SetStyle(TComboBoxStyle Value);
  Integer DropDownCount() const noexcept { return FDropDownCount; }
  void SetDropDownCount(Integer Value) noexcept { FDropDownCount = Value; }
  Integer ItemHeight() const noexcept { return FItemHeight; }
  void SetItemHeight(Integer Value);
  bool Sorted() const;
  void SetSorted(bool Value);
  // Stored, not used.
  bool AutoComplete() const noexcept { return FAutoComplete; }
  void SetAutoComplete(bool Value) noexcept { FAutoComplete = Value; }
  // With csDropDownList and a valid item index the item's text, else the
  // edit's.
  WideString Text() const override;
  void SetText(const WideString& Value) override;

  TplixButton* ComboButton() const noexcept { return FComboButton; }
  TplixListBox* List() const noexcept { return FList; }
  TplixComboWindow* DropWindow() const noexcept { return FDropWindow; }
  bool DroppedDown() const;
  // 4 x the border height + the font's character height + the smaller of it
  // and the system font's div 4 + 2.
  Integer GetMinHeight() const;

  virtual void DropDown();
  virtual void ShowList();
  virtual void CloseUp();
  virtual void ListClick();

  TNotifyEvent OnCloseUp;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnListBoxClick;

protected:
  void WndProc(TMessage& Message) override;
  void CreateWnd() override;
  void BoundsChanged() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void KeyPress(WideChar& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void ListMouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);

private:
  void Layout();
  void MatchTextToItem();
  void ListWndProc(TMessage& Message);
  void SteerList(Word Key);
  void MoveItemIndex(Integer Delta);
  WideString EditText() const;
  void SetEditText(const WideString& Value);

  TplixListBox* FList = nullptr;
  TplixComboWindow* FDropWindow = nullptr;
  TplixButton* FComboButton = nullptr;
  TComboBoxStyle FStyle = csDropDown;
  Integer FDropDownCount = 8;
  Integer FItemHeight = 13;
  Integer FItemIndex = -1;
  bool FAutoComplete = true;
  bool FStyleReadOnly = false;
  bool FRawText = false;
  bool FLayingOut = false;
  bool FSwallowChar = false;
  std::function<void(TMessage&)> FListWndProc;
};
