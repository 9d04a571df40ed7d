// The list box with a check box per item.
#pragma once

#include "platform/vcl/StdCtrls.h"

// A list box whose check states live with the items, so they can be read and set while no window
// exists. Checked is true for cbChecked alone: a grayed item counts as not checked.
class TCheckListBox : public TCustomListBox {
  VX_CLASS(TCheckListBox, TCustomListBox)
  explicit TCheckListBox(TComponent* AOwner);
  ~TCheckListBox() override;

  bool Checked(Integer Index) const { return State(Index) == cbChecked; }
  void SetChecked(Integer Index, bool Value) { SetState(Index, Value ? cbChecked : cbUnchecked); }
  TCheckBoxState State(Integer Index) const;
  void SetState(Integer Index, TCheckBoxState Value);
  bool AllowGrayed() const noexcept { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) noexcept { FAllowGrayed = Value; }

  // The user changed an item's box.
  TNotifyEvent OnClickCheck;

protected:
  void CreateWindowHandle(const TCreateParams& Params) override;
  void SyncItems() override;

private:
  // Applies to clicks; SetState stores cbGrayed whatever this says.
  bool FAllowGrayed = false;
  // True while code writes the boxes, so that itemChanged is not taken for a click.
  bool FSyncingChecks = false;
};
