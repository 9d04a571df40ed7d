// "Harlaxon Files Explorer": the folder tree and file list of the shell
// views, the preview pane (rich text or a zoomable image with an area that
// copies with its alpha) and the selected file's related links. One
// modeless window made by the data module's "Files Explorer" command; it
// frees itself on close. Settings in the section "vxFilesExplorer".
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "platform/gr32/ImgView32.h"
#include "platform/vcl/ActnList.h"
#include "tools/explorer/FilesExplorerPreview.h"
#include "tools/explorer/FilesExplorerRules.h"

class TAction;
class TActionList;
class TBitmap32;
class TComboBox;
class TImgView32;
class TLabel;
class TPanel;
class TPlixPngImageList;
class TPlixSplitter;
class TplixRichView;
class TplixTabset;
class TRubberbandLayer;
class TRVStyle;
class TSpTBXDock;
class TSpTBXItem;
class TSpTBXLabelItem;
class TSpTBXPopupMenu;
class TSpTBXStatusBar;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBCustomItem;
class TVirtualExplorerEasyListview;
class TVirtualExplorerTreeview;
class TVirtualStringTree;

class TFilesExplorer : public TWinMagnetForm {
  VX_CLASS(TFilesExplorer, TWinMagnetForm)
  explicit TFilesExplorer(TComponent* AOwner);
  ~TFilesExplorer() override;

  // ---- controls ----
  TSpTBXDock* DockTop;
  TSpTBXToolbar* tbMainMenu;
  TSpTBXToolbar* tbMainToolbar;
  TSpTBXToolbar* tbView;
  TSpTBXPopupMenu* pmToolbarOptions;
  TSpTBXPopupMenu* pmPreview;
  TPanel* PanelMain;
  TPanel* Panel1;
  TPlixSplitter* ExSplitter1;
  TVirtualExplorerTreeview* ctlTreeview;
  TPlixSplitter* ExSplitter2;
  TPanel* PanelPreview;
  TPanel* PanelPrevContent;
  TPanel* PanelPrevTabs;
  TplixTabset* RecordTabs;
  TSpTBXToolbar* tbPreviewQuick;
  TPanel* PanelPrevViews;
  TLabel* lblNoPreview;
  TplixRichView* rveNotes;
  TImgView32* ivDoodle;
  TRubberbandLayer* RubberBand;
  TVirtualStringTree* vstFileLinks;
  TPanel* Panel2;
  TComboBox* cbFileTypes;
  TVirtualExplorerEasyListview* ctlListView;
  TSpTBXStatusBar* StatusBar;
  TSpTBXLabelItem* StatusBarCaptionR;
  TPlixPngImageList* ImageList16;
  TPlixPngImageList* ImageList24;
  TPlixPngImageList* ImageList32;

  // ---- commands ----
  TActionList* ActionList1;
  TAction *actExit, *actCreateLinkTo, *actShowKnownFilesOnly;
  TAction *actThumbnailsView, *actIconsView, *actListView, *actDetailsView;
  TAction *actSmallThumbs, *actMediumThumbs, *actLargeThumbs;
  TAction *actShowFolderNavigator, *actExpandFullSizePreview, *actUpOneFolder, *actNewFolder;
  TAction *actCut, *actCopy, *actPaste, *actDelete;
  TAction *actAutoPreview, *actAlwaysFit, *actOriginalSize, *actZoomIn, *actZoomOut;
  TAction *actPanZoom, *actSelectArea, *actSelectWholeImage, *actCopySelectedArea;
  TAction *actQualityFast, *actQualityGood, *actQualityHigh;
  TAction *actShowCheckered, *actShowBorder, *actShowDimensions;
  TAction *actBackgroundColor1, *actBackgroundColor2, *actBorderColor;
  TSpTBXSubmenuItem* tbiZoom;
  TSpTBXItem *tbiLargeIcons, *tbiMediumIcons, *tbiSmallIcons, *tbiShowCaptions, *tbiHideCaptions;

