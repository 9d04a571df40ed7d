/*
 * Shows a tree of users, filter groups and named filters, and keeps the criteria controls in step
 * with the focused filter. LoadFilterTree builds the tree from the filter file, ShowFilter reads
 * one filter into FilterProps and the controls, and SaveToFilterProps takes the controls back into
 * FilterProps and the file. The control values live in the buttons' tags, so a caption alone
 * changes nothing. FLoading blocks saving while controls are being filled. The caller sets the
 * resource, the selected filter and the show flags before the dialog is shown, because the tree is
 * loaded at that moment.
 */
#include "sections/calendar/uFilterTasks.h"

#include <algorithm>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/calendar/TaskFilters.h"

namespace {

// The position in this list is the date code kept in a button's tag and in the filter record. Code
// 5, for example, is "Today", so entries must not be reordered or inserted in the middle.
const char16_t* const ftDateListNames[18] = {u"Any, including blank dates",
                                             u"Matches Current Calendar Date",
                                             u"Within Calendar Date Range",
                                             u"Within This Month",
                                             u"Within This Week",
                                             u"Today",
                                             u"Today and Yesterday",
                                             u"Today and Tomorrow",
                                             u"Today, Yesterday and Tomorrow",
                                             u"Today +7 days",
                                             u"Today +14 days",
                                             u"Today +21 days",
                                             u"Today +7 days, include Yesterday",
                                             u"Today +14 days, include Yesterday",
                                             u"Today +21 days, include Yesterday",
                                             u"Today Plus or Minus 7 days",
                                             u"Today Plus or Minus 14 days",
                                             u"Today Plus or Minus 21 days"};
// Runs parallel to ftCode: label i names the field that ftCode returns for i. "Tickle Date:" is
// entry 4 and so edits CustomDate.
const char16_t* const ftDateLabels[7] = {u"Due Date:",    u"Start Date:",    u"Completed Date:", u"Review Date:",
                                         u"Tickle Date:", u"Last Activity:", u"Reminder Date:"};
// Runs parallel to ftStatus, so box i both shows label i and edits flag i. A change of order in
// one needs the same change in the other.
const char16_t* const ftStatusLabels[8] = {u"Open",        u"Closed",          u"Completed",
                                           u"In Progress", u"Waiting on someone", u"Waiting for something",
                                           u"Deferred",    u"Not Started"};
// Indexed by the stored priority code, which is not the order in which the menu offers them.
const char16_t* const ftPriorityNames[5] = {u"Any", u"Normal", u"Important", u"Low", u"Urgent"};
// Lies below 0 so that a user node fails the range tests that tell filters from other nodes.
constexpr Integer ftResourceNode = -1;

Integer* ftCode(TTaskFilterProps& F, Integer I) {
  Integer* codes[7] = {&F.DueDate,    &F.StartDate,        &F.CompletedDate, &F.ReviewDate,
                       &F.CustomDate, &F.LastActivityDate, &F.ReminderDate};
  return codes[I];
}
bool* ftStatus(TTaskFilterProps& F, Integer I) {
  bool* statuses[8] = {&F.StatusOpen,           &F.StatusClosed,         &F.StatusCompleted, &F.StatusInProgress,
                       &F.StatusWaitingSomeone, &F.StatusWaitingSomething, &F.StatusDeferred,  &F.StatusNotStarted};
  return statuses[I];
}

// Appends an entry to Parent. With an empty Click the entry gets no handler, which is how the
// separators and the "Cancel" entries are made.
TMenuItem* ftMenuItem(TComponent* Owner, TMenuItem* Parent, const WideString& Caption, std::function<void()> Click) {
  auto* item = new TMenuItem(Owner);
  item->SetCaption(Caption);
  if (Click) item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

}  // namespace

TFilterTasks::TFilterTasks(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("FilterTasks");
  SetCaption(u"Task's List Filter");
  SetPosition(poScreenCenter);
  SetClientWidth(600);
  SetClientHeight(440);
  // Only a starting value: the file is opened anew from FileName at each access, so a caller may
  // name another file before showing the dialog. Without a data module it stays empty.
  if (dm != nullptr) FileName = dm->Folders().ProgramFolder + "FilterSettings.ini";
  HdrHlpPanel = Place<TPanel>(this, this, 0, 0, 600, 44);
  HdrHlpPanel->SetName("HdrHlpPanel");
  HdrHlpPanel->SetCaption(u"");
  HdrHlpPanel->SetBevelOuter(bvNone);
  lbHelp = Place<TLabel>(HdrHlpPanel, this, 10, 6, 580, 36);
  lbHelp->SetWordWrap(true);
  lbHelp->SetCaption(
      u"These filters only affects the Tasks List in the Calendar. It doesn't affect the tasks overlaid in the "
      u"calendar view or the tasks section. Each Resource can have its own filters.");
  vstFilters = Place<TVirtualStringTree>(this, this, 8, 52, 250, 340);
  vstFilters->SetName("vstFilters");
  vstFilters->SetEditable(true);
  if (dm != nullptr) {
    vstFilters->SetImages(dm->ImageListSmall);
  }
  vstFilters->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, TVSTTextType Type,
                                 WideString& Text) {
    // Only the normal text is supplied; other text kinds are left as the tree passed them in.
    if (const TFilterNodeData* d = NodeData(Node); d != nullptr && Type == ttNormal) Text = d->Caption;
  };
  vstFilters->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex, bool&,
                                       Integer& Index) {
    const TFilterNodeData* d = NodeData(Node);
    if (d != nullptr && (Kind == ikNormal || Kind == ikSelected)) Index = d->ImageIndex;
  };
  vstFilters->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex,
                                      Integer& Result) {
    const TFilterNodeData* a = NodeData(A);
    const TFilterNodeData* b = NodeData(B);
    // Orders siblings by caption. SortTree relies on this after loading and after a rename.
    if (a != nullptr && b != nullptr) Result = WideCompareText(a->Caption, b->Caption);
  };
  vstFilters->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex) {
    const TFilterNodeData* d = NodeData(Node);
    // Filter numbers lie in 0 to 999. A user (-1) or a group (1000 and up) has no criteria, so its
    // focus greys the controls instead of filling them.
    if (d != nullptr && d->Id >= 0 && d->Id <= 999) {
      ShowFilter(Node);
    } else {
      EnableFilterControls(false);
    }
    UpdateCommands();
  };
  vstFilters->OnEditing = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    const TFilterNodeData* d = NodeData(Node);
    // Only filters can be renamed in place; user and group captions are fixed.
    Allowed = d != nullptr && d->Id >= 1 && d->Id <= 999;
  };
  vstFilters->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, const WideString& NewText) {
    TFilterNodeData* d = NodeData(Node);
    // A blank name is ignored, because an empty stored name is what marks a filter as deleted.
    if (d == nullptr || Trim(NewText).empty()) return;
    d->Caption = NewText;
    // Only the name is written here; the criteria in the same section are not touched.
    TTaskFilterFile(FileName).WriteText(TaskFilterSectionName(d->Id, d->ResourceID), "Name", NewText);
    // The new caption may belong elsewhere among its siblings, so the tree is sorted again and the
    // moved node brought back into view.
    vstFilters->SortTree(0, sdAscending);
    vstFilters->ScrollIntoView(Node);
  };

  // One row of label, button and popup menu for each date, 28 pixels apart: row 3 has its button
  // at 52 + 3 * 28 = 136.
  for (Integer i = 0; i < 7; ++i) {
    Place<TLabel>(this, this, 270, 56 + i * 28, 110, 20)->SetCaption(ftDateLabels[i]);
    TButton* b = Place<TButton>(this, this, 382, 52 + i * 28, 210, 24);
    b->SetName(("btnDate" + IntToStr(i)).c_str());
    DateButtons[static_cast<std::size_t>(i)] = b;
    auto* menu = new TPopupMenu(this);
    DateMenus[static_cast<std::size_t>(i)] = menu;
    for (Integer code = 0; code < 18; ++code)
      ftMenuItem(this, menu->Items(), ftDateListNames[code], [this, i, code] {
        // The tag has to be set first, since SaveToFilterProps reads the code from the button and
        // not from the menu entry.
        SetDate(i, code, ftDateListNames[code]);
        SaveToFilterProps(nullptr);
      });
    b->OnClick = [b, menu](TObject*) {
      // The button's lower left corner in screen coordinates, so the menu drops down below it.
      const TPoint at = b->ClientToScreen({0, b->Height()});
      menu->Popup(at.X, at.Y);
    };
  }
  for (Integer i = 0; i < 8; ++i) {
    // Two columns of four, filled row by row: box 5 lands at left 270 + 160 = 430 and top 252 + 2
    // * 22 = 296.
    TCheckBox* box = Place<TCheckBox>(this, this, 270 + (i % 2) * 160, 252 + (i / 2) * 22, 156, 20);
    box->SetName(("cbStatus" + IntToStr(i)).c_str());
    box->SetCaption(ftStatusLabels[i]);
    // Also guards against clicks raised by code: while ShowFilter sets the boxes, FLoading makes
    // the save return at once.
    box->OnClick = [this](TObject* Sender) { SaveToFilterProps(Sender); };
    StatusBoxes[static_cast<std::size_t>(i)] = box;
  }
  auto button = [this](const char* Name, const char16_t* Caption, Integer Left, Integer Top, Integer Width) {
    TButton* b = Place<TButton>(this, this, Left, Top, Width, 24);
    b->SetName(Name);
    b->SetCaption(Caption);
    return b;
  };
  Place<TLabel>(this, this, 270, 346, 56, 20)->SetCaption(u"Folder:");
  btnFolder = button("btnFolder", u"Any", 326, 342, 124);
  Place<TLabel>(this, this, 456, 346, 50, 20)->SetCaption(u"Type:");
  btnType = button("btnType", u"Any", 508, 342, 84);
  Place<TLabel>(this, this, 270, 372, 56, 20)->SetCaption(u"Class:");
  btnCategory = button("btnCategory", u"Any", 326, 368, 124);
  Place<TLabel>(this, this, 456, 372, 50, 20)->SetCaption(u"Priority:");
  btnPriority = button("btnPriority", u"Any", 508, 368, 84);
  pmFolder = new TPopupMenu(this);
  ftMenuItem(this, pmFolder->Items(), u"Choose Folder...", [this] { ChooseFolder(); });
  ftMenuItem(this, pmFolder->Items(), u"Any Folder (depends on permissions)", [this] {
    // Tag 0 stands for any folder; ShowFilter likewise shows "Any" for a folder id of 0 or less.
    btnFolder->SetTag(0);
    btnFolder->SetCaption(u"Any");
    SaveToFilterProps(nullptr);
  });
  pmType = new TPopupMenu(this);
  pmCategory = new TPopupMenu(this);
  pmPriority = new TPopupMenu(this);
  // The menu order is Any, Urgent, Important, Low, Normal, while the tag keeps the code itself.
  for (Integer code : {0, 4, 2, 3, 1})
    ftMenuItem(this, pmPriority->Items(), ftPriorityNames[code], [this, code] {
      btnPriority->SetTag(code);
      btnPriority->SetCaption(ftPriorityNames[code]);
      SaveToFilterProps(nullptr);
    });
  // Makes a button open its menu. Before, when given, runs at each click ahead of the popup, which
  // lets the type and category menus be refilled with current table rows.
  auto pops = [](TButton* B, TPopupMenu* M, std::function<void()> Before) {
    B->OnClick = [B, M, Before](TObject*) {
      if (Before) Before();
      const TPoint at = B->ClientToScreen({0, B->Height()});
      M->Popup(at.X, at.Y);
    };
  };
  pops(btnFolder, pmFolder, {});
  pops(btnType, pmType,
       [this] { FillLookupMenu(pmType, btnType, u"Any Type", u"SELECT * FROM TaskTypes ORDER BY Position;"); });
  pops(btnCategory, pmCategory, [this] {
    FillLookupMenu(pmCategory, btnCategory, u"Any Category", u"SELECT * FROM TaskCategories ORDER BY Position;");
  });
  pops(btnPriority, pmPriority, {});

  btnNew = button("btnNew", u"&New", 8, 402, 78);
  btnDelete = button("btnDelete", u"&Delete", 92, 402, 78);
  btnRename = button("btnRename", u"&Rename", 176, 402, 78);
  btnOK = button("btnOK", u"&OK", 410, 402, 88);
  btnCancel = button("btnCancel", u"&Cancel", 504, 402, 88);
  btnNew->OnClick = [this](TObject*) { btnNewClick(); };
  btnDelete->OnClick = [this](TObject*) { btnDeleteClick(); };
  btnRename->OnClick = [this](TObject*) { btnRenameClick(); };
  btnOK->SetDefault(true);
  // While a name is edited, Return and Escape end or cancel the edit and
  // leave the dialog open.
  btnOK->OnClick = [this](TObject*) {
    if (vstFilters->IsEditing())
      vstFilters->EndEditNode();
    else
      btnOKClick();
  };
  btnCancel->SetCancel(true);
  btnCancel->OnClick = [this](TObject*) {
    if (vstFilters->IsEditing())
      vstFilters->CancelEditNode();
    else
      SetModalResult(mrCancel);
  };

  ResetTaskFilter(FilterProps, false);
  // Code 0 on each date button gives the controls a valid state before any filter is focused.
  for (Integer i = 0; i < 7; ++i) SetDate(i, 0, ftDateListNames[0]);
  Loaded();
  if (dm != nullptr) {
    TplixRegistry s(dm->Folders().SettingsFileName());
    if (s.OpenKey("FilterTasksForm", false)) {
      // Saved coordinates are applied only to a normal window. Each value is optional, so a
      // missing key leaves the default position.
      if (WindowState() == wsNormal) {
        if (s.ValueExists("Top")) SetTop(s.ReadInteger("Top"));
        if (s.ValueExists("Left")) SetLeft(s.ReadInteger("Left"));
      }
      s.CloseKey();
    }
    dm->ApplyThemeToForm(this);
  }
  // Nothing is focused yet, so there is no filter that an edit could be saved to.
  EnableFilterControls(false);
}

