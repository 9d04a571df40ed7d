/*
 * Turns "|"-separated filter text into pairs of description and masks, and decides from a file's
 * extension whether the list shows the file and how it is opened. ExplorerListsEntry takes one
 * such pair, cuts the extension out of the name and tries it against the pair's masks until one
 * matches. The functions keep no state between calls, and extensions are lowered before they are
 * compared.
 */
#include "tools/explorer/FilesExplorerRules.h"

#include "platform/rtl/Unicode.h"

// The closing "|" is needed: ExplorerFileTypes appends the picture filter directly, and without it
// the last mask and the first picture description would run together as one part.
const char16_t* const ExplorerFileTypesFilter =
    u"All Files (*.*)|*.*|Vellumix Database files (*.vx?)|*.vxm;*.vx4|Jotlet files (*.jtl)|*.jtl|Quillary Data files "
    u"(*.qlr)|*.qlr|Quillary EBook Publication files (*.qlp)|*.qlp|Quillary Note files (*.qln)|*.qln|Quillary "
    u"Drawing files (*.qld)|*.qld|Almanova Database files (*.amv)|*.amv|Excel SpreadSheets (*.xls)|*.xls|Portable "
    u"Document Format files (*.pdf)|*.pdf|Rich Text Format files (*.rtf)|*.rtf|Plain Text files (*.txt)|*.txt|HTML "
    u"files (*.html)|*.htm;*.html|Flash animation files (*.swf)|*.swf|";

const char16_t* const ExplorerPictureFilter =
    u"All (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.ico)|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.ico|Portable Network Graphics "
    u"(*.png)|*.png|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|GIF Image "
    u"(*.gif)|*.gif|Icons (*.ico)|*.ico";

std::vector<TFileTypeEntry> ParseFileTypeFilter(const WideString& Filter) {
  std::vector<WideString> parts;
  std::size_t from = 0;
  while (from <= Filter.size()) {
    const std::size_t bar = Filter.find(u'|', from);
    parts.push_back(Filter.substr(from, bar == WideString::npos ? WideString::npos : bar - from));
    if (bar == WideString::npos) break;
    from = bar + 1;
  }
  std::vector<TFileTypeEntry> entries;
  // A last part without a partner is dropped: "A|*.a|" splits into "A", "*.a" and "", which gives
  // one entry.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    entries.push_back({parts[i], parts[i + 1]});
  }
  return entries;
}

std::vector<TFileTypeEntry> ExplorerFileTypes() {
  return ParseFileTypeFilter(WideString(ExplorerFileTypesFilter) + ExplorerPictureFilter);
}

bool MatchesFileMask(const WideString& Text, const WideString& Mask) {
  const WideString t = WideLowerCase(Text), m = WideLowerCase(Mask);
  // Iterative wildcard match: the last "*" is retried one character further
  // on a mismatch, so no pattern takes more than |t| x |m| steps.
  std::size_t ti = 0, mi = 0, star = WideString::npos, resume = 0;
  // With Text "a.b.c" and Mask "*.c" the star first takes nothing, fails at "a", matches the first
  // "." but fails at "b", and succeeds once resume has reached the second ".".
  while (ti < t.size()) {
    if (mi < m.size() && (m[mi] == u'?' || m[mi] == t[ti])) {
      ++ti, ++mi;
    } else if (mi < m.size() && m[mi] == u'*') {
      star = mi++;
      resume = ti;
    } else if (star != WideString::npos) {
      mi = star + 1;
      ti = ++resume;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == u'*') ++mi;
  return mi == m.size();
}

WideString ExplorerFileExt(const WideString& FileName) {
  const std::size_t slash = FileName.find_last_of(u'/');
  const std::size_t dot = FileName.find_last_of(u'.');
  // A dot before the last slash belongs to a folder's name, so "/a.b/c" has no extension.
  if (dot == WideString::npos || (slash != WideString::npos && dot < slash)) return WideString();
  return FileName.substr(dot);
}

bool ExplorerListsEntry(bool KnownOnly, bool IsFolder, const WideString& FileName, const TFileTypeEntry* Current) {
  if (!KnownOnly) return true;
  if (IsFolder || Current == nullptr) return false;
  if (Current->Masks.empty()) return true;
  // Masks are tried on the extension alone, so under "*.*" a name without a dot is not listed.
  const WideString extension = WideLowerCase(ExplorerFileExt(FileName));
  std::size_t from = 0;
  while (from <= Current->Masks.size()) {
    const std::size_t semi = Current->Masks.find(u';', from);
    const WideString mask =
        Current->Masks.substr(from, semi == WideString::npos ? WideString::npos : semi - from);
    // An empty piece, as in "*.a;;*.b", is skipped, since it would match a file without an
    // extension.
    if (!mask.empty() && MatchesFileMask(extension, mask)) return true;
    if (semi == WideString::npos) break;
    from = semi + 1;
  }
  return false;
}

TExplorerLaunch ExplorerLaunchOf(const WideString& FileName) {
  const AnsiString e = UTF8Encode(WideLowerCase(ExplorerFileExt(FileName)));
  if (e == ".jtl" || e == ".qln") return elJotlet;
  if (e == ".vx4" || e == ".vxm") return elDatabase;
  return elShell;
}

WideString ExplorerLaunchQuestion(const WideString& Path) {
  return Path + u"\n\nWould you like to open this file with it's associated application?";
}

// A path of 249 characters passes, one of 250 does not.
bool FileLinkPathRecorded(const WideString& Path) { return !Path.empty() && Path.size() < FileLinkPathLimit; }
