// What a browser tab shows left of its caption: the section's icon, or,
// while the tab loads, one frame of its busy animation in a 16 x 16 picture.
#pragma once

#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/rtl/Types.h"

inline constexpr Integer BusyStyleCount = 8;
inline constexpr Integer BusyFrameSize = 16;

// The icon of a section tab in the small section images (kinds 0..14), -1
// for any other kind.
Integer SectionTabIcon(Integer Kind);

// The number of frames of a style, and the step that follows Step.
Integer BusyFrameCount(Integer Style);
Integer NextBusyStep(Integer Style, Integer Step);

struct TBusyColours {
  TColor32 Ring = clGray32;     // the palette's grey text
  TColor32 Hand = clBlack32;    // the window text
  TColor32 Base = clGray32;     // the palette's base colour
};

// Draws frame Step of the style into the 16 x 16 Bitmap, which the caller
// cleared to the tab's colour. Picture (styles 1 and 2) may be nullptr:
// those frames then stay empty.
void DrawBusyFrame(TBitmap32& Bitmap, Integer Style, Integer Step, const TBusyColours& Colours,
                   const TBitmap32* Picture);