TFilterTasks::~TFilterTasks() = default;

// The record of a node, or null for a null node. The tree owns the record, so the pointer must not
// be used after the node is deleted or the tree cleared.
TFilterNodeData* TFilterTasks::NodeData(TVirtualNode* Node) const {
  return Node != nullptr ? vstFilters->GetNodeRecord<TFilterNodeData>(Node) : nullptr;
}

// Loading here and not in the constructor lets the caller first set FileName, ResourceID,
// SelectedFilter, AllResources and the three show flags.
void TFilterTasks::DoShow() {
  TWinMagnetForm::DoShow();
  HdrHlpPanel->SetColor(ShiftColor(ThemeBtnFace, 16));
  vstFilters->SetColor(ThemeWindow);
  LoadFilterTree();
}

void TFilterTasks::DoClose(TCloseAction& Action) {
  TWinMagnetForm::DoClose(Action);
  // The position is kept only for a normal window, so a maximized or minimized one does not
  // replace the stored coordinates.
  if (dm == nullptr || WindowState() != wsNormal) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  if (s.OpenKey("FilterTasksForm", true)) {
    s.WriteInteger("Top", Top());
    s.WriteInteger("Left", Left());
    s.CloseKey();
  }
  s.Close();
}

// Sets code and caption together. The caption is only for display; the tag is what gets saved, and
// Index must be 0 to 6.
void TFilterTasks::SetDate(Integer Index, Integer Code, const WideString& Caption) {
  TButton* b = DateButtons[static_cast<std::size_t>(Index)];
  b->SetTag(Code);
  b->SetCaption(Caption);
}

