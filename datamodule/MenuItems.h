// What the menus the data module fills at run time share: a caption shown
// as typed, and a new last item of a menu.
#pragma once

#include "platform/rtl/Types.h"
#include "platform/toolbar/TB2Item.h"

// Every "&" doubled, so that a name shows its ampersands instead of taking
// the next letter as an accelerator.
inline WideString DoubledAmpersands(const WideString& Text) {
  WideString out;
  out.reserve(Text.size());
  for (char16_t c : Text) {
    out += c;
    if (c == u'&') out += c;
  }
  return out;
}

// A new item of type T with that caption, appended to Menu (which frees it).
template <class T>
T* AddMenuItem(TTBCustomItem* Menu, const WideString& Caption) {
  auto* item = new T(nullptr);
  item->SetCaption(Caption);
  Menu->Add(item);
  return item;
}
