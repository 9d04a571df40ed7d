#include "sections/mail/ReadMailConnectionThread.h"

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/mime/IdMessage.h"
#include "platform/net/IdIMAP4.h"
#include "platform/net/IdPOP3.h"
#include "platform/net/IdSSLIOHandlerSocketOpenSSL.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// POP3SSLType: 0 plain, else implicit TLS with the named method.
void UseReceiveSecurity(TIdTCPClient& Client, TIdSSLIOHandlerSocketOpenSSL& Handler, Integer SSLType) {
  if (SSLType == 0) return;
  static constexpr TIdSSLVersion methods[] = {sslvSSLv23, sslvSSLv23, sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1};
  Handler.SSLOptions.Method = SSLType >= 1 && SSLType <= 5 ? methods[SSLType] : sslvSSLv23;
  Handler.SSLOptions.Mode = sslmClient;
  Client.IOHandler = &Handler;
  Client.UseTLS = utUseImplicitTLS;
}

AnsiString StreamBytes(TMemoryStream& Stream) {
  AnsiString bytes(static_cast<size_t>(Stream.Size()), '\0');
  Stream.SetPosition(0);
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  return bytes;
}

// The key of a UIDL line "n key": the word after the message number.
AnsiString UidlKey(const AnsiString& Line) {
  const size_t blank = Line.find(' ');
  if (blank == AnsiString::npos) return AnsiString();
  AnsiString key = Line.substr(blank + 1);
  return key.substr(0, key.find(' '));
}

}  // namespace

TReadMailConnectionThread::~TReadMailConnectionThread() {
  Terminate();
  if (!Suspended()) WaitFor();
}

bool TReadMailConnectionThread::Stopped() const { return FDm.MailCancel || Terminated(); }

void TReadMailConnectionThread::ShowStatus(const WideString& Status, const WideString& AccountName) {
  FDm.SynchronizeMail([&] {
    if (FDm.Settings.HideMailCheckProgress)
      FDm.SetMailStatusText(u"Checking Messages - " + AccountName + u": " + Status);
    else
      FDm.UpdateMailProgress(Status, 0, 0, AccountName, -1);
  });
}

void TReadMailConnectionThread::RunThread() {
  if (FDm.ReceiveAccounts.empty()) {
    FDm.SynchronizeMail([&] { FDm.CloseMailProgress(); });
    FDm.MailReceiving = false;
    return;
  }
  FDm.MailReceiving = true;
  try {
    ShowStatus(u"Connecting....", WideString());
    Integer only = -1;
    FDm.SynchronizeMail([&] { only = FDm.OneAccountToCheck; });
    for (const auto& entry : FDm.ReceiveAccounts) {
      if (Stopped()) break;
      TMailAccItemData& account = *entry;
      if (!account.Active || account.POP3Host.empty() || (only != -1 && only != account.id)) continue;
      if (account.AccountOrder != 0 && account.AccountOrder != 1) continue;
      // A stored account (id 0 and up) remembers this check; the IMAP4 search
      // starts at the one before.
      TDateTime previous = 1.0;
      if (account.id >= 0) {
        previous = account.LastRecd;
        account.LastRecd = Now();
      }
      if (account.AccountOrder == 1)
        ReadImap4(account, previous);
      else
        ReadPop3(account);
      if (account.id >= 0 && !Stopped()) StoreLastCheck(account);
    }
  } catch (const std::exception& error) {
    ++FErrorCount;
    FLastError = error.what();
  }
  FDm.SynchronizeMail([&] {
    if (FNewCount > 0) FDm.HideSectionAccessPanel();
    FDm.CloseMailProgress();
    FDm.OneAccountToCheck = -1;
  });
  FDm.MailReceiving = false;
}

