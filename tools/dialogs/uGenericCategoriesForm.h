// The editor of one of the database's lookup tables of categories and types:
// names, order, colour and deletion, written back on "&Save".
#pragma once

#include "controls/WinMagnetForm.h"

class TButton;
class TLabel;
class TPanel;
class TPlixDBTable;
class TVirtualNode;
class TVirtualStringTree;

// One entry: the row's id (-1 for one added since loading) and its values.
struct TCategoryNodeData;

class TGenericCategoriesForm : public TWinMagnetForm {
  VX_CLASS(TGenericCategoriesForm, TWinMagnetForm)
  explicit TGenericCategoriesForm(TComponent* AOwner);
  ~TGenericCategoriesForm() override;

  // Set before LoadCategories; without a table every command does nothing.
  TPlixDBTable* TableToEdit = nullptr;
  bool ColorMode = false;

  TPanel* HdrHlpPanel = nullptr;
  TLabel *lblTitle = nullptr, *lblExplanation = nullptr;
  TVirtualStringTree* vstFlags = nullptr;
  TButton *btnAdd = nullptr, *btnRename = nullptr, *btnDelete = nullptr, *btnIcon = nullptr, *btnUp = nullptr,
          *btnDown = nullptr, *btnHelp = nullptr, *btnSave = nullptr, *btnCancel = nullptr;

  void LoadCategories();
  void AddEntry();
  void RenameEntry();
  void DeleteEntry();
  void MoveEntry(bool Up);
  void ChangeColor();
  // Writes the table and closes with OK; false when nothing could be done.
  bool SaveCategories();

  // What a node holds, for the tests and the painting.
  WideString EntryName(TVirtualNode* Node) const;
  Integer EntryColor(TVirtualNode* Node) const;
  Integer EntryId(TVirtualNode* Node) const;

private:
  void BuildControls();
  void FocusChanged();
  TCategoryNodeData* Data(TVirtualNode* Node) const;
};

// The data module's categories editor: "Vellumix - " + Title over the
// named table; 1 after "&Save", else 0.
Integer ShowCategoriesEditorFor(const AnsiString& TableName, const WideString& Title, bool UseColor, bool UseIcon);
