// An INI text file held in memory: sections of "name=value" lines that are
// read and written by section and value name, with every other line of the
// file kept as it stands.
//
// Lines. A line whose text (blanks around it dropped) begins with "[" and ends
// with "]" opens the section named by the text between them. A line beginning
// with ";" is a comment. A line holding "=" is a value of the current section,
// named by the text before the first "=" and holding the text after it, both
// without the blanks and control characters around them; a ";" later in the
// line is part of the value. Blank lines and any other lines stay as they are.
// Lines before the first section line belong to no section. Section and value
// names match without regard to letter case (Unicode simple case folding of
// UTF-8 names); of two sections or two values of one name the first counts.
//
// Reading. The file is read whole at the first operation that needs it, not
// at construction. A missing file reads as an empty one; a file that exists
// but cannot be opened raises EFOpenError from that operation (and is tried
// again by the next one). Lines may end with CR, LF or CR LF; a leading UTF-8
// byte-order mark is skipped and written back.
//
// Writing. WriteString replaces the value text of an existing line in place;
// a new value goes after the section's last line that is neither blank nor a
// comment (straight after the section line when there is none); a new section
// goes at the end of the file, after an empty line unless the file is empty or
// already ends with one. A write of the text already stored changes nothing.
// Line breaks cannot live inside a line, so a CR or LF in a section name, value
// name or value is written as a blank (a value can then never add lines or
// sections to the file). Changes stay in memory until UpdateFile.
//
// UpdateFile writes every line, each ended by CR LF, to a new file in the same
// folder, flushes it to the disk and renames it over the old file, which stays
// whole when anything fails. A file without write permission for anybody (the
// read-only attribute, see Files.h) is not replaced.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

class TFastIniFile {
public:
  explicit TFastIniFile(const AnsiString& FileName);
  ~TFastIniFile();
  TFastIniFile(const TFastIniFile&) = delete;
  TFastIniFile& operator=(const TFastIniFile&) = delete;

  const AnsiString& FileName() const noexcept;

  // Whether a section line of that name exists.
  bool SectionExists(const AnsiString& Section);
  // Whether the section holds a value line of that name.
  bool ValueExists(const AnsiString& Section, const AnsiString& Ident);
  // The value text; a text between a matching pair of double or single quotes
  // comes without them. Default when the section or value is missing.
  AnsiString ReadString(const AnsiString& Section, const AnsiString& Ident,
                        const AnsiString& Default);
  void WriteString(const AnsiString& Section, const AnsiString& Ident, const AnsiString& Value);

  // Whether a write changed a value's text since the file was read or written.
  bool Modified() const noexcept;
  // Writes the file when Modified and clears the flag. A failure raises
  // EFCreateError "Cannot create file \"<name>\". <system text>" and keeps
  // the flag and the changes.
  void UpdateFile();
  // Forgets what was read and every change; the next operation reads the
  // file again.
  void Discard() noexcept;

private:
  struct TData;
  std::unique_ptr<TData> FData;
};

// Text from data (an id, a name) made fit to be the inner part of a section or
// value name: "%", "=", "[", "]", ";", quotes and control characters (line
// breaks among them) become "%" and two upper-case hex digits, so the name
// cannot end early, open a section or meet the name made from another text;
// any other byte (blanks, UTF-8) stays as it is, so plain ids keep the names
// they always had. A blank at the very start or end of a whole name is still
// dropped: put the text between other characters.
AnsiString IniNameFromData(const AnsiString& Text);
