// "Task's List Filter": the calendar users' named task filters in a tree
// (user, the group of each use, the filters), the focused filter's criteria
// and the commands that add, rename and delete filters. Every change is
// written to "FilterSettings.ini" at once; OK hands the focused filter's
// number back.
#pragma once

#include <array>

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/TaskFilterProps.h"

class TButton;
class TCheckBox;
class TLabel;
class TPanel;
class TPopupMenu;

// One node of the tree: a user (Id -1), a group (1000, 2000, 3000) or a
// filter (its number, 1 to 999).
class TFilterNodeData : public TVTNodeRecord {
public:
  Integer Id = 0;
  WideString Caption;
  WideString ResourceID;
  Integer ImageIndex = -1;
  Integer Section = 0;
};

class TFilterTasks : public TWinMagnetForm {
  VX_CLASS(TFilterTasks, TWinMagnetForm)
  explicit TFilterTasks(TComponent* AOwner);
  ~TFilterTasks() override;

  TPanel* HdrHlpPanel = nullptr;
  TLabel* lbHelp = nullptr;
  TVirtualStringTree* vstFilters = nullptr;
  // The seven date buttons in the record's order (due, start, completed,
  // review, custom, last activity, reminder), each with its list.
  std::array<TButton*, 7> DateButtons{};
  std::array<TPopupMenu*, 7> DateMenus{};
  // The eight status boxes in the record's order.
  std::array<TCheckBox*, 8> StatusBoxes{};
  TButton* btnFolder = nullptr;
  TButton* btnType = nullptr;
  TButton* btnCategory = nullptr;
  TButton* btnPriority = nullptr;
  TPopupMenu* pmFolder = nullptr;
  TPopupMenu* pmType = nullptr;
  TPopupMenu* pmCategory = nullptr;
  TPopupMenu* pmPriority = nullptr;
  TButton* btnNew = nullptr;
  TButton* btnDelete = nullptr;
  TButton* btnRename = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;

  TTaskFilterProps FilterProps;
  AnsiString ResourceID;
  Integer SelectedFilter = 0;
  bool ShowListFilters = true;
  bool ShowPlannerOverlayFilters = true;
  bool ShowCalendarOverlayFilters = true;
  bool AllResources = true;

  // The filter file; "FilterSettings.ini" in the program folder unless set.
  AnsiString FileName;

  void LoadFilterTree();
  void ShowFilter(TVirtualNode* Node);
  void SaveToFilterProps(TObject* Sender);
  void btnNewClick();
  void btnDeleteClick();
  void btnRenameClick();
  void btnOKClick();
  TFilterNodeData* NodeData(TVirtualNode* Node) const;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  void EnableFilterControls(bool On);
  void UpdateCommands();
  void SetDate(Integer Index, Integer Code, const WideString& Caption);
  void FillLookupMenu(TPopupMenu* Menu, TButton* Button, const char16_t* AnyCaption, const char16_t* Sql);
  void ChooseFolder();
  bool FLoading = false;
};
