// What the planner, the documents and the noteboard windows share when they
// show the subfolders of a folder as tiles on a board: the tile's title
// font, read from the folder's Folders row.
#pragma once

#include "controls/PlixControls.h"
#include "datamodule/PlixDBInterface.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"

// The row's own font when it uses one (a missing name or a size outside 1
// to 499 keeps the default), else "MS Shell Dlg 2" at 8 points in the
// window text colour, no style.
inline void ReadFolderTileTitleFont(TFont& Title, TPlixDBQuery& Row) {
  const bool custom = Row.GetBoolean("fldrusecustomfont");
  const WideString fontName = Row.GetWideString("fldrfontname");
  const Integer fontSize = Row.GetInteger("fldrfontsize");
  Title.SetName(!custom || fontName.empty() ? WideString(u"MS Shell Dlg 2") : fontName);
  Title.SetSize(!custom || fontSize < 1 || fontSize > 499 ? 8 : fontSize);
  TFontStyles style{};
  Title.SetColor(ThemeWindowText);
  if (custom) {
    Title.SetColor(static_cast<TColor>(Row.GetInteger("fldrfontcolor")));
    if (Row.GetBoolean("fldrfontbold")) style.Include(fsBold);
    if (Row.GetBoolean("fldrfontitalic")) style.Include(fsItalic);
    if (Row.GetBoolean("fldrfontunderline")) style.Include(fsUnderline);
    if (Row.GetBoolean("fldrfontstrikeout")) style.Include(fsStrikeOut);
  }
  Title.SetStyle(style);
}
