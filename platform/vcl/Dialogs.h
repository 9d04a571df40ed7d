// The common file dialogs: choosing a file to open and a name to save
// under. Both are the platform's own file dialog (drawn by the window layer,
// never a desktop portal, so they behave the same everywhere and in tests).
//
// Filter is "Text|patterns|Text|patterns..." with the patterns of one type
// joined by ";" ("*.htm;*.html"); FilterIndex counts the types from 1 and
// takes the type chosen when Execute returns true. FileName is the initial
// name going in and the chosen full path coming out.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

enum TOpenOption {
  // Ask before a save replaces an existing file.
  ofOverwritePrompt,
  // The dialog has no read-only box to hide; kept for the callers' options.
  ofHideReadOnly,
  // The chosen file's folder must exist.
  ofPathMustExist,
  // An open dialog accepts only an existing file.
  ofFileMustExist,
  // The dialog can be resized.
  ofEnableSizing,
  // An open dialog chooses a folder (FileName takes it) instead of a file.
  ofPickFolders,
  // An open dialog chooses one or more existing files at once (Files takes
  // them in the order given, FileName the first).
  ofAllowMultiSelect,
};
using TOpenOptions = TSet<TOpenOption>;

class TOpenDialog : public TComponent {
  VX_CLASS(TOpenDialog, TComponent)
  explicit TOpenDialog(TComponent* AOwner);
  ~TOpenDialog() override;

  const WideString& Title() const noexcept { return FTitle; }
  void SetTitle(const WideString& Value) { FTitle = Value; }
  // The folder shown first; empty or missing gives the current folder.
  const WideString& InitialDir() const noexcept { return FInitialDir; }
  void SetInitialDir(const WideString& Value) { FInitialDir = Value; }
  // Added (after a ".") to a typed name without an extension.
  const WideString& DefaultExt() const noexcept { return FDefaultExt; }
  void SetDefaultExt(const WideString& Value) { FDefaultExt = Value; }
  const WideString& Filter() const noexcept { return FFilter; }
  void SetFilter(const WideString& Value) { FFilter = Value; }
  Integer FilterIndex() const noexcept { return FFilterIndex; }
  void SetFilterIndex(Integer Value) noexcept { FFilterIndex = Value; }
  const WideString& FileName() const noexcept { return FFileName; }
  void SetFileName(const WideString& Value) { FFileName = Value; }
  TOpenOptions Options() const noexcept { return FOptions; }
  void SetOptions(TOpenOptions Value) noexcept { FOptions = Value; }
  // The files of the last choice (one unless ofAllowMultiSelect), full paths.
  const std::vector<WideString>& Files() const noexcept { return FFiles; }

  // Shows the dialog modally; true when a file was chosen (FileName and
  // FilterIndex then hold the choice), false on Cancel (nothing changes).
  virtual bool Execute();

protected:
  bool Run(bool Save);

private:
  WideString FTitle;
  WideString FInitialDir;
  WideString FDefaultExt;
  WideString FFilter;
  Integer FFilterIndex = 1;
  WideString FFileName;
  std::vector<WideString> FFiles;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
  VX_CLASS(TSaveDialog, TOpenDialog)
  explicit TSaveDialog(TComponent* AOwner);
  ~TSaveDialog() override;

  bool Execute() override;
};

class TFont;

// The colour dialog: a free colour with sixteen custom colours beside the
// basic ones. CustomColors are "ColorA=F5E6D6" ... "ColorP=000000": a letter
// per slot and six hexadecimal digits of a colour in the TColor byte order
// (red in the low byte); the dialog shows them in that order and hands the
// slots back as the user left them when it closes with OK.
class TColorDialog : public TComponent {
  VX_CLASS(TColorDialog, TComponent)
  explicit TColorDialog(TComponent* AOwner);
  ~TColorDialog() override;

  // The colour chosen first and, after OK, the colour chosen; a system
  // colour is shown as its RGB value.
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value) noexcept { FColor = Value; }
  std::vector<AnsiString>& CustomColors() noexcept { return FCustomColors; }
  const std::vector<AnsiString>& CustomColors() const noexcept { return FCustomColors; }
  void SetCustomColors(const std::vector<AnsiString>& Value) { FCustomColors = Value; }

  // Modal; true after OK (Color and CustomColors then hold the choice).
  bool Execute();

private:
  TColor FColor = 0;
  std::vector<AnsiString> FCustomColors;
};

// "ColorA=F5E6D6" as a colour: the digits in TColor byte order; -1 when the
// entry has no such value.
Integer CustomColorValue(const AnsiString& Entry);

enum TFontDialogOption {
  // Only sizes from MinFontSize to MaxFontSize are taken: OK with another
  // size says so and keeps the dialog open.
  fdLimitSize,
};
using TFontDialogOptions = TSet<TFontDialogOption>;

// The font dialog: a family and a size (and the font's colour, which the
// dialog keeps).
class TFontDialog : public TComponent {
  VX_CLASS(TFontDialog, TComponent)
  explicit TFontDialog(TComponent* AOwner);
  ~TFontDialog() override;

  TFont* Font() const noexcept { return FFont.get(); }
  Integer MinFontSize() const noexcept { return FMinFontSize; }
  void SetMinFontSize(Integer Value) noexcept { FMinFontSize = Value; }
  Integer MaxFontSize() const noexcept { return FMaxFontSize; }
  void SetMaxFontSize(Integer Value) noexcept { FMaxFontSize = Value; }
  TFontDialogOptions Options() const noexcept { return FOptions; }
  void SetOptions(TFontDialogOptions Value) noexcept { FOptions = Value; }

  // Modal; true after OK (Font then holds the chosen name and size).
  bool Execute();

private:
  std::unique_ptr<TFont> FFont;
  Integer FMinFontSize = 0;
  Integer FMaxFontSize = 0;
  TFontDialogOptions FOptions;
};

// The text a limited font dialog shows for a size out of its range.
WideString FontSizeRangeText(Integer MinSize, Integer MaxSize);