void TFilterTasks::EnableFilterControls(bool On) {
  for (TButton* b : DateButtons) b->SetEnabled(On);
  for (TCheckBox* c : StatusBoxes) c->SetEnabled(On);
  for (TButton* b : {btnFolder, btnType, btnCategory, btnPriority}) b->SetEnabled(On);
}

// Enables the commands by the focused node. On a group loaded from the file, say Id 1000 with
// Section 1, New is enabled but Delete and Rename are not; on a user node, with Section 0, all
// three are off.
void TFilterTasks::UpdateCommands() {
  const TFilterNodeData* d = NodeData(vstFilters->FocusedNode());
  btnNew->SetEnabled(d != nullptr && d->Section >= 1 && d->Section <= 99);
  const bool filter = d != nullptr && d->Id >= 1 && d->Id <= 999;
  btnDelete->SetEnabled(filter);
  btnRename->SetEnabled(filter);
}

// Rebuilds the whole tree from the file and then focuses the filter named by ResourceID and
// SelectedFilter, if it is present. Node records from before the call are gone afterwards.
void TFilterTasks::LoadFilterTree() {
  // Keeps focus changes during the rebuild from loading a filter and clicks from saving one.
  FLoading = true;
  vstFilters->BeginUpdate();
  vstFilters->Clear();
  TTaskFilterFile file(FileName);
  // ResourceID is held as UTF-8 while the resource list uses wide text, so it is converted once
  // for the comparisons below.
  const WideString wanted = UTF8Decode(ResourceID);
  TVirtualNode* focus = nullptr;
  auto add = [this](TVirtualNode* Parent, Integer Id, const WideString& Caption, const WideString& Resource,
                    Integer Image, Integer Section) {
    TVirtualNode* node = vstFilters->AddChild(Parent);
    auto data = std::make_unique<TFilterNodeData>();
    data->Id = Id;
    data->Caption = Caption;
    data->ResourceID = Resource;
    data->ImageIndex = Image;
    data->Section = Section;
    // Ownership of the record passes to the tree here.
    vstFilters->SetNodeRecord(node, std::move(data));
    return node;
  };
  // A named empty list gives the reference below something to refer to when there are no
  // resources, without copying the real list.
  const std::vector<TdvResData> none;
  const std::vector<TdvResData>& resources =
      dm != nullptr && dm->SchedulerResources != nullptr ? *dm->SchedulerResources : none;
  for (const TdvResData& r : resources) {
    // With AllResources off, only the user given by ResourceID is listed.
    if (!AllResources && r.ResourceID != wanted) continue;
    TVirtualNode* user = add(nullptr, ftResourceNode, r.Caption, r.ResourceID, r.ImageIndex, 0);
    TVirtualNode* groups[3] = {nullptr, nullptr, nullptr};
    const Integer n = file.FilterCount(r.ResourceID);
    static const char16_t* const groupNames[3] = {u"Calendar Task List Filters", u"Planner Task Overlay Filters",
                                                  u"Calendar Task Overlay Filters"};
    static const Integer groupIcons[3] = {187, 193, 187};
    const bool shown[3] = {ShowListFilters, ShowPlannerOverlayFilters, ShowCalendarOverlayFilters};
    // Filters are numbered from 1 within each user, and the number is part of the section name.
    // Numbers are kept even where an entry is skipped.
    for (Integer k = 1; k <= n; ++k) {
      const AnsiString section = TaskFilterSectionName(k, r.ResourceID);
      const Integer use = file.ReadInteger(section, "Section", 0);
      // "Section" must be 1 to 3 here: 1 for the list, 2 for the planner overlay, 3 for the
      // calendar overlay. A missing value reads as 0 and is skipped, as are uses the caller has
      // switched off.
      if (use < 1 || use > 3 || !shown[use - 1]) continue;
      const WideString name = file.ReadText(section, "Name", WideString());
      // An empty name marks a deleted filter, see btnDeleteClick.
      if (name.empty()) continue;
      // A reference into the array, so the group created below is remembered for the next filter
      // of the same use. Groups without filters never appear.
      TVirtualNode*& group = groups[use - 1];
      if (group == nullptr)
        group = add(user, use * 1000, groupNames[use - 1], r.ResourceID, groupIcons[use - 1], use);
      TVirtualNode* node = add(group, k, name, r.ResourceID, 440, use);
      // Different users can have the same filter number, so both number and resource must match.
      if (k == SelectedFilter && r.ResourceID == wanted) focus = node;
    }
    if (n <= 0) {
      // A user without filters gets the default ones; only the list's
      // default is stored.
      if (ShowListFilters) {
        file.WriteDefaultFilter(r.ResourceID);
        TVirtualNode* group = add(user, 1000, groupNames[0], WideString(), groupIcons[0], 0);
        add(group, 1, u"All Open Tasks Due This Week", r.ResourceID, 440, 0);
      }
      if (ShowCalendarOverlayFilters) {
        TVirtualNode* group = add(user, 3000, groupNames[2], WideString(), groupIcons[2], 0);
        add(group, 2, u"All Open Tasks", r.ResourceID, 440, 0);
      }
      if (ShowPlannerOverlayFilters) {
        TVirtualNode* group = add(user, 2000, groupNames[1], WideString(), groupIcons[1], 0);
        add(group, 3, u"All Tasks", r.ResourceID, 440, 0);
        add(group, 4, u"All Open Tasks", r.ResourceID, 440, 0);
      }
    }
  }
  vstFilters->SortTree(0, sdAscending);
  vstFilters->FullExpand();
  vstFilters->EndUpdate();
  // Must be cleared before the focus is set, as ShowFilter returns without doing anything while it
  // is on.
  FLoading = false;
  if (focus != nullptr) {
    vstFilters->SetFocusedNode(focus);
    vstFilters->SetSelected(focus, true);
    vstFilters->ScrollIntoView(focus);
  }
  // Called directly so that the controls are filled for the chosen node; a null focus makes it
  // return, and the controls are disabled instead.
  ShowFilter(focus);
  if (focus == nullptr) EnableFilterControls(false);
  UpdateCommands();
}

