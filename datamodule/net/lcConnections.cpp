/*
 * Runs each HTTP download on a self-freeing worker thread and applies what it learns to the
 * connection on the main thread. Start makes a fresh shared link and a worker; the worker's HTTP
 * callbacks queue small functions through that link, which then fill the connection's fields. The
 * link outlives whichever side goes first: clearing its Owner silences the worker, and clearing
 * its Worker keeps the connection from calling a freed thread. The size and file-name routines at
 * the end stand apart from this.
 */
#include "datamodule/net/lcConnections.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/vcl/WinApi.h"

namespace {

// What the worker sends along with every Start.
constexpr Integer kReadTimeoutMs = 10000;
constexpr const char* kUserAgent = "Mozilla/4.0 (Vellumix)";
constexpr std::size_t kCacheNameLength = 200;

std::atomic<Integer> gRunning{0};

// Digits only and at most five of them, which keeps strtol in range: "8080" gives 8080, while "",
// "-1" and "70000" give 0.
Word PortOf(const AnsiString& Text) {
  if (Text.empty() || Text.find_first_not_of("0123456789") != AnsiString::npos || Text.size() > 5) return 0;
  const long port = std::strtol(Text.c_str(), nullptr, 10);
  return port <= 0xFFFF ? static_cast<Word>(port) : 0;
}

}  // namespace

// The tie between a connection and its worker. The connection is reached
// only on the main thread (Owner is cleared there when the connection goes
// or starts anew); the worker pointer only under Lock, which the worker
// clears before it ends and frees itself.
struct TlcConnectionLink {
  TlcURLConnection* Owner = nullptr;
  std::mutex Lock;
  TlcHTTPAsync* Worker = nullptr;

  void Terminate() {
    std::lock_guard<std::mutex> guard(Lock);
    // The lock is held across the call, so the worker cannot clear the pointer and free itself
    // between the test and Terminate.
    if (Worker != nullptr) Worker->Terminate();
  }
  // Runs F on the main thread with the connection, unless it is gone.
  static void Post(const std::shared_ptr<TlcConnectionLink>& Link, std::function<void(TlcURLConnection&)> F) {
    // The queued function keeps the link alive and tests Owner when it runs, not when it is
    // queued, so a connection freed in between is not touched.
    QueueOnMainThread([Link, F = std::move(F)] {
      if (Link->Owner != nullptr) F(*Link->Owner);
    });
  }
};

// ---- worker -----------------------------------------------------------------

TlcHTTPAsync::TlcHTTPAsync(std::shared_ptr<TlcConnectionLink> Link)
    : Stream(std::make_unique<TMemoryStream>()), HTTP(std::make_unique<TIdHTTP>()), FLink(std::move(Link)) {
  ++gRunning;
  HTTP->ReadTimeout = kReadTimeoutMs;
  HTTP->UserAgent = kUserAgent;
  HTTP->HandleRedirects = false;
  SetFreeOnTerminate(true);
  std::shared_ptr<TlcConnectionLink> link = FLink;
  HTTP->Cancelled = [this] { return Terminated(); };
  HTTP->OnWorkBegin = [link](Int64 Max) {
    TlcConnectionLink::Post(link, [Max](TlcURLConnection& C) {
      C.TotalSize = static_cast<Integer>(Max);
      C.Progress();
    });
  };
  HTTP->OnWork = [this, link](Int64 Count) {
    if (Terminated()) return;
    TlcConnectionLink::Post(link, [Count](TlcURLConnection& C) {
      C.Received += static_cast<Integer>(Count);
      // Count is added as an increment and held to the total: 900 of 1000 received plus 200 gives
      // 1000.
      if (C.Received > C.TotalSize) C.Received = C.TotalSize;
      C.Progress();
    });
  };
  HTTP->OnWorkEnd = [link] {
    TlcConnectionLink::Post(link, [](TlcURLConnection& C) {
      C.StatusText = "Done";
      C.Progress();
    });
  };
  HTTP->OnStatus = [link](TIdStatus Status, const AnsiString& Text) {
    TlcConnectionLink::Post(link, [Status, Text](TlcURLConnection& C) {
      C.StatusText = Text;
      switch (Status) {
        case hsResolving: C.Phase = 3; break;
        case hsConnected: C.Phase = 2; break;
        case hsConnecting:
        case hsDisconnecting:
        case hsDisconnected: C.Phase = 1; break;
      }
      C.Progress();
    });
  };
  // HandleRedirects is false, so the target is only recorded; nothing here starts a download of
  // it.
  HTTP->OnRedirect = [link](const AnsiString& Target) {
    TlcConnectionLink::Post(link, [Target](TlcURLConnection& C) { C.RedirectURL = Target; });
  };
}

TlcHTTPAsync::~TlcHTTPAsync() { --gRunning; }

Integer TlcHTTPAsync::RunningCount() { return gRunning.load(); }

