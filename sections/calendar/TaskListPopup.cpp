// The tasks list's pop-up menu, the menus rebuilt each time they open
// (progress, owner, type, category, the two date palettes), the detail
// pane's copy of the Tasks menu, and the File menu's Outlook and hidden
// export entries. Members of TTasksForm; the contents come from
// TaskListMenus and TaskDatePalette.
#include <functional>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/ReminderTimer.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXCellItems.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/toolbar/TBXViews.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Graphics.h"
#include "sections/calendar/TaskListMenus.h"
#include "sections/calendar/uTasksForm.h"

namespace {

constexpr Integer RightImportTaskRows = 13, RightExportTaskRows = 14;
// The wizard's steps that reach the other mail program's tasks.
constexpr Integer WizardImportTasksStep = 11, WizardExportTasksStep = 21;
constexpr Integer TaskTypesEditorImage = 138;
constexpr Integer TaskItemKindOfLinks = 4000;

// A null Name leaves the submenu unnamed. The new item is returned so that the caller can attach
// the OnPopup that fills it.
TSpTBXSubmenuItem* PopupSubmenu(TComponent* Owner, TTBCustomItem* Parent, const char* Name, const WideString& Caption) {
  auto* s = new TSpTBXSubmenuItem(Owner);
  if (Name != nullptr) s->SetName(Name);
  s->SetCaption(Caption);
  Parent->Add(s);
  return s;
}

// Run may be empty, and the click then does nothing. The Cancel entries rely on this, while the
// fill methods that pass nullptr for a real command put their own OnClick in place afterwards.
TSpTBXItem* PopupCommand(TComponent* Owner, TTBCustomItem* Parent, const WideString& Caption,
                         std::function<void()> Run) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(Caption);
  item->OnClick = [Run](TObject*) {
    if (Run) Run();
  };
  Parent->Add(item);
  return item;
}

// A null action adds nothing, so a menu can be built from actions that may not exist without a
// check at each call.
void PopupAction(TComponent* Owner, TTBCustomItem* Parent, TAction* Action) {
  if (Action == nullptr) return;
  auto* item = new TSpTBXItem(Owner);
  item->SetAction(Action);
  Parent->Add(item);
}

void PopupSeparator(TComponent* Owner, TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(Owner)); }

// A bold underlined label heading a group of a menu.
void PopupLabel(TComponent* Owner, TTBCustomItem* Parent, const WideString& Caption) {
  auto* label = new TSpTBXLabelItem(Owner);
  label->SetCaption(Caption);
  TTBXFontSettings font;
  font.Style = TFontStyles{fsBold, fsUnderline};
  label->SetFontSettings(font);
  Parent->Add(label);
}

// "+n" in its frame, in the highlight colours when it gives today.
void DrawDateCell(const TTaskDatePalette& Palette, TCanvas* Canvas, const TRect& Cell, Integer Col, Integer Row,
                  bool Hot) {
  // Today decides the fill and the text colour, Hot only the frame, so the two marks can be shown
  // independently.
  const bool today = Palette.CellIsToday(Col, Row);
  // One pixel is left free on every side: a 24-pixel cell gets a 22-pixel frame, and neighbouring
  // frames stand two pixels apart.
  const TRect inner{Cell.Left + 1, Cell.Top + 1, Cell.Right - 1, Cell.Bottom - 1};
  FillRectColor(Canvas, inner, TBXSysColor(today ? clHighlight : clWindow));
  FrameRectColor(Canvas, inner, TBXSysColor(Hot ? clHighlight : clBtnShadow));
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Font()->SetColor(TBXSysColor(today ? clHighlightText : clWindowText));
  // "+28" fits the 24-pixel cell only in a small face.
  Canvas->Font()->SetSize(7);
  TRect text = inner;
  Canvas->DrawText(TTaskDatePalette::CellCaption(Col, Row), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The brush was cleared so that the text would not paint over the cell's fill; solid is put back
  // for whatever is drawn on this canvas next.
  Canvas->Brush()->SetStyle(bsSolid);
}

}  // namespace

void TTasksForm::FillTaskProgressMenu(TTBCustomItem* Menu) {
  Menu->Clear();
  for (const TTaskMenuEntry& e : TaskProgressMenuEntries()) {
    TSpTBXItem* item = PopupCommand(this, Menu, e.Caption, nullptr);
    // The tag holds the percentage, 50 for "50%", but 0 for both "Not Started" and "Completed
    // 100%". The handler therefore passes the code along with the value.
    item->SetTag(e.Value);
    const Integer code = e.Code, value = e.Value;
    // The right is asked when the entry is clicked, not when the menu is filled, so the entries
    // are listed even for a user who may not edit tasks.
    item->OnClick = [this, code, value](TObject*) {
      if (HasRight(RightEditTasks)) SetSelectedTasks(code, value, {});
    };
  }
}

