// The network layer's exceptions. Every failure of a connection, of TLS, of a
// time-out and every refused login or send raises one of them; the texts name
// the server as "HOST:PORT". Callers that only need to count and show a
// failure catch EIdException.
#pragma once

#include "platform/rtl/Exception.h"

VX_DECLARE_EXCEPTION(EIdException, Exception);
// The name cannot be resolved or no address of it takes the connection.
VX_DECLARE_EXCEPTION(EIdSocketError, EIdException);
// The name cannot be resolved at all.
VX_DECLARE_EXCEPTION(EIdHostNotFound, EIdSocketError);
// No address answered within ConnectTimeout.
VX_DECLARE_EXCEPTION(EIdConnectTimeout, EIdException);
// The server sent nothing (or took nothing) within ReadTimeout.
VX_DECLARE_EXCEPTION(EIdReadTimeout, EIdException);
// The server ended the connection, in order or by a reset.
VX_DECLARE_EXCEPTION(EIdConnClosedGracefully, EIdException);
// The TLS handshake or a TLS record failed, or STARTTLS cannot be had.
VX_DECLARE_EXCEPTION(EIdTLSError, EIdException);
// The server's certificate is not trusted or not made out to the host.
VX_DECLARE_EXCEPTION(EIdCertificateError, EIdTLSError);
// The server answered in a way the protocol does not allow (a line over the
// limit, a reply that cannot be read); the connection is given up.
VX_DECLARE_EXCEPTION(EIdProtocolError, EIdException);
// The call cannot be made as asked (no TLS handler for TLS, a line break in a
// command argument, a message without recipients); nothing was sent.
VX_DECLARE_EXCEPTION(EIdArgumentError, EIdException);

// The server refused a login or a step of sending; the message is its reply
// as sent (status and text, lines of a multi-line reply joined by CR LF).
class EIdReplyError : public EIdException {
public:
  EIdReplyError(AnsiString reply, Integer code) : EIdException(std::move(reply)), ReplyCode(code) {}
  // The three-digit SMTP code; 0 for POP3 and IMAP4.
  Integer ReplyCode;
};
