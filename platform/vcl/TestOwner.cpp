#include "platform/vcl/TestOwner.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include "platform/vcl/Private.h"

namespace VclTest {

TWinControl* OwnerWindow(TWinControl* Control) {
  TWindowImpl* impl = Control != nullptr ? Control->WindowImpl() : nullptr;
  if (impl == nullptr || !impl->Outer || impl->Outer->windowHandle() == nullptr) return nullptr;
  // Read from the platform window itself, not from the layer's record of
  // the owner: what the desktop is told is what keeps the window above.
  QWindow* owner = impl->Outer->windowHandle()->transientParent();
  if (owner == nullptr) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowHandle() == owner) return vcl::ControlOfWidget(w);
  return nullptr;
}

}  // namespace VclTest
