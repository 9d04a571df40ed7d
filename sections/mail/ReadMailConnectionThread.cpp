/*
 * Fetches new mail and feed items account by account and files them. RunThread picks the accounts
 * and calls ReadFeed, ReadImap4 or ReadPop3; these derive a seen key for an item, skip it when the
 * key is known, and otherwise pass it to FileMessage, which stores message, key and folder count
 * together. Store and window work goes through SynchronizeMail, which must finish the call before
 * it returns, because the lambdas write to the caller's locals. CountError keeps the number of
 * failures and the last text; with FNewCount and FAlertList they feed the closing summary.
 */
#include "sections/mail/ReadMailConnectionThread.h"

#include <algorithm>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/feed/SimpleRSS.h"
#include "platform/mime/IdMessage.h"
#include "platform/net/IdException.h"
#include "platform/net/IdHashSHA256.h"
#include "platform/net/IdIMAP4.h"
#include "platform/net/IdPOP3.h"
#include "platform/net/IdSSLIOHandlerSocketOpenSSL.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "sections/mail/MailThreads.h"

#ifndef VX_ANNOUNCEMENT_FEED
#define VX_ANNOUNCEMENT_FEED ""
#endif

namespace {

// The longest key the seen-key column keeps whole and finds again.
constexpr size_t MaxKeyLength = 127;
// 1.0 is 31 December 1899: an account never checked searches everything.
constexpr TDateTime NeverChecked = 1.0;

AnsiString StreamBytes(TMemoryStream& Stream) {
  AnsiString bytes(static_cast<size_t>(Stream.Size()), '\0');
  // Rewound first, since writing the download moved the position. An empty stream gives an empty
  // string without a read.
  Stream.SetPosition(0);
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  return bytes;
}

WideString Cut(const WideString& Text, size_t Length) { return Text.substr(0, Length); }

WideString Fmt(const char* Pattern, std::initializer_list<TVarRec> Args) { return UTF8Decode(Format(Pattern, Args)); }


}  // namespace

// A line of ten or more characters is cut at the blanks around index 9. In "12 abcdefghij" no
// blank follows index 9, so the end is the length, 13; the last blank up to index 8 is at 2, so
// the key is characters 3 to 12, "abcdefghij". A short line such as "3 ab" gives its second field,
// "ab"; without a second field the key is empty, and ReadPop3 passes over the line.
AnsiString Pop3ListingKey(const AnsiString& Line) {
  if (Line.size() < 10) {
    const size_t first = Line.find(' ');
    if (first == AnsiString::npos) return AnsiString();
    const size_t start = Line.find_first_not_of(' ', first);
    if (start == AnsiString::npos) return AnsiString();
    return Line.substr(start, Line.find(' ', start) - start);
  }
  const size_t end = std::min(Line.find(' ', 9), Line.size());
  const size_t before = Line.rfind(' ', 8);
  const size_t start = before == AnsiString::npos ? 0 : before + 1;
  return Line.substr(start, end - start);
}

AnsiString Pop3AccountKey(Integer AccountId, const AnsiString& Uidl) {
  return "POP3 " + IntToStr(AccountId) + " " + Uidl;
}

// It cannot equal a message key of the same account: a UIDL holds no blank, while "legacy read"
// does.
AnsiString Pop3LegacyMarker(Integer AccountId) { return "POP3 " + IntToStr(AccountId) + " legacy read"; }

// The digest form has 7 + 64 = 71 characters and so fits the 127 that the column keeps. Without a
// Message-ID the raw text stands in, so the same bytes give the same key at the next check.
AnsiString Imap4MessageKey(const AnsiString& MessageId, const AnsiString& Raw) {
  if (MessageId.empty()) return "sha256:" + SHA256Hex(Raw);
  if (MessageId.size() > MaxKeyLength) return "sha256:" + SHA256Hex(MessageId);
  return MessageId;
}