void TlcHTTPAsync::Execute() {
  try {
    HTTP->Get(URL, *Stream);
  } catch (...) {
    // The response code (-1 without a response) tells what happened.
  }
  // Everything the main thread needs is copied out here, since the worker with its Stream and HTTP
  // may be freed before the queued function runs.
  const AnsiString body(static_cast<const char*>(Stream->Memory()), static_cast<std::size_t>(Stream->Size()));
  const Integer code = HTTP->ResponseCode;
  const AnsiString text = HTTP->ResponseText;
  const AnsiString type = HTTP->ContentType;
  const Int64 length = HTTP->ContentLength;
  {
    // Must happen before Execute returns: the thread then frees itself, and a later Terminate
    // through the link would reach freed memory.
    std::lock_guard<std::mutex> guard(FLink->Lock);
    FLink->Worker = nullptr;
  }
  TlcConnectionLink::Post(FLink, [code, text, type, length, body](TlcURLConnection& C) {
    C.ThreadTerminated(code, text, type, length, body);
  });
}

// ---- connection -----------------------------------------------------------------

TlcURLConnection::TlcURLConnection() : Data(std::make_unique<TMemoryStream>()) {}

TlcURLConnection::~TlcURLConnection() {
  if (FLink) {
    // Queued reports run on the main thread, so the connection must be freed there too; only then
    // is Owner never cleared in the middle of a report.
    FLink->Owner = nullptr;
    FLink->Terminate();
  }
}

void TlcURLConnection::Start(const AnsiString& AURL) {
  if (FLink) {
    // A worker left running by Abort reports to nobody from now on.
    FLink->Owner = nullptr;
    FLink->Terminate();
  }
  Busy = true;
  Cancelled = false;
  URL = AURL;
  StartURL = AURL;
  RedirectURL.clear();
  // A new link for each Start: late reports of an earlier worker meet the cleared Owner of their
  // own link and cannot mix with this download.
  FLink = std::make_shared<TlcConnectionLink>();
  FLink->Owner = this;
  auto* worker = new TlcHTTPAsync(FLink);
  worker->URL = AURL;
  worker->HTTP->ProxyHost = ProxyHost;
  worker->HTTP->ProxyPort = PortOf(ProxyPort);
  worker->HTTP->Username = UserName;
  worker->HTTP->Password = Password;
  {
    std::lock_guard<std::mutex> guard(FLink->Lock);
    FLink->Worker = worker;
  }
  Thread = worker;
  // Last, because the worker may end and free itself at any moment from here. Were the link's
  // Worker set afterwards, it could be left pointing at a freed thread.
  worker->Start();
}

void TlcURLConnection::Abort() {
  Cancelled = true;
  if (FLink) FLink->Terminate();
  Busy = false;
}

void TlcURLConnection::Progress() {
  if (OnProgress) OnProgress(this);
}

void TlcURLConnection::ThreadTerminated(Integer Code, const AnsiString& Text, const AnsiString& Type, Int64 Length,
                                        const AnsiString& Body) {
  ContentType = Type;
  ContentLength = static_cast<Integer>(Length);
  ResponseText = Text;
  ResponseCode = Code;
  Data->Clear();
  if (!Body.empty()) Data->WriteBuffer(Body.data(), static_cast<Int64>(Body.size()));
  Data->SetPosition(0);
  Thread = nullptr;
  // The link goes before OnDone, so a Start made from that handler finds no old worker to detach.
  FLink.reset();
  // 200 gives 0 and 404 gives 404; a cancelled download keeps its code even when that is 200.
  ErrorCode = (Cancelled || ResponseCode >= 300) ? ResponseCode : 0;
  Busy = false;
  if (OnDone) OnDone(this, Data.get());
}

// ---- routines -----------------------------------------------------------------

AnsiString FormatSizeShort(Int64 N) {
  if (N < 0) return "";
  if (N < 1024) return std::to_string(N) + " b";
  if (N < 1048576) return std::to_string(N / 1024) + " kb";
  if (N < 1073741824) return std::to_string(N / 1048576) + " MB";
  return std::to_string(N / 1048576 / 1024) + " GB";
}

AnsiString URLFileName(const AnsiString& URL) {
  const std::size_t last = URL.find_last_of("/\\:");
  return last == AnsiString::npos ? URL : URL.substr(last + 1);
}

AnsiString StripFileNameChars(const AnsiString& Text) {
  AnsiString out;
  out.reserve(Text.size());
  for (const char c : Text)
    if (AnsiString("/|\\<>?*:\"").find(c) == AnsiString::npos) out += c;
  return out;
}

AnsiString URLToCacheFileName(const AnsiString& URL) {
  AnsiString name = StripFileNameChars(URLFileName(URL));
  if (name.size() <= kCacheNameLength) return name;
  // The byte at cut is the first one dropped. If a two-byte character fills bytes 199 and 200, cut
  // falls to 199 and the whole character goes.
  std::size_t cut = kCacheNameLength;
  // Never half of a UTF-8 sequence: the name must stay a valid file name.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}
