/*
 * Converts an event's linked files between text and entries, resolves paths against the program's
 * folder, lists the reminder sounds and maps subject colours between their stored and shown forms.
 * ParseLinkedFiles expands each path as it reads, while LinkedFilesText writes paths exactly as
 * given, so a caller that wants relative paths in the text must run RelativeProgramPath first. The
 * functions share no state.
 */
#include "sections/calendar/EventEditorLists.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"

namespace fs = std::filesystem;

std::vector<TLinkedFile> ParseLinkedFiles(const WideString& Text, const AnsiString& ProgramFolder) {
  std::vector<TLinkedFile> out;
  std::size_t from = 0;
  while (from < Text.size()) {
    std::size_t end = Text.find_first_of(u"\r\n", from);
    if (end == WideString::npos) end = Text.size();
    const WideString line = Text.substr(from, end - from);
    // CR LF, a lone CR or a lone LF ends a line.
    from = end;
    // Both tests run in this order so that CR LF counts as one line end. A blank line still gives
    // an empty entry, but a final line end adds none.
    if (from < Text.size() && Text[from] == u'\r') ++from;
    if (from < Text.size() && Text[from] == u'\n') ++from;
    const std::size_t tab = line.find(u'\t');
    TLinkedFile entry;
    if (tab == WideString::npos) {
      entry.Description = Trim(line);
    } else {
      const WideString path = Trim(line.substr(0, tab));
      if (!path.empty()) entry.Path = UTF8Decode(ExpandProgramPath(UTF8Encode(path), ProgramFolder));
      entry.Description = Trim(line.substr(tab + 1));
    }
    out.push_back(std::move(entry));
  }
  return out;
}

WideString LinkedFilesText(const std::vector<TLinkedFile>& Files) {
  WideString out;
  for (const TLinkedFile& f : Files) out += f.Path + u"\t" + f.Description + u"\r\n";
  return out;
}

AnsiString ExpandProgramPath(const AnsiString& Path, const AnsiString& ProgramFolder) {
  // Joining an empty path to the folder would yield the folder itself, so empty stays empty.
  if (Path.empty()) return Path;
  const fs::path p(Path);
  if (p.is_absolute() || ProgramFolder.empty()) return p.lexically_normal().string();
  return (fs::path(ProgramFolder) / p).lexically_normal().string();
}

AnsiString RelativeProgramPath(const AnsiString& Path, const AnsiString& ProgramFolder) {
  const fs::path p(Path);
  if (!p.is_absolute() || ProgramFolder.empty()) return Path;
  // Purely textual, so neither path has to exist: "/app/Sounds/a.wav" against "/app" gives
  // "Sounds/a.wav". An empty result means the two have no common root, and the path is kept.
  const fs::path relative = p.lexically_normal().lexically_relative(fs::path(ProgramFolder).lexically_normal());
  return relative.empty() ? Path : relative.string();
}

std::vector<AnsiString> SoundFolderFiles(const AnsiString& ProgramFolder) {
  std::vector<AnsiString> out;
  std::error_code error;
  const fs::path folder = fs::path(ProgramFolder) / "Sounds";
  // The error code overloads keep a missing folder from throwing; the loop then ends at once.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    AnsiString extension = file.extension().string();
    // Lower-casing the ASCII letters lets ".WAV" match too.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (extension == ".wav") out.push_back(file.string());
  }
  // Directory iteration has no defined order, so sorting keeps the list stable.
  std::sort(out.begin(), out.end());
  return out;
}

WideString SoundCaption(const WideString& Path) {
  return UTF8Decode(fs::path(UTF8Encode(Path)).stem().string());
}

TColor ShownSubjectBackColor(Integer Stored, TColor ThemeWindowColor) {
  if (Stored == 0 || Stored == SchedulerNoColor || Stored == SchedulerDefaultColor || Stored == clWindow)
    return ThemeWindowColor;
  return Stored;
}

TColor ShownSubjectFontColor(Integer Stored, TColor ThemeTextColor) {
  if (Stored == 0 || Stored == SchedulerNoColor || Stored == clWindowText) return ThemeTextColor;
  return Stored;
}

// A picked colour that happens to equal the theme's window colour is also stored as no colour, and
// so changes with the theme.
Integer StoredSubjectBackColor(TColor Shown, TColor ThemeWindowColor) {
  return Shown == clWindow || Shown == ThemeWindowColor ? SchedulerNoColor : Shown;
}

Integer StoredSubjectFontColor(TColor Shown, TColor ThemeTextColor) {
  return Shown == clWindowText || Shown == ThemeTextColor ? SchedulerNoColor : Shown;
}
