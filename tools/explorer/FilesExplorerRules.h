// The files explorer's rules apart from any window: the file-type list and
// its masks (the "Show Known Files Only" filter), how an executed file is
// opened, and the file-link records' path rule.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

struct TFileTypeEntry {
  WideString Description;
  WideString Masks;  // "*.vxm;*.vx4"
};

// The window's own file types, before the open-picture dialog's filter.
extern const char16_t* const ExplorerFileTypesFilter;
// The picture formats the graphics layer reads, as the open-picture
// dialog's filter.
extern const char16_t* const ExplorerPictureFilter;
// Pairs of description and mask text separated by "|"; a trailing "|" and a
// description without masks end the list.
std::vector<TFileTypeEntry> ParseFileTypeFilter(const WideString& Filter);
// The window's list: its own types, then the picture formats.
std::vector<TFileTypeEntry> ExplorerFileTypes();

// Whether Text matches one mask ("*" any run, "?" one character), without
// case.
bool MatchesFileMask(const WideString& Text, const WideString& Mask);
// The extension of a name or path: from its last "." after the last "/",
// with the dot; "" when there is none.
WideString ExplorerFileExt(const WideString& FileName);
// The filter of the list: with KnownOnly off every entry; with it on no
// folder, and a file when its lower-case extension (with the dot) matches
// one of Current's masks split at ";" (an empty mask text takes every file;
// no current entry takes none).
bool ExplorerListsEntry(bool KnownOnly, bool IsFolder, const WideString& FileName, const TFileTypeEntry* Current);

// How an executed file opens, by its lower-case extension.
enum TExplorerLaunch { elJotlet, elDatabase, elShell };
TExplorerLaunch ExplorerLaunchOf(const WideString& FileName);
// The question before a file is handed to its application.
WideString ExplorerLaunchQuestion(const WideString& Path);

// File links: the item kind of a disk file and of a disk folder, and the
// longest path recorded (paths of 250 characters or more never are).
constexpr Integer FileLinkItemType = 60000;
constexpr Integer FolderLinkItemType = 61000;
constexpr std::size_t FileLinkPathLimit = 250;
bool FileLinkPathRecorded(const WideString& Path);
