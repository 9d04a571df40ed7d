// The names of a contact: the file-as patterns that turn the name parts into
// the text a contact is filed and sorted under, and the full name.
#pragma once

#include <vector>

#include "datamodule/utils/vx_utils.h"  // TplixPersonName
#include "platform/rtl/Types.h"

// The text of Name under Pattern: the words Prefix, FirstName, LastName,
// MiddleName, Suffix, CompanyName and NickName are replaced, one word after
// the other in that order and anywhere they occur (case counts, a field
// value holding a later word is replaced again); the result is trimmed and
// every two blanks become one until none are left.
WideString FormatFileAs(const TplixPersonName& Name, const WideString& Pattern);

// Whether a pattern's output is offered in the file-as menu: something is
// left once blanks, commas and parentheses are gone.
bool IsUsableFileAs(const WideString& Text);

// Title, first, middle and last name and suffix joined by single blanks,
// trimmed; company and nickname never enter it.
WideString ContactFullName(const WideString& Title, const WideString& FirstName, const WideString& MiddleName,
                           const WideString& LastName, const WideString& Suffix);

// The eleven built-in patterns, index 0 first.
const std::vector<WideString>& BuiltInFileAsPatterns();

// The file name of the pattern list in the defaults folder.
extern const char* const FileAsPatternsFileName;

// An editor's file-as state: the pattern list (read once, when the holder is
// made), the chosen pattern's index and the file-as text.
class TFileAsPatterns {
public:
  // The built-in patterns.
  TFileAsPatterns();
  // The lines of "Contacts FileAs Formats.txt" in DefaultsFolder when that
  // file exists and can be read, else the built-in patterns.
  explicit TFileAsPatterns(const AnsiString& DefaultsFolder);

  const std::vector<WideString>& Patterns() const noexcept { return FPatterns; }

  // The index of the first pattern whose output for Name is not empty and
  // equals Text exactly; 0 when none does.
  Integer FindFileAsPattern(const WideString& Text, const TplixPersonName& Name) const;
  // FileAsIndex below 0 becomes 0; an index inside the list makes FileAs the
  // output of that pattern, one beyond it leaves FileAs as it is.
  void ApplyFileAsPattern(const TplixPersonName& Name);

  Integer FileAsIndex = 0;
  WideString FileAs;

private:
  std::vector<WideString> FPatterns;
};
