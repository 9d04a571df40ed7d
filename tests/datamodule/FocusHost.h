// A shown form with an edit box, a string tree and a control that takes
// text without being an edit box, for the data module's handlers that work
// on the focused control. The form's header stays in FocusHost.cpp: its
// names clash with the engine's, which the data module's test support
// brings in.
#pragma once

#include <memory>

#include "controls/vtree/VirtualTrees.h"
#include "platform/rtl/Classes.h"

class TCustomEdit;
class TWinControl;

class TFocusHost {
public:
  TFocusHost();
  ~TFocusHost();
  // Gives the control the keyboard focus (its posted messages delivered).
  void Focus(TWinControl* Control);
  // The control with the keyboard focus now.
  TWinControl* Focused() const;
  // The edit box's text and caret.
  void SetEditText(const WideString& Text, Integer Caret);
  WideString EditText() const;
  void SetEditReadOnly(bool Value);

  TWinControl* Edit = nullptr;
  TVirtualStringTree* Tree = nullptr;
  // The control that takes text; InsertedTexts are the texts it took.
  TWinControl* TextTarget = nullptr;
  std::vector<WideString>* InsertedTexts = nullptr;

private:
  std::unique_ptr<TComponent> FForm;
  TCustomEdit* FEdit = nullptr;
};

class TTBCustomItem;
// Shows the menu's items as a pop-up (its OnPopup runs first) and writes the
// pop-up as a PNG file before closing it; false when nothing showed.
bool GrabMenuPopup(TTBCustomItem* Menu, const AnsiString& FileName);
// Shows the menu as a pop-up and, while it shows, opens the sub-menu of its
// item Index as a click would (the sub-menu's OnPopup runs then); both close
// again.
void OpenSubmenuOfPopup(TTBCustomItem* Menu, Integer Index);
