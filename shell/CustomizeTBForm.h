// "Customize Toolbar": which of the offered commands a section window's
// main or sections toolbar shows, in which order, with which separators,
// caption mode and icon size, and whether the layout goes to every section
// window. The data module opens it (Tdm::CustomizeMainToolbar and
// Tdm::CustomizeSectionToolbar through TCommandWindows::CustomizeToolbar).
#pragma once

#include <vector>

#include "controls/WinMagnetForm.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/StdCtrls.h"

class TButton;
class TCheckListBox;
class TCustomImageList;
class TGroupBox;
class TRadioButton;
class TSpTBXToolbar;

class TCustomizeTBForm : public TWinMagnetForm {
  VX_CLASS(TCustomizeTBForm, TWinMagnetForm)
  explicit TCustomizeTBForm(TComponent* AOwner);
  ~TCustomizeTBForm() override;

  // One row of the list: on the toolbar while checked (the list's check).
  struct TRow {
    WideString Caption;
    Integer ImageIndex = -1;
    // Index into the offered commands; -1 for a separator.
    Integer Command = -1;
  };

  // The data module's action names the toolbar may show, in the caller's
  // order (at most 28 are taken).
  void SetCommands(const std::vector<const char*>& Names);
  const std::vector<const char*>& Commands() const noexcept { return FCommands; }
  // The rows from the toolbar: its items, then the offered commands it
  // does not carry, unchecked; icon size and caption mode from it.
  void LoadToolbar(TSpTBXToolbar* Toolbar);
  // The toolbar rebuilt from the checked rows through Tdm::AddToolbarItem,
  // with the chosen caption mode and image list; with "Apply to all
  // sections" its layout written for every section window.
  void ApplyToToolbar(TSpTBXToolbar* Toolbar);
  // The toolbar's layout into "<window>\ToolbarOptions" of each of the 14
  // section window names.
  void WriteToolbarOptions(TSpTBXToolbar* Toolbar);

  Integer RowCount() const noexcept { return static_cast<Integer>(FRows.size()); }
  const TRow& Row(Integer Index) const { return FRows.at(static_cast<std::size_t>(Index)); }
  bool RowChecked(Integer Index) const;
  void SetRowChecked(Integer Index, bool Value);
  // The focused row; -1 for none.
  Integer FocusedRow() const;
  void SetFocusedRow(Integer Index);
  // 16, 24 or 32, as the "Icon Size" buttons say.
  Integer IconSize() const;
  // 0 under the icon, 1 on the right, 2 hidden.
  Integer CaptionMode() const;
  bool ApplyToAll() const;
  // The images the rows show (the kind's list of the chosen size).
  TCustomImageList* RowImages() const noexcept { return FRowImages; }

  // "Move &Up" / "Move &Down" on the focused row.
  void MoveFocusedRow(bool Up);
  // "Insert Separator": a checked separator row at the end, focused.
  void InsertSeparator();
  // A row dragged onto another: placed before it, or after it when dropped
  // on its lower part (Below); the moved row is focused.
  void DropRow(Integer From, Integer Onto, bool Below);
  // The move buttons enabled by the focused row's place.
  void UpdateButtons();

  TCheckListBox* vstCommands = nullptr;
  TButton* btnMoveUp = nullptr;
  TButton* btnMoveDown = nullptr;
  TButton* btnInsertSeparator = nullptr;
  TGroupBox* gbIconSize = nullptr;
  TRadioButton* rbLargeIcons = nullptr;
  TRadioButton* rbMediumIcons = nullptr;
  TRadioButton* rbSmallIcons = nullptr;
  TGroupBox* gbCaptions = nullptr;
  TRadioButton* rbCaptionsUnder = nullptr;
  TRadioButton* rbCaptionsRight = nullptr;
  TRadioButton* rbCaptionsHide = nullptr;
  TRadioButton* rbApplyToAll = nullptr;
  TRadioButton* rbApplyOnlyThis = nullptr;
  TButton* ButtonOK = nullptr;
  TButton* ButtonCancel = nullptr;
  TButton* ButtonHelp = nullptr;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  // Alt+Up and Alt+Down move the focused row.
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  // A row: its check box, the icon of the chosen size, the caption in the
  // window text colour while on the toolbar and dimmed while off.
  void DrawRow(Integer Index, TRect Rect, TOwnerDrawState State);

protected:
  // Alt+Up and Alt+Down reach the form as dialog keys while a button has
  // the focus; they move the row instead of the focus.
  void WndProc(TMessage& Message) override;

private:
  bool MainKind() const noexcept { return FMainKind; }
  TCustomImageList* ImagesOfSize(Integer Size) const;
  void SetIconSize(Integer Size);
  void AddRow(const TRow& Row, bool Checked);
  void SwapRows(Integer A, Integer B);
  void ShowRow(Integer Index);
  std::vector<const char*> FCommands;
  std::vector<TRow> FRows;
  bool FMainKind = false;
  TCustomImageList* FRowImages = nullptr;
  Integer FDragRow = -1;
};
