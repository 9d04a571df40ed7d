// A publication carried at the end of a copy of the reader program: the
// program file byte for byte (S bytes), the publication file byte for byte,
// S as a little-endian int32, then the marker $3D6B222E. A file whose last
// four bytes are $3D6B222E or $3D6B222D carries a publication. An ELF file
// with bytes appended still runs, so the copy is a complete reader.
#pragma once

#include "platform/rtl/Types.h"

struct TPublication;
class TPublicationPrompts;

inline constexpr Cardinal PublicationTrailerMarker = 0x3D6B222E;
// Accepted when reading, never written.
inline constexpr Cardinal PublicationTrailerMarkerAlt = 0x3D6B222D;

// The publication path of a reader that has not opened a publication file;
// such a publication cannot be saved as an executable.
inline constexpr const char* UntitledPublicationPath = "untitled.qlp";

// Whether the file ends with a trailer; false when it cannot be read.
Boolean FileHasAppendedPublication(const AnsiString& FileName);
// The same for the running program's own file.
Boolean HasAppendedPublication();

// Reads the publication that the program file carries, as ReadPublication
// does (a read error past the header reaches the caller). False when the
// file has no trailer or its start offset lies outside the file.
Boolean ReadAppendedPublication(const AnsiString& ProgramFile, TPublication& Publication,
                                TPublicationPrompts& Prompts);

// Whether "Save as an EXE..." may act on the publication path: not empty,
// not the untitled placeholder, and an existing file.
Boolean CanSaveAsExecutable(const AnsiString& PublicationPath);

// Writes TargetFile (replacing it): the whole program file, a publication
// already appended to it included, then the publication file, the program
// file's size and the marker. The target gets the program file's execute
// permissions. The sources are opened first, so a target that is one of
// them is refused (EFCreateError) before anything is written; any failure
// raises with all three files closed, and a partly written target stays.
void SaveAsExecutable(const AnsiString& ProgramFile, const AnsiString& PublicationFile,
                      const AnsiString& TargetFile);
