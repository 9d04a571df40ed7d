// Where the data module's chimes and the shell's alerts and reminders play:
// the sound player of the platform on the user's sound device. Without a
// device everything stays silent; a file that cannot be played is noted
// in the last result, never raised.
#pragma once

#include <memory>

#include "datamodule/ReminderTimer.h"
#include "platform/audio/SoundPlayer.h"

class TChimeSound : public TChimeSoundSink {
public:
  // Device: the sound device's name ("default", the user's).
  explicit TChimeSound(const AnsiString& Device = "default");
  void PlayAsync(const WideString& FileName) override;
  // What the last call gave (Playing before any).
  TSoundResult LastResult() const noexcept { return FLastResult; }
  TSoundPlayer& Player() noexcept { return FPlayer; }

private:
  TSoundPlayer FPlayer;
  TSoundResult FLastResult = TSoundResult::Playing;
};
