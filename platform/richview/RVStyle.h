// The style sheet of rich-text documents: text styles, paragraph styles and
// list styles, each addressed by its number in its list. Items keep style
// numbers, never copies, so the number is the truth and every view derives
// its fonts and paragraph formats from the entries here.
#pragma once

#include <vector>

#include "platform/rtl/FontStyles.h"
#include "platform/rtl/Types.h"

// Colours are Windows colour values; the value below means "no colour".
using TRVColor = Integer;
constexpr TRVColor rvclNone = 0x1FFFFFFF;
constexpr TRVColor rvclBlack = 0x000000;
constexpr TRVColor rvclRed = 0x0000FF;
constexpr TRVColor rvclLime = 0x00FF00;
constexpr TRVColor rvclHighlight = -2147483635;  // the system highlight colour

// A text style.
struct TFontInfo {
  WideString StyleName = u"Font Style";
  WideString FontName = u"Arial";
  Integer Size = 10;  // points
  TRVColor Color = rvclBlack;
  TRVColor BackColor = rvclNone;
  TFontStyles Style;
  bool Overline = false;
  Integer VShift = 0;  // percent of the font height, up positive
  bool Jump = false;   // hypertext
  bool Unicode = false;
  TRVColor HoverColor = rvclNone;
  TRVColor HoverBackColor = rvclNone;
  bool Standard = true;
  Byte Charset = 1;  // DEFAULT_CHARSET

  // Equal in every font property: all but the name and the standard flag.
  bool IsEqual(const TFontInfo& Other) const;
  bool operator==(const TFontInfo& Other) const;
};

enum TRVAlignment : Byte { rvaLeft, rvaRight, rvaCenter, rvaJustify };
enum TRVLineSpacingType : Byte { rvlsPercent, rvlsSpaceBetween };
enum TRVBorderStyle : Byte { rvbNone, rvbSingle, rvbDouble, rvbTriple, rvbThickInside, rvbThickOutside };

// The four sides, as bits: left 1, top 2, right 4, bottom 8.
constexpr Byte rvsideLeft = 1, rvsideTop = 2, rvsideRight = 4, rvsideBottom = 8, rvsideAll = 15;

struct TRVRect {
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRVRect&) const = default;
};

struct TRVBorder {
  TRVBorderStyle Style = rvbNone;
  TRVColor Color = rvclBlack;
  Integer Width = 1;
  Integer InternalWidth = 1;
  TRVRect BorderOffsets;
  Byte VisibleBorders = rvsideAll;
  bool operator==(const TRVBorder&) const = default;
};

struct TRVBackgroundRect {
  TRVColor Color = rvclNone;
  TRVRect BorderOffsets;
  bool operator==(const TRVBackgroundRect&) const = default;
};

// A tab stop of a paragraph: its position in pixels from the left edge of
// the text area (where the left indent is counted from too), and which side
// of the text after the tab stands at it.
enum TRVTabAlign : Byte { rvtaLeft, rvtaRight, rvtaCenter };

struct TRVTabInfo {
  Integer Position = 0;
  TRVTabAlign Align = rvtaLeft;
  bool operator==(const TRVTabInfo&) const = default;
};

// A paragraph's tab stops, ascending by position, no two at one position.
using TRVTabInfos = std::vector<TRVTabInfo>;

// The stops sorted by position; of stops at one position the last one given
// stays.
TRVTabInfos RVSortedTabs(TRVTabInfos Tabs);

// A paragraph style.
struct TParaInfo {
  WideString StyleName = u"Paragraph Style";
  TRVAlignment Alignment = rvaLeft;
  Integer FirstIndent = 0, LeftIndent = 0, RightIndent = 0;
  Integer SpaceBefore = 0, SpaceAfter = 0;
  Integer LineSpacing = 100;
  TRVLineSpacingType LineSpacingType = rvlsPercent;
  TRVBorder Border;
  TRVBackgroundRect Background;
  bool NoWrap = false;
  bool RightToLeft = false;
  TRVTabInfos Tabs;
  bool Standard = true;

  // Equal in every property but the name and the standard flag.
  bool IsEqual(const TParaInfo& Other) const;
  bool operator==(const TParaInfo& Other) const;
};

enum TRVListType : Byte { rvlstBullet, rvlstDecimal, rvlstLowerAlpha, rvlstUpperAlpha, rvlstLowerRoman, rvlstUpperRoman };

// One level of a list style. FormatString is a format with the level's number
// as its first argument: "%0:s." writes "3." for the third item.
struct TRVListLevel {
  TRVListType ListType = rvlstBullet;
  WideString FormatString = u"\u00B7";
  WideString FontName = u"Symbol";
  Integer FontSize = 8;
  TRVColor FontColor = rvclBlack;
  TFontStyles FontStyle;
  Integer FirstIndent = 0, LeftIndent = 24, MarkerIndent = 0;
  Integer StartFrom = 1;
  bool operator==(const TRVListLevel&) const = default;
};

struct TRVListInfo {
  WideString StyleName = u"List Style";
  std::vector<TRVListLevel> Levels;
  bool Standard = true;
  bool IsEqual(const TRVListInfo& Other) const;
  bool operator==(const TRVListInfo& Other) const;
};

// The marker text of item Number (1-based) on a level: "%0:s" in the level's
// format replaced by the number in the level's kind (bullets keep the format
// as it is).
WideString RVListMarkerText(const TRVListLevel& Level, Integer Number);

class TRVStyle {
public:
  // One text style "Normal", one paragraph style, no list styles.
  TRVStyle();

  std::vector<TFontInfo> TextStyles;
  std::vector<TParaInfo> ParaStyles;
  std::vector<TRVListInfo> ListStyles;

  // The code page that 8-bit text of styles with the default charset is in.
  Integer DefCodePage = 1252;
  TRVColor Color = -2147483643;  // the system window colour
  TRVColor HoverColor = rvclNone;
  TRVColor CheckpointColor = 0x008000;
  TRVColor SelColor = rvclHighlight;
  TRVColor SelTextColor = -2147483634;
  TRVColor PageBreakColor = -2147483632;

  // The number of the first style equal to the given one in every font (or
  // paragraph, list) property, or -1.
  Integer FindTextStyle(const TFontInfo& Style) const;
  Integer FindParaStyle(const TParaInfo& Style) const;
  Integer FindListStyle(const TRVListInfo& Style) const;
  // The equal style's number, or the style appended (not standard) and its
  // new number.
  Integer FindOrAddTextStyle(const TFontInfo& Style);
  Integer FindOrAddParaStyle(const TParaInfo& Style);
  Integer FindOrAddListStyle(const TRVListInfo& Style);

  Integer TextStyleCount() const noexcept { return static_cast<Integer>(TextStyles.size()); }
  Integer ParaStyleCount() const noexcept { return static_cast<Integer>(ParaStyles.size()); }
  Integer ListStyleCount() const noexcept { return static_cast<Integer>(ListStyles.size()); }
};
