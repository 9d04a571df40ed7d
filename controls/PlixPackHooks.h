// The program's steps in the toolbar pack's painting: which skin a control
// paints with, the palette in place of the system colours, and the few
// backgrounds the pack leaves to the program. The pack cannot read the
// palette itself, so these live here and are put into its hook points.
#pragma once

#include "platform/toolbar/TBXViews.h"

// The skin a pack control paints with, given the one it asks for: the
// "Default" theme and the grey theme on the plain palette take the system's
// look for a theme request; the grey theme on a coloured palette paints a
// system-look request through the theme. The system's look is the plain one
// here (no visual styles).
TSpTBXSkinType PlixSkinChoice(TSpTBXSkinType Requested);

// The palette entry standing for a system colour (any other colour as it is).
TColor PlixSystemColor(TColor SystemColor);

// How long a toolbar item's hint stays: a minute.
constexpr Integer PlixItemHintHidePause = 60000;

// The pack's one-colour item glyphs (submenu and drop-down arrows): a
// disabled item's embossed in ThemeBtnHighlight under ThemeBtnShadow, a
// pushed toolbar-style item's in ThemeBtnText one pixel right and down;
// false leaves the others to the pack.
bool PlixItemGlyphColors(const TTBXItemInfo& Item, TSpTBXGlyphColors& Colors);

// The selection bar of a hot item (ThemeMenuHighlight) and the text of an
// enabled item: ThemeHighlightText when selected, ThemeBtnText in a toolbar
// view, the system's menu text otherwise; false for disabled items.
bool PlixViewColors(const TTBXItemInfo& Item, TColor& Back, TColor& Text);

// Puts the steps above, the rbsMac look of the range bars and the palette of
// the year planner into the packs' hook points (once at start-up, main
// thread); a second call replaces them with the same.
void InstallPlixPackHooks();
