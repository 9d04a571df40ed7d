// The dataset framework's own message texts. Descendants raise the same
// texts for the same situations, so they are shared here.
#pragma once

namespace DBConsts {
// Raised by CheckInactive when the dataset is active.
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
// Delete raises this when the window holds no record; Edit starts an insert in that case instead.
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
// Insert, Append and Edit check for this before their Before handlers run, so a refusal leaves the
// window unchanged.
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
// UpdateRecord and ClearFields raise this outside the edit, insert and set-key states.
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
// Raised by an exact Resync, for instance when the record of a bookmark cannot be read any more.
inline constexpr const char* SRecordNotFound = "Record not found";
// Arguments fill the placeholders by position, so changing their number, order or kind means
// changing each place that formats the text.
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldNameMissing = "Field name missing";
inline constexpr const char* SDuplicateName = "Duplicate name '%s' in %s";
inline constexpr const char* SInvalidBlobType = "Invalid BLOB type for field '%s'";
// The second argument is a number, unlike in the texts that take strings alone.
inline constexpr const char* SFieldValueTooLong = "Value for field '%s' is longer than its size %d";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";
inline constexpr const char* SUnknownFieldType = "Field '%s' is of an unknown type";
// BindFields passes the field's name, then the field's own type as the expected one, then the
// definition's type as the actual one.
inline constexpr const char* SFieldTypeMismatch =
    "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* SFieldSizeMismatch =
    "Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr const char* SInvalidFieldSize = "Invalid field size";
inline constexpr const char* SInvalidFieldKind = "Invalid FieldKind";
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SFieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SFieldValueError = "Invalid value for field '%s'";
inline constexpr const char* SLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SIndexNotFound = "Index '%s' not found";
inline constexpr const char* SNoIndexForFields = "No index for fields '%s'";
inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";
inline constexpr const char* SFieldIndexError = "Field index out of range";
// Carried by EAbort rather than a database error, when an error handler answers daAbort.
inline constexpr const char* SOperationAborted = "Operation aborted";
}  // namespace DBConsts
