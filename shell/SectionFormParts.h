// What the section windows' constructors build alike from their designed
// resource: a bare panel, a menu or toolbar item of an action, a named
// submenu and the items of the "Record Tabs Position" submenu.
#pragma once

#include <functional>

#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"

// A panel without bevel or caption, aligned in its parent.
inline TPanel* NewSectionPanel(TComponent* Owner, TWinControl* Parent, const AnsiString& Name, TAlign Align) {
  auto* panel = new TPanel(Owner);
  panel->SetName(Name);
  panel->SetParent(Parent);
  panel->SetAlign(Align);
  panel->SetBevelOuter(bvNone);
  panel->SetCaption(WideString());
  return panel;
}

// An item of the action, added at the end of the parent.
inline TSpTBXItem* AddActionItem(TComponent* Owner, TTBCustomItem* Parent, TAction* Action) {
  auto* item = new TSpTBXItem(Owner);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

// A named submenu, added at the end of the parent.
inline TSpTBXSubmenuItem* AddNamedSubmenu(TComponent* Owner, TTBCustomItem* Parent, const AnsiString& Name,
                                          const WideString& Caption) {
  auto* submenu = new TSpTBXSubmenuItem(Owner);
  submenu->SetName(Name);
  submenu->SetCaption(Caption);
  Parent->Add(submenu);
  return submenu;
}

// "Top", "Bottom", "Left" and "Right", tagged 0 to 3; a click passes the
// tag. The side positions are kept for stored layouts; the menu offers top
// and bottom.
inline void AddRecordTabsPositionItems(TComponent* Owner, TTBCustomItem* Position,
                                       const std::function<void(Integer)>& OnPick) {
  const char16_t* const positions[] = {u"Top", u"Bottom", u"Left", u"Right"};
  for (Integer tag = 0; tag < 4; ++tag) {
    auto* i = new TSpTBXItem(Owner);
    i->SetCaption(positions[tag]);
    i->SetTag(tag);
    i->SetVisible(tag < 2);
    i->OnClick = [OnPick, tag](TObject*) { OnPick(tag); };
    Position->Add(i);
  }
}