AnsiString FeedItemKey(const TSimpleRSSItem& Item) {
  const WideString& source = Item.Link.empty() ? Item.GUID : Item.Link;
  if (!source.empty()) return UTF8Encode(Cut(source, MaxKeyLength));
  // An item with neither link nor GUID is known by its contents alone, so a changed title, date or
  // content makes it count as new. The line breaks keep the three parts apart in the digest's
  // input.
  return "sha256:" + SHA256Hex(UTF8Encode(Item.Title) + "\n" + FormatDateTime("yyyy-mm-dd hh:nn:ss", Item.PubDate) +
                               "\n" + UTF8Encode(Item.Content));
}

void BuildFeedItemMessage(const TSimpleRSSItem& Item, const WideString& URL, const AnsiString& Key,
                          TIdMessage& Message) {
  // Cleared first so that nothing of an earlier item remains in a reused message.
  Message.Clear();
  Message.Encoding = meMIME;
  Message.NoDecode = false;
  TIdHeaderList& h = Message.ExtraHeaders;
  h.AddValue("Content-Type", "text/html");
  h.AddValue("Content-Transfer-Encoding", "UTF-8");
  Message.CharSet = "UTF-8";
  h.AddValue("X-Mailer", "Vellumix");
  // FeedItemMailType reads this header, so the message has to be built before its type is asked
  // for.
  h.AddValue("X-FeedURL", UTF8Encode(URL));
  h.AddValue("X-ArticleLink", UTF8Encode(Item.Link));
  h.AddValue("X-UIDL", Key);
  if (!Item.Comments.empty()) h.AddValue("X-Comments", UTF8Encode(Item.Comments));
  if (!Item.AuthorName.empty()) {
    h.AddValue("X-AuthorName", UTF8Encode(Item.AuthorName));
    Message.From.SetText(u"\"" + Item.AuthorName + u"\"");
  }
  if (!Item.AuthorEMail.empty()) {
    h.AddValue("X-AuthorEMail", UTF8Encode(Item.AuthorEMail));
    h.AddValue("From", UTF8Encode(Item.AuthorEMail));
    // An address replaces the quoted name set above as the sender; the name then stays only in
    // X-AuthorName.
    Message.From.SetText(Item.AuthorEMail);
  }
  if (!Item.AuthorURL.empty()) h.AddValue("X-AuthorURL", UTF8Encode(Item.AuthorURL));
  h.AddValue("X-Subject", UTF8Encode(Item.Title));
  Message.Date = Item.PubDate;
  Message.Subject = Item.Title;
  Message.Body.SetText(UTF8Encode(Item.Content.empty() ? Item.Description : Item.Content));
}

Integer FeedItemMailType(const TIdMessage& Message) {
  const AnsiString own = VX_ANNOUNCEMENT_FEED;
  // An empty search text would be found at position 0 of any URL, so without this return each feed
  // item would get type 3.
  if (own.empty()) return 2;
  return Message.ExtraHeaders.Values("X-FeedURL").find(own) != AnsiString::npos ? 3 : 2;
}

// Errors are told only when nothing arrived: 3 new messages and 1 error give "There are 3 new
// messages".
WideString ReceiveSummaryStatus(Integer NewCount, Integer ErrorCount, const WideString& LastError) {
  if (NewCount == 0 && ErrorCount > 0) return u"No messages were received due to errors. " + LastError;
  if (NewCount == 0) return u"No new messages.";
  if (NewCount == 1) return u"There is 1 new message";
  return u"There are " + UTF8Decode(IntToStr(NewCount)) + u" new messages";
}

// AlertList goes in as it is, because the read methods have already escaped the texts inside its
// HTML. LastError is plain text and is escaped here.
WideString ReceiveSummaryAlert(Integer NewCount, Integer ErrorCount, const WideString& LastError,
                               const WideString& AlertList) {
  const WideString links =
      u"<br>Go to <a href=\"section://9\"><b>Messages</b></a> | <a href=\"section://0\"><b>Home</b></a><br>";
  if (NewCount == 0 && ErrorCount > 0) {
    WideString text = u"No Mail was received due to errors.";
    if (!LastError.empty()) text += u"<br><b>" + HTMLEscape(LastError) + u"</b><br><br>";
    return text;
  }
  if (NewCount == 0) return u"There are no new messages.";
  if (NewCount == 1) return u"There is a new message in Vellumix.<BR>" + AlertList + links + u"<br><br>";
  return u"There are " + UTF8Decode(IntToStr(NewCount)) + u" new messages in Vellumix.<br>" + AlertList + links +
         u"<br><br>";
}

