// One rich-text document: the root item list, the style sheet it uses (not
// owned, as views share a sheet with their host), the background, the page
// layout, the document properties (lines of text kept with the document) and
// the options of its native stored form.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Sets.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVTable.h"

class TStream;
class TStrings;

enum TBackgroundStyle : Byte { bsNoBitmap, bsStretched, bsTiled, bsTiledAndScrolled, bsCentered,
                               bsTopLeft, bsTopRight, bsBottomLeft, bsBottomRight };

// Options of the native form, as the editors set them.
enum TRVFOption : Byte {
  rvfoSavePicturesBody,
  rvfoSaveControlsBody,
  rvfoIgnoreUnknownPicFmt,
  rvfoIgnoreUnknownCtrls,
  rvfoConvUnknownStylesToZero,
  rvfoConvLargeImageIdxToZero,
  rvfoSaveBinary,
  rvfoSaveBack,
  rvfoLoadBack,
  rvfoSaveTextStyles,
  rvfoSaveParaStyles,
  rvfoSaveLayout,
  rvfoLoadLayout,
  rvfoSaveDocProperties,
  rvfoLoadDocProperties
};
using TRVFOptions = TSet<TRVFOption>;

struct TRVLayout {
  Integer LeftMargin = 5, TopMargin = 5, RightMargin = 5, BottomMargin = 5;
  bool operator==(const TRVLayout&) const = default;
};

class TRVDocument {
public:
  explicit TRVDocument(TRVStyle* AStyle);
  ~TRVDocument();

  TCustomRVData RVData;
  TRVStyle* Style() const noexcept { return FStyle; }
  void SetStyle(TRVStyle* AStyle) noexcept { FStyle = AStyle; }

  TRVColor Color = rvclNone;  // the background colour; none: the sheet's
  std::unique_ptr<TGraphic> BackgroundBitmap;
  TBackgroundStyle BackgroundStyle = bsNoBitmap;
  TRVLayout Layout;
  std::vector<WideString> DocProperties;
  TRVFOptions RVFOptions{rvfoSavePicturesBody, rvfoSaveControlsBody, rvfoIgnoreUnknownPicFmt,
                         rvfoIgnoreUnknownCtrls, rvfoConvUnknownStylesToZero,
                         rvfoConvLargeImageIdxToZero, rvfoSaveBinary, rvfoSaveBack, rvfoLoadBack,
                         rvfoSaveTextStyles, rvfoSaveParaStyles, rvfoSaveLayout, rvfoLoadLayout};
  // The number of images in the list bullets and hotspots refer to; -1 when
  // no list is known (indexes are then kept as they are).
  std::function<Integer()> OnGetImageListCount;

  // Empties the items and removes the background picture.
  void Clear();
  // Removes the text, paragraph and list styles no item uses (cells
  // included; list styles count as used by list markers) and renumbers the
  // items. Style 0 of each kind always stays, so an empty document keeps a
  // style to type in.
  void DeleteUnusedStyles(bool TextStyles, bool ParaStyles, bool ListStyles);

  // Each line of the text becomes a paragraph of style StyleNo and ParaNo;
  // lines end with CR LF, LF or CR. 8-bit text is in the system code page.
  void LoadTextW(const WideString& Text, Integer StyleNo, Integer ParaNo);
  void LoadTextA(const AnsiString& Text, Integer StyleNo, Integer ParaNo);
  // The plain text, each line wrapped to LineWidth characters at its last
  // blank that fits (0: no wrapping), lines joined by CR LF.
  WideString SaveTextW(Integer LineWidth = 80) const;
  // The same, as 8-bit text in the system code page.
  AnsiString SaveTextA(Integer LineWidth = 80) const;

private:
  TRVStyle* FStyle;
};

// Style merging for inserting one document into another: every text,
// paragraph and list style of Source becomes the number of an equal style of
// Target (appended when none is equal); the items of Data are renumbered.
void RVMergeStylesInto(TCustomRVData& Data, const TRVStyle& Source, TRVStyle& Target);
