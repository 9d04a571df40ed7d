// A drop target for several controls at once: what another program drags
// over a registered control is offered to the owner as files, a picture
// and text, the owner decides whether to take it, follows the pointer and
// handles the drop. Pointer positions are in the control's client
// coordinates.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

class TWinControl;
class TCustomMemo;

class TDropComboTarget : public TComponent {
  VX_CLASS(TDropComboTarget, TComponent)
  explicit TDropComboTarget(TComponent* AOwner);
  ~TDropComboTarget() override;

  // Whether the control takes what is dragged over it now (Accept starts
  // false).
  std::function<void(TDropComboTarget& Sender, TWinControl* Target, bool& Accept)> OnAcceptFormat;
  // Each pointer move over a control that accepted.
  std::function<void(TDropComboTarget& Sender, TWinControl* Target, TPoint Point)> OnDragOver;
  std::function<void(TDropComboTarget& Sender, TWinControl* Target, TPoint Point)> OnDrop;

  // Drops on the control reach the events (its window is made now).
  void Register(TWinControl* Target);
  void Unregister(TWinControl* Target);
  const std::vector<TWinControl*>& Targets() const noexcept { return FTargets; }

  // What is dragged: local file names, a picture (empty when none) and the
  // text; valid from the acceptance to the end of the drop.
  const std::vector<WideString>& Files() const noexcept { return FFiles; }
  TBitmap& Bitmap() const noexcept { return *FBitmap; }
  bool HasBitmap() const;
  const WideString& Text() const noexcept { return FText; }
  // The web address dragged, and its title where the source gives one:
  // "text/x-moz-url" (address and title), "text/uri-list" and
  // "_NETSCAPE_URL" (the address), else plain text holding "://". Local
  // files are no address.
  const WideString& URL() const noexcept { return FURL; }
  const WideString& URLTitle() const noexcept { return FURLTitle; }

  // The memo's caret moves to the character under its client point.
  static void MoveCaretToPoint(TCustomMemo& Memo, TPoint Point);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TDropFilter;
  std::vector<TWinControl*> FTargets;
  std::vector<WideString> FFiles;
  std::unique_ptr<TBitmap> FBitmap;
  WideString FText;
  WideString FURL, FURLTitle;
  std::unique_ptr<class TDropFilter> FFilter;
};