// State 3 with a FromCount of 5 stays silent at 4 new messages and shows at 5. State 2 falls to
// the default and is not shown.
bool ReceiveSummaryShown(Integer DisplayState, Integer FromCount, Integer NewCount, Integer ErrorCount) {
  switch (DisplayState) {
    case 0: return true;
    case 1: return ErrorCount > 0;
    case 3: return NewCount >= FromCount;
    default: return false;
  }
}

// RunThread uses this object's fields, so a started thread must end before they are destroyed.
// Terminate makes Stopped true, and the loops leave at their next test. A thread still suspended
// is not waited for.
TReadMailConnectionThread::~TReadMailConnectionThread() {
  Terminate();
  if (!Suspended()) WaitFor();
}

bool TReadMailConnectionThread::Stopped() const { return FDm.MailCancel || Terminated(); }

void TReadMailConnectionThread::CountError(const WideString& Message) {
  ++FErrorCount;
  FLastError = Message;
}

// Max and Position reach only the progress window; the status bars get the text with the account's
// name in front. FAccountName therefore has to be set before an account's first call.
void TReadMailConnectionThread::ShowProgress(const WideString& Status, Integer Max, Integer Position) {
  FDm.SynchronizeMail([&] {
    if (FDm.Settings.HideMailCheckProgress) {
      const WideString text = u"Checking Messages - " + FAccountName + u": " + Status;
      FDm.SetMailStatusText(text);
      if (FDm.ReminderShell != nullptr) FDm.ReminderShell->SetStatusText(text);
    } else {
      FDm.UpdateMailProgress(Status, Max, Position, FAccountName, -1);
    }
  });
}

bool TReadMailConnectionThread::SeenKey(const AnsiString& Key) {
  bool seen = false;
  FDm.SynchronizeMail([&] { seen = FDm.HasPop3UIDL(Key); });
  return seen;
}

void TReadMailConnectionThread::RunThread() {
  if (FDm.ReceiveAccounts.empty()) {
    FDm.SynchronizeMail([&] { FDm.CloseMailProgress(); });
    FDm.MailReceiving = false;
    return;
  }
  FDm.MailReceiving = true;
  bool summary = true;
  try {
    ShowProgress(u"Connecting....");
    Integer only = -1;
    // -1 stands for all accounts, another value for the id of the single one to check. It is read
    // once, so a change during the run has no effect on it.
    FDm.SynchronizeMail([&] { only = FDm.OneAccountToCheck; });
    for (const auto& entry : FDm.ReceiveAccounts) {
      if (Stopped()) break;
      FAccountName.clear();
      if (!entry) continue;
      TMailAccItemData& account = *entry;
      if (!account.Active || account.POP3Host.empty() || (only != -1 && only != account.id)) continue;
      if (account.AccountOrder < 0 || account.AccountOrder > 2) continue;
      // A stored account (id 0 and up) remembers this check; the IMAP4 search
      // starts at the one before.
      TDateTime previous = NeverChecked;
      // A LastRecd of 0 becomes 1.0 through max. The new time is taken before any network work, so
      // mail that arrives during this check still lies in the range of the next search. A negative
      // id keeps NeverChecked and gets no stored date.
      if (account.id >= 0) {
        previous = std::max(account.LastRecd, NeverChecked);
        account.LastRecd = Now();
      }
      if (account.AccountOrder == FeedAccountKind)
        ReadFeed(account);
      else if (account.AccountOrder == 1)
        ReadImap4(account, previous);
      else
        ReadPop3(account);
      // A stopped run leaves the stored date as it was, because the account may not have been read
      // to its end.
      if (account.id >= 0 && !Stopped()) StoreLastCheck(account);
    }
  } catch (const std::exception& error) {
    // A fault outside the counted regions (the database gone, say) ends
    // the run without a summary.
    CountError(UTF8Decode(error.what()));
    summary = false;
  }
  // A cancelled run also comes here and reports what it had counted so far.
  if (summary) FDm.SynchronizeMail([&] { ShowResultAlert(); });
  FDm.SynchronizeMail([&] {
    FDm.CloseMailProgress();
    // Reset so that the next run covers all accounts unless one is chosen again.
    FDm.OneAccountToCheck = -1;
  });
  // Cleared last, so the flag holds until the summary and the closing of the window are through.
  FDm.MailReceiving = false;
}

