#include "datamodule/FullTextIndex.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/Charsets.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/components/Database.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/components/query/ZDRQuery.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/WideStringList.h"
#include "engine/storage/records/RecordBuffers.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"

namespace {

const AnsiString Q = "\"";

struct TIndexedTable {
  const char* Name;
  Integer Code;
};

// The indexed tables and their codes.
constexpr TIndexedTable IndexedTables[] = {
    {"DiaryProperties", 102}, {"NoteProperties", 202}, {"TaskEvents", 302},   {"MindMapRecs", 403},
    {"PlannerRecs", 503},     {"Contacts", 602},       {"DayViewEvents", 802}, {"Bookmarks", 1102},
    {"EmailList", 1400},      {"Resources", 1502},     {"FinanceTrans", 1750},
};

struct TSectionWord {
  const char* Table;
  const char* Word;
};

// The word of each table's stamps; the tables without a code have stamps too.
constexpr TSectionWord SectionWords[] = {
    {"Contacts", "Contacts"},         {"PlannerRecs", "PlannerEvents"},     {"Folders", "Folders"},
    {"NoteProperties", "DocumentsNotes"}, {"MindMapProperties", "Noteboards"}, {"DiaryProperties", "Journals"},
    {"Resources", "Resources"},       {"MindMapRecs", "NoteboardData"},     {"TaskEvents", "Tasks"},
    {"Vault", "Vault"},               {"Bookmarks", "Bookmarks"},           {"SpreadSheets", "SpreadSheets"},
    {"DayViewEvents", "CalendarEvents"}, {"EmailList", "Messages"},         {"EmailBody", "Messages"},
    {"FinanceTrans", "FinanceTransactions"},
};

struct TSection {
  const char16_t* Text;
  const char* Table;
  Integer Icon;
};

// The order of a rebuild and an update.
constexpr TSection Sections[] = {
    {u"Section 1 of 11: Bookmarks", "Bookmarks", 10},       {u"Section 2 of 11: Resources", "Resources", 13},
    {u"Section 3 of 11: Contacts", "Contacts", 1},          {u"Section 4 of 11: Calendar", "DayViewEvents", 0},
    {u"Section 5 of 11: Documents", "NoteProperties", 5},   {u"Section 6 of 11: Messages", "EmailList", 9},
    {u"Section 7 of 11: Finance", "FinanceTrans", 14},      {u"Section 8 of 11: Tasks", "TaskEvents", 7},
    {u"Section 9 of 11: Noteboard", "MindMapRecs", 4},      {u"Section 10 of 11: Planner", "PlannerRecs", 6},
    {u"Section 11 of 11: Journals", "DiaryProperties", 3},
};

constexpr Integer ShortestPosted = 3;
constexpr Integer LongestPosted = 32;
constexpr Integer LongestLexiconWord = 40;

AnsiString TableNameOfCode(Integer Code) {
  for (const TIndexedTable& table : IndexedTables)
    if (table.Code == Code) return table.Name;
  return AnsiString();
}

AnsiString Num(Integer Value) { return std::to_string(Value); }

bool IsWordUnit(char16_t Unit) {
  return (Unit >= u'0' && Unit <= u'9') || (Unit >= u'A' && Unit <= u'Z') || (Unit >= u'a' && Unit <= u'z') ||
         Unit >= 127;
}

bool ParseDigits(const WideString& Text, size_t Start, size_t Count, Word& Value) {
  if (Start + Count > Text.size()) return false;
  Value = 0;
  for (size_t i = Start; i < Start + Count; ++i) {
    const char16_t c = Text[i];
    if (c < u'0' || c > u'9') return false;
    Value = static_cast<Word>(Value * 10 + (c - u'0'));
  }
  return true;
}

WideString PaddedNumber(Integer Value, size_t Width) {
  WideString text = AnsiToWide(std::to_string(Value));
  while (text.size() < Width) text.insert(text.begin(), u'0');
  return text;
}

bool ContainsText(const WideString& Text, const WideString& Part) {
  return WideLowerCase(Text).find(WideLowerCase(Part)) != WideString::npos;
}

bool ContainsText(const AnsiString& Text, const AnsiString& Part) {
  return AnsiLowerCase(Text).find(AnsiLowerCase(Part)) != AnsiString::npos;
}

void RemoveAll(WideString& Text, const WideString& Part) {
  for (size_t at = Text.find(Part); at != WideString::npos; at = Text.find(Part, at)) Text.erase(at, Part.size());
}

// The lines of a text part (or of the message) as wide text from its charset.
WideString LinesToWide(const TStrings& Lines, const AnsiString& Charset) {
  AnsiString bytes;
  for (Integer i = 0; i < Lines.Count(); ++i) {
    if (i > 0) bytes += "\r\n";
    bytes += Lines.Get(i);
  }
  const Integer codePage = SameText(Charset, "utf-8") || SameText(Charset, "utf8") ? 65001 : CharsetToCodePage(Charset);
  return CodePageToWide(bytes, codePage);
}

WideString AddressText(const WideString& Text) {
  WideString result = Text;
  for (char16_t& c : result)
    if (c == u'<' || c == u'>') c = u' ';
  return result;
}

bool IsValidUtf8(const AnsiString& Bytes) {
  size_t i = 0;
  while (i < Bytes.size()) {
    const auto c = static_cast<unsigned char>(Bytes[i]);
    size_t extra = 0;
    char32_t least = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      least = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= Bytes.size()) return false;
    char32_t value = c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(Bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      value = (value << 6) | (d & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// A stored RVF body starts with its first item's header: numbers separated
// by blanks, the first one negative ("-8 1 ...").
bool LooksLikeRvf(const AnsiString& Body) {
  if (Body.size() < 3 || Body[0] != '-' || Body[1] < '0' || Body[1] > '9') return false;
  size_t i = 1;
  while (i < Body.size() && Body[i] >= '0' && Body[i] <= '9') ++i;
  return i < Body.size() && Body[i] == ' ';
}

}  // namespace

// ---- texts and rules -----------------------------------------------------------------

Integer FullTextTableCode(const AnsiString& TableName) {
  for (const TIndexedTable& table : IndexedTables)
    if (SameText(TableName, table.Name)) return table.Code;
  return 0;
}

AnsiString FullTextSectionWord(const AnsiString& TableName) {
  for (const TSectionWord& entry : SectionWords)
    if (SameText(TableName, entry.Table)) return entry.Word;
  return AnsiString();
}

AnsiString FullTextIndexTimeTable(const AnsiString& TableName) {
  for (const char* name : {"NoteProperties", "MindMapProperties", "DiaryProperties", "SpreadSheets"})
    if (SameText(TableName, name)) return "Folders";
  if (SameText(TableName, "EmailBody")) return "EmailList";
  return TableName;
}

AnsiString FullTextModifiedColumn(const AnsiString& TableName) {
  if (SameText(TableName, "DiaryProperties")) return "LMT";
  if (SameText(TableName, "NoteProperties")) return "ModifiedDate";
  return "LastModificationTime";
}

AnsiString FullTextIndexTimeColumn(const AnsiString& TableName) {
  return SameText(TableName, "DiaryProperties") ? "LIT" : "LastIndexTime";
}

namespace {

// The table's statement for all records, with the condition of one record
// appended when Value is given (its id as the statement compares it).
AnsiString FullTextSelectWith(Integer Code, const AnsiString* Value, Integer DeletedFolderId, Integer JunkFolderId) {
  AnsiString text;
  switch (Code) {
    case 102:
      text = "SELECT Folders.*, DiaryProperties.ModifiedDate as " + Q + "LMT" + Q +
             ", DiaryProperties.LastIndexTime as " + Q + "LIT" + Q + ", DiaryProperties.DocumentBody " +
             " FROM Folders, DiaryProperties " + " WHERE (Folders.id=DiaryProperties.DiaryId) and " +
             " (FolderType=" + "102" + ") ";
      break;
    case 202:
      text = AnsiString("SELECT Folders.*, NoteProperties.DocumentBody ") + " FROM Folders, NoteProperties " +
             " WHERE (Folders.id=NoteProperties.NoteId) and " + " (FolderType=" + "202" + ") ";
      break;
    case 302:
      text = AnsiString("SELECT TaskEvents.* ") + ", TaskTypes.Name, Folders.Name, FlagMarkers.Name, TaskCategories.Name " +
             " FROM TaskEvents " + " LEFT JOIN TaskTypes  ON (TaskEvents.GenericType=TaskTypes.id) " +
             " LEFT JOIN FlagMarkers  ON (TaskEvents.flag1=FlagMarkers.id) " +
             " LEFT JOIN TaskCategories  ON (TaskEvents.GenericCategory=TaskCategories.id) " +
             " LEFT JOIN Folders  ON (TaskEvents.FolderId=Folders.id) ";
      break;
    case 403:
      text = AnsiString("SELECT MindMapRecs.* ") + " FROM MindMapRecs ";
      break;
    case 503:
      text = AnsiString("SELECT PlannerRecs.* ") + ", Folders.Name " + " FROM PlannerRecs " +
             " LEFT JOIN Folders  ON (PlannerRecs.PlannerId=Folders.id) ";
      break;
    case 602:
      text = AnsiString("SELECT Contacts.* ") + ", Folders.Name, FlagMarkers.Name " + " FROM Contacts " +
             " LEFT JOIN Folders  ON (Contacts.Folder=Folders.id) " +
             " LEFT JOIN FlagMarkers  ON (Contacts.flag1=FlagMarkers.id) ";
      break;
    case 802:
      text = AnsiString("SELECT DayViewEvents.* ") + ", AppTypes.Name, FlagMarkers.Name, AppCategories.Name " +
             " FROM DayViewEvents " + " LEFT JOIN AppTypes  ON (DayViewEvents.GenericType=AppTypes.id) " +
             " LEFT JOIN FlagMarkers  ON (DayViewEvents.flag1=FlagMarkers.id) " +
             " LEFT JOIN AppCategories  ON (DayViewEvents.GenericCategory=AppCategories.id) ";
      break;
    case 1102:
      text = AnsiString("SELECT Bookmarks.* ") + ", Folders.Name, FlagMarkers.Name " + " FROM Bookmarks " +
             " LEFT JOIN FlagMarkers  ON (Bookmarks.flag1=FlagMarkers.id) " +
             " LEFT JOIN Folders  ON (Bookmarks.FolderId=Folders.id) ";
      break;
    case 1400:
      text = AnsiString("SELECT EmailList.* ") + ", Folders.Name, FlagMarkers.Name, EmailBody.Body " +
             " FROM EmailList " + " LEFT JOIN FlagMarkers  ON (EmailList.FlagId=FlagMarkers.id) " +
             " LEFT JOIN Folders  ON (EmailList.FolderId=Folders.id) " +
             " LEFT JOIN EmailBody ON (EmailList.BodyId=EmailBody.id) " + "WHERE " + "(EmailList.FolderId<>" + Q +
             Num(DeletedFolderId) + Q + ") " + "AND " + "(EmailList.FolderId<>" + Q + Num(JunkFolderId) + Q + ") ";
      break;
    case 1502:
      text = AnsiString("SELECT Resources.* ") +
             ", ResourceTypes.Name, Folders.Name, FlagMarkers.Name, ResourceCategories.Name " + " FROM Resources " +
             " LEFT JOIN FlagMarkers  ON (Resources.flag1=FlagMarkers.id) " +
             " LEFT JOIN Folders  ON (Resources.FolderId=Folders.id) " +
             " LEFT JOIN ResourceTypes  ON (Resources.GenericType=ResourceTypes.id) " +
             " LEFT JOIN ResourceCategories  ON (Resources.GenericCategory=ResourceCategories.id) ";
      break;
    case 1750:
      text = AnsiString("SELECT FinanceTrans.*") + ", Folders.Name, FlagMarkers.Name " + " FROM FinanceTrans " +
             " LEFT JOIN FlagMarkers  ON (FinanceTrans.flag01=FlagMarkers.id) " +
             " LEFT JOIN Folders  ON (FinanceTrans.FolderId=Folders.id) ";
      break;
    default:
      return AnsiString();
  }
  if (Value != nullptr) {
    if (Code == 102 || Code == 202)
      text += " AND Folders.id = " + *Value + " ";
    else if (Code == 1400)
      text += " AND EmailList.id = " + *Value + " ";
    else
      text += " WHERE " + TableNameOfCode(Code) + ".id = " + *Value + " ";
  }
  return text;
}

}  // namespace

AnsiString FullTextSelectText(Integer Code, Integer RecordId, Integer DeletedFolderId, Integer JunkFolderId) {
  if (RecordId < 0) return FullTextSelectWith(Code, nullptr, DeletedFolderId, JunkFolderId);
  const AnsiString value = Q + Num(RecordId) + Q;
  return FullTextSelectWith(Code, &value, DeletedFolderId, JunkFolderId);
}

AnsiString FullTextSelectOneText(Integer Code, Integer DeletedFolderId, Integer JunkFolderId) {
  const AnsiString value = ":rid";
  return FullTextSelectWith(Code, &value, DeletedFolderId, JunkFolderId);
}

AnsiString PostingTableScript(Integer Length) {
  const AnsiString n = Num(Length);
  const AnsiString name = "FTBase_" + n;
  return "CREATE TABLE " + name + " (" + "OwnerTableid SIGNEDINT32," + "OwnerRecId SIGNEDINT32," +
         "WordId SIGNEDINT32," + "WrdPosition SIGNEDINT32 " + ");" + "CREATE INDEX ByRec" + n + " ON " + name +
         " (OwnerRecId);" + "CREATE INDEX ByTableRecWord" + n + " ON " + name + " (OwnerTableid,OwnerRecId,WordId);" +
         "CREATE INDEX ByWordId" + n + " ON " + name + " (WordId);";
}

AnsiString LexiconTableScript() {
  return "CREATE TABLE FTLexicon (WordText WIDECHAR (40),id  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 "
         "NOMINVALUE NOMAXVALUE NOCYCLED),PRIMARY KEY PrimaryKey (id));CREATE UNIQUE INDEX @id ON FTLexicon "
         "(id);CREATE INDEX ByWordText ON FTLexicon (WordText);";
}

AnsiString DeletePostingsScript(std::optional<Integer> TableCode, std::optional<Integer> RecordId) {
  AnsiString script;
  for (Integer length = ShortestPosted; length <= LongestPosted; ++length) {
    const AnsiString name = "FTBase_" + Num(length);
    if (!TableCode && !RecordId)
      script += "DELETE FROM " + name + "; ";
    else if (!RecordId)
      script += "DELETE FROM " + name + " WHERE (OwnerTableid=" + Q + Num(*TableCode) + Q + ") ; ";
    else if (!TableCode)
      script += "DELETE FROM " + name + " WHERE (OwnerRecId=" + Q + Num(*RecordId) + Q + "); ";
    else
      script += "DELETE FROM " + name + " WHERE (OwnerTableid=" + Q + Num(*TableCode) + Q + ") AND (OwnerRecId=" + Q +
                Num(*RecordId) + Q + "); ";
  }
  return script;
}

WideString DateTimeToStampText(TDateTime Value) {
  Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(Value, year, month, day);
  DecodeTime(Value, hour, minute, second, msec);
  return PaddedNumber(day, 2) + u"-" + PaddedNumber(month, 2) + u"-" + PaddedNumber(year, 4) + u" " +
         PaddedNumber(hour, 2) + u":" + PaddedNumber(minute, 2) + u":" + PaddedNumber(second, 2);
}

TDateTime StampTextToDateTime(const WideString& Text) {
  const size_t blank = Text.find(u' ');
  if (blank == WideString::npos || Text.size() < 10) return 0;
  Word day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (!ParseDigits(Text, 0, 2, day) || Text[2] != u'-' || !ParseDigits(Text, 3, 2, month) || Text[5] != u'-' ||
      !ParseDigits(Text, 6, 4, year))
    return 0;
  const size_t t = blank + 1;
  if (!ParseDigits(Text, t, 2, hour) || Text.size() < t + 8 || Text[t + 2] != u':' ||
      !ParseDigits(Text, t + 3, 2, minute) || Text[t + 5] != u':' || !ParseDigits(Text, t + 6, 2, second))
    return 0;
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time)) return 0;
  return date + time;
}

WideString LexiconWordKey(const WideString& Word) {
  WideString key = Word;
  for (char16_t& c : key)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return key;
}

void CutIntoWords(const WideString& Text, std::vector<WideString>& Words) {
  // The keys of the words held, so that a long text is cut in one walk
  // instead of comparing each word with every word before it.
  std::unordered_set<WideString> keys;
  keys.reserve(Words.size() * 2);
  for (const WideString& held : Words) keys.insert(LexiconWordKey(held));
  auto add = [&](size_t Start, size_t End) {
    if (End <= Start) return;
    // Word units are all above 32, so the word needs no trimming.
    WideString word = Text.substr(Start, End - Start);
    if (keys.insert(LexiconWordKey(word)).second) Words.push_back(std::move(word));
  };
  size_t start = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (!IsWordUnit(Text[i])) {
      add(start, i);
      start = i + 1;
    }
  }
  add(start, Text.size());
}

