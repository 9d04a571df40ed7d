// The Admin menu's list files: templates of new, replied and forwarded
// messages, the contact and note editors' label and format lists, the
// sender lists, the research list, the blocklist zones and the advert
// patterns. Each is made from its defaults when missing, then opened: text
// in the "List" window, ".jtl" templates in a Jotlet window.
#include <filesystem>

#include "datamodule/TextLines.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/WideStrings.h"

namespace {

using TLines = std::vector<WideString>;

// The lists from here down to the time formats are copied into a file only when that file is
// missing. Once it exists, the user's own version is what opens, so changing a list here has no
// effect where the file was already made.
const TLines CustomFieldLabels = {u"Height",     u"Weight",      u"Eye Colour",   u"Hair Colour",
                                  u"Experience", u"Disposition", u"Qualification"};
const TLines EmailAddressLabels = {u"Business", u"Home", u"Private", u"Other"};
const TLines UrlAddressLabels = {u"Business", u"Private", u"Other"};
const TLines TelephoneLabels = {u"Business", u"Business Fax",    u"Home",          u"Home Fax",
                                u"Private",  u"Business Mobile", u"Private Mobile"};
const TLines NamePrefixes = {u"Mr.",   u"Mrs.",  u"Miss",     u"Ms.",   u"Mx.",    u"Prof.",     u"Madam", u"Madams",
                             u"Messrs.", u"Mmes.", u"Sir",    u"Sirs",  u"Lord",   u"Lady",      u"Prince",
                             u"Princess", u"King", u"Queen",  u"Baron", u"Baroness", u"Duke",    u"Duchess", u"Dr."};
const TLines NameSuffixes = {u"I", u"II", u"III", u"IV", u"Jr.", u"Sr.", u"Esq.", u"PHD"};
const TLines FileAsFormats = {u"CompanyName LastName FirstName",
                              u"FirstName MiddleName",
                              u"FirstName",
                              u"LastName",
                              u"FirstName MiddleName LastName",
                              u"FirstName MiddleName LastName (CompanyName)",
                              u"CompanyName (FirstName MiddleName LastName)",
                              u"CompanyName (LastName)",
                              u"CompanyName (FirstName)"};
const TLines DateStampFormatLines = {u"dddddd",   u"ddddd",    u"dddd",     u"dd/mm/yy",     u"mm/dd/yy",      u"yy/mm/dd",
                                     u"d mmm yy", u"yy mmm d", u"mmm d yy", u"ddd d mmm yy", u"dddd d mmm yy"};
const TLines TimeStampFormatLines = {u"hh:nn",    u"h:nn am/pm",    u"h:nn a/p",
                                     u"hh:nn:ss", u"h:nn:ss AM/PM", u"h:nn:ss am/pm"};

// clang-format off
const std::vector<TListFileSpec> Specs = {
    {0, u"New Message Rich Text Template", "NewMailTemplateRich.jtl", lfDefaults, lfsSeed, "defaults.nmtr"},
    {1, u"New Message Plain Text Template", "NewMailTemplateText.txt", lfDefaults, lfsSeed, "defaults.nmtt"},
    {2, u"Reply to Rich Text Template", "MailReplyHeaderRich.jtl", lfDefaults, lfsSeed, "defaults.mrhr"},
    {3, u"Reply to Plain Text Template", "MailReplyHeaderText.txt", lfDefaults, lfsSeed, "defaults.mrht"},
    {4, u"Custom Field Labels", "Contacts Custom Fields.txt", lfDefaults, lfsDefaultLines, nullptr},
    {5, u"Email Address Labels", "Contacts Email Address Labels.txt", lfDefaults, lfsDefaultLines, nullptr},
    {6, u"URL Address Labels", "Contacts URL Address Labels.txt", lfDefaults, lfsDefaultLines, nullptr},
    {7, u"Telephone Labels", "Contacts Telephone Labels.txt", lfDefaults, lfsDefaultLines, nullptr},
    {8, u"Name Prefix List", "Contacts Name Prefix List.txt", lfDefaults, lfsDefaultLines, nullptr},
    {9, u"Name Suffix List", "Contacts Name Suffix List.txt", lfDefaults, lfsDefaultLines, nullptr},
    {10, u"FileAs Formats", "Contacts FileAs Formats.txt", lfDefaults, lfsDefaultLines, nullptr},
    {11, u"Forward to Plain Text Template", "MailForwardHeaderText.txt", lfDefaults, lfsSeed, "defaults.mfht"},
    {12, u"Forward to RichText Template", "MailForwardHeaderRich.jtl", lfDefaults, lfsSeed, "defaults.mfhr"},
    {13, u"Date Stamp Formats", "DateStampFormats.txt", lfDefaults, lfsDefaultLines, nullptr},
    {14, u"Time Stamp Formats", "TimeStampFormats.txt", lfDefaults, lfsDefaultLines, nullptr},
    {15, u"Edit Email Whitelist", "whitelist.txt", lfData, lfsMemory, nullptr},
    {16, u"Edit Email Blacklist", "blacklist.txt", lfData, lfsMemory, nullptr},
    {17, u"Edit Research URLs", "WebResearch.txt", lfData, lfsDefaultLines, nullptr},
    {18, u"Edit DNSBL Servers", "dnsbl.txt", lfData, lfsDefaultLines, nullptr},
    {19, u"Edit Advert Blocking Patterns", "adsvrslist.txt", lfData, lfsMemory, nullptr},
};
// clang-format on

const TListFileSpec* SpecOf(Integer Tag) {
  // The tag is searched for, not used as an index, so rows of Specs may move without harm. The
  // pointer goes into Specs itself and stays good for the program's run.
  for (const TListFileSpec& spec : Specs)
    if (spec.Tag == Tag) return &spec;
  return nullptr;
}

// The new research file leaves out the Wikiwand entry. The nine characters compared include the
// space after the name, so "Wikipedia" stays; of the nine built-in entries, eight reach the file.
TLines ResearchFileLines() {
  TLines lines;
  for (const WideString& entry : Tdm::BuiltInResearchEntries())
    if (entry.compare(0, 9, u"Wikiwand ") != 0) lines.push_back(entry);
  return lines;
}

// Holds one case for each lfsDefaultLines row of Specs. A new row of that kind needs its case here
// too, or its file is made from the empty list of the default branch.
TLines DefaultLinesOf(Integer Tag) {
  switch (Tag) {
    case 4: return CustomFieldLabels;
    case 5: return EmailAddressLabels;
    case 6: return UrlAddressLabels;
    case 7: return TelephoneLabels;
    case 8: return NamePrefixes;
    case 9: return NameSuffixes;
    case 10: return FileAsFormats;
    case 13: return DateStampFormatLines;
    case 14: return TimeStampFormatLines;
    case 17: return ResearchFileLines();
    case 18: {
      TLines zones;
      for (const char* zone : Tdm::DefaultBlocklistZones()) zones.push_back(UTF8Decode(zone));
      return zones;
    }
    default: return {};
  }
}

// Copies the texts out, so that the caller can let go of the lock on the list before it writes
// them to disk. A null list counts as an empty one.
TLines ListLines(const TWideStrings* List) {
  TLines lines;
  if (List != nullptr)
    for (Integer i = 0; i < List->Count(); ++i) lines.push_back(List->Strings(i));
  return lines;
}

}  // namespace

