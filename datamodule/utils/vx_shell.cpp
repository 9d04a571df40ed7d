/*
 * Desktop helpers for the rest of the program: link and shortcut texts, well-known folders, the
 * busy cursor, HTTP downloads, icon and PNG resources, and moves and searches in trees. The
 * routines are largely independent of each other, and the nesting count of the busy cursor is the
 * one variable kept between calls. A download runs from DownloadURLToStream through HttpGetBody,
 * which collects the body in memory before anything reaches the caller's stream. Both PNG loaders
 * end in the same decoding step, and the folder lookups share the helpers that read HOME and the
 * XDG settings.
 */
#include "datamodule/utils/vx_shell.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/net/IdException.h"
#include "platform/net/IdHTTP.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/Resources.h"
#include "platform/win/DesktopEntry.h"
#include "platform/win/FileStream.h"
#include "platform/win/SystemInfo.h"

namespace {

bool Contains(const AnsiString& Text, const char* Part) { return Text.find(Part) != AnsiString::npos; }

// Callers append names straight to the result, so a folder has to end in a slash. An empty path
// becomes "/", which is also what HomeFolder gives when HOME is not set.
AnsiString WithSlash(AnsiString Path) {
  if (Path.empty() || Path.back() != '/') Path += '/';
  return Path;
}

AnsiString HomeFolder() {
  const char* home = std::getenv("HOME");
  return WithSlash(home != nullptr ? home : "");
}

// A relative value of the variable is ignored, as the XDG convention asks, and the fallback below
// the home folder is taken. Fallback is appended as it stands, so it must bring its own trailing
// slash, as ".config/" does.
AnsiString XdgBase(const char* Variable, const char* Fallback) {
  const char* value = std::getenv(Variable);
  if (value != nullptr && value[0] == '/') return WithSlash(value);
  return HomeFolder() + Fallback;
}

// A folder of "user-dirs.dirs" ("XDG_DESKTOP_DIR="$HOME/Desktop""), else the
// home folder's Fallback.
AnsiString UserDir(const char* Key, const char* Fallback) {
  // When the file does not exist, the first getline fails and the fallback is used.
  std::ifstream in(XdgBase("XDG_CONFIG_HOME", ".config/") + "user-dirs.dirs");
  const AnsiString prefix = AnsiString(Key) + "=";
  AnsiString line;
  while (std::getline(in, line)) {
    // The key has to stand at the very start of the line, so commented-out entries do not match;
    // the "=" in the prefix keeps a longer key from matching.
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    AnsiString value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With HOME as /home/u, "$HOME/Desktop" loses its first six characters and becomes
    // /home/u/Desktop, then gets its slash. No other variable is expanded; a value that is still
    // not absolute is passed over and the search goes on with the next line.
    if (value.compare(0, 6, "$HOME/") == 0) value = HomeFolder() + value.substr(6);
    if (!value.empty() && value[0] == '/') return WithSlash(value);
  }
  return HomeFolder() + Fallback;
}

// Number of busy requests still open; it does not go below zero.
Integer BusyLevel = 0;

// The added "\n" flushes a last line that has no line end. "\r" and "\n" both end a line and empty
// lines are dropped, so "A: 1\r\nB: 2" gives two entries, not three.
std::vector<AnsiString> HeaderLines(const AnsiString& Headers) {
  std::vector<AnsiString> lines;
  AnsiString line;
  for (char c : Headers + "\n") {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

}  // namespace

bool HasURLPrefix(const AnsiString& Text) {
  static const char* const prefixes[] = {
      "http://",     "ftp://",     "file://",        "gopher://", "mailto:",   "https://", "quillary://id.",
      "contact://",  "calendar://", "task://",        "note://",   "noteboard://", "planner://", "journal://",
      "emailmess://", "urlbookmark://", "dial://",     "mms://",    "news:",     "telnet:",  "wais:",
      "www.",        "ftp."};
  const AnsiString lower = LowerCase(Text);
  for (const char* prefix : prefixes) {
    const size_t n = std::char_traits<char>::length(prefix);
    if (lower.size() > n && lower.compare(0, n, prefix) == 0) return true;
  }
  return false;
}

Integer ItemShortcutIconIndex(const AnsiString& URL) {
  static const std::pair<const char*, Integer> icons[] = {
      {"financesheet://", 19}, {"financetrans://", 9}, {"planner://", 16}, {"noteboardblock://", 14},
      {"journal://", 11},      {"messages://", 13},    {"resource://", 18}, {"urlbookmark://", 12},
      {"calendar://", 7},      {"contact://", 8},      {"task://", 20},     {"quillary://", 15}};
  for (const auto& [part, icon] : icons)
    if (Contains(URL, part)) return icon;
  return 4;
}

AnsiString ItemShortcutLink(const AnsiString& Text) {
  const size_t blank = Text.find(' ');
  return blank == AnsiString::npos ? Text : Text.substr(0, blank);
}

AnsiString ItemShortcutName(const AnsiString& Text) {
  const size_t blank = Text.find(' ');
  const AnsiString name =
      blank == AnsiString::npos ? AnsiString() : RemoveInvalidFileNameChars(Trim(Text.substr(blank + 1)));
  // A name of dots alone would name the folder itself or its parent.
  const bool onlyDots = std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; });
  return name.empty() || onlyDots ? AnsiString("Shortcut to Vellumix Item") : name;
}