WideString TTextOnlyBodyReader::PlainText(const AnsiString& Body) {
  if (Body.rfind("{\\rtf", 0) == 0 || LooksLikeRvf(Body) || !IsValidUtf8(Body)) return WideString();
  if (Body.find('\0') != AnsiString::npos) return WideString();
  return UTF8Decode(Body);
}

WideString MessageBodyText(const AnsiString& RawMessage) {
  if (RawMessage.size() <= 10) return WideString();
  try {
    TIdMessage message;
    message.NoDecode = false;
    message.LoadFromBytes(RawMessage);
    // Each text taken replaces the one taken before.
    WideString body;
    bool haveHtml = false;
    bool havePlain = false;
    for (Integer i = 0; i < message.MessageParts.Count(); ++i) {
      if (haveHtml && havePlain) break;
      TIdMessagePart* part = message.MessageParts[i];
      if (part->PartType() != mptText || part->IsMultipartContainer()) continue;
      const auto* textPart = static_cast<TIdText*>(part);
      const WideString text = LinesToWide(textPart->Body, part->CharSet);
      const bool startsAsHtml = WideLowerCase(text.substr(0, 23)) == u"content-type: text/html";
      if (ContainsText(part->ContentType, "text/html") || (!haveHtml && startsAsHtml)) {
        body = text;
        RemoveAll(body, u"Content-Type: text/html; charset=\"us-ascii");
        RemoveAll(body, u"Content-Transfer-Encoding: 8bit");
        haveHtml = true;
      } else if (!ContainsText(part->ContentType, "text/plain")) {
        const bool looksHtml = ContainsText(text, u"type: text/html") || ContainsText(text, u"<!DOCTYPE HTML") ||
                               (ContainsText(text, u"<html>") && ContainsText(text, u"</html>")) ||
                               ContainsText(message.ContentType, "text/html");
        if (looksHtml && !text.empty()) {
          body = text;
          haveHtml = true;
        }
      } else if (!text.empty()) {
        body = text;
        havePlain = true;
      }
    }
    if (!haveHtml && !havePlain) body = LinesToWide(message.Body, message.CharSet);
    body += u" " + message.Subject;
    body += u" " + AddressText(message.From.Text());
    body += u" " + AddressText(message.Recipients.EMailAddresses());
    body += u" " + AddressText(message.CCList.EMailAddresses());
    body += u" " + AddressText(message.BccList.EMailAddresses());
    return HTMLToPlainText(body);
  } catch (const std::exception&) {
    return WideString();
  }
}

