/*
 * Fetches a URL over HTTP or HTTPS with libcurl and writes the body to a stream. Get sets up an
 * easy handle and drives it through a multi handle in short waits, between which it looks at
 * cancel and the read time-out. The callbacks of TTransfer report progress to the owner and share
 * their state with that loop; an exception raised in them is kept until curl's handles are freed
 * and then raised again. Once a status code has come, Get returns it even if the transfer broke
 * off later, with the reason in TransferError; without one it throws.
 */
#include "platform/net/IdHTTP.h"

#include <curl/curl.h>
#include <arpa/inet.h>
#include <strings.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/rtl/Streams.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for the transfer lasts before cancel and the read
// time-out are looked at again.
constexpr long kPollMs = 20;

// curl_global_init has to run before other curl calls; call_once also makes a second thread wait
// until it has finished.
void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The explicit length 3 brings the NUL into the search set. A CR or LF would start a new line in
// the request, and a NUL would cut the text short at c_str().
bool HasLineBreak(const AnsiString& Text) { return Text.find_first_of(std::string("\r\n\0", 3)) != AnsiString::npos; }

// curl hands over header lines with a length and no closing NUL, their line end included.
AnsiString Trimmed(const char* Data, std::size_t Size) {
  AnsiString s(Data, Size);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

bool StartsWithNoCase(const AnsiString& Text, const char* Prefix) {
  const std::size_t n = std::strlen(Prefix);
  return Text.size() >= n && ::strncasecmp(Text.c_str(), Prefix, n) == 0;
}

// "HOST:PORT" of a URL for the texts, the URL itself when it cannot be read.
AnsiString WhereOf(const AnsiString& URL) {
  CURLU* u = curl_url();
  AnsiString where = URL;
  if (u != nullptr && curl_url_set(u, CURLUPART_URL, URL.c_str(), CURLU_GUESS_SCHEME) == CURLUE_OK) {
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      where = AnsiString(host) + ":" + port;
    }
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return where;
}

}  // namespace

// What one Get keeps while curl runs it; the callbacks reach it through
// their user pointer.
struct TIdHTTP::TTransfer {
  TTransfer(TIdHTTP& AOwner, TStream& ADest) : Owner(AOwner), Dest(ADest) {}
  TIdHTTP& Owner;
  TStream& Dest;
  CURL* Easy = nullptr;
  // Set once the first connection stands and never cleared; the read time-out counts only from
  // then on.
  bool Connected = false;
  bool WorkBegun = false;
  Clock::time_point LastActivity = Clock::now();
  // An exception of a callback or of the stream, raised again once curl is
  // out of the way.
  std::exception_ptr Failure;
  // Each status line replaces the one before, so after a followed redirect the last answer's
  // stays.
  AnsiString StatusLine;

  // Keeps exceptions of OnStatus from passing through curl's C code. After a first failure it
  // stays silent, so that failure is the one raised in the end.
  void Report(TIdStatus Status, const AnsiString& Text) {
    if (!Owner.OnStatus || Failure) return;
    try {
      Owner.OnStatus(Status, Text);
    } catch (...) {
      Failure = std::current_exception();
    }
  }

