// Capture of an area of the screen: a still picture of the whole screen is
// shown over everything, the user drags a rectangle on it with the cross
// pointer (Escape or a click without a drag cancels), and the rectangle
// comes back as PNG bytes. It needs an X11 display; elsewhere it refuses.
#pragma once

#include <functional>

#include "platform/rtl/Strings.h"

// False without a picture: Reason says why (empty when the user cancelled).
bool CaptureScreenArea(AnsiString& Png, WideString& Reason);
// Called once the still picture shows and takes the pointer (tests drive a
// drag from here); nullptr removes it.
void SetScreenCaptureShownHook(std::function<void()> Hook);
