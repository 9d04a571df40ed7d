// The CSV and mail writers, the rows the page's options choose, and the
// shared pieces of the iCalendar writer (ICalendarExport.cpp).
#include "tools/import/ExportWriters.h"

#include <algorithm>
#include <utility>

#include "datamodule/BlobBytes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "tools/import/ExportFile.h"
#include "tools/import/ExportRows.h"

namespace {

struct TExportTable {
  Integer Code;
  const char* Table;
  // Empty for a table whose rows have no folder.
  const char* FolderColumn;
};

constexpr TExportTable ExportTables[] = {
    {ExportCodeEvents, "DayViewEvents", "FolderId"}, {ExportCodeTasks, "TaskEvents", "FolderId"},
    {ExportCodeContacts, "Contacts", "Folder"},      {ExportCodeResources, "Resources", ""},
    {ExportCodeBookmarks, "Bookmarks", "FolderId"},
};

// The value enclosed in double quotes, each of its quotes doubled.
void AppendCSVQuoted(AnsiString& Line, const AnsiString& Value) {
  Line += '"';
  for (char c : Value) {
    if (c == '"') Line += '"';
    Line += c;
  }
  Line += '"';
}

// The part of the name after its folder.
size_t ExportNameStart(const WideString& FileName) {
  const size_t slash = FileName.rfind(u'/');
  return slash == WideString::npos ? 0 : slash + 1;
}

}  // namespace

// ---- CSV ---------------------------------------------------------------------

Integer ExportTableToCSV(Tdm& Dm, Integer Code, const WideString& FileName, const TExportRows& Rows,
                         const TExportProgress& Progress) {
  const auto table = std::find_if(std::begin(ExportTables), std::end(ExportTables),
                                  [Code](const TExportTable& T) { return T.Code == Code; });
  if (table == std::end(ExportTables)) return 0;
  TExportRowReader reader(Dm, table->Table, table->FolderColumn, Code == ExportCodeEvents, Rows);
  TPlixDBQuery& query = reader.Query();
  TExportFile file(FileName);
  const Integer columns = query.GetFieldCount();
  AnsiString line;
  for (Integer i = 0; i < columns; ++i) {
    if (i > 0) line += ',';
    AppendCSVQuoted(line, query.GetFieldName(i));
  }
  line += "\r\n";
  file.Write(line);
  if (Progress) Progress(0, reader.Total());
  Integer written = 0;
  while (reader.Next()) {
    line.clear();
    for (Integer i = 0; i < columns; ++i) {
      if (i > 0) line += ',';
      AppendCSVQuoted(line, UTF8Encode(query.GetFieldText(i)));
    }
    line += "\r\n";
    file.Write(line);
    ++written;
    if (Progress) Progress(written, std::max(written, reader.Total()));
  }
  file.Commit();
  return written;
}

// ---- mail --------------------------------------------------------------------

namespace {

WideString ExportWithExtension(const WideString& FileName, const WideString& Extension) {
  const size_t start = ExportNameStart(FileName);
  const size_t dot = FileName.rfind(u'.');
  if (dot == WideString::npos || dot < start) return FileName + Extension;
  return FileName.substr(0, dot) + Extension;
}

// One message as a mailbox holds it: lines that would read as a separator
// get a ">" first, and the message ends with a line end and an empty line,
// which a reader needs before the next "From " line.
void AppendMailboxMessage(AnsiString& Out, const AnsiString& Body) {
  size_t at = 0;
  while (at < Body.size()) {
    if (Body.compare(at, 5, "From ") == 0) Out += '>';
    const size_t end = Body.find('\n', at);
    const size_t next = end == AnsiString::npos ? Body.size() : end + 1;
    Out.append(Body, at, next - at);
    at = next;
  }
  if (Body.empty() || Body.back() != '\n') Out += "\r\n";
  Out += "\r\n";
}

}  // namespace

std::vector<WideString> MailExportFileNames(TMailExportFormat Format, const WideString& FileName, Integer Count) {
  std::vector<WideString> names;
  if (Format == TMailExportFormat::MailBox) {
    names.push_back(FileName);
    return names;
  }
  const size_t start = ExportNameStart(FileName);
  size_t dot = FileName.rfind(u'.');
  if (dot == WideString::npos || dot < start) dot = FileName.size();
  for (Integer i = 1; i <= Count; ++i)
    names.push_back(i == 1 ? FileName
                           : FileName.substr(0, dot) + u"-" + AnsiToWide(IntToStr(i)) + FileName.substr(dot));
  return names;
}

Integer ExportMailMessages(Tdm& Dm, TMailExportFormat Format, const WideString& FileName, const TExportRows& Rows,
                           const TExportProgress& Progress) {
  const WideString target = ExportWithExtension(FileName, Format == TMailExportFormat::MailBox ? u".mbx" : u".eml");
  // The list rows first: their received dates and bodies, in the chosen
  // order; the bodies are read one at a time.
  struct TListRow {
    TDateTime Received;
    Integer BodyId;
  };
  std::vector<TListRow> listed;
  Integer total = 0;
  {
    TExportRowReader reader(Dm, "EmailList", "FolderId", false, Rows);
    total = reader.Total();
    while (reader.Next())
      listed.push_back({reader.Query().GetDateTime("EmailRecdDate"), reader.Query().GetInteger("BodyId")});
  }
  TPlixDBQuery bodies(&Dm.VxOrg());
  bodies.SetDatabaseName(Dm.VxOrg().DatabaseName());
  bodies.GetSQL().SetText(u"SELECT Body FROM EmailBody WHERE id = :id; ");
  // The files are written when every message was read: a file already
  // renamed into place could not be taken back when a later one fails.
  std::vector<AnsiString> messages;
  std::vector<TDateTime> received;
  Integer done = 0;
  if (Progress) Progress(0, total);
  for (const TListRow& row : listed) {
    bodies.Close();
    bodies.ParamByName("id")->SetAsInteger(row.BodyId);
    bodies.Open();
    ++done;
    if (Progress) Progress(done, std::max(done, total));
    if (row.BodyId <= 0 || bodies.GetEof()) continue;
    messages.push_back(ReadBlobBytes(bodies, "Body"));
    received.push_back(row.Received);
  }
  const Integer count = static_cast<Integer>(messages.size());
  if (Format == TMailExportFormat::MailBox) {
    TExportFile file(target);
    AnsiString out;
    for (size_t i = 0; i < messages.size(); ++i) {
      out = "From - " + FormatDateTime("ddd mmm dd hh:nn:ss yyyy", received[i]) + "\r\n";
      AppendMailboxMessage(out, messages[i]);
      file.Write(out);
    }
    file.Commit();
    return count;
  }
  const std::vector<WideString> names = MailExportFileNames(Format, target, count);
  std::vector<std::unique_ptr<TExportFile>> files;
  for (size_t i = 0; i < messages.size(); ++i) {
    files.push_back(std::make_unique<TExportFile>(names[i]));
    files.back()->Write(messages[i]);
  }
  for (auto& file : files) file->Commit();
  return count;
}
