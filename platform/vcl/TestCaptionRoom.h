// Test support of the window layer: the room the platform's style leaves
// for the caption of a native control, for the tests that check that no
// caption of a fixed layout is cut off. Tests include this header and need
// no Qt.
#pragma once

#include "platform/vcl/Controls.h"

namespace VclTest {

// The width of the area in which the style draws the caption of a native
// button, check box or radio button, the shown entry of a combo box or the
// text of a date or time picker: the control's width less its frame, box,
// circle, arrow or calendar button. -1 for any other control (labels,
// groups and the packs' controls draw their captions themselves).
Integer NativeCaptionWidth(TControl* Control);

// The text a date or time picker shows now; empty for any other control.
WideString NativeShownText(TControl* Control);

}  // namespace VclTest