  // ---- the window's operations ----
  void FormShow();
  // The selected item's full path ("" when none).
  WideString SelectedPath() const;
  void PreviewFile(const WideString& FullPath);
  void UpdateFileLinks();
  void ctlListViewEnumFolder(const WideString& Name, bool IsFolder, bool& Allow);
  void ctlListViewShellExecute(const WideString& Path);
  void actCreateLinkToExecute();
  // The idle update of every command's state and of the status caption.
  void UpdateCommands();
  void SetToolbarImageSize(TSpTBXToolbar* Toolbar, Integer Size);
  void SetToolbarCaptions(TSpTBXToolbar* Toolbar, bool Show);
  void SetFullSizePreview(bool Value);
  bool FullSizePreview() const noexcept { return FFullSize; }
  void SetMouseMode(Integer Mode);
  void LoadSettings();
  void SaveSettings();

  // ---- state ----
  Integer CurrentFileLinkId() const noexcept { return FFileLinkId; }
  bool Shown() const noexcept { return FShown; }
  bool ConfirmLaunch = true;
  bool ShowOnlyKnownFiles = true;
  WideString LastOpenPath;
  std::vector<TFileTypeEntry> FileTypes;
  Integer MouseMode() const noexcept { return FMouseMode; }
  bool AlwaysFit = true;
  TPreviewPaintOptions PaintOptions;
  // The colours the View menu's colour items hold.
  TColor32 ItemColor1 = 0xFFFFFFFF, ItemColor2 = 0xFFEAEAEA, ItemBorderColor = 0xFF000000;
  Integer ResizeQuality = 0;
  // The path of the pane's preview text or image ("" when none).
  const WideString& PreviewedPath() const noexcept { return FPreviewPath; }

  // The colour dialog (the data module's by default): true on OK, with
  // Color (a TColor) changed.
  std::function<bool(Integer& Color)> ChooseColor;
  // The question before a file goes to its application (AskQuestionOnce
  // by default): the answer's number, ShowAgain cleared when ticked.
  std::function<Integer(bool& ShowAgain, const WideString& Text)> AskLaunch;

  // Sticky notes and databases open in this program (the data module's
  // recent-file handlers by default).
  std::function<void(const WideString& Path)> OpenJotlet;
  std::function<void(const WideString& Path)> OpenDatabase;

  void ivDoodleMouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void ivDoodleMouseMove(TShiftState Shift, Integer X, Integer Y);
  void ivDoodleKeyUp(Word Key);
  void ChooseBackgroundColor(Integer Which);
  void CopySelectedArea();
  void ApplyFit(bool FitCommand);

private:
  void BuildCommands();
  void BuildMenus();
  TAction* Command(const char* Name, const char16_t* Caption, std::function<void()> Run, Integer Image = -1,
                   TShortCut Keys = 0);
  void LoadIcons();
  void SetPreviewScale(Double Value);
  void ZoomBy(Double (*Step)(Double));
  void ShowNoPreview(const WideString& Path);
  void HidePreview();
  bool LoadRichPreview(TPreviewKind Kind, const AnsiString& File);
  void PaintStage(TBitmap32* Buffer);
  void SetView(Integer Style);
  void SetThumbSize(Integer Height);
  void ApplyQuality();
  bool ListHasFocus() const;
  Integer FFileLinkId = -1;
  bool FShown = false;
  bool FFullSize = false;
  Integer FMouseMode = 2;
  Integer FTab = 0;
  Integer FLastX = 0, FLastY = 0;
  TFloatPoint FBandFrom;
  bool FBandDragging = false;
  WideString FPreviewPath;
  std::unique_ptr<TRVStyle> FStyle;
};

// The one window the "Files Explorer" command shows (nullptr while none).
extern TFilesExplorer* FilesExplorer;
