/*
 * Decodes pictures on worker threads and hands them over on the main thread. Request queues the
 * work and starts a thread when needed; Work takes requests in order, scales the file with
 * MakeThumbnail outside the lock and posts the result. FLock guards the queue, the counters and
 * FGeneration. FAlive and FLiveGeneration point to plain values that the posted results read
 * without the lock, so NewGeneration and the destructor belong on the main thread.
 */
#include "platform/shellviews/ShellThumbnails.h"

#include <algorithm>

#include "platform/gr32/Bitmap32.h"
#include "platform/vcl/WinApi.h"

// hardware_concurrency may return 0 when the count is unknown, so at least one worker is allowed.
TShellThumbnailLoader::TShellThumbnailLoader(TDoneEvent OnDone, std::size_t QueueLimit)
    : FOnDone(std::move(OnDone)),
      FQueueLimit(QueueLimit),
      FWorkerCount(std::max(1u, std::thread::hardware_concurrency())),
      FAlive(std::make_shared<bool>(true)),
      FLiveGeneration(std::make_shared<Cardinal>(0)) {}

TShellThumbnailLoader::~TShellThumbnailLoader() {
  *FAlive = false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
    FQueue.clear();
  }
  FWake.notify_all();
  // A worker in the middle of a picture finishes it first, then sees FStopping and leaves, so this
  // may wait for a decode.
  for (std::thread& t : FWorkers) t.join();
}

void TShellThumbnailLoader::NewGeneration() {
  std::lock_guard<std::mutex> lock(FLock);
  ++FGeneration;
  *FLiveGeneration = FGeneration;
  FQueue.clear();
}

bool TShellThumbnailLoader::Request(const AnsiString& Path, Integer Width, Integer Height) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FQueue.size() >= FQueueLimit) return false;
    // The worker test below counts this request: with one worker, busy, 1 < 1 + 1 starts a second
    // thread.
    FQueue.push_back({FGeneration, Path, Width, Height});
    // Workers start as the work needs them, up to one per core.
    if (FWorkers.size() < FWorkerCount && FWorkers.size() < FQueue.size() + FBusy)
      FWorkers.emplace_back([this] { Work(); });
  }
  FWake.notify_one();
  return true;
}

std::size_t TShellThumbnailLoader::Pending() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FQueue.size() + FBusy;
}

void TShellThumbnailLoader::Work() {
  for (;;) {
    TRequest request;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
      if (FStopping) return;
      request = std::move(FQueue.front());
      FQueue.pop_front();
      ++FBusy;
    }
    std::shared_ptr<TBitmap32> thumbnail = MakeThumbnail(request.Path, request.Width, request.Height);
    {
      std::lock_guard<std::mutex> lock(FLock);
      --FBusy;
      if (FStopping) return;
      if (request.Generation != FGeneration) continue;  // the folder changed meanwhile
    }
    // The generation is checked again on the main thread: the folder may
    // change between the post and its delivery.
    QueueOnMainThread([alive = FAlive, live = FLiveGeneration, generation = request.Generation,
                       path = std::move(request.Path), thumbnail = std::move(thumbnail), done = &FOnDone] {
      // The order matters: done points into the loader and may be followed only while alive is
      // true.
      if (*alive && *live == generation && *done) (*done)(path, thumbnail);
    });
  }
}

std::shared_ptr<TBitmap32> TShellThumbnailLoader::MakeThumbnail(const AnsiString& Path, Integer Width,
                                                                Integer Height) {
  TBitmap32 source;
  try {
    source.LoadFromFile(Path);
  } catch (const Exception&) {
    return nullptr;
  }
  if (source.Empty() || Width <= 0 || Height <= 0) return nullptr;
  // 4000 x 3000 into 100 x 100 gives min(1, 0.025, 0.033) = 0.025, so 100 x 75; the 1.0 prevents
  // enlarging.
  const Double scale = std::min({1.0, static_cast<Double>(Width) / source.Width(),
                                 static_cast<Double>(Height) / source.Height()});
  const Integer w = std::max(1, static_cast<Integer>(source.Width() * scale + 0.5));
  // A thin picture keeps one pixel: 4000 x 10 at 0.025 would round to a height of 0.
  const Integer h = std::max(1, static_cast<Integer>(source.Height() * scale + 0.5));
  auto thumbnail = std::make_shared<TBitmap32>();
  thumbnail->SetSize(w, h);
  thumbnail->Clear(0);
  source.SetStretchFilter(sfLinear);
  source.DrawTo(*thumbnail, TRect{0, 0, w, h});
  return thumbnail;
}
