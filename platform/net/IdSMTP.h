// The SMTP client of the send thread: EHLO (HELO when EHLO is refused),
// STARTTLS as UseTLS asks, a login as the server offers it (PLAIN, else
// LOGIN), and a parsed message sent to its envelope: the sender and every
// To, CC and BCC address. Commands go one at a time, never pipelined.
//
// With utUseRequireTLS a server without STARTTLS fails the connection. With
// utUseExplicitTLS such a server is used without TLS, but not for a login
// unless AllowPlainLogin is set: a password is not sent in the clear where
// TLS was asked for. The text sent leaves out the Bcc header, so blind
// recipients stay blind; lines end in CR LF and lines beginning with "." are
// stuffed as the protocol wants.
#pragma once

#include "platform/net/IdTCPClient.h"
#include "platform/rtl/Lists.h"

class TIdMessage;

enum TIdSMTPAuthenticationType { satNone, satDefault };

class TIdSMTP : public TIdTCPClient {
public:
  TIdSMTP();
  ~TIdSMTP() override;

  AnsiString Username;
  AnsiString Password;
  // satDefault logs in with Username and Password when the server offers a
  // login; satNone never does.
  TIdSMTPAuthenticationType AuthType = satNone;
  bool AllowPlainLogin = false;
  // The name EHLO and HELO give; empty for this machine's host name.
  AnsiString HeloName;

  // Connects, reads the greeting, greets and starts TLS as UseTLS asks.
  // Raises EIdTLSError "HOST:PORT does not offer STARTTLS" (required TLS)
  // or "HOST:PORT does not offer STARTTLS; the password is not sent
  // unencrypted (AllowPlainLogin is off)" (TLS when offered, with a login),
  // before any password has been sent.
  void Connect() override;
  // Logs in when asked and not done yet on this connection, then sends the
  // message: MAIL, a RCPT per recipient, DATA. A refused step raises
  // EIdReplyError with the server's reply; the transaction is reset, so
  // nothing is delivered to anyone.
  void Send(TIdMessage& Message);
  // QUIT, then close.
  void Disconnect() override;

  // The extensions the last EHLO answer named ("STARTTLS", "AUTH PLAIN
  // LOGIN", ...); empty after HELO.
  const TStringList& Capabilities() const { return FCapabilities; }

  // The message's text as it goes after DATA, before dot-stuffing: the
  // written message less its Bcc header, every line ending in CR LF.
  static AnsiString MessageText(TIdMessage& Message);

private:
  struct TReply {
    Integer Code = 0;
    AnsiString Text;  // as sent, lines joined by CR LF
  };
  TReply ReadReply();
  TReply SendCmd(const AnsiString& Command);
  void Greet();
  void Authenticate();
  bool HasCapability(const AnsiString& Name, AnsiString* Rest = nullptr) const;
  [[noreturn]] void Refused(const TReply& Reply, bool Reset);

  TStringList FCapabilities;
  bool FAuthenticated = false;
};
