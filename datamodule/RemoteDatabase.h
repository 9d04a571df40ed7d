// Opening a database on a MySQL or MariaDB server: the remote branch of the
// data module's connect, the "Open Remote Database..." sequence around the
// connection dialog, and the database log that notes what a server refused.
#pragma once

#include "datamodule/AppFolders.h"
#include "platform/rtl/Types.h"

class Tdm;
class TDBConnectionForm;

// The main database on the server: back end 1 with DatabaseName as its
// schema, the client given the host, password, user, port and compression
// (in that order) and connected. A failed connection shows as Error
// "Unable to connect to this remote database.", an empty line and the
// client's error text, and gives false. Connected, the client selects the
// schema, the table objects read their columns (Tdm::CreateTables, which
// creates nothing on a server) and the result is true. Statements the server
// refuses later are noted in the database log.
bool ConnectRemoteDatabase(Tdm& Dm, const AnsiString& DatabaseName, const AnsiString& Host, Integer Port,
                           const AnsiString& Password, const AnsiString& UserName, bool Compress);

// What "Open Remote Database..." does once its dialog closed with OK: the
// open database is closed (false, and nothing more, when it stays open),
// "CurrentDatabaseFileName" emptied, and the open-progress window with
// "Opening Remote Database... " shown around Tdm::ConnectDatabase's remote
// branch with the dialog's values (a port that is no number is 3306), which
// connects, describes the tables and activates them.
bool OpenRemoteDatabase(Tdm& Dm, const TDBConnectionForm& Form);

// "vxDataBase.log" in the program folder.
AnsiString DatabaseLogFileName(const TAppFolders& Folders);
// Appends one line to the log: the local time as "yyyy-mm-dd, hh:nn:ss.zzz",
// a tab, the text and a line break. The file is made when missing and never
// shortened; a log that cannot be written loses the line, nothing else.
void AppendDatabaseLog(const AnsiString& FileName, const AnsiString& Text);
