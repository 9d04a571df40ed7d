// Mail rules: the list in memory, its table EmailRules, the one-time import
// of an earlier version's "rules.vxb", and the evaluation that picks the
// folder and the marks of a message.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"

namespace {

// Thirty characters, the two trailing spaces included. RulesFileHeaderSize has to equal this
// length, because compare sets that many file bytes against the whole string.
constexpr char RulesFileHeader[] = "Plix - vxorgan 2.0 messrules  ";
constexpr size_t RulesFileHeaderSize = 30;
// In the file each record is followed by a 4-byte length and that many bytes of conditions, so
// rules differ in size and can only be read in sequence.
constexpr size_t RuleRecordSize = 128;
constexpr size_t MaxRuleNameLength = 64;

// Little-endian, lowest byte first: 2C 01 00 00 gives 44 + 1 * 256 = 300. Bytes past the end count
// as zero, which is what lets a short condition record be read. The cast to unsigned char keeps
// bytes from 80 hex up from being sign-extended into the higher bits.
Integer ReadInt32(const AnsiString& Bytes, size_t Offset) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) {
    const size_t at = Offset + i;
    const uint32_t b = at < Bytes.size() ? static_cast<unsigned char>(Bytes[at]) : 0;
    v |= b << (8 * i);
  }
  return static_cast<Integer>(v);
}

