// The receive thread of a mail check: it walks Tdm::ReceiveAccounts once,
// reads what is new from POP3 mailboxes, IMAP4 inboxes and news feeds, files
// every new message through the data module's rules and store, counts it in
// its folder, records the account's last check and ends with a summary
// alert. Everything that touches the store or a window runs on the main
// thread (Tdm::SynchronizeMail); only the network work and the junk tests'
// look-ups run here.
#pragma once

#include "datamodule/MailData.h"

class TIdMessage;
class TIdPOP3;
class TIdIMAP4;
class TIdSSLIOHandlerSocketOpenSSL;
class TIdTCPClient;
struct TSimpleRSSItem;
struct TMailAccItemData;
struct TMailRuleOutputs;

// The seen key of a UIDL listing line: the word around its tenth character
// (only a blank delimits); a line shorter than ten characters gives its
// second field. "1 whqtswO00WBw418f9t5JxYwZ" gives "whqtswO00WBw418f9t5JxYwZ".
AnsiString Pop3ListingKey(const AnsiString& Line);
// The seen key of a POP3 message: UIDLs are only unique per mailbox, so the
// key names the account ("POP3 12 whqtsw..."); a UIDL holds no blank, so it
// never equals a bare key of an earlier version.
AnsiString Pop3AccountKey(Integer AccountId, const AnsiString& Uidl);
// The row that tells that the account's bare keys of an earlier version were
// taken over ("POP3 12 legacy read").
AnsiString Pop3LegacyMarker(Integer AccountId);
// The seen key of an IMAP4 message: its Message-ID, or "sha256:" and the hex
// digest of the raw text without one, or of the Message-ID when it is
// longer than 127 characters (the column would cut it and never find it).
AnsiString Imap4MessageKey(const AnsiString& MessageId, const AnsiString& Raw);
// The seen key of a feed item: the first 127 characters of its link, else of
// its GUID, else "sha256:" and the digest of its title, date and content.
AnsiString FeedItemKey(const TSimpleRSSItem& Item);
// The e-mail form of a feed item as the store keeps it.
void BuildFeedItemMessage(const TSimpleRSSItem& Item, const WideString& URL, const AnsiString& Key,
                          TIdMessage& Message);
// MailType of a stored feed item: 3 for the program's own announcement feed
// (the build's VX_ANNOUNCEMENT_FEED; none when empty), else 2.
Integer FeedItemMailType(const TIdMessage& Message);

// The summary of a check (Tdm::Settings' AlertOnRecv... decide whether it is
// shown): the status line and the alert text, HTML with the texts escaped.
WideString ReceiveSummaryStatus(Integer NewCount, Integer ErrorCount, const WideString& LastError);
WideString ReceiveSummaryAlert(Integer NewCount, Integer ErrorCount, const WideString& LastError,
                               const WideString& AlertList);
bool ReceiveSummaryShown(Integer DisplayState, Integer FromCount, Integer NewCount, Integer ErrorCount);

// The alert kind of a mail check's summary on the MiniBar.
inline constexpr Integer ReceiveAlertKind = 27;

class TReadMailConnectionThread : public TMailThread {
public:
  explicit TReadMailConnectionThread(Tdm& Dm) : FDm(Dm) {}
  ~TReadMailConnectionThread() override;

  // The new messages stored, and the errors counted, by the run.
  Integer NewCount() const noexcept { return FNewCount; }
  Integer ErrorCount() const noexcept { return FErrorCount; }
  const WideString& LastError() const noexcept { return FLastError; }

protected:
  void RunThread() override;

private:
  bool Stopped() const;
  void CountError(const WideString& Message);
  void ReadFeed(TMailAccItemData& Account);
  void ReadPop3(TMailAccItemData& Account);
  void ReadImap4(TMailAccItemData& Account, TDateTime PreviousCheck);
  // Connects (the login included) with the account's security; false, the
  // error counted, when that fails.
  bool ConnectClient(TIdTCPClient& Client, TIdSSLIOHandlerSocketOpenSSL& Handler, const TMailAccItemData& Account);
  // Rules, store, seen key and folder count of one new message, the last
  // three in one transaction; true when it was stored. Kind is 0 for mail
  // (Raw its bytes), 2 for a feed item.
  bool FileMessage(const TMailAccItemData& Account, Integer Kind, TIdMessage& Message, const AnsiString& Raw,
                   const AnsiString& Key, Integer MailType, const WideString& AlertLine);
  void StoreLastCheck(const TMailAccItemData& Account);
  bool SeenKey(const AnsiString& Key);
  // The status line (and bar, 0 leaving it) in the progress window, or in
  // the status bars with "HideMailCheckProgress".
  void ShowProgress(const WideString& Status, Integer Max = 0, Integer Position = 0);
  void ShowResultAlert();

  Tdm& FDm;
  WideString FAlertList;
  Integer FAlertListCount = 0;
  WideString FLastError;
  Integer FErrorCount = 0;
  Integer FNewCount = 0;
  WideString FAccountName;
};
