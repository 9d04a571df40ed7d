// The bookmark converters against an independent reading of the same files
// (Python's HTML parser), the outline's folder placing as a table, and the
// ".wvb" reader against files a test writer makes, with a randomized test of
// damaged files against the writer's own record of where each folder ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "platform/rtl/Strings.h"
#include "sections/records/BookmarkImport.h"
#include "sections/records/KeystrelFile.h"
#include "sections/records/WaveliskFile.h"
#include "tests/sections/records/WaveliskWriter.h"

namespace {

namespace bitfs = std::filesystem;

// Without the variable the path is relative, so the tests then depend on the directory they are
// run from.
std::string BitFixture(const std::string& Name) {
  const char* dir = std::getenv("VX_BOOKMARK_FIXTURES");
  return std::string(dir != nullptr ? dir : "fixtures") + "/" + Name;
}

// Binary mode keeps CR LF pairs and zero bytes as they are on disk. A file that can't be opened
// gives an empty string instead of an error, so a wrong fixture path shows up later as a refused
// or differing import.
std::string BitRead(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Folders in memory with the depth rule of the database: the top folder 1
// has depth 1.
struct TBitFolders {
  // Id to parent id and name. The parent 0 of the top folder has no row; it is what ends the walk
  // in Depth.
  std::map<Integer, std::pair<Integer, std::string>> Rows{{1, {0, "top"}}};
  Integer Next = 2;
  // Counts the steps from the folder up to parent 0: a child of the top folder gives 2. The limit
  // of 100 ends the walk if the parents ever form a loop, and an id without a row makes at()
  // throw.
  Integer Depth(Integer Id) const {
    Integer d = 0;
    for (Integer at = Id; at > 0 && d < 100; at = Rows.at(at).first) ++d;
    return d;
  }
  // The three callbacks hold this object's address, so it must stay alive and in place as long as
  // the returned places are used.
  TFolderPlaces Places() {
    TFolderPlaces p;
    p.Depth = [this](Integer Id) { return Depth(Id); };
    p.Parent = [this](Integer Id) { return Rows.at(Id).first; };
    // Ids are handed out in order from 2, and the new row is stored before its id is returned, so
    // Depth and Parent can be asked about it at once.
    p.Add = [this](Integer Parent, const AnsiString& Name) {
      Rows[Next] = {Parent, Name};
      return Next++;
    };
    return p;
  }
  // The names from below the top folder, joined by " > ".
  std::string Path(Integer Id) const {
    // Built from the leaf upwards, each parent put in front: for "Deep" inside "Reading" the path
    // is first "Deep", then "Reading > Deep". The top folder itself gives an empty path.
    std::string path;
    for (Integer at = Id; at > 1; at = Rows.at(at).first) path = Rows.at(at).second + (path.empty() ? "" : " > " + path);
    return path;
  }
};

// The outline as the window imports it, into the folders in memory: the
// oracle's lines ("F" path, "B" path URL title).
std::vector<std::string> BitImport(const std::vector<AnsiString>& Outline, TBitFolders& Folders) {
  std::vector<std::string> made;
  const TFolderPlaces places = Folders.Places();
  Integer current = 1;
  for (const AnsiString& text : Outline) {
    const TOutlineLine line = ParseOutlineLine(text);
    if (line.Bookmark) {
      made.push_back("B\t" + Folders.Path(current) + "\t" + line.Name + "\t" + line.Title);
    } else {
      const Integer before = current;
      // The depth wanted is the indent plus one because the top folder already has depth 1. So one
      // tab asks for depth 2, a child of the top folder, which is also where the header's folder
      // sits.
      current = PlaceImportedFolder(1, current, line.Indent + 1, line.Name, places);
      // An unchanged id means that the line made no folder, as with an indent that jumps too far.
      // No "F" line is recorded then, and later bookmarks stay in the folder before it.
      if (current != before) made.push_back("F\t" + Folders.Path(current));
    }
  }
  return made;
}

// Runs the Python script through the shell with its output sent to a temporary file, then returns
// that file's lines without their line ends, in the form BitImport makes. The random number in the
// file name keeps test runs going on side by side apart.
std::vector<std::string> BitOracle(const std::string& File) {
  const std::string out =
      (bitfs::temp_directory_path() / ("vx-bookmark-oracle-" + std::to_string(std::random_device()()))).string();
  const std::string command = "python3 '" + BitFixture("bookmark_oracle.py") + "' '" + File + "' > '" + out + "'";
  std::vector<std::string> lines;
  // A text that BitImport can't produce, so a missing Python or a failing script makes the
  // comparison fail instead of passing on two empty lists.
  if (std::system(command.c_str()) != 0) return {"<oracle failed>"};
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  bitfs::remove(out);
  return lines;
}

// Both lists are compared whole, so a folder or bookmark that is missing, extra or out of order
// fails the test, as does a differing title or path.
TEST(BookmarkImportTest, BrowserFilesGiveTheTreeTheOracleReads) {
  for (const char* name : {"firefox-esr.html", "chromium.html"}) {
    const std::string file = BitFixture(name);
    std::vector<AnsiString> outline;
    ASSERT_TRUE(NetscapeBookmarksOutline(BookmarkTextLines(BookmarkFileTextAsUTF8(BitRead(file))), outline)) << name;
    TBitFolders folders;
    EXPECT_EQ(BitImport(outline, folders), BitOracle(file)) << name;
  }
}

// The first line alone decides whether the text is accepted: another DOCTYPE and an empty list are
// both refused. The accepted sample mixes single, double and absent quotes, upper-case and
// lower-case tags, and named and numeric entities; its mailto link must leave no line at all.
TEST(BookmarkImportTest, NetscapeLinesTheirFirstLineAndTheirTexts) {
  std::vector<AnsiString> outline;
  EXPECT_FALSE(NetscapeBookmarksOutline({"<!DOCTYPE html>", "<DL><p>"}, outline));
  EXPECT_FALSE(NetscapeBookmarksOutline({}, outline));
  ASSERT_TRUE(NetscapeBookmarksOutline(
      {"<!DOCTYPE NETSCAPE-Bookmark-file-1>", "<DL><p>",
       "<DT><A HREF='https://a.example/x?y=1&amp;z=2' ADD_DATE=1>A &lt;b&gt; &#x41;</A>",
       "<dt><a href=\"https://lower.example/\">lower-case tags</a>", "<DT><A HREF=http://bare.example/p_q>bare</A>",
       "<DT><A HREF=\"mailto:a@b.example\">mail</A>", "<DT><H3>Folder &amp; more</H3>", "<DL><p>", "</DL><p>",
       "</DL>"},
      outline));
  // The literals are split after the code 2 because a hex escape takes in all hex digits that
  // follow: "\x02A" would be the single character 0x2A, and the "ba" of "bare" would be swallowed
  // too. "\x02Title" further down needs no split, as T is no hex digit.
  const std::vector<AnsiString> expected = {NetscapeImportFolder,
                                            "\thttps://a.example/x?y=1&z=2\x02" "A <b> A",
                                            "\thttp://bare.example/p_q\x02" "bare", "\tFolder & more"};
  EXPECT_EQ(outline, expected);
  // Only the code 2 makes a bookmark line: names with "www." or "://" stay
  // folders.
  EXPECT_FALSE(ParseOutlineLine("\twww.example.net archive").Bookmark);
  EXPECT_FALSE(ParseOutlineLine("http://folder").Bookmark);
  const TOutlineLine b = ParseOutlineLine("\t\thttps://x.example\x02Title");
  EXPECT_TRUE(b.Bookmark);
  EXPECT_EQ(b.Indent, 2);
  EXPECT_EQ(b.Name, "https://x.example");
  EXPECT_EQ(b.Title, "Title");
  // The lone byte E9 can't end valid UTF-8, so the text is converted. The next check gives the
  // converted form as input and expects it back unchanged, not encoded a second time.
  EXPECT_EQ(BookmarkFileTextAsUTF8("Caf\xE9"), "Caf\xC3\xA9") << "not UTF-8: the ANSI code page";
  EXPECT_EQ(BookmarkFileTextAsUTF8("Caf\xC3\xA9"), "Caf\xC3\xA9");
  for (const char* url : {"http://a", " HTTPS://b", "Ftp://c"}) EXPECT_TRUE(IsImportedBookmarkURL(url)) << url;
  for (const char* url : {"file:///etc", "javascript:x", "place:sort=8", "", "www.example.com"})
    EXPECT_FALSE(IsImportedBookmarkURL(url)) << url;
}

TEST(BookmarkImportTest, OperaHotlistsGiveTheirTree) {
  std::vector<AnsiString> outline;
  EXPECT_FALSE(OperaHotlistOutline({"Opera Hotlist version 3.0"}, outline));
  ASSERT_TRUE(OperaHotlistOutline(BookmarkTextLines(BitRead(BitFixture("opera.adr"))), outline));
  TBitFolders folders;
  const std::vector<std::string> expected = {
      "F\tOpera Bookmarks",
      "B\tOpera Bookmarks\thttp://www.opera.example/\tOpera Web",
      "F\tReading",
      // "SHORT NAME=" and "DISPLAY URL=" add nothing.
      "B\tReading\thttps://news.example/\tNews",
      "F\tReading > Deep",
      "B\tReading > Deep\tftp://deep.example/pub\tDeep one",
      // After the folder's end, in the last folder made; every URL is kept.
      "B\tReading > Deep\tgopher://after.example/\tAfter deep",
      "F\tSecond",
  };
  EXPECT_EQ(BitImport(outline, folders), expected);
}

// Each file tests one rule: the extension and the key match in any case, a BASEURL in another
// section is not taken for the URL, and a file: address, a URL outside the section, a .txt file
// and a hidden folder are left out. Titles are the file names without their extension.
TEST(BookmarkImportTest, ShortcutFoldersGiveTheImportFolderAndItsSiblings) {
  const bitfs::path root = bitfs::temp_directory_path() / ("vx-favorites-" + std::to_string(std::random_device()()));
  bitfs::remove_all(root);
  bitfs::create_directories(root / "Links" / "Deeper");
  bitfs::create_directories(root / ".hidden");
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before the folder is read.
  std::ofstream(root / "b Site.url") << "[InternetShortcut]\r\nURL=https://b.example/\r\n";
  std::ofstream(root / "a Site.URL") << "[DEFAULT]\r\nBASEURL=http://x\r\n[InternetShortcut]\r\nurl=HTTP://A.example/\r\n";
  std::ofstream(root / "local.url") << "[InternetShortcut]\r\nURL=file:///etc/passwd\r\n";
  std::ofstream(root / "no section.url") << "URL=http://nosection.example/\r\n";
  std::ofstream(root / "notes.txt") << "[InternetShortcut]\r\nURL=http://txt.example/\r\n";
  std::ofstream(root / "Links" / "ftp.url") << "[InternetShortcut]\nURL=ftp://ftp.example/\n";
  std::ofstream(root / "Links" / "Deeper" / "d.url") << "[InternetShortcut]\nURL=https://d.example/\n";
  std::ofstream(root / ".hidden" / "h.url") << "[InternetShortcut]\nURL=https://h.example/\n";
  TBitFolders folders;
  // "a Site" comes before "b Site" although it was written second, and a folder's shortcuts come
  // before its subfolders. "Links" stands beside the import folder, not in it, while "Deeper" is
  // nested in "Links".
  const std::vector<std::string> expected = {
      "F\tInternet Explorer Bookmarks",
      "B\tInternet Explorer Bookmarks\tHTTP://A.example/\ta Site",
      "B\tInternet Explorer Bookmarks\thttps://b.example/\tb Site",
      "F\tLinks",
      "B\tLinks\tftp://ftp.example/\tftp",
      "F\tLinks > Deeper",
      "B\tLinks > Deeper\thttps://d.example/\td",
  };
  EXPECT_EQ(BitImport(FavoritesOutline(root.string()), folders), expected);
  bitfs::remove_all(root);
  // A folder that doesn't exist still gives the header line, and so one empty import folder. The
  // folders in memory are fresh because the earlier import has filled the others.
  TBitFolders none;
  EXPECT_EQ(BitImport(FavoritesOutline((root / "missing").string()), none),
            std::vector<std::string>{"F\tInternet Explorer Bookmarks"});
}

TEST(BookmarkImportTest, FolderLinesArePlacedByTheirIndent) {
  struct TCase {
    // Entry i is the number of tabs before the folder named "F" and i. The names count lines and
    // not folders made, so a skipped line leaves a gap: {3, 1} gives "I" and "F1", with no "F0".
    std::vector<Integer> Indents;  // after the header line (indent 0)
    std::vector<std::string> Paths;
  };
  const TCase cases[] = {
      {{}, {"I"}},
      {{0, 1, 2, 1}, {"I", "F0", "F1", "F1 > F2", "F3"}},
      {{1, 2, 3, 2, 1}, {"I", "F0", "F0 > F1", "F0 > F1 > F2", "F0 > F3", "F4"}},
      // A jump of two makes nothing; the next line goes on from the folder
      // before it.
      {{1, 3, 2}, {"I", "F0", "F0 > F2"}},
      {{1, 2, 3, 4, 1, 2}, {"I", "F0", "F0 > F1", "F0 > F1 > F2", "F0 > F1 > F2 > F3", "F4", "F4 > F5"}},
      // Two tabs right after the header: a child of the import folder.
      {{2}, {"I", "I > F0"}},
      {{3, 1}, {"I", "F1"}},
  };
  for (const TCase& c : cases) {
    std::vector<AnsiString> outline{"I"};
    for (size_t i = 0; i < c.Indents.size(); ++i)
      outline.push_back(AnsiString(static_cast<size_t>(c.Indents[i]), '\t') + "F" + std::to_string(i));
    TBitFolders folders;
    std::vector<std::string> paths;
    // Cuts off the "F" and the tab in front of the path. The outline has no bookmark lines, so
    // each line made is a folder.
    for (const std::string& line : BitImport(outline, folders)) paths.push_back(line.substr(2));
    EXPECT_EQ(paths, c.Paths) << ::testing::PrintToString(c.Indents);
  }
}

// ---- ".wvb" files ----------------------------------------------------------------------

class TBitPrompts : public TKeystrelPrompts {
public:
  // The caption and file name of each password prompt, in order. Tests check its size as well, to
  // show that a read asked nothing or asked once.
  std::vector<std::pair<std::string, std::string>> Asked;
  std::vector<std::string> Errors;
  // False plays the user who cancels the prompt. Password is handed over in either case, so the
  // reader has to go by the returned value.
  bool Answer = true;
  std::string Password;
  bool PromptFilePassword(AnsiString& Typed, const AnsiString& Caption, const AnsiString& FileName) override {
    Asked.emplace_back(Caption, FileName);
    Typed = Password;
    return Answer;
  }
  void ShowError(const AnsiString& Message) override { Errors.push_back(Message); }
};

// Each text field gets its own prefix and each number its own value, so two columns swapped by the
// reader can't go unnoticed. The dates use quarters and halves, which a double holds exactly, and
// Flag4 is negative to show that the sign survives.
TWvwEntry BitEntry(const std::string& Tag) {
  TWvwEntry e;
  e.URL = "https://" + Tag + ".example/";
  e.Title = "Title " + Tag;
  e.Email = Tag + "@mail.example";
  e.Keywords = "kw " + Tag;
  e.User = "user " + Tag;
  e.Reference = "ref " + Tag;
  e.Password = "pw " + Tag;
  e.Other1 = "o1 " + Tag;
  e.Other2 = "o2 " + Tag;
  e.Added = 45000.25;
  e.Visited = 45001.5;
  e.Checked = 45002.75;
  e.Flag1 = 3;
  e.Rating = 80;
  e.Visits = 12;
  e.Flag4 = -4;
  e.Colour = 0x00FF00;
  e.Status = 404;
  e.Comment = "Comment of " + Tag;
  e.CommentLength = static_cast<int32_t>(e.Comment.size());
  // The length of 10 is given because the bytes contain a zero, at which a plain literal would end
  // the string.
  e.Thumbnail = std::string("\xFF\xD8\x00\x01 jpeg ", 10) + Tag;
  e.Extra1 = "skipped";
  return e;
}

TEST(BookmarkImportTest, WaveliskFilesGiveEveryColumnAndTheirLevels) {
  TWvwWriter w;
  TWvwFolder a{"Alpha", 1, {BitEntry("a1"), BitEntry("a2")}};
  // Set on the folder's last entry: with no comment or thumbnail after it, the record has to be
  // the end of the folder's data.
  a.Entries[1].RecordOnly = true;
  // A folder without entries must still come back with its level, which the count of three folders
  // and the check of folders[1] show.
  TWvwFolder b{"Beta", 2, {}};
  TWvwFolder c{"Gamma", 1, {BitEntry("c1")}};
  c.Entries[0].Comment.clear();
  c.Entries[0].CommentLength = 0;
  c.Entries[0].Thumbnail.clear();
  w.Folder(a);
  w.Folder(b);
  w.Folder(c);
  TBitPrompts prompts;
  std::vector<TWaveliskFolder> folders;
  AnsiString error;
  ASSERT_EQ(ReadWaveliskBytes(w.Bytes, "plain.wvb", folders, prompts, error), TWaveliskRead::Complete) << error;
  EXPECT_TRUE(prompts.Asked.empty()) << "an empty password field asks nothing";
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(UTF8Encode(folders[0].Name), "Alpha");
  EXPECT_EQ(folders[1].Level, 2);
  ASSERT_EQ(folders[0].Entries.size(), 2u);
  const TWaveliskEntry& e = folders[0].Entries[0];
  EXPECT_EQ(UTF8Encode(e.URL), "https://a1.example/");
  EXPECT_EQ(UTF8Encode(e.Title), "Title a1");
  EXPECT_EQ(UTF8Encode(e.Email), "a1@mail.example");
  EXPECT_EQ(UTF8Encode(e.ContactName), "kw a1");
  EXPECT_EQ(UTF8Encode(e.Username), "user a1");
  EXPECT_EQ(UTF8Encode(e.Username2), "ref a1");
  EXPECT_EQ(UTF8Encode(e.Password), "pw a1");
  EXPECT_EQ(UTF8Encode(e.Otherref1), "o1 a1");
  EXPECT_EQ(UTF8Encode(e.Otherref2), "o2 a1");
  EXPECT_DOUBLE_EQ(e.SubmitDate, 45000.25);
  EXPECT_DOUBLE_EQ(e.LastVisit, 45001.5);
  EXPECT_DOUBLE_EQ(e.LastCheck, 45002.75);
  // Compared in the reader's order of flags: flag2 is the writer's Rating, flag3 its Visits and
  // flag5 its Colour.
  EXPECT_EQ(std::vector<Integer>({e.flag1, e.flag2, e.flag3, e.flag4, e.flag5, e.Status}),
            std::vector<Integer>({3, 80, 12, -4, 0x00FF00, 404}));
  EXPECT_TRUE(e.HasComment);
  EXPECT_EQ(UTF8Encode(e.Comments), "Comment of a1");
  EXPECT_EQ(e.Thumbnail, std::string("\xFF\xD8\x00\x01 jpeg a1", 12)) << "the thumbnail's bytes unchanged";
  EXPECT_FALSE(folders[0].Entries[1].HasComment) << "a record that ends the data";
  EXPECT_FALSE(folders[2].Entries[0].HasComment);
  EXPECT_TRUE(folders[2].Entries[0].Thumbnail.empty());

  // Short strings longer than their field are cut at it; ANSI texts.
  TWvwWriter longer;
  TWvwEntry big = BitEntry("x");
  big.Keywords = std::string(64, 'k');
  big.Title = "Caf\xE9";
  big.Comment = std::string(30000, 'c');
  big.CommentLength = 30000;
  TWvwFolder f{"F", 1, {big, BitEntry("after")}};
  longer.Folder(f);
  std::string bytes = longer.Bytes;
  // The file header takes 156 bytes and the name's length byte is the 13th of the folder header,
  // so this is byte 168. Of the 200 characters claimed, the reader must take 83.
  bytes[156 + 12] = static_cast<char>(200);  // a name length beyond its 83 characters
  // Past the file header and the 136 bytes of the folder header, offset 693 in the first record is
  // the length byte of Keywords, read back as ContactName. It claims 255 where the field holds 64.
  bytes[156 + 136 + 693] = static_cast<char>(255);
  // The vector still holds the first file's three folders, so the checks on folders[0] also need
  // the reader to replace old contents, not add to them.
  ASSERT_EQ(ReadWaveliskBytes(bytes, "long.wvb", folders, prompts, error), TWaveliskRead::Complete) << error;
  EXPECT_EQ(folders[0].Name.size(), 83u);
  ASSERT_EQ(folders[0].Entries.size(), 2u);
  EXPECT_EQ(folders[0].Entries[0].ContactName.size(), 64u);
  EXPECT_EQ(UTF8Encode(folders[0].Entries[0].Title), "Caf\xC3\xA9");
  EXPECT_FALSE(folders[0].Entries[0].HasComment) << "a comment of 30,000 bytes is skipped by its length";
  EXPECT_EQ(UTF8Encode(folders[0].Entries[1].Title), "Title after");
}

// One protected file is read with the prompt cancelled, with a password that differs only in the
// case of a letter, and with the right one. Cancelling shows no error, while a wrong password
// shows one message and leaves no folders.
TEST(BookmarkImportTest, WaveliskPasswordsAndFilesThatAreNone) {
  TWvwWriter w("s3cret");
  w.Folder({"Only", 1, {BitEntry("p")}});
  std::vector<TWaveliskFolder> folders;
  AnsiString error;
  TBitPrompts cancel;
  cancel.Answer = false;
  EXPECT_EQ(ReadWaveliskBytes(w.Bytes, "p.wvb", folders, cancel, error), TWaveliskRead::Cancelled);
  ASSERT_EQ(cancel.Asked.size(), 1u);
  EXPECT_EQ(cancel.Asked[0].first, "Enter the Wavelisk Data File Password");
  EXPECT_EQ(cancel.Asked[0].second, "p.wvb");
  EXPECT_TRUE(cancel.Errors.empty());
  TBitPrompts wrong;
  wrong.Password = "s3creT";
  EXPECT_EQ(ReadWaveliskBytes(w.Bytes, "p.wvb", folders, wrong, error), TWaveliskRead::WrongPassword);
  EXPECT_EQ(wrong.Errors, std::vector<std::string>{"The password you entered was incorrect."});
  EXPECT_TRUE(folders.empty());
  TBitPrompts right;
  right.Password = "s3cret";
  EXPECT_EQ(ReadWaveliskBytes(w.Bytes, "p.wvb", folders, right, error), TWaveliskRead::Complete);
  EXPECT_EQ(folders.size(), 1u);
  // Another key: the same password no longer matches.
  const Word key = GetWaveliskScramblerKey();
  // The key is shared by the whole process, while the bytes were written under the old one. It has
  // to be set back below, or later reads of protected files in the same run would fail.
  SetWaveliskScramblerKey(static_cast<Word>(key + 1));
  TBitPrompts otherKey;
  otherKey.Password = "s3cret";
  EXPECT_EQ(ReadWaveliskBytes(w.Bytes, "p.wvb", folders, otherKey, error), TWaveliskRead::WrongPassword);
  SetWaveliskScramblerKey(key);
  EXPECT_EQ(GetWaveliskScramblerKey(), DefaultWaveliskScramblerKey());

  TBitPrompts silent;
  TWvwWriter empty;
  EXPECT_EQ(empty.Bytes.size(), 156u);
  EXPECT_EQ(ReadWaveliskBytes(empty.Bytes, "e.wvb", folders, silent, error), TWaveliskRead::NotAFile) << "under 159";
  // This copy still has its password, so the empty Asked below shows that the header is checked
  // before the user is asked anything.
  std::string other = w.Bytes;
  other[5] = 'X';
  EXPECT_EQ(ReadWaveliskBytes(other, "o.wvb", folders, silent, error), TWaveliskRead::NotAFile);
  EXPECT_TRUE(silent.Asked.empty());
  EXPECT_TRUE(silent.Errors.empty());
  EXPECT_EQ(ReadWaveliskFile("/nonexistent/x.wvb", folders, silent, error), TWaveliskRead::NotAFile);
}

TEST(BookmarkImportTest, DamagedWaveliskFilesKeepWhatWasRead) {
  TWvwWriter w;
  w.Folder({"One", 1, {BitEntry("1a"), BitEntry("1b")}});
  w.Folder({"Two", 1, {BitEntry("2a"), BitEntry("2b")}});
  // Where the first folder ends is where the header of the second begins; the offsets below count
  // from here.
  const size_t two = w.FolderEnds[0];
  struct TCase {
    const char* What;
    std::string Bytes;
    size_t Folders;
    size_t EntriesOfLast;
  };
  // Works on a copy, so each case has a single fault. The value is put in the file's byte order by
  // the writer's own Int.
  auto patched = [&](size_t At, int32_t Value) {
    std::string b = w.Bytes;
    std::string four;
    TWvwWriter::Int(four, Value);
    std::memcpy(b.data() + At, four.data(), 4);
    return b;
  };
  const size_t secondData = two + 136;
  // The fixed part of a record is 1128 bytes long and the comment's length follows it, so this is
  // the length field of entry "2a".
  const size_t commentLength = secondData + 1128;
  // The two numbers are the folders kept and the entries in the last of them. A bad length in the
  // second header, or a cut that leaves less data than it promises, drops "Two" whole and leaves
  // "One" with 2 entries. When the folder's length fits the file but its first entry is bad, "Two"
  // is kept with 0 entries.
  const TCase cases[] = {
      {"folder length beyond the end", patched(two + 132, 1 << 30), 1, 2},
      {"negative folder length", patched(two + 132, -5), 1, 2},
      {"negative comment length", patched(commentLength, -1), 2, 0},
      {"comment beyond the folder's data", patched(commentLength, 100000), 2, 0},
      {"cut inside a record", w.Bytes.substr(0, secondData + 500), 1, 2},
      {"cut inside a folder header", w.Bytes.substr(0, two + 40), 1, 2},
      {"a folder's data shorter than a record", patched(two + 132, 1000), 2, 0},
  };
  for (const TCase& c : cases) {
    TBitPrompts prompts;
    std::vector<TWaveliskFolder> folders;
    AnsiString error;
    EXPECT_EQ(ReadWaveliskBytes(c.Bytes, "d.wvb", folders, prompts, error), TWaveliskRead::Damaged) << c.What;
    EXPECT_NE(error.find("d.wvb"), AnsiString::npos) << c.What;
    // Has to stop the test on a mismatch, since back() on an empty vector is undefined.
    ASSERT_EQ(folders.size(), c.Folders) << c.What;
    EXPECT_EQ(folders.back().Entries.size(), c.EntriesOfLast) << c.What;
  }
}

// Files cut at random places against the writer's record of the folders'
// ends: the reader keeps exactly the folders that lie whole before the cut
// and says the file is damaged unless the cut falls on a folder's end; byte
// flips never make it read past the bytes it has (the sanitizers watch).
TEST(BookmarkImportTest, RandomlyDamagedWaveliskFilesAgainstTheWritersModel) {
  const char* seedText = std::getenv("VX_WVB_SEED");
  const char* stepsText = std::getenv("VX_WVB_STEPS");
  // A fixed default makes runs repeatable, and the failure messages give the seed and step to set
  // for another run. The same seed can give other files with another standard library, as the
  // distribution's algorithm is not standardized.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 127u;
  const long steps = stepsText != nullptr ? std::atol(stepsText) : 150;
  std::mt19937 random(seed);
  // Gives 0 to Below - 1. Below must be at least 1, because 0 would wrap round to the largest
  // size_t.
  auto pick = [&random](size_t Below) { return std::uniform_int_distribution<size_t>(0, Below - 1)(random); };
  for (long step = 0; step < steps; ++step) {
    TWvwWriter w;
    const size_t count = 1 + pick(4);
    for (size_t f = 0; f < count; ++f) {
      TWvwFolder folder{"F" + std::to_string(f), static_cast<int32_t>(1 + pick(3)), {}};
      const size_t entries = pick(3);
      for (size_t e = 0; e < entries; ++e) {
        TWvwEntry entry = BitEntry(std::to_string(step) + "." + std::to_string(e));
        // Cuts the comment or fills it up with zero bytes, to 0 to 39 bytes. The length field is
        // set again afterwards, so the undamaged file stays consistent.
        entry.Comment.resize(pick(40));
        entry.CommentLength = static_cast<int32_t>(entry.Comment.size());
        entry.Thumbnail.resize(pick(60), 'j');
        // Possible for the last entry alone, because anything written after a bare record would be
        // read as its comment length.
        entry.RecordOnly = e + 1 == entries && pick(4) == 0;
        folder.Entries.push_back(entry);
      }
      w.Folder(folder);
    }
    // From the bare header up to and including the full size, so an uncut file can come up too.
    const size_t cut = 156 + pick(w.Bytes.size() - 156 + 1);
    TBitPrompts prompts;
    std::vector<TWaveliskFolder> folders;
    AnsiString error;
    const TWaveliskRead read = ReadWaveliskBytes(w.Bytes.substr(0, cut), "r.wvb", folders, prompts, error);
    // With two empty folders the ends are 156 + 136 = 292 and 428. A cut at 300 leaves one whole
    // folder and a damaged file; a cut at 428 leaves two and a complete one.
    const size_t whole = static_cast<size_t>(std::count_if(w.FolderEnds.begin(), w.FolderEnds.end(),
                                                           [cut](size_t End) { return End <= cut; }));
    const bool onEnd = cut == 156 || std::find(w.FolderEnds.begin(), w.FolderEnds.end(), cut) != w.FolderEnds.end();
    // A few bytes after the header are still too little to count as a file, so this comes before
    // the checks on folders.
    if (cut < static_cast<size_t>(WaveliskMinimumSize)) {
      EXPECT_EQ(read, TWaveliskRead::NotAFile) << "seed " << seed << " step " << step;
      continue;
    }
    EXPECT_EQ(read, onEnd ? TWaveliskRead::Complete : TWaveliskRead::Damaged) << "seed " << seed << " step " << step;
    EXPECT_EQ(folders.size(), whole) << "seed " << seed << " step " << step;
    // Flipped bytes: whatever comes back, nothing is read past the end.
    std::string flipped = w.Bytes;
    // The first 156 bytes are left alone so that the reader gets past the header and meets the
    // damage in the folders. There is always something to hit, as each file has at least one
    // folder header.
    for (int k = 0; k < 4; ++k) flipped[156 + pick(flipped.size() - 156)] = static_cast<char>(pick(256));
    // The result is ignored because flipped bytes may still form a readable file; a bad read shows
    // up as a crash or a sanitizer report.
    ReadWaveliskBytes(flipped, "r.wvb", folders, prompts, error);
  }
}

}  // namespace
