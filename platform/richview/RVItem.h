// One item of a rich-text item list: a run of text in one text style, or a
// picture, hot picture, bullet, hotspot, break, control, list marker or
// table. Every item belongs to a paragraph (its paragraph style number) and
// may start a new paragraph or a new line of the same paragraph.
#pragma once

#include <memory>
#include <optional>

#include "platform/rtl/Classes.h"
#include "platform/richview/RVStyle.h"

class TGraphic;
class TRVTableItemInfo;

enum TRVItemKind : Byte {
  rvkText,
  rvkPicture,
  rvkHotPicture,
  rvkBullet,
  rvkHotspot,
  rvkBreak,
  rvkControl,
  rvkListMarker,
  rvkTable
};

// How an inline object sits on its line.
enum TRVVAlign : Byte { rvvaBaseline, rvvaMiddle, rvvaAbsTop, rvvaAbsBottom, rvvaAbsMiddle, rvvaLeft, rvvaRight };

enum TRVBreakStyle : Byte { rvbsLine, rvbsRectangle, rvbs3d, rvbsDotted, rvbsDashed };

struct TRVCheckpoint {
  WideString Name;
  bool RaiseEvent = false;
  bool operator==(const TRVCheckpoint&) const = default;
};

class TCustomRVItemInfo {
public:
  explicit TCustomRVItemInfo(TRVItemKind AKind);
  ~TCustomRVItemInfo();
  TCustomRVItemInfo(const TCustomRVItemInfo&) = delete;
  TCustomRVItemInfo& operator=(const TCustomRVItemInfo&) = delete;

  TRVItemKind Kind;
  Integer StyleNo = 0;  // text items: the text style; others: unused (0)
  Integer ParaNo = 0;
  bool ParaStart = true;    // starts a new paragraph
  bool LineStart = false;   // starts a new line in the same paragraph
  bool PageBreakBefore = false;
  WideString Tag;
  std::optional<TRVCheckpoint> Checkpoint;

  // Text items: wide text when Unicode, 8-bit text in the system code page
  // otherwise (AnsiText).
  bool Unicode = true;
  WideString Text;
  AnsiString AnsiText;

  // Pictures and hot pictures.
  std::unique_ptr<TGraphic> Graphic;
  AnsiString FileName;  // the stored file name (a path or a web address)
  WideString Alt;
  Integer ImageWidth = 0, ImageHeight = 0;  // 0: the picture's own
  TRVVAlign VAlign = rvvaBaseline;           // pictures and controls

  // Bullets and hotspots: image-list indexes.
  Integer ImageIndex = 0, HotImageIndex = 0;

  // Breaks.
  TRVColor BreakColor = rvclNone;
  Byte BreakWidth = 1;
  TRVBreakStyle BreakStyle = rvbsLine;

  // Controls: owned by the item.
  std::unique_ptr<TComponent> Control;

  // List markers.
  Integer ListNo = 0, ListLevel = 0, StartFrom = 1;
  bool UseStartFrom = false;

  // Tables.
  std::unique_ptr<TRVTableItemInfo> Table;

  bool IsText() const noexcept { return Kind == rvkText; }
  // The text as wide text (8-bit text converted from the system code page).
  WideString TextW() const;
  // The text as 8-bit text in the system code page.
  AnsiString TextA() const;
  Integer TextLength() const;

  // New text items in a text style: wide or 8-bit text.
  static std::unique_ptr<TCustomRVItemInfo> NewText(const WideString& Text, Integer StyleNo);
  static std::unique_ptr<TCustomRVItemInfo> NewTextA(const AnsiString& Text, Integer StyleNo);
};

using TRVItemPtr = std::unique_ptr<TCustomRVItemInfo>;
