/*
 * Shows one image file in a window of its own, with scrolling, zooming and saving a copy.
 * ShowImageView creates the form, whose constructor builds the toolbar and viewer and restores the
 * stored settings; then the file is loaded and scaled. Toolbar, mouse and wheel work out a new
 * scale with the small scale functions and pass it to SetScale. FAlwaysFit, kept in the settings,
 * decides whether a loaded image is fitted or shown at full size, and FFileName is the source for
 * saving, empty while no image has loaded. The settings are written on close and again on
 * destruction.
 */
#include "tools/dialogs/uImageViewForm.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <string>

#include "controls/FormPlace.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/ImgView32.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

constexpr const char* ViewerSettingsSection = "ImageViewer";
constexpr const char* ViewerToolbarSection = "ImageViewer\\Toolbar_ImgViewToolbar";
constexpr Double MinViewerScale = 0.01;
constexpr Double MaxViewerScale = 100;
// Percentages: each one becomes a menu item's caption and its Tag, which tbiZoomItemClick divides
// by 100.
constexpr Integer ViewerZoomSteps[] = {10, 25, 50, 100, 200, 400};

// The error_code overload reports a path that cannot be examined as false and does not throw a
// filesystem error.
bool FileExists(const AnsiString& Name) {
  std::error_code error;
  return !Name.empty() && std::filesystem::exists(std::filesystem::path(Name), error);
}

// Copies Source over Target through a new file beside the target, so that a
// failure leaves no partial target; "" or the system's message.
AnsiString CopyFileWhole(const AnsiString& Source, const AnsiString& Target) {
  namespace fs = std::filesystem;
  const fs::path target(Target);
  std::error_code error;
  fs::path temp;
  // Takes the first free name, so no existing file is overwritten by the temporary one: "a.png" is
  // tried as "a.png.part1", then "a.png.part2". If the check itself fails, exists returns false
  // and the loop ends.
  for (Integer n = 1;; ++n) {
    temp = target;
    temp += ".part" + std::to_string(n);
    if (!fs::exists(temp, error)) break;
  }
  fs::copy_file(fs::path(Source), temp, fs::copy_options::overwrite_existing, error);
  // The temporary file lies in the target's own folder, so the rename normally stays on one volume
  // and replaces the target in a single step.
  if (!error) fs::rename(temp, target, error);
  if (error) {
    // A separate code, so that the clean-up does not overwrite the error that is about to be
    // returned.
    std::error_code ignored;
    fs::remove(temp, ignored);
    return error.message();
  }
  return AnsiString();
}

// FileName is the suggested name on entry and the chosen one on return; it is left alone when the
// dialog is cancelled. The dialog asks before an existing file is chosen, and CopyFileWhole then
// replaces it without a further question.
bool PlatformSaveDialog(TSaveFileDialog& Dialog, WideString& FileName) {
  TSaveDialog dialog(nullptr);
  dialog.SetTitle(Dialog.Title);
  dialog.SetInitialDir(Dialog.InitialFolder);
  dialog.SetFilter(Dialog.Filter);
  dialog.SetFilterIndex(Dialog.FilterIndex);
  dialog.SetDefaultExt(Dialog.DefaultExtension);
  dialog.SetFileName(FileName);
  dialog.SetOptions({ofOverwritePrompt, ofEnableSizing});
  if (!dialog.Execute()) return false;
  FileName = dialog.FileName();
  return true;
}

}  // namespace

// Scale at which the whole image fits the view with 20 pixels to spare in each direction; small
// images are enlarged. The tighter direction wins: a 1000 x 500 image in a 420 x 320 view gives a
// = 0.4 and b = 0.6, so the height becomes 200 and the result is 200 / 500 = 0.4. An empty image
// gives 1, which avoids a division by zero.
Double ImageFitScale(Integer W, Integer H, Integer VW, Integer VH) {
  if (W <= 0 || H <= 0) return 1;
  const Double a = static_cast<Double>(VW - 20) / W;
  const Double b = static_cast<Double>(VH - 20) / H;
  // The scaled side is rounded to whole pixels before it is turned back into a scale, and min
  // keeps the rounding from passing the margin.
  if (a >= b) return std::min<Double>(VW - 20, std::round(W * b)) / W;
  return std::min<Double>(VH - 20, std::round(H * a)) / H;
}

