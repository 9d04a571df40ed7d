// The common file dialogs: choosing a file to open and a name to save
// under. Both are the platform's own file dialog (drawn by the window layer,
// never a desktop portal, so they behave the same everywhere and in tests).
//
// Filter is "Text|patterns|Text|patterns..." with the patterns of one type
// joined by ";" ("*.htm;*.html"); FilterIndex counts the types from 1 and
// takes the type chosen when Execute returns true. FileName is the initial
// name going in and the chosen full path coming out.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/Types.h"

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
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
  VX_CLASS(TSaveDialog, TOpenDialog)
  explicit TSaveDialog(TComponent* AOwner);
  ~TSaveDialog() override;

  bool Execute() override;
};
