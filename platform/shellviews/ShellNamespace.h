// The file system as the shell views see it: folder listings on the path's
// own bytes (names are never re-encoded, so a name that is not valid UTF-8
// still lists, copies and deletes), the captions shown for them, and the
// roots of the folder tree.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

// One entry of a folder.
struct TShellEntry {
  AnsiString Name;  // the bytes of the name
  bool IsFolder = false;  // a directory, or a symbolic link to one
  bool IsLink = false;
  Int64 Size = 0;
  // Seconds since 1970 (UTC) of the last change.
  Int64 Modified = 0;
};

// Where a folder tree starts.
enum TRootFolder { rfDesktop, rfDrives };

// A root entry of the tree: a caption and the folder it stands for (every
// root here is a folder).
struct TShellRoot {
  WideString Caption;
  AnsiString Path;
};

namespace Shell {

// The entries of Folder (without "." and ".."), sorted by name in byte order;
// entries that vanish while the folder is read are skipped. Raises
// Exception with the system's message when the folder cannot be read.
std::vector<TShellEntry> ListFolder(const AnsiString& Folder);
// The entries of Folder in the directory's own order, one call each, until
// Visit returns false. Raises as ListFolder.
void EnumFolder(const AnsiString& Folder, const std::function<bool(TShellEntry&)>& Visit);
// Whether the name is hidden by the desktop's rule (a leading ".").
bool IsHiddenName(const AnsiString& Name);
// The caption of a name: its UTF-8 decoded (ill-formed bytes show U+FFFD).
WideString Caption(const AnsiString& Name);
// Folder + "/" + Name, without doubling the "/" of the file system root.
AnsiString Join(const AnsiString& Folder, const AnsiString& Name);
// The folder that holds Path ("/" for a top folder, "" for "/").
AnsiString ParentPath(const AnsiString& Path);
// The last part of Path.
AnsiString NameOf(const AnsiString& Path);
// Path without "." parts, doubled or closing "/" (not resolving links).
AnsiString NormalPath(const AnsiString& Path);
bool IsFolder(const AnsiString& Path);
bool Exists(const AnsiString& Path);
// A directory this process may create entries in.
bool IsWritableFolder(const AnsiString& Path);
// The user's home folder ($HOME, else the password database's).
AnsiString HomeFolder();
// The tree's roots: rfDesktop the home folder and "/", rfDrives "/", the
// mounted file systems of real devices (from MountsFile) and the home folder.
std::vector<TShellRoot> Roots(TRootFolder Root, const AnsiString& MountsFile = "/proc/self/mounts");
// The mount points of real devices in a mounts table's text (a source that
// starts with "/dev/"; octal escapes of blanks decoded), "/" left out.
std::vector<AnsiString> DeviceMountPoints(const AnsiString& MountsText);
// The system's message for an errno value.
AnsiString SystemMessage(int Error);

}  // namespace Shell
