// The theme's fixed tables: the three presets of the theme menu, the cells
// of the theme colour palette and the named colour table of the rich-text
// editors' colour strip.
#pragma once

#include <array>

#include "platform/rtl/Types.h"

// One preset of the theme menu. A preset without a base font keeps the one
// in use.
struct TThemePreset {
  const char16_t* MenuFontName;
  Integer MenuFontSize;
  const char16_t* BaseFontName;  // nullptr: unchanged
  Integer BaseFontSize;
  // The icon tint; UseTint false leaves it as it is.
  bool UseTint;
  Integer TintColor;
  Integer PaletteColor;
};
enum TThemePresetKind : Integer { tpDark, tpLight, tpWindows };
const TThemePreset& ThemePreset(TThemePresetKind Kind);

// The colour palette of the theme menu: 6 columns; cell (Column, Row) shows
// colour Row * 6 + Column of the table, from 43 on the system colour
// "button face". Colours are TColor values (red in the low byte).
inline constexpr Integer ThemePaletteColumns = 6;
inline constexpr Integer ThemePaletteColors = 43;
Integer ThemePaletteColor(Integer Column, Integer Row);

// One entry of the named colour table: a name of up to 83 characters and a
// colour.
struct TNamedColor {
  AnsiString Name;
  Integer Color = 0;
};
inline constexpr Integer NamedColorCount = 255;
// The table: 40 named colours, then 215 of the 6-step colour cube.
const std::array<TNamedColor, NamedColorCount>& NamedColorTable();