  // The flag keeps OnWorkBegin to one call per Get, though Write comes here with every chunk. An
  // unknown length, -1 in curl, is told as 0.
  void BeginWork() {
    if (WorkBegun) return;
    WorkBegun = true;
    curl_off_t length = -1;
    curl_easy_getinfo(Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (Owner.OnWorkBegin) Owner.OnWorkBegin(length > 0 ? length : 0);
  }

  // curl calls this for each address it tries, with the proxy's address when one is used. The text
  // stays empty for a family other than IPv4 and IPv6.
  static curl_socket_t OpenSocket(void* Self, curlsocktype, curl_sockaddr* Address) {
    auto& t = *static_cast<TTransfer*>(Self);
    char text[64] = {0};
    if (Address->family == AF_INET || Address->family == AF_INET6) {
      const void* where = Address->family == AF_INET
                              ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(Address->addr).sin_addr)
                              : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(Address->addr).sin6_addr);
      ::inet_ntop(Address->family, where, text, sizeof text);
    }
    t.Report(hsConnecting, AnsiString("Connecting to ") + text + ".");
    if (t.Failure) return CURL_SOCKET_BAD;
    return ::socket(Address->family, Address->socktype | SOCK_CLOEXEC, Address->protocol);
  }

  // Runs when the connection, with its TLS handshake, is ready and the request is not yet sent; an
  // abort here means that the server never sees the request.
  static int Prerequest(void* Self, char*, char*, int, int) {
    auto& t = *static_cast<TTransfer*>(Self);
    t.Connected = true;
    t.LastActivity = Clock::now();
    t.Report(hsConnected, "Connected.");
    return t.Failure ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
  }

  static std::size_t Header(char* Data, std::size_t, std::size_t Size, void* Self) {
    auto& t = *static_cast<TTransfer*>(Self);
    t.LastActivity = Clock::now();
    const AnsiString line = Trimmed(Data, Size);
    if (StartsWithNoCase(line, "HTTP/")) t.StatusLine = line;
    return Size;
  }

  // OnWork gets the size of this chunk, not a running total. Returning 0 for a chunk that holds
  // data makes curl end the transfer.
  static std::size_t Write(char* Data, std::size_t, std::size_t Size, void* Self) {
    auto& t = *static_cast<TTransfer*>(Self);
    t.LastActivity = Clock::now();
    try {
      t.BeginWork();
      t.Dest.WriteBuffer(Data, static_cast<Int64>(Size));
      if (t.Owner.OnWork) t.Owner.OnWork(static_cast<Int64>(Size));
    } catch (...) {
      t.Failure = std::current_exception();
      return 0;
    }
    return Size;
  }
};

TIdHTTP::TIdHTTP() { InitCurl(); }
TIdHTTP::~TIdHTTP() = default;

