// The mail check and send: the data module starts one receive thread and
// one send thread at a time (never during maintenance), keeps the account
// lists they read, and runs the automatic check timer. The threads
// themselves are the mail section's (TMailThreadFactory).
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/WinApi.h"

namespace {

constexpr Integer RightReceiveMail = 80;

// Passwords are kept as "!" and the protected text (the protected-value
// cipher); a value without the mark is one of an earlier version.
WideString ReadPassword(const Tdm& Dm, const WideString& Stored) {
  if (Stored.size() < 2 || Stored[0] != u'!') return Stored;
  // Cipher blocks are 16 bytes, and the Base64 length may count up to 2 bytes too many for its
  // padding: 24 characters give 18, 18 % 16 is 2, and the text can pass as protected; 8 characters
  // give 6 and the value is taken as plain.
  const AnsiString text = UTF8Encode(Stored.substr(1));
  // A plain password that merely begins with "!" is no Base64 of whole
  // cipher blocks; it stays as it is.
  if (text.size() % 4 != 0 || (text.size() / 4 * 3) % 16 > 2) return Stored;
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return Stored;
  // Zero characters at the end of the decrypted text are cut off, so they do not become part of
  // the password.
  WideString plain = Dm.DecryptProtectedValue(text);
  while (!plain.empty() && plain.back() == u'\0') plain.pop_back();
  return plain;
}

// The mark is written every time, so an unmarked password from an earlier version becomes a
// protected one when its account is next saved.
WideString StorePassword(const Tdm& Dm, const WideString& Plain) {
  return u"!" + UTF8Decode(Dm.EncryptProtectedValue(Plain));
}

// The columns every account write names (all of the record but id).
void WriteAccountColumns(const Tdm& Dm, TPlixDBTable& T, const TMailAccItemData& A) {
  // The caller has put the table into Edit or Append and posts afterwards. The record must be
  // complete: a field left at its default overwrites the stored value. A new column belongs in
  // ReadMailAccount as well.
  T.SetInteger("FolderId", A.FolderId);
  T.SetWideString("EntryID", A.EntryID);
  T.SetBoolean("Active", A.Active);
  T.SetBoolean("ActiveSend", A.ActiveSend);
  T.SetInteger("AccountOrder", A.AccountOrder);
  T.SetWideString("Name", A.Name);
  T.SetWideString("FromName", A.FromName);
  T.SetWideString("FromAddress", A.FromAddress);
  T.SetWideString("ReplyTo", A.ReplyTo);
  T.SetWideString("Organisation", A.Organisation);
  T.SetWideString("CC", A.CC);
  T.SetWideString("BCC", A.BCC);
  T.SetWideString("SMTPHost", A.SMTPHost);
  T.SetInteger("SMTPport", A.SMTPport);
  T.SetBoolean("SMTPlogin", A.SMTPlogin);
  T.SetWideString("SMTPusername", A.SMTPusername);
  T.SetWideString("SMTPpassword", StorePassword(Dm, A.SMTPpassword));
  T.SetWideString("POP3Host", A.POP3Host);
  T.SetInteger("POP3port", A.POP3port);
  T.SetBoolean("POP3login", A.POP3login);
  T.SetWideString("POP3username", A.POP3username);
  T.SetWideString("POP3password", StorePassword(Dm, A.POP3password));
  T.SetBoolean("KeepOnServer", A.KeepOnServer);
  T.SetInteger("KeepOnServerDays", A.KeepOnServerDays);
  T.SetInteger("KeepOnServerAction", A.KeepOnServerAction);
  T.SetInteger("PutSentInFolder", A.PutSentInFolder);
  T.SetInteger("PutRecdInFolder", A.PutRecdInFolder);
  T.SetDateTime("LastUsed", A.LastUsed);
  T.SetDateTime("LastSent", A.LastSent);
  T.SetDateTime("LastRecd", A.LastRecd);
  T.SetDateTime("LastDate", A.LastDate);
  T.SetInteger("BytesSent", A.BytesSent);
  T.SetInteger("BytesRecd", A.BytesRecd);
  T.SetInteger("POP3AuthenticationType", A.POP3AuthenticationType);
  T.SetInteger("SMTPAuthenticationType", A.SMTPAuthenticationType);
  T.SetInteger("POP3SSLType", A.POP3SSLType);
  T.SetInteger("SMTPSSLType", A.SMTPSSLType);
}

}  // namespace

