// The lines every home page panel is made of, shared by the fill operations
// of HomeForm.cpp and HomeDuePanels.cpp: their colours, kinds and the query
// the panels read through.
#pragma once

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/cgCellObject.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/gr32/Color32.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"
#include "shell/HomePanelSources.h"

namespace HomeLines {

inline TColor32 HomeColor32(TColor Color) { return Color32(ColorToRGB(Color)) | 0xFF000000; }

// The panel-line colours of a task: "none", 0 and the window-text colour
// count as the palette's window-text colour; for backgrounds "none", 0 and
// the window colour as the palette's window colour.
inline TColor TaskTextColor(Integer Stored) {
  if (Stored == 0 || Stored == static_cast<Integer>(clNone) || Stored == static_cast<Integer>(clWindowText))
    return ThemeWindowText;
  return static_cast<TColor>(Stored);
}

inline TColor32 TaskBackColor(Integer Stored) {
  if (Stored == 0 || Stored == static_cast<Integer>(clNone) || Stored == static_cast<Integer>(clWindow))
    return HomeColor32(ThemeWindow);
  return HomeColor32(static_cast<TColor>(Stored));
}

constexpr TColor32 NoBackground = 0x1FFFFFFF;

inline TcgCellData* AddLine(TcgCellObject* Panel, Integer Kind, const WideString& Text, TColor Color, Integer Spacing) {
  TcgCellData* line = Panel->AddData(static_cast<Integer>(Panel->DataLines.size()));
  if (line == nullptr) return nullptr;
  line->Kind = Kind;
  line->Text = Text;
  line->TextColor = HomeColor32(Color);
  line->BackColor = NoBackground;
  line->SingleLine = true;
  line->Spacing = Spacing;
  line->SeparatorColor = HomeColor32(ThemeBaseColor);
  return line;
}

// Line kinds of the panels: plain text, a link and a detail (not clickable).
constexpr Integer LinePlain = 0, LineLink = 1, LineDetail = 2;

inline TcgCellData* AddItemLine(TcgCellObject* Panel, const AnsiString& Link, const WideString& Text, Integer FlagId,
                         TColor Color) {
  TcgCellData* line = AddLine(Panel, LineLink, Text, Color, 4);
  if (line == nullptr) return nullptr;
  line->Name = Link;
  line->FontSize = MainThemeFontSize + 2;
  line->Images = dm != nullptr ? dm->ImageListFlagMarkers : nullptr;
  line->ImageIndex = FlagId > 0 && dm != nullptr ? dm->GetFlagImageIndex(FlagId) : -1;
  return line;
}

inline void AddEmptyLine(TcgCellObject* Panel, const WideString& Text) {
  TcgCellData* line = AddLine(Panel, LinePlain, Text, Theme3DDkShadow, 4);
  if (line != nullptr) line->SingleLine = false;
}

// The rows a panel statement gives, read by the source's columns.
class THomeQuery {
public:
  explicit THomeQuery(const WideString& Sql) : FQuery(&dm->VxOrg()) {
    FQuery.SetDatabaseName(dm->VxOrg().DatabaseName());
    FQuery.GetSQL().SetText(Sql);
  }
  TPlixDBQuery& operator*() { return FQuery; }
  TPlixDBQuery* operator->() { return &FQuery; }

private:
  TPlixDBQuery FQuery;
};

// The resource's caption and ": " before a task's subject when the names
// are shown and the resource is known.
inline WideString TaskResourcePrefix(const THomePanelRow& Row) {
  if (!dm->DatabaseState.ShowTasksUserNameOnHomePage) return WideString();
  const TdvResData* resource = dm->FindResourceByResourceID(Row.ResourceID);
  return resource != nullptr ? resource->Caption + u": " : WideString();
}

}  // namespace HomeLines
