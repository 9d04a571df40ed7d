// The send thread: one stored message (an EmailList row) sent over SMTP
// through one of Tdm::SendAccounts, then filed in the Sent folder with the
// folder counts moved. Its reads and writes of the store run on the main
// thread (Tdm::SynchronizeMail).
#pragma once

#include "datamodule/MailData.h"

class TSendMailConnectionThread : public TMailThread {
public:
  TSendMailConnectionThread(Tdm& Dm, Integer AccountIndex, Integer MessageId)
      : FDm(Dm), FAccountIndex(AccountIndex), FMessageId(MessageId) {}
  ~TSendMailConnectionThread() override;

  Integer AccountIndex() const noexcept { return FAccountIndex; }
  Integer MessageId() const noexcept { return FMessageId; }
  // True once the message went and was filed in Sent.
  bool Sent() const noexcept { return FSent; }
  const AnsiString& LastError() const noexcept { return FLastError; }

protected:
  void RunThread() override;

private:
  Tdm& FDm;
  Integer FAccountIndex;
  Integer FMessageId;
  bool FSent = false;
  AnsiString FLastError;
};