Double ZoomInScale(Double Scale) { return Scale < 2000 ? Scale + 0.1 : Scale; }

// A step that would end below MinViewerScale is dropped, not shortened: 0.15 goes to 0.05, but
// 0.105 stays, as 0.005 is too small.
Double ZoomOutScale(Double Scale) {
  if (Scale <= 0.1) return Scale;
  // Steps of 0.1 from a scale a little above 0.1 would leave a scale of
  // almost nothing, and the image would vanish.
  const Double next = Scale - 0.1;
  return next < MinViewerScale ? Scale : next;
}

// Used for wheel and drag zooming. A step that leaves the range is ignored, so 0.01 with a delta
// of -0.01 stays at 0.01.
Double ScaleStep(Double Scale, Double Delta) {
  const Double next = Scale + Delta;
  return next >= MinViewerScale && next <= MaxViewerScale ? next : Scale;
}

TImageViewForm::TImageViewForm(TComponent* AOwner, const TAppFolders& Folders)
    : TWinMagnetForm(AOwner), FFolders(Folders) {
  SetCaption(u"Image Viewer");
  SetClientWidth(417);
  SetClientHeight(383);
  Font()->SetName(u"Tahoma");

  ImgViewDock = Place<TSpTBXDock>(this, this, 0, 0, 417, 26);
  ImgViewDock->SetPosition(dpTop);
  ImgViewToolbar = Place<TSpTBXToolbar>(ImgViewDock, this, 0, 0, 417, 26);
  ImgViewToolbar->SetName("ImgViewToolbar");
  ImgViewToolbar->SetCaption(u"Image Viewer Toolbar");
  // Creates a text-only item under Parent and routes its click to a method of this form; a null
  // Handler leaves the item without a click action.
  auto item = [this](TTBCustomItem* Parent, const char16_t* Caption, void (TImageViewForm::*Handler)(TObject*)) {
    auto* i = new TSpTBXItem(this);
    i->SetCaption(Caption);
    i->SetHint(Caption);
    i->SetDisplayMode(nbdmTextOnly);
    if (Handler != nullptr) i->OnClick = [this, Handler](TObject* Sender) { (this->*Handler)(Sender); };
    Parent->Add(i);
    return i;
  };
  TTBCustomItem* bar = ImgViewToolbar->Items();
  tbiSaveAs = item(bar, u"Save Image As...", &TImageViewForm::tbiSaveAsClick);
  bar->Add(new TSpTBXSeparatorItem(this));
  tbiZoomIn = item(bar, u"Zoom In", &TImageViewForm::tbiZoomInClick);
  tbiZoomOut = item(bar, u"Zoom Out", &TImageViewForm::tbiZoomOutClick);
  tbiZoom = new TSpTBXSubmenuItem(this);
  tbiZoom->SetCaption(u"Zoom");
  tbiZoom->SetDisplayMode(nbdmTextOnly);
  bar->Add(tbiZoom);
  for (Integer percent : ViewerZoomSteps) {
    TSpTBXItem* step = item(tbiZoom, UTF8Decode(std::to_string(percent) + "%").c_str(), &TImageViewForm::tbiZoomItemClick);
    step->SetTag(percent);
  }
  tbiBestFit = item(bar, u"Best Fit", &TImageViewForm::tbiBestFitClick);
  tbiActualSize = item(bar, u"Actual Size", &TImageViewForm::tbiActualSizeClick);
  bar->Add(new TSpTBXSeparatorItem(this));
  // Copying the picture has no operation: the command stays disabled.
  tbiCopy = item(bar, u"Copy To Clipboard", nullptr);
  tbiCopy->SetEnabled(false);

  ivlarge = Place<TImgView32>(this, this, 0, 26, 417, 357);
  ivlarge->SetAlign(alClient);
  ivlarge->SetColor(clBlack);
  ivlarge->Bitmap()->SetStretchFilter(sfLanczos);
  ivlarge->SetScrollBarStyle(rbsMac);
  ivlarge->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, Integer X, Integer Y) {
    if (ivlarge->Bitmap()->Empty()) return;
    FMouseX = X;
    FMouseY = Y;
  };
  // Dragging with the left button scrolls so that the image follows the pointer; with the right
  // button it zooms, 50 pixels upwards adding 0.5 to the scale. Left wins when both are held.
  ivlarge->OnMouseMove = [this](TObject*, TShiftState Shift, Integer X, Integer Y) {
    if (ivlarge->Bitmap()->Empty()) return;
    if (Shift.Contains(ssLeft)) {
      ivlarge->Scroll(FMouseX - X, FMouseY - Y);
    } else if (Shift.Contains(ssRight)) {
      SetScale(ScaleStep(ivlarge->Scale(), static_cast<Double>(FMouseY - Y) / 100));
    }
    // The last position moves along with each event, so the next one measures just the distance
    // since this one and not since the button went down.
    FMouseX = X;
    FMouseY = Y;
  };
  ivlarge->OnMouseWheelUp = [this](TObject*, TShiftState, TPoint, bool& Handled) {
    Handled = true;
    if (!ivlarge->Bitmap()->Empty()) SetScale(ScaleStep(ivlarge->Scale(), 0.01));
  };
  ivlarge->OnMouseWheelDown = [this](TObject*, TShiftState, TPoint, bool& Handled) {
    Handled = true;
    if (!ivlarge->Bitmap()->Empty()) SetScale(ScaleStep(ivlarge->Scale(), -0.01));
  };

  // Both are replaceable callbacks, and tbiSaveAsClick tests each for being empty before calling
  // it.
  AskSaveFile = PlatformSaveDialog;
  ShowError = [](const WideString& Message) { ShowMessageBox(mkError, Message, AnsiString()); };
  OnClose = [this](TObject*, TCloseAction& Action) {
    SaveSettings();
    // The form frees itself on closing, so a pointer kept from ShowImageView is invalid
    // afterwards.
    Action = caFree;
  };
  Loaded();
  // Must follow the creation of the toolbar, whose dock place it sets, and come before an image is
  // loaded, as it sets FAlwaysFit.
  LoadSettings();
}