namespace {

// A static inside a function exists at the first call, so a factory can register during program
// start, whatever the order in which the source files are initialised.
TMailThreadFactory*& MailThreadFactoryRegistry() {
  static TMailThreadFactory* factory = nullptr;
  return factory;
}

}  // namespace

// The pointer is kept but not owned. CreateMailCheck reads it once, so registration has to come
// first.
void RegisterMailThreadFactory(TMailThreadFactory* Factory) { MailThreadFactoryRegistry() = Factory; }

TMailThreadFactory* RegisteredMailThreadFactory() { return MailThreadFactoryRegistry(); }

// An exception that left a thread's function would end the program, so it stops here. OnTerminate
// is queued after a failure too: it clears the busy flags, without which no further check or send
// could start.
void TMailThread::Execute() {
  try {
    RunThread();
  } catch (...) {
    // A thread reports its own failures; whatever escapes still ends it.
  }
  if (OnTerminate) QueueOnMainThread(OnTerminate);
}

// Must run on the main thread: its id is stored here, and SynchronizeMail decides by it whether
// work can run at once. Without a registered factory there is no progress window, and starting a
// check or a send does nothing.
void Tdm::CreateMailCheck() {
  FMainThreadId = std::this_thread::get_id();
  MailThreads = RegisteredMailThreadFactory();
  if (MailThreads != nullptr) {
    FOwnMailProgress = MailThreads->CreateProgressWindow(*this);
    MailProgress = FOwnMailProgress.get();
  }
  InternetConnected = [] { return IsInternetConnected(); };
  actStartCheckingMails = new TAction(this);
  actStartCheckingMails->SetName("actStartCheckingMails");
  actStartCheckingMails->SetCategory(u"Common");
  actStartCheckingMails->SetCaption(u"Check All Accounts For New Messages");
  actStartCheckingMails->SetHint(u"Check all accounts for new messages");
  actStartCheckingMails->SetEnabled(false);
  actStartCheckingMails->SetVisible(false);
  actStartCheckingMails->OnExecute = [this](TObject* Sender) { actStartCheckingMailsExecute(Sender); };
  actStartCheckingMails->OnUpdate = [this](TObject* Sender) { actStartCheckingMailsUpdate(Sender); };
  actFinishMailSending = new TAction(this);
  actFinishMailSending->SetName("actFinishMailSending");
  actFinishMailSending->SetCategory(u"Common");
  actFinishMailSending->SetCaption(u"actFinishMailSending");
  actFinishMailSending->OnExecute = [this](TObject* Sender) { actFinishMailSendingExecute(Sender); };
  MailCheckerTimer->OnTimer = [this](TObject* Sender) { MailCheckerTimerTimer(Sender); };
  // The timer stays on; each tick decides whether it acts.
  MailCheckerTimer->SetEnabled(true);
  Hooks.StartCheckingMails = [this] { actStartCheckingMailsExecute(nullptr); };
  Hooks.LoadMailRules = [this] { LoadMailRules(); };
  // The hook set before is kept and runs after this one, so its clearing is not lost. An account
  // list is left alone while its thread runs, as the thread reads it.
  auto earlier = std::move(Hooks.ClearRuntimeLists);
  Hooks.ClearRuntimeLists = [this, earlier] {
    MailRules.clear();
    if (!MailReceiving) ReceiveAccounts.clear();
    if (!MailSending) SendAccounts.clear();
    if (earlier) earlier();
  };
}

bool Tdm::MailTablesReady(bool WithUidStore) const {
  // Only receiving needs the store of message ids, so a send passes false and can go ahead without
  // it.
  for (const char* name : {"EmailList", "EmailBody", "EmailAccounts", "EmailRules"})
    if (!Table(name).GetActive()) return false;
  if (WithUidStore && !Table("pop3UIDL").GetActive()) return false;
  return FVxOrg->GetConnected() && FSignIn.SignedIn;
}

