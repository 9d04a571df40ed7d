// "Mail Message Rules": edits the data module's list of mail rules in
// place and has it rewrite EmailRules after every change.
#pragma once

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/MailData.h"

class TButton;
class TCheckBox;
class TColorPickerButton;
class TEdit;
class TGroupBox;
class TMFComboEdit;
class TMFEdit;
class TPopupMenu;
class TRadioButton;
class TSpTBXItem;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TVSTEditor;

// The rule list's row: the rule's index in Tdm::MailRules.
class TMailRuleRow : public TVTNodeRecord {
public:
  Integer Index = -1;
};

// The conditions list's row: one condition record.
class TMailConditionRow : public TVTNodeRecord {
public:
  TMailRuleCondition Condition;
};

// The first bytes of the UTF-8 text, at most Limit, never ending inside a
// character.
AnsiString CutUtf8AtCharacter(const AnsiString& Text, size_t Limit);

enum TMailRulesMode : Integer { rmViewing = 0, rmAdding = 1, rmEditing = 2 };

class TMailRulesForm : public TWinMagnetForm {
  VX_CLASS(TMailRulesForm, TWinMagnetForm)
  explicit TMailRulesForm(TComponent* AOwner);
  ~TMailRulesForm() override;

  TSpTBXToolbar* tbRules = nullptr;
  TSpTBXItem* tbiHelp = nullptr;
  TSpTBXItem* tbiAddRule = nullptr;
  TSpTBXItem* tbiEditRule = nullptr;
  TSpTBXItem* tbiDeleteRule = nullptr;
  TSpTBXItem* tbiRuleUp = nullptr;
  TSpTBXItem* tbiRuleDown = nullptr;
  TSpTBXItem* tbiSaveRule = nullptr;
  TSpTBXItem* tbiCancelRule = nullptr;
  TVirtualStringTree* vstRules = nullptr;
  TGroupBox* gbDetails = nullptr;
  TEdit* edName = nullptr;
  TGroupBox* gbConditions = nullptr;
  TRadioButton* rbMatchAll = nullptr;
  TRadioButton* rbMatchAny = nullptr;
  TVirtualStringTree* vstConditions = nullptr;
  TSpTBXToolbar* tbConditions = nullptr;
  TSpTBXItem* tbiAddCondition = nullptr;
  TSpTBXItem* tbiDeleteCondition = nullptr;
  TSpTBXItem* tbiConditionUp = nullptr;
  TSpTBXItem* tbiConditionDown = nullptr;
  TGroupBox* gbActions = nullptr;
  TRadioButton* rbInbox = nullptr;
  TRadioButton* rbJunk = nullptr;
  TRadioButton* rbDeleted = nullptr;
  TRadioButton* rbOtherFolder = nullptr;
  TButton* tbiMoveToFolder = nullptr;  // "Choose Folder..."; its tag the folder id
  TCheckBox* cbFlag = nullptr;
  TSpTBXToolbar* tbFlag = nullptr;
  TSpTBXSubmenuItem* tbiFlagMarker = nullptr;  // its tag the marker id
  TCheckBox* cbAlert = nullptr;
  TCheckBox* cbColor = nullptr;
  TColorPickerButton* cpColor = nullptr;
  TPopupMenu* pmRules = nullptr;
  TPopupMenu* pmConditions = nullptr;
  TVSTEditor* CellEditors = nullptr;
  TMFEdit* CellEdit = nullptr;
  TMFComboEdit* CellCombo = nullptr;

  Integer CurrentEditID = -1;
  TMailRulesMode Mode = rmViewing;
  bool Modified = false;
  bool Loading = false;
  Integer InboxId = 0;
  Integer JunkId = 0;
  Integer DeletedId = 0;

  // Whether a command may run now (the enabling of its button and menu
  // entry).
  bool CanAddRule() const;
  bool CanEditRule() const;
  bool CanMoveRule(bool Up) const;
  bool CanAddCondition() const;
  bool CanChangeCondition() const;
  bool CanMoveCondition(bool Up) const;

  void ShowRuleList();
  void ShowRuleDetails();
  void ClearDetails();
  void SetMode(TMailRulesMode Value);
  void UpdateCommands();
  void actAddNewRuleExecute();
  void actEditRuleExecute();
  void actDeleteRuleExecute();
  void actMoveRuleExecute(bool Up);
  void actAddConditionExecute();
  void actDeleteConditionExecute();
  void actMoveConditionExecute(bool Up);
  void actSaveRuleExecute();
  void actCancelRuleExecute();
  // The rule row's check box: a click on its image in viewing mode.
  void vstRulesMouseUp(Integer X, Integer Y);
  void vstConditionsMouseUp(Integer X, Integer Y);
  void tbiMoveToFolderClick();
  void tbiFlagMarkerPopup();
  void FlagMarkerClick(Integer FlagId);
  void cpColorClick();
  void cpColorDefaultSelect();
  void cpColorChange();
  void SetFolderButton(Integer FolderId);
  void SetFlagButton(Integer FlagId);
  bool FormCloseQuery();

  TMailConditionRow* ConditionRow(const TVirtualNode* Node) const;
  static WideString FieldKindName(Integer Kind);
  static WideString OperatorName(Integer Operator);

private:
  void SetModified();
  void ReadPlacement();
  void WritePlacement();
  Integer RuleCount() const;
  TVirtualNode* RuleNode(Integer Index) const;
};

// Shows the window modally when the EmailRules table is open.
void ShowMailRulesDialog();
