#include "sections/mail/SendMailConnectionThread.h"

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/net/IdSMTP.h"
#include "platform/net/IdSSLIOHandlerSocketOpenSSL.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

// SMTPSSLType: 0 plain; 1 STARTTLS required; 2 to 5 STARTTLS when offered,
// with the named method.
void UseSendSecurity(TIdSMTP& Client, TIdSSLIOHandlerSocketOpenSSL& Handler, Integer SSLType) {
  if (SSLType == 0) return;
  static constexpr TIdSSLVersion methods[] = {sslvSSLv23, sslvSSLv23, sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1};
  if (SSLType >= 2 && SSLType <= 5) Handler.SSLOptions.Method = methods[SSLType];
  Handler.SSLOptions.Mode = sslmClient;
  Client.IOHandler = &Handler;
  Client.UseTLS = SSLType == 1 ? utUseRequireTLS : utUseExplicitTLS;
}

}  // namespace

TSendMailConnectionThread::~TSendMailConnectionThread() {
  Terminate();
  if (!Suspended()) WaitFor();
}

void TSendMailConnectionThread::RunThread() {
  FDm.MailSending = true;
  try {
    TMailAccItemData account;
    bool found = false;
    AnsiString text;
    Integer folder = 0;
    FDm.SynchronizeMail([&] {
      if (FAccountIndex < 0 || static_cast<size_t>(FAccountIndex) >= FDm.SendAccounts.size()) return;
      account = *FDm.SendAccounts[static_cast<size_t>(FAccountIndex)];
      TPlixDBTable& list = FDm.Table("EmailList");
      TPlixDBTable& bodies = FDm.Table("EmailBody");
      if (!list.Locate("id", Variant(FMessageId), {})) return;
      folder = list.GetInteger("FolderId");
      if (!bodies.Locate("id", Variant(list.GetInteger("BodyId")), {})) return;
      if (auto blob = bodies.CreateBlobStream("Body", TPlixDBTable::bsRead)) {
        text.resize(static_cast<size_t>(blob->Size()));
        if (!text.empty()) blob->ReadBuffer(text.data(), static_cast<Int64>(text.size()));
      }
      found = true;
    });
    if (!found || text.empty()) {
      FLastError = "The message to send is not in the database.";
    } else if (!FDm.MailCancel) {
      TIdMessage message;
      message.LoadFromBytes(text);
      TIdSMTP smtp;
      TIdSSLIOHandlerSocketOpenSSL handler;
      smtp.Host = UTF8Encode(account.SMTPHost);
      smtp.Port = static_cast<Word>(account.SMTPport);
      smtp.Username = UTF8Encode(account.SMTPusername);
      smtp.Password = UTF8Encode(account.SMTPpassword);
      smtp.AuthType = account.SMTPlogin ? satDefault : satNone;
      smtp.ConnectTimeout = FDm.Settings.SMTPConnectTimeout;
      UseSendSecurity(smtp, handler, account.SMTPSSLType);
      FDm.SynchronizeMail([&] {
        FDm.UpdateMailProgress(u"Connecting to " + account.SMTPHost + u"....", 0, 0, account.Name, -1);
      });
      smtp.Connect();
      if (!FDm.MailCancel) {
        FDm.SynchronizeMail([&] { FDm.UpdateMailProgress(u"Sending message....", 0, 0, account.Name, -1); });
        smtp.Send(message);
        FSent = true;
      }
      smtp.Disconnect();
    }
    if (FSent)
      FDm.SynchronizeMail([&] {
        const Integer sent = FDm.GetTopFolderId(MailSentFolderType);
        TPlixDBTable& list = FDm.Table("EmailList");
        if (sent <= 0 || !list.Locate("id", Variant(FMessageId), {})) return;
        list.Edit();
        list.SetInteger("FolderId", sent);
        list.Post();
        if (folder != sent) {
          FDm.AddReceivedFolderCount(folder, -1);
          FDm.AddReceivedFolderCount(sent, 1);
        }
      });
  } catch (const std::exception& error) {
    FLastError = error.what();
  }
  if (!FLastError.empty())
    FDm.SynchronizeMail([&] { FDm.UpdateMailProgress(UTF8Decode(FLastError), 0, 0, WideString(), -1); });
  FDm.MailSending = false;
}
