// Where a window's toolbars stand, kept in the settings store: one key per
// toolbar, Prefix followed by the toolbar's name, with "Visible", "DockRow"
// and "DockPos". A missing key or value leaves the toolbar as it is.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TplixRegistry;
class TSpTBXToolbar;

void LoadToolbarPositions(TplixRegistry& Settings, const AnsiString& Prefix, const std::vector<TSpTBXToolbar*>& Bars);
void SaveToolbarPositions(TplixRegistry& Settings, const AnsiString& Prefix, const std::vector<TSpTBXToolbar*>& Bars);
