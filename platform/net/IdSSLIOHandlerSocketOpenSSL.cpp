#include "platform/net/IdSSLIOHandlerSocketOpenSSL.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>

#include "platform/net/IdException.h"

// The session reads and writes through two memory buffers, and this handler
// moves the bytes between them and the socket itself: so every wait keeps
// the handler's time-outs, and a write to a peer that has gone cannot raise
// SIGPIPE from inside OpenSSL.
struct TIdSSLIOHandlerSocketOpenSSL::TSession {
  SSL_CTX* Context = nullptr;
  SSL* Ssl = nullptr;
  BIO* In = nullptr;   // owned by Ssl
  BIO* Out = nullptr;  // owned by Ssl
  bool Active = false;

  TSession() = default;
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;
  ~TSession() {
    if (Ssl != nullptr) SSL_free(Ssl);
    if (Context != nullptr) SSL_CTX_free(Context);
  }
};

namespace {

// The first reason OpenSSL queued for the failure, as a short text.
AnsiString OpenSSLReason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "the connection ended during the TLS exchange";
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? AnsiString(reason) : "error " + std::to_string(code);
}

bool IsIPAddress(const AnsiString& Host) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, Host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, Host.c_str(), buffer) == 1;
}

}  // namespace

TIdSSLIOHandlerSocketOpenSSL::TIdSSLIOHandlerSocketOpenSSL() = default;

TIdSSLIOHandlerSocketOpenSSL::~TIdSSLIOHandlerSocketOpenSSL() { Close(); }

bool TIdSSLIOHandlerSocketOpenSSL::TLSActive() const { return FSession != nullptr && FSession->Active; }

AnsiString TIdSSLIOHandlerSocketOpenSSL::ProtocolVersion() const {
  return TLSActive() ? AnsiString(SSL_get_version(FSession->Ssl)) : AnsiString();
}

void TIdSSLIOHandlerSocketOpenSSL::FailTLS(const AnsiString& Reason) {
  Fail<EIdTLSError>("TLS with " + Where() + " failed: " + Reason);
}

void TIdSSLIOHandlerSocketOpenSSL::FlushOutput() {
  char buffer[16384];
  for (;;) {
    const int n = BIO_read(FSession->Out, buffer, sizeof buffer);
    if (n <= 0) return;
    SocketSend(buffer, static_cast<std::size_t>(n));
    if (FSession == nullptr) return;  // the send failed and closed the handler
  }
}

template <class Op>
int TIdSSLIOHandlerSocketOpenSSL::Drive(Op Operation) {
  for (;;) {
    ERR_clear_error();
    const int result = Operation(FSession->Ssl);
    const int error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(FSession->Ssl, result);
    // What the call produced goes out first, an alert about a failure too.
    FlushOutput();
    switch (error) {
      case SSL_ERROR_NONE:
        return result;
      case SSL_ERROR_WANT_READ: {
        char buffer[16384];
        const std::size_t n = SocketReceive(buffer, sizeof buffer);
        BIO_write(FSession->In, buffer, static_cast<int>(n));
        continue;
      }
      case SSL_ERROR_WANT_WRITE:
        continue;
      case SSL_ERROR_ZERO_RETURN:
        FailClosed();
      default:
        FailTLS(OpenSSLReason());
    }
  }
}

