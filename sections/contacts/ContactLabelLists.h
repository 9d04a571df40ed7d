// The labelled lists of a contact editor without the window: the label
// lists of the four kinds and their files in the defaults folder, the label
// a new entry gets, the entry a primary field mirrors, and dropped lines.
//
// Label files hold one label per line. They are read as the wide string
// lists of the program read text files (by their byte-order mark, else in
// the system code page) and written as UTF-16 little-endian text: FF FE,
// then every label followed by CR LF.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"
#include "sections/contacts/ContactListText.h"

enum TContactListKind : Integer { clkTelephone, clkMail, clkURL, clkCustom };

class TContactLabelLists {
public:
  // The built-in labels of every kind.
  TContactLabelLists();

  static const std::vector<WideString>& BuiltInLabels(TContactListKind Kind);
  static const char* LabelFileName(TContactListKind Kind);
  // "Telephone ", "Email ", "URL " or "Custom Field ": the word of a new
  // entry's label when the label list has no label for it.
  static WideString NewEntryWord(TContactListKind Kind);
  // "Telephone ", "Mail " or "URL ": the word of the entry a primary field
  // appends.
  static WideString PrimaryEntryWord(TContactListKind Kind);

  std::vector<WideString>& Labels(TContactListKind Kind) { return FLabels[Kind]; }
  const std::vector<WideString>& Labels(TContactListKind Kind) const { return FLabels[Kind]; }

  // The kind's label file in DefaultsFolder, when it exists and can be read,
  // becomes its label list; true when it did.
  bool ReadLabelFile(TContactListKind Kind, const AnsiString& DefaultsFolder);
  // The kind's label list written to its file, replacing it; raises when
  // the file cannot be written (the old file then stays).
  void WriteLabelFile(TContactListKind Kind, const AnsiString& DefaultsFolder) const;

  // A committed label: a text not empty and not among Items (compared
  // without regard to case) goes in front of Items, which become the kind's
  // label list; true when that happened (the caller then writes the file).
  bool CommitLabel(TContactListKind Kind, std::vector<WideString>& Items, const WideString& Text);

  // The label of the entry number Count (counting from 1, the new one
  // included) added to a list with these labels.
  static WideString NumberedLabel(TContactListKind Kind, const std::vector<WideString>& Labels, Integer Count);

private:
  std::vector<WideString> FLabels[4];
};

// Every entry whose value is OldText takes NewText; when none did, an entry
// labelled Word and the number of entries after appending is appended with
// NewText. True when one was appended.
bool SyncPrimaryEntry(std::vector<TContactListEntry>& Entries, const WideString& OldText, const WideString& NewText,
                      const WideString& Word);

// Dropped text on a list: trimmed, split into lines; every line that is not
// empty and shorter than 255 characters is appended as "Item " and the
// number of entries including it. The number of entries added.
Integer AppendDroppedLines(std::vector<TContactListEntry>& Entries, const WideString& Text);

// "&Telephone Numbers" and the like with " (" count ")" while Count is above 0.
WideString ListTabCaption(const WideString& Caption, Integer Count);
