/*
 * Keeps one label list per kind in memory, starting from built-in labels that a file in the
 * defaults folder can replace, and writes a list back on request. CommitLabel changes only the
 * list in memory, so WriteLabelFile has to follow it for the label to last. The free functions
 * work on the entries themselves and number new ones from the current entry count.
 */
#include "sections/contacts/ContactLabelLists.h"

#include <filesystem>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/WideStrings.h"
#include "platform/win/FileStream.h"
#include "platform/win/Files.h"

namespace {

AnsiString PathOf(const AnsiString& Folder, TContactListKind Kind) {
  return Folder + "/" + TContactLabelLists::LabelFileName(Kind);
}

WideString Number(Integer N) { return AnsiToWide(IntToStr(N)); }

}  // namespace

TContactLabelLists::TContactLabelLists() {
  for (Integer kind = clkTelephone; kind <= clkCustom; ++kind)
    FLabels[kind] = BuiltInLabels(static_cast<TContactListKind>(kind));
}

const std::vector<WideString>& TContactLabelLists::BuiltInLabels(TContactListKind Kind) {
  // The rows follow the order of TContactListKind, because the kind is the index; static storage
  // keeps the returned reference valid after the call.
  static const std::vector<WideString> lists[4] = {
      {u"Business", u"Business Fax", u"Home", u"Home Fax", u"Private", u"Business Mobile", u"Private Mobile"},
      {u"Business", u"Home", u"Private", u"Other"},
      {u"Business", u"Private", u"Other", u"Twitter", u"Blog", u"Homepage"},
      {u"Height", u"Weight", u"Eye Color", u"Hair Color", u"Experience", u"Disposition", u"Qualification",
       u"SecondLife Avatar", u"Grid Avatar", u"Twitter"}};
  return lists[Kind];
}

const char* TContactLabelLists::LabelFileName(TContactListKind Kind) {
  static const char* const names[4] = {"Contacts Telephone Labels.txt", "Contacts Email Address Labels.txt",
                                       "Contacts URL Address Labels.txt", "Contacts Custom Fields.txt"};
  return names[Kind];
}

WideString TContactLabelLists::NewEntryWord(TContactListKind Kind) {
  static const char16_t* const words[4] = {u"Telephone ", u"Email ", u"URL ", u"Custom Field "};
  return words[Kind];
}

WideString TContactLabelLists::PrimaryEntryWord(TContactListKind Kind) {
  static const char16_t* const words[4] = {u"Telephone ", u"Mail ", u"URL ", u"Custom Field "};
  return words[Kind];
}

bool TContactLabelLists::ReadLabelFile(TContactListKind Kind, const AnsiString& DefaultsFolder) {
  const AnsiString path = PathOf(DefaultsFolder, Kind);
  if (DefaultsFolder.empty() || !FileExists(path)) return false;
  TWideStringList lines;
  try {
    lines.LoadFromFile(path);
  } catch (const Exception&) {
    // An unreadable file keeps the labels the editor has.
    return false;
  }
  // Cleared only after the load has succeeded, so a failed read loses nothing. An empty file still
  // counts as read and leaves the kind without labels.
  FLabels[Kind].clear();
  for (Integer i = 0; i < lines.Count(); ++i) FLabels[Kind].push_back(lines.Get(i));
  return true;
}

void TContactLabelLists::WriteLabelFile(TContactListKind Kind, const AnsiString& DefaultsFolder) const {
  AnsiString bytes = "\xFF\xFE";
  // Low byte first: 'A' (U+0041) becomes 41 00.
  auto put = [&bytes](WideChar c) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  };
  for (const WideString& label : FLabels[Kind]) {
    for (const WideChar c : label) put(c);
    put(u'\r');
    put(u'\n');
  }
  // The defaults folder may not be there yet in a new program folder.
  std::error_code error;
  // This overload reports through the error code instead of throwing, and the result is ignored:
  // an existing folder is fine.
  std::filesystem::create_directories(DefaultsFolder, error);
  TReplacingFileStream out(PathOf(DefaultsFolder, Kind));
  out.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  out.Commit();
}

bool TContactLabelLists::CommitLabel(TContactListKind Kind, std::vector<WideString>& Items, const WideString& Text) {
  if (Text.empty()) return false;
  for (const WideString& item : Items)
    if (WideCompareText(item, Text) == 0) return false;
  Items.insert(Items.begin(), Text);
  // The whole of Items replaces the list, not just the new label, so Items must already hold every
  // label to keep.
  FLabels[Kind] = Items;
  return true;
}

WideString TContactLabelLists::NumberedLabel(TContactListKind Kind, const std::vector<WideString>& Labels,
                                             Integer Count) {
  const auto c = static_cast<Integer>(Labels.size());
  // With the seven built-in telephone labels, Count 1 gives index 0, "Business", and Count 8 does
  // so again; Count 7 leaves remainder 0 and becomes "Telephone 7".
  if (c > 0 && Count % c > 0) return Labels[static_cast<std::size_t>(Count % c - 1)];
  return NewEntryWord(Kind) + Number(Count);
}

bool SyncPrimaryEntry(std::vector<TContactListEntry>& Entries, const WideString& OldText, const WideString& NewText,
                      const WideString& Word) {
  bool found = false;
  // The loop runs on after a match, so several entries with the same old value all change
  // together.
  for (TContactListEntry& entry : Entries)
    if (entry.Value == OldText) {
      entry.Value = NewText;
      found = true;
    }
  if (found) return false;
  Entries.push_back({Word + Number(static_cast<Integer>(Entries.size()) + 1), NewText});
  return true;
}

Integer AppendDroppedLines(std::vector<TContactListEntry>& Entries, const WideString& Text) {
  TWideStringList lines;
  lines.SetText(Trim(Text));
  Integer added = 0;
  for (Integer i = 0; i < lines.Count(); ++i) {
    const WideString line = lines.Get(i);
    // Skipped lines use up no number, since the label counts entries: with three entries present,
    // "a", an empty line and "b" become "Item 4" and "Item 5".
    if (line.empty() || line.size() >= 255) continue;
    Entries.push_back({u"Item " + Number(static_cast<Integer>(Entries.size()) + 1), line});
    ++added;
  }
  return added;
}

WideString ListTabCaption(const WideString& Caption, Integer Count) {
  if (Count <= 0) return Caption;
  return Caption + u" (" + Number(Count) + u")";
}