void TIdSSLIOHandlerSocketOpenSSL::StartTLS() {
  if (!Connected()) FailClosed();
  if (TLSActive()) return;
  if (HasPendingInput()) FailTLS("the server sent data before the TLS handshake");
  if (SSLOptions.Mode == sslmServer) FailTLS("the handler connects only as a client");

  FSession = std::make_unique<TSession>();
  FSession->Context = SSL_CTX_new(TLS_client_method());
  if (FSession->Context == nullptr) FailTLS(OpenSSLReason());
  // Whatever method the account names: SSLv2, SSLv3, TLS 1.0 and 1.1 are
  // broken, so nothing below TLS 1.2 is negotiated.
  SSL_CTX_set_min_proto_version(FSession->Context, TLS1_2_VERSION);
  SSL_CTX_set_default_verify_paths(FSession->Context);
  if (!SSLOptions.RootCertFile.empty() &&
      SSL_CTX_load_verify_locations(FSession->Context, SSLOptions.RootCertFile.c_str(), nullptr) != 1) {
    FailTLS("the certificate file " + SSLOptions.RootCertFile + " cannot be read: " + OpenSSLReason());
  }
  // The chain is verified during the handshake and judged after it
  // (CheckCertificate), so that the texts can say what is wrong.
  SSL_CTX_set_verify(FSession->Context, SSL_VERIFY_NONE, nullptr);

  FSession->Ssl = SSL_new(FSession->Context);
  FSession->In = BIO_new(BIO_s_mem());
  FSession->Out = BIO_new(BIO_s_mem());
  if (FSession->Ssl == nullptr || FSession->In == nullptr || FSession->Out == nullptr) {
    if (FSession->In != nullptr && FSession->Ssl == nullptr) BIO_free(FSession->In);
    if (FSession->Out != nullptr && FSession->Ssl == nullptr) BIO_free(FSession->Out);
    FSession->In = FSession->Out = nullptr;
    FailTLS(OpenSSLReason());
  }
  BIO_set_mem_eof_return(FSession->In, -1);  // empty means "wait for more"
  SSL_set_bio(FSession->Ssl, FSession->In, FSession->Out);
  SSL_set_connect_state(FSession->Ssl);
  if (!IsIPAddress(Host)) SSL_set_tlsext_host_name(FSession->Ssl, Host.c_str());

  Drive([](SSL* ssl) { return SSL_do_handshake(ssl); });
  CheckCertificate();
  FSession->Active = true;
}

void TIdSSLIOHandlerSocketOpenSSL::CheckCertificate() {
  X509* certificate = SSL_get1_peer_certificate(FSession->Ssl);
  if (certificate == nullptr) {
    Fail<EIdCertificateError>("The certificate of " + Where() +
                              " is not trusted (AcceptUntrustedCert accepts it): the server sent none");
  }
  const long verified = SSL_get_verify_result(FSession->Ssl);
  bool madeOut;
  if (IsIPAddress(Host)) {
    madeOut = X509_check_ip_asc(certificate, Host.c_str(), 0) == 1;
  } else {
    madeOut = X509_check_host(certificate, Host.data(), Host.size(), 0, nullptr) == 1;
  }
  X509_free(certificate);
  if (verified != X509_V_OK && !AcceptUntrustedCert) {
    Fail<EIdCertificateError>("The certificate of " + Where() + " is not trusted (AcceptUntrustedCert accepts it): " +
                              X509_verify_cert_error_string(verified));
  }
  if (!madeOut) Fail<EIdCertificateError>("The certificate of " + Where() + " is not made out to " + Host);
}

void TIdSSLIOHandlerSocketOpenSSL::Close() {
  if (TLSActive() && Connected()) {
    // A failing send below closes the handler again through Fail; the
    // session is marked first so that this part does not run twice.
    FSession->Active = false;
    try {
      ERR_clear_error();
      SSL_shutdown(FSession->Ssl);
      FlushOutput();
    } catch (const EIdException&) {
    }
  }
  FSession.reset();
  ERR_clear_error();
  TIdIOHandlerSocket::Close();
}

std::size_t TIdSSLIOHandlerSocketOpenSSL::ReceiveSome(char* Buffer, std::size_t Size) {
  if (!TLSActive()) return TIdIOHandlerSocket::ReceiveSome(Buffer, Size);
  const int count = Size > INT_MAX ? INT_MAX : static_cast<int>(Size);
  return static_cast<std::size_t>(Drive([&](SSL* ssl) { return SSL_read(ssl, Buffer, count); }));
}

void TIdSSLIOHandlerSocketOpenSSL::SendAll(const char* Data, std::size_t Size) {
  if (!TLSActive()) {
    TIdIOHandlerSocket::SendAll(Data, Size);
    return;
  }
  while (Size > 0) {
    const int count = Size > (1 << 20) ? (1 << 20) : static_cast<int>(Size);
    const int written = Drive([&](SSL* ssl) { return SSL_write(ssl, Data, count); });
    Data += written;
    Size -= static_cast<std::size_t>(written);
  }
}