// ---- the index ----------------------------------------------------------------------

struct TFullTextIndex::TRecordSelect {
  AnsiString Text;
  std::unique_ptr<TPlixDBQuery> Query;
};

TFullTextIndex::TFullTextIndex(Tdm& Dm) : FDm(Dm), FDatabase(&Dm.PlxFT()), FLexicon(&Dm.FTLexicon()) {}

TFullTextIndex::~TFullTextIndex() {
  DropSaveWriter();
  if (FWatchingDisconnect)
    if (TZDRDatabase* engine = FDatabase->EngineDatabase()) engine->BeforeDisconnect = FChainedBeforeDisconnect;
  if (FWatchingMainDisconnect)
    if (TZDRDatabase* engine = FDm.VxOrg().EngineDatabase()) engine->BeforeDisconnect = FChainedMainBeforeDisconnect;
  FLexicon->SetActive(false);
  if (FDatabase->GetConnected()) FDatabase->SetConnected(false);
}

void TFullTextIndex::Install() {
  FDm.Hooks.OpenFullTextIndex = [this] { OpenFullTextIndex(); };
  FDm.Hooks.FullTextIndexDatabase = [this] { return FDatabase; };
  FDm.Hooks.SetFullTextLexiconActive = [this](bool Active) { SetLexiconActive(Active); };
  FDm.Hooks.RebuildFullTextIndex = [this] { RebuildFullTextIndex(); };
  FDm.Hooks.UpdateFullTextIndex = [this] { UpdateFullTextIndex(); };
  FDm.Hooks.MarkTableChanged = [this](const AnsiString& TableName, TDateTime When) {
    MarkTableChanged(TableName, When);
  };
  FDm.Hooks.IndexRecordText = [this](const AnsiString& TableName, Integer RecordId, bool Existing) {
    IndexRecordText(TableName, RecordId, Existing);
  };
  FDm.Hooks.DeleteRecordPostings = [this](const AnsiString& TableName, Integer RecordId) {
    const Integer code = FullTextTableCode(TableName);
    if (code != 0 && FDm.VxOrg().GetConnected() && Connected()) DeletePostings(code, RecordId);
  };
}

bool TFullTextIndex::Connected() const { return FDatabase->GetConnected(); }

void TFullTextIndex::SetLexiconActive(bool Active) {
  if (!Active) {
    // The index database is about to close.
    DropSaveWriter();
    FLexicon->SetActive(false);
    return;
  }
  if (!Connected()) return;
  FLexicon->CreateEngineTable();
  FLexicon->SetActive(true);
}

void TFullTextIndex::ShowError(const WideString& Text) const {
  if (FDm.Dialogs) FDm.Dialogs->ShowMessage(TDataModuleMessage::Error, Text);
}

