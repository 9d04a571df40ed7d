// The Windows routines the window code calls, over the layer: messages,
// timers, window regions, device contexts, scroll bars and system metrics.
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/Controls.h"

// Posted messages are delivered in posting order once the current event is
// handled; one whose window is destroyed by then is dropped. Safe to call
// from any thread.
bool PostMessage(HWND Wnd, Cardinal Msg, NativeUInt WParam, NativeInt LParam);
// Runs Proc on the main thread, in one order with the posted messages (a
// worker's progress reports arrive as they were made). Safe to call from any
// thread; an exception out of Proc goes to the application's handler.
void QueueOnMainThread(std::function<void()> Proc);
// Sends at once (the caller's thread must be the main thread).
NativeInt SendMessage(HWND Wnd, Cardinal Msg, NativeUInt WParam, NativeInt LParam);
bool IsWindow(HWND Wnd);

// WM_TIMER every Elapse milliseconds of the layer clock; setting an existing
// id again restarts it. Returns the id (0 for an unknown window).
NativeUInt SetTimer(HWND Wnd, NativeUInt IDEvent, Cardinal Elapse, void* TimerFunc);
bool KillTimer(HWND Wnd, NativeUInt IDEvent);

// Regions of windows.
struct TRegionImpl;
using HRGN = TRegionImpl*;
constexpr Integer ALTERNATE = 1, WINDING = 2;
constexpr Integer RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr Integer NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGNERROR = 0;
HRGN CreateRectRgn(Integer L, Integer T, Integer R, Integer B);
HRGN CreateRoundRectRgn(Integer L, Integer T, Integer R, Integer B, Integer EllipseW, Integer EllipseH);
HRGN CreatePolygonRgn(const std::vector<TPoint>& Points, Integer FillMode);
HRGN CreateEllipticRgn(Integer L, Integer T, Integer R, Integer B);
// Dest := A op B; Dest must exist (CreateRectRgn(0, 0, 0, 0)).
Integer CombineRgn(HRGN Dest, HRGN A, HRGN B, Integer Mode);
bool PtInRegion(HRGN Rgn, Integer X, Integer Y);
// The outline region of a window, or nothing with nullptr. The window takes
// the region over (it is freed with the window or the next region).
Integer SetWindowRgn(HWND Wnd, HRGN Rgn, bool Redraw);
// A copy of the window's region into Dest; NULLREGION... or RGNERROR without one.
Integer GetWindowRgn(HWND Wnd, HRGN Dest);
bool FrameRgn(HDC DC, HRGN Rgn, TColor Color, Integer W, Integer H);
// Frees a region (and only regions: pens and brushes are objects of the canvas).
bool DeleteObject(HRGN Rgn);

// Device contexts: valid only while the window paints (drawing at other
// times is dropped and a repaint is asked for). The window context's origin
// is the window rectangle's top-left corner, the client one's the client's.
HDC GetWindowDC(HWND Wnd);
HDC GetDC(HWND Wnd);
Integer ReleaseDC(HWND Wnd, HDC DC);

// Window geometry and state.
bool GetWindowRect(HWND Wnd, TRect& R);
bool GetClientRect(HWND Wnd, TRect& R);
bool InvalidateRect(HWND Wnd, const TRect* R, bool Erase);
bool IsWindowVisible(HWND Wnd);
bool SetWindowPos(HWND Wnd, HWND InsertAfter, Integer X, Integer Y, Integer W, Integer H, Cardinal Flags);
constexpr Integer SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_SHOWNA = 8;
bool ShowWindow(HWND Wnd, Integer Cmd);
constexpr Integer GWL_STYLE = -16, GWL_EXSTYLE = -20;
// The styles the window was created with.
NativeInt GetWindowLong(HWND Wnd, Integer Index);
HWND GetFocus();
HWND GetCapture();
HWND SetCapture(HWND Wnd);
bool ReleaseCapture();
bool GetCursorPos(TPoint& P);
// Bit 15 set while the key is down (Shift, Ctrl, Alt and the mouse buttons).
SmallInt GetKeyState(Integer VirtKey);
bool MessageBeep(Cardinal Type);
// Asks the desktop to draw attention to the window (its taskbar entry), as
// far as the desktop can; false without a window.
bool FlashWindow(HWND Wnd, bool Invert);

// Scroll bars of native controls.
constexpr Integer OBJID_HSCROLL = -6, OBJID_VSCROLL = -5;
constexpr Cardinal STATE_SYSTEM_INVISIBLE = 0x8000, STATE_SYSTEM_UNAVAILABLE = 0x0001;
struct TScrollBarInfo {
  Cardinal cbSize = 0;
  TRect rcScrollBar;  // screen coordinates
  Integer dxyLineButton = 0;
  Integer xyThumbTop = 0;
  Integer xyThumbBottom = 0;
  Integer reserved = 0;
  Cardinal rgstate[6] = {0, 0, 0, 0, 0, 0};
};
bool GetScrollBarInfo(HWND Wnd, Integer ObjectId, TScrollBarInfo& Info);
constexpr Cardinal SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8,
                   SIF_TRACKPOS = 0x10, SIF_ALL = 0x17;
struct TScrollInfo {
  Cardinal cbSize = 0;
  Cardinal fMask = 0;
  Integer nMin = 0;
  Integer nMax = 0;
  Cardinal nPage = 0;
  Integer nPos = 0;
  Integer nTrackPos = 0;
};
bool GetScrollInfo(HWND Wnd, Integer Bar, TScrollInfo& Info);
Integer SetScrollInfo(HWND Wnd, Integer Bar, const TScrollInfo& Info, bool Redraw);
Integer GetScrollPos(HWND Wnd, Integer Bar);

// System metrics of this port: fixed values, never the desktop's.
constexpr Integer SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
                  SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8,
                  SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15,
                  SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37,
                  SM_CXEDGE = 45, SM_CYEDGE = 46, SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CXDRAG = 68,
                  SM_CYDRAG = 69;
Integer GetSystemMetrics(Integer Index);
