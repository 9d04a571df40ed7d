// The CSV and mail writers, the rows the page's options choose, and the
// shared pieces of the iCalendar writer (ICalendarExport.cpp).
#include "tools/import/ExportWriters.h"

#include <algorithm>
#include <memory>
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
  reader.ForEach<AnsiString>(
      [columns](TPlixDBQuery& Row) {
        AnsiString text;
        for (Integer i = 0; i < columns; ++i) {
          if (i > 0) text += ',';
          AppendCSVQuoted(text, UTF8Encode(Row.GetFieldText(i)));
        }
        return text + "\r\n";
      },
      [&](const AnsiString& Text) {
        file.Write(Text);
        ++written;
        if (Progress) Progress(written, std::max(written, reader.Total()));
      });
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

namespace {

// The name of the N-th message file (from 1).
WideString MailExportFileName(const WideString& FileName, Integer N) {
  if (N <= 1) return FileName;
  const size_t start = ExportNameStart(FileName);
  size_t dot = FileName.rfind(u'.');
  if (dot == WideString::npos || dot < start) dot = FileName.size();
  return FileName.substr(0, dot) + u"-" + AnsiToWide(IntToStr(N)) + FileName.substr(dot);
}

}  // namespace

std::vector<WideString> MailExportFileNames(TMailExportFormat Format, const WideString& FileName, Integer Count) {
  std::vector<WideString> names;
  if (Format == TMailExportFormat::MailBox) {
    names.push_back(FileName);
    return names;
  }
  for (Integer i = 1; i <= Count; ++i) names.push_back(MailExportFileName(FileName, i));
  return names;
}

Integer ExportMailMessages(Tdm& Dm, TMailExportFormat Format, const WideString& FileName, const TExportRows& Rows,
                           const TExportProgress& Progress) {
  const WideString target = ExportWithExtension(FileName, Format == TMailExportFormat::MailBox ? u".mbx" : u".eml");
  // The list rows first (their received dates and bodies, in the chosen
  // order), then each body in turn.
  struct TListRow {
    TDateTime Received;
    Integer BodyId;
  };
  std::vector<TListRow> listed;
  Integer total = 0;
  {
    TExportRowReader reader(Dm, "EmailList", "FolderId", false, Rows);
    total = reader.Total();
    reader.ForEach<TListRow>(
        [](TPlixDBQuery& Row) { return TListRow{Row.GetDateTime("EmailRecdDate"), Row.GetInteger("BodyId")}; },
        [&listed](const TListRow& Row) { listed.push_back(Row); });
  }
  TPlixDBQuery bodies(&Dm.VxOrg());
  bodies.SetDatabaseName(Dm.VxOrg().DatabaseName());
  bodies.GetSQL().SetText(u"SELECT Body FROM EmailBody WHERE id = :id; ");
  // A mailbox is one file, renamed into place at the end. Message files
  // are each renamed as soon as written: every file is then either the old
  // one or a whole new one, and no more than one is open at a time.
  std::unique_ptr<TExportFile> box;
  if (Format == TMailExportFormat::MailBox) box = std::make_unique<TExportFile>(target);
  Integer done = 0, count = 0;
  AnsiString out;
  if (Progress) Progress(0, total);
  for (const TListRow& row : listed) {
    ++done;
    if (row.BodyId > 0) {
      bodies.Close();
      bodies.ParamByName("id")->SetAsInteger(row.BodyId);
      bodies.Open();
    }
    if (row.BodyId > 0 && !bodies.GetEof()) {
      ++count;
      if (box) {
        out = "From - " + FormatDateTime("ddd mmm dd hh:nn:ss yyyy", row.Received) + "\r\n";
        AppendMailboxMessage(out, ReadBlobBytes(bodies, "Body"));
        box->Write(out);
      } else {
        TExportFile file(MailExportFileName(target, count));
        file.Write(ReadBlobBytes(bodies, "Body"));
        file.Commit();
      }
    }
    if (Progress) Progress(done, std::max(done, total));
  }
  if (box) box->Commit();
  return count;
}