namespace {

void CreateMissingTables(TPlixDB& Db) {
  auto run = [&](const AnsiString& Script) {
    TPlixDBQuery query(&Db);
    query.SetDatabaseName(Db.DatabaseName());
    query.GetSQL().SetText(AnsiToWide(Script));
    query.ExecSQL();
  };
  for (Integer length = ShortestPosted; length <= LongestPosted; ++length)
    if (!Db.TableExists("FTBase_" + Num(length))) run(PostingTableScript(length));
  if (!Db.TableExists("FTLexicon")) run(LexiconTableScript());
}

}  // namespace

bool TFullTextIndex::OpenFullTextIndex() {
  TPlixDB& main = FDm.VxOrg();
  if (!main.GetConnected() || !main.IsEmbedded() || Connected()) return Connected();
  if (FDatabase->EngineDatabase() == nullptr) FDatabase->OpenEmbedded("PlxFT");
  WatchDisconnect();
  DropSaveWriter();
  FLexicon->SetActive(false);
  FDatabase->SetConnected(false);
  const std::filesystem::path mainFile(main.GetDatabaseFileName());
  const AnsiString fileName = std::filesystem::path(mainFile).replace_extension(".vxmsi").string();
  FDatabase->SetDatabaseFileName(fileName);
  if (!std::filesystem::exists(fileName)) {
    try {
      FDatabase->EngineDatabase()->CreateDatabase();
    } catch (const std::exception&) {
      ShowError(u"Unable to create a new full search index file.");
      FDatabase->SetDatabaseFileName(AnsiString());
      return false;
    }
  }
  try {
    FDatabase->SetConnected(true);
  } catch (const std::exception&) {
    ShowError(u"Unable to connect to full text index file.");
    return false;
  }
  if (Connected()) {
    CreateMissingTables(*FDatabase);
    SetLexiconActive(true);
  }
  return Connected();
}

void TFullTextIndex::CreateIndexFile(const AnsiString& FileName) {
  TPlixDB db("PlxFTTemplate");
  db.OpenEmbedded(db.DatabaseName());
  db.SetDatabaseFileName(FileName);
  db.EngineDatabase()->CreateDatabase();
  db.SetConnected(true);
  CreateMissingTables(db);
  db.SetConnected(false);
}

TFullTextProgressWindow* TFullTextIndex::Progress() {
  if (FProgress && !FProgress->Visible()) FProgress.reset();
  return FProgress.get();
}

void TFullTextIndex::RunIndexScript(const AnsiString& Text) {
  TPlixDBQuery query(FDatabase);
  query.SetDatabaseName(FDatabase->DatabaseName());
  query.GetSQL().SetText(AnsiToWide(Text));
  query.ExecSQL();
}

void TFullTextIndex::DeletePostings(std::optional<Integer> TableCode, std::optional<Integer> RecordId) {
  if (!Connected()) return;
  RunIndexScript(DeletePostingsScript(TableCode, RecordId));
}

Integer TFullTextIndex::GetLexiconWordId(const WideString& Word) {
  const auto length = static_cast<Integer>(Word.size());
  if (length < ShortestPosted || length > LongestLexiconWord) return -1;
  if (!Connected()) return -1;
  if (!FLexicon->GetActive()) SetLexiconActive(true);
  const WideString key = LexiconWordKey(Word);
  if (FLexicon->Locate("WordText", Variant(key), {})) return FLexicon->GetInteger("id");
  FLexicon->Append();
  FLexicon->SetWideString("WordText", key);
  FLexicon->Post();
  return FLexicon->GetInteger("id");
}

Integer TFullTextIndex::AddWordPosting(Integer TableCode, Integer RecordId, Integer Position, const WideString& Word) {
  const auto length = static_cast<Integer>(Word.size());
  if (length < ShortestPosted || length > LongestPosted) return -1;
  const Integer wordId = GetLexiconWordId(Word);
  if (wordId < 0) return -1;
  RunIndexScript("INSERT INTO " + AnsiString("FTBase_") + Num(length) +
                 " (OwnerTableid, OwnerRecId, WordId, WrdPosition) VALUES (" + Num(TableCode) + "," + Num(RecordId) +
                 "," + Num(wordId) + "," + Num(Position) + "); ");
  return wordId;
}

// ---- stamps ----

void TFullTextIndex::WriteStamp(const char* Kind, const AnsiString& TableName, TDateTime When) {
  const AnsiString word = FullTextSectionWord(TableName);
  if (!word.empty()) FDm.WriteProtectedValue(AnsiToWide(Kind + word), DateTimeToStampText(When));
}

TDateTime TFullTextIndex::ReadStamp(const char* Kind, const AnsiString& TableName) {
  const AnsiString word = FullTextSectionWord(TableName);
  return word.empty() ? 0 : StampTextToDateTime(FDm.ReadProtectedValue(1, AnsiToWide(Kind + word)));
}

void TFullTextIndex::MarkTableChanged(const AnsiString& TableName, TDateTime When) {
  WriteStamp("LastChange", TableName, When);
}

void TFullTextIndex::MarkTableIndexed(const AnsiString& TableName, TDateTime When) {
  WriteStamp("LastIndex", TableName, When);
}

TDateTime TFullTextIndex::TableChanged(const AnsiString& TableName) { return ReadStamp("LastChange", TableName); }

TDateTime TFullTextIndex::TableIndexed(const AnsiString& TableName) { return ReadStamp("LastIndex", TableName); }

// ---- the passes ----

void TFullTextIndex::RebuildFullTextIndex() { RunPass(true); }

void TFullTextIndex::UpdateFullTextIndex() { RunPass(false); }

void TFullTextIndex::RunPass(bool Force) {
  if (!FDm.VxOrg().GetConnected() || !Connected()) return;
  if (!Progress() && ProgressFactory) FProgress = ProgressFactory();
  if (!FProgress) return;
  FProgress->ShowIndexProgress(-1, u"All Tables", static_cast<Integer>(std::size(Sections)), true, -1, -1, 0);
  Integer step = 0;
  for (const TSection& section : Sections) {
    ++step;
    if (TFullTextProgressWindow* window = Progress())
      window->UpdateIndexProgress(section.Icon, section.Text, step, -1, -1, -1);
    IndexTableText(section.Table, -1, Force);
  }
  if (TFullTextProgressWindow* window = Progress()) window->CloseIndexProgress();
  FProgress.reset();
}

void TFullTextIndex::IndexTableText(const AnsiString& TableName, Integer RecordId, bool Force) {
  if (Progress() == nullptr) return;
  if (FullTextTableCode(TableName) == 0) return;
  IndexRecordText(TableName, RecordId, Force);
}

void TFullTextIndex::ShowText(const WideString& Text, Integer RecordPosition, Integer RecordCount) {
  if (TFullTextProgressWindow* window = Progress())
    window->UpdateIndexProgress(-1, Text, -1, RecordCount, -1, RecordPosition);
}

Integer TFullTextIndex::FolderIdOfType(Integer FolderType, Integer Remembered) {
  return Remembered != 0 ? Remembered : FDm.GetTopFolderId(FolderType);
}

WideString TFullTextIndex::DocumentBodyText(const AnsiString& Body) {
  if (Body.size() <= 10) return WideString();
  try {
    if (Body[0] == '<') return HTMLToPlainText(AnsiToWide(Body));
    if (!FRichText)
      FRichText = RichTextReaderFactory ? RichTextReaderFactory() : std::make_unique<TTextOnlyBodyReader>();
    return FRichText ? FRichText->PlainText(Body) : WideString();
  } catch (const std::exception&) {
    return WideString();
  }
}

