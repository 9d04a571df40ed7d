// Resources of the executable: named blobs of a type ("PNGICON",
// "PNGGRAPHIC", "BITMAP", "CURSOR", ...), registered at start-up from the
// files that vx_resources() embeds. Types and names compare without case.
#pragma once

#include <cstddef>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

VX_DECLARE_EXCEPTION(EResNotFound, Exception);

// The module handle the resource routines take; there is one module.
constexpr NativeUInt HInstance = 0;

// Adds (or replaces) a resource; Data must stay valid for the whole run.
void RegisterResource(const AnsiString& ResType, const AnsiString& Name, const void* Data, std::size_t Size);
bool ResourceExists(const AnsiString& ResType, const AnsiString& Name);

// A read-only stream over one resource; raises EResNotFound
// "Resource <name> not found" when there is none of that type and name.
class TResourceStream : public TCustomMemoryStream {
  VX_CLASS(TResourceStream, TCustomMemoryStream)
  TResourceStream(const AnsiString& Name, const AnsiString& ResType);
  TResourceStream(NativeUInt Instance, const AnsiString& Name, const AnsiString& ResType)
      : TResourceStream(Name, ResType) {
    (void)Instance;
  }
  // Raises EStreamError: a resource cannot be written.
  Integer Write(const void* Buffer, Integer Count) override;
  void SetSize(Int64 NewSize) override;
};
