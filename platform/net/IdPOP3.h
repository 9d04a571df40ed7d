// The POP3 client of the receive thread: login on connect (USER and PASS),
// STAT, UIDL, RETR, DELE and QUIT, plain or with implicit TLS.
//
// A command answers by the server's reply (+OK or -ERR); it raises only when
// the connection, TLS or a time-out fails, or when the login is refused
// (EIdReplyError with the server's reply). Deletions take effect when the
// connection ends with QUIT (Disconnect); a connection that is dropped
// instead keeps every message.
#pragma once

#include "platform/net/IdTCPClient.h"

class TStream;
class TStrings;

class TIdPOP3 : public TIdTCPClient {
public:
  TIdPOP3();
  ~TIdPOP3() override;

  AnsiString Username;
  AnsiString Password;

  // Connects, reads the greeting and logs in. utUseImplicitTLS is the only
  // TLS POP3 has here.
  void Connect() override;
  // The number of messages in the mailbox (STAT); -1 when the server refuses.
  Integer CheckMessages();
  // The unique-id listing of every message, one line per message as the
  // server sent it ("1 000000016b238521"), in its order; false (and Dest
  // empty) when the server refuses.
  bool UIDL(TStrings& Dest);
  // Message Number's bytes exactly as stored (lines ending in CR LF, the
  // transfer's dot-stuffing undone) appended to Dest.
  bool RetrieveRaw(Integer Number, TStream& Dest);
  // Marks message Number for deletion at QUIT.
  bool Delete(Integer Number);
  // QUIT, then close: the marked messages are deleted.
  void Disconnect() override;
  // With NotifyPeer false the connection is only dropped: nothing is deleted.
  void Disconnect(bool NotifyPeer);

private:
  // Sends Command and reads the status line; true for +OK.
  bool SendCmd(const AnsiString& Command, AnsiString* Reply = nullptr);
  // Raises EIdReplyError with Reply after closing the connection.
  [[noreturn]] void Refused(const AnsiString& Reply);
  // Reads a multi-line answer up to its "." line, each line to Sink.
  template <class Sink>
  void ReadLines(Sink Add);
};
