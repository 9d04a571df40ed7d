/*
 * Connects the data module to a MySQL server and appends the server's errors to a text file. The
 * dialog's values go through Tdm's connect as UTF-8 and end in the client that the database object
 * holds, so both steps work on the one database the data module owns. The order matters: the back
 * end is switched before its client is fetched, and the schema is selected before the tables are
 * described.
 */
#include "datamodule/RemoteDatabase.h"

#include <fstream>

#include "controls/uluDynaMess.h"
#include "datamodule/DBConnectionForm.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/mysql/MysqlClient.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/CommandLine.h"

bool ConnectRemoteDatabase(Tdm& Dm, const AnsiString& DatabaseName, const AnsiString& Host, Integer Port,
                           const AnsiString& Password, const AnsiString& UserName, bool Compress) {
  TPlixDB& db = Dm.VxOrg();
  // Also after a local open, whose engine database stays for the next one:
  // the main database now works on the server.
  db.OpenMySQL(DatabaseName);
  // A handler that is already set stays, so connecting again does not replace it. The lambda holds
  // Dm by reference, so the data module must outlive the handler.
  if (!db.OnServerError)
    db.OnServerError = [&Dm](const AnsiString& Text) { AppendDatabaseLog(DatabaseLogFileName(Dm.Folders()), Text); };
  TMysqlClient& client = *db.MySQLClient();
  client.SetHost(Host);
  client.SetPassword(Password);
  client.SetUser(UserName);
  client.SetPort(Port);
  client.SetCompress(Compress);
  if (!client.Connect()) {
    ShowMessageBox(mkError, u"Unable to connect to this remote database.\r\n\r\n" + UTF8Decode(client.LastError()), "");
    return false;
  }
  client.SelectDb(DatabaseName);
  if (!db.GetConnected()) return false;
  Dm.CreateTables();
  return true;
}

bool OpenRemoteDatabase(Tdm& Dm, const TDBConnectionForm& Form) {
  Dm.CloseDatabase();
  // A section window that refused to close keeps the open database, and with
  // it the name of its file.
  if (Dm.DatabaseOpen()) return false;
  if (Dm.Hooks.SetCurrentDatabaseFileName) Dm.Hooks.SetCurrentDatabaseFileName(WideString());
  Dm.ShowOpenProgress(u"Opening Remote Database... ", 78, 0);
  const bool opened = Dm.ConnectDatabase(WideString(), false, UTF8Encode(Form.cbDatabaseNames->Text()),
                                         UTF8Encode(Form.cbHosts->Text()), Form.PortNumber(), 0,
                                         UTF8Encode(Form.edPassword->Text()), UTF8Encode(Form.edUsername->Text()),
                                         Form.cbUseCompression->Checked());
  Dm.CloseOpenProgress();
  return opened;
}

AnsiString DatabaseLogFileName(const TAppFolders& Folders) { return Folders.ProgramFolder + "vxDataBase.log"; }

void AppendDatabaseLog(const AnsiString& FileName, const AnsiString& Text) {
  // The file is opened and closed for each line. Binary mode keeps '\n' a single byte on Windows
  // too.
  std::ofstream out(FileName, std::ios::binary | std::ios::app);
  if (!out) return;
  out << FormatDateTime("yyyy-mm-dd, hh:nn:ss.zzz", Now()) << '\t' << Text << '\n';
}
