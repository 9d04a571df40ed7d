/*
 * Converts between list text, one line per entry, and entries in the same order. Reading trims
 * labels and values, so outer spaces do not survive a round trip.
 */
#include "sections/contacts/ContactListText.h"

#include "platform/rtl/Strings.h"
#include "platform/vcl/WideStrings.h"

std::vector<TContactListEntry> ReadContactListText(const WideString& Text) {
  TWideStringList lines;
  lines.SetText(Text);
  std::vector<TContactListEntry> entries;
  entries.reserve(static_cast<std::size_t>(lines.Count()));
  for (Integer i = 0; i < lines.Count(); ++i) {
    const WideString line = lines.Get(i);
    const std::size_t tab = line.find(u'\t');
    // Only the first tab separates; later ones stay inside the value. A blank line still yields an
    // entry, with both parts empty.
    if (tab == WideString::npos) entries.push_back({WideString(), Trim(line)});
    else entries.push_back({Trim(line.substr(0, tab)), Trim(line.substr(tab + 1))});
  }
  return entries;
}

WideString WriteContactListText(const std::vector<TContactListEntry>& Entries) {
  WideString text;
  for (const TContactListEntry& e : Entries) text += e.Label + u'\t' + e.Value + u"\r\n";
  return text;
}