TImageViewForm::~TImageViewForm() {
  // Written again as the window goes, as on close.
  try {
    // An exception must not leave a destructor, as that would end the program, so a failed save is
    // dropped here.
    SaveSettings();
  } catch (const std::exception&) {
  }
}

void TImageViewForm::ClearImage() { ivlarge->Bitmap()->Clear(clBlack32); }

void TImageViewForm::SetScale(Double Value) { ivlarge->SetScale(Value); }

void TImageViewForm::ApplyFit() {
  const TBitmap32& bitmap = *ivlarge->Bitmap();
  SetScale(ImageFitScale(bitmap.Width(), bitmap.Height(), ivlarge->ClientWidth(), ivlarge->ClientHeight()));
}

// A missing file leaves the current image and name in place. A file that exists but cannot be
// loaded clears both, so that Save Image As has nothing to offer.
void TImageViewForm::LoadImageFile(const WideString& FileName) {
  const AnsiString name = UTF8Encode(FileName);
  if (!FileExists(name)) return;
  try {
    ivlarge->Bitmap()->LoadFromFile(name);
    // Set only once the bitmap has loaded, so the name belongs to the image on show.
    FFileName = FileName;
    if (FAlwaysFit)
      ApplyFit();
    else
      SetScale(1);
  } catch (const std::exception&) {
    FFileName.clear();
    ClearImage();
  }
}

