/*
 * Turns the text of a bar layout into a TMiniBarLayout. LoadBarLayoutFile reads the lines, falling
 * back to a default file, and ParseBarLayout goes through them once, gathering values in a scratch
 * object that joins the list at its closing line. The object's name then decides its command,
 * kind, icon and enabling rule through the name table, so these cannot be set in the file.
 * Unreadable values fall back to defaults and are not reported.
 */
#include "shell/MiniBarLayout.h"

#include <fstream>
#include <string_view>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Graphics.h"

namespace {

struct TNameRow {
  std::u16string_view Name;
  TMiniBarName Entry;
};

// Command, kind, icon, enabling right, section.
constexpr TNameRow NameTable[] = {
    {u"sbClose", {mbcClose, sbButton, 0, MiniBarAlways, -1}},
    {u"sbMinimize", {mbcMinimize, sbButton, 2, MiniBarAlways, -1}},
    {u"sbHideBar", {mbcHideBar, sbButton, 1, MiniBarAlways, -1}},
    {u"sbCalendar", {mbcCalendar, sbButton, 13, 1, 1}},
    {u"sbContacts", {mbcContacts, sbButton, 14, 2, 2}},
    {u"sbTasks", {mbcTasks, sbButton, 20, 3, 3}},
    {u"sbNotes", {mbcNotes, sbButton, 18, 4, 4}},
    {u"sbJournal", {mbcJournal, sbButton, 16, 5, 5}},
    {u"sbNoteboard", {mbcNoteboard, sbButton, 17, 8, 6}},
    {u"sbPlanner", {mbcPlanner, sbButton, 19, 6, 7}},
    {u"sbEmail", {mbcEmail, sbButton, 22, 9, 9}},
    {u"sbTitle", {mbcTitle, sbTitleKind, -1, MiniBarAlways, -1}},
    {u"sbHelp", {mbcHelp, sbButton, -1, MiniBarAlways, -1}},
    {u"sbSettings", {mbcSettings, sbButton, -1, MiniBarSignedIn, -1}},
    {u"sbMenu1", {mbcMenu1, sbButton, 11, MiniBarAlways, -1}},
    {u"sbLayouts", {mbcLayouts, sbButton, 10, MiniBarAlways, -1}},
    {u"sbHome", {mbcHome, sbButton, 15, MiniBarAlways, 0}},
    {u"sbPasswords", {mbcPasswords, sbButton, 24, 11, 11}},
    {u"sbURLs", {mbcURLs, sbButton, 23, 7, 10}},
    {u"sbURLsMenu", {mbcURLsMenu, sbButton, 12, 7, -1}},
    {u"sbMove", {mbcMove, sbMoveKind, 26, MiniBarNever, -1}},
    {u"sbTools", {mbcTools, sbButton, -1, MiniBarAlways, -1}},
    {u"sbStickiesMenu", {mbcStickiesMenu, sbButton, -1, MiniBarAlways, -1}},
    {u"sbFinance", {mbcFinance, sbButton, 27, 103, 12}},
    {u"sbResources", {mbcResources, sbButton, 28, 12, 13}},
};
// An object with an unlisted name is still kept, enabled and drawn like a button; it just has no
// command, icon or section.
constexpr TMiniBarName UnknownName{mbcNone, sbButton, -1, MiniBarAlways, -1};

struct TColorName {
  std::string_view Name;
  TColor Color;
};

// Names outside this list are then tried as numbers, and fail if they are not.
constexpr TColorName ColorNames[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
    {"clMoneyGreen", clMoneyGreen}, {"clSkyBlue", clSkyBlue}, {"clCream", clCream},
    {"clMedGray", clMedGray}, {"clNone", clNone}, {"clDefault", clDefault},
    {"clScrollBar", clScrollBar}, {"clBackground", clBackground}, {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption}, {"clMenu", clMenu}, {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame}, {"clMenuText", clMenuText}, {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText}, {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder}, {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow}, {"clGrayText", clGrayText}, {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText}, {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight}, {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
};

// Matches anywhere in the line, with exact case and spacing: "Width=" without the blank is not
// found.
bool Has(const AnsiString& Line, const char* Key) { return Line.find(Key) != AnsiString::npos; }

// The text after the first "=" of the line.
AnsiString ValueOf(const AnsiString& Line) {
  const auto at = Line.find('=');
  // Later "=" signs stay in the value, and so does the blank after the first one, which is why
  // callers trim.
  return at == AnsiString::npos ? AnsiString() : Line.substr(at + 1);
}

Integer IntValue(const AnsiString& Line, Integer Default) { return StrToIntDef(Trim(ValueOf(Line)), Default); }

WideString QuotelessText(const AnsiString& Line) {
  AnsiString value = ValueOf(Line);
  AnsiString out;
  // Every apostrophe goes, inner ones too, so 'Day''s plan' in quotes is read as Days plan.
  for (char c : value)
    if (c != '\'') out += c;
  return AnsiToWide(Trim(out));
}

// The result is clNone both for that name and for text that is no colour.
TColor ColorOrNone(const AnsiString& Text) {
  TColor color = clNone;
  return MiniBarTextToColor(Text, color) ? color : clNone;
}

AnsiString RemoveEvery(AnsiString Text, const AnsiString& Part) {
  return StringReplace(Text, Part, AnsiString(), rfReplaceAll | rfIgnoreCase);
}

}  // namespace

TMiniBarName MiniBarNameEntry(const WideString& Name) {
  for (const TNameRow& row : NameTable)
    if (row.Name == std::u16string_view(Name)) return row.Entry;
  return UnknownName;
}

// Names are tried first and ignore case. A number is taken as it stands with red in the lowest
// byte, so "255" and "$FF" both mean clRed. On false Color is left unchanged.
bool MiniBarTextToColor(const AnsiString& Text, TColor& Color) {
  const AnsiString text = Trim(Text);
  for (const TColorName& c : ColorNames)
    if (SameText(text, AnsiString(c.Name))) {
      Color = c.Color;
      return true;
    }
  Integer value = 0;
  if (!text.empty() && TryStrToInt(text, value)) {
    Color = static_cast<TColor>(value);
    return true;
  }
  return false;
}

void ParseBarLayout(const std::vector<AnsiString>& Lines, TMiniBarLayout& Layout) {
  // Destroys the objects of the previous layout, so pointers to them must not be kept across a
  // call.
  Layout = TMiniBarLayout();
  // The values gathered for the object being read.
  TvFormObj next;
  WideString name;
  auto reset = [&] {
    name.clear();
    next = TvFormObj();
  };
  reset();
  for (const AnsiString& line : Lines) {
    // Every key is tested on every line, in this order: a key may match
    // inside a longer one ("MiniBarWidth =" holds "Width =").
    if (Has(line, "MiniBarColor =")) Layout.BarColor = ColorOrNone(ValueOf(line));
    // The fallbacks here apply when the key is present but not a number. Without the key the
    // layout's own 750 and 30 remain.
    if (Has(line, "MiniBarWidth =")) Layout.BarWidth = IntValue(line, 500);
    if (Has(line, "MiniBarHeight =")) Layout.BarHeight = IntValue(line, 64);
    if (Has(line, "MiniBarBorderStyle =")) Layout.BarBorderStyle = AnsiToWide(Trim(ValueOf(line)));
    if (Has(line, "oButton")) {
      // "  object sbClose: oButton" leaves "sbClose" once both parts are removed and the rest is
      // trimmed.
      name = AnsiToWide(Trim(RemoveEvery(RemoveEvery(line, "object "), ": oButton")));
      // Needed because bar keys also match the object keys below: "MiniBarWidth = 600" has set
      // next.Width to 600 by now. The border style can change ButtonLook in the same way.
      next.Left = next.Top = next.Width = next.Height = 0;
      next.Caption.clear();
      next.Hint.clear();
      next.ButtonLook = true;
    }
    if (Has(line, "BorderStyle =")) {
      // As with the other word values, an unknown word changes nothing and the object keeps what
      // it had.
      const AnsiString v = Trim(ValueOf(line));
      if (v == "Button") next.ButtonLook = true;
      if (v == "None") next.ButtonLook = false;
    }
    if (Has(line, "ButtonTextColor =")) {
      const AnsiString v = Trim(ValueOf(line));
      next.TextColor = v == "Auto" ? clNone : ColorOrNone(v);
    }
    if (Has(line, "ButtonColor =")) {
      const AnsiString v = Trim(ValueOf(line));
      // clNone makes the drawing fall back to the bar's colour.
      next.ButtonColor = v == "Auto" ? clNone : ColorOrNone(v);
    }
    if (Has(line, "Alignment =")) {
      const AnsiString v = Trim(ValueOf(line));
      if (v == "Left") next.AlignLeft = true;
      if (v == "Center") next.AlignLeft = false;
    }
    if (Has(line, "DisplayMode =")) {
      const AnsiString v = Trim(ValueOf(line));
      if (v == "None") next.DisplayMode = -1;
      if (v == "CaptionOnly") next.DisplayMode = 0;
      if (v == "IconOnly") next.DisplayMode = 1;
      if (v == "CaptionAndIcon") next.DisplayMode = 2;
    }
    if (Has(line, "Left =")) next.Left = IntValue(line, 0);
    if (Has(line, "Top =")) next.Top = IntValue(line, 0);
    // A size that is no number becomes 10, while a size never given stays 0.
    if (Has(line, "Width =")) next.Width = IntValue(line, 10);
    if (Has(line, "Height =")) next.Height = IntValue(line, 10);
    if (Has(line, "Hint =")) next.Hint = QuotelessText(line);
    if (Has(line, "Caption =")) next.Caption = QuotelessText(line);
    // The two blanks tell an indented object's end from the closing "end" at the start of a line.
    // The name test ignores an end for which no object was opened.
    if (Has(line, "  end") && !name.empty()) {
      // Each object has its own allocation, so its address holds while the list grows.
      auto obj = std::make_unique<TvFormObj>(next);
      obj->Index = static_cast<Integer>(Layout.Buttons.size());
      obj->Name = name;
      obj->Enabled = true;
      obj->NeedsRight = obj->Hot = obj->Pressed = false;
      const TMiniBarName entry = MiniBarNameEntry(name);
      obj->Command = entry.Command;
      obj->Kind = entry.Kind;
      obj->ImageIndex = entry.ImageIndex;
      // Only a right of MiniBarNever starts disabled. sbCalendar (right 1) and sbSettings (signed
      // in) start enabled with NeedsRight set, leaving the actual check to other code; sbClose is
      // enabled without it.
      obj->Enabled = entry.Right != MiniBarNever;
      obj->NeedsRight = entry.Right != MiniBarAlways && entry.Right != MiniBarNever;
      Layout.Buttons.push_back(std::move(obj));
      // Clears the name and all gathered values, so colours or a display mode do not carry over to
      // the next object.
      reset();
    }
  }
  // Also catches zero and negative sizes from the file, which would otherwise reach the bitmap's
  // size in DrawBar.
  if (Layout.BarWidth < 8) Layout.BarWidth = 8;
  if (Layout.BarHeight < 8) Layout.BarHeight = 8;
}

// LayoutFile is also a result: after the call it names the file that was tried last, even if the
// default could not be opened either. In that case the layout stays at its defaults with no
// objects.
void LoadBarLayoutFile(AnsiString& LayoutFile, const AnsiString& DefaultFile, TMiniBarLayout& Layout) {
  Layout = TMiniBarLayout();
  std::ifstream in(LayoutFile, std::ios::binary);
  if (!in) {
    LayoutFile = DefaultFile;
    in.open(LayoutFile, std::ios::binary);
    if (!in) return;
  }
  std::vector<AnsiString> lines;
  for (AnsiString line; std::getline(in, line);) {
    // Binary mode leaves the carriage return of a Windows line end in place, so it is removed here
    // and both kinds of line end read alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  ParseBarLayout(lines, Layout);
}
