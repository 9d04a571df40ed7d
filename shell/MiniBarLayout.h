// The MiniBar's layout file (".mbd"): a form-like text of bar keys and
// object blocks, each object a button, title or move grip with its command,
// icon and enabling rule by name. Reading it never fails: what cannot be
// read takes the format's defaults.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/VclTypes.h"

// Object kinds: only a button acts on a click.
enum : Integer { sbButton = 0, sbTitleKind = 1, sbMoveKind = 2 };

// The command codes of the bar's object names.
enum TMiniBarCommand : Integer {
  mbcNone = 0,
  mbcClose = 1,
  mbcMinimize = 2,
  mbcHideBar = 3,
  mbcCalendar = 4,
  mbcContacts = 5,
  mbcTasks = 6,
  mbcNotes = 7,
  mbcJournal = 8,
  mbcNoteboard = 9,
  mbcPlanner = 10,
  mbcEmail = 11,
  mbcTitle = 12,
  mbcHelp = 13,
  mbcSettings = 14,
  mbcMenu1 = 15,
  mbcLayouts = 16,
  mbcHome = 17,
  mbcPasswords = 18,
  mbcURLs = 19,
  mbcURLsMenu = 20,
  mbcMove = 21,
  mbcTools = 22,
  mbcStickiesMenu = 23,
  mbcFinance = 41,
  mbcResources = 42,
};

// One object of the bar, in file order.
struct TvFormObj {
  Integer Index = 0;
  Integer Kind = sbButton;
  WideString Name;
  WideString Caption;
  WideString Hint;
  Integer Left = 0, Top = 0, Width = 0, Height = 0;
  bool Enabled = true;
  bool NeedsRight = false;
  bool Hot = false;
  bool Pressed = false;
  Integer Command = mbcNone;
  Integer ImageIndex = -1;
  bool ButtonLook = true;
  TColor ButtonColor = 0x1FFFFFFF;
  TColor TextColor = 0x1FFFFFFF;
  // -1 none, 0 caption only, 1 icon only, 2 caption and icon.
  Integer DisplayMode = 0;
  bool AlignLeft = false;

  bool Contains(Integer X, Integer Y) const noexcept {
    return X >= Left && X < Left + Width && Y >= Top && Y < Top + Height;
  }
};

// What the name table says of one object name.
struct TMiniBarName {
  Integer Command = mbcNone;
  Integer Kind = sbButton;
  Integer ImageIndex = -1;
  // The right of the rights catalogue that enables it: 0 always, -1 never,
  // -2 a signed-in user, else that right.
  Integer Right = 0;
  // The section a click switches to; -1 none.
  Integer Section = -1;
};
// Names compare exactly; an unknown name gives command 0 and no icon.
TMiniBarName MiniBarNameEntry(const WideString& Name);
inline constexpr Integer MiniBarAlways = 0, MiniBarNever = -1, MiniBarSignedIn = -2;

// The bar as the layout file gives it.
struct TMiniBarLayout {
  Integer BarWidth = 750;
  Integer BarHeight = 30;
  WideString BarBorderStyle = u"Raised3D";
  TColor BarColor = 0x1FFFFFFF;
  std::vector<std::unique_ptr<TvFormObj>> Buttons;
};

// Reads the lines of a layout text (8-bit, one line per entry) into Layout,
// starting from its defaults; width and height end at least 8.
void ParseBarLayout(const std::vector<AnsiString>& Lines, TMiniBarLayout& Layout);
// Reads LayoutFile; when it is missing, LayoutFile becomes DefaultFile; when
// that is missing too, the layout keeps the defaults and no objects.
void LoadBarLayoutFile(AnsiString& LayoutFile, const AnsiString& DefaultFile, TMiniBarLayout& Layout);
// A colour by name ("clRed", "clBtnFace") or number (decimal or "$" hex);
// false for any other text.
bool MiniBarTextToColor(const AnsiString& Text, TColor& Color);
