// "List": the modal editor of a list of text lines (the data folder's text
// lists, the history lists): new, edit, delete, delete all, select, order,
// with the focused line shown below the list.
#pragma once

#include <vector>

#include "controls/WinMagnetForm.h"

class TButton;
class TEdit;
class TLabel;
class TSpTBXDock;
class TSpTBXItem;
class TSpTBXToolbar;
class TStrings;
class TVirtualNode;
class TVirtualStringTree;

class TItemHistoryForm : public TWinMagnetForm {
  VX_CLASS(TItemHistoryForm, TWinMagnetForm)
  explicit TItemHistoryForm(TComponent* AOwner);
  ~TItemHistoryForm() override;

  // Column numbers of the list.
  enum : Integer { colNumber, colItemName };

  TSpTBXDock* TopDock = nullptr;
  TSpTBXToolbar* tbList = nullptr;
  TSpTBXItem *tbNew = nullptr, *tbEdit = nullptr, *tbDelete = nullptr, *tbDeleteAll = nullptr,
             *tbSelectAll = nullptr, *tbSelectNone = nullptr, *tbInvertSelection = nullptr, *tbMoveUp = nullptr,
             *tbMoveDown = nullptr;
  TVirtualStringTree* vstURLList = nullptr;
  TLabel* lblItemSelected = nullptr;
  TEdit* edItemSelected = nullptr;
  TLabel* lblCount = nullptr;
  TButton *btnSave = nullptr, *btnCancel = nullptr;

  bool Modified = false;

  // Every line a row; the row equal to Current (exactly) is focused.
  void LoadList(const std::vector<WideString>& Lines, const WideString& Current);
  // The rows' texts without surrounding blanks and controls, empty ones
  // left out.
  std::vector<WideString> SaveList() const;
  // The same over a string list of UTF-8 lines.
  void LoadList(TStrings& List, const WideString& Current);
  void SaveList(TStrings& List) const;

  WideString ItemText(TVirtualNode* Node) const;
  void UpdateStatus();
  void NewItem();
  void EditItem();
  void DeleteSelected();
  void DeleteAll();
  void SelectAll();
  void SelectNone();
  void InvertSelection();
  void MoveFocused(bool Up);

  void ReadSettings();
  void WriteSettings();

private:
  void BuildControls();
  void EndEdit();
};

// The data module's list editor: the lines, the current one focused, shown
// modally; true after "&Save", with Lines as the user left them.
bool EditLinesInListEditor(std::vector<WideString>& Lines, const WideString& Current);