void TFullTextIndex::CollectRowWords(TPlixDBQuery& Query, std::vector<WideString>& Words) {
  TZDRAdvFieldDefs* defs = Query.GetFieldDefs();
  TFields* fields = Query.GetFields();
  if (defs == nullptr || fields == nullptr) return;
  const Integer count = Query.GetFieldCount();
  for (Integer i = 0; i < count && i < defs->GetCount(); ++i) {
    TField* field = (*fields)[i];
    WideString text;
    try {
      if (field->IsNull()) continue;
      const TZDRAdvFieldDef* def = defs->GetItem(i);
      switch (def->FieldType) {
        case aftChar:
        case aftVarchar:
          text = AnsiToWide(field->AsString());
          break;
        case aftWideChar:
        case aftWideVarchar:
          text = VarToWideStr(field->AsVariant());
          break;
        case aftMemo:
          text = HTMLToPlainText(AnsiToWide(field->AsString()));
          break;
        case aftWideMemo:
          text = HTMLToPlainText(VarToWideStr(field->AsVariant()));
          break;
        case aftBLOB: {
          const WideString& name = def->Name;
          if (WideCompareText(name, u"DocumentBody") == 0)
            text = DocumentBodyText(field->AsString());
          else if (WideCompareText(name, u"Body") == 0)
            text = MessageBodyText(field->AsString());
          break;
        }
        default:
          break;
      }
    } catch (const std::exception&) {
      // A column that cannot be read gives no text; the row's other
      // columns are still indexed.
      text.clear();
    }
    CutIntoWords(text, Words);
  }
}

// ---- the writes of a pass ----

// The writes of one pass into the index database. The posting INSERTs are
// prepared once per word length and take their values as parameters; the
// lexicon ids of the words met in the pass are kept, so that the lexicon is
// searched once per distinct word; and the records go in transactions of
// RecordsPerTransaction records, one flush each. Inside a transaction that
// the caller opened, the writer opens and commits none of its own.
namespace {

// A statement run many times with new values: prepared on the engine, so
// that every run replays the statement parsed once. KeepTableOpen: an
// INSERT keeps its table open from run to run (for a writer that is the
// table's only user while the statement lives).
std::unique_ptr<TPlixDBQuery> PreparedStatement(TPlixDB& Database, const AnsiString& Text,
                                                bool KeepTableOpen = false) {
  auto query = std::make_unique<TPlixDBQuery>(&Database);
  query->SetDatabaseName(Database.DatabaseName());
  query->GetSQL().SetText(AnsiToWide(Text));
  if (TZDRQuery* engine = query->EngineQuery()) {
    engine->SetKeepTablesOpen(KeepTableOpen);
    engine->Prepare();
  }
  return query;
}

}  // namespace

class TFullTextIndex::TPassWriter {
public:
  explicit TPassWriter(TFullTextIndex& Index)
      : FIndex(Index), FEngine(Engine()), FSession(FEngine != nullptr ? FEngine->EngineSession() : nullptr),
        FConnection(Index.FConnection) {}
  ~TPassWriter() {
    // An exception ends the pass: the records of the open transaction are
    // not written, and their index times were not either.
    RollBack();
  }
  TPassWriter(const TPassWriter&) = delete;
  TPassWriter& operator=(const TPassWriter&) = delete;

  // The table whose records are written next.
  void SetTable(Integer Code) { FCode = Code; }
  // Whether the statements were prepared on the connection of the index
  // database that is open now: a kept writer of an earlier connection
  // would write through tables and a session that are gone.
  bool OnOpenConnection() const {
    return FIndex.Connected() && Engine() == FEngine && FEngine->EngineSession() == FSession &&
           FIndex.FConnection == FConnection;
  }
  // Bounded: a kept writer forgets the word ids once it holds this many.
  size_t KnownWords() const noexcept { return FWordIds.size(); }
  void ForgetWords() { FWordIds.clear(); }

  // Before a record's first write.
  void BeginRecord() {
    if (FOwnTransaction) return;
    if (Engine()->InTransaction()) {
      // The caller's transaction may still be rolled back: ids learnt in
      // it are forgotten at the end of the save (ForgetWordsOfCallers).
      FInCallersTransaction = true;
      return;
    }
    Engine()->StartTransaction();
    FOwnTransaction = true;
  }
  // The record's old postings, in its transaction: the batch's thirty
  // DELETEs, prepared once, with the table code and record id bound as
  // numbers so that the search goes through the posting tables' indexes.
  void ClearRecord(Integer RecordId) {
    BeginRecord();
    for (Integer length = ShortestPosted; length <= LongestPosted; ++length) {
      std::unique_ptr<TPlixDBQuery>& slot = FDeletes[static_cast<size_t>(length)];
      if (!slot)
        slot = Statement("DELETE FROM FTBase_" + Num(length) + " WHERE (OwnerTableid=:t) AND (OwnerRecId=:r)");
      slot->ParamByName("t")->SetAsInteger(FCode);
      slot->ParamByName("r")->SetAsInteger(RecordId);
      slot->ExecSQL();
    }
  }
  void Post(Integer RecordId, Integer Position, const WideString& Word) {
    const auto length = static_cast<Integer>(Word.size());
    if (length < ShortestPosted || length > LongestPosted) return;
    const Integer wordId = WordId(Word);
    if (wordId < 0) return;
    TPlixDBQuery& insert = Insert(length);
    insert.ParamByName("t")->SetAsInteger(FCode);
    insert.ParamByName("r")->SetAsInteger(RecordId);
    insert.ParamByName("w")->SetAsInteger(wordId);
    insert.ParamByName("p")->SetAsInteger(Position);
    insert.ExecSQL();
  }
  // After a record's last write: the transaction is committed once it holds
  // enough records.
  void EndRecord() {
    if (++FRecords >= std::max<Integer>(1, FIndex.RecordsPerTransaction)) Commit();
  }
  void Commit() {
    FRecords = 0;
    if (!FOwnTransaction) return;
    FOwnTransaction = false;
    try {
      Engine()->Commit(true);
    } catch (...) {
      // Words appended in the transaction may not have reached the lexicon.
      FWordIds.clear();
      throw;
    }
  }
  // After a save: ids learnt inside a transaction the caller owns are not
  // kept, since the caller may still undo the lexicon rows they name.
  void ForgetWordsOfCallers() {
    if (!FInCallersTransaction) return;
    FInCallersTransaction = false;
    FWordIds.clear();
  }
  // The open transaction's writes undone (a save that failed half-way).
  void RollBack() noexcept {
    FRecords = 0;
    if (!FOwnTransaction) return;
    FOwnTransaction = false;
    // The words appended in the transaction go with it.
    FWordIds.clear();
    try {
      if (Engine() != nullptr && Engine()->InTransaction()) Engine()->Rollback();
    } catch (const std::exception&) {
      // The transaction is gone with its connection.
    }
  }

private:
  TZDRDatabase* Engine() const { return FIndex.FDatabase->EngineDatabase(); }

  Integer WordId(const WideString& Word) {
    WideString key = LexiconWordKey(Word);
    if (const auto found = FWordIds.find(key); found != FWordIds.end()) return found->second;
    const Integer id = FIndex.GetLexiconWordId(Word);
    // A word the lexicon refused is asked again next time.
    if (id >= 0) FWordIds.emplace(std::move(key), id);
    return id;
  }

  std::unique_ptr<TPlixDBQuery> Statement(const AnsiString& Text, bool KeepTableOpen = false) const {
    return PreparedStatement(*FIndex.FDatabase, Text, KeepTableOpen);
  }

