// The base of the mail clients: where to connect, the time-outs, the I/O
// handler (plain, or TLS when a TLS handler is attached) and how TLS starts.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

class TIdIOHandlerSocket;
class TIdSSLIOHandlerSocketOpenSSL;

// How a client uses TLS: not at all; from the first byte; through STARTTLS,
// failing without it; through STARTTLS when the server offers it. The last
// two are for protocols that have STARTTLS (SMTP here).
enum TIdUseTLS { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };

class TIdTCPClient {
public:
  TIdTCPClient();
  // Says no goodbye: a connection of the client's own handler is closed with
  // it, one of an attached handler when that handler is closed or freed.
  virtual ~TIdTCPClient();
  TIdTCPClient(const TIdTCPClient&) = delete;
  TIdTCPClient& operator=(const TIdTCPClient&) = delete;

  AnsiString Host;
  Word Port = 0;
  // Milliseconds; 0 or less waits without a limit. A read that waits longer
  // than ReadTimeout for the server fails the call.
  Integer ConnectTimeout = 10000;
  Integer ReadTimeout = 60000;
  TIdUseTLS UseTLS = utNoTLSSupport;

  // The handler in use, not owned; nullptr lets the client use a plain
  // handler of its own. Any TLS needs a TIdSSLIOHandlerSocketOpenSSL here.
  // The client copies Host, Port and the time-outs into it when it connects.
  TIdIOHandlerSocket* IOHandler = nullptr;

  // Opens the connection (and implicit TLS); the protocols then read the
  // greeting and log in. Raises EIdException and its kinds.
  virtual void Connect();
  bool Connected() const;
  // Closes the connection; the protocols first say goodbye. Never raises.
  virtual void Disconnect();

protected:
  // The open handler; raises EIdConnClosedGracefully when there is none.
  TIdIOHandlerSocket& IO();
  // The attached handler when it is a TLS handler.
  TIdSSLIOHandlerSocketOpenSSL* TLSHandler() const;
  // "HOST:PORT" as the texts name the server.
  AnsiString Where() const;
  // Closes the connection without a word to the server.
  void CloseConnection();
  // Raises EIdArgumentError when Value holds one of the bytes in Forbidden
  // (a line break would end the command early and start another).
  void CheckArgument(const AnsiString& Value, const AnsiString& Forbidden, const char* What) const;

private:
  std::unique_ptr<TIdIOHandlerSocket> FOwnHandler;
  TIdIOHandlerSocket* FActive = nullptr;
};
