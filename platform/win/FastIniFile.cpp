#include "platform/win/FastIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

struct TFastIniFile::TData {
  AnsiString FileName;
  bool Loaded = false;
  bool Modified = false;
  bool ByteOrderMark = false;
  std::vector<TLine> Lines;

  void Load() {
    if (Loaded) return;
    AnsiString content;
    struct stat st;
    if (::stat(FileName.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
      TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
      content.resize(static_cast<std::size_t>(stream.Size()));
      if (!content.empty()) stream.ReadBuffer(content.data(), static_cast<Integer>(content.size()));
    }
    ByteOrderMark = content.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0;
    if (ByteOrderMark) content.erase(0, kByteOrderMark.size());
    Lines = SplitLines(content);
    Loaded = true;
    Modified = false;
  }

  // Index of the section line, or -1.
  std::ptrdiff_t FindSection(const AnsiString& key) const {
    for (std::size_t i = 0; i < Lines.size(); ++i)
      if (Lines[i].Kind == TLineKind::Section && Lines[i].Key == key) return static_cast<std::ptrdiff_t>(i);
    return -1;
  }

  // Index of the end of the section that starts at Section (the next section
  // line or the end of the file).
  std::size_t SectionEnd(std::ptrdiff_t section) const {
    std::size_t i = static_cast<std::size_t>(section) + 1;
    while (i < Lines.size() && Lines[i].Kind != TLineKind::Section) ++i;
    return i;
  }

  TLine* FindValue(const AnsiString& section, const AnsiString& ident) {
    const std::ptrdiff_t start = FindSection(KeyOf(section));
    if (start < 0) return nullptr;
    const AnsiString key = KeyOf(ident);
    const std::size_t end = SectionEnd(start);
    for (std::size_t i = static_cast<std::size_t>(start) + 1; i < end; ++i)
      if (Lines[i].Kind == TLineKind::Value && Lines[i].Key == key) return &Lines[i];
    return nullptr;
  }
};

TFastIniFile::TFastIniFile(const AnsiString& FileName) : FData(std::make_unique<TData>()) {
  FData->FileName = FileName;
}

TFastIniFile::~TFastIniFile() = default;

const AnsiString& TFastIniFile::FileName() const noexcept { return FData->FileName; }

bool TFastIniFile::SectionExists(const AnsiString& Section) {
  FData->Load();
  return FData->FindSection(KeyOf(Section)) >= 0;
}

bool TFastIniFile::ValueExists(const AnsiString& Section, const AnsiString& Ident) {
  FData->Load();
  return FData->FindValue(Section, Ident) != nullptr;
}

AnsiString TFastIniFile::ReadString(const AnsiString& Section, const AnsiString& Ident,
                                    const AnsiString& Default) {
  FData->Load();
  const TLine* line = FData->FindValue(Section, Ident);
  if (line == nullptr) return Default;
  const AnsiString& value = line->Value;
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

void TFastIniFile::WriteString(const AnsiString& Section, const AnsiString& Ident,
                               const AnsiString& Value) {
  FData->Load();
  const AnsiString section = Trim(OneLine(Section));
  const AnsiString ident = Trim(OneLine(Ident));
  const AnsiString value = Trim(OneLine(Value));
  std::vector<TLine>& lines = FData->Lines;
  if (TLine* line = FData->FindValue(section, ident)) {
    if (line->Value == value) return;
    *line = ParseLine(line->Name + "=" + value);
    FData->Modified = true;
    return;
  }
  TLine added = ParseLine(ident + "=" + value);
  const std::ptrdiff_t start = FData->FindSection(KeyOf(section));
  if (start < 0) {
    if (!lines.empty() && lines.back().Kind != TLineKind::Blank) lines.push_back(ParseLine(""));
    lines.push_back(ParseLine("[" + section + "]"));
    lines.push_back(std::move(added));
  } else {
    std::size_t after = static_cast<std::size_t>(start);
    const std::size_t end = FData->SectionEnd(start);
    for (std::size_t i = after + 1; i < end; ++i)
      if (lines[i].Kind != TLineKind::Blank && lines[i].Kind != TLineKind::Comment) after = i;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, std::move(added));
  }
  FData->Modified = true;
}

bool TFastIniFile::Modified() const noexcept { return FData->Modified; }

void TFastIniFile::UpdateFile() {
  if (!FData->Modified) return;
  std::string bytes = FData->ByteOrderMark ? kByteOrderMark : AnsiString();
  for (const TLine& line : FData->Lines) {
    bytes += line.Text;
    bytes += "\r\n";
  }
  if (!ReplaceFile(FData->FileName, bytes))
    throw EFCreateError("Cannot create file \"" + FData->FileName + "\". " + SysErrorMessage(GetLastError()));
  FData->Modified = false;
}

void TFastIniFile::Discard() noexcept {
  FData->Lines.clear();
  FData->Loaded = false;
  FData->Modified = false;
  FData->ByteOrderMark = false;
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