  TPlixDBQuery& Insert(Integer Length) {
    std::unique_ptr<TPlixDBQuery>& slot = FInserts[static_cast<size_t>(Length)];
    // The table stays open from one posting to the next; the engine reads
    // its state again at every write, so another session's commits are
    // seen, and it cannot be dropped or changed while it is open.
    if (!slot)
      slot = Statement("INSERT INTO FTBase_" + Num(Length) +
                           " (OwnerTableid, OwnerRecId, WordId, WrdPosition) VALUES (:t,:r,:w,:p)",
                       true);
    return *slot;
  }

  TFullTextIndex& FIndex;
  TZDRDatabase* const FEngine;
  TZDRLocalSession* const FSession;
  const std::uint64_t FConnection;
  Integer FCode = 0;
  bool FOwnTransaction = false;
  bool FInCallersTransaction = false;
  Integer FRecords = 0;
  // Lexicon ids are never changed nor reused: a row is only ever appended,
  // so an id known once stays right for the connection.
  std::unordered_map<WideString, Integer> FWordIds;
  std::unique_ptr<TPlixDBQuery> FInserts[LongestPosted + 1];
  std::unique_ptr<TPlixDBQuery> FDeletes[LongestPosted + 1];
};

TFullTextIndex::TPassWriter& TFullTextIndex::SaveWriter() {
  if (FSaveWriter && !FSaveWriter->OnOpenConnection()) DropSaveWriter();
  // The word ids are a cache: past this many a save starts afresh.
  constexpr size_t MostKeptWords = 100000;
  if (FSaveWriter && FSaveWriter->KnownWords() > MostKeptWords) FSaveWriter->ForgetWords();
  if (!FSaveWriter) FSaveWriter = std::make_unique<TPassWriter>(*this);
  return *FSaveWriter;
}

void TFullTextIndex::DropSaveWriter() noexcept {
  std::unique_ptr<TPassWriter> writer = std::move(FSaveWriter);
  // Its destructor undoes a transaction it left open; its statements free
  // their tables.
  try {
    writer.reset();
  } catch (...) {
  }
  DropRecordSelects();
}

void TFullTextIndex::DropRecordSelects() noexcept {
  std::vector<TRecordSelect> selects = std::move(FRecordSelects);
  FRecordSelects.clear();
  for (TRecordSelect& select : selects) {
    try {
      select.Query.reset();
    } catch (...) {
    }
  }
}

TPlixDBQuery& TFullTextIndex::RecordSelect(Integer Code) {
  return KeptMainStatement(FullTextSelectOneText(Code, FDeletedFolderId, FJunkFolderId));
}

TPlixDBQuery& TFullTextIndex::KeptMainStatement(const AnsiString& Text) {
  TPlixDB& main = FDm.VxOrg();
  WatchDisconnect();
  TZDRDatabase* engine = main.EngineDatabase();
  const void* session = engine != nullptr ? static_cast<const void*>(engine->EngineSession()) : nullptr;
  // Statements of an earlier connection would read through tables and a
  // session that are gone.
  if (engine != FSelectsEngine || session != FSelectsSession || FMainConnection != FSelectsConnection)
    DropRecordSelects();
  FSelectsEngine = engine;
  FSelectsSession = session;
  FSelectsConnection = FMainConnection;
  for (TRecordSelect& select : FRecordSelects)
    if (select.Text == Text) return *select.Query;
  FRecordSelects.push_back({Text, PreparedStatement(main, Text)});
  return *FRecordSelects.back().Query;
}

void TFullTextIndex::WatchDisconnect() {
  TZDRDatabase* engine = FDatabase->EngineDatabase();
  if (!FWatchingDisconnect && engine != nullptr) {
    FWatchingDisconnect = true;
    FChainedBeforeDisconnect = engine->BeforeDisconnect;
    engine->BeforeDisconnect = [this](TObject* Sender) {
      DropSaveWriter();
      ++FConnection;
      if (FChainedBeforeDisconnect) FChainedBeforeDisconnect(Sender);
    };
  }
  TZDRDatabase* main = FDm.VxOrg().EngineDatabase();
  if (!FWatchingMainDisconnect && main != nullptr) {
    FWatchingMainDisconnect = true;
    FChainedMainBeforeDisconnect = main->BeforeDisconnect;
    main->BeforeDisconnect = [this](TObject* Sender) {
      DropRecordSelects();
      ++FMainConnection;
      if (FChainedMainBeforeDisconnect) FChainedMainBeforeDisconnect(Sender);
    };
  }
}

namespace {

// A statement of the main database with its parameters, run in a
// transaction of its own unless the caller has one open.
class TMainWrites {
public:
  explicit TMainWrites(TPlixDB& Main) : FMain(Main) {
    TZDRDatabase* engine = FMain.EngineDatabase();
    FOwn = engine != nullptr && !engine->InTransaction();
    if (FOwn) engine->StartTransaction();
  }
  ~TMainWrites() {
    if (!FOwn) return;
    try {
      if (FMain.EngineDatabase()->InTransaction()) FMain.EngineDatabase()->Rollback();
    } catch (const std::exception&) {
      // The transaction is gone with its connection.
    }
  }
  TMainWrites(const TMainWrites&) = delete;
  TMainWrites& operator=(const TMainWrites&) = delete;

  TPlixDBQuery& Statement(const AnsiString& Text) {
    for (auto& [text, query] : FStatements)
      if (text == Text) return *query;
    FStatements.emplace_back(Text, PreparedStatement(FMain, Text));
    return *FStatements.back().second;
  }
  void Commit() {
    FStatements.clear();
    if (FOwn) FMain.EngineDatabase()->Commit(true);
    FOwn = false;
  }

private:
  TPlixDB& FMain;
  bool FOwn = false;
  std::vector<std::pair<AnsiString, std::unique_ptr<TPlixDBQuery>>> FStatements;
};

}  // namespace

void TFullTextIndex::MarkTableUnindexed(Integer Code, const AnsiString& TableName) {
  MarkTableChanged(TableName, Clock ? Clock() : Now());
  TMainWrites writes(FDm.VxOrg());
  auto clear = [&](const AnsiString& Text) {
    TPlixDBQuery& update = writes.Statement(Text);
    update.ParamByName("lit")->SetAsDateTime(0);
    update.ExecSQL();
  };
  const AnsiString timeTable = FullTextIndexTimeTable(TableName);
  if (Code == 102 || Code == 202) {
    clear("update " + timeTable + " set LastIndexTime = :lit where FolderType=" + Num(Code));
    if (Code == 102) clear("update DiaryProperties set LastIndexTime = :lit");
  } else {
    clear("update " + timeTable + " set LastIndexTime = :lit");
  }
  writes.Commit();
}

void TFullTextIndex::WriteIndexTimes(Integer Code, const AnsiString& TableName, const std::vector<Integer>& Ids) {
  if (Ids.empty()) return;
  TMainWrites writes(FDm.VxOrg());
  const AnsiString timeTable = FullTextIndexTimeTable(TableName);
  auto stamp = [&](const AnsiString& Text, Integer Id) {
    // A save's index time goes through the statement kept with its record
    // statement; a pass prepares its own for its run.
    TPlixDBQuery& update = Ids.size() == 1 ? KeptMainStatement(Text) : writes.Statement(Text);
    update.ParamByName("lit")->SetAsDateTime(Clock ? Clock() : Now());
    update.ParamByName("id")->SetAsInteger(Id);
    update.ExecSQL();
  };
  for (const Integer id : Ids) {
    stamp("update " + timeTable + " set LastIndexTime = :lit where id=:id", id);
    // A journal entry's index time is read from its DiaryProperties row, so
    // it is written there too.
    if (Code == 102) stamp("update DiaryProperties set LastIndexTime = :lit where DiaryId=:id", id);
  }
  writes.Commit();
}

