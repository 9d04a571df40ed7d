/*
 * Turns name parts into the text a contact is filed under by replacing words in a pattern, and
 * looks up or applies a pattern from a list. The list starts as the built-in patterns and is
 * exchanged for a file's lines once that file has loaded. Lookup and application share one
 * formatter, so a text made from a pattern is found again while the name parts stay the same.
 */
#include "sections/contacts/ContactNames.h"

#include <utility>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/WideStrings.h"
#include "platform/win/Files.h"

namespace {

// One pass only halves a run of blanks, hence the loop: four become two, then one.
WideString CollapseDoubleBlanks(WideString Text) {
  while (Text.find(u"  ") != WideString::npos) Text = StringReplace(Text, u"  ", u" ", rfReplaceAll);
  return Text;
}

}  // namespace

const char* const FileAsPatternsFileName = "Contacts FileAs Formats.txt";

WideString FormatFileAs(const TplixPersonName& Name, const WideString& Pattern) {
  const std::pair<const char16_t*, const WideString*> tokens[] = {
      {u"Prefix", &Name.Prefix},           {u"FirstName", &Name.FirstName}, {u"LastName", &Name.LastName},
      {u"MiddleName", &Name.MiddleName},   {u"Suffix", &Name.Suffix},       {u"CompanyName", &Name.CompanyName},
      {u"NickName", &Name.NickName}};
  WideString text = Pattern;
  for (const auto& [token, field] : tokens) text = StringReplace(text, token, *field, rfReplaceAll);
  // Empty fields leave their blanks behind: "LastName, FirstName MiddleName" with Lee, Ann and no
  // middle name gives "Lee, Ann " before the trim.
  return CollapseDoubleBlanks(Trim(text));
}

bool IsUsableFileAs(const WideString& Text) {
  WideString rest;
  // With every field empty, "CompanyName (LastName)" leaves "()", which counts as nothing.
  for (const char16_t c : CollapseDoubleBlanks(Text))
    if (c != u' ' && c != u'(' && c != u')' && c != u',') rest += c;
  return !Trim(rest).empty();
}

WideString ContactFullName(const WideString& Title, const WideString& FirstName, const WideString& MiddleName,
                           const WideString& LastName, const WideString& Suffix) {
  return Trim(CollapseDoubleBlanks(Title + u' ' + FirstName + u' ' + MiddleName + u' ' + LastName + u' ' + Suffix));
}

const std::vector<WideString>& BuiltInFileAsPatterns() {
  static const std::vector<WideString> patterns = {
      u"CompanyName LastName FirstName MiddleName",
      u"LastName, FirstName MiddleName",
      u"FirstName MiddleName",
      u"FirstName",
      u"LastName",
      u"FirstName MiddleName LastName",
      u"CompanyName",
      u"FirstName MiddleName LastName (CompanyName)",
      u"CompanyName (FirstName MiddleName LastName)",
      u"CompanyName (LastName)",
      u"CompanyName (FirstName)"};
  return patterns;
}

TFileAsPatterns::TFileAsPatterns() : FPatterns(BuiltInFileAsPatterns()) {}

// Delegating first puts the built-in patterns in place for both early returns.
TFileAsPatterns::TFileAsPatterns(const AnsiString& DefaultsFolder) : TFileAsPatterns() {
  const AnsiString fileName = DefaultsFolder + "/" + FileAsPatternsFileName;
  if (!FileExists(fileName)) return;
  TWideStringList lines;
  try {
    lines.LoadFromFile(fileName);
  } catch (const Exception&) {
    // An unreadable file counts as none: the editor still has patterns.
    return;
  }
  FPatterns.clear();
  for (Integer i = 0; i < lines.Count(); ++i) FPatterns.push_back(lines.Get(i));
}

Integer TFileAsPatterns::FindFileAsPattern(const WideString& Text, const TplixPersonName& Name) const {
  for (std::size_t i = 0; i < FPatterns.size(); ++i) {
    const WideString output = FormatFileAs(Name, FPatterns[i]);
    // The test for an empty output keeps an empty Text from matching a pattern whose fields are
    // all empty.
    if (!output.empty() && output == Text) return static_cast<Integer>(i);
  }
  // 0 is also the index of the first pattern, so the result alone does not tell a match from none.
  return 0;
}

void TFileAsPatterns::ApplyFileAsPattern(const TplixPersonName& Name) {
  if (FileAsIndex < 0) FileAsIndex = 0;
  if (static_cast<std::size_t>(FileAsIndex) < FPatterns.size())
    FileAs = FormatFileAs(Name, FPatterns[static_cast<std::size_t>(FileAsIndex)]);
}