bool TReadMailConnectionThread::ConnectClient(TIdTCPClient& Client, TIdSSLIOHandlerSocketOpenSSL& Handler,
                                              const TMailAccItemData& Account) {
  // The POP3 fields hold the server of IMAP4 accounts too; both kinds of client connect through
  // this method.
  Client.Host = UTF8Encode(Account.POP3Host);
  Client.Port = static_cast<Word>(Account.POP3port);
  Client.ConnectTimeout = FDm.Settings.POP3ConnectTimeout;
  // Every method of POP3SSLType 1 to 5 is implicit TLS 1.2 or later, the
  // certificate checked; 0 is a plain connection.
  if (Account.POP3SSLType != 0) {
    Handler.SSLOptions.Mode = sslmClient;
    Handler.SSLOptions.RootCertFile = FDm.RootCertFile;
    Client.IOHandler = &Handler;
    Client.UseTLS = utUseImplicitTLS;
  }
  try {
    Client.Connect();
    return true;
  } catch (const std::exception& error) {
    CountError(UTF8Decode(error.what()));
    try {
      // The qualified name calls the base class version without virtual dispatch, so an override
      // in the POP3 or IMAP4 class is bypassed. A failure here is ignored, as the error is already
      // counted.
      Client.TIdTCPClient::Disconnect();
    } catch (const std::exception&) {
    }
    return false;
  }
}

void TReadMailConnectionThread::ReadFeed(TMailAccItemData& Account) {
  FAccountName = Account.Name;
  ShowProgress(u"Getting Feed: " + UTF8Decode(ExtractURLHost(UTF8Encode(Account.POP3Host))) + u"...");
  const WideString url = Trim(Account.POP3Host);
  // With a start of 0, rfind can match only at the front, so this is a prefix test. An address
  // without either scheme, or an answer other than 200 below, ends the feed without counting an
  // error.
  if (url.rfind(u"http://", 0) != 0 && url.rfind(u"https://", 0) != 0) return;
  // The feed is read into memory: the program's folder is not writable
  // once installed.
  TMemoryStream body;
  if (FDm.HttpGetToStream(body, UTF8Encode(url), AnsiString(), false, 0) != 200) return;
  try {
    TSimpleRSS feed;
    feed.LoadFromBytes(StreamBytes(body));
    ShowProgress(u"Checking messages...");
    if (Stopped()) return;
    for (const TSimpleRSSItem& item : feed.Items()) {
      if (Stopped()) return;
      const AnsiString key = FeedItemKey(item);
      // FileMessage records the key of a stored item, so a second item with the same key later in
      // the feed is skipped as well.
      if (SeenKey(key)) continue;
      ShowProgress(Fmt("Getting new message %d", {FNewCount + 1}));
      if (Stopped()) return;
      TIdMessage message;
      BuildFeedItemMessage(item, url, key, message);
      // Cut before escaping: the 40 then counts characters of the title, and an ampersand at the
      // cut becomes a whole HTML entity instead of a broken one.
      const WideString line = u"<BR> " + HTMLEscape(Cut(item.Title, 40)) + u"<HR>";
      FileMessage(Account, FeedAccountKind, message, AnsiString(), key, FeedItemMailType(message), line);
    }
  } catch (const std::exception& error) {
    CountError(UTF8Decode(error.what()));
  }
}

