// The message store: every kept message is a body row (EmailBody, the whole
// text) and a list row (EmailList, what the list shows), written together in
// one transaction. One operation per way a message arrives, one that
// rewrites a stored message, and the sender made a contact.
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/win/Guids.h"

namespace {

// Counted in UTF-16 units, not bytes: a subject of 130 units keeps its first 100, and one of 100
// stays whole. Cut applies the same limit to the list's address columns and to a contact's primary
// address.
constexpr size_t ListTextLength = 100;

WideString Cut(const WideString& Text) { return Text.size() > ListTextLength ? Text.substr(0, ListTextLength) : Text; }

// The text read as lines and written back as lines: every line ends in
// CR LF, whatever ended it before.
AnsiString AsCrLfLines(const AnsiString& Text) {
  // Example: "a\nb\r\n\rc" becomes "a\r\nb\r\n\r\nc\r\n". The lone CR stands for an empty line and
  // the unfinished last line gains an end. An empty text stays empty.
  AnsiString out;
  out.reserve(Text.size() + Text.size() / 32);
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = Text.find_first_of("\r\n", start);
    if (end == AnsiString::npos) end = Text.size();
    out.append(Text, start, end - start);
    out += "\r\n";
    // A CR with an LF right behind it is one line end; without this step each such pair would be
    // written as two.
    if (end < Text.size() && Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return out;
}

// The message written as text; NoEncode keeps the body as it stands.
AnsiString MessageText(TIdMessage& Message, bool NoEncode) {
  // The message belongs to the caller, so its own setting is put back both on success and when
  // writing it fails.
  const bool before = Message.NoEncode;
  Message.NoEncode = NoEncode;
  try {
    AnsiString text = Message.SaveToBytes();
    Message.NoEncode = before;
    return text;
  } catch (...) {
    Message.NoEncode = before;
    throw;
  }
}

// The whole text is lowered first, so the mark is found in whatever case it is written, with
// exactly one space after the colon.
bool HasAttachmentMark(const AnsiString& Body) { return LowerCase(Body).find("isposition: attachment") != AnsiString::npos; }

// The new id of a row just posted through the table object.
Integer PostedId(TPlixDBTable& Table) {
  // Outside MySQL the id is read from the row the table object stands on, so this must be called
  // straight after Post, before anything moves to another row.
  return Table.BackEnd() == pdbMySQL ? Table.LastInsertId() : Table.GetInteger("id");
}

// The table must already be in Append or Edit, since the bytes become part of the row the caller
// posts later.
void WriteBlob(TPlixDBTable& Table, const AnsiString& Name, const AnsiString& Bytes) {
  if (Table.BackEnd() == pdbMySQL) {
    TMemoryStream stream;
    if (!Bytes.empty()) stream.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    // Writing leaves the stream at its end; loading has to begin at the first byte.
    stream.SetPosition(0);
    Table.LoadBlobFromStream(Name, &stream);
    return;
  }
  if (auto blob = Table.CreateBlobStream(Name, TPlixDBTable::bsWrite))
    if (!Bytes.empty()) blob->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
}

// The list columns a new row and a rewrite share.
void WriteListHeaderColumns(TPlixDBTable& L, const TIdMessage& M, Integer Size, Integer MailType, TDateTime Now) {
  L.SetBoolean("HasBody", true);
  L.SetWideString("SentFrom", Cut(M.From.Text()));
  L.SetWideString("RawSentFrom", Cut(M.From.Address));
  L.SetWideString("SentTo", Cut(M.Recipients.Text()));
  // Only the first recipient's bare address is kept, while SentTo holds them all. The count is
  // tested because an empty list has no item 0; the column is then left alone.
  if (M.Recipients.Count() > 0) L.SetWideString("RawSentTo", Cut(M.Recipients[0]->Address));
  L.SetWideString("Subject", Cut(M.Subject));
  L.SetWideString("ReplyRef", Cut(M.ReplyTo.Text()));
  L.SetWideString("CC", Cut(M.CCList.Text()));
  L.SetWideString("BCC", Cut(M.BccList.Text()));
  L.SetInteger("EmailSize", Size);
  L.SetInteger("MailType", MailType);
  // The scale is turned round: enumeration value 0 is stored as 4, 1 as 3 and 4 as 0.
  L.SetInteger("Priority", 4 - static_cast<Integer>(M.Priority));
  L.SetDateTime("LastModificationTime", Now);
  // A rewrite sets this to zero as well, so the index time of the former text does not stay beside
  // the new one.
  L.SetDateTime("LastIndexTime", 0);
}

// Work in one transaction; when it fails, the rows it left unposted in the
// two table objects are dropped too, so that no later append posts them.
void RunAndDropOnFailure(TPlixDB& Db, TPlixDBTable& Bodies, TPlixDBTable& List, const std::function<void()>& Work) {
  // The exception goes on to the caller after the two cancels, so the code behind this call, such
  // as the change hooks, runs only when the work came through.
  try {
    RunInOneTransaction(Db, Work);
  } catch (...) {
    Bodies.Cancel();
    List.Cancel();
    throw;
  }
}

}  // namespace

// The common end of every way a message arrives. Body is stored exactly as given, so callers bring
// it into its final form first; M only supplies the columns. NewId is -1 whenever the result is
// false, and a database failure leaves as an exception.
bool Tdm::StoreNewMessage(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& M,
                          Integer MailType, const AnsiString& Body, bool Composed, Integer& NewId) {
  NewId = -1;
  TPlixDBTable& list = Table("EmailList");
  TPlixDBTable& bodies = Table("EmailBody");
  if (!list.GetActive() || !bodies.GetActive()) return false;
  // One reading of the clock serves both rows and the change hook, so MsgId, CreationDate and
  // EmailRecdDate agree. MailNow, when set, replaces the system clock.
  const TDateTime now = MailNow ? MailNow() : Now();
  const WideString msgId = UTF8Decode(FormatDateTime("yyyy_mm_dd_hh_nn_ss_zzz", now));
  const WideString entryId = UTF8Decode(CreateGUIDText());
  const auto size = static_cast<Integer>(Body.size());
  Integer listId = -1;
  RunAndDropOnFailure(*FVxOrg, bodies, list, [&] {
    bodies.Append();
    WriteBlob(bodies, "Body", Body);
    bodies.SetWideString("MsgId", msgId);
    bodies.SetDateTime("CreationDate", now);
    bodies.SetWideMemo("SentFrom", M.From.Text());
    bodies.SetWideMemo("SentTo", M.Recipients.Text());
    bodies.SetInteger("SizeOfEmail", size);
    bodies.Post();
    // The body goes first because the list row needs its id for BodyId.
    const Integer bodyId = PostedId(bodies);
    if (bodyId <= 0) return;  // no body row: no list row either
    list.Append();
    list.SetInteger("FolderId", FolderId);
    list.SetWideString("EntryID", entryId);
    list.SetWideString("MsgId", msgId);
    list.SetDateTime("CreationDate", now);
    list.SetInteger("BodyId", bodyId);
    // A message the user composed into the Outbox counts as read by that user. HasReadMU holds the
    // user's mail index plus one, so index 0 is stored as 1 and stays distinct from the 0 a
    // received message gets. The test for a positive FolderId keeps folder 0 from matching.
    if (Composed && FolderId > 0 && FolderId == GetTopFolderId(MailOutboxFolderType)) {
      list.SetBoolean("HasRead", true);
      list.SetCardinal("HasReadMU", static_cast<Cardinal>(FSignIn.UserMailIndex + 1));
    } else {
      list.SetBoolean("HasRead", false);
      if (!Composed) list.SetCardinal("HasReadMU", 0);
    }
    list.SetBoolean("HasRepliedTo", false);
    WriteListHeaderColumns(list, M, size, MailType, now);
    list.SetBoolean("HasAttachments", HasAttachmentMark(Body));
    list.SetInteger("Status", 0);
    list.SetDateTime("EmailSentDate", M.Date);
    list.SetDateTime("EmailRecdDate", now);
    list.SetBoolean("IsKnownContact", false);
    // A flag counts only when SetFlag is on and FlagId is not negative; otherwise 0 is stored.
    // Colour likewise falls back to 0 when it is below 1.
    list.SetInteger("FlagId", SetFlag && FlagId >= 0 ? FlagId : 0);
    list.SetInteger("SpamIndex", Colour >= 1 ? Colour : 0);
    list.Post();
    listId = PostedId(list);
  });
  // listId is set only after the list row is posted, so a missing body id or list id ends here,
  // before the hooks and the current mail are touched.
  if (listId <= 0) return false;
  if (Hooks.MarkTableChanged) Hooks.MarkTableChanged("EmailList", now);
  DatabaseState.CurrentMailID = listId;
  LastStoredMailId = listId;
  NewId = listId;
  // The row must be stored before its text can be indexed by id, which is why this comes last.
  if (Settings.IndexBuildMode == 1 && Hooks.IndexRecordText) Hooks.IndexRecordText("EmailList", listId, false);
  return true;
}

bool Tdm::StoreReceivedMessage(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& Message,
                               Integer MailType, const AnsiString& RawMessage, Integer& NewId) {
  // The text as received is stored, with only its line ends made uniform, rather than the message
  // written out again from its parsed form.
  return StoreNewMessage(FolderId, FlagId, SetFlag, Colour, Message, MailType, AsCrLfLines(RawMessage), false, NewId);
}

bool Tdm::StoreReceivedFeedItem(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& Message,
                                Integer MailType, Integer& NewId) {
  // Set before the table test, so that an early return also reports -1.
  NewId = -1;
  if (!Table("EmailList").GetActive() || !Table("EmailBody").GetActive()) return false;
  return StoreNewMessage(FolderId, FlagId, SetFlag, Colour, Message, MailType, MessageText(Message, true), false,
                         NewId);
}

bool Tdm::StoreComposedMessage(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& Message,
                               Integer MailType) {
  if (!Table("EmailList").GetActive() || !Table("EmailBody").GetActive()) return false;
  AnsiString text;
  // A message that cannot be written is not stored as an empty one.
  try {
    text = MessageText(Message, false);
  } catch (...) {
    return false;
  }
  // The new id is not handed back here; after success it can be read from LastStoredMailId.
  Integer id = -1;
  return StoreNewMessage(FolderId, FlagId, SetFlag, Colour, Message, MailType, text, true, id);
}

bool Tdm::StoreMessageFromFile(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& Message,
                               Integer MailType, const AnsiString& FileName) {
  if (!Table("EmailList").GetActive() || !Table("EmailBody").GetActive()) return false;
  std::error_code error;
  // The error code form reports a missing or unreadable path as false instead of throwing.
  if (!std::filesystem::is_regular_file(FileName, error)) return false;
  std::ifstream in(FileName, std::ios::binary);
  const AnsiString bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file is read twice: the bytes above become the stored body, and this parse fills Message
  // for the columns, replacing what the caller had in it.
  Message.LoadFromFile(FileName);
  Integer id = -1;
  return StoreNewMessage(FolderId, FlagId, SetFlag, Colour, Message, MailType, AsCrLfLines(bytes), false, id);
}

bool Tdm::StoreImportedMessage(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& Message,
                               Integer MailType) {
  if (!Table("EmailList").GetActive() || !Table("EmailBody").GetActive()) return false;
  Integer id = -1;
  // A message that cannot be written raises its exception to the caller here, where
  // StoreComposedMessage returns false.
  return StoreNewMessage(FolderId, FlagId, SetFlag, Colour, Message, MailType, MessageText(Message, true), false, id);
}

bool Tdm::UpdateStoredMessage(Integer MailId, TIdMessage& Message, Integer MailType) {
  TPlixDBTable& list = Table("EmailList");
  TPlixDBTable& bodies = Table("EmailBody");
  if (!list.GetActive() || !bodies.GetActive()) return false;
  // The list row is found first because it names the body row. Both table objects must stay on
  // these rows until Edit.
  if (!list.Locate("id", Variant(MailId), {})) return false;
  if (!bodies.Locate("id", Variant(list.GetInteger("BodyId")), {})) return false;
  // Written before the transaction starts, so a message that fails to write leaves both rows out
  // of edit.
  const AnsiString text = MessageText(Message, false);
  const TDateTime now = MailNow ? MailNow() : Now();
  const auto size = static_cast<Integer>(text.size());
  RunAndDropOnFailure(*FVxOrg, bodies, list, [&] {
    bodies.Edit();
    WriteBlob(bodies, "Body", text);
    bodies.SetWideMemo("SentFrom", Message.From.Text());
    bodies.SetWideMemo("SentTo", Message.Recipients.Text());
    bodies.SetInteger("SizeOfEmail", size);
    bodies.Post();
    list.Edit();
    // Only the shared header columns change; the row's folder, read state, flag and EntryID keep
    // their values.
    WriteListHeaderColumns(list, Message, size, MailType, now);
    list.Post();
  });
  if (Hooks.MarkTableChanged) Hooks.MarkTableChanged("EmailList", now);
  return true;
}

// Adds a row on every call without looking for a contact of the same address, so a caller who
// wants no duplicates checks beforehand. Returns -1 when the table is closed.
Integer Tdm::AddSenderToContacts(Integer ContactsFolderId, const WideString& Address, const WideString& SenderText) {
  TPlixDBTable& contacts = Table("Contacts");
  if (!contacts.GetActive()) return -1;
  TIdEMailAddressItem sender;
  sender.SetText(SenderText);
  // A sender text without a display name yields the address as the contact's name.
  const WideString name = sender.Name.empty() ? Address : sender.Name;
  const TDateTime now = MailNow ? MailNow() : Now();
  contacts.Append();
  contacts.SetInteger("Folder", ContactsFolderId);
  contacts.SetWideString("EntryID", UTF8Decode(CreateGUIDText()));
  // The columns' widths: a longer name is cut, not refused.
  contacts.SetWideString("FileAs", name.substr(0, 40));
  contacts.SetWideString("FullName", name.substr(0, 160));
  contacts.SetWideString("LastName", name.substr(0, 40));
  contacts.SetDateTime("CreationTime", now);
  contacts.SetDateTime("LastModificationTime", now);
  contacts.SetWideString("PrimaryEmailAddress", Cut(Address));
  contacts.Post();
  return PostedId(contacts);
}
