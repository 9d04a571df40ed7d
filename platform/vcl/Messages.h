// Window messages as the window code sees them: one record with the Windows
// message numbers, and the constants that go with them.
#pragma once

#include "platform/rtl/Types.h"

// Carries a window message as one record and supplies the numbers needed to build and read it. The
// receiver picks by Msg, unpacks WParam and LParam with the word helpers and leaves its answer in
// Result. How the parameters are read depends on Msg: LParam may hold packed coordinates for a
// mouse message or the address of a TWindowPos. Values repeat between the groups of constants, so
// a number has its meaning just within its own group.
struct TMessage {
  Cardinal Msg = 0;
  NativeUInt WParam = 0;
  // Signed and as wide as a pointer, so it can hold an address as well as two packed 16-bit
  // values.
  NativeInt LParam = 0;
  // Starts at 0, so a message that no handler answers reads as 0.
  NativeInt Result = 0;

  Word WParamLo() const { return static_cast<Word>(WParam & 0xFFFF); }
  // The result is unsigned. A wheel turn of -120 in the high word of WM_MOUSEWHEEL comes out as
  // 65416 and must go through SmallInt to be -120 again.
  Word WParamHi() const { return static_cast<Word>((WParam >> 16) & 0xFFFF); }
  Word LParamLo() const { return static_cast<Word>(LParam & 0xFFFF); }
  // Shifting a negative LParam copies its sign bit downwards; the mask cuts the copies off and
  // leaves bits 16 to 31.
  Word LParamHi() const { return static_cast<Word>((LParam >> 16) & 0xFFFF); }
};

constexpr Word LoWord(NativeUInt V) { return static_cast<Word>(V & 0xFFFF); }
// Drops whatever a 64-bit value holds above bit 31: 0x00030002 gives 3 here and 2 from LoWord.
constexpr Word HiWord(NativeUInt V) { return static_cast<Word>((V >> 16) & 0xFFFF); }
// Masking keeps a negative Lo from spilling ones into Hi's bits: MakeLParam(-5, 20) joins 0xFFFB
// and 0x140000 to 0x14FFFB, from which GetXLParam and GetYLParam get back -5 and 20. The step
// through Cardinal prevents sign extension where NativeInt has 64 bits. Values outside -32768 to
// 32767 don't survive the round trip.
constexpr NativeInt MakeLParam(Integer Lo, Integer Hi) {
  return static_cast<NativeInt>(static_cast<Cardinal>((Lo & 0xFFFF) | ((Hi & 0xFFFF) << 16)));
}
// The signed x and y packed into a mouse message's LParam.
constexpr Integer GetXLParam(NativeInt L) { return static_cast<SmallInt>(L & 0xFFFF); }
// The cast to SmallInt restores the sign, so a high word of 0xFFFE gives -2.
constexpr Integer GetYLParam(NativeInt L) { return static_cast<SmallInt>((L >> 16) & 0xFFFF); }

// Windows messages.
constexpr Cardinal WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
                   WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
                   WM_ENABLE = 0x000A, WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D,
                   WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
                   WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_CANCELMODE = 0x001F,
                   WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021, WM_WINDOWPOSCHANGING = 0x0046,
                   WM_WINDOWPOSCHANGED = 0x0047, WM_CONTEXTMENU = 0x007B, WM_NCCALCSIZE = 0x0083,
                   WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086,
                   WM_GETDLGCODE = 0x0087, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
                   WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106,
                   WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_HSCROLL = 0x0114,
                   WM_VSCROLL = 0x0115, WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORLISTBOX = 0x0134,
                   WM_CTLCOLORBTN = 0x0135, WM_CTLCOLORSCROLLBAR = 0x0137, WM_CTLCOLORSTATIC = 0x0138,
                   WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
                   WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
                   WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208,
                   WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A, WM_XBUTTONDOWN = 0x020B,
                   WM_XBUTTONUP = 0x020C, WM_MOUSEHWHEEL = 0x020E,
                   WM_CAPTURECHANGED = 0x0215, WM_MOUSELEAVE = 0x02A3, WM_CUT = 0x0300, WM_COPY = 0x0301,
                   WM_PASTE = 0x0302, WM_CLEAR = 0x0303, WM_USER = 0x0400,
                   WM_APP = 0x8000;

// Edit control messages.
constexpr Cardinal EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETRECT = 0x00B2, EM_SETRECT = 0x00B3,
                   EM_SETRECTNP = 0x00B4, EM_LINESCROLL = 0x00B6, EM_GETLINECOUNT = 0x00BA,
                   EM_GETFIRSTVISIBLELINE = 0x00CE, EM_SETREADONLY = 0x00CF, EM_CANUNDO = 0x00C6,
                   WM_UNDO = 0x0304;

