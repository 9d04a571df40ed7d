#include "platform/win/WholeFile.h"

#include <exception>

#include "platform/rtl/Exception.h"
#include "platform/win/FileStream.h"
#include "platform/win/Files.h"

void WriteWholeFile(const AnsiString& FileName, const void* Data, std::size_t Size) {
  // fmCreate takes the file with no sharing: the file layer refuses it while
  // any other handle has it open, before anything is emptied.
  TFileStream file(FileName, fmCreate);
  if (Size > 0) file.WriteBuffer(Data, static_cast<Int64>(Size));
}

bool TryWriteWholeFile(const AnsiString& FileName, const void* Data, std::size_t Size) noexcept {
  try {
    WriteWholeFile(FileName, Data, Size);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void RefuseFileHeldOpen(const AnsiString& FileName) {
  // Opened with no sharing and closed again, nothing written or cut.
  if (FileExists(FileName)) TFileStream claim(FileName, fmOpenReadWrite | fmShareExclusive);
}
