/*
 * Works out the contact link drop-downs, the deletion plan and the flag menu as plain data,
 * computed from the arguments alone. Nothing is shown, opened or deleted here, and no state is
 * kept between calls. FromLists runs one parser with three length limits, while Make reads the
 * rows as they stand before the deletion, so it needs the full list with its selection.
 */
#include "sections/contacts/ContactCommands.h"

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "sections/contacts/ContactListText.h"

std::vector<TContactLinkItem> TContactLinkMenus::Items(const WideString& ListText, size_t MinimumLength) {
  std::vector<TContactLinkItem> items;
  for (const TContactListEntry& entry : ReadContactListText(ListText)) {
    if (entry.Label.empty() || entry.Value.empty()) continue;
    // Label and value come trimmed; with the TAB between them this is the
    // trimmed line.
    if (entry.Label.size() + 1 + entry.Value.size() < MinimumLength) continue;
    items.push_back({entry.Label, entry.Value});
  }
  return items;
}

TContactLinkMenus TContactLinkMenus::FromLists(const WideString& Telephones, const WideString& Emails,
                                               const WideString& Urls) {
  TContactLinkMenus menus;
  // The limits count label, TAB and value. As both must be non-empty, the shortest possible line
  // has 3 characters, so 2 drops nothing more, while 4 drops a one-letter label with a one-letter
  // value.
  menus.Dial = Items(Telephones, 2);
  menus.Mail = Items(Emails, 4);
  menus.Urls = Items(Urls, 5);
  return menus;
}

WideString TContactDeletePlan::QuestionFor(Integer Count) {
  if (Count == 1)
    return u"Are you sure you want to delete the selected contact? Once deleted, you will not be able to retrieve the "
           u"data.";
  return u"Are you sure you want to delete " + UTF8Decode(IntToStr(Count)) +
         u" selected contacts? Once deleted, you will not be able to retrieve the data.";
}

TContactDeletePlan TContactDeletePlan::Make(const std::vector<TContactDeleteRow>& Rows) {
  TContactDeletePlan plan;
  Integer selected = 0;
  // Rows.size() stands for "no selected row found yet".
  size_t first = Rows.size();
  for (size_t i = 0; i < Rows.size(); ++i) {
    if (!Rows[i].Selected) continue;
    ++selected;
    if (first == Rows.size()) first = i;
    if (Rows[i].Id > 0) plan.Ids.push_back(Rows[i].Id);
  }
  plan.Question = QuestionFor(selected);
  // With nothing selected the question counts 0, Ids stays empty and NextCurrentId stays -1.
  if (first == Rows.size()) return plan;
  const TContactDeleteRow* next = nullptr;
  // Unselected rows between selected ones count too: with rows 5, 6*, 7, 8* (* selected) the next
  // is 7.
  for (size_t i = first + 1; i < Rows.size() && next == nullptr; ++i)
    if (!Rows[i].Selected) next = &Rows[i];
  // Runs only when nothing unselected follows. The test compares before it decrements, so the
  // unsigned index starts at first - 1 and stops after row 0.
  for (size_t i = first; next == nullptr && i-- > 0;)
    if (!Rows[i].Selected) next = &Rows[i];
  if (next != nullptr && next->Id > 0) plan.NextCurrentId = next->Id;
  return plan;
}

std::vector<TContactFlagMenu::TItem> TContactFlagMenu::Items(const std::vector<TFlagMarkerEntry>& Markers,
                                                             bool CanCreate, Integer ButtonTag,
                                                             const std::function<Integer(Integer)>& ImageOf) {
  std::vector<TItem> items;
  auto add = [&items](TKind Kind, const WideString& Caption, Integer Tag, Integer Image, bool Default) {
    items.push_back({Kind, Caption, Tag, Image, Default});
  };
  add(fmkMarkersCommand, u"Flag Markers", 0, -1, false);
  add(fmkSeparator, WideString(), 0, -1, false);
  add(fmkClear, u"Clear Item's Flag Markers", 0, -1, false);
  if (CanCreate) add(fmkCreate, u"Flag", 0, CreateImageIndex, false);
  add(fmkSeparator, WideString(), 0, -1, false);
  for (const TFlagMarkerEntry& marker : Markers) {
    // "&" shows as itself, not as an accelerator.
    WideString caption = StringReplace(marker.Name, u"&", u"&&", rfReplaceAll);
    // Added after the doubling, so "A&B" becomes "A&&B [On Home Page]".
    if (marker.OnHomePage) caption += u" [On Home Page]";
    add(fmkMarker, caption, marker.Id, ImageOf ? ImageOf(marker.Id) : -1, marker.Id == ButtonTag);
  }
  add(fmkSeparator, WideString(), 0, -1, false);
  add(fmkCancel, u"Cancel", 0, -1, false);
  return items;
}
