// "Image Viewer": one image file with zoom and pan, and a copy of it saved
// under another name. The mail window's "View Attachment" opens one per
// image; each frees itself when closed. Settings in the section
// "ImageViewer" of the settings file, the toolbar's place under
// "ImageViewer\Toolbar_".
#pragma once

#include <functional>

#include "controls/WinMagnetForm.h"
#include "datamodule/AppFolders.h"

class TImgView32;
class TSpTBXDock;
class TSpTBXItem;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
struct TSaveFileDialog;

// The rules of the viewer's scale, apart from any window.
// The fit rule: the largest scale that shows the whole W x H image in a
// VW x VH view with a 20-pixel margin; 1 for an empty image.
Double ImageFitScale(Integer W, Integer H, Integer VW, Integer VH);
// "Zoom In": 0.1 more while below 2000.
Double ZoomInScale(Double Scale);
// "Zoom Out": 0.1 less while above 0.1, never to below 0.01.
Double ZoomOutScale(Double Scale);
// The wheel and the right-button drag: Scale + Delta when that lies within
// 0.01 to 100, else Scale.
Double ScaleStep(Double Scale, Double Delta);

class TImageViewForm : public TWinMagnetForm {
  VX_CLASS(TImageViewForm, TWinMagnetForm)

  TImageViewForm(TComponent* AOwner, const TAppFolders& Folders);
  explicit TImageViewForm(TComponent* AOwner) : TImageViewForm(AOwner, TAppFolders::ForExecutable()) {}
  ~TImageViewForm() override;

  TSpTBXDock* ImgViewDock;
  TSpTBXToolbar* ImgViewToolbar;
  TSpTBXItem* tbiSaveAs;
  TSpTBXItem* tbiZoomIn;
  TSpTBXItem* tbiZoomOut;
  TSpTBXSubmenuItem* tbiZoom;
  TSpTBXItem* tbiBestFit;
  TSpTBXItem* tbiActualSize;
  TSpTBXItem* tbiCopy;
  TImgView32* ivlarge;

  // Fills the viewer bitmap with opaque black.
  void ClearImage();
  // Loads the file (UTF-8 path as wide text); see the unit's rules: a
  // missing file changes nothing, a damaged one leaves a black view and no
  // path.
  void LoadImageFile(const WideString& FileName);
  const WideString& FileName() const noexcept { return FFileName; }
  bool AlwaysFit() const noexcept { return FAlwaysFit; }

  void tbiSaveAsClick(TObject* Sender);
  void tbiZoomInClick(TObject* Sender);
  void tbiZoomOutClick(TObject* Sender);
  void tbiZoomItemClick(TObject* Sender);
  void tbiBestFitClick(TObject* Sender);
  void tbiActualSizeClick(TObject* Sender);

  // The save dialog (the data module's, which asks before overwriting):
  // true with the chosen path. The platform's save dialog by default.
  std::function<bool(TSaveFileDialog& Dialog, WideString& FileName)> AskSaveFile;
  // A failed copy's message (the message box by default).
  std::function<void(const WideString& Message)> ShowError;

  void LoadSettings();
  void SaveSettings();

private:
  void ApplyFit();
  void SetScale(Double Value);
  TAppFolders FFolders;
  WideString FFileName;
  bool FAlwaysFit = false;
  WideString FSaveFolder;
  Integer FMouseX = 0, FMouseY = 0;
};

// A new viewer (no owner) showing the file, as "View Attachment" opens it.
TImageViewForm* ShowImageView(const TAppFolders& Folders, const WideString& FileName);