void Tdm::ReadMailAccount(const TPlixDBQuery& Q, TMailAccItemData& A) const {
  A.id = Q.GetInteger("id");
  A.FolderId = Q.GetInteger("FolderId");
  A.EntryID = Q.GetWideString("EntryID");
  A.Active = Q.GetBoolean("Active");
  A.ActiveSend = Q.GetBoolean("ActiveSend");
  A.AccountOrder = Q.GetInteger("AccountOrder");
  A.Name = Q.GetWideString("Name");
  A.FromName = Q.GetWideString("FromName");
  A.FromAddress = Q.GetWideString("FromAddress");
  A.ReplyTo = Q.GetWideString("ReplyTo");
  A.Organisation = Q.GetWideString("Organisation");
  A.CC = Q.GetWideString("CC");
  A.BCC = Q.GetWideString("BCC");
  A.SMTPHost = Q.GetWideString("SMTPHost");
  A.SMTPport = Q.GetInteger("SMTPport");
  A.SMTPlogin = Q.GetBoolean("SMTPlogin");
  A.SMTPusername = Q.GetWideString("SMTPusername");
  A.SMTPpassword = ReadPassword(*this, Q.GetWideString("SMTPpassword"));
  A.POP3Host = Q.GetWideString("POP3Host");
  A.POP3port = Q.GetInteger("POP3port");
  A.POP3login = Q.GetBoolean("POP3login");
  A.POP3username = Q.GetWideString("POP3username");
  A.POP3password = ReadPassword(*this, Q.GetWideString("POP3password"));
  A.KeepOnServer = Q.GetBoolean("KeepOnServer");
  A.KeepOnServerDays = Q.GetInteger("KeepOnServerDays");
  A.KeepOnServerAction = Q.GetInteger("KeepOnServerAction");
  A.PutSentInFolder = Q.GetInteger("PutSentInFolder");
  A.PutRecdInFolder = Q.GetInteger("PutRecdInFolder");
  A.LastUsed = Q.GetDateTime("LastUsed");
  A.LastSent = Q.GetDateTime("LastSent");
  A.LastRecd = Q.GetDateTime("LastRecd");
  A.LastDate = Q.GetDateTime("LastDate");
  A.BytesSent = Q.GetInteger("BytesSent");
  A.BytesRecd = Q.GetInteger("BytesRecd");
  A.POP3AuthenticationType = Q.GetInteger("POP3AuthenticationType");
  A.SMTPAuthenticationType = Q.GetInteger("SMTPAuthenticationType");
  A.POP3SSLType = Q.GetInteger("POP3SSLType");
  A.SMTPSSLType = Q.GetInteger("SMTPSSLType");
}

namespace {

// Every EmailAccounts row in Name order, the records Keep accepts.
template <class TKeep>
void LoadAccountList(const Tdm& Dm, TPlixDB& Db, std::vector<std::unique_ptr<TMailAccItemData>>& List,
                     TKeep Keep) {
  // Clearing frees the earlier records, so the callers first make sure that no thread is using the
  // list. Each record has its own allocation, so its address holds while the vector grows.
  List.clear();
  TPlixDBQuery query(&Db);
  query.SetDatabaseName(Db.DatabaseName());
  query.GetSQL().SetText(u"SELECT * FROM EmailAccounts ORDER BY Name;");
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    auto account = std::make_unique<TMailAccItemData>();
    Dm.ReadMailAccount(query, *account);
    if (Keep(*account)) List.push_back(std::move(account));
  }
}

}  // namespace

void Tdm::actStartCheckingMailsUpdate(TObject*) {
  // Without the open message table, a connection, a sign-in and the right, the action is hidden;
  // during a check it stays visible but disabled.
  const bool visible = Table("EmailList").GetActive() && FVxOrg->GetConnected() && FSignIn.SignedIn &&
                       FSignIn.HasRight(RightReceiveMail);
  actStartCheckingMails->SetEnabled(visible && !MailReceiving);
  actStartCheckingMails->SetVisible(visible);
}

