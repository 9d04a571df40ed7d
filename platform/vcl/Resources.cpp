/*
 * Keeps a process-wide table of named memory blocks and opens read-only streams over them.
 * Registration and lookup build the same upper-cased key and take the same mutex, and a stream is
 * pointed at the registered bytes themselves.
 */
#include "platform/vcl/Resources.h"

#include <map>
#include <mutex>

#include "platform/rtl/Unicode.h"

namespace {

struct Blob {
  const void* Data = nullptr;
  std::size_t Size = 0;
};

// A function-local static is built on first use, so a registration made from another file's static
// initialiser finds the mutex and the table ready.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}

std::map<AnsiString, Blob>& Table() {
  static std::map<AnsiString, Blob> table;
  return table;
}

AnsiString Key(const AnsiString& ResType, const AnsiString& Name) {
  // The line feed keeps the two parts apart: "AB" with "C" and "A" with "BC" get different keys.
  return UpperCase(ResType) + '\n' + UpperCase(Name);
}

}  // namespace

void RegisterResource(const AnsiString& ResType, const AnsiString& Name, const void* Data, std::size_t Size) {
  std::lock_guard<std::mutex> guard(Lock());
  Table()[Key(ResType, Name)] = {Data, Size};
}

bool ResourceExists(const AnsiString& ResType, const AnsiString& Name) {
  std::lock_guard<std::mutex> guard(Lock());
  return Table().count(Key(ResType, Name)) != 0;
}

TResourceStream::TResourceStream(const AnsiString& Name, const AnsiString& ResType) {
  Blob blob;
  {
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Table().find(Key(ResType, Name));
    if (it == Table().end()) throw EResNotFound("Resource " + Name + " not found");
    blob = it->second;
  }
  SetPointer(const_cast<void*>(blob.Data), static_cast<Int64>(blob.Size));
}

Integer TResourceStream::Write(const void*, Integer) {
  throw EStreamError("Can't write to a read-only resource stream");
}

void TResourceStream::SetSize(Int64) { throw EStreamError("Can't write to a read-only resource stream"); }
