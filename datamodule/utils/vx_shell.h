// The program's shared routines that talk to the desktop and the network
// without a window or the data module: the web-address test of the link
// opener, item shortcut names and icons, the shell's error texts, special
// folders, the connection test, the nested busy cursor and the HTTP
// download. The routines that need the data module's settings or questions
// (opening links, help, the dialler, shortcuts and the mail handler) are
// members of Tdm.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

class TStream;
class TBitmap32;
class TPlixPngImageList;
class TBaseVirtualTree;
class TVirtualNode;

// ---- links ------------------------------------------------------------------

// Whether the text, lower-cased, begins with one of the web and item-link
// prefixes ("http://", "www.", "task://", ...) and is longer than it.
bool HasURLPrefix(const AnsiString& Text);

// ---- item shortcuts -----------------------------------------------------------

// The icon of an item shortcut by the first kind of link the URL holds
// (9 for "financetrans://", 20 for "task://", ...); 4 for anything else.
Integer ItemShortcutIconIndex(const AnsiString& URL);
// The shortcut's file name (without extension) for a link text "link name":
// the name trimmed and without file-name characters, else "Shortcut to
// Vellumix Item".
AnsiString ItemShortcutName(const AnsiString& Text);
// The link part of such a text: before its first blank.
AnsiString ItemShortcutLink(const AnsiString& Text);

// ---- the shell -------------------------------------------------------------------

// The text of a shell result code of 32 or less; empty for a code without
// one.
AnsiString ShellErrorText(Integer Code);
// The special folder of a code, with a trailing "/": 0 start menu, 1
// programs, 2 the computer's drives, 3 and 8 desktop, 5 application data, 6
// favourites, 7 templates, 9 program files, 4 and 10 documents; empty for
// other codes.
AnsiString GetSpecialFolderPath(Integer Code);
// Whether opening the file would start a program: a regular file with an
// execute permission, or a desktop entry (".desktop").
bool IsProgramFile(const AnsiString& Path);
// A network interface other than loopback is up with an address, and the
// system has a default route.
bool IsInternetConnected();

// Whether the program runs with the administrator's rights (as root).
bool IsUserAdministrator();

// Whether a default printer is there to print on (false on any failure).
bool IsPrinterInstalled();

// The nested busy cursor: Busy adds a level and shows the hourglass, not
// Busy removes one and shows the normal cursor when none is left; Reset
// forgets every level.
void SetBusyCursor(bool Busy, bool Reset = false);
Integer BusyCursorLevel();

// The window's client area as a bitmap file (replaced); false for an empty
// area or a file that cannot be written.
class TWinControl;
bool CaptureWindowToFile(TWinControl* Window, const AnsiString& FileName);

// Wide text drawn with a transparent background (DrawText's format flags);
// the height drawn.

Integer DrawWideText(TCanvas* Canvas, const WideString& Text, TRect& Rect, Cardinal Format);
// The rectangle filled from Colour1 to Colour2, top to bottom when Vertical.
void DrawColorRect(TCanvas* Canvas, const TRect& Rect, TColor Colour1, bool Vertical, TColor Colour2);

// ---- icons and pictures ---------------------------------------------------------------

// Empties the list, then adds the "SICON" icon resources Prefix + "0000" to
// Prefix + Last at their own size with their alpha, stopping at the first
// one missing; an icon that cannot be read is skipped. Nil is ignored.
void LoadSIconResources(TPlixPngImageList* List, const AnsiString& Prefix, Integer Last);
// Empties the list, then adds the one "SICON" icon resource of that name
// when it is there and can be read.
void LoadSIconResource(TPlixPngImageList* List, const AnsiString& Name);
// A PNG ("PNGGRAPHIC" resource, or a file) into the bitmap at its size:
// colours and alpha from the image, opaque where it has no alpha channel.
// False, the bitmap untouched, when there is no such PNG or it cannot be
// read.
bool LoadPngResourceToBitmap32(TBitmap32* Bitmap, const AnsiString& Name);
bool LoadPngFileToBitmap32(TBitmap32* Bitmap, const AnsiString& FileName);

// ---- trees --------------------------------------------------------------------------------

// Moves the node before its previous sibling (Up) or after its next one,
// when that sibling exists; false when nothing moved.
bool MoveTreeNode(TBaseVirtualTree* Tree, TVirtualNode* Node, bool Up);
// The node to take the focus once the selected nodes leave the tree: walking
// on from the first selected node, the first node that is neither selected
// nor has children; else the last such node, searched back from the end;
// nullptr without a selection or such a node.
TVirtualNode* FirstTopLevelNode(TBaseVirtualTree* Tree);

// ---- HTTP ---------------------------------------------------------------------------

// A GET of the URL with the extra header lines (CR or LF separated), the
// environment's proxy and redirects followed: the status code (0 when no
// answer came) and the body. ConnectTimeoutMs bounds the connection. With
// MaxBytes above 0 the transfer ends once the body is longer (the body is
// then cut to MaxBytes) and a silence of ConnectTimeoutMs ends it too: for
// answers from a server the program does not control. CAFile names further
// trusted authorities for https (empty: the system's only).
Integer HttpGetBody(const AnsiString& URL, const AnsiString& Headers, const AnsiString& UserAgent,
                    Integer ConnectTimeoutMs, AnsiString& Body, Int64 MaxBytes = 0,
                    const AnsiString& CAFile = AnsiString());
// The page into the stream when its status is 200 (with Once only its first
// 4096 bytes); the status code, 0 when the request failed.
Integer DownloadURLToStream(TStream& Stream, const AnsiString& URL, const AnsiString& Headers, bool Once);
