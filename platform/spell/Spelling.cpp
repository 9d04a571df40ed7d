/*
 * Checks spelling through hunspell, finds synonyms through MyThes and replaces mistyped words from
 * a list held in memory. The Open functions look for a pair of files in folders that an
 * environment variable can override, and return null when no pair is there, so callers test the
 * pointer before use. The checker consults the ignored words and the user's words before hunspell.
 * User words live both in memory and in hunspell, and AddWord rewrites the list file from memory.
 * Text is UTF-16 outside and is converted on its way into and out of each library.
 */
#include "platform/spell/Spelling.h"

#include <hunspell/hunspell.hxx>

#include <cstdio>  // before the thesaurus header, which needs FILE
#include <mythes.hxx>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace fs = std::filesystem;

namespace {

// Splits the variable at ":" and drops empty parts, so "/a::/b:" gives "/a" and "/b". An unset or
// empty variable gives Defaults, but one holding just ":" gives no folders at all.
std::vector<AnsiString> FoldersFromEnv(const char* Name, std::vector<AnsiString> Defaults) {
  const char* value = std::getenv(Name);
  if (!value || !*value) return Defaults;
  std::vector<AnsiString> out;
  AnsiString rest = value;
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t end = rest.find(':', start);
    const AnsiString part = rest.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
    if (!part.empty()) out.push_back(part);
    if (end == AnsiString::npos) break;
    start = end + 1;
  }
  return out;
}

// Tests for a regular file without opening it. The error_code overload makes a missing path false
// instead of an exception.
bool Readable(const AnsiString& Path) {
  std::error_code ec;
  return fs::is_regular_file(Path, ec);
}

// True for ASCII digits alone: "2024" passes, while "3.5" does not and goes on to the word lists
// and the dictionary.
bool AllDigits(const WideString& W) {
  return !W.empty() && std::all_of(W.begin(), W.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// A linear search without regard to case, so "Foo" and "foo" count as one entry in the ignored and
// user lists.
bool Contains(const std::vector<WideString>& List, const WideString& Word) {
  const WideString lower = WideLowerCase(Word);
  return std::any_of(List.begin(), List.end(), [&](const WideString& w) { return WideLowerCase(w) == lower; });
}

}  // namespace

std::vector<AnsiString> DefaultDictionaryFolders() {
  return FoldersFromEnv("VX_HUNSPELL_PATH", {"/usr/share/hunspell", "/usr/share/myspell"});
}

std::vector<AnsiString> DefaultThesaurusFolders() { return FoldersFromEnv("VX_MYTHES_PATH", {"/usr/share/mythes"}); }

std::vector<TDictionaryInfo> FindDictionaries(const std::vector<AnsiString>& Folders) {
  std::vector<TDictionaryInfo> out;
  std::set<AnsiString> seen;
  for (const AnsiString& folder : Folders) {
    std::error_code ec;
    std::vector<TDictionaryInfo> here;
    // With the error_code, a folder that is missing or cannot be read ends the loop and the next
    // folder is tried.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path p = it->path();
      if (p.extension() != ".dic") continue;
      fs::path aff = p;
      aff.replace_extension(".aff");
      // Hyphenation patterns share the extension; they have no affix file.
      if (!Readable(aff.string()) || !Readable(p.string())) continue;
      here.push_back({p.stem().string(), aff.string(), p.string()});
    }
    std::sort(here.begin(), here.end(), [](const auto& a, const auto& b) { return a.Language < b.Language; });
    // The set spans the folders, so the first folder holding a language wins and a later folder's
    // copy is dropped.
    for (auto& d : here)
      if (seen.insert(d.Language).second) out.push_back(std::move(d));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Language < b.Language; });
  return out;
}

// ---- spell checker ---------------------------------------------------------------------

