// Pictures of pop-up menus for the screenshot tests: a menu shows only while
// its loop runs, so a window grab never holds it.
#pragma once

#include "platform/rtl/Strings.h"

class TPopupMenu;

namespace VclTest {
// Writes the menu as it would pop up now (its visible items, enabled or
// not, checked, with their pictures) as a PNG file; false when it could not
// be written.
bool GrabPopupMenuPng(TPopupMenu* Menu, const AnsiString& FileName);
}  // namespace VclTest
