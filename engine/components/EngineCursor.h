// The engine cursor for the dataset components. Its GetRecord results share
// their names with the dataset framework's TGetResult; the cursor's are the
// scoped ones (ZDRGetResult::grOK, ...), so that a plain grOK is always the
// framework's. Include this wherever the framework's dataset meets the
// engine's cursors.
#pragma once

#include "platform/db/DBTypes.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/storage/table/Cursor.h"