struct TSpellChecker::TImpl {
  TImpl(const TDictionaryInfo& D) : Speller(D.AffPath.c_str(), D.DicPath.c_str()) {
    Utf8 = Speller.get_dict_encoding() == "UTF-8";
  }
  // The dictionary's encoding: UTF-8 or, for older dictionaries, ISO-8859-1.
  std::string Encode(const WideString& W) const {
    if (Utf8) return UTF8Encode(W);
    std::string out;
    // A character above 0xFF has no place in the one-byte encoding and becomes "?": U+00E9 passes
    // as one byte, U+20AC does not.
    for (char16_t c : W) out += c < 0x100 ? static_cast<char>(c) : '?';
    return out;
  }
  WideString Decode(const std::string& S) const {
    if (Utf8) return UTF8Decode(S);
    WideString out;
    for (unsigned char c : S) out += static_cast<char16_t>(c);
    return out;
  }
  // Mutable because the const methods of TSpellChecker call hunspell through a const path.
  mutable Hunspell Speller;
  bool Utf8 = true;
};

TSpellChecker::TSpellChecker(const TDictionaryInfo& Dictionary)
    : FImpl(std::make_unique<TImpl>(Dictionary)), FDictionary(Dictionary) {}

TSpellChecker::~TSpellChecker() = default;

std::unique_ptr<TSpellChecker> TSpellChecker::Open(const TDictionaryInfo& Dictionary) {
  if (!Readable(Dictionary.AffPath) || !Readable(Dictionary.DicPath)) return nullptr;
  return std::unique_ptr<TSpellChecker>(new TSpellChecker(Dictionary));
}

// The preferred code must match exactly, case included. The fallback is the first language in
// sorted order, whichever folder it came from: with de_DE and en_US installed and fr_FR preferred,
// de_DE is opened.
std::unique_ptr<TSpellChecker> TSpellChecker::OpenFirst(const std::vector<AnsiString>& Folders,
                                                        const AnsiString& Preferred) {
  const std::vector<TDictionaryInfo> all = FindDictionaries(Folders);
  for (const auto& d : all)
    if (d.Language == Preferred) return Open(d);
  return all.empty() ? nullptr : Open(all.front());
}

// The two lists come before hunspell because ignored words are kept in FIgnored alone and are not
// added to the speller.
bool TSpellChecker::IsKnownWord(const WideString& Word) const {
  if (Word.empty() || AllDigits(Word)) return true;
  if (Contains(FIgnored, Word) || Contains(FUserWords, Word)) return true;
  return FImpl->Speller.spell(FImpl->Encode(Word));
}

std::vector<WideString> TSpellChecker::Suggest(const WideString& Word) const {
  std::vector<WideString> out;
  for (const std::string& s : FImpl->Speller.suggest(FImpl->Encode(Word))) out.push_back(FImpl->Decode(s));
  return out;
}

void TSpellChecker::IgnoreAll(const WideString& Word) {
  if (!Word.empty() && !Contains(FIgnored, Word)) FIgnored.push_back(Word);
}

// A word that differs from a known user word only by case is a duplicate and changes nothing, not
// even the file.
void TSpellChecker::AddWord(const WideString& Word) {
  if (Word.empty() || Contains(FUserWords, Word)) return;
  FUserWords.push_back(Word);
  FImpl->Speller.add(FImpl->Encode(Word));
  if (FUserListFile.empty()) return;
  std::error_code ec;
  fs::create_directories(fs::path(FUserListFile).parent_path(), ec);
  // The file is truncated and written whole from FUserWords, so it keeps the words that
  // SetUserWordList read from it.
  std::ofstream out(FUserListFile, std::ios::binary | std::ios::trunc);
  for (const WideString& w : FUserWords) out << UTF8Encode(w) << '\n';
}

// Remembers the name even when the file does not exist yet, so the first AddWord can create it
// along with its folder.
void TSpellChecker::SetUserWordList(const AnsiString& FileName) {
  FUserListFile = FileName;
  std::ifstream in(FileName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    const WideString w = UTF8Decode(line);
    if (Contains(FUserWords, w)) continue;
    FUserWords.push_back(w);
    // The loaded words go to hunspell too, as in AddWord, so that its suggestions can draw on
    // them.
    FImpl->Speller.add(FImpl->Encode(w));
  }
}