// The class library's own notifications.
constexpr Cardinal CM_BASE = 0xB000;
// CM_MOUSEWHEEL is 0xB000 + 67 = 0xB043, a different message from WM_MOUSEWHEEL. The range lies
// above WM_APP, clear of the system's own numbers. The offsets have gaps, so check a new one
// against the whole list.
constexpr Cardinal CM_ACTIVATE = CM_BASE + 0, CM_DEACTIVATE = CM_BASE + 1, CM_GOTFOCUS = CM_BASE + 2,
                   CM_LOSTFOCUS = CM_BASE + 3, CM_CANCELMODE = CM_BASE + 4, CM_DIALOGKEY = CM_BASE + 5,
                   CM_DIALOGCHAR = CM_BASE + 6, CM_FOCUSCHANGED = CM_BASE + 7,
                   CM_PARENTFONTCHANGED = CM_BASE + 8, CM_PARENTCOLORCHANGED = CM_BASE + 9,
                   CM_HITTEST = CM_BASE + 10, CM_VISIBLECHANGED = CM_BASE + 11,
                   CM_ENABLEDCHANGED = CM_BASE + 12, CM_COLORCHANGED = CM_BASE + 13,
                   CM_FONTCHANGED = CM_BASE + 14, CM_CURSORCHANGED = CM_BASE + 15,
                   CM_TEXTCHANGED = CM_BASE + 18, CM_MOUSEENTER = CM_BASE + 19,
                   CM_MOUSELEAVE = CM_BASE + 20, CM_BUTTONPRESSED = CM_BASE + 24,
                   CM_SHOWINGCHANGED = CM_BASE + 25, CM_ENTER = CM_BASE + 26, CM_EXIT = CM_BASE + 27,
                   CM_RELEASE = CM_BASE + 33, CM_SHOWHINTCHANGED = CM_BASE + 34,
                   CM_PARENTSHOWHINTCHANGED = CM_BASE + 35, CM_TABSTOPCHANGED = CM_BASE + 40,
                   CM_CHILDKEY = CM_BASE + 46, CM_DRAG = CM_BASE + 47, CM_HINTSHOW = CM_BASE + 48,
                   CM_RECREATEWND = CM_BASE + 51, CM_INVALIDATE = CM_BASE + 52,
                   CM_BORDERCHANGED = CM_BASE + 59, CM_MOUSEWHEEL = CM_BASE + 67;

// Virtual keys.
constexpr Word VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
               VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
               VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
               VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
               VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_LWIN = 0x5B, VK_APPS = 0x5D,
               VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
               VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F12 = 0x7B;

// Mouse-message key flags.
constexpr NativeUInt MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08,
                     MK_MBUTTON = 0x10;

// WM_ACTIVATE states.
constexpr NativeUInt WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;

// Scroll-bar codes and bars.
constexpr Word SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
               SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;
// These name a bar, not an action, and share numbers with the codes above: 0 is both SB_HORZ and
// SB_LINEUP. They aren't flags: SB_HORZ | SB_VERT is just SB_VERT, so both bars need SB_BOTH.
constexpr Integer SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;

// WM_GETDLGCODE answers.
constexpr NativeInt DLGC_WANTARROWS = 0x01, DLGC_WANTTAB = 0x02, DLGC_WANTALLKEYS = 0x04,
                    DLGC_HASSETSEL = 0x08, DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20,
                    DLGC_RADIOBUTTON = 0x40, DLGC_WANTCHARS = 0x80, DLGC_STATIC = 0x100,
                    DLGC_BUTTON = 0x2000;

// Window styles, extended styles and class styles.
constexpr Cardinal WS_OVERLAPPED = 0, WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000,
                   WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                   WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
                   WS_MAXIMIZE = 0x01000000, WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000,
                   WS_DLGFRAME = 0x00400000, WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000,
                   WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000,
                   WS_TABSTOP = 0x00010000, WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000;
// Extended styles live in a word of their own and reuse the WS_ bits: 0x10000 is
// WS_EX_CONTROLPARENT here but WS_TABSTOP or WS_MAXIMIZEBOX in a plain style.
constexpr Cardinal WS_EX_DLGMODALFRAME = 0x1, WS_EX_TOPMOST = 0x8, WS_EX_TRANSPARENT = 0x20,
                   WS_EX_TOOLWINDOW = 0x80, WS_EX_WINDOWEDGE = 0x100, WS_EX_CLIENTEDGE = 0x200,
                   WS_EX_CONTROLPARENT = 0x10000, WS_EX_APPWINDOW = 0x40000, WS_EX_LAYERED = 0x80000,
                   WS_EX_NOACTIVATE = 0x08000000;
// Bits of the window class, not of a window. On Windows, a window gets double-click messages if
// its class has CS_DBLCLKS.
constexpr Cardinal CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8, CS_SAVEBITS = 0x800,
                   CS_DROPSHADOW = 0x20000;
// Edit styles use the low 16 bits and WS_ styles the high ones, so both fit in one word: WS_CHILD
// | ES_MULTILINE | ES_WANTRETURN is 0x40001004. ES_LEFT is 0 and can't be tested with &.
constexpr Cardinal ES_LEFT = 0, ES_CENTER = 1, ES_RIGHT = 2, ES_MULTILINE = 4, ES_AUTOHSCROLL = 0x80,
                   ES_READONLY = 0x800, ES_WANTRETURN = 0x1000;

// SetWindowPos flags.
constexpr Cardinal SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8,
                   SWP_NOACTIVATE = 0x10, SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40,
                   SWP_HIDEWINDOW = 0x80;

// The WINDOWPOS record that WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED
// point to through LParam.
struct TWindowPos {
  NativeUInt hwnd = 0;
  NativeUInt hwndInsertAfter = 0;
  // Position, then width and height. Check flags first: SWP_NOMOVE leaves x and y without meaning,
  // and SWP_NOSIZE does the same for cx and cy.
  Integer x = 0, y = 0, cx = 0, cy = 0;
  // A set of SWP_ bits; 0x5, SWP_NOSIZE with SWP_NOZORDER, describes a plain move.
  Cardinal flags = 0;
};

// WM_SIZE kinds.
constexpr NativeUInt SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
