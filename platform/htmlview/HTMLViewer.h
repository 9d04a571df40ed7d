// The HTML viewer: parses an HTML text and keeps it as a tree of laid-out
// parts that the importers into rich text walk. A page made only of what the
// direct reader (HvDirectReader.h) knows is read straight into the tree;
// any other goes through the window layer's HTML reader (Qt's HTML and CSS
// subset) and a walk over its document. This header keeps both out of sight.
//
// The tree: the document holds top-level blocks, the first of them the body.
// Blocks hold blocks, tables (inside table blocks, which carry the table's
// width and alignment), list items, sections and horizontal lines. A section
// is one paragraph's run of characters with the fonts that change along it,
// its inline images and form controls.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/richview/RVStyle.h"
#include "platform/vcl/Controls.h"

enum THvBorderStyle : Byte { hvbsNone, hvbsSolid, hvbsInset, hvbsOutset, hvbsDouble, hvbsDotted, hvbsDashed };
enum THvJustify : Byte { hvjNone, hvjLeft, hvjCentre, hvjRight, hvjFull };
enum THvBulletKind : Byte {
  hvlCircle,
  hvlDecimal,
  hvlDisc,
  hvlLowerAlpha,
  hvlLowerRoman,
  hvlSquare,
  hvlUpperAlpha,
  hvlUpperRoman,
  hvlBlank,
  hvlNone
};

// Placement codes of the background image.
constexpr Integer hvBackgroundTiled = 0, hvBackgroundCentred = 1, hvBackgroundStretched = 6;
// Vertical alignment codes of table cells (0: none given).
constexpr Byte hvVAlignTop = 1, hvVAlignMiddle = 2, hvVAlignBottom = 4;

struct THvFont {
  WideString Name;
  Integer Size = 10;  // points
  TFontStyles Style;
  TRVColor Color = rvclBlack;
  TRVColor BackColor = rvclNone;
  WideString Link;  // the link target; empty outside links
  Integer Shift = 0;  // -1 subscript, +1 superscript
  Byte Charset = 1;
  bool operator==(const THvFont&) const = default;
};

struct THvFontChange {
  Integer Pos;  // 0-based character position of the section's text
  THvFont Font;
};
struct THvImage {
  Integer Pos;
  WideString Source;
  Integer Width = 0, Height = 0;  // from the HTML; 0: not given
  bool Middle = false;
  WideString Alt;  // the alternative text
};
struct THvFormControl {
  Integer Pos;
  WideString Text;
};

// A width: tenths of a percent, or pixels.
struct THvLength {
  bool Given = false;
  bool Percent = false;
  Integer Value = 0;
};

enum THvNodeKind : Byte { hvnBody, hvnBlock, hvnTableBlock, hvnCaptionBlock, hvnHRBlock, hvnTable, hvnListItem,
                          hvnSection, hvnHorzLine };

struct THvTable;

struct THvNode {
  explicit THvNode(THvNodeKind AKind) : Kind(AKind) {}
  ~THvNode();
  THvNodeKind Kind;

  // Blocks (body, blocks, table blocks, list items).
  TRVRect Margin, Padding;
  THvBorderStyle BorderStyle = hvbsNone;
  TRVColor BgColor = rvclNone;
  THvJustify Align = hvjNone;
  THvLength Width;  // table blocks
  std::vector<std::unique_ptr<THvNode>> Children;

  // Sections. A position holding an image or a form control has a
  // placeholder character in Text.
  WideString Text;
  std::vector<THvFontChange> Fonts;
  std::vector<THvImage> Images;
  std::vector<THvFormControl> Controls;
  THvJustify Justify = hvjNone;

  // Horizontal lines.
  TRVColor LineColor = rvclNone;
  Integer Thickness = 2;
  bool Shaded = true;

  // List items.
  THvBulletKind Bullet = hvlDisc;
  Integer StartNumber = 1;
  bool FirstOfList = false;  // the first item of its list
  Integer Indent = 0;        // pixels
  THvFont ItemFont;

  // Tables.
  std::unique_ptr<THvTable> Table;
};

struct THvCell {
  bool Present = true;  // false: a grid place that a span covers
  Integer ColSpan = 1, RowSpan = 1;
  THvLength Width;
  Integer Height = 0;
  Byte VAlign = 0;
  bool Border[4] = {true, true, true, true};  // left, top, right, bottom
  TRVColor BgColor = rvclNone;
  TRVColor BorderColor = rvclNone, BorderLightColor = rvclNone;
  WideString BackgroundImage;
  std::vector<std::unique_ptr<THvNode>> Blocks;
};

struct THvTable {
  std::vector<std::vector<THvCell>> Rows;  // grid places, covered ones not present
  TRVColor BgColor = rvclNone;
  Integer BorderWidth = 0, CellSpacingH = 2, CellSpacingV = 2, BorderSpacing = 2, CellPadding = 1;
  TRVColor LightColor = rvclNone, DarkColor = rvclNone;
};

struct THvDocument {
  TRVColor BgColor = rvclNone;
  WideString BackgroundImage;
  Integer BackgroundPlacement = hvBackgroundTiled;
  std::vector<std::unique_ptr<THvNode>> Blocks;
  void Clear();
};

class THTMLViewer : public TWinControl {
  VX_CLASS(THTMLViewer, TWinControl)
  explicit THTMLViewer(TComponent* AOwner);
  ~THTMLViewer() override;

  TRVColor DefBackground = 0xFFFFFF;
  Integer HistoryMaxCount = 0;
  WideString DefFontName = u"Times New Roman";
  Integer DefFontSize = 12;
  TRVColor DefFontColor = rvclBlack;
  WideString DefPreFontName = u"Courier New";
  TRVColor DefHotSpotColor = 0xFF0000, DefVisitedLinkColor = 0x800080, DefOverLinkColor = 0xFF0000;
  bool NoSelect = false;
  Byte CharSet = 1;  // the default character set
  Integer MarginWidth = 10, MarginHeight = 5;
  double PrintMarginLeft = 2.0, PrintMarginRight = 2.0, PrintMarginTop = 2.0, PrintMarginBottom = 2.0;
  double PrintScale = 1.0;
  // Colour names the HTML may use beside the standard ones (the theme's
  // names) in colour attributes and properties: true and the colour value
  // for a known name.
  std::function<bool(const WideString& Name, TRVColor& Color)> OnColorName;

  // Parses HTML bytes: UTF-8 when they start with its byte-order mark or
  // are valid UTF-8, else 8-bit text in the system code page.
  void LoadFromString(const AnsiString& Html);
  // Parses HTML text.
  void LoadFromText(const WideString& Html);
  void Clear();
  // Which reader a parse may use: the direct one when it knows the whole
  // page (the default), or the window layer's reader only (the tests'
  // reference for the direct one).
  enum TReaderUse : Byte { hvrChoose, hvrQtReaderOnly };
  TReaderUse ReaderUse = hvrChoose;
  // Whether the last parse went through the direct reader.
  bool ReadDirectly() const noexcept { return FReadDirectly; }
  const THvDocument& Document() const noexcept { return FDocument; }

private:
  THvDocument FDocument;
  bool FReadDirectly = false;
};
