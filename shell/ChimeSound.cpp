/*
 * Passes chime file names to the player as UTF-8 and keeps its result.
 */
#include "shell/ChimeSound.h"

#include "platform/rtl/Strings.h"

TChimeSound::TChimeSound(const AnsiString& Device) : FPlayer(Device) {}

void TChimeSound::PlayAsync(const WideString& FileName) { FLastResult = FPlayer.PlayAsync(UTF8Encode(FileName)); }
