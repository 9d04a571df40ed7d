// The channel by which a second start of the program tells the running one
// to act on its command line: a local socket at a path of the user's runtime
// folder. The running copy listens; a later start knocks and waits until the
// running copy has handled the knock (a synchronous hand-over).
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Types.h"

struct TInstanceChannelImpl;

class TInstanceChannel {
public:
  TInstanceChannel();
  ~TInstanceChannel();
  TInstanceChannel(const TInstanceChannel&) = delete;
  TInstanceChannel& operator=(const TInstanceChannel&) = delete;

  // Listens at Path (a socket left there by a copy that ended without
  // cleaning up is replaced: call this only while holding the instance
  // lock). OnKnock runs on the main thread, in the message loop, once per
  // knock, before the knocking start is answered. False when the socket
  // cannot be made.
  bool Listen(const AnsiString& Path, std::function<void()> OnKnock);
  void Stop();
  bool Listening() const;

  // Knocks at Path and waits up to TimeoutMs for the answer; false when
  // nobody listens there or no answer came in time.
  static bool Knock(const AnsiString& Path, Integer TimeoutMs = 5000);

private:
  std::unique_ptr<TInstanceChannelImpl> FImpl;
};
