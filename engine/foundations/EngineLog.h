// The engine's own log: one line per message about a database that the
// engine noticed and handled without failing the operation (a damaged
// directory read as it stands, for example).
//
// One handler serves the whole process. The default writes the line to the
// standard error stream; the program installs its own to route the lines into
// its database log. Handlers run on the thread that logs and must not raise.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

using TZDREngineLogHandler = std::function<void(const AnsiString& Message)>;

// Installs Handler and answers the one it replaces; an empty handler restores
// the default.
TZDREngineLogHandler SetEngineLogHandler(TZDREngineLogHandler Handler);
// Hands Message to the handler; a handler that raises is ignored.
void EngineLog(const AnsiString& Message) noexcept;
