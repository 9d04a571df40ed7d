// The open dialog every import of a file starts with: it opens in the folder
// of the last import, on the last filter chosen, and remembers both when a
// file is chosen.
#pragma once

#include "platform/rtl/Types.h"

class Tdm;

// True with the chosen file's name; false when the user cancelled.
bool ChooseImportFile(Tdm& D, const WideString& Title, const WideString& Filter, WideString& FileName);
