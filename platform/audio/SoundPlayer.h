// Sound files played in the background, as the chimes and alerts need: a
// call starts a file and returns at once; the sound plays on a thread of
// its own. A machine without a sound device stays silent, which is no
// error; a file that is missing or no sound file is reported to the caller.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

enum class TSoundResult : Byte {
  // The sound plays now.
  Playing,
  // No sound device could be opened: nothing plays.
  NoDevice,
  // The file does not exist.
  MissingFile,
  // The file exists but holds no sound that can be read.
  UnreadableFile,
};

class TSoundPlayer {
public:
  // Device: the sound device's name ("default": the user's own; "null"
  // takes every sound and plays nothing).
  explicit TSoundPlayer(const AnsiString& Device = "default");
  // Stops what still plays and waits for it.
  ~TSoundPlayer();
  TSoundPlayer(const TSoundPlayer&) = delete;
  TSoundPlayer& operator=(const TSoundPlayer&) = delete;

  // Starts playing the file (UTF-8 path) and returns at once.
  TSoundResult PlayAsync(const AnsiString& FileName);
  // Waits until every started sound has ended.
  void WaitAll();
  // Stops every sound and waits for it.
  void StopAll();
  // Sounds started whose thread has not ended yet.
  Integer Playing() const;
  // Sound frames handed to the device so far (all sounds).
  UInt64 FramesPlayed() const;

private:
  struct TState;
  std::unique_ptr<TState> F;
};