const std::vector<TListFileSpec>& Tdm::ListFileSpecs() { return Specs; }

// The list is built at the first call and shared by later ones. In each entry the address follows
// the last space, as a name may hold spaces itself ("English to Other Language"), and %s marks
// where the search text goes.
const std::vector<WideString>& Tdm::BuiltInResearchEntries() {
  static const std::vector<WideString> entries = {
      u"DuckDuckGo https://duckduckgo.com/?q=%s",
      u"Google https://www.google.com/search?q=%s",
      u"Wikiwand https://www.wikiwand.com/en/search?q=%s",
      u"Wikipedia https://en.wikipedia.org/w/index.php?search=%s",
      u"Answers https://www.answers.com/search?q=%s",
      u"Yahoo https://search.yahoo.com/search?p=%s",
      u"Bing https://www.bing.com/search?q=%s",
      u"YouTube https://www.youtube.com/results?search_query=%s",
      u"English to Other Language https://translate.google.com/?sl=en&tl=auto&text=%s",
  };
  return entries;
}

// Tag 15 gives DataFolder + "/whitelist.txt" and tag 13 gives the defaults folder +
// "/DateStampFormats.txt"; an unknown tag gives an empty name.
AnsiString Tdm::ListFileName(Integer Tag) const {
  const TListFileSpec* spec = SpecOf(Tag);
  if (spec == nullptr) return AnsiString();
  return (spec->Folder == lfData ? Folders().DataFolder : DefaultsFolder()) + "/" + spec->FileName;
}