// Copies the file on disk, not the picture in the viewer, so the zoom has no effect on the result.
// Cancelling, an empty name or the source's own name ends it without copying.
void TImageViewForm::tbiSaveAsClick(TObject*) {
  if (FFileName.empty() || !AskSaveFile) return;
  TSaveFileDialog dialog;
  dialog.InitialFolder = FSaveFolder;
  dialog.Filter = u"All files (*.*)|*.*";
  dialog.FilterIndex = 1;
  WideString target = UTF8Decode(ExtractFileName(UTF8Encode(FFileName)));
  if (!AskSaveFile(dialog, target) || target.empty() || target == FFileName) return;
  SetBusyCursor(true);
  const AnsiString error = CopyFileWhole(UTF8Encode(FFileName), UTF8Encode(target));
  SetBusyCursor(false);
  if (!error.empty()) {
    if (ShowError) ShowError(u"Unable to save the image to " + target + u": " + UTF8Decode(error));
    return;
  }
  // Remembered only after a successful copy, as the folder the next save dialog starts in;
  // SaveSettings does not store it.
  FSaveFolder = UTF8Decode(ExtractFilePath(UTF8Encode(target)));
}

void TImageViewForm::tbiZoomInClick(TObject*) { SetScale(ZoomInScale(ivlarge->Scale())); }

void TImageViewForm::tbiZoomOutClick(TObject*) { SetScale(ZoomOutScale(ivlarge->Scale())); }

void TImageViewForm::tbiZoomItemClick(TObject* Sender) {
  if (auto* step = dynamic_cast<TComponent*>(Sender)) SetScale(static_cast<Double>(step->Tag()) / 100);
}

// Sets the mode as well as the scale: later images are fitted too, and the choice is stored with
// the settings. The zoom commands leave the mode alone.
void TImageViewForm::tbiBestFitClick(TObject*) {
  FAlwaysFit = true;
  ApplyFit();
}

void TImageViewForm::tbiActualSizeClick(TObject*) {
  FAlwaysFit = false;
  SetScale(1);
}

// Each value is read only if present, so a first run keeps the sizes set in the constructor. For a
// maximized window the stored bounds are not applied.
void TImageViewForm::LoadSettings() {
  TplixRegistry settings(FFolders.SettingsFileName());
  if (settings.OpenKey(ViewerSettingsSection, false)) {
    if (settings.ValueExists("Maximized") && settings.ReadBool("Maximized")) {
      SetWindowState(wsMaximized);
    } else {
      if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
      if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
      if (settings.ValueExists("Width")) SetWidth(settings.ReadInteger("Width"));
      if (settings.ValueExists("Height")) SetHeight(settings.ReadInteger("Height"));
    }
    if (settings.ValueExists("AlwaysFitToWindow")) FAlwaysFit = settings.ReadBool("AlwaysFitToWindow");
    settings.CloseKey();
  }
  if (settings.OpenKey(ViewerToolbarSection, false)) {
    if (settings.ValueExists("DockRow")) ImgViewToolbar->SetDockRow(settings.ReadInteger("DockRow"));
    if (settings.ValueExists("DockPos")) ImgViewToolbar->SetDockPos(settings.ReadInteger("DockPos"));
    settings.CloseKey();
  }
}

void TImageViewForm::SaveSettings() {
  TplixRegistry settings(FFolders.SettingsFileName());
  if (settings.OpenKey(ViewerSettingsSection, true)) {
    const bool maximized = WindowState() == wsMaximized;
    settings.WriteBool("Maximized", maximized);
    // A maximized window's bounds are not written, so the file keeps those of the last normal
    // window.
    if (!maximized) {
      settings.WriteInteger("Top", Top());
      settings.WriteInteger("Left", Left());
      settings.WriteInteger("Width", Width());
      settings.WriteInteger("Height", Height());
    }
    settings.WriteBool("AlwaysFitToWindow", FAlwaysFit);
    settings.CloseKey();
  }
  if (settings.OpenKey(ViewerToolbarSection, true)) {
    settings.WriteInteger("DockRow", ImgViewToolbar->DockRow());
    settings.WriteInteger("DockPos", ImgViewToolbar->DockPos());
    settings.CloseKey();
  }
  try {
    settings.Close();
  } catch (const std::exception&) {
    // A settings file that cannot be written loses the window's place only.
  }
}

// The form has no owner and is shown without blocking; it lives until it is closed. Clearing first
// gives a black view when the file is missing.
TImageViewForm* ShowImageView(const TAppFolders& Folders, const WideString& FileName) {
  auto* form = new TImageViewForm(nullptr, Folders);
  form->ClearImage();
  form->LoadImageFile(FileName);
  form->Show();
  return form;
}