// Without a data module or scheduler storage the menu still opens, holding just the separator and
// Cancel.
void TTasksForm::FillTaskOwnerMenu(TTBCustomItem* Menu) {
  Menu->Clear();
  if (dm != nullptr && dm->SchedulerStorage != nullptr) {
    const auto cached = [](const WideString& Id) -> const TdvResData* { return dm->FindResourceByResourceID(Id); };
    for (const TTaskMenuEntry& e : TaskOwnerMenuEntries(*dm->SchedulerStorage, cached)) {
      TSpTBXItem* item = PopupCommand(this, Menu, e.Caption, nullptr);
      item->SetHint(e.Hint);
      item->SetImageIndex(e.ImageIndex);
      // The handler needs its own copy: the vector behind e is a temporary that is gone when the
      // loop ends, long before a click.
      const TTaskMenuEntry entry = e;
      item->OnClick = [this, entry](TObject*) {
        if (TaskMenuEntryRuns(entry)) SetSelectedTasks(entry.Code, 0, entry.Text);
      };
    }
  }
  PopupSeparator(this, Menu);
  PopupCommand(this, Menu, u"&Cancel", nullptr);
}

// The editor entry comes first and does not depend on the database, so it is listed even when the
// connection is down and no types or categories can be read.
void TTasksForm::FillTaskLookupMenu(TTBCustomItem* Menu, bool Categories) {
  Menu->Clear();
  TSpTBXItem* edit = PopupCommand(this, Menu, Categories ? u"Add or Edit Task Categories" : u"Add or Edit Task Types",
                                  [Categories] {
                                    if (dm == nullptr) return;
                                    dm->ShowCategoriesEditor(Categories ? "TaskCategories" : "TaskTypes",
                                                             Categories ? u"Task Categories" : u"Task Types", true,
                                                             false);
                                  });
  // Both variants, types and categories, show this same picture.
  edit->SetImageIndex(TaskTypesEditorImage);
  PopupSeparator(this, Menu);
  if (dm != nullptr && dm->VxOrg().GetConnected()) {
    for (const TTaskMenuEntry& e : TaskLookupMenuEntries(dm->VxOrg(), Categories)) {
      auto* item = new TTBXColorItem(this);
      item->SetCaption(e.Caption);
      item->SetColor(static_cast<TColor>(e.Color));
      item->SetTag(e.Value);
      // Copied for the handler because the list of entries lives only as long as this loop. A row
      // with an empty name is still listed, but TaskMenuEntryRuns stops its click.
      const TTaskMenuEntry entry = e;
      item->OnClick = [this, entry](TObject*) {
        if (TaskMenuEntryRuns(entry)) SetSelectedTasks(entry.Code, entry.Value, {});
      };
      Menu->Add(item);
    }
  }
  PopupSeparator(this, Menu);
  PopupCommand(this, Menu, u"Cancel", nullptr);
}

