// The TLS I/O handler: the plain handler's socket with TLS records above it,
// from the first byte (implicit TLS) or from StartTLS on (STARTTLS).
//
// The server's certificate is checked: its chain against the system's store
// of authorities and RootCertFile, when given, and its name against Host (a
// DNS name or an IP address). AcceptUntrustedCert lets a certificate whose
// chain does not verify pass; the name is checked all the same. Every method
// negotiates TLS 1.2 or 1.3: the older protocols the method values name are
// broken and never offered.
#pragma once

#include <memory>

#include "platform/net/IdIOHandlerSocket.h"

enum TIdSSLVersion { sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1 };
// The handler only ever acts as a client; sslmServer is refused when TLS
// starts.
enum TIdSSLMode { sslmUnassigned, sslmClient, sslmServer, sslmBoth };

struct TIdSSLOptions {
  TIdSSLVersion Method = sslvSSLv23;
  TIdSSLMode Mode = sslmUnassigned;
  // A PEM file of further trusted authorities; empty for the system's only.
  AnsiString RootCertFile;
};

class TIdSSLIOHandlerSocketOpenSSL : public TIdIOHandlerSocket {
public:
  TIdSSLIOHandlerSocketOpenSSL();
  ~TIdSSLIOHandlerSocketOpenSSL() override;

  TIdSSLOptions SSLOptions;
  bool AcceptUntrustedCert = false;

  // Makes the handshake on the open connection and checks the certificate.
  // Raises EIdTLSError ("TLS with HOST:PORT failed: " and OpenSSL's reason),
  // EIdCertificateError ("The certificate of HOST:PORT is not trusted
  // (AcceptUntrustedCert accepts it): " and the reason, or "The certificate
  // of HOST:PORT is not made out to HOST"), or the plain handler's errors;
  // the connection is closed then. Also refused: bytes the server sent
  // before the handshake, which would otherwise pass as if protected.
  void StartTLS();
  // True between a successful StartTLS and Close.
  bool TLSActive() const;
  // The protocol the session runs ("TLSv1.3"); empty without one.
  AnsiString ProtocolVersion() const;

  // Sends the TLS close notice (without waiting for the server's) and closes.
  void Close() override;

protected:
  std::size_t ReceiveSome(char* Buffer, std::size_t Size) override;
  void SendAll(const char* Data, std::size_t Size) override;

private:
  struct TSession;
  std::unique_ptr<TSession> FSession;
  [[noreturn]] void FailTLS(const AnsiString& Reason);
  template <class Op>
  int Drive(Op Operation);
  void FlushOutput();
  void CheckCertificate();
};
