// The noteboard section window: the navigator of noteboard folders and
// noteboards on the left with the block, line and related-links tabs and
// the cells list below, and either the folder page (tiles of a folder's
// sub-folders and noteboards) or the board of the shown noteboard on the
// right. It is made once, at the first visit of the section, docked into
// its browser tab, and driven by the data module's navigator handlers; the
// board's rows are read and written by its TNoteboardStore.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "datamodule/LinkDispatcher.h"
#include "datamodule/SectionWindows.h"
#include "shell/BaseSubForm.h"

class TAction;
class TColorPickerButton;
class TOpenDialog;
class TPaintBox32;
class TSaveDialog;
class TCustomRVData;
class TSpTBXEditItem;
class TTBMRUList;
class TTBXColorPalette;
class TplixRegistry;
class TrvAction;
class TrvActionPack;
class TDropComboTarget;
class TFolderNodeData;
class TGaugeBar;
class TNoteboard;
class TNoteboardStore;
class TPanel;
class TPlixRVE;
class TPlixSplitter;
class TSpTBXDock;
class TSpTBXItem;
class TSpTBXPopupMenu;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBCustomItem;
class TTBXSpinEditItem;
class TVirtualNode;
class TVirtualStringTree;
class TmmObjectBase;
class TplixCheckBox;
class TplixEdit;
class TplixRadioButton;
class TplixTabset;