// Loads the filter of a node into FilterProps and the controls, and makes it the selected one by
// setting ResourceID and SelectedFilter. Nodes that are not filters change nothing.
void TFilterTasks::ShowFilter(TVirtualNode* Node) {
  TFilterNodeData* d = NodeData(Node);
  if (FLoading || d == nullptr || d->Id < 0 || d->Id > 999) return;
  // Filling the check boxes can raise their click handler, which would write a half loaded filter
  // back to the file.
  FLoading = true;
  ResetTaskFilter(FilterProps, true);
  ResourceID = UTF8Encode(d->ResourceID);
  SelectedFilter = d->Id;
  TTaskFilterFile file(FileName);
  const AnsiString section = TaskFilterSectionName(d->Id, d->ResourceID);
  const WideString name = file.ReadText(section, "Name", WideString());
  // The stored name wins over the caption in the tree; filters without a stored name keep the
  // caption they were added with.
  if (!name.empty()) d->Caption = name;
  file.ReadFilter(section, FilterProps);
  for (Integer i = 0; i < 7; ++i) {
    const Integer code = *ftCode(FilterProps, i);
    SetDate(i, code, DateFilterName(code));
  }
  for (Integer i = 0; i < 8; ++i) StatusBoxes[static_cast<std::size_t>(i)]->SetChecked(*ftStatus(FilterProps, i));
  btnFolder->SetTag(FilterProps.FolderId);
  // Without a folder or a data module there is no name to look up, so "Any" is shown while the tag
  // still holds the stored id.
  btnFolder->SetCaption(FilterProps.FolderId <= 0 || dm == nullptr ? WideString(u"Any")
                                                                     : dm->GetFolderName(FilterProps.FolderId));
  auto lookup = [](TButton* B, const char* Table, Integer Id) {
    B->SetTag(Id);
    B->SetCaption(Id <= 0 || dm == nullptr ? WideString(u"Any") : dm->GetLookupName(&dm->Table(Table), Id, true));
  };
  lookup(btnType, "TaskTypes", FilterProps.GenericType);
  lookup(btnCategory, "TaskCategories", FilterProps.GenericCategory);
  // A priority outside 0 to 4 would index past the names; a stored 7, for example, is shown as 0,
  // "Any".
  const Integer p = FilterProps.Priority >= 0 && FilterProps.Priority <= 4 ? FilterProps.Priority : 0;
  btnPriority->SetTag(p);
  btnPriority->SetCaption(ftPriorityNames[p]);
  EnableFilterControls(true);
  FLoading = false;
  // The caption may just have changed in the record, which the tree cannot notice by itself.
  vstFilters->Invalidate();
}

