// The send thread: one stored message (an EmailList row) sent over SMTP
// through one of Tdm::SendAccounts, then filed in the Sent folder with the
// folder counts moved, and a summary alert. Its reads and writes of the
// store run on the main thread (Tdm::SynchronizeMail); the network work
// runs here.
#pragma once

#include "datamodule/MailData.h"

class TIdSMTP;
class TIdSSLIOHandlerSocketOpenSSL;
struct TMailAccItemData;

// The summary of a send (its alert text, HTML with the error escaped), and
// whether "AlertOnSendDisplayState" shows it.
WideString SendSummaryAlert(Integer SentCount, Integer ErrorCount, const WideString& LastError);
bool SendSummaryShown(Integer DisplayState, Integer ErrorCount);
// The SMTP client's security for SMTPSSLType: 0 plain; 1 STARTTLS required;
// 2 to 5 STARTTLS when the server offers it, never a password without it.
void UseSendSecurity(TIdSMTP& Client, TIdSSLIOHandlerSocketOpenSSL& Handler, Integer SSLType,
                     const AnsiString& RootCertFile);

// The alert kind of a send's summary on the MiniBar.
inline constexpr Integer SendAlertKind = 28;

class TSendMailConnectionThread : public TMailThread {
public:
  TSendMailConnectionThread(Tdm& Dm, Integer AccountIndex, Integer MessageId)
      : FDm(Dm), FAccountIndex(AccountIndex), FMessageId(MessageId) {}
  ~TSendMailConnectionThread() override;

  Integer AccountIndex() const noexcept { return FAccountIndex; }
  Integer MessageId() const noexcept { return FMessageId; }
  Integer SentCount() const noexcept { return FSentCount; }
  Integer ErrorCount() const noexcept { return FErrorCount; }
  const WideString& LastError() const noexcept { return FLastError; }

protected:
  void RunThread() override;

private:
  void ShowProgress(const WideString& Status);
  void CountError(const WideString& Message);
  // Reads the message row and its body; false when the row is gone.
  bool ReadMessage(AnsiString& Body);
  // The row to Sent, the counts moved, the messages window told.
  void FileInSent();
  void ShowResultAlert();

  Tdm& FDm;
  Integer FAccountIndex;
  Integer FMessageId;
  Integer FSentCount = 0;
  Integer FErrorCount = 0;
  WideString FLastError;
};