// Unlike ReadInt32 this has no bounds check: Bytes must already hold at least Offset + 4 bytes.
void WriteInt32(AnsiString& Bytes, size_t Offset, Integer Value) {
  const auto v = static_cast<uint32_t>(Value);
  for (size_t i = 0; i < 4; ++i) Bytes[Offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Checks the shape of the sequences only: a lead byte followed by the number of continuation bytes
// it announces. C3 A9 passes; a lone E9 at the end fails, since it announces two more bytes. Empty
// and plain ASCII text pass.
bool IsValidUtf8(const AnsiString& Bytes) {
  size_t i = 0;
  while (i < Bytes.size()) {
    const auto c = static_cast<unsigned char>(Bytes[i]);
    // The value 4 marks a byte that cannot start a sequence, such as a stray continuation byte.
    const size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    if (extra == 4 || (extra > 0 && i + extra >= Bytes.size())) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(Bytes[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// A condition value: UTF-8 as the rules dialog writes it; bytes of an
// earlier version that are no UTF-8 in the system code page.
WideString ConditionValueText(const AnsiString& Value) {
  return IsValidUtf8(Value) ? UTF8Decode(Value) : SystemAnsiToWide(Value);
}

// Applied on loading from the table and again on saving, so a name set in memory in between cannot
// reach the table longer than the limit.
WideString CutName(const WideString& Name) {
  return Name.size() > MaxRuleNameLength ? Name.substr(0, MaxRuleNameLength) : Name;
}

// The header lines as one text, as the rules compare them.
WideString LinesText(const TStrings& Lines) {
  // The raw lines are joined before decoding, so one encoding is chosen for the whole text: a
  // single line that is not UTF-8 sends all of it through the system code page. No line break
  // follows the last line, which matters to the exact operators.
  AnsiString text;
  for (Integer i = 0; i < Lines.Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += Lines.Strings(i);
  }
  return ConditionValueText(text);
}

// The case numbers are the field kinds stored in the condition records, so they cannot be
// renumbered without changing the meaning of saved rules. The empty text for an unknown kind would
// satisfy "does not contain"; EvaluateMailRules therefore tests the range before calling.
WideString MessageFieldText(Integer Field, const TIdMessage& M, const WideString& AccountName,
                            const WideString& AccountHost) {
  switch (Field) {
    case 0: return M.From.Text();
    case 1: return M.Recipients.Text();
    case 2: return M.CCList.Text();
    case 3: return M.Subject;
    case 4: return LinesText(M.Body);
    case 5: return LinesText(M.Headers);
    case 6: return AccountName;
    case 7: return AccountHost;
    default: return WideString();
  }
}

// One rule read from the file's 128-byte record.
TMailRule RuleFromFileRecord(const AnsiString& R) {
  // R must be a full record, because the flags are indexed directly; ParseRulesFile makes sure of
  // that. The conditions and their count are not in the record and are filled in by
  // ParseRulesFile.
  TMailRule rule;
  rule.id = ReadInt32(R, 0);
  rule.Active = R[4] != 0;
  rule.AppliesTo = ReadInt32(R, 8);
  // A length byte of 200 is cut to 64, so the name takes bytes 13 to 76 at most and never runs
  // into the account id at 80.
  const size_t length = std::min<size_t>(static_cast<unsigned char>(R[12]), MaxRuleNameLength);
  rule.Name = SystemAnsiToWide(R.substr(13, length));
  rule.AccId = ReadInt32(R, 80);
  rule.MatchAny = ReadInt32(R, 84);
  rule.PutInFolder = R[88] != 0;
  rule.TargetFolder = ReadInt32(R, 92);
  rule.SetPriority = R[96] != 0;
  rule.Priority = ReadInt32(R, 100);
  rule.SetFlag = R[104] != 0;
  rule.FlagId = ReadInt32(R, 108);
  rule.MarkAsRead = R[112] != 0;
  rule.ShowInAlert = R[113] != 0;
  rule.Colour = ReadInt32(R, 116);
  return rule;
}

// The rules of a whole rules file; false for a wrong header or a file that
// ends inside a record or its conditions.
bool ParseRulesFile(const AnsiString& Bytes, std::vector<TMailRule>& Rules) {
  // When this returns false for a cut file, Rules may still hold the rules read before the cut, so
  // the caller must not use them. A file with only the header is valid and gives an empty list.
  Rules.clear();
  if (Bytes.size() < RulesFileHeaderSize || Bytes.compare(0, RulesFileHeaderSize, RulesFileHeader) != 0) return false;
  size_t at = RulesFileHeaderSize;
  while (at < Bytes.size()) {
    if (Bytes.size() - at < RuleRecordSize + 4) return false;
    TMailRule rule = RuleFromFileRecord(Bytes.substr(at, RuleRecordSize));
    at += RuleRecordSize;
    const Integer length = ReadInt32(Bytes, at);
    at += 4;
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    // Comparing with the bytes left, instead of adding to the position, cannot overflow.
    if (length < 0 || static_cast<size_t>(length) > Bytes.size() - at) return false;
    rule.Conditions = std::make_unique<AnsiString>(Bytes.substr(at, static_cast<size_t>(length)));
    // Whole records only: 320 bytes give 2. The evaluation walks the bytes themselves and does not
    // use this count.
    rule.NumOfConditions = length / MailRuleConditionSize;
    at += static_cast<size_t>(length);
    Rules.push_back(std::move(rule));
  }
  return true;
}

}  // namespace

TMailRuleCondition TMailRuleCondition::FromBytes(const AnsiString& Bytes) {
  TMailRuleCondition c;
  c.Field = ReadInt32(Bytes, 4);
  c.Operator = ReadInt32(Bytes, 12);
  // A length byte above 128 is cut to 128. With a 30-byte record whose length byte is 3, one value
  // byte is present and the resize below adds two zeros.
  const size_t length = Bytes.size() > 28 ? std::min<size_t>(static_cast<unsigned char>(Bytes[28]), 128) : 0;
  if (length > 0 && Bytes.size() > 29) c.Value = Bytes.substr(29, length);
  // Bytes beyond the end of a short record count as zeros.
  c.Value.resize(length, '\0');
  return c;
}

// The inverse of FromBytes for values up to 128 bytes; a longer one is cut. The replacement has
// the same length as the part it replaces, so the result stays at 160 bytes.
AnsiString TMailRuleCondition::ToBytes() const {
  AnsiString bytes(MailRuleConditionSize, '\0');
  WriteInt32(bytes, 4, Field);
  WriteInt32(bytes, 12, Operator);
  const size_t length = std::min<size_t>(Value.size(), 128);
  bytes[28] = static_cast<char>(length);
  bytes.replace(29, length, Value.substr(0, length));
  return bytes;
}

bool MatchRuleText(const WideString& Text, Integer Operator, const WideString& Value) {
  switch (Operator) {
    // Searching for an empty value would succeed at position 0, so both "contains" operators
    // settle that case before they search.
    case 0: return !Value.empty() && WideLowerCase(Text).find(WideLowerCase(Value)) != WideString::npos;
    case 1: return Value.empty() || WideLowerCase(Text).find(WideLowerCase(Value)) == WideString::npos;
    case 2: return Text == Value;
    case 3: return Text != Value;
    default: return false;
  }
}

// If the table or the sign-in is not ready, the list in memory is left as it was. Otherwise a
// readable rules file takes precedence over the table, whose rows are then replaced by the
// imported ones.
void Tdm::LoadMailRules() {
  if (!Table("EmailRules").GetActive() || !FVxOrg->GetConnected() || !FSignIn.SignedIn) return;
  MailRules.clear();
  const AnsiString fileName = Folders().SystemFolder + "System/rules.vxb";
  std::error_code error;
  if (std::filesystem::is_regular_file(fileName, error)) {
    std::ifstream in(fileName, std::ios::binary);
    const AnsiString bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the removal further down, since Windows normally refuses to delete an open
    // file.
    in.close();
    // A wrong header leaves the list empty and the file where it is.
    if (bytes.size() < RulesFileHeaderSize || bytes.compare(0, RulesFileHeaderSize, RulesFileHeader) != 0) return;
    std::vector<TMailRule> imported;
    if (ParseRulesFile(bytes, imported)) {
      // The list must be in place before the save, because SaveMailRules writes MailRules itself.
      // If the save fails, the imported rules stay in memory and the file is imported again at the
      // next load.
      MailRules = std::move(imported);
      // The file goes only once its rules are safely in the table.
      if (SaveMailRules()) std::filesystem::remove(fileName, error);
      return;
    }
    // A file cut inside a rule is kept for another try; the table's rules
    // stand meanwhile.
  }
  TPlixDBQuery query(FVxOrg.get());
  query.SetDatabaseName(FVxOrg->DatabaseName());
  // The order decides the outcome: the evaluation stops at the first rule that matches.
  query.GetSQL().SetText(u"SELECT * FROM EmailRules ORDER BY RuleOrder;");
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    TMailRule rule;
    rule.id = query.GetInteger("id");
    rule.Active = query.GetBoolean("Active");
    rule.AppliesTo = query.GetInteger("AppliesTo");
    rule.Name = CutName(query.GetWideString("Name"));
    rule.AccId = query.GetInteger("AccId");
    rule.MatchAny = query.GetInteger("MatchAny");
    rule.PutInFolder = query.GetBoolean("bAct_PutInFolder");
    rule.TargetFolder = query.GetInteger("Act_PutInFolder");
    rule.SetPriority = query.GetBoolean("bAct_Priority");
    rule.Priority = query.GetInteger("Act_Priority");
    rule.SetFlag = query.GetBoolean("bAct_Flag");
    rule.FlagId = query.GetInteger("Act_Flag");
    rule.MarkAsRead = query.GetBoolean("bMarkAsRead");
    rule.ShowInAlert = query.GetBoolean("bShowInAlert");
    rule.Colour = query.GetInteger("SpeakIndex");
    rule.NumOfConditions = query.GetInteger("NumOfConditions");
    // Created even when the row has no stored conditions. An empty stream is a rule that matches
    // every message, while nullptr would make the evaluation skip it.
    rule.Conditions = std::make_unique<AnsiString>();
    if (auto blob = query.CreateBlobStream("Conditions", TPlixDBQuery::bsRead)) {
      const Int64 size = blob->Size();
      rule.Conditions->resize(static_cast<size_t>(size));
      if (size > 0) blob->ReadBuffer(rule.Conditions->data(), size);
    }
    MailRules.push_back(std::move(rule));
  }
}

// Replaces the whole table with the list. Deleting and appending share one transaction, so that a
// failure partway does not leave the table emptied or half filled. Errors are not passed on; the
// caller learns of them only through the false result.
bool Tdm::SaveMailRules() {
  TPlixDBTable& rules = Table("EmailRules");
  if (!rules.GetActive() || !FVxOrg->GetConnected() || !FSignIn.SignedIn) return false;
  if (Dialogs != nullptr) Dialogs->SetBusyCursor(true);
  bool saved = false;
  try {
    RunInOneTransaction(*FVxOrg, [&] {
      TPlixDBQuery query(FVxOrg.get());
      query.SetDatabaseName(FVxOrg->DatabaseName());
      query.GetSQL().SetText(u"DELETE FROM EmailRules;");
      query.ExecSQL();
      const TDateTime now = Now();
      Integer order = 0;
      for (const TMailRule& rule : MailRules) {
        if (!rule.Conditions) {
          // A skipped rule still uses up its number: with the second of three rules lacking a
          // stream, the others are stored as 0 and 2, their order unchanged.
          ++order;
          continue;
        }
        rules.Append();
        rules.SetInteger("FolderId", 0);
        rules.SetWideString("EntryID", WideString());
        rules.SetBoolean("Active", rule.Active);
        rules.SetInteger("RuleOrder", order++);
        rules.SetInteger("AppliesTo", rule.AppliesTo);
        rules.SetWideString("Name", CutName(rule.Name));
        rules.SetInteger("AccId", rule.AccId);
        rules.SetInteger("MatchAny", rule.MatchAny);
        rules.SetBoolean("bAct_PutInFolder", rule.PutInFolder);
        rules.SetInteger("Act_PutInFolder", rule.TargetFolder);
        rules.SetBoolean("bAct_Priority", rule.SetPriority);
        rules.SetInteger("Act_Priority", rule.Priority);
        rules.SetBoolean("bAct_Flag", rule.SetFlag);
        rules.SetInteger("Act_Flag", rule.FlagId);
        rules.SetBoolean("bMarkAsRead", rule.MarkAsRead);
        rules.SetBoolean("bShowInAlert", rule.ShowInAlert);
        rules.SetBoolean("PlayWav", false);
        rules.SetWideString("WavFileName", WideString());
        rules.SetBoolean("SpeakAlert", false);
        rules.SetInteger("SpeakIndex", rule.Colour);
        rules.SetInteger("NumOfConditions", rule.NumOfConditions);
        rules.SetDateTime("CreationDate", now);
        // The stream is written and released before Post, while the row is still being edited.
        // With nothing to write the column is left alone, and loading gives an empty stream again.
        if (!rule.Conditions->empty())
          if (auto blob = rules.CreateBlobStream("Conditions", TPlixDBTable::bsWrite)) {
            blob->WriteBuffer(rule.Conditions->data(), static_cast<Int64>(rule.Conditions->size()));
            blob.reset();
          }
        rules.Post();
      }
      saved = true;
    });
  } catch (...) {
    // The row that failed is dropped, not posted by the next append.
    rules.Cancel();
    // The flag may already be true if the error came after the last row, while the transaction was
    // being completed.
    saved = false;
  }
  if (Dialogs != nullptr) Dialogs->SetBusyCursor(false);
  return saved;
}

// For a Kind other than 0, Out.Folder is also an input: the folder to fall back on. The lambda
// fills local variables by reference and they are read straight afterwards, so SynchronizeMail has
// to finish the work before it returns.
Integer Tdm::ApplyMailRules(Integer Kind, const TIdMessage& Message, const WideString& AccountName,
                            const WideString& AccountHost, TMailRuleOutputs& Out) {
  Integer target = 0;
  bool haveRules = false;
  // The rules and the folders are the main thread's; the junk tests' slow
  // look-ups stay on the calling thread.
  SynchronizeMail([&] { haveRules = EvaluateMailRules(Kind, Message, AccountName, AccountHost, Out, target); });
  // haveRules means the list is not empty, not that a rule matched. With an empty list the junk
  // tests are skipped as well.
  if (Kind == 0 && haveRules) RunJunkTests(Message, Out, target);
  return target;
}

bool Tdm::EvaluateMailRules(Integer Kind, const TIdMessage& Message, const WideString& AccountName,
                            const WideString& AccountHost, TMailRuleOutputs& Out, Integer& Target) {
  // Must come before Out is reset on the next line, which would wipe the folder passed in by the
  // caller.
  const Integer defaultFolder = Kind == 0 ? GetTopFolderId(MailInboxFolderType) : Out.Folder;
  Out = TMailRuleOutputs();
  Out.Folder = defaultFolder;
  Target = defaultFolder;
  if (MailRules.empty()) return false;
  const TMailRule* winner = nullptr;
  for (const TMailRule& rule : MailRules) {
    if (!rule.Active || !rule.Conditions) continue;
    // Starts as true so that a rule without conditions matches. When all must match, results of
    // true, false, true stop the loop before the third and the rule fails. When any may match,
    // false, true stops at the second and the rule wins.
    bool matched = true;
    const AnsiString& stream = *rule.Conditions;
    for (size_t at = 0; at < stream.size(); at += MailRuleConditionSize) {
      if (rule.MatchAny == 0 && !matched) break;  // later ones no longer count
      const TMailRuleCondition c = TMailRuleCondition::FromBytes(stream.substr(at, MailRuleConditionSize));
      // A field kind outside the table never matches, whatever the operator.
      matched = c.Field >= 0 && c.Field <= 7 &&
                MatchRuleText(MessageFieldText(c.Field, Message, AccountName, AccountHost), c.Operator,
                              ConditionValueText(c.Value));
      if (rule.MatchAny != 0 && matched) break;
    }
    if (matched) {
      winner = &rule;
      break;
    }
  }
  // No match still returns true: the outputs keep their defaults and the target stays the default
  // folder.
  if (winner == nullptr) return true;
  Out.PutInFolder = winner->PutInFolder;
  Out.Folder = winner->TargetFolder;
  Out.SetPriority = winner->SetPriority;
  Out.Priority = winner->Priority;
  Out.SetFlag = winner->SetFlag;
  Out.FlagId = winner->FlagId;
  Out.MarkAsRead = winner->MarkAsRead;
  Out.ShowInAlert = winner->ShowInAlert;
  Out.Colour = winner->Colour;
  Target = winner->TargetFolder;
  // A rule can name a folder that no longer exists. The message then goes to the default folder,
  // while the priority, flag and other marks of the rule still apply.
  TPlixDBQuery query(FVxOrg.get());
  query.SetDatabaseName(FVxOrg->DatabaseName());
  query.GetSQL().SetText(u"SELECT id FROM Folders WHERE id = :Id;");
  query.ParamByName("Id")->SetAsInteger(Target);
  query.Open();
  query.First();
  if (query.GetEof()) {
    Target = defaultFolder;
    Out.Folder = defaultFolder;
  }
  return true;
}