// Collects all controls into FilterProps and writes them to the focused filter's section. It is
// called after every change to a criterion, and does nothing during loading or when no filter is
// focused.
void TFilterTasks::SaveToFilterProps(TObject*) {
  if (FLoading) return;
  const TFilterNodeData* d = NodeData(vstFilters->FocusedNode());
  if (d == nullptr || d->Id < 0 || d->Id > 999) return;
  for (Integer i = 0; i < 7; ++i) *ftCode(FilterProps, i) = static_cast<Integer>(DateButtons[static_cast<std::size_t>(i)]->Tag());
  for (Integer i = 0; i < 8; ++i) *ftStatus(FilterProps, i) = StatusBoxes[static_cast<std::size_t>(i)]->Checked();
  FilterProps.FolderId = static_cast<Integer>(btnFolder->Tag());
  FilterProps.IncludeSubfolders = false;
  FilterProps.GenericType = static_cast<Integer>(btnType->Tag());
  FilterProps.GenericCategory = static_cast<Integer>(btnCategory->Tag());
  FilterProps.Priority = static_cast<Integer>(btnPriority->Tag());
  // The caption goes along with the criteria, so a default filter that was never stored gets its
  // name with the first change.
  TTaskFilterFile(FileName).WriteFilter(TaskFilterSectionName(d->Id, d->ResourceID), d->Caption, FilterProps);
}