void TReadMailConnectionThread::ReadImap4(TMailAccItemData& Account, TDateTime PreviousCheck) {
  TIdIMAP4 imap;
  TIdSSLIOHandlerSocketOpenSSL handler;
  imap.Username = UTF8Encode(Account.POP3username);
  imap.Password = UTF8Encode(Account.POP3password);
  FAccountName = Account.Name;
  ShowProgress(u"Connecting to IMAP4: " + Account.POP3Host + u"....");
  // The stop may also have come after a successful connect, so the connection is closed here in
  // both cases.
  if (!ConnectClient(imap, handler, Account) || Stopped()) {
    imap.TIdTCPClient::Disconnect();
    return;
  }
  try {
    // IMAP4 searches only within a selected mailbox, so this has to come before the search.
    imap.SelectMailBox("INBOX");
    std::vector<AnsiString> uids;
    // The SINCE search of IMAP4 compares whole days and ignores the time, so a second check on one
    // day finds that day's earlier messages again. The seen keys filter them out.
    if (imap.UIDSearchSince(PreviousCheck, uids)) {
      const auto hits = static_cast<Integer>(uids.size());
      for (Integer i = 0; i < hits; ++i) {
        // With 5 hits the bar runs from 0 to 4. With a single hit Max is 0, which leaves the bar
        // alone.
        ShowProgress(Fmt("Checking new messages: %d", {FNewCount}), hits - 1, i);
        if (Stopped()) break;
        AnsiString bytes;
        TIdMessage message;
        try {
          TMemoryStream raw;
          if (!imap.UIDRetrieveRaw(uids[static_cast<size_t>(i)], raw)) {
            CountError(u"The message " + UTF8Decode(uids[static_cast<size_t>(i)]) + u" could not be fetched.");
            continue;
          }
          bytes = StreamBytes(raw);
          message.NoDecode = true;
          message.LoadFromBytes(bytes);
        } catch (const EIdConnClosedGracefully&) {
          // Rethrown so that a lost connection ends the account's turn in the outer handler. In
          // the handler below it would be counted, and the loop would go on to the next UID.
          throw;
        } catch (const std::exception& error) {
          CountError(UTF8Decode(error.what()));
          continue;
        }
        if (Stopped()) break;
        // The key needs the Message-ID or the raw text, so a message is fetched whole before it
        // can be recognised as seen.
        const AnsiString key = Imap4MessageKey(message.MsgId, bytes);
        if (SeenKey(key)) continue;
        ShowProgress(Fmt("IMAP4 message %d", {FNewCount + 1}), hits - 1, i);
        const WideString line = u"<BR>" + HTMLEscape(Cut(message.From.Text(), 50)) + u"<BR>" +
                                HTMLEscape(Cut(message.Subject, 40)) + u"...<HR>";
        FileMessage(Account, 0, message, bytes, key, 0, line);
      }
    }
  } catch (const std::exception&) {
    // A search or transfer that fails (the server gone, say) ends this
    // account's turn; what was stored stays.
  }
  try {
    // In a try of its own because the connection may already be gone; a failure here changes no
    // count.
    imap.Disconnect();
  } catch (const std::exception&) {
  }
}

