// The window-free half of the bookmark importers: the converters that turn a
// browser's bookmark file, a hotlist or a folder of ".url" shortcuts into the
// bookmark outline, the outline's reading, and the rule that places a folder
// of a given depth below the folder made before it (shared with the ".wvb"
// import).
//
// The outline is a text of UTF-8 lines: line 1 names the folder that takes
// the import; every further line is its indent in tab characters and then a
// folder name, or a bookmark: the URL, the character code 2 and the title.
// Only a line holding the code 2 is a bookmark line.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

inline constexpr char BookmarkOutlineMark = '\x02';

// The import folders' names (line 1 of each converter's outline).
inline constexpr char NetscapeImportFolder[] = "Netscape/Mozilla Bookmarks";
inline constexpr char OperaImportFolder[] = "Opera Bookmarks";
inline constexpr char FavoritesImportFolder[] = "Internet Explorer Bookmarks";

// The rejections of the converters.
inline constexpr char16_t NetscapeRejected[] = u"This doesn't appear to be a valid Netscape/Mozilla bookmarks file.";
inline constexpr char16_t OperaRejected[] = u"This doesn't appear to be a valid Opera Hotlist file.";

// The addresses the browser and shortcut imports keep: http, https and ftp,
// in any letter case, after blanks.
bool IsImportedBookmarkURL(const AnsiString& URL);

// A file's bytes as UTF-8: kept when they are UTF-8 already (as today's
// browsers write them), else read as the system's ANSI code page.
AnsiString BookmarkFileTextAsUTF8(const AnsiString& Bytes);
// The text split at LF, CR LF and CR.
std::vector<AnsiString> BookmarkTextLines(const AnsiString& Text);

// The outline of a bookmark file in the Netscape format (UTF-8 lines); false
// when its first line is not the format's.
bool NetscapeBookmarksOutline(const std::vector<AnsiString>& Lines, std::vector<AnsiString>& Outline);
// The outline of an Opera hotlist; false when its first line is not the
// format's.
bool OperaHotlistOutline(const std::vector<AnsiString>& Lines, std::vector<AnsiString>& Outline);
// The outline of a folder tree of ".url" shortcut files (files and folders
// in name order, folders whose names begin with "." left out).
std::vector<AnsiString> FavoritesOutline(const AnsiString& Folder);

// One line of the outline read back.
struct TOutlineLine {
  Integer Indent = 0;
  bool Bookmark = false;
  AnsiString Name;  // a folder's name, or a bookmark's URL
  AnsiString Title;
};
TOutlineLine ParseOutlineLine(const AnsiString& Line);

// The folders as the placing rule sees them.
struct TFolderPlaces {
  std::function<Integer(Integer Id)> Depth;
  std::function<Integer(Integer Id)> Parent;
  // The new folder's id (below 1 when none was made).
  std::function<Integer(Integer Parent, const AnsiString& Name)> Add;
};
// Makes the folder Name of depth Wanted (the top folder has depth 1) after
// the folder Current, below Root: below the root while Current is the root;
// a sibling, a child or a folder further up as the depths need; nothing when
// Wanted lies two or more below Current. The folder to go on with: the new
// one, or Current when none was made.
Integer PlaceImportedFolder(Integer Root, Integer Current, Integer Wanted, const AnsiString& Name,
                            const TFolderPlaces& Places);
