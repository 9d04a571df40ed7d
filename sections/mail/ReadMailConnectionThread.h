// The receive thread of a mail check: it walks Tdm::ReceiveAccounts once,
// reads what is new from POP3 mailboxes and IMAP4 inboxes, files every new
// message through the data module's rules and store, counts it in its
// folder and records the account's last check. Everything it stores runs
// on the main thread (Tdm::SynchronizeMail); only the network work and the
// junk tests' look-ups run here. News feeds are not read by this thread yet.
#pragma once

#include "datamodule/MailData.h"

class TIdMessage;
struct TMailAccItemData;

class TReadMailConnectionThread : public TMailThread {
public:
  explicit TReadMailConnectionThread(Tdm& Dm) : FDm(Dm) {}
  ~TReadMailConnectionThread() override;

  // The new messages stored, and the errors counted, by the run.
  Integer NewCount() const noexcept { return FNewCount; }
  Integer ErrorCount() const noexcept { return FErrorCount; }
  const AnsiString& LastError() const noexcept { return FLastError; }

protected:
  void RunThread() override;

private:
  bool Stopped() const;
  void ReadPop3(TMailAccItemData& Account);
  void ReadImap4(TMailAccItemData& Account, TDateTime PreviousCheck);
  // Rules, store and count of one new message (its key recorded first);
  // true when it was stored.
  bool FileMessage(TMailAccItemData& Account, const AnsiString& Raw);
  void StoreLastCheck(const TMailAccItemData& Account);
  void ShowStatus(const WideString& Status, const WideString& AccountName);

  Tdm& FDm;
  Integer FNewCount = 0;
  Integer FErrorCount = 0;
  AnsiString FLastError;
};
