// Message texts that many places of the engine raise, each typed once. The
// texts are the engine's own and stay exactly as they are, misspellings
// included: callers and users compare them.
#pragma once

inline constexpr const char* SNilPointer = "Nil pointer occured";
inline constexpr const char* SRangeCheckError = "Range check error";
inline constexpr const char* SNotReleasedPageAllocated = "Not released page is allocated";
inline constexpr const char* SOperationNotSupported = "Error - operation is not supported";
inline constexpr const char* SCannotReadFromStream =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
inline constexpr const char* SCannotSetStreamPosition = "Cannot set stream position to %d. Position = %d, Size = %d";