void TReadMailConnectionThread::ReadPop3(TMailAccItemData& Account) {
  TIdPOP3 pop;
  TIdSSLIOHandlerSocketOpenSSL handler;
  pop.Username = UTF8Encode(Account.POP3username);
  pop.Password = UTF8Encode(Account.POP3password);
  FAccountName = Account.Name;
  ShowProgress(u"Connecting to " + Account.POP3Host + u"....");
  if (!ConnectClient(pop, handler, Account) || Stopped()) {
    pop.Disconnect(false);
    return;
  }
  try {
    const Integer count = pop.CheckMessages();
    TStringList lines;
    // New messages are gathered before the first download, so the progress text can name a total.
    std::vector<std::pair<Integer, AnsiString>> wanted;
    const AnsiString marker = Pop3LegacyMarker(Account.id);
    const bool legacyRead = SeenKey(marker);
    // An empty mailbox counts as scanned, so the marker can be stored at once. A failed UIDL
    // leaves this false, and bare keys then still count at the next check.
    bool scanned = count == 0;
    if (count >= 1 && pop.UIDL(lines)) {
      ShowProgress(Fmt("Examining existing %d messages on server...", {count}));
      scanned = true;
      for (Integer i = 0; i < lines.Count(); ++i) {
        if (Stopped()) {
          // Bare keys further down the listing have not been taken over yet, so a scan broken off
          // here must not set the marker.
          scanned = false;
          break;
        }
        const AnsiString line = lines.Strings(i);
        const AnsiString uidl = Pop3ListingKey(line);
        if (uidl.empty()) continue;
        const AnsiString key = Pop3AccountKey(Account.id, uidl);
        bool seen = false;
        FDm.SynchronizeMail([&] {
          seen = FDm.HasPop3UIDL(key);
          // A key of an earlier version, stored bare, counts for this
          // account until the first scan has taken them over.
          if (!seen && !legacyRead && FDm.HasPop3UIDL(uidl)) {
            FDm.AddPop3UIDL(key);
            seen = true;
          }
        });
        // The first field is the server's message number: "7 abcdefghij" gives 7. If it is not a
        // number, the line's place in the listing, i + 1, is used.
        if (!seen) wanted.emplace_back(StrToIntDef(line.substr(0, line.find(' ')), i + 1), key);
      }
    }
    if (scanned && !legacyRead) FDm.SynchronizeMail([&] { FDm.AddPop3UIDL(marker); });
    const auto total = static_cast<Integer>(wanted.size());
    for (Integer j = 0; j < total && !Stopped(); ++j) {
      ShowProgress(Fmt("Receiving message %d of %d", {j + 1, total}), total, j);
      if (Stopped()) break;
      const auto& [number, key] = wanted[static_cast<size_t>(j)];
      TMemoryStream raw;
      AnsiString bytes;
      TIdMessage message;
      // A message that is not delivered is passed over without a count. Its key stays unrecorded,
      // so the next check tries it again.
      if (!pop.RetrieveRaw(number, raw)) continue;
      bytes = StreamBytes(raw);
      try {
        message.NoDecode = true;
        message.LoadFromBytes(bytes);
      } catch (const EIdException&) {
        // An error of the network library ends the account's turn uncounted in the outer handler.
        // Another exception while parsing is counted and costs only this message.
        throw;
      } catch (const std::exception& error) {
        CountError(UTF8Decode(error.what()));
        continue;
      }
      if (Stopped()) break;
      const WideString line = u"<BR>From: " + HTMLEscape(Cut(message.From.Text(), 50)) + u"<BR> " +
                              HTMLEscape(Cut(message.Subject, 40)) + u"<HR>";
      // Deleted on the server only once stored: a failed store keeps it
      // there, unrecorded, for the next check.
      if (FileMessage(Account, 0, message, bytes, key, 0, line) && !Account.KeepOnServer) pop.Delete(number);
    }
  } catch (const std::exception&) {
    // A dropped connection ends this account's turn without a count.
  }
  try {
    // POP3 carries out deletions only when the session ends with QUIT, and message numbers stay
    // fixed until then. The Delete calls above therefore do not shift the numbers held in wanted.
    pop.Disconnect();
  } catch (const std::exception&) {
  }
}

