// The ruler above a rich-text editor: the text area between the document's
// margins on a pixel scale, and the indents and tab stops of the paragraph at
// the caret as markers a user drags. Hidden until shown.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/vcl/Controls.h"

class TCustomRichViewEdit;

enum TRulerUnits : Byte { ruInches, ruCentimeters, ruMillimeters, ruPicas, ruPixels, ruPoints };

// The texts of the ruler's hints and menu.
struct TRulerTexts {
  WideString MoveTableColumn = u"Move Table Column", FirstIndent = u"First Indent", LeftIndent = u"Left Indent",
             HangingIndent = u"Hanging Indent", RightIndent = u"Right Indent", DecreaseLevel = u"Decrease level",
             IncreaseLevel = u"Increase level", BottomMargin = u"Bottom margin", LeftMargin = u"Left margin",
             RightMargin = u"Right margin", TopMargin = u"Top margin", ResizeTableRow = u"Resize table row",
             CenterAlignedTab = u"Center aligned tab", DecimalAlignedTab = u"Decimal aligned tab",
             LeftAlignedTab = u"Left aligned tab", RightAlignedTab = u"Right aligned tab",
             WordBarAlignedTab = u"Word Bar aligned tab", CenterAlign = u"Center align",
             DecimalAlign = u"Decimal align", LeftAlign = u"Left align", RightAlign = u"Right align",
             WordBarAlign = u"Word Bar align";
};

class TRVRuler : public TCustomControl {
  VX_CLASS(TRVRuler, TCustomControl)
  explicit TRVRuler(TComponent* AOwner);
  ~TRVRuler() override;

  TCustomRichViewEdit* RichViewEdit() const noexcept { return FEdit; }
  void SetRichViewEdit(TCustomRichViewEdit* Value);
  // Page margins and the default tab width in the program's units (2.54
  // and 1.27: centimetres of the page setup).
  double PageLeftMargin = 2.54, PageTopMargin = 2.54, PageRightMargin = 2.54, PageBottomMargin = 2.54;
  double DefaultTabWidth = 1.27;
  TRulerUnits UnitsProgram = ruPixels, UnitsDisplay = ruPixels;
  bool Flat = true;
  TColor ControlColor = clBtnFace, MarginColor = clBtnShadow, RulerColor = clWindow, FontColor = clWindowText;
  TRulerTexts Texts;

  // Where the markers of the caret's paragraph stand (client x).
  Integer FirstIndentX();
  Integer LeftIndentX();
  Integer RightIndentX();
  // Where the caret paragraph's tab stops stand (client x), in their order.
  std::vector<Integer> TabX();
  // Follows the caret (the editor's caret-move event calls it).
  void UpdateRuler();

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  enum TMarker { mkNone, mkFirst, mkLeft, mkRight, mkTab };
  // The marker under a point; for a tab stop its number in TabIndex.
  TMarker MarkerAt(Integer X, Integer Y, std::size_t* TabIndex = nullptr);
  Integer Origin();
  TCustomRichViewEdit* FEdit = nullptr;
  TMarker FDragging = mkNone;
  std::size_t FDragTab = 0;
  Integer FDragX = 0;
};
