// How the class library's streams write a whole file by name
// (TCustomMemoryStream::SaveToFile, and through it TStrings, the graphics and
// the HTML documents): the file layer above registers its writer, which
// refuses a file held open elsewhere (the open database) as the layer's own
// streams do. Without one (a binary without the file layer) the bytes go
// through the C library.
#pragma once

#include <cstddef>

#include "platform/rtl/Types.h"

// Raises EFCreateError when the file cannot be taken, EWriteError when a
// write fails.
using TWholeFileWriter = void (*)(const AnsiString& FileName, const void* Data, std::size_t Size);
void SetWholeFileWriter(TWholeFileWriter Writer) noexcept;
