// A Jotlet: a free-standing sticky-note window on the rich-text editor that
// edits a ".jtl" file or, bound, the body of a document or journal entry,
// with its own toolbar, document commands and the one layout all Jotlet
// windows share. The unit also keeps the list of open Jotlets the data
// module reopens and opens files through.
#pragma once

#include <vector>

#include "datamodule/AppSettings.h"
#include "sections/notes/uBaseRichEditForm.h"

class TAction;
class TActionList;
class TMenuItem;
class TPlixPngImageList;
class TPopupMenu;
class TSpTBXToolbar;
class TTBCustomItem;

class TJotletForm : public TBaseRichEditForm, public TJotletWindow {
  VX_CLASS(TJotletForm, TBaseRichEditForm)
  explicit TJotletForm(TComponent* AOwner);
  ~TJotletForm() override;

  // The name of a window without a file.
  static constexpr const char16_t* Untitled = u"untitled.jtl";
  static constexpr Integer MinWidth = 200;
  static constexpr Integer MinHeight = 150;

  // ---- components ----
  TSpTBXToolbar* tbMainToolbar = nullptr;
  TTBCustomItem *tbiNew = nullptr, *tbiOpen = nullptr, *tbiSave = nullptr, *tbiSaveAs = nullptr,
                *tbiSend = nullptr, *tbiEditorMenu = nullptr;
  TPlixPngImageList *ImageList16 = nullptr, *ImageList24 = nullptr, *ImageList32 = nullptr;
  TPopupMenu* pbToolbars = nullptr;
  TPopupMenu* pmToolbarOptions = nullptr;
  TMenuItem* pmfeDocument = nullptr;
  TActionList* JotletActions = nullptr;
  TAction *actSave = nullptr, *actSaveAs = nullptr, *actOpen = nullptr, *actNew = nullptr,
          *actNewWindow = nullptr, *actClose = nullptr, *actSend = nullptr;

  // ---- state ----
  const WideString& OpenFilename() const noexcept { return FOpenFilename; }
  void SetOpenFilename(const WideString& Value);
  void SetIsModified(bool Value) override;
  // The NoteId or DiaryId whose body the window edits; -1 when unbound.
  Integer BoundNoteId = -1;
  Integer BoundDiaryId = -1;
  bool Bound() const noexcept { return BoundNoteId >= 0 || BoundDiaryId >= 0; }

  // Loads a Jotlet file; false, nothing changed, when it does not exist or
  // when the user cancels the save question of unsaved changes; false also
  // when it cannot be read (the window may then be empty).
  bool OpenFile(const WideString& FileName) override;
  // Saves to the file, or for a bound window to its database row. A file
  // that cannot be written raises, the window staying modified.
  void SaveFile(const WideString& FileName);
  void FormCloseQuery(TObject* Sender, bool& CanClose);

  // The commands (also behind the toolbar and menu items).
  void actSaveExecute();
  // False when the user cancelled a question or the dialog.
  bool SaveAs();
  void actOpenExecute();
  void actNewExecute();

  // The layout all Jotlet windows share.
  void LoadLayout();
  void SaveLayout();
  // The toolbars whose icon size the options menu chooses.
  std::vector<TSpTBXToolbar*> Toolbars() const;
  // Gives the toolbar the list of that pixel size (16, 24 or 32).
  void SetToolbarImageSize(TSpTBXToolbar* Toolbar, Integer Size);

  // ---- the data module's view of the window ----
  WideString OpenFileName() const override { return FOpenFilename; }
  Integer WindowState() const override { return static_cast<Integer>(TForm::WindowState()); }
  void SetWindowState(Integer Value) override { TForm::SetWindowState(static_cast<TWindowState>(Value)); }
  bool Zoomed() const override { return TForm::WindowState() == wsMaximized; }
  Integer Left() const override { return TForm::Left(); }
  Integer Top() const override { return TForm::Top(); }
  Integer Width() const override { return TForm::Width(); }
  Integer Height() const override { return TForm::Height(); }
  // Never smaller than MinWidth by MinHeight.
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void Show() override { TForm::Show(); }
  bool Modified() const override { return IsModified(); }
  void BringToFront() override;
  void SetAlwaysOnTop(bool OnTop) override;

protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;

private:
  // "Do you want to save changes to: ..."; false when the user cancelled
  // (or a save the answer started did not complete).
  bool AskToSave();
  // OpenFile without the question.
  bool LoadFile(const WideString& FileName);
  void UpdateCaption();
  void BuildToolbar();
  void BuildMenus();
  void EmptyDocument();
  WideString FOpenFilename = Untitled;
  TSpTBXToolbar* FOptionsToolbar = nullptr;
};

// The open Jotlet windows as the data module sees them; registered at the
// program's start (RegisterJotletWindows), so every data module takes them.
class TJotletWindowList : public TJotletWindows {
public:
  std::vector<TJotletWindow*> OpenWindows() override;
  TJotletWindow* NewWindow() override;
  // The windows themselves, oldest first.
  std::vector<TJotletForm*> Forms() const { return FForms; }
  void Added(TJotletForm* Form) { FForms.push_back(Form); }
  void Removed(TJotletForm* Form);

private:
  std::vector<TJotletForm*> FForms;
};
TJotletWindowList& JotletWindowList();
