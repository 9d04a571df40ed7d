#include "platform/win/FastIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/Errors.h"
#include "platform/win/FileStream.h"
#include "platform/win/Files.h"
#include "platform/win/TempFiles.h"

namespace {

enum class TLineKind { Other, Blank, Comment, Section, Value };

struct TLine {
  AnsiString Text;  // the line as it stands in the file, without its line end
  TLineKind Kind = TLineKind::Other;
  AnsiString Key;    // section or value name, folded for matching
  AnsiString Name;   // value name as written
  AnsiString Value;  // value text as written, blanks around it dropped
};

const AnsiString kByteOrderMark = "\xEF\xBB\xBF";

bool IsAscii(const AnsiString& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// The form in which two names compare equal when they differ only in case.
AnsiString FoldName(const AnsiString& name) {
  if (IsAscii(name)) return UpperCase(name);
  const WideString wide = UTF8Decode(name);
  // Bytes that are not UTF-8 are compared as they are (ASCII letters folded),
  // so that two different malformed names never meet in U+FFFD.
  if (UTF8Encode(wide) != name) return UpperCase(name);
  return UTF8Encode(WideUpperCase(wide));
}

TLine ParseLine(AnsiString text) {
  TLine line;
  const AnsiString trimmed = Trim(text);
  line.Text = std::move(text);
  if (trimmed.empty()) {
    line.Kind = TLineKind::Blank;
  } else if (trimmed[0] == ';') {
    line.Kind = TLineKind::Comment;
  } else if (trimmed.front() == '[' && trimmed.back() == ']' && trimmed.size() >= 2) {
    line.Kind = TLineKind::Section;
    line.Key = FoldName(Trim(trimmed.substr(1, trimmed.size() - 2)));
  } else if (const auto equals = line.Text.find('='); equals != AnsiString::npos) {
    line.Kind = TLineKind::Value;
    line.Name = Trim(line.Text.substr(0, equals));
    line.Value = Trim(line.Text.substr(equals + 1));
    line.Key = FoldName(line.Name);
  }
  return line;
}

// Line breaks cannot be stored inside a line.
AnsiString OneLine(AnsiString text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// The key under which a section or value name given by a caller is stored
// and found again: as a line holds it, blanks around it dropped.
AnsiString KeyOf(const AnsiString& name) { return FoldName(Trim(OneLine(name))); }

std::vector<TLine> SplitLines(const AnsiString& content) {
  std::vector<TLine> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find_first_of("\r\n", start);
    if (end == AnsiString::npos) {
      lines.push_back(ParseLine(content.substr(start)));
      break;
    }
    lines.push_back(ParseLine(content.substr(start, end - start)));
    start = end + 1;
    if (content[end] == '\r' && start < content.size() && content[start] == '\n') ++start;
  }
  return lines;
}

// Writes Bytes to a new file beside Path and renames it over Path. False with
// the last error set when any step fails; the old file is then untouched.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  const std::string target = ReplacedPath(path);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (exists && (old.st_mode & 0222) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  AnsiString temp;
  if (!GetTempFileNameA(folder, base + ".", temp)) return false;
  bool ok = false;
  const THandle handle = CreateFileA(temp, GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle != INVALID_HANDLE_VALUE) {
    Cardinal written = 0;
    ok = (bytes.empty() || WriteFile(handle, bytes.data(), static_cast<Cardinal>(bytes.size()), written)) &&
         FlushFileBuffers(handle);
    const Cardinal error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
  }
  if (ok && ::chmod(temp.c_str(), exists ? (old.st_mode & 07777) : NewFileMode()) != 0) {
    SetLastErrorFromErrno(errno);
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    ok = false;
  }
  if (!ok) {
    const Cardinal error = GetLastError();
    ::unlink(temp.c_str());
    SetLastError(error);
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// The lines in file order, with an index of the first section of each name
// and of the values of that section: the program reads and writes its
// settings key by key, hundreds of them into files of thousands of lines.
// The lines are a list so that a value added inside a section keeps every
// position the index holds.
struct TParsedIni {
  using TLines = std::list<TLine>;
  struct TSection {
    TLines::iterator Head;  // the section line
    TLines::iterator Last;  // its last line that is neither blank nor a comment
  };

  bool ByteOrderMark = false;
  TLines Lines;
  // The first section line of each name; only there are values looked for.
  std::unordered_map<AnsiString, TSection> Sections;
  // The first value of each name in those sections, by section and value key.
  std::unordered_map<AnsiString, TLines::iterator> Values;

  TParsedIni() = default;
  // A copy holds iterators into its own lines.
  TParsedIni(const TParsedIni& other) : ByteOrderMark(other.ByteOrderMark), Lines(other.Lines) { Reindex(); }
  TParsedIni& operator=(const TParsedIni&) = delete;

  static AnsiString ValueKey(const AnsiString& section, const AnsiString& value) {
    AnsiString key = section;
    key += '\n';  // no key holds a line break
    key += value;
    return key;
  }

  void Reindex() {
    Sections.clear();
    Values.clear();
    TSection* current = nullptr;  // the section being read, when it is the first of its name
    AnsiString currentKey;
    for (auto at = Lines.begin(); at != Lines.end(); ++at) {
      if (at->Kind == TLineKind::Section) {
        const auto [entry, first] = Sections.emplace(at->Key, TSection{at, at});
        current = first ? &entry->second : nullptr;
        currentKey = at->Key;
      } else if (current != nullptr) {
        Added(*current, currentKey, at);
      }
    }
  }

  // A line of a section that is the first of its name, at or after its last.
  void Added(TSection& section, const AnsiString& sectionKey, TLines::iterator at) {
    if (at->Kind != TLineKind::Blank && at->Kind != TLineKind::Comment) section.Last = at;
    if (at->Kind == TLineKind::Value) Values.emplace(ValueKey(sectionKey, at->Key), at);
  }

  const TSection* FindSection(const AnsiString& key) const {
    const auto it = Sections.find(key);
    return it == Sections.end() ? nullptr : &it->second;
  }
  TSection* FindSection(const AnsiString& key) {
    return const_cast<TSection*>(static_cast<const TParsedIni&>(*this).FindSection(key));
  }

  const TLine* FindValue(const AnsiString& section, const AnsiString& ident) const {
    const auto it = Values.find(ValueKey(KeyOf(section), KeyOf(ident)));
    return it == Values.end() ? nullptr : &*it->second;
  }
  TLine* FindValue(const AnsiString& section, const AnsiString& ident) {
    return const_cast<TLine*>(static_cast<const TParsedIni&>(*this).FindValue(section, ident));
  }
};

// The last parse of each file, by name, with the bytes it was made from.
// The program opens a store on its settings file for every window and panel
// that keeps a setting, a score of times where a window opens; each reads the
// whole file again (so it always sees what is on the disk now), and when the
// bytes are those parsed last it shares that parse instead of making its own.
// A shared parse is never changed: the first write of a store copies it.
class TParsedIniCache {
public:
  static std::shared_ptr<const TParsedIni> Find(const AnsiString& fileName, const AnsiString& content) {
    TParsedIniCache& cache = Instance();
    std::lock_guard<std::mutex> lock(cache.FLock);
    const auto it = cache.FEntries.find(fileName);
    if (it == cache.FEntries.end() || it->second.Content != content) return nullptr;
    return it->second.Parsed;
  }
  static void Keep(const AnsiString& fileName, const AnsiString& content, std::shared_ptr<const TParsedIni> parsed) {
    TParsedIniCache& cache = Instance();
    std::lock_guard<std::mutex> lock(cache.FLock);
    // A few settings files are read again and again; any other file read
    // once should not stay for the life of the program.
    if (cache.FEntries.size() >= kMaxFiles && cache.FEntries.find(fileName) == cache.FEntries.end())
      cache.FEntries.clear();
    TEntry& entry = cache.FEntries[fileName];
    entry.Content = content;
    entry.Parsed = std::move(parsed);
  }

private:
  static constexpr std::size_t kMaxFiles = 16;
  struct TEntry {
    AnsiString Content;
    std::shared_ptr<const TParsedIni> Parsed;
  };
  static TParsedIniCache& Instance() {
    static TParsedIniCache* cache = new TParsedIniCache;  // never destroyed: stores may outlive static destruction
    return *cache;
  }
  std::mutex FLock;
  std::unordered_map<AnsiString, TEntry> FEntries;
};

}  // namespace

struct TFastIniFile::TData {
  AnsiString FileName;
  bool Loaded = false;
  bool Modified = false;
  // What was read, shared with the cache (and other stores of the same
  // bytes) until Own makes it this store's own.
  std::shared_ptr<const TParsedIni> Shared;
  std::unique_ptr<TParsedIni> Own;

  void Load() {
    if (Loaded) return;
    AnsiString content;
    struct stat st;
    if (::stat(FileName.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
      TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
      content.resize(static_cast<std::size_t>(stream.Size()));
      if (!content.empty()) stream.ReadBuffer(content.data(), static_cast<Integer>(content.size()));
    }
    Own.reset();
    Shared = TParsedIniCache::Find(FileName, content);
    if (Shared == nullptr) {
      auto parsed = std::make_shared<TParsedIni>();
      AnsiString text = content;
      parsed->ByteOrderMark = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0;
      if (parsed->ByteOrderMark) text.erase(0, kByteOrderMark.size());
      std::vector<TLine> lines = SplitLines(text);
      parsed->Lines.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
      parsed->Reindex();
      Shared = parsed;
      TParsedIniCache::Keep(FileName, content, Shared);
    }
    Loaded = true;
    Modified = false;
  }

  // For reading.
  const TParsedIni& Parsed() const { return Own ? *Own : *Shared; }
  // For writing: a copy of the shared parse, made at the first write.
  TParsedIni& Owned() {
    if (!Own) {
      Own = std::make_unique<TParsedIni>(*Shared);
      Shared.reset();
    }
    return *Own;
  }
};

TFastIniFile::TFastIniFile(const AnsiString& FileName) : FData(std::make_unique<TData>()) {
  FData->FileName = FileName;
}

TFastIniFile::~TFastIniFile() = default;

const AnsiString& TFastIniFile::FileName() const noexcept { return FData->FileName; }

bool TFastIniFile::SectionExists(const AnsiString& Section) {
  FData->Load();
  return FData->Parsed().FindSection(KeyOf(Section)) != nullptr;
}

bool TFastIniFile::ValueExists(const AnsiString& Section, const AnsiString& Ident) {
  FData->Load();
  return FData->Parsed().FindValue(Section, Ident) != nullptr;
}

AnsiString TFastIniFile::ReadString(const AnsiString& Section, const AnsiString& Ident,
                                    const AnsiString& Default) {
  FData->Load();
  const TLine* line = FData->Parsed().FindValue(Section, Ident);
  if (line == nullptr) return Default;
  const AnsiString& value = line->Value;
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

std::vector<AnsiString> TFastIniFile::ReadSection(const AnsiString& Section) {
  FData->Load();
  const TParsedIni& parsed = FData->Parsed();
  std::vector<AnsiString> idents;
  const TParsedIni::TSection* section = parsed.FindSection(KeyOf(Section));
  if (section == nullptr) return idents;
  std::vector<AnsiString> keys;
  for (auto it = std::next(section->Head); it != parsed.Lines.end() && it->Kind != TLineKind::Section; ++it) {
    if (it->Kind != TLineKind::Value || std::find(keys.begin(), keys.end(), it->Key) != keys.end()) continue;
    keys.push_back(it->Key);
    idents.push_back(it->Name);
  }
  return idents;
}

void TFastIniFile::WriteString(const AnsiString& Section, const AnsiString& Ident,
                               const AnsiString& Value) {
  FData->Load();
  const AnsiString section = Trim(OneLine(Section));
  const AnsiString ident = Trim(OneLine(Ident));
  const AnsiString value = Trim(OneLine(Value));
  if (const TLine* line = FData->Parsed().FindValue(section, ident); line != nullptr && line->Value == value) return;
  TParsedIni& parsed = FData->Owned();
  TParsedIni::TLines& lines = parsed.Lines;
  if (TLine* line = parsed.FindValue(section, ident)) {
    *line = ParseLine(line->Name + "=" + value);
    // A name and text that read as a section line split the section.
    if (line->Kind != TLineKind::Value) parsed.Reindex();
    FData->Modified = true;
    return;
  }
  TLine added = ParseLine(ident + "=" + value);
  const AnsiString sectionKey = KeyOf(section);
  TParsedIni::TLines::iterator at;
  TParsedIni::TSection* target = parsed.FindSection(sectionKey);
  if (target != nullptr) {
    // After the section's last value or other line, before blanks and
    // comments that lead to the next section.
    at = lines.insert(std::next(target->Last), std::move(added));
  } else {
    if (!lines.empty() && lines.back().Kind != TLineKind::Blank) lines.push_back(ParseLine(""));
    const auto head = lines.insert(lines.end(), ParseLine("[" + section + "]"));
    target = &parsed.Sections.emplace(head->Key, TParsedIni::TSection{head, head}).first->second;
    at = lines.insert(lines.end(), std::move(added));
  }
  // A name and text that read as a section line of their own split the
  // section: the index is made again.
  if (at->Kind == TLineKind::Section)
    parsed.Reindex();
  else
    parsed.Added(*target, sectionKey, at);
  FData->Modified = true;
}

bool TFastIniFile::Modified() const noexcept { return FData->Modified; }

void TFastIniFile::UpdateFile() {
  if (!FData->Modified) return;
  const TParsedIni& parsed = FData->Parsed();
  std::string bytes = parsed.ByteOrderMark ? kByteOrderMark : AnsiString();
  for (const TLine& line : parsed.Lines) {
    bytes += line.Text;
    bytes += "\r\n";
  }
  if (!ReplaceFile(FData->FileName, bytes))
    throw EFCreateError("Cannot create file \"" + FData->FileName + "\". " + SysErrorMessage(GetLastError()));
  FData->Modified = false;
}

void TFastIniFile::Discard() noexcept {
  FData->Shared.reset();
  FData->Own.reset();
  FData->Loaded = false;
  FData->Modified = false;
}

AnsiString IniNameFromData(const AnsiString& Text) {
  static const char Hex[] = "0123456789ABCDEF";
  AnsiString name;
  name.reserve(Text.size());
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte >= ' ' && byte != 0x7F && c != '%' && c != '=' && c != '[' && c != ']' && c != ';' &&
                       c != '"' && c != '\'';
    if (plain) {
      name += c;
    } else {
      name += '%';
      name += Hex[byte >> 4];
      name += Hex[byte & 0x0F];
    }
  }
  return name;
}
