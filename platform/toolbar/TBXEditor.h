// The in-place editor of edit items: a borderless edit over the item's text
// while the user types. Internal to the pack.
#pragma once

#include <functional>

#include "platform/toolbar/TBXViews.h"
#include "platform/vcl/StdCtrls.h"

class TTBItemEditor {
public:
  // Host carries the view; Changed repaints it.
  TTBItemEditor(TWinControl* Host, TTBView& View, std::function<void()> Changed);
  ~TTBItemEditor();

  // Starts editing the item over TextRect (host client coordinates).
  void Begin(TSpTBXEditItem* Item, const TRect& TextRect);
  // Ends editing: the typed text is offered to the item when Accept is set.
  void End(bool Accept);
  bool Editing() const noexcept { return FItem != nullptr; }
  TEdit* Edit() const noexcept { return FEdit; }
  TSpTBXEditItem* Item() const noexcept { return FItem; }
  // The item is going away.
  void Forget(TTBCustomItem* Item);

private:
  TWinControl* FHost;
  TTBView& FView;
  std::function<void()> FChanged;
  TEdit* FEdit = nullptr;
  TSpTBXEditItem* FItem = nullptr;
  bool FEnding = false;
};
