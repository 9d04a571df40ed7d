// The text form of a contact's labelled lists (telephone numbers, e-mail
// addresses, URLs, custom fields) as the Contacts columns store them: one
// line per entry, the label, a TAB, the value and CR LF.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

struct TContactListEntry {
  WideString Label;
  WideString Value;
  bool operator==(const TContactListEntry&) const = default;
};

// One entry per line, empty lines included; lines end at CR LF, CR or LF, a
// last line without a break counts and a final break adds none. The label is
// what stands before the first TAB (empty without one), the value the rest;
// both lose the characters up to code 32 at either end.
std::vector<TContactListEntry> ReadContactListText(const WideString& Text);
// Label, TAB, value and CR LF for each entry; the empty text for none.
WideString WriteContactListText(const std::vector<TContactListEntry>& Entries);