// ---- thesaurus -------------------------------------------------------------------------

struct TThesaurus::TImpl {
  std::unique_ptr<MyThes> Thes;
};

TThesaurus::TThesaurus() : FImpl(std::make_unique<TImpl>()) {}
TThesaurus::~TThesaurus() = default;

// Folder order outweighs the suffix: a plain th_en_US in the first folder is taken before a
// th_en_US_v2 in the second. Within one folder "_v2" comes first.
std::unique_ptr<TThesaurus> TThesaurus::Open(const std::vector<AnsiString>& Folders, const AnsiString& Language) {
  for (const AnsiString& folder : Folders)
    for (const char* suffix : {"_v2", ""}) {
      const AnsiString base = folder + "/th_" + Language + suffix;
      if (!Readable(base + ".idx") || !Readable(base + ".dat")) continue;
      std::unique_ptr<TThesaurus> t(new TThesaurus());
      t->FImpl->Thes = std::make_unique<MyThes>((base + ".idx").c_str(), (base + ".dat").c_str());
      t->FLanguage = Language;
      return t;
    }
  return nullptr;
}

std::vector<TThesaurusMeaning> TThesaurus::Lookup(const WideString& Word) const {
  std::vector<TThesaurusMeaning> out;
  if (Word.empty()) return out;
  // The lower-case form is tried only when the word as written gave nothing, so "House" at the
  // start of a sentence still finds "house".
  for (const WideString& w : {Word, WideLowerCase(Word)}) {
    const std::string text = UTF8Encode(w);
    mentry* entries = nullptr;
    const int n = FImpl->Thes->Lookup(text.c_str(), static_cast<int>(text.size()), &entries);
    for (int i = 0; i < n; ++i) {
      TThesaurusMeaning m;
      if (entries[i].defn) m.Definition = UTF8Decode(entries[i].defn);
      for (int k = 0; k < entries[i].count; ++k)
        if (entries[i].psyns[k]) m.Synonyms.push_back(UTF8Decode(entries[i].psyns[k]));
      out.push_back(std::move(m));
    }
    // MyThes owns the entries until this call frees them; the loop above has already decoded their
    // strings into out.
    if (n > 0) FImpl->Thes->CleanUpAfterLookup(&entries, n);
    if (!out.empty()) break;
  }
  return out;
}

// ---- automatic correction ------------------------------------------------------------------

bool TAutoCorrectList::LoadFromFile(const AnsiString& FileName) {
  // Cleared before the file is opened, so a failed load leaves no old entries behind.
  FEntries.clear();
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    const std::size_t eq = line.find('=');
    // Skips lines without "=" and lines with nothing on one side of it. The first "=" splits, so
    // "a=b=c" maps "a" to "b=c".
    if (eq == std::string::npos || eq == 0 || eq + 1 >= line.size()) continue;
    Add(UTF8Decode(line.substr(0, eq)), UTF8Decode(line.substr(eq + 1)));
  }
  return true;
}

// A later entry for the same word, in whatever case, replaces the earlier one.
void TAutoCorrectList::Add(const WideString& Wrong, const WideString& Right) {
  if (!Wrong.empty() && !Right.empty()) FEntries[WideLowerCase(Wrong)] = Right;
}

bool TAutoCorrectList::Find(const WideString& Word, WideString& Replacement) const {
  const auto it = FEntries.find(WideLowerCase(Word));
  if (it == FEntries.end()) return false;
  Replacement = it->second;
  // The first letter is a capital when upper-casing keeps it and lower-casing changes it; the
  // second test rules out digits and signs. With "teh=the", both "Teh" and "TEH" give "The".
  if (!Word.empty() && WideUpperCase(Word.substr(0, 1)) == Word.substr(0, 1) &&
      WideLowerCase(Word.substr(0, 1)) != Word.substr(0, 1))
    Replacement = WideUpperCase(Replacement.substr(0, 1)) + Replacement.substr(1);
  return true;
}
