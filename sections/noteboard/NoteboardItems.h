// Menu and toolbar items of the noteboard window's command files.
#pragma once

#include <functional>

#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"

// Builds menu and toolbar items in one call: each function makes an item owned by Owner, sets up
// what it needs and adds it to Parent last, so the item is complete when the menu receives it.
inline TSpTBXItem* NoteboardMenuItem(TComponent* Owner, TTBCustomItem* Parent, TAction* Action) {
  auto* item = new TSpTBXItem(Owner);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

inline TSpTBXItem* NoteboardClickItem(TComponent* Owner, TTBCustomItem* Parent, const char16_t* Caption, Integer Tag,
                                      std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(Caption);
  item->SetTag(Tag);
  // An empty Click leaves OnClick unset, which is how the menus get their Cancel entries.
  if (Click) item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

inline void NoteboardSeparator(TComponent* Owner, TTBCustomItem* Parent) {
  Parent->Add(new TSpTBXSeparatorItem(Owner));
}

inline TSpTBXSubmenuItem* NoteboardSubmenu(TComponent* Owner, TTBCustomItem* Parent, const char* Name,
                                           const char16_t* Caption) {
  auto* submenu = new TSpTBXSubmenuItem(Owner);
  // A null or empty Name leaves the submenu unnamed.
  if (Name != nullptr && *Name != '\0') submenu->SetName(Name);
  submenu->SetCaption(Caption);
  Parent->Add(submenu);
  return submenu;
}