// One handler for the whole Specs table: the sender's Tag picks the row, a missing file is made
// from the row's source, and the file then opens in the editor that fits its extension.
void Tdm::smiDefaultRichTextTemplateClick(TObject* Sender) {
  // Without a sender the tag is 0, which opens the rich text template of new messages.
  const auto tag = Sender != nullptr ? static_cast<Integer>(static_cast<TComponent*>(Sender)->Tag()) : 0;
  const TListFileSpec* spec = SpecOf(tag);
  if (spec == nullptr) return;
  const AnsiString fileName = ListFileName(tag);
  std::error_code error;
  // The calls that take an error code do not throw on a file system error; a failure shows at the
  // second check for the file below.
  if (!std::filesystem::is_regular_file(fileName, error)) {
    const AnsiString folder = fileName.substr(0, fileName.rfind('/'));
    switch (spec->Source) {
      case lfsSeed: {
        const AnsiString seed = Folders().SystemFolder + "System/" + spec->SeedName;
        // Without a seed no file is made, and the click ends at the check after the switch.
        if (std::filesystem::is_regular_file(seed, error)) {
          std::filesystem::create_directories(folder, error);
          std::filesystem::copy_file(seed, fileName, std::filesystem::copy_options::overwrite_existing, error);
        }
        break;
      }
      case lfsDefaultLines:
        std::filesystem::create_directories(folder, error);
        SaveTextLines(fileName, DefaultLinesOf(tag));
        break;
      case lfsMemory: {
        std::filesystem::create_directories(folder, error);
        TLines lines;
        if (tag == 19) {
          lines = AdServers;
        } else {
          // The receive thread reads the sender lists too. The lock covers just the copy and is
          // gone before SaveTextLines runs.
          const std::lock_guard<std::mutex> lock(FSenderListsLock);
          lines = ListLines(tag == 15 ? SenderWhitelist.get() : SenderBlacklist.get());
        }
        SaveTextLines(fileName, lines);
        break;
      }
    }
  }
  if (!std::filesystem::is_regular_file(fileName, error)) return;
  // The test ignores case, and the length check comes first because size() - 4 would wrap round
  // for a shorter name.
  if (LowerCase(fileName).size() >= 4 && LowerCase(fileName).compare(fileName.size() - 4, 4, ".jtl") == 0) {
    if (JotletWindows == nullptr) return;
    TJotletWindow* window = JotletWindows->NewWindow();
    if (window == nullptr) return;
    window->OpenFile(UTF8Decode(fileName));
    window->Show();
    window->BringToFront();
    return;
  }
  TLines lines;
  if (!LoadTextLines(fileName, lines) || CommandWindows == nullptr) return;
  // EditItemHistory works on lines in place. When it returns false, the file and the lists in
  // memory stay as they were.
  if (!CommandWindows->EditItemHistory(lines)) return;
  SaveTextLines(fileName, lines);
  // The sender lists and advert patterns are also held in memory and have to follow the saved
  // file; other tags have nothing to refresh here. The flag of ReplaceSenderList is true for the
  // blacklist.
  switch (tag) {
    case 15: ReplaceSenderList(false, lines); break;
    case 16: ReplaceSenderList(true, lines); break;
    case 19: AdServers = lines; break;
    default: break;
  }
}