AnsiString ShellErrorText(Integer Code) {
  switch (Code) {
    case 0: return "The operating system is out of memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied access to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 26:
      return "A sharing violation occurred. Make sure the file is not already open or locked by another appliction.";
    case 27: return "The filename association is incomplete or invalid.";
    case 28: return "The DDE transaction could not be completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31: return "There is no application associated with the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return AnsiString();
  }
}

// The paths composed here end in a slash and are not checked for existence. An unknown code gives
// an empty text, which a caller must test before appending a file name, or the result would be a
// relative path.
AnsiString GetSpecialFolderPath(Integer Code) {
  switch (Code) {
    case 0:
    case 1: return UserApplicationsFolder();
    case 2: return "/";
    case 3:
    case 8: return UserDir("XDG_DESKTOP_DIR", "Desktop/");
    case 4:
    case 10: return UserDir("XDG_DOCUMENTS_DIR", "Documents/");
    case 5: return XdgBase("XDG_DATA_HOME", ".local/share/");
    case 6: return XdgBase("XDG_DATA_HOME", ".local/share/") + "vellumix/Favorites/";
    case 7: return UserDir("XDG_TEMPLATES_DIR", "Templates/");
    case 9: return "/usr/lib/";
    default: return AnsiString();
  }
}

