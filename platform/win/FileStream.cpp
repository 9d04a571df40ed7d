#include "platform/win/FileStream.h"

#include <unistd.h>

#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Errors.h"

namespace {

// The name as a full path, with "." and ".." taken out, for the messages.
AnsiString ExpandFileName(const AnsiString& name) {
  AnsiString path = name;
  if (path.empty() || path[0] != '/') {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size())) path = AnsiString(cwd.data()) + "/" + path;
  }
  std::vector<AnsiString> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == AnsiString::npos) end = path.size();
    const AnsiString part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  AnsiString result;
  for (const AnsiString& part : parts) result += "/" + part;
  if (result.empty() || (!path.empty() && path.back() == '/')) result += "/";
  return result;
}

// The open of the original's standard routine: access by Mode and 3, sharing
// by (Mode and $F0) shr 4 from none, none, read, write, read and write.
template <class TName>
THandle OpenByMode(const TName& fileName, Word mode,
                   THandle (*create)(const TName&, Cardinal, Cardinal, Cardinal, Cardinal)) {
  static constexpr Cardinal access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static constexpr Cardinal share[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE};
  if (mode == fmCreate)
    return create(fileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if ((mode & 3) > fmOpenReadWrite || (mode & 0xF0) > fmShareDenyNone) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return create(fileName, access[mode & 3], share[(mode & 0xF0) >> 4], OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL);
}

[[noreturn]] void RaiseOpenError(const AnsiString& fileName, Word mode) {
  const AnsiString text = SysErrorMessage(GetLastError());
  const AnsiString quoted = "\"" + ExpandFileName(fileName) + "\". ";
  if (mode == fmCreate) throw EFCreateError("Cannot create file " + quoted + text);
  throw EFOpenError("Cannot open file " + quoted + text);
}

}  // namespace

TFileStream::TFileStream(const AnsiString& FileName, Word Mode)
    : FHandle(OpenByMode(FileName, Mode, &CreateFileA)) {
  if (FHandle == INVALID_HANDLE_VALUE) RaiseOpenError(FileName, Mode);
}

TFileStream::TFileStream(const WideString& FileName, Word Mode)
    : FHandle(OpenByMode(FileName, Mode, &CreateFileW)) {
  if (FHandle == INVALID_HANDLE_VALUE) RaiseOpenError(UTF8Encode(FileName), Mode);
}

TFileStream::~TFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

Integer TFileStream::Read(void* Buffer, Integer Count) {
  Cardinal done = 0;
  if (Count <= 0 || !ReadFile(FHandle, Buffer, static_cast<Cardinal>(Count), done)) return 0;
  return static_cast<Integer>(done);
}

Integer TFileStream::Write(const void* Buffer, Integer Count) {
  Cardinal done = 0;
  if (Count <= 0 || !WriteFile(FHandle, Buffer, static_cast<Cardinal>(Count), done)) return 0;
  return static_cast<Integer>(done);
}

Int64 TFileStream::Seek(Int64 Offset, Word Origin) {
  Int64 position = -1;
  if (!SetFilePointerEx(FHandle, Offset, &position, Origin)) return -1;
  return position;
}

void TFileStream::SetSize(Int64 NewSize) {
  // A move that fails must not end the file at the old position.
  Win32Check(SetFilePointerEx(FHandle, NewSize, nullptr, FILE_BEGIN));
  Win32Check(SetEndOfFile(FHandle));
}