bool TReadMailConnectionThread::FileMessage(const TMailAccItemData& Account, Integer Kind, TIdMessage& Message,
                                            const AnsiString& Raw, const AnsiString& Key, Integer MailType,
                                            const WideString& AlertLine) {
  // The rules start from these values: mail with folder 0, a feed item with its account's own
  // folder. ApplyMailRules returns the folder that is then used for storing and counting.
  TMailRuleOutputs outputs;
  outputs.PutInFolder = true;
  outputs.Folder = Kind == FeedAccountKind ? Account.FolderId : 0;
  Integer target = 0;
  try {
    target = FDm.ApplyMailRules(Kind, Message, Account.Name, Account.POP3Host, outputs);
  } catch (const std::exception& error) {
    CountError(UTF8Decode(error.what()));
    // No key has been recorded at this point, so the item is new again at the next check.
    return false;
  }
  bool stored = false;
  Integer id = -1;
  WideString failure;
  FDm.SynchronizeMail([&] {
    // A closed table leaves stored false and failure empty, so it counts as an error without a
    // text.
    if (!FDm.Table("EmailList").GetActive() || !FDm.Table("EmailBody").GetActive()) return;
    try {
      RunInOneTransaction(FDm.VxOrg(), [&] {
        stored = Kind == FeedAccountKind
                     ? FDm.StoreReceivedFeedItem(target, outputs.FlagId, outputs.SetFlag, outputs.Colour, Message,
                                                 MailType, id)
                     : FDm.StoreReceivedMessage(target, outputs.FlagId, outputs.SetFlag, outputs.Colour, Message,
                                                MailType, Raw, id);
        // Left before the key is added, so a message that was not stored is not taken for seen
        // next time.
        if (!stored) return;
        // The key and the count go with the message: all three or none.
        FDm.AddPop3UIDL(Key);
        RunMailStatement(FDm, u"UPDATE Folders SET NumOfItems=NumOfItems+1 WHERE id=\"" +
                              UTF8Decode(IntToStr(target)) + u"\";");
      });
    } catch (const std::exception& error) {
      // Reset because the store may have succeeded before the key or the folder count threw.
      stored = false;
      failure = UTF8Decode(error.what());
      return;
    }
    if (!stored) {
      failure = u"The message \"" + Message.Subject + u"\" could not be stored.";
      return;
    }
    // The window is touched only once the transaction is through, so it does not list a message
    // whose storing failed.
    if (auto* window = MailsSectionWindow(FDm)) {
      window->AddToFolderNodeCounts(target, 1, FDm.SignInState().UserMailIndex, 0);
      window->AddStoredMessageToList(target, id);
    }
  });
  if (!stored) {
    CountError(failure);
    return false;
  }
  ++FNewCount;
  // The counter is tested before it rises, so 0, 1, 2 and 3 pass and at most four lines are
  // listed. Later messages still count in FNewCount.
  if (outputs.ShowInAlert && FAlertListCount <= 3) {
    FAlertList += AlertLine;
    ++FAlertListCount;
  }
  return true;
}

void TReadMailConnectionThread::StoreLastCheck(const TMailAccItemData& Account) {
  FDm.SynchronizeMail([&] {
    TPlixDBQuery query(&FDm.VxOrg());
    query.SetDatabaseName(FDm.VxOrg().DatabaseName());
    // The date is bound as a parameter, so no text format for dates is involved. A failure is not
    // caught here and ends the run in RunThread's handler.
    query.GetSQL().SetText(u"UPDATE EmailAccounts SET LastRecd = :LastRecd WHERE id = :Id;");
    query.ParamByName("LastRecd")->SetAsDateTime(Account.LastRecd);
    query.ParamByName("Id")->SetAsInteger(Account.id);
    query.ExecSQL();
  });
}

void TReadMailConnectionThread::ShowResultAlert() {
  if (FDm.ReminderShell == nullptr) return;
  // The result replaces the last progress text in the status bars. It does so whatever the alert
  // setting, because the test for state 2 comes later.
  if (FDm.Settings.HideMailCheckProgress) {
    const WideString status = ReceiveSummaryStatus(FNewCount, FErrorCount, FLastError);
    FDm.SetMailStatusText(status);
    FDm.ReminderShell->SetStatusText(status);
    if (FNewCount > 0) FDm.HideSectionAccessPanel();
  }
  const Integer state = FDm.Settings.AlertOnRecvDisplayState;
  // ReceiveSummaryShown would refuse state 2 as well; returning here also leaves the section
  // access panel alone.
  if (state == 2) return;
  const WideString text = ReceiveSummaryAlert(FNewCount, FErrorCount, FLastError, FAlertList);
  if (FNewCount > 0) FDm.HideSectionAccessPanel();
  if (ReceiveSummaryShown(state, FDm.Settings.AlertOnRecvMsgCount, FNewCount, FErrorCount))
    FDm.ReminderShell->ShowAlert(text, ReceiveAlertKind);
}
