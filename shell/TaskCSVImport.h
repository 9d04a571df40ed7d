// The stand-in main window's "Import Tasks from CSV..." entry: what the task
// list's "Import from File..." command does, until the tasks section window
// exists to carry it.
#pragma once

#include "platform/rtl/Types.h"

class Tdm;

// Asks for a file and imports it through the CSV import window into the
// first tasks folder; true when records were imported. Nothing happens
// without an open database, a tasks folder or a window factory.
bool ImportTasksFromCSV(Tdm& Dm);

// The folder the stand-in imports tasks into: the first folder of the tasks
// section (a "Tasks Folder" before the section's top folder); -1 when none.
Integer FirstTasksFolderId(Tdm& Dm);
