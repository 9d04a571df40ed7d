// The IMAP4 client of the receive thread: login on connect, SELECT, UID
// SEARCH SINCE and UID FETCH of whole messages, plain or with implicit TLS.
//
// A command answers true for the server's OK and false for NO or BAD; it
// raises only when the connection, TLS or a time-out fails, or when the
// login is refused (EIdReplyError with the server's reply, less the tag).
// Fetching uses BODY.PEEK[], so reading a message leaves its \Seen flag as
// it was.
#pragma once

#include <vector>

#include "platform/net/IdTCPClient.h"

class TStream;

class TIdIMAP4 : public TIdTCPClient {
public:
  TIdIMAP4();
  ~TIdIMAP4() override;

  AnsiString Username;
  AnsiString Password;

  // Connects, reads the greeting and, with AutoLogin, logs in (LOGIN; a
  // user name or password holding a quote, a backslash, a control character
  // or a byte beyond ASCII goes as a literal). utUseImplicitTLS is the only
  // TLS IMAP4 has here.
  void Connect() override { Connect(true); }
  void Connect(bool AutoLogin);
  void Login();
  bool SelectMailBox(const AnsiString& Name);
  // The UIDs of the selected mailbox's messages whose internal date is on or
  // after the day of Since (the server compares dates only), in the server's
  // order. The date is sent as "31-Dec-1899", English month names whatever
  // the locale.
  bool UIDSearchSince(TDateTime Since, std::vector<AnsiString>& UIDs);
  // The message's bytes exactly as the server keeps them, appended to Dest;
  // false when the server refuses or has no message of that UID.
  bool UIDRetrieveRaw(const AnsiString& UID, TStream& Dest);
  // LOGOUT, then close.
  void Disconnect() override;

  // The date text of a SEARCH criterion: "31-Dec-1899".
  static AnsiString SearchDate(TDateTime Date);

  struct TResponse;

private:
  // Sends the command (Parts: texts with literals between them) and reads
  // up to its tagged status, which it answers without the tag; the untagged
  // responses go to Untagged.
  AnsiString Command(const std::vector<AnsiString>& Parts, std::vector<TResponse>* Untagged);
  AnsiString Command(const AnsiString& Text, std::vector<TResponse>* Untagged = nullptr);
  TResponse ReadResponse();
  [[noreturn]] void Refused(const AnsiString& Reply);
  [[noreturn]] void Unreadable(const AnsiString& What);
  AnsiString NextTag();

  Integer FTagCounter = 0;
  AnsiString FTag;
};
