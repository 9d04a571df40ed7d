// The documents section's window as far as the notes pane needs it: the
// documents folder tree on the data module's shared handlers and the notes
// pane docked beside it, which shows and saves the chosen document's body.
// The section's own lists, links and commands come with the documents
// window itself, which then takes this registration over.
#pragma once

#include "datamodule/SectionWindows.h"
#include "shell/BaseSubForm.h"

class TNoteEditForm;
class TPanel;
class TPlixSplitter;
class TVirtualStringTree;

class TNotesPaneHostForm : public TBaseSubForm, public TNotesSectionWindow {
  VX_CLASS(TNotesPaneHostForm, TBaseSubForm)
  explicit TNotesPaneHostForm(TComponent* AOwner);
  ~TNotesPaneHostForm() override;

  TVirtualStringTree* vstNotesTree = nullptr;
  TPlixSplitter* NotesSplitter = nullptr;
  TPanel* PanelNoteEditor = nullptr;
  TNoteEditForm* NoteEdit = nullptr;
  // The NoteId of the document the pane shows, -1 for none.
  Integer CurrentNoteId = -1;

  // Fills the tree from the documents' top folder.
  void BuildFolderTree();

  void SaveCurrent() override;
  void ShowNode(const TFolderNodeData& Node) override;
  TBaseVirtualTree* vstNoteLinks() override { return nullptr; }
  void RepaintSectionHeader() override { TBaseSubForm::RepaintSectionHeader(); }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
};
