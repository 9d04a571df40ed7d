// Message texts that many places of the engine raise, each typed once. The
// texts are the engine's own and stay exactly as they are, misspellings
// included: callers and users compare them.
#pragma once

// Holds message texts as inline constants, so that including units share one definition; those
// with placeholders are format strings. The number, order and kind of the placeholders are a
// contract with the places that raise them, so changing one means changing its callers too.
inline constexpr const char* SNilPointer = "Nil pointer occured";
inline constexpr const char* SRangeCheckError = "Range check error";
inline constexpr const char* SNotReleasedPageAllocated = "Not released page is allocated";
inline constexpr const char* SOperationNotSupported = "Error - operation is not supported";
// A BLOB's stored bytes shorter than the size they claim (10081, 10082).
inline constexpr const char* SSizeTooSmall = "Stream size = %d too small. Should be at least = %d";
// A caller that refuses before reading still fills all four values: the name list passes 0 as the
// bytes read.
inline constexpr const char* SCannotReadFromStream =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
inline constexpr const char* SCannotWriteToStream =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
inline constexpr const char* SCannotSetStreamPosition = "Cannot set stream position to %d. Position = %d, Size = %d";
inline constexpr const char* STableNotFound = "Table not found, table name = %s";
inline constexpr const char* SInvalidStreamCount = "Invalid count %d in stream. Position = %d";
inline constexpr const char* SInvalidBitNo = "Invalid bit no = %d, number of bits = %d";
inline constexpr const char* SInvalidPageNo = "Invalid PageNo = %d";
inline constexpr const char* SNoFieldsSpecified = "Error creating table - no fields were specified";
inline constexpr const char* SNotOpenedExclusive = "Error - table '%s' is not opened in exclusive mode";
inline constexpr const char* SDatabaseFileInUse = "Error - database file %s is in use.";
inline constexpr const char* STableInUse = "Error - table '%s' is in use";
inline constexpr const char* STableDoesNotExist = "Table '%s' does not exist";
inline constexpr const char* SZeroStreamBlockSize = "Stream block size = 0 is not allowed";
inline constexpr const char* SSequenceNotFound = "Sequence #%d not found";
// The text does not say which pointer was missing; the error code does, as with 20060 to 20062
// when extracted conditions are released.
inline constexpr const char* SPointerIsNil = "Pointer is nil";
inline constexpr const char* SNotImplementedYet = "Not implemented yet";
// The size comes first, then the count: a stored size of 6, too small for the header, is reported
// as TotalSize = 6, NameCount = 0.
inline constexpr const char* SInvalidNameList = "Invalid name list - TotalSize = %d, NameCount = %d";
// Takes the refused index, then the count: index 5 among 3 items reads ItemNo = 5, ItemCount = 3.
inline constexpr const char* SInvalidItemNumber = "Invalid item number - ItemNo = %d, ItemCount = %d";
inline constexpr const char* SInvalidIndexPosition = "Index error: invalid position";
inline constexpr const char* SNoSuchField = "Field '%s' not found";
inline constexpr const char* SPageAlreadyExists = "Error - page already exists. PageNo = %d, index = %d";
inline constexpr const char* SConstraintDoesNotExist = "Error - constraint '%s' does not exist in table '%s'";
