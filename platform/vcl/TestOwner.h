// Test hook of the window layer: the window a top-level window is kept
// above. Tests include this header and need no Qt.
#pragma once

#include "platform/vcl/Controls.h"

namespace VclTest {

// The control whose window Control's top-level window stays above (its
// owner on the desktop), or null when it stands on its own or has not shown.
TWinControl* OwnerWindow(TWinControl* Control);

}  // namespace VclTest