void Tdm::actStartCheckingMailsExecute(TObject*) {
  // A check and a send exclude each other, so one MailCancel flag and one progress window serve
  // both.
  if (FMaintenanceRunning || MailSending || MailReceiving || !MailTablesReady(true)) return;
  if (MailThreads == nullptr) return;
  LoadAccountList(*this, *FVxOrg, ReceiveAccounts,
                  [](const TMailAccItemData& A) { return A.Active && !A.POP3Host.empty(); });
  if (ReceiveAccounts.empty()) return;
  LoadMailRules();
  MailReceiving = false;
  // The end of the last run left MailCancel set, and UpdateMailProgress drops its text while it
  // is, so it is cleared before the window is shown.
  MailCancel = false;
  if (!Settings.HideMailCheckProgress) {
    ShowMailProgress(true, 0);
    UpdateMailProgress(u"Starting Connection to Mail Server....", -1, -1, WideString(), -1);
  }
  // The last check's thread has ended (its flag is clear); it goes now.
  FReadThread.reset();
  FReadThread = MailThreads->CreateReadThread(*this);
  if (!FReadThread) return;
  // Busy from here, not only once the thread has begun: a second start in
  // between would rebuild the account list under it.
  MailReceiving = true;
  TMailThread* thread = FReadThread.get();
  // OnTerminate is set before Start, since the thread may end at once. It runs later on the main
  // thread, perhaps when the data module is already closing; life has then expired and this is not
  // touched.
  std::weak_ptr<int> life = FMailLife;
  thread->OnTerminate = [this, life, thread] {
    if (!life.expired()) MailThreadEnded(thread);
  };
  thread->Start();
}

// SendAccounts must have been filled by LoadMailAccounts beforehand; with an empty list or a
// negative index or id nothing starts. As in a check, the busy flag is set between making the
// thread and starting it.
void Tdm::StartSendingMail(Integer AccountIndex, Integer MessageId) {
  if (FMaintenanceRunning || MailReceiving || MailSending || !MailTablesReady(false)) return;
  if (SendAccounts.empty() || AccountIndex < 0 || MessageId < 0 || MailThreads == nullptr) return;
  MailSending = false;
  MailCancel = false;
  ShowMailProgress(true, 1);
  UpdateMailProgress(u"Initiating Connection to SMTP Mail Server....", -1, -1, WideString(), -1);
  FSendThread.reset();
  FSendThread = MailThreads->CreateSendThread(*this, AccountIndex, MessageId);
  if (!FSendThread) return;
  MailSending = true;
  TMailThread* thread = FSendThread.get();
  std::weak_ptr<int> life = FMailLife;
  thread->OnTerminate = [this, life, thread] {
    if (!life.expired()) MailThreadEnded(thread);
  };
  thread->Start();
}

// The order matters. FMailClosing is set before the threads are destroyed, because a thread
// waiting in SynchronizeMail leaves only on that flag while the main thread runs no queued work.
// Resetting FMailLife makes closures still in the queue do nothing.
void Tdm::StopMailThreads() {
  MailCancel = true;
  FMailClosing = true;
  FMailLife.reset();
  FReadThread.reset();
  FSendThread.reset();
}

void Tdm::MailThreadEnded(TMailThread*) { actFinishMailSendingExecute(nullptr); }

// Clears both flags, as only one kind of thread runs at a time. The thread object stays until the
// next start of its kind or StopMailThreads, and MailCancel silences progress text that still
// arrives.
void Tdm::actFinishMailSendingExecute(TObject*) {
  MailCancel = true;
  CloseMailProgress();
  MailReceiving = false;
  MailSending = false;
}

void Tdm::MailCheckerTimerTimer(TObject*) {
  // Each tick tests everything anew; one that cannot act is dropped and not made up for.
  if (!Settings.AutoCheckMail) return;
  if (!InternetConnected || !InternetConnected()) return;
  if (FMaintenanceRunning || MailSending || MailReceiving) return;
  if (!MailTablesReady(true)) return;
  if (!FSignIn.HasRight(RightReceiveMail)) return;
  if (Settings.DoNotDisturb) return;
  actStartCheckingMails->Execute();
}

// Does not touch the list while a send thread is reading it. A result of 0 can therefore mean a
// refusal as well as no usable account.
Integer Tdm::LoadMailAccounts() {
  if (FMaintenanceRunning || MailSending || !MailTablesReady(true)) return 0;
  LoadAccountList(*this, *FVxOrg, SendAccounts,
                  [](const TMailAccItemData& A) { return A.ActiveSend && !A.SMTPHost.empty(); });
  return static_cast<Integer>(SendAccounts.size());
}

