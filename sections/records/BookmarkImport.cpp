/*
 * Turns the bookmarks of other browsers into one common outline and finds the place of its folders
 * in the folder tree. Three readers, for Netscape files, Opera files and a favorites folder, each
 * give lines indented by tabs: a folder's name, or a URL and title with BookmarkOutlineMark
 * between them. ParseOutlineLine takes such a line apart again. PlaceImportedFolder then picks the
 * parent for a folder from its indent and the folder placed last, reaching the tree only through
 * the callbacks it is given.
 */
#include "sections/records/BookmarkImport.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Strings.h"

namespace {

namespace bifs = std::filesystem;

// Works byte by byte and keeps the length, so a position found in the lowered text is valid in the
// original too; BiAttribute relies on this. The cast is needed because tolower is undefined for
// negative values.
AnsiString BiLower(AnsiString Text) {
  for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

AnsiString BiTrim(const AnsiString& Text) {
  size_t from = 0, to = Text.size();
  while (from < to && static_cast<unsigned char>(Text[from]) <= ' ') ++from;
  while (to > from && static_cast<unsigned char>(Text[to - 1]) <= ' ') --to;
  return Text.substr(from, to - from);
}

// Decides whether file text is kept or converted, so a single bad byte makes the whole text count
// as not UTF-8.
bool BiValidUTF8(const AnsiString& Bytes) {
  size_t i = 0;
  while (i < Bytes.size()) {
    const auto c = static_cast<unsigned char>(Bytes[i]);
    size_t more = 0;
    if (c < 0x80) more = 0;
    else if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if (c >= 0xE0 && c <= 0xEF) more = 2;
    else if (c >= 0xF0 && c <= 0xF4) more = 3;
    else return false;
    // A sequence cut off by the end of the text fails here, before the loop below could read past
    // it.
    if (more > 0 && i + more >= Bytes.size()) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(Bytes[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

void BiAppendUTF8(AnsiString& Out, unsigned long Code) {
  // Zero, surrogates and values beyond Unicode become the replacement character, so a bad
  // reference cannot put a null or broken UTF-8 into a title.
  if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) Code = 0xFFFD;
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

// The named references the format's writers use (any case) and numeric
// ones; any other "&" stays as it stands.
AnsiString BiDecodeEntities(const AnsiString& Text) {
  static const std::pair<const char*, const char*> named[] = {
      {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  AnsiString out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    if (Text[i] != '&') {
      out += Text[i++];
      continue;
    }
    const size_t semi = Text.find(';', i);
    // The limit keeps a plain "&" from being paired with a semicolon far behind it. It also leaves
    // at most 8 digits, so the largest number is 99999999 and stoul cannot overflow.
    if (semi != AnsiString::npos && semi - i <= 10) {
      const AnsiString ref = BiLower(Text.substr(i, semi - i + 1));
      bool done = false;
      for (const auto& [name, value] : named)
        if (ref == name) {
          out += value;
          done = true;
          break;
        }
      if (!done && ref.size() > 3 && ref[1] == '#') {
        const bool hex = ref[2] == 'x';
        const AnsiString digits = ref.substr(hex ? 3 : 2, ref.size() - (hex ? 4 : 3));
        if (!digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdef" : "0123456789") == AnsiString::npos) {
          BiAppendUTF8(out, std::stoul(digits, nullptr, hex ? 16 : 10));
          done = true;
        }
      }
      if (done) {
        // Continues behind the reference, so nothing is decoded twice: "&amp;lt;" gives "&lt;" and
        // not "<".
        i = semi + 1;
        continue;
      }
    }
    out += Text[i++];
  }
  return out;
}

// The characters outside angle brackets (Text) and inside them (Tags), each
// with its references decoded after the split, so that an "&lt;" of a title
// stays a character of it.
void BiSplitTags(const AnsiString& Line, AnsiString& Text, AnsiString& Tags) {
  AnsiString text, tags;
  Integer nesting = 0;
  for (char c : Line) {
    if (c == '<') {
      ++nesting;
      // The blank keeps neighbouring tags apart: "<DT><A HREF" becomes " DT A HREF".
      tags += ' ';
    } else if (c == '>') {
      // A ">" without an opening bracket is dropped and does not take the count below zero.
      if (nesting > 0) --nesting;
    } else if (nesting > 0) {
      tags += c;
    } else {
      text += c;
    }
  }
  Text = BiDecodeEntities(text);
  Tags = BiDecodeEntities(tags);
}

// The value of an attribute of the tag text: after the name (any case), the
// first "=" and blanks, a quoted value to its closing quote, or a bare one.
AnsiString BiAttribute(const AnsiString& Tags, const AnsiString& Name) {
  const size_t at = BiLower(Tags).find(BiLower(Name));
  if (at == AnsiString::npos) return AnsiString();
  size_t i = Tags.find('=', at + Name.size());
  if (i == AnsiString::npos) return AnsiString();
  ++i;
  while (i < Tags.size() && (Tags[i] == ' ' || Tags[i] == '\t')) ++i;
  if (i < Tags.size() && (Tags[i] == '"' || Tags[i] == '\'')) {
    const size_t end = Tags.find(Tags[i], i + 1);
    // Without a closing quote the value runs to the end of the tag text.
    return Tags.substr(i + 1, (end == AnsiString::npos ? Tags.size() : end) - i - 1);
  }
  size_t end = i;
  while (end < Tags.size() &&
         (std::isalnum(static_cast<unsigned char>(Tags[end])) || std::strchr("-./:\\_", Tags[end]) != nullptr))
    ++end;
  return Tags.substr(i, end - i);
}

// A name or title as an outline line can hold it: no line breaks, tabs or
// marks inside.
AnsiString BiOutlineText(const AnsiString& Text) {
  AnsiString out = Text;
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\t' || c == BookmarkOutlineMark) c = ' ';
  return out;
}

AnsiString BiBookmarkLine(Integer Indent, const AnsiString& URL, const AnsiString& Title) {
  // The indent may be negative when a file closes more lists than it opens; it then counts as 0,
  // as the cast would otherwise ask for a huge string.
  return AnsiString(static_cast<size_t>(std::max(Indent, 0)), '\t') + BiOutlineText(URL) + BookmarkOutlineMark +
         BiOutlineText(Title);
}

AnsiString BiFolderLine(Integer Indent, const AnsiString& Name) {
  return AnsiString(static_cast<size_t>(std::max(Indent, 0)), '\t') + BiOutlineText(Name);
}

// The value "URL" of the section "InternetShortcut" of a shortcut file.
AnsiString BiShortcutURL(const bifs::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  bool inSection = false;
  for (const AnsiString& raw : BookmarkTextLines(BookmarkFileTextAsUTF8(bytes.str()))) {
    const AnsiString line = BiTrim(raw);
    if (!line.empty() && line.front() == '[') {
      // Keys count only inside this section, so a "URL" line of another section is passed over.
      // The first match ends the search; a file that cannot be read gives an empty address, which
      // the caller drops.
      inSection = BiLower(line) == "[internetshortcut]";
      continue;
    }
    const size_t eq = line.find('=');
    if (inSection && eq != AnsiString::npos && BiLower(BiTrim(line.substr(0, eq))) == "url")
      return BiTrim(line.substr(eq + 1));
  }
  return AnsiString();
}

void BiWalkFavorites(const bifs::path& Folder, Integer Indent, std::vector<AnsiString>& Outline, Integer Nesting) {
  std::error_code error;
  std::vector<bifs::path> files, folders;
  // With the error code a folder that cannot be read ends the loop instead of throwing, and the
  // import goes on with the others.
  for (bifs::directory_iterator it(Folder, error), end; !error && it != end; it.increment(error)) {
    const bifs::path& p = it->path();
    const AnsiString name = p.filename().string();
    if (it->is_directory(error)) {
      if (!name.empty() && name[0] != '.') folders.push_back(p);
    } else if (BiLower(p.extension().string()) == ".url") {
      files.push_back(p);
    }
  }
  // The order of a directory listing is not specified; sorting makes the outline the same on each
  // run.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const bifs::path& f : files) {
    const AnsiString url = BiShortcutURL(f);
    if (IsImportedBookmarkURL(url))
      Outline.push_back(BiBookmarkLine(Indent, url, BookmarkFileTextAsUTF8(f.stem().string())));
  }
  // Folder links that loop back are walked no deeper than this.
  if (Nesting >= 64) return;
  for (const bifs::path& f : folders) {
    // A folder's line must come before its contents, as lines belong to the folder named last.
    Outline.push_back(BiFolderLine(Indent + 1, BookmarkFileTextAsUTF8(f.filename().string())));
    BiWalkFavorites(f, Indent + 1, Outline, Nesting + 1);
  }
}

bool BiContains(const AnsiString& Line, const char* What) { return Line.find(What) != AnsiString::npos; }

}  // namespace

bool IsImportedBookmarkURL(const AnsiString& URL) {
  const AnsiString u = BiLower(BiTrim(URL));
  return u.starts_with("http://") || u.starts_with("https://") || u.starts_with("ftp://");
}

AnsiString BookmarkFileTextAsUTF8(const AnsiString& Bytes) {
  // Plain ASCII is valid UTF-8 and passes unchanged; other text is read in the system's ANSI code
  // page.
  if (BiValidUTF8(Bytes)) return Bytes;
  return UTF8Encode(SystemAnsiToWide(Bytes));
}

// Accepts all three kinds of line break and keeps empty lines: "a\r\n\r\nb" gives "a", "" and "b".
// A break at the very end adds no further line.
std::vector<AnsiString> BookmarkTextLines(const AnsiString& Text) {
  std::vector<AnsiString> lines;
  size_t from = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r' && Text[i] != '\n') continue;
    lines.push_back(Text.substr(from, i - from));
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    from = i + 1;
  }
  if (from < Text.size()) lines.push_back(Text.substr(from));
  return lines;
}

bool NetscapeBookmarksOutline(const std::vector<AnsiString>& Lines, std::vector<AnsiString>& Outline) {
  Outline.clear();
  // A byte-order mark before the first line does not change the format.
  AnsiString first = Lines.empty() ? AnsiString() : Lines.front();
  if (first.starts_with("\xEF\xBB\xBF")) first.erase(0, 3);
  // The whole first line has to match, case included. On false the outline is empty.
  if (first != "<!DOCTYPE NETSCAPE-Bookmark-file-1>") return false;
  Outline.push_back(NetscapeImportFolder);
  // The first "<DL>" raises it to 1, so a top folder gets indent 1 and the links in its own list
  // 2. The tags are counted after the line's entry, so an entry takes the depth in force before
  // its line.
  Integer depth = 0;
  for (size_t i = 1; i < Lines.size(); ++i) {
    const AnsiString& line = Lines[i];
    if (BiContains(line, "<DT><H3")) {
      AnsiString text, tags;
      BiSplitTags(line, text, tags);
      Outline.push_back(BiFolderLine(depth, BiTrim(text)));
    } else if (BiContains(line, "<DT><A HREF")) {
      AnsiString text, tags;
      BiSplitTags(line, text, tags);
      const AnsiString url = BiAttribute(tags, "HREF");
      if (IsImportedBookmarkURL(url)) Outline.push_back(BiBookmarkLine(depth, url, BiTrim(text)));
    }
    if (BiContains(line, "<DL>")) ++depth;
    if (BiContains(line, "</DL>")) --depth;
  }
  return true;
}

bool OperaHotlistOutline(const std::vector<AnsiString>& Lines, std::vector<AnsiString>& Outline) {
  Outline.clear();
  if (Lines.empty() || Lines.front() != "Opera Hotlist version 2.0") return false;
  Outline.push_back(OperaImportFolder);
  bool inFolder = false, inURL = false;
  // "#FOLDER" raises the level before the folder's name is read, hence the level - 1 there: a
  // first folder goes from 1 to 2, its name gets indent 1, its bookmarks 2, and "-" returns to 1.
  Integer level = 1;
  AnsiString name;
  for (size_t i = 1; i < Lines.size(); ++i) {
    const AnsiString& line = Lines[i];
    const AnsiString key = BiTrim(line);
    if (BiContains(line, "#FOLDER")) {
      inFolder = true;
      inURL = false;
      ++level;
    } else if (BiContains(line, "#URL")) {
      inFolder = false;
      inURL = true;
    } else if (const size_t at = line.find("\tNAME="); at != AnsiString::npos) {
      // Holds the last name read, so an entry's name line has to precede its URL line.
      name = line.substr(0, at) + line.substr(at + 6);
      if (inFolder) Outline.push_back(BiFolderLine(level - 1, name));
    } else if (key.starts_with("URL=")) {
      // Only the entry's own "URL=" line: "DISPLAY URL=" and the like are
      // other fields of the entry.
      if (inURL) Outline.push_back(BiBookmarkLine(level, key.substr(4), name));
    } else if (line == "-") {
      --level;
    }
    // Any other line, "SHORT NAME=" among them, adds nothing.
  }
  return true;
}

std::vector<AnsiString> FavoritesOutline(const AnsiString& Folder) {
  std::vector<AnsiString> outline{FavoritesImportFolder};
  BiWalkFavorites(bifs::path(Folder), 0, outline, 0);
  return outline;
}

// Reverses BiFolderLine and BiBookmarkLine: leading tabs are the indent, and a mark makes the line
// a bookmark. The writers replace marks inside names and titles, so the first one found is the
// separator.
TOutlineLine ParseOutlineLine(const AnsiString& Line) {
  TOutlineLine result;
  size_t i = 0;
  while (i < Line.size() && Line[i] == '\t') ++i;
  result.Indent = static_cast<Integer>(i);
  const AnsiString rest = Line.substr(i);
  const size_t mark = rest.find(BookmarkOutlineMark);
  result.Bookmark = mark != AnsiString::npos;
  if (result.Bookmark) {
    result.Name = rest.substr(0, mark);
    result.Title = rest.substr(mark + 1);
  } else {
    result.Name = rest;
  }
  return result;
}

// Returns the id of the folder added, or Current when none was, so the caller always has a folder
// to go on with.
Integer PlaceImportedFolder(Integer Root, Integer Current, Integer Wanted, const AnsiString& Name,
                            const TFolderPlaces& Places) {
  Integer parent = -1;
  if (Current == Root) {
    // Directly below the root the wanted depth is not looked at: the first folder goes there in
    // any case.
    parent = Root;
  } else {
    const Integer depth = Places.Depth(Current);
    if (depth == Wanted) {
      // Same depth, so the new folder becomes a sibling of the last one; one deeper, below, makes
      // it a child.
      parent = Places.Parent(Current);
    } else if (depth == Wanted - 1) {
      parent = Current;
    } else if (depth > Wanted) {
      Integer up = Places.Parent(Current);
      // The walk ends at the root at the latest (and at a broken chain).
      for (Integer steps = 0; up > 0 && up != Root && Places.Depth(up) > Wanted && steps < 100; ++steps)
        up = Places.Parent(up);
      // From depth 3 with 1 wanted, the walk stops at the ancestor of depth 1, and the new folder
      // goes beside it, under that ancestor's parent.
      parent = up > 0 && up != Root ? Places.Parent(up) : Root;
    } else {
      // A jump of more than one level down has no parent to hang on, so no folder is added.
      return Current;
    }
  }
  if (parent <= 0) return Current;
  const Integer id = Places.Add(parent, Name);
  return id > 0 ? id : Current;
}
