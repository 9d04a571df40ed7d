/*
 * Builds a program file that carries a publication and finds that publication again from the end
 * of the file. SaveAsExecutable writes the program, the publication, the start offset and the
 * marker in that order. The reading side works backwards: the last four bytes tell whether there
 * is a trailer, and the four before them where the publication starts. A change to the trailer
 * must be made on both sides.
 */
#include "reader/AppendedPublication.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/rtl/Exception.h"
#include "platform/win/CommandLine.h"
#include "platform/win/FileStream.h"
#include "platform/win/Files.h"
#include "tools/shared/Publication.h"

namespace {

Cardinal ReadCardinal(TStream& Stream) {
  Byte bytes[4];
  Stream.ReadBuffer(bytes, 4);
  return static_cast<Cardinal>(bytes[0]) | static_cast<Cardinal>(bytes[1]) << 8 |
         static_cast<Cardinal>(bytes[2]) << 16 | static_cast<Cardinal>(bytes[3]) << 24;
}

void WriteCardinal(TStream& Stream, Cardinal Value) {
  const Byte bytes[4] = {static_cast<Byte>(Value), static_cast<Byte>(Value >> 8), static_cast<Byte>(Value >> 16),
                         static_cast<Byte>(Value >> 24)};
  Stream.WriteBuffer(bytes, 4);
}

bool IsMarker(Cardinal Value) { return Value == PublicationTrailerMarker || Value == PublicationTrailerMarkerAlt; }

}  // namespace

Boolean FileHasAppendedPublication(const AnsiString& FileName) {
  try {
    TFileStream file(FileName, fmOpenRead | fmShareDenyNone);
    const Int64 size = file.Size();
    if (size < 4) return false;
    file.SetPosition(size - 4);
    return IsMarker(ReadCardinal(file));
  } catch (const std::exception&) {
    return false;
  }
}

Boolean HasAppendedPublication() { return FileHasAppendedPublication(ParamStr(0)); }

Boolean ReadAppendedPublication(const AnsiString& ProgramFile, TPublication& Publication,
                                TPublicationPrompts& Prompts) {
  // Cleared before the file is opened, so a missing trailer or a failed open leaves nothing of an
  // earlier publication behind.
  Publication = TPublication();
  TFileStream file(ProgramFile, fmOpenRead | fmShareDenyNone);
  const Int64 size = file.Size();
  if (size < 8) return false;
  file.SetPosition(size - 8);
  // An offset with its top bit set turns negative here and is refused below. In a file of 1408
  // bytes a start of 1000 leaves 1408 - 1000 - 8 = 400 bytes of publication.
  const auto start = static_cast<Integer>(ReadCardinal(file));
  if (!IsMarker(ReadCardinal(file)) || start < 0 || start > size - 8) return false;
  file.SetPosition(start);
  return ReadPublication(&file, static_cast<Integer>(size - start - 8), Publication, Prompts);
}

Boolean CanSaveAsExecutable(const AnsiString& PublicationPath) {
  return !PublicationPath.empty() && PublicationPath != UntitledPublicationPath && FileExists(PublicationPath);
}

void SaveAsExecutable(const AnsiString& ProgramFile, const AnsiString& PublicationFile,
                      const AnsiString& TargetFile) {
  TFileStream program(ProgramFile, fmOpenRead | fmShareDenyNone);
  TFileStream publication(PublicationFile, fmOpenRead | fmShareDenyNone);
  // The start offset is a signed 32-bit value.
  if (program.Size() > std::numeric_limits<Integer>::max()) throw EWriteError("Stream write error");
  // Both sources are open for reading, so the share modes refuse a target
  // that is one of them before it is emptied.
  TFileStream target(TargetFile, fmCreate);
  target.CopyFrom(program, 0);
  // The position after the copy is the program's length, where the publication begins in the
  // target. If the program already carried a publication, the offset lies past it and the new
  // trailer comes last.
  const Int64 start = program.Position();
  target.CopyFrom(publication, 0);
  WriteCardinal(target, static_cast<Cardinal>(start));
  WriteCardinal(target, PublicationTrailerMarker);

  namespace fs = std::filesystem;
  std::error_code error;
  const fs::perms execute =
      fs::status(ProgramFile, error).permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  // After a failed status call the permissions are perms::unknown, which has the execute bits set,
  // so the error is tested as well as the mask.
  if (!error && execute != fs::perms::none) {
    fs::permissions(TargetFile, execute, fs::perm_options::add, error);
    if (error) throw EWriteError("Cannot make \"" + TargetFile + "\" executable: " + error.message());
  }
}