// Palette must outlive the menu, since the cell and button handlers keep a pointer to it. It has
// to be set up or cleared before the items are made, because the label, the cells and the enabled
// states are all taken from it.
void TTasksForm::FillTaskDatePaletteMenu(TTBCustomItem* Menu, TTaskDatePalette& Palette) {
  Menu->Clear();
  // Only the focused row supplies the dates. No focus, or a group row with its id of -2, fails the
  // id test and clears the palette instead.
  const TTaskRowData* row = Row(vstTasksList->FocusedNode());
  if (row != nullptr && row->Id > 0)
    Palette.SetUp(Palette.Due() ? row->DueDate : row->StartDate, Today());
  else
    Palette.Clear();
  PopupLabel(this, Menu, Palette.Label());
  auto* cells = new TTBXCellPalette(this);
  cells->SetName(Palette.Due() ? "tbiDueDatePalette" : "tbiStartDatePalette");
  cells->SetGrid(TTaskDatePalette::ColCount, TTaskDatePalette::RowCount, TTaskDatePalette::CellWidth,
                 TTaskDatePalette::CellHeight);
  cells->SetEnabled(Palette.Ready());
  TTaskDatePalette* palette = &Palette;
  // The handlers read the palette when they are called, so cells drawn after a later SetUp show
  // the new dates without being built again.
  cells->OnDrawCell = [palette](TCanvas* Canvas, const TRect& Cell, Integer Col, Integer Row, bool Hot) {
    DrawDateCell(*palette, Canvas, Cell, Col, Row, Hot);
  };
  cells->OnCellHint = [palette](Integer Col, Integer Row) { return palette->CellHint(Col, Row); };
  // Cells and buttons both pass a number of days to SetSelectedTasks, but under different codes,
  // CellCode and ButtonCode, so the two are not interchangeable.
  cells->OnCellClick = [this, palette](Integer Col, Integer Row) {
    if (palette->Ready()) SetSelectedTasks(palette->CellCode(), TTaskDatePalette::CellDays(Col, Row), {});
  };
  Menu->Add(cells);
  PopupSeparator(this, Menu);
  for (const TTaskDatePalette::TButton& b : TTaskDatePalette::Buttons()) {
    // The day count is copied because b is a loop variable and the handler runs after the loop has
    // ended.
    const Integer days = b.Days;
    TSpTBXItem* item = PopupCommand(this, Menu, b.Caption, [this, palette, days] {
      if (palette->Ready()) SetSelectedTasks(palette->ButtonCode(), days, {});
    });
    item->SetTag(days);
    item->SetEnabled(Palette.Ready());
  }
  PopupSeparator(this, Menu);
  PopupCommand(this, Menu, u"Cancel", nullptr);
}

// Rebuilds Into as a copy of From, going down into submenus. The copies hold plain pointers to
// their source items, so a copy is good only while those items exist; whenever From is refilled,
// it has to be mirrored again before use.
void TTasksForm::MirrorTaskMenu(TTBCustomItem* From, TTBCustomItem* Into) {
  Into->Clear();
  for (Integer i = 0; i < From->Count(); ++i) {
    TTBCustomItem* source = From->Items(i);
    TTBCustomItem* copy = nullptr;
    if (source->ItemKind() == ikSeparator) {
      copy = new TSpTBXSeparatorItem(this);
    } else if (source->ItemKind() == ikLabel) {
      auto* label = new TSpTBXLabelItem(this);
      label->SetFontSettings(source->FontSettings());
      copy = label;
    } else if (auto* cells = dynamic_cast<TTBXCellPalette*>(source)) {
      auto* grid = new TTBXCellPalette(this);
      grid->SetGrid(cells->ColCount(), cells->RowCount(), cells->CellWidth(), cells->CellHeight());
      // The copied handlers still point to the same palette object, so the grid in the copy shows
      // and applies the same dates as the original.
      grid->OnDrawCell = cells->OnDrawCell;
      grid->OnCellHint = cells->OnCellHint;
      grid->OnCellClick = cells->OnCellClick;
      copy = grid;
    } else if (source->HasSubmenu()) {
      auto* sub = new TSpTBXSubmenuItem(this);
      // The original's handler rebuilds it; the copy follows.
      sub->OnPopup = [this, source, sub](TObject*) {
        // The source must be refilled before it is copied. Opening the copy of "Type", for
        // example, runs smTaskType's own handler, which reads the table again, and then copies the
        // new items. The other way round, the copy would show the old rows and its clicks would go
        // to items already replaced.
        source->DoPopup();
        MirrorTaskMenu(source, sub);
      };
      // Filled once now as well, so that the copy has the source's present items before it is
      // first opened.
      MirrorTaskMenu(source, sub);
      copy = sub;
    } else {
      TTBCustomItem* item = nullptr;
      // The swatch colour is not among the properties copied further down, so it has to be carried
      // over here.
      if (auto* swatch = dynamic_cast<TTBXColorItem*>(source)) {
        auto* colour = new TTBXColorItem(this);
        colour->SetColor(swatch->Color());
        item = colour;
      } else {
        item = new TSpTBXItem(this);
      }
      // With an action, the copy is bound to the same one and follows its state. Without one, the
      // click is passed to the source item, whose handler already holds the code and value to
      // apply.
      if (source->Action() != nullptr) {
        item->SetAction(source->Action());
      } else {
        item->OnClick = [source](TObject*) { source->Click(); };
      }
      copy = item;
    }
    // A plain item bound to an action gets its caption, picture and state from that action, so
    // they are copied only where there is none. The tag is copied in either case; the name is not.
    if (source->Action() == nullptr || copy->ItemKind() == ikSeparator) {
      copy->SetCaption(source->Caption());
      copy->SetHint(source->Hint());
      copy->SetImageIndex(source->ImageIndex());
      copy->SetEnabled(source->Enabled());
      copy->SetVisible(source->Visible());
      copy->SetChecked(source->Checked());
      copy->SetShortCut(source->ShortCut());
    }
    copy->SetTag(source->Tag());
    Into->Add(copy);
  }
}

