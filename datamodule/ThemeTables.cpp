/*
 * Holds the theme's constant colours and fonts and hands them out through three read-only
 * functions. Colours are written here in two byte orders: the palette and the named entries as
 * #RRGGBB, turned round by Rgb, and the presets directly as colour references. Presets and palette
 * are fixed arrays reached by index, while the named table is computed once, at its first request,
 * from the forty entries and a colour cube.
 */
#include "datamodule/ThemeTables.h"

#include "platform/vcl/Graphics.h"

namespace {

// Swaps the red and blue bytes and keeps green: 0xD6E6F5 becomes 0xF5E6D6.
constexpr Integer Rgb(Integer Value) {
  // #RRGGBB as written to the byte order of a colour reference.
  return ((Value >> 16) & 0xFF) | (Value & 0xFF00) | ((Value & 0xFF) << 16);
}

// The rows must stay in the order of TThemePresetKind, which indexes them. Their colours do not
// pass through Rgb: 0x3A3031 is red 0x31, green 0x30, blue 0x3A, the same colour as the palette's
// Rgb(0x31303A).
const TThemePreset Presets[] = {
    {u"Segoe UI", 9, u"Segoe UI", 9, true, clInactiveCaption, 0x3A3031},
    {u"Segoe UI", 9, u"Segoe UI", 9, true, 0x776968, 0xE5E5E5},
    {u"MS Shell Dlg 2", 8, nullptr, 0, false, 0, clBtnFace},
};

// Each source line is one palette row of six; the eighth row has a single cell, index 42.
constexpr Integer PaletteTable[ThemePaletteColors] = {
    Rgb(0xFFFFFF), Rgb(0xEBEBEB), Rgb(0xDCDCDC), Rgb(0xC8C8C8), Rgb(0x9C9C9C), Rgb(0x808080),
    Rgb(0x404040), Rgb(0x202020), Rgb(0x101010), Rgb(0xD6E6F5), Rgb(0xD0C5C1), Rgb(0xC0D1C0),
    Rgb(0xFFF9D7), Rgb(0xFFEBD7), Rgb(0xEAFBD2), Rgb(0xAFE098), Rgb(0xDEE2CD), Rgb(0xF1EABE),
    Rgb(0xEDF0BF), Rgb(0xFBEBC6), Rgb(0xEA8A6A), Rgb(0xFFEAEA), Rgb(0xD8EDF1), Rgb(0xB7DEE6),
    Rgb(0xD9E3E6), Rgb(0xC8EFF7), Rgb(0xDFFBFF), Rgb(0xB3EAFF), Rgb(0x7DCEFF), Rgb(0xB7D3F7),
    Rgb(0xE1D9F4), Rgb(0xE7C2EF), Rgb(0xF1DDF4), Rgb(0xE1D8FE), Rgb(0xCEFFD9), Rgb(0xEEFFCE),
    Rgb(0xF2ECFF), Rgb(0x31303A), Rgb(0x474863), Rgb(0x564664), Rgb(0x4A604D), Rgb(0x60604A),
    Rgb(0x604D4A),
};

struct TNamedEntry {
  const char* Name;
  // In #RRGGBB order; MakeNamedColors converts it.
  Integer Rgb;
};
constexpr TNamedEntry NamedEntries[] = {
    {"Black", 0x000000},        {"Brown", 0x993300},      {"Olive Green", 0x333300},   {"Dark Green", 0x003300},
    {"Dark Teal", 0x003366},    {"Dark blue", 0x000080},  {"Indigo", 0x333399},        {"Gray-80%", 0x333333},
    {"Dark Red", 0x800000},     {"Orange", 0xFF6600},     {"Dark Yellow", 0x808000},   {"Green", 0x008000},
    {"Teal", 0x008080},         {"Blue", 0x0000FF},       {"Blue-Gray", 0x666699},     {"Gray-50%", 0x808080},
    {"Red", 0xFF0000},          {"Light Orange", 0xFF9900}, {"Lime", 0x99CC00},        {"Sea Green", 0x339966},
    {"Aqua", 0x33CCCC},         {"Light Blue", 0x3366FF}, {"Violet", 0x800080},        {"Grey-40%", 0x969696},
    {"Pink", 0xFF00FF},         {"Gold", 0xFFCC00},       {"Yellow", 0xFFFF00},        {"Bright Green", 0x00FF00},
    {"Turquoise", 0x00FFFF},    {"Sky Blue", 0x00CCFF},   {"Plum", 0x993366},          {"Gray-25%", 0xC0C0C0},
    {"Rose", 0xFF99CC},         {"Tan", 0xFFCC99},        {"Light Yellow", 0xFFFF99},  {"Light Green", 0xCCFFCC},
    {"Light Turquoise", 0xCCFFFF}, {"Pale Blue", 0x99CCFF}, {"Lavender", 0xCC99FF},    {"White", 0xFFFFFF},
};
static_assert(std::size(NamedEntries) == 40);

// The index i runs on from the named entries into the cube, whose colours get empty names. Each
// channel takes the steps 0, 51 to 255. The checks on i end all three loops at 255 entries, so the
// last one stored is red 255, green 255, blue 204.
std::array<TNamedColor, NamedColorCount> MakeNamedColors() {
  std::array<TNamedColor, NamedColorCount> table;
  Integer i = 0;
  for (const TNamedEntry& entry : NamedEntries) table[static_cast<std::size_t>(i++)] = {entry.Name, Rgb(entry.Rgb)};
  // The cube from black on, blue changing fastest; its last colour (white)
  // does not fit.
  for (Integer red = 0; red < 6 && i < NamedColorCount; ++red)
    for (Integer green = 0; green < 6 && i < NamedColorCount; ++green)
      for (Integer blue = 0; blue < 6 && i < NamedColorCount; ++blue)
        table[static_cast<std::size_t>(i++)] = {AnsiString(), RGB(red * 51, green * 51, blue * 51)};
  return table;
}

}  // namespace

// Kind is not checked, so it must be one of the three enum values.
const TThemePreset& ThemePreset(TThemePresetKind Kind) { return Presets[Kind]; }

Integer ThemePaletteColor(Integer Column, Integer Row) {
  // Column 1 of row 6 gives 37, a table colour; column 1 of row 7 gives 43, past the end, and so
  // the button face.
  const Integer n = Row * ThemePaletteColumns + Column;
  return n >= 0 && n < ThemePaletteColors ? PaletteTable[n] : clBtnFace;
}

const std::array<TNamedColor, NamedColorCount>& NamedColorTable() {
  static const std::array<TNamedColor, NamedColorCount> table = MakeNamedColors();
  return table;
}
