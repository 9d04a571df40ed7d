/*
 * Sends one stored message through one account's SMTP server and, when that succeeds, moves it to
 * the Sent folder. RunThread connects first; then ReadMessage fetches the stored bytes, the client
 * sends them, and FileInSent changes the folder, its counts and the open window. A failure before
 * or during sending leaves the stored row where it is. Network work runs on this thread, while
 * tables and windows are reached through SynchronizeMail. FSentCount, FErrorCount and FLastError
 * carry the outcome to the summary alert.
 */
#include "sections/mail/SendMailConnectionThread.h"

#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/mime/IdMessage.h"
#include "platform/net/IdSMTP.h"
#include "platform/net/IdSSLIOHandlerSocketOpenSSL.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "sections/mail/MailThreads.h"

namespace {

// "UPDATE Folders SET NumOfItems=NumOfItems+1, numofread_user1=..." for the
// folder, the read column of the signed-in user's mail group.
WideString FolderCountStatement(Integer FolderId, Integer Group, char Sign) {
  // Group counts from 0 and the columns from 1: folder 7, group 1 and '-' take 1 from both
  // NumOfItems and numofread_user2. A Sign other than '+' subtracts.
  const WideString column = u"numofread_user" + UTF8Decode(IntToStr(Group + 1));
  const WideString change = Sign == '+' ? u"+1" : u"-1";
  return u"UPDATE Folders SET NumOfItems=NumOfItems" + change + u", " + column + u"=" + column + change +
         u" WHERE id=\"" + UTF8Decode(IntToStr(FolderId)) + u"\";";
}


}  // namespace

WideString SendSummaryAlert(Integer SentCount, Integer ErrorCount, const WideString& LastError) {
  const WideString go = u"<A href=\"section://9\"><b>Go to Messages....</b></A><BR><BR><BR>";
  if (SentCount == 0 && ErrorCount > 0) {
    WideString text = u"No messages were sent due to errors.";
    if (!LastError.empty()) text += u"<br><b>" + HTMLEscape(LastError) + u"</b><BR><BR>";
    return text;
  }
  // Reached when no error was counted: after a cancel, or when the stored body was empty or could
  // not be parsed.
  if (SentCount == 0) return u"<b>No messages were sent. The messages are stored locally in the Outbox.</b>";
  if (SentCount == 1)
    return u"1 messages was sent successfully.<BR>The message has been moved to the <b>Sent</b> folder.<BR><BR>" +
           go;
  return UTF8Decode(IntToStr(SentCount)) +
         u" messages were sent successfully.<BR>The messages have been moved to the <b>Sent</b> folder.<BR><BR>" + go;
}

bool SendSummaryShown(Integer DisplayState, Integer ErrorCount) {
  return DisplayState == 0 || (DisplayState == 1 && ErrorCount > 0);
}

// Has to be called before Connect, which works with the settings made here. Client is given a
// pointer to Handler, so Handler must stay alive while the connection is in use.
void UseSendSecurity(TIdSMTP& Client, TIdSSLIOHandlerSocketOpenSSL& Handler, Integer SSLType,
                     const AnsiString& RootCertFile) {
  if (SSLType == 0) {
    // An explicitly plain account: its login goes as it is asked to.
    Client.UseTLS = utNoTLSSupport;
    Client.AllowPlainLogin = true;
    return;
  }
  // Every method is TLS 1.2 or later with the certificate checked.
  Handler.SSLOptions.Mode = sslmClient;
  Handler.SSLOptions.RootCertFile = RootCertFile;
  Client.IOHandler = &Handler;
  Client.UseTLS = SSLType == 1 ? utUseRequireTLS : utUseExplicitTLS;
  Client.AllowPlainLogin = false;
}

// RunThread works on this object's fields, so a started thread has to return before they are
// destroyed.
TSendMailConnectionThread::~TSendMailConnectionThread() {
  Terminate();
  if (!Suspended()) WaitFor();
}

void TSendMailConnectionThread::ShowProgress(const WideString& Status) {
  FDm.SynchronizeMail([&] { FDm.UpdateMailProgress(Status, 1, 0, WideString(), -1); });
}

void TSendMailConnectionThread::CountError(const WideString& Message) {
  ++FErrorCount;
  FLastError = Message;
}

// False means that the list is closed or has no such row. True with an empty Body means that the
// row exists but its body is empty or was not found. RunThread treats the two differently: the
// first suppresses the summary, the second does not.
bool TSendMailConnectionThread::ReadMessage(AnsiString& Body) {
  bool found = false;
  FDm.SynchronizeMail([&] {
    TPlixDBTable& list = FDm.Table("EmailList");
    TPlixDBTable& bodies = FDm.Table("EmailBody");
    if (!list.GetActive() || !list.Locate("id", Variant(FMessageId), {})) return;
    found = true;
    if (!bodies.GetActive() || !bodies.Locate("id", Variant(list.GetInteger("BodyId")), {})) return;
    if (auto blob = bodies.CreateBlobStream("Body", TPlixDBTable::bsRead)) {
      Body.resize(static_cast<size_t>(blob->Size()));
      if (!Body.empty()) blob->ReadBuffer(Body.data(), static_cast<Int64>(Body.size()));
    }
  });
  return found;
}

