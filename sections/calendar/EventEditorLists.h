// The window-free parts of the event editor: the list of an event's linked
// files as its Attachments text holds it, paths kept relative to the
// program's folder, the sound files offered for a reminder and the subject
// colours as the editor shows and stores them.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

// One linked file: its path and a free description.
struct TLinkedFile {
  WideString Path;
  WideString Description;
  friend bool operator==(const TLinkedFile&, const TLinkedFile&) = default;
};

// Every line of the text is one entry, split at its first tab: the path
// (expanded against the program's folder, trimmed) and the description
// (trimmed). A line without a tab is all description, with an empty path.
std::vector<TLinkedFile> ParseLinkedFiles(const WideString& Text, const AnsiString& ProgramFolder);
// Each entry as path, a tab, description and CR LF, in list order.
WideString LinkedFilesText(const std::vector<TLinkedFile>& Files);

// A path as a full one: a relative path is taken from the program's folder.
AnsiString ExpandProgramPath(const AnsiString& Path, const AnsiString& ProgramFolder);
// A full path relative to the program's folder ("../" where it lies
// outside); the path as it was when it is relative already or has no
// relation to the folder.
AnsiString RelativeProgramPath(const AnsiString& Path, const AnsiString& ProgramFolder);

// The "*.wav" files of the folder "Sounds" of the program's folder, full
// paths sorted; none when the folder is missing.
std::vector<AnsiString> SoundFolderFiles(const AnsiString& ProgramFolder);
// The name a sound shows: the file name without folder and extension.
WideString SoundCaption(const WideString& Path);

// The subject colours. A stored background of 0, the no-colour value, the
// scheduler's default colour or the system window colour shows as the
// theme's window colour; a stored text colour of 0, the no-colour value or
// the system window-text colour as the theme's text colour.
TColor ShownSubjectBackColor(Integer Stored, TColor ThemeWindowColor);
TColor ShownSubjectFontColor(Integer Stored, TColor ThemeTextColor);
// Posting: the system and the theme's window (text) colour become the
// no-colour value, so the event follows later theme changes.
Integer StoredSubjectBackColor(TColor Shown, TColor ThemeWindowColor);
Integer StoredSubjectFontColor(TColor Shown, TColor ThemeTextColor);
