// Background HTTP downloads into memory: a TlcURLConnection runs each Start
// on a worker thread of its own and tells its owner, on the main thread, of
// every status and progress change (OnProgress, in the order they happened)
// and of the end (OnDone). Also the size and file-name routines of the
// download manager.
//
// Every field of a connection is written on the main thread only, just
// before the event that reports it: the worker's reports travel through the
// main thread's queue, so an owner reads the fields without locks.
#pragma once

#include <functional>
#include <memory>

#include "platform/net/IdHTTP.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Thread.h"

struct TlcConnectionLink;
class TlcURLConnection;

using TlcDoneEvent = std::function<void(TObject* Sender, TMemoryStream* Data)>;

// The worker of one Start: a GET of URL into Stream. It frees itself when it
// ends; its owner never deletes it.
class TlcHTTPAsync : public TThread {
  VX_CLASS(TlcHTTPAsync, TThread)

  explicit TlcHTTPAsync(std::shared_ptr<TlcConnectionLink> Link);
  ~TlcHTTPAsync() override;

  AnsiString URL;
  std::unique_ptr<TMemoryStream> Stream;
  std::unique_ptr<TIdHTTP> HTTP;

  // Workers that have not ended yet (for a program that waits for them
  // before it exits).
  static Integer RunningCount();

protected:
  void Execute() override;

private:
  std::shared_ptr<TlcConnectionLink> FLink;
};

class TlcURLConnection : public TObject {
  VX_CLASS(TlcURLConnection, TObject)

  TlcURLConnection();
  // A worker still running is asked to stop, and no event of it reaches the
  // freed connection.
  ~TlcURLConnection() override;

  TlcDoneEvent OnDone;
  TNotifyEvent OnProgress;
  // The running worker, nullptr when none runs. For comparison only: the
  // worker frees itself, so the owner never calls it.
  TlcHTTPAsync* Thread = nullptr;
  std::unique_ptr<TMemoryStream> Data;
  bool Busy = false;
  Integer ErrorCode = 0;
  Integer ContentLength = 0;
  AnsiString ContentType;
  AnsiString ResponseText;
  Integer ResponseCode = 0;
  // 3 while the name is resolved; 1 connecting, disconnecting and after; 2
  // connected.
  Byte Phase = 0;
  bool Cancelled = false;
  AnsiString ProxyHost;
  AnsiString ProxyPort;
  AnsiString UserName;
  AnsiString Password;
  AnsiString URL;
  AnsiString RedirectURL;
  AnsiString StartURL;
  Integer Received = 0;
  Integer TotalSize = 0;
  Integer Tag = 0;
  Integer Slot = 0;
  AnsiString StatusText;

  // Starts the download of AURL. A worker of an earlier Start that is still
  // running (after Abort) is detached: its end reports nothing any more.
  void Start(const AnsiString& AURL);
  // Marks the connection cancelled and idle at once; the worker stops at its
  // next progress report and its end still raises OnDone, with Cancelled set.
  void Abort();

private:
  friend class TlcHTTPAsync;
  friend struct TlcConnectionLink;
  void ThreadTerminated(Integer Code, const AnsiString& Text, const AnsiString& Type, Int64 Length,
                        const AnsiString& Body);
  void Progress();
  std::shared_ptr<TlcConnectionLink> FLink;
};

// n and " b" below 1024, then whole " kb", " MB" and " GB"; empty for a
// negative n.
AnsiString FormatSizeShort(Int64 N);
// The part after the last "/", "\" or ":".
AnsiString URLFileName(const AnsiString& URL);
// Without / | \ < > ? * : and double quotes.
AnsiString StripFileNameChars(const AnsiString& Text);
// The file name of a URL in the download cache: at most 200 characters.
AnsiString URLToCacheFileName(const AnsiString& URL);
