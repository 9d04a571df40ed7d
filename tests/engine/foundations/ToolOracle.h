// Standard tools as independent decoders and encoders of the standard
// compression formats, for the tests only: whatever our routines write must
// be what these tools read, and the other way round.
#pragma once

#include <optional>

#include "platform/rtl/Types.h"

namespace tooloracle {

// Whether the tool's command can be run here; tests skip when not.
bool HavePython3();
bool HaveBzip2();

// The tool's output for Input, or nothing when the tool failed.
std::optional<TBytes> PythonZlibDecompress(const TBytes& Input);
std::optional<TBytes> PythonZlibCompress(const TBytes& Input, int Level);
std::optional<TBytes> Bzip2Decompress(const TBytes& Input);
std::optional<TBytes> Bzip2Compress(const TBytes& Input, int Level);

}  // namespace tooloracle
