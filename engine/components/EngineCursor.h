// The engine cursor for the dataset components. Its GetRecord results share
// their names with the dataset framework's TGetResult (grOK, grBOF, ...);
// here they are renamed to cursor_grOK, cursor_grBOF, cursor_grEOF and
// cursor_grError, so that both headers can meet in one file. Include this
// instead of the cursor headers wherever the framework's dataset is seen.
#pragma once

#include "platform/db/DBTypes.h"

#define grOK cursor_grOK
#define grBOF cursor_grBOF
#define grEOF cursor_grEOF
#define grError cursor_grError
#include "engine/sessions/LocalCursor.h"
#include "engine/storage/table/Cursor.h"
#undef grOK
#undef grBOF
#undef grEOF
#undef grError