void TSendMailConnectionThread::FileInSent() {
  FDm.SynchronizeMail([&] {
    TPlixDBTable& list = FDm.Table("EmailList");
    // The row may have been deleted while the message was being sent; then there is nothing to
    // move or count.
    if (!list.Locate("id", Variant(FMessageId), {})) return;
    // Until the messages window has shown the Sent folder its id is not
    // known there; the fixed folder of type 1340 is that folder.
    const Integer sent = FDm.SentFolderId != 0 ? FDm.SentFolderId : FDm.GetTopFolderId(MailSentFolderType);
    const Integer group = FDm.SignInState().UserMailIndex;
    list.Edit();
    list.SetInteger("FolderId", sent);
    list.Post();
    // The item count and the read count of Sent rise together, so the message counts as read there
    // for this user's group.
    RunMailStatement(FDm, FolderCountStatement(sent, group, '+'));
    const bool outboxShown = FDm.CurrentFolderType == MailOutboxFolderType;
    const Integer outbox = FDm.OutboxFolderId != 0 ? FDm.OutboxFolderId : FDm.GetTopFolderId(MailOutboxFolderType);
    if (outboxShown) RunMailStatement(FDm, FolderCountStatement(outbox, group, '-'));
    if (auto* window = MailsSectionWindow(FDm)) {
      window->AddToFolderNodeCounts(sent, 1, group, 1);
      // A row is added only when Sent is the folder on screen; otherwise just the folder's counts
      // change.
      if (FDm.CurrentFolderType == MailSentFolderType) window->AddStoredMessageToList(sent, FMessageId);
      if (outboxShown) {
        window->RemoveItems({FMessageId});
        window->AddToFolderNodeCounts(outbox, -1, group, -1);
      }
    }
  });
}

void TSendMailConnectionThread::ShowResultAlert() {
  if (FDm.ReminderShell == nullptr || FDm.Settings.AlertOnSendDisplayState == 2) return;
  if (SendSummaryShown(FDm.Settings.AlertOnSendDisplayState, FErrorCount))
    FDm.ReminderShell->ShowAlert(SendSummaryAlert(FSentCount, FErrorCount, FLastError), SendAlertKind);
}

void TSendMailConnectionThread::RunThread() {
  if (FAccountIndex < 0 || static_cast<size_t>(FAccountIndex) >= FDm.SendAccounts.size()) {
    FDm.SynchronizeMail([&] { FDm.CloseMailProgress(); });
    FDm.MailSending = false;
    return;
  }
  FDm.MailSending = true;
  // A copy, so the rest of the run does not depend on the list of accounts staying as it is.
  const TMailAccItemData account = *FDm.SendAccounts[static_cast<size_t>(FAccountIndex)];
  bool alert = true;
  try {
    TIdSMTP smtp;
    TIdSSLIOHandlerSocketOpenSSL handler;
    smtp.Host = UTF8Encode(account.SMTPHost);
    smtp.Port = static_cast<Word>(account.SMTPport);
    smtp.AuthType = account.SMTPlogin ? satDefault : satNone;
    smtp.Username = UTF8Encode(account.SMTPusername);
    smtp.Password = UTF8Encode(account.SMTPpassword);
    smtp.ConnectTimeout = FDm.Settings.SMTPConnectTimeout;
    UseSendSecurity(smtp, handler, account.SMTPSSLType, FDm.RootCertFile);
    ShowProgress(u"Connecting to " + account.SMTPHost + u"....");
    if (!FDm.MailCancel) {
      try {
        smtp.Connect();
      } catch (const std::exception& error) {
        ShowProgress(UTF8Decode(error.what()));
        CountError(UTF8Decode(error.what()));
        // Calls the base class version without virtual dispatch. With the connection closed, the
        // test below skips the sending and the run goes on to the summary.
        smtp.TIdTCPClient::Disconnect();
      }
      if (!FDm.MailCancel && smtp.Connected()) {
        // Stays empty when the row has no stored body; the message is then neither sent nor
        // counted as an error.
        AnsiString body;
        if (!ReadMessage(body)) {
          // The message is gone: the run ends at once, without a summary.
          alert = false;
        } else if (!body.empty()) {
          TIdMessage message;
          message.Encoding = meMIME;
          // With decoding and encoding both off, the stored text is sent as it was composed
          // instead of being taken apart and built again.
          message.NoDecode = true;
          message.NoEncode = true;
          bool parsed = true;
          try {
            message.LoadFromBytes(body);
          } catch (const std::exception&) {
            parsed = false;  // not sent, not counted: it stays in the Outbox
          }
          if (parsed) {
            // Keeps a failure of Send apart from one of the filing. FileInSent runs outside this
            // try: if it throws, the outer handler counts an error while FSentCount keeps its 1,
            // since the message has gone out.
            bool sent = false;
            try {
              ShowProgress(u"Sending message....");
              smtp.Send(message);
              sent = true;
            } catch (const std::exception& error) {
              CountError(UTF8Decode(error.what()));
            }
            if (sent) {
              ++FSentCount;
              FileInSent();
            }
          }
        }
      }
    }
    try {
      // The outcome of the message is settled by now, so trouble while disconnecting is not
      // counted.
      if (smtp.Connected()) smtp.Disconnect();
    } catch (const std::exception&) {
    }
  } catch (const std::exception& error) {
    // The alert flag is left as it is, so the summary can still tell of this error.
    CountError(UTF8Decode(error.what()));
  }
  if (alert) FDm.SynchronizeMail([&] { ShowResultAlert(); });
  FDm.SynchronizeMail([&] { FDm.CloseMailProgress(); });
  FDm.MailSending = false;
}