// Rebuilds the menu at each opening: the "Any" entry, the rows of the lookup table and "Cancel".
// Without a connection only the fixed entries are there.
void TFilterTasks::FillLookupMenu(TPopupMenu* Menu, TButton* Button, const char16_t* AnyCaption, const char16_t* Sql) {
  TMenuItem* root = Menu->Items();
  root->Clear();
  // The button decides which table the names come from; it has to be the same table that Sql
  // reads.
  const char* table = Button == btnType ? "TaskTypes" : "TaskCategories";
  ftMenuItem(this, root, AnyCaption, [this, Button] {
    Button->SetTag(0);
    Button->SetCaption(u"Any");
    SaveToFilterProps(nullptr);
  });
  // A caption of "-" is the menu's notation for a separator line.
  ftMenuItem(this, root, u"-", {});
  if (dm != nullptr && dm->VxOrg().GetConnected()) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.Open();
    for (; !q.GetEof(); q.Next()) {
      const Integer id = q.GetInteger("id");
      TMenuItem* item = ftMenuItem(this, root, dm->GetLookupName(&dm->Table(table), id, true), [this, Button, id, table] {
        Button->SetTag(id);
        Button->SetCaption(dm->GetLookupName(&dm->Table(table), id, true));
        SaveToFilterProps(nullptr);
      });
      // Marks the current choice by comparing the row id with the button's tag.
      item->SetChecked(id == Button->Tag());
    }
  }
  ftMenuItem(this, root, u"-", {});
  ftMenuItem(this, root, u"Cancel", {});
}

