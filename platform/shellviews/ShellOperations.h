// The file operations of the shell views, on system calls and
// std::filesystem over the paths' bytes (never through a shell): renaming
// without replacing, new folders, copies and moves that never overwrite,
// the desktop trash, and file lists on the clipboard with the cut mark.
//
// Names the views make (see README.md beside this file): "New Folder",
// "New Folder (2)", ...; a pasted name that exists gets " (copy)" before
// its extension, then " (copy 2)", ....
#pragma once

#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"

// A file operation that failed; the message names the file and gives the
// system's reason.
class EShellError : public Exception {
public:
  using Exception::Exception;
};

namespace Shell {

// Renames Path to NewName in the same folder; the new path. Refuses a name
// with "/" or NUL, "", "." or "..", and an existing name (never replacing
// it); raises EShellError with the system's message.
AnsiString RenameEntry(const AnsiString& Path, const AnsiString& NewName);
// "New Folder", else "New Folder (2)", "(3)", ... the first free in Folder.
AnsiString NewFolderName(const AnsiString& Folder);
// Makes that folder; its path.
AnsiString CreateNewFolder(const AnsiString& Folder);
// Name itself when free in Folder, else the name with " (copy)" before the
// extension, then " (copy 2)", " (copy 3)", ...
AnsiString FreeCopyName(const AnsiString& Folder, const AnsiString& Name);
// Copies (or moves) every source into Folder under a free name; the new
// paths. Checks first that Folder takes entries, so a refusal changes
// nothing; raises EShellError. A folder is not copied into itself.
std::vector<AnsiString> PasteFiles(const std::vector<AnsiString>& Sources, const AnsiString& Folder, bool Move);
// The trash folder: $XDG_DATA_HOME/Trash (default ~/.local/share/Trash).
AnsiString TrashFolder();
// Moves Path into the trash ("files/" under a free name, with its
// "info/<name>.trashinfo" giving the original path and the date); the
// trashed file's path. Raises EShellError and leaves Path when it fails.
AnsiString MoveToTrash(const AnsiString& Path);
// A path percent-encoded for a URI (bytes outside the unreserved set and
// "/" as %XX) and back.
AnsiString EncodeUriPath(const AnsiString& Path);
AnsiString DecodeUriPath(const AnsiString& Text);

// The file list on the clipboard: text/uri-list, with the cut mark of the
// desktop's file managers when Cut.
void SetClipboardFiles(const std::vector<AnsiString>& Paths, bool Cut);
// The clipboard's files (empty when none) and whether they were cut.
std::vector<AnsiString> ClipboardFiles(bool& Cut);
bool ClipboardHasFiles();

// Starts a drag of the files out of the view (text/uri-list); returns when
// the drop ended.
void DragFiles(const std::vector<AnsiString>& Paths);

}  // namespace Shell