class TNoteboardForm : public TBaseSubForm,
                       public TNoteboardSectionWindow,
                       public TSectionFolderTree,
                       public TNoteboardBlocks {
  VX_CLASS(TNoteboardForm, TBaseSubForm)
  explicit TNoteboardForm(TComponent* AOwner);
  ~TNoteboardForm() override;

  // ---- the window's parts ----
  TSpTBXSubmenuItem* smNavigator = nullptr;
  TSpTBXSubmenuItem* smNoteBlocks = nullptr;
  TSpTBXSubmenuItem* smConnector = nullptr;
  TSpTBXSubmenuItem* smFormat = nullptr;
  TPanel* PanelNoteboardNav = nullptr;
  TSpTBXToolbar* tbNavigator = nullptr;
  TVirtualStringTree* vstNoteboardTree = nullptr;
  TSpTBXPopupMenu* pmNavigator = nullptr;
  TPlixSplitter* SplitterCellsNav = nullptr;
  TPanel* PanelCellsNav = nullptr;
  TPanel* PanelRecordTabs = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TSpTBXToolbar* tbRecordTabsToolbar = nullptr;
  TPanel* PanelTab1 = nullptr;
  TPanel* PanelTab2 = nullptr;
  TPanel* PanelTab3 = nullptr;
  TVirtualStringTree* vstNoteboardLinks = nullptr;
  TPlixSplitter* SplitterMinimap = nullptr;
  TPanel* PanelMinimap = nullptr;
  TVirtualStringTree* vstCells = nullptr;
  TPlixSplitter* SplitterNoteboard = nullptr;
  TPanel* Panel14 = nullptr;
  TPanel* PanelNoteboardTop = nullptr;
  TSpTBXToolbar* tbQuickSearch = nullptr;
  TPanel* PanelFolder = nullptr;
  TPanel* PanelNoteboard = nullptr;
  TSpTBXToolbar* tbBlock = nullptr;
  TplixEdit* edtInPlace = nullptr;
  TSpTBXDock* DockNoteboard = nullptr;
  TSpTBXToolbar* tbNoteboardControlBar = nullptr;
  TSpTBXToolbar* tbrveFontFormat = nullptr;
  TSpTBXToolbar* tbrveParagraph = nullptr;
  TSpTBXToolbar* tvrveTableToolbar = nullptr;
  TSpTBXPopupMenu* pmNoteboard = nullptr;
  TSpTBXPopupMenu* pmCell = nullptr;
  TSpTBXSubmenuItem* TBXSubmenuItem31 = nullptr;  // "Flag"
  // The two canvases: the shown noteboard and the folder page.
  TNoteboard* mm = nullptr;
  TNoteboard* mmfolder = nullptr;
  TDropComboTarget* DropComboTarget1 = nullptr;

  // The block panel (tab "Block").
  TplixEdit* plixEdit1 = nullptr;
  TplixCheckBox* cbTitleVisible = nullptr;
  TplixCheckBox* cbShadowVisible = nullptr;
  TGaugeBar* gbSharpness = nullptr;
  TGaugeBar* gbOpacity = nullptr;
  TSpTBXToolbar* tbBlockPanel = nullptr;
  TSpTBXSubmenuItem* smIconImage = nullptr;
  TSpTBXSubmenuItem* cbTitleFont = nullptr;
  TSpTBXSubmenuItem* cbTitleFontColor = nullptr;
  TSpTBXSubmenuItem* cbTitleBackColor = nullptr;
  TSpTBXSubmenuItem* smCellBorderColor = nullptr;
  TTBXColorPalette* cpTitleTextColor = nullptr;
  TTBXColorPalette* cpTitleBackColor = nullptr;
  TSpTBXItem* tbiHideTitleIcon = nullptr;
  TSpTBXItem* tbiChangeIcon = nullptr;
  TSpTBXItem* tbiApplyShadow = nullptr;
  TSpTBXItem* tbiRemoveShadow = nullptr;
  TSpTBXItem* smShadowColor = nullptr;
  TSpTBXSubmenuItem* smBorderStyle = nullptr;
  TTBXSpinEditItem* seCellBorderWidth = nullptr;
  TTBXSpinEditItem* smCellBorderOffset = nullptr;
  TTBXSpinEditItem* seCellTop = nullptr;
  TTBXSpinEditItem* seCellLeft = nullptr;
  TTBXSpinEditItem* seCellWidth = nullptr;
  TTBXSpinEditItem* seCellHeight = nullptr;
  TTBXSpinEditItem* seTopMargin = nullptr;
  TTBXSpinEditItem* seLeftMargin = nullptr;
  TTBXSpinEditItem* seBottomMargin = nullptr;
  TTBXSpinEditItem* seRightMargin = nullptr;
  // The connector panel (tab "Line").
  TSpTBXToolbar* tbLinePanel = nullptr;
  TColorPickerButton* cpLineColor = nullptr;
  TplixRadioButton* rbLine = nullptr;
  TplixRadioButton* rbCurve = nullptr;
  TplixRadioButton* rbSwoosh = nullptr;
  TplixRadioButton* rbDart = nullptr;
  TplixRadioButton* rbRounded = nullptr;
  TplixRadioButton* rbSquare = nullptr;
  TSpTBXSubmenuItem* smiStartArrowType = nullptr;
  TSpTBXSubmenuItem* smiEndArrowType = nullptr;
  TSpTBXSubmenuItem* smiStartAnchorPos = nullptr;
  TSpTBXSubmenuItem* smiEndAnchorPos = nullptr;
  TTBXSpinEditItem* seStartArrowheadSize = nullptr;
  TTBXSpinEditItem* seStartTailSize = nullptr;
  TTBXSpinEditItem* seEndArrowheadSize = nullptr;
  TTBXSpinEditItem* seEndTailSize = nullptr;
  TTBXSpinEditItem* speLineWidth = nullptr;

  // ---- commands ----
  TAction* actAddNewFolder = nullptr;
  TAction* actAddSubFolder = nullptr;
  TAction* actAddNoteboard = nullptr;
  TAction* actRename = nullptr;
  TAction* actMoveUp = nullptr;
  TAction* actMoveDown = nullptr;
  TAction* actNavProperties = nullptr;
  TAction* actDelete = nullptr;
  TAction* actSaveNoteboardToDB = nullptr;
  TAction* actShowNavigator = nullptr;
  TAction* actShowNoteboardDetail = nullptr;
  TAction* actLinkToDatabaseItem = nullptr;
  TAction* actDocStats = nullptr;
  TAction* actEditCellTitle = nullptr;
  // The "View" menu's visibility toggles, in their order.
  std::vector<TAction*> ViewToggles;

  // The block, connector, canvas and settings commands
  // (NoteboardCommands.cpp, NoteboardSettings.cpp).
  TAction* actAddNoteBlock = nullptr;
  TAction* actAddLinkedNoteBlock = nullptr;
  TAction* actDuplicateBlock = nullptr;
  TAction* actPasteAsNewBlock = nullptr;
  TAction* actDeleteBlock = nullptr;
  TAction* actBringToFront = nullptr;
  TAction* actSendToBack = nullptr;
  TAction* actArrangeInColumns = nullptr;
  TAction* actScatterAll = nullptr;
  TAction* actScatterSelected = nullptr;
  TAction* actRotateAroundBlock = nullptr;
  TAction* actSelectAllCells = nullptr;
  TAction* actConnectBlock = nullptr;
  TAction* actCancelConnectionLine = nullptr;
  TAction* actDeleteConnectorLine = nullptr;
  TAction* actApplyConnectorStyleToAll = nullptr;
  TAction* actChangeNoteboardCanvasColor = nullptr;
  TAction* actNoteboardCanvasImage = nullptr;
  TAction* actIsNoteboardStat = nullptr;
  TAction* actClearCanvasImage = nullptr;
  TAction* actShowGrid = nullptr;
  TAction* actSnapToGrid = nullptr;
  TAction* actLockCellMove = nullptr;
  TAction* actLockBlockSizing = nullptr;
  TAction* actSetAsDefaultNoteBlockStyle = nullptr;
  TAction* actSetConnectorAsDefault = nullptr;
  TAction* actSetAsDefaultNoteboardColor = nullptr;
  // The submenus of the canvas picture's place: in "F&ormat" and in the
  // board's popup menu; the four place items of each.
  TSpTBXSubmenuItem* smNoteboardImagePosition = nullptr;
  TSpTBXSubmenuItem* smNoteboardImagePosition2 = nullptr;
  std::vector<TSpTBXItem*> ImagePositionItems;
  TTBXSpinEditItem* speGridSize = nullptr;
  TTBXSpinEditItem* speSnapSize = nullptr;
  TTBXSpinEditItem* speGridLineTint = nullptr;
  // The font boxes of the font toolbar.
  TSpTBXEditItem* lstFonts = nullptr;
  TSpTBXEditItem* cmbFontSize = nullptr;
  // The quick search's term and its recent searches.
  TSpTBXEditItem* edQuickSearchTerm = nullptr;
  TTBMRUList* MRUQuickSearch = nullptr;
  // The picture dialog of the canvas picture.
  TOpenDialog* opd = nullptr;
  // "Paste As..." of the rich-text command pack.
  TrvAction* rvActionPasteSpecial1 = nullptr;
  // Whole numbers from 0 below Range (Range > 0): the run-time library's,
  // replaced by tests.
  std::function<Integer(Integer Range)> RandomSource;

  // The text tools, the map, the quick search and printing
  // (NoteboardText.cpp, NoteboardMap.cpp, NoteboardPrint.cpp).
  TAction* actLstFonts = nullptr;
  TAction* actcmbFontSize = nullptr;
  TAction* actPrintPreviewNoteboard = nullptr;
  TAction* actPrintPreviewSelectedBlock = nullptr;
  TTBXColorPalette* tbiColorPalette4 = nullptr;  // text colour
  TTBXColorPalette* tbiColorPalette1 = nullptr;  // text background colour
  TPaintBox32* pbMap = nullptr;
  TSpTBXSubmenuItem* tbiQuickSearchHistory = nullptr;
  TSpTBXItem* tbiFindQuickSearch = nullptr;
  TSpTBXItem* tbiFindNextQuickSearch = nullptr;
  TSaveDialog* sd = nullptr;
  // The last map point of a drag; the last regular expression's error.
  TPoint MapDragStart;
  WideString LastQuickSearchError;

  // ---- state ----
  bool IsModified = false;
  bool IsLoading = false;
  bool IsSyncingControls = false;
  bool IsSyncingFontCombos = false;
  bool IsSyncingCellsList = false;
  bool IsTitleEditing = false;
  TmmObjectBase* TitleEditBlock = nullptr;
  Integer KeyboardStep = 4;
  double MapZoom = 1.0;
  bool FirstShowDone = false;

  TNoteboardStore& Store() const noexcept { return *FStore; }

  // ---- the four operations the data module calls ----
  void ShowTreeNode(const TFolderNodeData& Node) override;
  void SaveIfModified() override;
  void RefreshView() override;
  void ApplyThemeColors();
  TBaseVirtualTree* NoteboardLinksList() override;

  // ---- the navigator ----
  void BuildNavigatorTree();
  void ShowFolderPage(const TFolderNodeData& Node);
  void actAddFolderExecute(bool Sub);
  void actAddNoteboardExecute();
  void actMoveExecute(bool Up);
  void actDeleteExecute();
  void mmfolderDoubleClick();
  void RecordTabsChange(Integer NewTab);

  // ---- the board's view and handlers ----
  void RebuildCellsList();
  void UpdateStatusCaption();
  void UpdateBlockPanel();
  void UpdateConnectorPanel();
  void mmMouseDown();
  void mmMouseUp();
  void mmDoubleClick();
  void mmPickingCell();
  void mmOnScroll();
  void vstCellsChange(TVirtualNode* Node);
  void vstCellsHeaderClick(Integer Column);
  // The cells list's text, compare and images of a node.
  WideString CellText(TVirtualNode* Node) const;
  // The index of the node's block in the board's list; -1 for none.
  Integer CellBlockIndex(TVirtualNode* Node) const;
  Integer CellImage(TVirtualNode* Node) const;

  // ---- drops ----
  void DropComboTarget1AcceptFormat(TWinControl* Target, bool& Accept);
  void DropComboTarget1DragOver(TWinControl* Target, TPoint Point);
  void DropComboTarget1Drop(TWinControl* Target, TPoint Point);

  // ---- flags and links ----
  void TBXSubmenuItem31Popup();
  // Tag 0 clears the focused block's flag.
  void FlagMarkerClick(Integer Tag);
  void actLinkToDatabaseItemExecute();

  // ---- titles and bodies ----
  void actEditCellTitleExecute();
  void edtInPlaceChange();
  void edtInPlaceExit();
  void edtInPlaceKeyUp(Word& Key);
  void DocModified();
  void rveEnter(TPlixRVE& Editor);
  void MarkModified();

  // ---- settings (NoteboardSettings.cpp) ----
  void LoadSettings();
  void SaveSettings();
  void actSetAsDefaultNoteBlockStyleExecute();
  void actSetConnectorAsDefaultExecute();
  void actSetAsDefaultNoteboardColorExecute();

  // ---- block, connector and canvas commands (NoteboardCommands.cpp) ----
  void actAddNoteBlockExecute();
  void actAddLinkedNoteBlockExecute();
  void actDuplicateBlockExecute();
  void actPasteAsNewBlockExecute();
  void actDeleteBlockExecute();
  void actArrangeInColumnsExecute();
  // All blocks, or only the selected ones.
  void ScatterBlocks(bool SelectedOnly);
  void actRotateAroundBlockExecute();
  void actSelectAllCellsExecute();
  void actDeleteConnectorLineExecute();
  void actApplyConnectorStyleToAllExecute();
  void actChangeNoteboardCanvasColorExecute();
  void actNoteboardCanvasImageExecute();
  // Tag: the picture's place, 0 Tiled .. 3 Stretched.
  void ImagePositionClick(Integer Tag);
  void actClearCanvasImageExecute();
  // ---- property controls ----
  void cpLineColorChange();
  void cpLineColorClick();
  void rbLineClick();
  void ArrowTypeClick(bool Start, Integer Tag);
  void AnchorClick(bool Start, Integer Tag);
  void seStartArrowheadSizeValueChange(TTBXSpinEditItem* Spin, double Value);
  void seTopMarginValueChange(TTBXSpinEditItem* Spin, double Value);
  void cbCellBorderVisibleClick(Integer Tag);
  void smCellBorderColorClick();
  void SpTBXItem81Click();
  void tbiHideTitleIconClick();
  void cbTitleVisibleClick();
  void cbTitleFontClick();
  void cpTitleTextColorChange();
  void cpTitleBackColorChange();
  void cbTitleFontColorClick();
  void cbTitleBackColorClick();
  void plixEdit1Change();
  // Shadow shown on (Show) or off for every selected block.
  void ApplyShadow(bool Show);
  void cbShadowVisibleClick();
  void gbSharpnessUserChange(TGaugeBar* Gauge);
  void smShadowColorClick();

  // ---- text tools (NoteboardText.cpp) ----
  // The body editor of the focused block; nullptr without one.
  TPlixRVE* FocusedBlockEditor() const;
  void ActionListUpdate();
  void lstFontsChange();
  void cmbFontSizeChange();
  void tbiColorPalette4Change();
  void tbiColorPalette1Change();
  void tbiBackTransColor2Click();
  void ApplyTextBackColor(TColor Color);
  bool rvActionInsertHyperlink1HyperlinkForm(TrvAction* Action, WideString& Target);
  void rveItemHint(TCustomRVData* RVData, Integer ItemNo, WideString& HintText);
  void rveJump(TPlixRVE& Editor, Integer ItemNo);
  // True when the key moved or sized the focused block (consumed).
  bool rveKeyDown(Word Key, TShiftState Shift);

  // ---- the map and the quick search (NoteboardMap.cpp) ----
  // The map's scale of board pixels.
  double MapScale() const;
  void pbMapPaintBuffer();
  void pbMapMouseDown(Integer X, Integer Y);
  void pbMapMouseMove(TShiftState Shift, Integer X, Integer Y);
  void pbMapMouseWheelUp();
  void pbMapMouseWheelDown();
  // Tag 0 finds the first block, 1 the next.
  void tbiFindQuickSearchClick(Integer Tag);
  // Enter, F3 and Down; the key becomes 0 when it was used.
  void edQuickSearchTermKeyUp(Word& Key);
  void MRUQuickSearchClick(const WideString& Entry);
  void tbiQSPasteAndSearchClick();
  void tbiQSClearSearchHistoryClick();
  void SpTBXItem209Click();
  // The 1-based position of the first match (its length in MatchLength), 0
  // for none or an empty text, -1 when Expression does not compile (the
  // compiler's message in LastQuickSearchError).
  Integer RegExprFirstMatch(const WideString& Expression, const WideString& Text, Integer& MatchLength);

  // ---- printing and export (NoteboardPrint.cpp) ----
  // Mode 0 previews, 1 prints.
  void PrintNoteboardPicture(Integer Mode);
  void PrintBlocks(Integer Mode);
  void SpTBXItem79Click();
  void SpTBXItem80Click();

  // TNoteboardBlocks: the board's blocks, for the data module's links.
  Integer BlockCount() override;
  Integer BlockId(Integer Index) override;
  void SelectAll(bool Selected) override;
  void SetBlockSelected(Integer Index, bool Selected) override;
  void SetFocusedBlock(Integer Index) override;
  void CountSelected() override;
  void ScrollBlockIntoView(Integer Index) override;

  // TSectionWindow, TSectionFolderTree
  void RepaintSectionHeader() override { TBaseSubForm::RepaintSectionHeader(); }
  void ApplyTheme() override { ApplyThemeColors(); }
  TBaseVirtualTree* FolderTree() override;
  WideString HeaderTitle() const override;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  void BuildActions();
  void BuildMenus();
  void BuildLeftSide();
  void BuildBlockPanel();
  void BuildConnectorPanel();
  void BuildRightSide();
  void BuildCanvases();
  void BindCellsList();
  void BuildCommands();
  void BuildSettingsCommands();
  // The commands' items in the main menus, and in the board's menu and the
  // toolbars.
  void BuildCommandMenus();
  void BuildCommandBars();
  void BuildGridMenu(TTBCustomItem* Parent);
  void ConnectorCommandItems(TTBCustomItem* Parent);
  TSpTBXSubmenuItem* CanvasCommandItems(TTBCustomItem* Parent, const char* SubmenuName);
  void WirePropertyControls();
  void BuildTextCommands();
  // The text commands' places in the menus and the three text toolbars.
  void BuildTextMenus();
  void BuildTextBars();
  void BuildMapAndQuickSearch();
  void BuildPrintCommands(TTBCustomItem* FileMenu);
  // A new block in the middle of the visible board with the default style.
  TmmObjectBase* AddCentredBlock();
  // The body editor's handlers, shown.
  void AttachBodyEditor(TmmObjectBase& Block);
  // Inserts the block's row and keeps its id.
  void InsertBlockRow(TmmObjectBase& Block);
  // The focused block alone selected, marked changed, the view refreshed.
  void FocusNewBlock(TmmObjectBase& Block);
  // Every selected block, in the board's order.
  std::vector<TmmObjectBase*> SelectedBlocks() const;
  // The two settings helpers: the default style of blocks and connectors.
  void ReadDefaultStyles(TplixRegistry& S);
  void WriteDefaultStyles(TplixRegistry& S);
  void SaveNoteboard();
  // Deletes the node's rows (and, for a noteboard, its blocks, connectors
  // and links) in one transaction; false when its Folders row was not
  // deleted.
  bool DeleteNodeRows(Integer Id, Integer FolderType);
  const TFolderNodeData* FocusedFolder() const;
  bool FoldersOpen() const;
  // The edit over the block's title strip, in the board's parent's
  // coordinates.
  void PlaceTitleEdit(TmmObjectBase& Block, bool IconShift);

  std::unique_ptr<TNoteboardStore> FStore;
  std::unique_ptr<TrvActionPack> FRichActions;
};

// The one noteboard window; nullptr before its first use and after it
// closed.
extern TNoteboardForm* NoteboardForm;