bool IsProgramFile(const AnsiString& Path) {
  namespace fs = std::filesystem;
  const AnsiString name = LowerCase(Path);
  // A desktop entry counts by its name alone, whether or not the file exists.
  if (name.size() >= 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) return true;
  std::error_code error;
  const fs::file_status status = fs::status(fs::path(Path), error);
  if (error || !fs::is_regular_file(status)) return false;
  // One execute bit of owner, group or others is enough, so true does not mean that the current
  // user may run the file. Folders, which commonly carry these bits too, were ruled out above.
  return (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
         fs::perms::none;
}

bool IsInternetConnected() { return HasOutsideNetworkConnection(); }

bool IsUserAdministrator() { return ProcessRunsAsRoot(); }

bool IsPrinterInstalled() {
  try {
    return PrinterAvailable();
  } catch (...) {
    return false;
  }
}

Integer DrawWideText(TCanvas* Canvas, const WideString& Text, TRect& Rect, Cardinal Format) {
  if (Canvas == nullptr) return 0;
  const Integer mode = Canvas->BkMode();
  Canvas->SetBkMode(TRANSPARENT);
  const Integer height = Canvas->DrawText(Text, Rect, Format);
  Canvas->SetBkMode(mode);
  return height;
}

void DrawColorRect(TCanvas* Canvas, const TRect& Rect, TColor Colour1, bool Vertical, TColor Colour2) {
  if (Canvas != nullptr) Canvas->GradientFill(Rect, Colour1, Colour2, Vertical);
}

// Calls nest: after two busy calls and one release the hourglass stays, and the second release
// brings the default cursor back. Reset takes precedence over Busy and drops all open levels; a
// surplus release changes nothing.
void SetBusyCursor(bool Busy, bool Reset) {
  if (Reset)
    BusyLevel = 0;
  else if (Busy)
    ++BusyLevel;
  else if (BusyLevel > 0)
    --BusyLevel;
  if (Screen != nullptr) Screen->SetCursor(BusyLevel > 0 ? crHourGlass : crDefault);
}

Integer BusyCursorLevel() { return BusyLevel; }

bool CaptureWindowToFile(TWinControl* Window, const AnsiString& FileName) {
  if (Window == nullptr) return false;
  const Integer width = Window->ClientWidth();
  const Integer height = Window->ClientHeight();
  if (width <= 0 || height <= 0) return false;
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  Window->PaintTo(bitmap.Canvas()->Handle(), 0, 0);
  try {
    bitmap.SaveToFile(FileName);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Returns the HTTP status with whatever body came along, error pages included, or 0 when the
// request raised an EIdException; in that case Body keeps its old content.
Integer HttpGetBody(const AnsiString& URL, const AnsiString& Headers, const AnsiString& UserAgent,
                    Integer ConnectTimeoutMs, AnsiString& Body, Int64 MaxBytes, const AnsiString& CAFile) {
  TIdHTTP http;
  http.CAFile = CAFile;
  http.UserAgent = UserAgent;
  http.UseEnvironmentProxy = true;
  http.ConnectTimeout = ConnectTimeoutMs;
  http.HandleRedirects = true;
  http.RedirectMaximum = 10;
  http.CustomHeaders = HeaderLines(Headers);
  TMemoryStream body;
  // A positive MaxBytes also sets a read timeout and asks to stop once more than that many bytes
  // have arrived; a body of exactly MaxBytes does not trigger it.
  if (MaxBytes > 0) {
    http.ReadTimeout = ConnectTimeoutMs;
    http.Cancelled = [&body, MaxBytes] { return body.Size() > MaxBytes; };
  }
  Integer code = 0;
  try {
    code = http.Get(URL, body);
  } catch (const EIdException&) {
    return 0;
  }
  Int64 size = body.Size();
  // Data arrives in blocks and may overshoot the limit: with MaxBytes 1000 and 1460 bytes
  // received, Body gets the first 1000.
  if (MaxBytes > 0 && size > MaxBytes) size = MaxBytes;
  Body.assign(static_cast<const char*>(body.Memory()), static_cast<size_t>(size));
  return code;
}

Integer DownloadURLToStream(TStream& Stream, const AnsiString& URL, const AnsiString& Headers, bool Once) {
  AnsiString body;
  const Integer code =
      HttpGetBody(URL, Headers, "Mozilla/4.0 (compatible; MSIE 6.0; Vellumix; Windows NT 5.1)", 5000, body);
  // Stream is written to on status 200 alone, so an error page never ends up in it.
  if (code != 200) return code;
  // Once cuts what is written to the first 4096 bytes; the cut comes after HttpGetBody has already
  // returned.
  const size_t size = Once ? std::min<size_t>(body.size(), 4096) : body.size();
  if (size > 0) Stream.WriteBuffer(body.data(), static_cast<Int64>(size));
  return code;
}

// ---- icons and pictures ---------------------------------------------------------------

namespace {

// Adds the icon resource when it is there; false when it is missing (an
// icon that cannot be read is left out, and true).
bool AddSIcon(TPlixPngImageList& List, const AnsiString& Name) {
  if (!ResourceExists("SICON", Name)) return false;
  try {
    TResourceStream stream(HInstance, Name, "SICON");
    TIcon icon;
    icon.LoadFromStream(stream);
    List.AddIcon(&icon, false, true);
  } catch (const Exception&) {
  }
  return true;
}

// Decoding goes into a separate image first, so Bitmap is left untouched when the data is no
// readable PNG.
bool PngStreamToBitmap32(TStream& Stream, TBitmap32* Bitmap) {
  if (Bitmap == nullptr) return false;
  TPngImage png;
  try {
    png.LoadFromStream(Stream);
  } catch (const Exception&) {
    return false;
  }
  PngToBitmap32(&png, Bitmap);
  return true;
}

}  // namespace

// Resource names are the prefix and a number of four digits, counted from 0: prefix "ABC" and 7
// give "ABC0007". Loading ends at Last or at the first missing number, so the numbers must run
// without gaps.
void LoadSIconResources(TPlixPngImageList* List, const AnsiString& Prefix, Integer Last) {
  if (List == nullptr) return;
  List->Clear();
  for (Integer i = 0; i <= Last; ++i)
    if (!AddSIcon(*List, Format("%s%4.4d", {Prefix, i}))) break;
}

void LoadSIconResource(TPlixPngImageList* List, const AnsiString& Name) {
  if (List == nullptr) return;
  // The list is emptied before the lookup, so a missing resource leaves it empty rather than with
  // its former icons.
  List->Clear();
  AddSIcon(*List, Name);
}

bool LoadPngResourceToBitmap32(TBitmap32* Bitmap, const AnsiString& Name) {
  if (Bitmap == nullptr || !ResourceExists("PNGGRAPHIC", Name)) return false;
  TResourceStream stream(HInstance, Name, "PNGGRAPHIC");
  return PngStreamToBitmap32(stream, Bitmap);
}

bool LoadPngFileToBitmap32(TBitmap32* Bitmap, const AnsiString& FileName) {
  if (Bitmap == nullptr) return false;
  // The pointer lets the file be opened inside the try block and still be used after it.
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  } catch (const Exception&) {
    return false;
  }
  return PngStreamToBitmap32(*file, Bitmap);
}

// ---- trees --------------------------------------------------------------------------------

bool MoveTreeNode(TBaseVirtualTree* Tree, TVirtualNode* Node, bool Up) {
  if (Tree == nullptr || Node == nullptr || Node->Parent() == nullptr) return false;
  TVirtualNode* parent = Node->Parent();
  const Cardinal index = Node->Index();
  // The first child cannot go up nor the last one down: of three children, index 2 fails on 3 >=
  // 3. This test must come before the sibling is fetched, since index is unsigned and 0 - 1 would
  // wrap around.
  if (Up ? index == 0 : index + 1 >= parent->ChildCount()) return false;
  TVirtualNode* sibling = parent->Child(Up ? index - 1 : index + 1);
  Tree->MoveTo(Node, sibling, Up ? amInsertBefore : amInsertAfter);
  return true;
}

// Looks for an unselected node without children, at whatever depth, first after the first selected
// node and then backwards from the end of the tree. With A, B, C in a row and B selected it gives
// C; with B and C selected it gives A. Null means no selection or no fitting node.
TVirtualNode* FirstTopLevelNode(TBaseVirtualTree* Tree) {
  if (Tree == nullptr) return nullptr;
  TVirtualNode* first = Tree->GetFirstSelected();
  if (first == nullptr) return nullptr;
  const auto takes = [Tree](const TVirtualNode* Node) { return !Tree->Selected(Node) && !Tree->HasChildren(Node); };
  for (TVirtualNode* node = Tree->GetNext(first); node != nullptr; node = Tree->GetNext(node))
    if (takes(node)) return node;
  for (TVirtualNode* node = Tree->GetLast(); node != nullptr; node = Tree->GetPrevious(node))
    if (takes(node)) return node;
  return nullptr;
}
