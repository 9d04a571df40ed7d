// What the data module's mail check shares with the mail threads, the rules
// dialog and the accounts dialog: the account record, the rule record with
// its stored conditions, the row of the list-file table, and the two seams
// the mail section fills (its threads and its progress window).
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Thread.h"
#include "platform/rtl/Types.h"

class Tdm;
class TThread;

// The mail folders' types.
inline constexpr Integer MailInboxFolderType = 1310;
inline constexpr Integer MailOutboxFolderType = 1330;
inline constexpr Integer MailSentFolderType = 1340;
inline constexpr Integer MailJunkFolderType = 1360;
inline constexpr Integer MailFeedFolderType = 1901;
inline constexpr Integer FeedAccountKind = 2;

// One EmailAccounts row, column for column (the passwords deciphered).
struct TMailAccItemData {
  Integer id = -1;
  Integer FolderId = 0;
  WideString EntryID;
  bool Active = false;
  bool ActiveSend = false;
  // 0 POP3, 1 IMAP4, 2 feed, 3 never checked.
  Integer AccountOrder = 0;
  WideString Name;
  WideString FromName;
  WideString FromAddress;
  WideString ReplyTo;
  WideString Organisation;
  WideString CC;
  WideString BCC;
  WideString SMTPHost;
  Integer SMTPport = 0;
  bool SMTPlogin = true;
  WideString SMTPusername;
  WideString SMTPpassword;
  WideString POP3Host;
  Integer POP3port = 0;
  bool POP3login = true;
  WideString POP3username;
  WideString POP3password;
  bool KeepOnServer = false;
  Integer KeepOnServerDays = 0;
  Integer KeepOnServerAction = 0;
  Integer PutSentInFolder = 0;
  Integer PutRecdInFolder = 0;
  TDateTime LastUsed = 0;
  TDateTime LastSent = 0;
  TDateTime LastRecd = 0;
  TDateTime LastDate = 0;
  Integer BytesSent = 0;
  Integer BytesRecd = 0;
  Integer POP3AuthenticationType = 0;
  Integer SMTPAuthenticationType = 0;
  Integer POP3SSLType = 0;
  Integer SMTPSSLType = 0;
};

// One stored condition of a rule: 160 bytes, little-endian. The field kind
// at 4, the operator at 12, the value at 28 as a length byte (0 to 128) and
// up to 128 bytes of UTF-8; the rest is zero.
inline constexpr Integer MailRuleConditionSize = 160;

struct TMailRuleCondition {
  Integer Field = 0;     // TMailRuleField: 0 sender ... 7 account host
  Integer Operator = 0;  // TMailRuleOperator: 0 contains ... 3 is not
  AnsiString Value;      // the stored bytes
  // Read from 160 bytes (a short record is read as if padded with zeros).
  static TMailRuleCondition FromBytes(const AnsiString& Bytes);
  AnsiString ToBytes() const;
};

// One rule of Tdm::MailRules (a row of EmailRules).
struct TMailRule {
  Integer id = 0;
  bool Active = false;
  Integer AppliesTo = 0;
  WideString Name;  // at most 64 characters once loaded
  Integer AccId = 0;
  Integer MatchAny = 0;
  bool PutInFolder = false;
  Integer TargetFolder = 0;
  bool SetPriority = false;
  Integer Priority = 0;
  bool SetFlag = false;
  Integer FlagId = 0;
  bool MarkAsRead = false;
  bool ShowInAlert = false;
  Integer Colour = 0;
  Integer NumOfConditions = 0;
  // The condition records back to back; nullptr is a rule without a stream
  // (it is skipped by the evaluation and not saved).
  std::unique_ptr<AnsiString> Conditions;
};

// Whether the message text matches the value under the operator (0
// contains, 1 does not contain, both folding case; 2 is equal to, 3 is not,
// exact). An empty value never "contains" and always "does not contain";
// an unknown operator never matches.
bool MatchRuleText(const WideString& Text, Integer Operator, const WideString& Value);

// What Tdm::ApplyMailRules reads of a message besides its object: the
// account that received it (both empty when rules are re-applied).
struct TMailRuleOutputs {
  bool PutInFolder = true;
  Integer Folder = 0;
  bool SetPriority = false;
  Integer Priority = 0;
  bool SetFlag = false;
  Integer FlagId = -1;
  bool MarkAsRead = false;
  bool ShowInAlert = false;
  Integer Colour = 0;
};

// One row of the list-file table of the Admin menu.
enum TListFileFolder { lfDefaults, lfData };
enum TListFileSource { lfsSeed, lfsDefaultLines, lfsMemory };
struct TListFileSpec {
  Integer Tag = 0;
  const char16_t* Caption = u"";
  const char* FileName = "";
  TListFileFolder Folder = lfDefaults;
  TListFileSource Source = lfsDefaultLines;
  // The seed file in "System/" (lfsSeed) or nothing.
  const char* SeedName = nullptr;
};

// The "Mail Progress" window; the mail section makes it, tests fake it.
class TMailProgressWindow {
public:
  virtual ~TMailProgressWindow() = default;
  // Mode 0 receive, 1 send.
  virtual void ShowProgress(Integer Mode) = 0;
  // -1 leaves a number unchanged.
  virtual void UpdateProgress(const WideString& Status, Integer Max, Integer Position, const WideString& Detail,
                              Integer Count) = 0;
  virtual void CloseProgress() = 0;
};

// A mail thread (receive or send). The data module sets OnTerminate and
// starts it; once RunThread has returned (or raised) OnTerminate runs on the
// main thread.
class TMailThread : public TThread {
public:
  std::function<void()> OnTerminate;

protected:
  void Execute() final;
  virtual void RunThread() = 0;
};

// The threads of a mail check and a send, made suspended.
class TMailThreadFactory {
public:
  virtual ~TMailThreadFactory() = default;
  virtual std::unique_ptr<TMailThread> CreateReadThread(Tdm& Dm) = 0;
  virtual std::unique_ptr<TMailThread> CreateSendThread(Tdm& Dm, Integer AccountIndex, Integer MessageId) = 0;
  // The progress window of the data module's checks and sends (the data
  // module owns it); nullptr for none.
  virtual std::unique_ptr<TMailProgressWindow> CreateProgressWindow(Tdm& Dm) {
    (void)Dm;
    return nullptr;
  }
};

// The mail section's factory, registered as the program starts (before any
// data module is made, which takes it as its MailThreads); nullptr in a
// program without the section.
void RegisterMailThreadFactory(TMailThreadFactory* Factory);
TMailThreadFactory* RegisteredMailThreadFactory();
