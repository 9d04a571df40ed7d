// The download cache of the web pictures that messages refer to, and the
// queue of background downloads that fills it: up to 20 at once, each
// finished picture written to the cache folder and announced to the window,
// which puts it into the message it shows.
//
// A cache file is named after a digest of the whole address, so two
// addresses never share a file and nothing of the outside address reaches
// the file system as a path.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Types.h"

class TComponent;
class TTimer;
class TlcURLConnection;

// "v1-" + the SHA-256 hex of the whole address + the picture extension of
// the address's path (".jpg", ".jpeg", ".jpe", ".png", ".gif", ".bmp",
// ".dib", ".webp"; lower case; empty for any other). Empty for an empty
// address. The message editor's picture look-up uses the same name.
AnsiString MakeCacheFileName(const AnsiString& Address);
// Folder, "/" and MakeCacheFileName; empty when either is empty.
AnsiString CacheFilePath(const AnsiString& Folder, const AnsiString& Address);
// The last-write date of an existing file, 0 otherwise.
TDateTime GetCacheFileDate(const AnsiString& FileName);

// The proxy list of the environment in the form
// "http=host:port;https=host:port" (from http_proxy and https_proxy, their
// upper-case forms too), empty when neither is set.
AnsiString GetSystemProxyList();
// The proxy of a scheme in such a list: the text after "scheme=" up to the
// next ";" (without one, up to the next blank), else the whole list; the
// host before its colon, the port after it (0 when no number); empty host
// and port 0 without a colon or for an empty list.
void GetSystemProxy(const AnsiString& List, const AnsiString& Scheme, AnsiString& Host, Integer& Port);
// Whether no_proxy (or NO_PROXY) names the URL's host: an entry equal to
// the host or a domain suffix of it, or "*".
bool NoProxyFor(const AnsiString& URL);

struct TDownloadsNodeData {
  bool Active = false;  // may be started
  AnsiString URL;       // the address to fetch now
  AnsiString FirstURL;  // the address as queued (the picture's key)
  Integer State = 0;    // 0 waiting, 2 started, 1 finished
  AnsiString StatusText;
  Integer TotalBytes = 0;
  Integer ReceivedBytes = 0;
  Cardinal LastTick = 0;
  Integer Retries = 0;
  Integer StatusCode = 0;
  // Redirects followed: unlike Retries, a restart does not reset it, so a
  // chain is followed at most four times however often it is restarted.
  Integer Redirects = 0;
};

class TMailImageDownloads {
public:
  static constexpr Integer SlotCount = 20;
  static constexpr std::size_t MaxQueue = 1000;
  static constexpr std::size_t MaxURLLength = 250;
  // A larger answer is no picture for a message.
  static constexpr Integer MaxBytes = 10 * 1024 * 1024;
  // A record redirected more often is dropped.
  static constexpr Integer MaxRedirects = 3;

  // Timer1 is made with Owner.
  TMailImageDownloads(TComponent* Owner, const AnsiString& ACacheFolder);
  // Every running download is aborted.
  ~TMailImageDownloads();
  TMailImageDownloads(const TMailImageDownloads&) = delete;
  TMailImageDownloads& operator=(const TMailImageDownloads&) = delete;

  // Empty when the folder does not exist: nothing is written then.
  AnsiString CacheFolder;
  std::vector<std::unique_ptr<TDownloadsNodeData>> DownloadQueue;
  std::array<std::unique_ptr<TlcURLConnection>, SlotCount> DownloadSlots;
  Integer ActiveDownloads = 0;
  Integer QueuedTotal = 0;
  Integer RemainingDownloads = 0;
  Integer FinishedDownloads = 0;
  Cardinal DownloadStartTick = 0;
  Int64 DownloadedBytes = 0;
  AnsiString LastCachedFile;
  // The Stop command's image: 2, alternating with 374 while downloads remain.
  Integer StopImageIndex = 2;
  TTimer* Timer1 = nullptr;
  // Addresses as queued (FirstURL): a picture reached the cache, or its
  // download failed for good.
  std::function<void(const AnsiString& Address)> OnPictureCached;
  std::function<void(const AnsiString& Address)> OnPictureFailed;
  // The counters or the Stop image changed.
  std::function<void()> OnCountersChanged;

  // Appends a waiting record per address (a leading "*" dropped, "http://"
  // put before an address without a scheme) while the queue holds at most
  // 1,000; an address longer than 250 characters or of a scheme other than
  // http and https is not queued, nor one already in the queue.
  void EnqueueImageDownloads(const std::vector<AnsiString>& Addresses);
  // Starts the newest waiting active record in a free slot.
  void StartNextDownload();
  // "Start Download and Show Images": every waiting record becomes active
  // and counted, then up to 20 downloads start.
  void StartDownloads();
  // "Stop": every slot aborted, the queue and the counters emptied.
  void Stop();
  void DownloadProgress(TlcURLConnection& Connection);
  void DownloadDone(TlcURLConnection& Connection);
  void Timer1Timer();
  // Deletes the files of the cache folder (sub-folders stay).
  void ClearDownloadCache();

private:
  TDownloadsNodeData* FindRecord(const TlcURLConnection& Connection);
  // The record leaves the queue and counts as done.
  void Retire(TlcURLConnection& Connection, bool Succeeded);
  void CountersChanged();
};
