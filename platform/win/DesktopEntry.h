// A desktop entry file ("[Desktop Entry]" of the freedesktop.org format): the
// per-user shortcuts, the program's start-up entry and its mail handler. Every
// argument of Exec is written quoted, so that no launcher splits or expands
// it; a value that holds a control character makes no entry at all.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

struct TDesktopEntry {
  AnsiString Name;
  AnsiString Comment;
  // The program file and its arguments, each one argument as given.
  AnsiString Program;
  std::vector<AnsiString> Arguments;
  // A field code written unquoted after the arguments ("%u"), or empty.
  AnsiString FieldCode;
  AnsiString WorkingFolder;
  AnsiString Icon;
  // "x-scheme-handler/mailto;" and the like.
  AnsiString MimeType;
  bool NoDisplay = false;

  // The file's text: Type, Name, Comment, Exec, Path, Icon, MimeType,
  // NoDisplay, Terminal=false. Empty when a value cannot be written.
  AnsiString Text() const;
  // Writes Text() to the file through a temporary file beside it (an old
  // entry is replaced whole or not at all); false on any failure.
  bool SaveToFile(const AnsiString& FileName) const;
};

// One Exec argument in double quotes: '"', '`', '$' and '\' take a
// backslash, the value's own escape doubles every backslash and '%' is
// written "%%". Empty for a text holding a control character.
AnsiString DesktopExecQuoted(const AnsiString& Argument);

// The user's folder of desktop entries: "$XDG_DATA_HOME/applications/"
// (default ~/.local/share).
AnsiString UserApplicationsFolder();