// The count is refreshed on any tab, but the list of links is loaded again only when the record
// tab index is 2 or higher.
void TTasksForm::ShowTaskLinksAgain(Integer TaskId) {
  ShowLinkCount(TaskId);
  if (dm != nullptr && RecordTabIndex() >= 2) dm->ListItemLinks(vstTaskLinks, TaskId, TaskItemKindOfLinks);
}

// Meant to run once, after the form's actions, menus and toolbars exist: smFile is appended to
// without being cleared, so a second run would add its entries twice. smSetSelectedTasks may be
// null, in which case its submenus and their copy in the pop-up are left out.
void TTasksForm::BuildTaskListMenus() {
  // "Progress %", owner, type and category in "Set Selected Tasks...",
  // each filled again as it opens.
  if (smSetSelectedTasks != nullptr) {
    PopupSeparator(this, smSetSelectedTasks);
    smTaskProgress = PopupSubmenu(this, smSetSelectedTasks, "smTaskProgress", u"Progress %");
    smTaskProgress->OnPopup = [this](TObject*) { FillTaskProgressMenu(smTaskProgress); };
    // The progress steps are fixed and can be filled in at once. The other three submenus read the
    // storage or the database, so they wait until they are opened.
    FillTaskProgressMenu(smTaskProgress);
    smTaskOwner = PopupSubmenu(this, smSetSelectedTasks, "smTaskOwner", u"Owning Resource");
    smTaskOwner->OnPopup = [this](TObject*) { FillTaskOwnerMenu(smTaskOwner); };
    smTaskType = PopupSubmenu(this, smSetSelectedTasks, "smTaskType", u"Type");
    smTaskType->OnPopup = [this](TObject*) { FillTaskLookupMenu(smTaskType, false); };
    smTaskCategory = PopupSubmenu(this, smSetSelectedTasks, "smTaskCategory", u"Category");
    smTaskCategory->OnPopup = [this](TObject*) { FillTaskLookupMenu(smTaskCategory, true); };
  }

  // The Outlook entries stay hidden: this platform has no such program to
  // reach; the wizard's steps say so when run.
  actImportFromOutlook = NewAction(
      "actImportFromOutlook", u"Import from Outlook...",
      [] {
        if (dm != nullptr && dm->CommandWindows != nullptr)
          dm->CommandWindows->ShowImportExportWizard(WizardImportTasksStep, dm->Settings.LastExportCSVListPath);
      },
      [this](TAction& A) {
        // Visibility depends on the right alone, and enabling also on the connection: a user with
        // the right but no open database sees the action greyed rather than missing.
        A.SetEnabled(dm != nullptr && dm->VxOrg().GetConnected() && HasRight(RightImportTaskRows));
        A.SetVisible(HasRight(RightImportTaskRows));
      });
  actExportToOutlook = NewAction(
      "actExportToOutlook", u"Export Tasks to Outlook...",
      [] {
        if (dm != nullptr && dm->CommandWindows != nullptr)
          dm->CommandWindows->ShowImportExportWizard(WizardExportTasksStep, dm->Settings.LastExportCSVListPath);
      },
      [this](TAction& A) {
        A.SetEnabled(dm != nullptr && dm->VxOrg().GetConnected() && HasRight(RightExportTaskRows));
        A.SetVisible(HasRight(RightExportTaskRows));
      });
  // Their entries are not bound to the actions, whose updates would show
  // them again.
  for (TAction* outlook : {actImportFromOutlook, actExportToOutlook}) {
    // The handler captures the action pointer by value, since the loop variable is gone by the
    // time of a click.
    TSpTBXItem* entry = PopupCommand(this, smFile, outlook->Caption(), [outlook] { outlook->Execute(); });
    entry->SetName(outlook == actImportFromOutlook ? "tbiImportFromOutlook" : "tbiExportToOutlook");
    entry->SetVisible(false);
  }
  // Kept hidden and disabled: they write nothing.
  tbiExportTaskDetails = PopupCommand(this, smFile, u"Export Task Details...", nullptr);
  tbiExportTaskDetails->SetName("tbiExportTaskDetails");
  tbiExportTaskComments = PopupCommand(this, smFile, u"Export Task Comments", nullptr);
  tbiExportTaskComments->SetName("tbiExportTaskComments");
  for (TSpTBXItem* hidden : {tbiExportTaskDetails, tbiExportTaskComments}) {
    hidden->SetVisible(false);
    hidden->SetEnabled(false);
  }

  // The list's pop-up menu.
  pmTasksList = new TSpTBXPopupMenu(this);
  pmTasksList->SetName("pmTasksList");
  TTBCustomItem* pm = pmTasksList->Items();
  PopupAction(this, pm, actAddNewTask);
  // The sub-task action belongs to the data module, not the form, so it is added only when there
  // is one.
  if (dm != nullptr) PopupAction(this, pm, dm->actAddSubTask);
  PopupAction(this, pm, actEditTask);
  PopupAction(this, pm, actEditSubject);
  PopupSeparator(this, pm);
  PopupAction(this, pm, actAddTodo);
  PopupAction(this, pm, actAddSubTodo);
  PopupSeparator(this, pm);
  PopupAction(this, pm, actMarkAsClosed);
  PopupAction(this, pm, actMarkAsOpen);
  if (smSetSelectedTasks != nullptr) {
    TSpTBXSubmenuItem* set = PopupSubmenu(this, pm, "pmSetSelectedTasks", u"Set Selected Tasks...");
    // Mirrored again at each opening, so that captions, enabled states and ticks changed since the
    // last time come across.
    set->OnPopup = [this, set](TObject*) { MirrorTaskMenu(smSetSelectedTasks, set); };
    MirrorTaskMenu(smSetSelectedTasks, set);
  }
  TSpTBXSubmenuItem* start = PopupSubmenu(this, pm, "smScheduleStartDate", u"Schedule Task Start Date");
  // Start and due date each have a palette of their own, so filling one menu leaves the dates
  // behind the other untouched.
  start->OnPopup = [this, start](TObject*) { FillTaskDatePaletteMenu(start, StartDatePalette); };
  TSpTBXSubmenuItem* due = PopupSubmenu(this, pm, "smScheduleDueDate", u"Schedule Task Due Date");
  due->OnPopup = [this, due](TObject*) { FillTaskDatePaletteMenu(due, DueDatePalette); };
  PopupSeparator(this, pm);
  PopupAction(this, pm, actLocateTask);
  PopupAction(this, pm, actLinkTo);
  if (dm != nullptr) {
    TSpTBXSubmenuItem* linked = PopupSubmenu(this, pm, "smAddOtherLinkedItem", u"Add Other Linked Item");
    for (TAction* a : {dm->actAddLinkedNote, dm->actAddLinkedContact, dm->actAddLinkedJournal,
                       dm->actAddLinkedNoteboard, dm->actAddLinkedAppointment, dm->actAddLinkedTask,
                       dm->actAddLinkedMail, dm->actAddLinkedBookmark, dm->actAddLinkedResource,
                       dm->actAddLinkedTransaction, dm->actAddLinkedFile, dm->actAddLinkedLocalFolder})
      PopupAction(this, linked, a);
  }
  PopupSeparator(this, pm);
  auto* del = new TSpTBXItem(this);
  del->SetAction(actTaskDelete);
  // Set after the action, because binding an action brings the action's own shortcut with it.
  del->SetShortCut(0x2E);  // Del
  pm->Add(del);
  vstTasksList->SetPopupMenu(pmTasksList);

  // The detail pane's toolbar drops the whole Tasks menu down.
  TTBCustomItem* tasks = nullptr;
  // The Tasks menu is found by its component name, so renaming that item would leave the drop-down
  // below without a handler and empty.
  for (Integer i = 0; i < tbMainMenu->Items()->Count(); ++i)
    if (tbMainMenu->Items()->Items(i)->Name() == "smTasksCommands") tasks = tbMainMenu->Items()->Items(i);
  smRecordTabsTasks = PopupSubmenu(this, tbRecordTabsToolbar->Items(), "smRecordTabsTasks", u"Tasks");
  if (tasks != nullptr)
    smRecordTabsTasks->OnPopup = [this, tasks](TObject*) {
      // Runs the Tasks menu's own opening handler first, so the copy is taken from its current
      // items. Nothing is mirrored before the first opening.
      tasks->DoPopup();
      MirrorTaskMenu(tasks, smRecordTabsTasks);
    };
}
