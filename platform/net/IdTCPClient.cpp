/*
 * Opens and closes the single connection a mail client works on, through the attached IOHandler or
 * a plain handler created on first need. FActive is the handler that Connect opened, and null
 * without a connection; IO, Connected and CloseConnection go by it and not by IOHandler, which a
 * caller may change at any time.
 */
#include "platform/net/IdTCPClient.h"

#include "platform/net/IdException.h"
#include "platform/net/IdSSLIOHandlerSocketOpenSSL.h"

TIdTCPClient::TIdTCPClient() = default;

// An attached handler may already be gone (it is often declared after the
// client); it closes its socket itself. The client's own handler goes with
// the client and closes its socket then.
TIdTCPClient::~TIdTCPClient() = default;

AnsiString TIdTCPClient::Where() const { return TIdIOHandlerSocket::HostPort(Host, Port); }

TIdSSLIOHandlerSocketOpenSSL* TIdTCPClient::TLSHandler() const {
  return dynamic_cast<TIdSSLIOHandlerSocketOpenSSL*>(IOHandler);
}

void TIdTCPClient::Connect() {
  // Runs before the checks, so a Connect that raises has still ended the earlier connection.
  CloseConnection();
  TIdSSLIOHandlerSocketOpenSSL* tls = TLSHandler();
  if (UseTLS != utNoTLSSupport && tls == nullptr) {
    throw EIdArgumentError(Where() + ": TLS needs a TLS I/O handler attached to the client");
  }
  TIdIOHandlerSocket* handler = IOHandler;
  if (handler == nullptr) {
    if (!FOwnHandler) FOwnHandler = std::make_unique<TIdIOHandlerSocket>();
    handler = FOwnHandler.get();
  }
  handler->Host = Host;
  handler->Port = Port;
  handler->ConnectTimeout = ConnectTimeout;
  handler->ReadTimeout = ReadTimeout;
  handler->Open();
  // Set only once Open has returned, so a failed Open leaves no active handler; StartTLS comes
  // later, and its failure has to undo this.
  FActive = handler;
  if (UseTLS == utUseImplicitTLS) {
    try {
      tls->StartTLS();
    } catch (...) {
      CloseConnection();
      throw;
    }
  }
}

bool TIdTCPClient::Connected() const { return FActive != nullptr && FActive->Connected(); }


void TIdTCPClient::CloseConnection() {
  if (FActive != nullptr) FActive->Close();
  FActive = nullptr;
}

void TIdTCPClient::Disconnect() { CloseConnection(); }

TIdIOHandlerSocket& TIdTCPClient::IO() {
  if (!Connected()) {
    // Also forgets a handler whose connection has ended, so FActive does not keep pointing to it.
    CloseConnection();
    throw EIdConnClosedGracefully(Where() + " closed the connection");
  }
  return *FActive;
}

void TIdTCPClient::CheckArgument(const AnsiString& Value, const AnsiString& Forbidden, const char* What) const {
  if (Value.find_first_of(Forbidden) != AnsiString::npos) {
    throw EIdArgumentError(Where() + ": the " + What + " holds a line break or a NUL character");
  }
}
