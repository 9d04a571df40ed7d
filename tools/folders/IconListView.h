// The icon library's list of icons: each item a preview from an image list
// with a name and three details, shown as bare 48 x 48 previews, as report
// rows under a column header or as 150 x 48 tiles. Several items can be
// selected (with Ctrl, Shift, or a dragged rectangle), names are edited in
// place, and selected items can be dragged onto another control.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/vcl/Controls.h"

class TEdit;
class TPlixPngImageList;

enum TIconListStyle { ilsThumbnails, ilsReport, ilsTiles };

struct TIconListItem {
  WideString Caption;
  // Size, date and type: the report's columns 1 to 3 and the tiles' lines.
  std::array<WideString, 3> Details;
  Integer ImageIndex = -1;
  bool Selected = false;
};

// The edited name of an item; Accept false keeps the old one.
using TIconListEditedEvent = std::function<void(TObject* Sender, Integer Index, const WideString& Text, bool& Accept)>;

class TIconListView : public TCustomControl {
  VX_CLASS(TIconListView, TCustomControl)
  explicit TIconListView(TComponent* AOwner);
  ~TIconListView() override;

  static constexpr Integer CellSize = 48;
  static constexpr Integer TileWidth = 150;
  static constexpr Integer RowHeight = 24;
  static constexpr Integer HeaderHeight = 20;
  // The report's columns: "Name", "Size", "Date", "Type".
  static constexpr std::array<Integer, 4> ColumnWidths{300, 50, 125, 50};
  static const std::array<const char16_t*, 4> ColumnCaptions;

  TIconListStyle Style() const noexcept { return FStyle; }
  void SetStyle(TIconListStyle Value);
  // The previews, drawn at their own size (not owned).
  void SetImages(TPlixPngImageList* Value);

  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();
  void Clear();
  Integer Add(const TIconListItem& Item);
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  const TIconListItem& Item(Integer Index) const { return FItems.at(static_cast<std::size_t>(Index)); }

  // The selected items in list order; the first of them (-1 for none).
  std::vector<Integer> SelectedIndexes() const;
  Integer FirstSelected() const;
  Integer SelCount() const;
  void SelectItem(Integer Index, bool Selected);
  void ClearSelection();
  Integer FocusedIndex() const noexcept { return FFocused; }

  // The item at a client point, -1 for none; an item's cell.
  Integer ItemAt(Integer X, Integer Y) const;
  TRect ItemRect(Integer Index) const;
  // Selects the items whose cells meet the rectangle (as a dragged one does).
  void SelectInRect(const TRect& R, bool Add);

  // Starts editing an item's name in place; the edit ends with Enter or
  // when the box loses the focus, and is cancelled with Escape.
  void EditCaption(Integer Index);
  bool IsEditing() const noexcept { return FEditIndex >= 0; }
  void EndEdit(bool Accept);
  TEdit* Editor() const noexcept { return FEditor; }

  TNotifyEvent OnSelectionChanged;
  TIconListEditedEvent OnEdited;
  // After an edit ends, accepted or not.
  TNotifyEvent OnEditEnded;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;

private:
  Integer PerLine() const;
  TSize Cell() const;
  Integer ContentTop() const;
  void Changed();
  void DrawPreview(TCanvas* C, const TIconListItem& Item, Integer X, Integer Y, Integer Side);

  std::vector<TIconListItem> FItems;
  TPlixPngImageList* FImages = nullptr;
  TIconListStyle FStyle = ilsThumbnails;
  Integer FUpdating = 0;
  Integer FTopLine = 0;
  Integer FFocused = -1;
  Integer FAnchor = -1;
  // The rubber band: where the press was, and whether it is being dragged.
  TPoint FPressAt{0, 0};
  bool FBanding = false;
  bool FPressedOnItem = false;
  TRect FBand{0, 0, 0, 0};
  TEdit* FEditor = nullptr;
  Integer FEditIndex = -1;
};