Integer TIdHTTP::Get(const AnsiString& URL, TStream& Dest) {
  // Reset first, so that a call that throws does not leave the previous answer's values behind.
  ResponseCode = -1;
  ResponseText.clear();
  ContentType.clear();
  ContentLength = -1;
  RedirectLocation.clear();
  TransferError.clear();
  const AnsiString where = WhereOf(URL);
  // Checked before a handle exists, so these throws have nothing to free.
  if (HasLineBreak(URL) || HasLineBreak(UserAgent)) throw EIdArgumentError(where + ": the request holds a line break");
  for (const AnsiString& h : CustomHeaders)
    if (HasLineBreak(h)) throw EIdArgumentError(where + ": the header \"" + h.substr(0, 40) + "\" holds a line break");

  CURL* easy = curl_easy_init();
  if (easy == nullptr) throw EIdException("No HTTP transfer can be made");
  TTransfer t(*this, Dest);
  t.Easy = easy;
  char error[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  // curl copies its string options but not this list, which therefore has to live until the easy
  // handle is gone.
  for (const AnsiString& h : CustomHeaders) headers = curl_slist_append(headers, h.c_str());

  curl_easy_setopt(easy, CURLOPT_URL, URL.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
  // Without this libcurl may use signals for time-outs, which does not go with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  // libcurl would otherwise read local files for "file:" and speak every
  // other protocol it knows.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects have a list of their own, whose default in libcurl is wider than these two.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, HandleRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(RedirectMaximum));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, UserAgent.c_str());
  if (headers != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  if (ConnectTimeout > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout));
  if (!ProxyHost.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXY, ProxyHost.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(ProxyPort));
  } else if (!UseEnvironmentProxy) {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  }
  if (!Username.empty() || !Password.empty()) {
    // More than one method makes libcurl ask first and answer the challenge.
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(easy, CURLOPT_USERNAME, Username.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, Password.c_str());
  }
  if (!CAFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, CAFile.c_str());
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 asks that the certificate names the host.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &TTransfer::OpenSocket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &t);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &TTransfer::Prerequest);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TTransfer::Header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TTransfer::Write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);

  // Cuts at the last colon because an IPv6 host has colons itself: "[::1]:80" gives "[::1]".
  AnsiString host = where.substr(0, where.rfind(':'));
  t.Report(hsResolving, "Resolving hostname " + (ProxyHost.empty() ? host : ProxyHost) + ".");

  CURLM* multi = curl_multi_init();
  curl_multi_add_handle(multi, easy);
  CURLcode result = CURLE_OK;
  bool cancelled = false;
  bool timedOut = false;
  for (;;) {
    int running = 0;
    // If the report above has already failed, nothing is performed: running stays 0 and the loop
    // ends before a connection is made.
    if (!t.Failure) curl_multi_perform(multi, &running);
    if (running == 0 || t.Failure) {
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &left))
        if (m->msg == CURLMSG_DONE) result = m->data.result;
      break;
    }
    if (Cancelled && Cancelled()) {
      cancelled = true;
      break;
    }
    // Measures silence, not total time: with 5000 ms, a server that sends something every 4 s is
    // never cut off. Each header line or body chunk starts the count anew.
    if (t.Connected && ReadTimeout > 0 &&
        Clock::now() - t.LastActivity > std::chrono::milliseconds(ReadTimeout)) {
      timedOut = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }

  // The handle has to be asked before its cleanup, since the content type and redirect strings
  // belong to it. A code of 0 means that no status arrived.
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  if (code > 0) {
    ResponseCode = static_cast<Integer>(code);
    ResponseText = t.StatusLine;
    char* type = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) ContentType = type;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    ContentLength = length;
    char* target = nullptr;
    // curl gives this URL only for a redirect that it did not follow itself.
    if (code >= 300 && code < 400 && curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK &&
        target != nullptr) {
      RedirectLocation = target;
    }
  }
  if (t.Connected) t.Report(hsDisconnecting, "Disconnecting.");
  // The easy handle leaves the multi handle before either is freed, and the header list goes last.
  // Only then may a kept exception leave the method.
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  if (t.Connected) t.Report(hsDisconnected, "Disconnected.");
  if (t.Failure) std::rethrow_exception(t.Failure);

  AnsiString failure;
  // Cancel and time-out come first because they break off the loop while result is still CURLE_OK.
  if (cancelled) {
    failure = "The transfer from " + where + " was cancelled";
  } else if (timedOut) {
    failure = where + " did not answer within " + std::to_string(ReadTimeout) + " ms";
  } else if (result != CURLE_OK) {
    failure = error[0] != 0 ? AnsiString(error) : AnsiString(curl_easy_strerror(result));
  }
  // No status came, so the failure is thrown. A 200 whose body breaks off halfway skips this block
  // and returns 200, so callers have to look at TransferError as well.
  if (ResponseCode < 0) {
    if (cancelled) throw EIdException(failure);
    if (timedOut) throw EIdReadTimeout(failure);
    switch (result) {
      case CURLE_UNSUPPORTED_PROTOCOL:
      case CURLE_URL_MALFORMAT:
        throw EIdArgumentError("Only http and https URLs are fetched: " + failure);
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT:
        throw EIdSocketError("Unable to connect to " + where + ": " + failure);
      case CURLE_OPERATION_TIMEDOUT:
        // curl has one code for its time-outs; Connected tells whether the connection was still
        // being made.
        if (!t.Connected) throw EIdConnectTimeout(where + " did not take the connection within " +
                                                  std::to_string(ConnectTimeout) + " ms");
        throw EIdReadTimeout(where + ": " + failure);
      case CURLE_PEER_FAILED_VERIFICATION:
        throw EIdCertificateError("The certificate of " + where + " is not trusted: " + failure);
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_CACERT_BADFILE:
        throw EIdTLSError("TLS with " + where + " failed: " + failure);
      default:
        throw EIdException(where + ": " + failure);
    }
  }
  TransferError = failure;
  // The target is only told; nothing is fetched from it here.
  if (!RedirectLocation.empty() && OnRedirect) OnRedirect(RedirectLocation);
  t.BeginWork();
  if (OnWorkEnd) OnWorkEnd();
  return ResponseCode;
}