void TFullTextIndex::IndexRecordText(const AnsiString& TableName, Integer RecordId, bool Force) {
  TPlixDB& main = FDm.VxOrg();
  if (!main.GetConnected() || !Connected() || TableName.empty()) return;
  const Integer code = FullTextTableCode(TableName);
  if (code == 0) return;
  AnsiString table;
  for (const TIndexedTable& entry : IndexedTables)
    if (entry.Code == code) table = entry.Name;

  if (!Force) {
    const TDateTime changed = TableChanged(table);
    const TDateTime indexed = TableIndexed(table);
    if (changed > 0 && indexed > 0 && changed <= indexed) return;
  }
  if (code == 1400) {
    FDeletedFolderId = FolderIdOfType(1350, FDm.FixedFolders().Deleted != 0 ? FDm.FixedFolders().Deleted : FDeletedFolderId);
    FJunkFolderId = FolderIdOfType(1360, FDm.FixedFolders().Junk != 0 ? FDm.FixedFolders().Junk : FJunkFolderId);
  }
  const AnsiString select = RecordId >= 0 ? AnsiString() : FullTextSelectText(code, -1, FDeletedFolderId, FJunkFolderId);

  if (TFullTextProgressWindow* window = Progress()) {
    window->StartBusyBar();
    if (window->StopRequested()) {
      window->StopBusyBar();
      window->Close();
      Progress();
    }
  }
  struct TPassEnd {
    TFullTextIndex& Index;
    ~TPassEnd() {
      Index.FRichText.reset();
      if (Index.FProgress) Index.FProgress->StopBusyBar();
    }
  } passEnd{*this};

  const std::optional<Integer> one = RecordId >= 0 ? std::optional<Integer>(RecordId) : std::nullopt;
  // A save writes through the kept writer; a pass over a whole table has
  // its own, and the kept one is dropped (its word ids would grow with the
  // pass's words, and its tables' statements are the pass's now).
  std::unique_ptr<TPassWriter> passWriter;
  if (!one) {
    DropSaveWriter();
    passWriter = std::make_unique<TPassWriter>(*this);
  }
  TPassWriter& writer = one ? SaveWriter() : *passWriter;
  writer.SetTable(code);
  struct TWriterEnd {
    TFullTextIndex& Index;
    TPassWriter& Writer;
    const bool Kept;
    const int Exceptions = std::uncaught_exceptions();
    ~TWriterEnd() {
      if (!Kept) return;
      // A save that failed leaves nothing of its own: its transaction is
      // undone and the writer goes, with whatever state its statements
      // were left in.
      if (std::uncaught_exceptions() > Exceptions) {
        Index.DropSaveWriter();
        return;
      }
      Writer.ForgetWordsOfCallers();
    }
  } writerEnd{*this, writer, one.has_value()};
  if (Force) {
    ShowText(u"Reseting index data...", -1, -1);
    if (one) {
      // One record's old and new postings go in one transaction.
      writer.ClearRecord(*one);
    } else {
      MarkTableUnindexed(code, table);
      DeletePostings(code, one);
    }
  }

  ShowText(u"Preparing Text Index for " + AnsiToWide(table) + u"...", -1, -1);
  // A save reads its record through the statement kept for its table, the
  // id bound; a pass runs the table's statement once.
  std::unique_ptr<TPlixDBQuery> passQuery;
  TPlixDBQuery* reader = nullptr;
  if (one) {
    reader = &RecordSelect(code);
    reader->ParamByName("rid")->SetAsInteger(*one);
  } else {
    passQuery = std::make_unique<TPlixDBQuery>(&main);
    passQuery->SetDatabaseName(main.DatabaseName());
    passQuery->GetSQL().SetText(AnsiToWide(select));
    reader = passQuery.get();
  }
  TPlixDBQuery& query = *reader;
  struct TReaderEnd {
    TPlixDBQuery* Query;
    // A kept statement is closed however the save ends (a failed save
    // drops it with the writer).
    ~TReaderEnd() {
      try {
        if (Query != nullptr) Query->Close();
      } catch (...) {
      }
    }
  } readerEnd{&query};
  query.Open();
  const Integer rows = query.GetRecordCount();
  const AnsiString modifiedColumn = FullTextModifiedColumn(table);
  const AnsiString indexTimeColumn = FullTextIndexTimeColumn(table);
  std::vector<Integer> indexed;
  std::vector<WideString> words;
  Integer i = 0;
  query.First();
  while (!query.GetEof()) {
    ++i;
    const Integer id = query.GetInteger("id");
    const TDateTime modified = query.GetDateTime(modifiedColumn);
    const TDateTime indexTime = query.GetDateTime(indexTimeColumn);
    const WideString number = u"Record " + AnsiToWide(Num(i)) + u" of " + AnsiToWide(Num(rows));
    if (!Force && modified < indexTime) {
      ShowText(number + u": Not Changed", -1, -1);
      query.Next();
      continue;
    }
    // A record indexed before (index time set, changed since) holds its old
    // postings, and one without an index time may hold those of a pass that
    // ended before its index time was written: either way they go first, in
    // the record's transaction, so that it never holds them twice. (A forced
    // pass has cleared them already.)
    if (!Force) {
      ShowText(u"Clearing old data...", -1, -1);
      writer.ClearRecord(id);
    }
    ShowText(number + u": Building Search Index", i, rows);
    words.clear();
    CollectRowWords(query, words);
    writer.BeginRecord();
    Integer position = 0;
    for (const WideString& word : words) writer.Post(id, position++, word);
    writer.EndRecord();
    // The stamp says the table is indexed only once the postings are in.
    if (one) writer.Commit();
    indexed.push_back(id);
    query.Next();
  }
  query.Close();
  readerEnd.Query = nullptr;
  writer.Commit();

  // The index times are written once the walk is over, so that no update
  // runs on a table the open statement is still reading, and after the
  // postings are in, so that a record with an index time has its postings.
  if (one) {
    if (indexed.empty()) return;
    // A save's stamp and its record's index time go in one transaction of
    // the main database: one commit instead of two.
    TMainWrites stampAndTime(main);
    MarkTableIndexed(table, Clock ? Clock() : Now());
    WriteIndexTimes(code, table, indexed);
    stampAndTime.Commit();
    return;
  }
  WriteIndexTimes(code, table, indexed);
  if (!indexed.empty()) MarkTableIndexed(table, Clock ? Clock() : Now());
}

// ---- look-ups ---------------------------------------------------------------------

