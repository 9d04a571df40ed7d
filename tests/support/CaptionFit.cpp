#include "tests/support/CaptionFit.h"

#include <algorithm>

#include "controls/ColorPickerButton.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestCaptionRoom.h"

namespace caption_fit {

namespace {

std::string Shown(const WideString& Caption, Integer Needed, Integer Width) {
  return UTF8Encode(Caption) + " (" + std::to_string(Needed) + "/" + std::to_string(Width) + ")";
}

// The room a caption of one of the packs' controls needs besides its text:
// the box of a check box or radio button (13 pixels and a gap of 4), the
// centred text of a colour swatch clear of its arrow on both sides, 8 pixels
// into a group's frame, a button's frame of 2 on each side (and its arrow);
// a pixel of slack each. -1: the control has no caption of that kind.
Integer PackCaptionRoom(TControl* C) {
  if (dynamic_cast<TSpTBXCustomCheckButton*>(C) != nullptr) return 13 + 4 + 1;
  if (dynamic_cast<TColorPickerButton*>(C) != nullptr) return 2 * TColorPickerButton::ArrowWidth + 2;
  if (dynamic_cast<TCustomGroupBox*>(C) != nullptr || dynamic_cast<TSpTBXGroupBox*>(C) != nullptr) return 8 + 1;
  if (auto* b = dynamic_cast<TSpTBXButton*>(C)) {
    Integer room = 2 * 2 + 1 + (b->DropDownArrow() ? 12 : 0);
    if (b->Images() != nullptr && b->ImageIndex() >= 0) room += b->Images()->Width() + 4;
    return room;
  }
  return -1;
}

void Measure(TControl* C, Integer Room, std::vector<std::string>& Clipped) {
  if (auto* combo = dynamic_cast<TCustomComboBox*>(C)) {
    const Integer field = VclTest::NativeCaptionWidth(C);
    const Integer width = std::min(field, Room);
    for (Integer i = 0; i < combo->Items()->Count(); ++i) {
      const WideString entry = combo->Items()->Strings(i);
      // An entry is drawn as it is: "&" is no accelerator there.
      const Integer needed = TextWidthIn(C->Font(), StringReplace(entry, u"&", u"&&", rfReplaceAll));
      if (needed > width) Clipped.push_back(Shown(entry, needed, width));
    }
    return;
  }
  if (dynamic_cast<TDateTimePicker*>(C) != nullptr) {
    // Its date (or time) as the picker shows it, in its format.
    const WideString shown = VclTest::NativeShownText(C);
    const Integer field = VclTest::NativeCaptionWidth(C) - std::max(0, C->Width() - Room);
    const Integer needed = TextWidthIn(C->Font(), StringReplace(shown, u"&", u"&&", rfReplaceAll));
    if (!shown.empty() && needed > field) Clipped.push_back(Shown(shown, needed, field));
    return;
  }
  const WideString caption = C->Caption();
  if (caption.empty()) return;
  if (auto* label = dynamic_cast<TCustomLabel*>(C)) {
    if (label->WordWrap()) {
      // Wrapped within its width, it must fit its height.
      TBitmap measure;
      measure.Canvas()->SetFont(C->Font());
      TRect r{0, 0, std::min(C->Width(), Room), 0};
      measure.Canvas()->DrawText(caption, r, DT_WORDBREAK | DT_CALCRECT);
      if (r.Height() > C->Height()) Clipped.push_back(Shown(caption, r.Height(), C->Height()));
      if (r.Width() > Room) Clipped.push_back(Shown(caption, r.Width(), Room));
      return;
    }
    const Integer needed = TextWidthIn(C->Font(), caption);
    const Integer width = std::min(C->Width(), Room);
    if (needed > width) Clipped.push_back(Shown(caption, needed, width));
    return;
  }
  Integer text = VclTest::NativeCaptionWidth(C);
  Integer needed = TextWidthIn(C->Font(), caption);
  if (text >= 0) {
    // The style's text area within the control; the control's right part
    // that a container hides takes its share off it.
    text -= std::max(0, C->Width() - Room);
  } else {
    const Integer room = PackCaptionRoom(C);
    if (room < 0) return;
    needed += room;
    text = std::min(C->Width(), Room);
  }
  if (needed > text) Clipped.push_back(Shown(caption, needed, text));
}

// Room: how far right of the control's left edge its containers up to the
// root still show it.
void Collect(TWinControl* Parent, Integer Room, const std::vector<TControl*>& Skip,
             std::vector<std::string>& Clipped) {
  for (Integer i = 0; i < Parent->ControlCount(); ++i) {
    TControl* c = Parent->Controls(i);
    if (!c->Visible()) continue;
    const Integer room = std::min(Room, Parent->Width()) - c->Left();
    if (std::find(Skip.begin(), Skip.end(), c) == Skip.end()) Measure(c, room, Clipped);
    if (auto* w = dynamic_cast<TWinControl*>(c)) Collect(w, std::min(room, w->Width()), Skip, Clipped);
  }
}

// Where a control draws within its parent: a label on one line only where
// its text line lies (the rest of its box shows what lies under it), any other
// control its whole box.
TRect Drawn(TControl* C) {
  TRect r{C->Left(), C->Top(), C->Left() + C->Width(), C->Top() + C->Height()};
  auto* label = dynamic_cast<TCustomLabel*>(C);
  if (label == nullptr || label->WordWrap()) return r;
  const Integer text = std::min(C->Width(), TextWidthIn(C->Font(), C->Caption()));
  if (label->Alignment() == taRightJustify)
    r.Left = r.Right - text;
  else if (label->Alignment() == taCenter)
    r.Left += (C->Width() - text) / 2;
  r.Right = r.Left + text;
  TBitmap measure;
  measure.Canvas()->SetFont(C->Font());
  r.Bottom = r.Top + std::min(C->Height(), measure.Canvas()->TextHeight(u"0"));
  return r;
}

}  // namespace

Integer TextWidthIn(TFont* Font, const WideString& Text) {
  TBitmap measure;
  measure.Canvas()->SetFont(Font);
  TRect r{0, 0, 0, 0};
  measure.Canvas()->DrawText(Text, r, DT_SINGLELINE | DT_CALCRECT);
  return r.Width();
}

std::vector<std::string> Clipped(TWinControl* Root, const std::vector<TControl*>& Skip) {
  std::vector<std::string> clipped;
  Collect(Root, Root->Width(), Skip, clipped);
  return clipped;
}

std::vector<std::string> Overlaps(TWinControl* Root) {
  std::vector<std::string> overlaps;
  const auto name = [](TControl* C) {
    if (!C->Caption().empty()) return std::string(UTF8Encode(C->Caption()));
    return std::string(C->Name().empty() ? C->ClassName() : C->Name());
  };
  for (Integer i = 0; i < Root->ControlCount(); ++i) {
    TControl* a = Root->Controls(i);
    if (!a->Visible()) continue;
    const TRect ra = Drawn(a);
    for (Integer j = i + 1; j < Root->ControlCount(); ++j) {
      TControl* b = Root->Controls(j);
      if (!b->Visible()) continue;
      const TRect rb = Drawn(b);
      if (ra.Left < rb.Right && rb.Left < ra.Right && ra.Top < rb.Bottom && rb.Top < ra.Bottom)
        overlaps.push_back(name(a) + " / " + name(b));
    }
    if (auto* w = dynamic_cast<TWinControl*>(a)) {
      std::vector<std::string> inner = Overlaps(w);
      overlaps.insert(overlaps.end(), inner.begin(), inner.end());
    }
  }
  return overlaps;
}

}  // namespace caption_fit