void TReadMailConnectionThread::ReadPop3(TMailAccItemData& Account) {
  TIdPOP3 pop;
  TIdSSLIOHandlerSocketOpenSSL handler;
  pop.Host = UTF8Encode(Account.POP3Host);
  pop.Port = static_cast<Word>(Account.POP3port);
  pop.Username = UTF8Encode(Account.POP3username);
  pop.Password = UTF8Encode(Account.POP3password);
  pop.ConnectTimeout = FDm.Settings.POP3ConnectTimeout;
  UseReceiveSecurity(pop, handler, Account.POP3SSLType);
  ShowStatus(u"Connecting to " + Account.POP3Host + u"....", Account.Name);
  try {
    pop.Connect();
  } catch (const std::exception& error) {
    ++FErrorCount;
    FLastError = error.what();
    pop.Disconnect(false);
    return;
  }
  if (Stopped()) {
    pop.Disconnect();
    return;
  }
  try {
    const Integer count = pop.CheckMessages();
    TStringList lines;
    std::vector<std::pair<Integer, AnsiString>> wanted;
    if (count >= 1 && pop.UIDL(lines)) {
      ShowStatus(UTF8Decode(Format("Examining existing %d messages on server...", {count})), Account.Name);
      for (Integer i = 0; i < lines.Count() && !Stopped(); ++i) {
        const AnsiString key = UidlKey(lines.Strings(i));
        const Integer number = StrToIntDef(lines.Strings(i).substr(0, lines.Strings(i).find(' ')), i + 1);
        bool seen = true;
        FDm.SynchronizeMail([&] { seen = key.empty() || FDm.HasPop3UIDL(key); });
        if (!seen) wanted.emplace_back(number, key);
      }
    }
    for (size_t j = 0; j < wanted.size() && !Stopped(); ++j) {
      ShowStatus(UTF8Decode(Format("Receiving message %d of %d",
                                   {static_cast<Integer>(j + 1), static_cast<Integer>(wanted.size())})),
                 Account.Name);
      TMemoryStream raw;
      if (!pop.RetrieveRaw(wanted[j].first, raw) || Stopped()) continue;
      // The key goes first: a message whose storing fails is not fetched
      // again and again.
      FDm.SynchronizeMail([&] { FDm.AddPop3UIDL(wanted[j].second); });
      if (FileMessage(Account, StreamBytes(raw)) && !Account.KeepOnServer) pop.Delete(wanted[j].first);
    }
  } catch (const std::exception& error) {
    // A dropped connection ends this account's turn without an error count.
    (void)error;
  }
  pop.Disconnect();
}

void TReadMailConnectionThread::ReadImap4(TMailAccItemData& Account, TDateTime PreviousCheck) {
  TIdIMAP4 imap;
  TIdSSLIOHandlerSocketOpenSSL handler;
  imap.Host = UTF8Encode(Account.POP3Host);
  imap.Port = static_cast<Word>(Account.POP3port);
  imap.Username = UTF8Encode(Account.POP3username);
  imap.Password = UTF8Encode(Account.POP3password);
  imap.ConnectTimeout = FDm.Settings.POP3ConnectTimeout;
  UseReceiveSecurity(imap, handler, Account.POP3SSLType);
  ShowStatus(u"Connecting to IMAP4: " + Account.POP3Host + u"....", Account.Name);
  try {
    imap.Connect(true);
  } catch (const std::exception& error) {
    ++FErrorCount;
    FLastError = error.what();
    imap.TIdTCPClient::Disconnect();
    return;
  }
  if (Stopped()) {
    imap.Disconnect();
    return;
  }
  try {
    imap.SelectMailBox("INBOX");
    std::vector<AnsiString> uids;
    if (imap.UIDSearchSince(PreviousCheck, uids)) {
      for (const AnsiString& uid : uids) {
        if (Stopped()) break;
        ShowStatus(UTF8Decode(Format("Checking new messages: %d", {FNewCount})), Account.Name);
        TMemoryStream raw;
        if (!imap.UIDRetrieveRaw(uid, raw)) continue;
        const AnsiString bytes = StreamBytes(raw);
        TIdMessage parsed;
        parsed.NoDecode = true;
        parsed.LoadFromBytes(bytes);
        const AnsiString key = parsed.MsgId;
        bool seen = true;
        FDm.SynchronizeMail([&] { seen = key.empty() || FDm.HasPop3UIDL(key); });
        if (seen || Stopped()) continue;
        FDm.SynchronizeMail([&] { FDm.AddPop3UIDL(key); });
        FileMessage(Account, bytes);
      }
    }
  } catch (const std::exception& error) {
    (void)error;
  }
  imap.Disconnect();
}

bool TReadMailConnectionThread::FileMessage(TMailAccItemData& Account, const AnsiString& Raw) {
  TIdMessage message;
  message.NoDecode = true;
  message.LoadFromBytes(Raw);
  TMailRuleOutputs outputs;
  const Integer target = FDm.ApplyMailRules(0, message, Account.Name, Account.POP3Host, outputs);
  const Integer folder = outputs.PutInFolder ? outputs.Folder : target;
  bool stored = false;
  FDm.SynchronizeMail([&] {
    Integer id = -1;
    stored = FDm.StoreReceivedMessage(folder, outputs.FlagId, outputs.SetFlag, outputs.Colour, message, 0, Raw, id);
    if (stored) FDm.AddReceivedFolderCount(folder, 1);
  });
  if (stored) ++FNewCount;
  return stored;
}

void TReadMailConnectionThread::StoreLastCheck(const TMailAccItemData& Account) {
  FDm.SynchronizeMail([&] {
    TPlixDBQuery query(&FDm.VxOrg());
    query.SetDatabaseName(FDm.VxOrg().DatabaseName());
    query.GetSQL().SetText(u"UPDATE EmailAccounts SET LastRecd = :LastRecd WHERE id = :Id;");
    query.ParamByName("LastRecd")->SetAsDateTime(Account.LastRecd);
    query.ParamByName("Id")->SetAsInteger(Account.id);
    query.ExecSQL();
  });
}
