// Thumbnails of the file list, decoded on worker threads (at most one per
// core) from a bounded queue; each finished picture is handed to the main
// thread. Requests carry the list's generation: a new folder raises it, and
// requests of an older one are dropped, queued or finished.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TBitmap32;

class TShellThumbnailLoader {
public:
  // On the main thread: the picture of Path, nullptr when the file is no
  // image the graphics layer reads.
  using TDoneEvent = std::function<void(const AnsiString& Path, std::shared_ptr<TBitmap32> Thumbnail)>;
  explicit TShellThumbnailLoader(TDoneEvent OnDone, std::size_t QueueLimit = 256);
  ~TShellThumbnailLoader();
  TShellThumbnailLoader(const TShellThumbnailLoader&) = delete;
  TShellThumbnailLoader& operator=(const TShellThumbnailLoader&) = delete;

  // Drops every request made before (the folder changed).
  void NewGeneration();
  // Asks for a picture fitting Width x Height; false when the queue is full
  // (ask again later).
  bool Request(const AnsiString& Path, Integer Width, Integer Height);
  // Requests queued or being decoded.
  std::size_t Pending() const;
  std::size_t WorkerCount() const noexcept { return FWorkerCount; }

  // The picture fitting Width x Height (never enlarged, aspect kept), made
  // from the file; nullptr when it is no readable image.
  static std::shared_ptr<TBitmap32> MakeThumbnail(const AnsiString& Path, Integer Width, Integer Height);

private:
  struct TRequest {
    Cardinal Generation;
    AnsiString Path;
    Integer Width, Height;
  };
  void Work();

  TDoneEvent FOnDone;
  std::size_t FQueueLimit;
  std::size_t FWorkerCount;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::deque<TRequest> FQueue;
  std::size_t FBusy = 0;
  Cardinal FGeneration = 0;
  bool FStopping = false;
  std::vector<std::thread> FWorkers;
  // Shared with the messages posted to the main thread: false once the
  // loader is gone, so that late results are dropped.
  std::shared_ptr<bool> FAlive;
  std::shared_ptr<Cardinal> FLiveGeneration;
};
