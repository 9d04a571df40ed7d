// The check of the window tests that no caption of a fixed layout is cut
// off: every label, button, check box, radio button, group, colour swatch,
// combo-box entry and picker's date measured in its control's own font
// against the room its control, and every control around it, leaves it;
// and no visible control lying over a sibling (a caption under a control is
// cut off too).
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

class TFont;

namespace caption_fit {

// The width Text takes in Font on one line ("&" marks stay out, as drawn).
Integer TextWidthIn(TFont* Font, const WideString& Text);

// Every caption among Root's visible controls, their children's too, that
// its control or a control around it up to Root cuts off, as
// "caption (needed/width)" (a word-wrapped label: "caption (height
// needed/height)"). Root itself is not measured, nor the controls of Skip
// (whose texts are not the program's own, such as the names of the fonts
// installed).
std::vector<std::string> Clipped(TWinControl* Root, const std::vector<TControl*>& Skip = {});

// The visible controls of every container under Root (Root included) that
// overlap a sibling: "first / second".
std::vector<std::string> Overlaps(TWinControl* Root);

}  // namespace caption_fit
