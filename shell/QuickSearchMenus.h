// The history menu of the contacts' and the record windows' quick-search
// bars, built as it opens.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"

// Empties the menu and fills it: the searched texts, newest first, with
// their "&" doubled (none when ListEntries is false) and a separator after
// them, "Paste and Search", "Clear Search History", a separator and
// "Cancel" (which only closes the menu). A text's item passes the text.
inline void FillQuickSearchHistoryMenu(TComponent* Owner, TTBCustomItem* Menu, const std::vector<WideString>& History,
                                       bool ListEntries, const std::function<void(const WideString&)>& OnEntry,
                                       const std::function<void()>& OnPaste, const std::function<void()>& OnClear) {
  auto add = [Owner, Menu](const char* Name, const WideString& Caption, std::function<void()> Click) {
    auto* item = new TSpTBXItem(Owner);
    if (Name != nullptr) item->SetName(Name);
    item->SetCaption(Caption);
    if (Click) item->OnClick = [Click](TObject*) { Click(); };
    Menu->Add(item);
  };
  Menu->Clear();
  if (ListEntries) {
    for (const WideString& entry : History) {
      const WideString text = entry;
      add(nullptr, StringReplace(text, u"&", u"&&", rfReplaceAll), [OnEntry, text] { OnEntry(text); });
    }
    if (!History.empty()) Menu->Add(new TSpTBXSeparatorItem(Owner));
  }
  add("tbiQSPasteAndSearch", u"Paste and Search", OnPaste);
  add("tbiQSClearSearchHistory", u"Clear Search History", OnClear);
  Menu->Add(new TSpTBXSeparatorItem(Owner));
  add(nullptr, u"Cancel", {});
}