namespace {

// A posting table of the index database open on one of its indexes, its
// fields found once. Its rows are read by id, from ids the index gives
// alone: the dataset's cursor never moves.
struct TPostingTable {
  TPostingTable(TPlixDB& Index, Integer Length, const char* IndexStem)
      : Table(nullptr), Length(Length), IndexName(AnsiToWide(IndexStem + Num(Length))) {
    Table.SetDatabaseName(Index.DatabaseName());
    Table.SetTableName(AnsiToWide("FTBase_" + Num(Length)));
  }
  TPostingTable(const TPostingTable&) = delete;
  TPostingTable& operator=(const TPostingTable&) = delete;
  // Open and held for the look-up under way.
  void Use() {
    if (Held && Table.Active()) return;
    if (!Table.Active()) {
      Held = false;
      Table.SetIndexName(IndexName);
      Table.Open();
      // No control shows these rows.
      Table.DisableControls();
      OwnerTable = Table.FieldByName("OwnerTableid");
      OwnerRecId = Table.FieldByName("OwnerRecId");
      WordId = Table.FieldByName("WordId");
      Position = Table.FieldByName("WrdPosition");
    }
    Table.LockTable(0);
    Held = true;
  }
  void GiveBack() noexcept {
    if (!Held) return;
    Held = false;
    try {
      if (Table.Active()) Table.UnlockTable(0);
    } catch (const std::exception&) {
      // A table that cannot give its hold back is closed, which ends it.
      try {
        Table.Close();
      } catch (const std::exception&) {
      }
    }
  }
  // The ids of the rows whose key begins with Key, in the index's order.
  void Gather(const std::vector<Variant>& Key, std::vector<TZDRRecordID>& Into) { Table.CountKey(Key, -1, &Into); }
  // Reads the row of ID into Posting; false when it is gone.
  bool Take(const TZDRRecordID& ID, TFullTextPosting& Posting) {
    if (!Table.ReadRecordByID(ID)) return false;
    Posting.OwnerTable = Field(*OwnerTable);
    Posting.OwnerRecId = Field(*OwnerRecId);
    Posting.Position = Field(*Position);
    Posting.Row = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ID.PageNo)) << 16) | ID.PageItemNo;
    return true;
  }
  // A null reads as 0, as AsInteger gives it.
  Integer Field(const TField& Of) {
    Integer value = 0;
    return Table.RecordInteger(Of, value) ? value : 0;
  }
  TZDRTable Table;
  const Integer Length;
  const WideString IndexName;
  bool Held = false;
  TField* OwnerTable = nullptr;
  TField* OwnerRecId = nullptr;
  TField* WordId = nullptr;
  TField* Position = nullptr;
};

// A walk over one word's postings: the rows' ids from the index by word,
// then the rows read one by one.
struct TWordWalk {
  TPostingTable* Postings = nullptr;
  bool InUse = false;
  std::vector<TZDRRecordID> Rows;
  std::size_t Next = 0;
};

}  // namespace

// Pages are never negative in a disk table, so they compare unsigned. A
// common word has some hundred thousand postings; three passes of 16 bits
// over their keys sort them in a fraction of a comparison sort's time.
void SortRecordIDsInRowOrder(std::vector<TZDRRecordID>& Ids) {
  if (Ids.size() < 2) return;
  // A rare word's few ids: the passes' counts would cost more than the sort.
  if (Ids.size() < 8192) {
    std::sort(Ids.begin(), Ids.end(), [](const TZDRRecordID& A, const TZDRRecordID& B) {
      return A.PageNo != B.PageNo ? static_cast<Cardinal>(A.PageNo) < static_cast<Cardinal>(B.PageNo)
                                  : A.PageItemNo < B.PageItemNo;
    });
    return;
  }
  std::vector<std::uint64_t> keys(Ids.size()), other(Ids.size());
  for (std::size_t i = 0; i < Ids.size(); ++i)
    keys[i] = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(Ids[i].PageNo)) << 16) | Ids[i].PageItemNo;
  std::vector<std::size_t> count(1u << 16);
  for (int shift = 0; shift < 48; shift += 16) {
    std::fill(count.begin(), count.end(), 0);
    for (std::uint64_t key : keys) ++count[(key >> shift) & 0xFFFF];
    std::size_t at = 0;
    for (std::size_t& c : count) at += std::exchange(c, at);
    for (std::uint64_t key : keys) other[count[(key >> shift) & 0xFFFF]++] = key;
    keys.swap(other);
  }
  for (std::size_t i = 0; i < Ids.size(); ++i) {
    Ids[i].PageNo = static_cast<Integer>(static_cast<std::uint32_t>(keys[i] >> 16));
    Ids[i].PageItemNo = static_cast<Word>(keys[i] & 0xFFFF);
  }
}

struct TFullTextLookups::TState {
  explicit TState(TPlixDB& Index) : Index(Index) {}
  TPlixDB& Index;
  std::vector<TWordWalk> Walks;
  std::unordered_map<Integer, std::unique_ptr<TPostingTable>> Words;
  std::unordered_map<Integer, std::unique_ptr<TPostingTable>> Records;
  std::vector<TZDRRecordID> Scratch;
  TPostingTable& Of(std::unordered_map<Integer, std::unique_ptr<TPostingTable>>& Tables, Integer Length,
                    const char* IndexStem) {
    std::unique_ptr<TPostingTable>& table = Tables[Length];
    if (!table) table = std::make_unique<TPostingTable>(Index, Length, IndexStem);
    table->Use();
    return *table;
  }
  TPostingTable& WordsOf(Integer Length) { return Of(Words, Length, "ByWordId"); }
  TPostingTable& RecordsOf(Integer Length) { return Of(Records, Length, "ByTableRecWord"); }
};

TFullTextLookups::TFullTextLookups(TPlixDB& Index) : F(std::make_unique<TState>(Index)) {}

TFullTextLookups::~TFullTextLookups() { Finish(); }

Integer TFullTextLookups::StartWord(Integer Length, Integer WordId) { return Start(Length, WordId, false); }

Integer TFullTextLookups::StartWordInRowOrder(Integer Length, Integer WordId) { return Start(Length, WordId, true); }

Integer TFullTextLookups::Start(Integer Length, Integer WordId, bool InRowOrder) {
  std::size_t n = 0;
  while (n < F->Walks.size() && F->Walks[n].InUse) ++n;
  if (n == F->Walks.size()) F->Walks.emplace_back();
  TWordWalk& walk = F->Walks[n];
  walk.Rows.clear();
  walk.Next = 0;
  TPostingTable& table = F->WordsOf(Length);
  walk.Postings = &table;
  table.Gather({Variant(WordId)}, walk.Rows);
  // The order a statement reads a word's rows in: page, then item, as the
  // engine sorts the ids it gathers for a condition.
  if (InRowOrder) SortRecordIDsInRowOrder(walk.Rows);
  walk.InUse = true;
  return static_cast<Integer>(n);
}

bool TFullTextLookups::Next(Integer Walk, TFullTextPosting& Posting) {
  TWordWalk& walk = F->Walks.at(static_cast<std::size_t>(Walk));
  if (!walk.InUse) return false;
  // A row gone since its id was gathered (none while the hold lasts) is
  // passed over, as a read of the view would.
  while (walk.Next < walk.Rows.size())
    if (walk.Postings->Take(walk.Rows[walk.Next++], Posting)) return true;
  return false;
}

Integer TFullTextLookups::CountWord(Integer Length, Integer WordId, Integer Limit) {
  return static_cast<Integer>(F->WordsOf(Length).Table.CountKey({Variant(WordId)}, Limit));
}

bool TFullTextLookups::Holds(Integer Length, Integer Table, Integer Record, Integer WordId) {
  return F->RecordsOf(Length).Table.CountKey({Variant(Table), Variant(Record), Variant(WordId)}, 1) > 0;
}

void TFullTextLookups::Read(Integer Length, Integer Table, Integer Record, Integer WordId,
                            std::vector<TFullTextPosting>& Into) {
  TPostingTable& postings = F->RecordsOf(Length);
  F->Scratch.clear();
  postings.Gather({Variant(Table), Variant(Record), Variant(WordId)}, F->Scratch);
  for (const TZDRRecordID& id : F->Scratch) {
    TFullTextPosting posting;
    if (postings.Take(id, posting)) Into.push_back(posting);
  }
}

void TFullTextLookups::Finish() noexcept {
  for (TWordWalk& walk : F->Walks) {
    walk.InUse = false;
    walk.Rows.clear();
  }
  for (auto& [length, table] : F->Words) table->GiveBack();
  for (auto& [length, table] : F->Records) table->GiveBack();
}
