// The HTTP client: one blocking GET at a time on the caller's thread (a
// worker thread, as a rule), with time-outs, a proxy, credentials given when
// the server asks for them, redirects followed or recorded, and callbacks
// for progress and for the state of the connection.
//
// Only http and https URLs are fetched, redirects included; anything else
// ("file:", "ftp:", ...) raises and reads nothing. HTTPS verifies the
// server's chain (against the system's authorities, or CAFile when given)
// and its name.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class TStream;

// The states of the connection the status callback reports.
enum TIdStatus { hsResolving, hsConnecting, hsConnected, hsDisconnecting, hsDisconnected };

using TIdStatusEvent = std::function<void(TIdStatus Status, const AnsiString& Text)>;
// The expected size of the body (0 when the server gives none).
using TIdWorkBeginEvent = std::function<void(Int64 CountMax)>;
// Bytes of the body that just arrived.
using TIdWorkEvent = std::function<void(Int64 Count)>;
using TIdWorkEndEvent = std::function<void()>;
// A redirect answer arrived; Target is its location, made absolute.
using TIdRedirectEvent = std::function<void(const AnsiString& Target)>;

class TIdHTTP {
public:
  TIdHTTP();
  ~TIdHTTP();
  TIdHTTP(const TIdHTTP&) = delete;
  TIdHTTP& operator=(const TIdHTTP&) = delete;

  AnsiString UserAgent = "Vellumix";
  // Further request lines, each "Name: value".
  std::vector<AnsiString> CustomHeaders;
  // Milliseconds; 0 or less waits without a limit. The read time-out is the
  // longest silence of the server once connected.
  Integer ConnectTimeout = 0;
  Integer ReadTimeout = 0;
  // The proxy; an empty host means none (the environment's proxy variables
  // are not looked at unless UseEnvironmentProxy is set).
  AnsiString ProxyHost;
  Word ProxyPort = 0;
  // http_proxy, https_proxy and no_proxy decide the proxy when no ProxyHost
  // is given.
  bool UseEnvironmentProxy = false;
  // Given when the server asks for authentication (Basic or Digest), never
  // before, and never to another host a redirect leads to.
  AnsiString Username;
  AnsiString Password;
  // Off: a redirect answer ends the request, its target is recorded in
  // RedirectLocation and reported to OnRedirect. On: followed up to
  // RedirectMaximum times, to http and https only.
  bool HandleRedirects = false;
  Integer RedirectMaximum = 10;
  // A PEM file of trusted authorities in place of the system's; empty for the
  // system's.
  AnsiString CAFile;

  TIdStatusEvent OnStatus;
  TIdWorkBeginEvent OnWorkBegin;
  TIdWorkEvent OnWork;
  TIdWorkEndEvent OnWorkEnd;
  TIdRedirectEvent OnRedirect;
  // Asked during the transfer; true ends it (the worker's terminate flag).
  std::function<bool()> Cancelled;

  // GETs URL and writes the body of the answer into Dest; answers the
  // response code, for error answers too. Raises EIdException (and its
  // kinds: EIdSocketError, EIdConnectTimeout, EIdReadTimeout,
  // EIdCertificateError, EIdTLSError, EIdArgumentError) only when no
  // response came; a body cut short leaves the code and sets
  // TransferError.
  Integer Get(const AnsiString& URL, TStream& Dest);

  // Of the last response: -1 and empty before one came.
  Integer ResponseCode = -1;
  // The status line, "HTTP/1.1 200 OK".
  AnsiString ResponseText;
  AnsiString ContentType;
  // -1 when the server gave no length.
  Int64 ContentLength = -1;
  // The Location of the last redirect answer not followed.
  AnsiString RedirectLocation;
  // Why the last transfer ended early (a read time-out, the connection lost,
  // cancelled); empty when the body arrived whole.
  AnsiString TransferError;

private:
  struct TTransfer;
};