// False means the table is closed or the account no longer exists; nothing is written then.
bool Tdm::UpdateMailAccount(const TMailAccItemData& Account) {
  TPlixDBTable& accounts = Table("EmailAccounts");
  if (!accounts.GetActive() || !accounts.Locate("id", Variant(Account.id), {})) return false;
  accounts.Edit();
  WriteAccountColumns(*this, accounts, Account);
  accounts.Post();
  return true;
}

// Returns the new id or -1. FolderId comes back as 0 unless a folder for a feed account was made;
// when AddFolderRecord reports failure with a negative id, the account is still added.
Integer Tdm::InsertMailAccount(const TMailAccItemData* Account, Integer& FolderId, Integer ParentFolderId) {
  FolderId = 0;
  if (Account == nullptr) return -1;
  TPlixDBTable& accounts = Table("EmailAccounts");
  if (!accounts.GetActive()) return -1;
  TMailAccItemData row = *Account;
  // For feeds AccountOrder holds the kind of account. The folder goes under ParentFolderId, or
  // under the top inbox folder when that is -1.
  if (row.AccountOrder == FeedAccountKind) {
    const Integer parent = ParentFolderId == -1 ? GetTopFolderId(MailInboxFolderType) : ParentFolderId;
    FolderId = AddFolderRecord(parent, MailFeedFolderType, row.Name, GetFolderTypeImageIndex(MailFeedFolderType), Now(), 0,
                               WideString(), false);
    if (FolderId < 0) FolderId = 0;
  }
  row.FolderId = FolderId;
  accounts.Append();
  WriteAccountColumns(*this, accounts, row);
  accounts.Post();
  return accounts.GetInteger("id");
}

void Tdm::ShowMailProgress(bool Show, Integer Mode) {
  if (Show && MailProgress != nullptr) MailProgress->ShowProgress(Mode);
}

void Tdm::UpdateMailProgress(const WideString& Status, Integer Max, Integer Position, const WideString& Detail,
                             Integer Count) {
  if (MailCancel || MailProgress == nullptr) return;
  MailProgress->UpdateProgress(Status, Max, Position, Detail, Count);
}

void Tdm::CloseMailProgress() {
  if (MailProgress != nullptr) MailProgress->CloseProgress();
}

// Runs Work on the main thread and waits for it, so a mail thread can reach what belongs to that
// thread. Returns true when Work ran and false when the data module ended first; an exception of
// Work is raised again in the calling thread.
bool Tdm::SynchronizeMail(const std::function<void()>& Work) {
  // Queuing from the main thread would wait for a queue that the same thread has to empty.
  if (std::this_thread::get_id() == FMainThreadId) {
    Work();
    return true;
  }
  struct TCall {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Ran = false;
    std::exception_ptr Error;
  };
  // Shared, not on the stack: the waiting thread may give up and return while the queued closure
  // still exists and writes to it.
  auto call = std::make_shared<TCall>();
  std::weak_ptr<int> life = FMailLife;
  QueueOnMainThread([call, life, Work] {
    bool ran = false;
    std::exception_ptr error;
    // An expired life means the data module is ending, so Work is left out, yet Finished is still
    // set to release the waiter.
    if (!life.expired()) {
      try {
        Work();
      } catch (...) {
        error = std::current_exception();
      }
      ran = true;
    }
    std::lock_guard<std::mutex> guard(call->Lock);
    call->Finished = true;
    call->Ran = ran;
    call->Error = error;
    call->Done.notify_all();
  });
  std::unique_lock<std::mutex> guard(call->Lock);
  // The data module's end waits for the threads without running queued
  // work: a thread waiting here then gives up.
  while (!call->Done.wait_for(guard, std::chrono::milliseconds(50), [&] { return call->Finished; }))
    if (FMailClosing) return false;
  if (call->Error) std::rethrow_exception(call->Error);
  return call->Ran;
}

// Change is added to the stored count, so 14 with a change of 3 becomes 17, and a negative one
// lowers it. An unknown folder is passed over.
void Tdm::AddReceivedFolderCount(Integer FolderId, Integer Change) {
  TPlixDBTable& folders = Table("Folders");
  if (!folders.GetActive() || !folders.Locate("id", Variant(FolderId), {})) return;
  const Integer count = folders.GetInteger("NumOfItems") + Change;
  folders.Edit();
  folders.SetInteger("NumOfItems", count);
  folders.Post();
}