void TFilterTasks::ChooseFolder() {
  if (dm == nullptr) return;
  // The current folder is passed in. A negative result keeps the choice as it was, while 0 is a
  // real answer and means any folder.
  const Integer id = dm->ChooseFolder(300, 301, static_cast<Integer>(btnFolder->Tag()));
  if (id < 0) return;
  btnFolder->SetTag(id);
  btnFolder->SetCaption(id == 0 ? WideString(u"Any") : dm->GetFolderName(id));
  SaveToFilterProps(nullptr);
}

// Adds a filter for the focused node's user and opens its name for editing. SelectedFilter and
// ResourceID are set first because LoadFilterTree uses them to find the node to focus.
void TFilterTasks::btnNewClick() {
  const TFilterNodeData* d = NodeData(vstFilters->FocusedNode());
  if (d == nullptr || d->Section < 1 || d->Section > 99) return;
  // The text is copied out, since d belongs to a node that LoadFilterTree removes.
  const WideString resource = d->ResourceID;
  SelectedFilter = TTaskFilterFile(FileName).AddFilter(resource);
  ResourceID = UTF8Encode(resource);
  LoadFilterTree();
  if (vstFilters->FocusedNode() != nullptr) vstFilters->EditNode(vstFilters->FocusedNode(), NoColumn);
}

// Deletes by emptying the stored name. The section and the numbers of the other filters stay, so
// no later filter has to be renumbered.
void TFilterTasks::btnDeleteClick() {
  TVirtualNode* node = vstFilters->FocusedNode();
  const TFilterNodeData* d = NodeData(node);
  if (d == nullptr || d->Id < 1 || d->Id > 999) return;
  TTaskFilterFile(FileName).WriteText(TaskFilterSectionName(d->Id, d->ResourceID), "Name", WideString());
  // Has to be asked before the node is deleted; the neighbour then takes the focus, which may be
  // the group itself.
  TVirtualNode* before = vstFilters->GetPrevious(node);
  vstFilters->DeleteNode(node);
  if (before != nullptr) {
    vstFilters->SetFocusedNode(before);
    vstFilters->SetSelected(before, true);
  }
  UpdateCommands();
}

void TFilterTasks::btnRenameClick() {
  TVirtualNode* node = vstFilters->FocusedNode();
  const TFilterNodeData* d = NodeData(node);
  if (d != nullptr && d->Id >= 1 && d->Id <= 999) vstFilters->EditNode(node, NoColumn);
}

// Accepts the dialog. The dates and the other choices are already in FilterProps from each save,
// so only the status flags are read again before the result is set.
void TFilterTasks::btnOKClick() {
  if (!FLoading && NodeData(vstFilters->FocusedNode()) != nullptr) {
    for (Integer i = 0; i < 8; ++i) *ftStatus(FilterProps, i) = StatusBoxes[static_cast<std::size_t>(i)]->Checked();
    FilterProps.IncludeSubfolders = false;
  }
  SetModalResult(mrOk);
}
