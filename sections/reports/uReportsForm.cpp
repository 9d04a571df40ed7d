/*
 * Runs the section where reports are listed, defined, run, read, printed and exported. Picking a
 * row in the list moves the model's focus, after which the parameters tree and the saved result
 * are loaded for it; a group row brings up a board of cards instead of the result. Edits in the
 * tree go to the model's own rows, and a run of the compiler fills the result view, which printing
 * and the document formats of the export then read. List, tree and compiler all depend on the
 * model's current report number, so code that changes it has to reload what is shown.
 */
#include "sections/reports/uReportsForm.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/ToolbarPlaces.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/utils/vx_shell.h"
#include "datamodule/utils/vx_utils.h"
#include "datamodule/uDM.h"
#include "platform/gr32/Color32.h"
#include "platform/regexpr/RegExpr.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/richview/RichView.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Files.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/reports/ReportCompiler.h"
#include "sections/reports/ReportParamsEditor.h"
#include "sections/reports/ReportSettingsFile.h"
#include "sections/reports/ReportsModel.h"
#include "datamodule/RichViewItemLinks.h"
#include "sections/reports/printing/uPrintPrev.h"
#include "shell/SectionFormParts.h"
#include "shell/SectionForms.h"

namespace fs = std::filesystem;

// Set by the constructor and cleared by the destructor, but also by DoClose once a close is
// accepted. It can therefore be null while the closed form object still exists. Both places
// compare it with this first, so the pointer to a newer form is left alone.
TReportsForm* ReportsForm = nullptr;

namespace {

// The reports section's number (Tdm::SectionForms' index).
constexpr Integer SectionReports = 8;
// Function key codes follow each other without gaps from VK_F1, which is 112, so adding 2 gives
// 114, the code of F3.
constexpr TShortCut KeyF3 = VK_F1 + 2;
constexpr Integer MaxQuickSearchHistory = 20;
// Text that a typed regular expression is tried on before the search starts. Whether it matches is
// of no interest; a negative result from TestRegExpr is what stops the search.
const char16_t* const kRegexSample = u"\"The quick brown fox jumped\" over the lazy dog.";

AnsiString NumA(Int64 Value) { return IntToStr(Value); }

// The list row's record: the folder record the data module's node lookups
// read (id = the report or group number), with the row's table code.
class TRepListNode : public TFolderNodeData {
public:
  Integer Kind = 0;
};

// Ties a tree node to a row that the model owns. The pointer is borrowed, so the nodes have to be
// rebuilt through LoadReportDefinition whenever the model may have replaced or moved its rows.
class TRepParamNode : public TVTNodeRecord {
public:
  TRepParamRow* Row = nullptr;
};

// Makes a dock of its own for the bar, because the position belongs to the dock while the caller
// gets the bar back. Both belong to Owner, so callers free neither. Hiding the returned bar leaves
// its dock in place.
TSpTBXToolbar* NewBar(TComponent* Owner, TWinControl* Parent, const char* DockName, const char* Name,
                      const char16_t* Caption, TTBDockPosition Position = dpTop) {
  auto* dock = new TSpTBXDock(Owner);
  dock->SetName(DockName);
  dock->SetParent(Parent);
  dock->SetPosition(Position);
  auto* bar = new TSpTBXToolbar(Owner);
  bar->SetName(Name);
  bar->SetCaption(Caption);
  bar->SetParent(dock);
  return bar;
}

// The thickness goes on the side that can be dragged: width 3 for a splitter between left and
// right, height 3 for one between top and bottom. The caller still has to position it behind the
// panel it resizes.
TPlixSplitter* NewSplitter(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align) {
  auto* splitter = new TPlixSplitter(Owner);
  splitter->SetName(Name);
  splitter->SetParent(Parent);
  splitter->SetAlign(Align);
  if (Align == alLeft) splitter->SetWidth(3);
  else splitter->SetHeight(3);
  return splitter;
}

// Drops the text silently when there is no data module or it has no dialogs, so callers cannot
// count on the user having seen it.
void Say(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

// An empty name is refused before a path is built from it. The error_code overload keeps a file
// system failure from throwing, so an unreachable path simply counts as no file, and so does the
// name of a folder.
bool FileThere(const WideString& Name) {
  std::error_code error;
  return !Name.empty() && fs::is_regular_file(fs::path(UTF8Encode(Name)), error);
}

// A font as the font-style string of a report-settings file.
WideString FontToStyleText(const TFont& Font) {
  TRepFontStyle style;
  style.Name = Font.Name();
  style.Size = Font.Size();
  style.Style = Font.Style();
  // Black has the value 0 and is written by name; other colours go through ColorToReportText.
  // StyleTextToFont takes a colour just from text that begins with a dollar sign, so reading
  // clBlack back leaves the font's colour as it was.
  style.Color = Font.Color() == 0 ? WideString(u"clBlack") : ColorToReportText(Font.Color());
  return FontStyleToReportText(style);
}

// Name, size and style are taken over even when the text lacks them, in which case the defaults of
// TRepFontStyle or of its reader apply. The colour changes just for text such as $0000FF; a named
// or empty colour keeps what the font already has.
void StyleTextToFont(const WideString& Text, TFont& Font) {
  TRepFontStyle style;
  ReadReportFontStyle(Text, style);
  Font.SetName(style.Name);
  Font.SetSize(style.Size);
  Font.SetStyle(style.Style);
  if (!style.Color.empty() && style.Color[0] == u'$') Font.SetColor(ReportTextToColor(style.Color));
}

// The comma operator calls RegisterSectionForm for its effect and then yields true as the
// constant's value. Registration thus happens while static objects are initialised, before a form
// of this section can be asked for.
const bool ReportsFormRegistered =
    (RegisterSectionForm(SectionReports, [](TComponent* Owner) -> TBaseSubForm* { return new TReportsForm(Owner); }),
     true);

}  // namespace

// ============================================================================
// creation
// ============================================================================

TReportsForm::TReportsForm(TComponent* AOwner) : TBaseSubForm(AOwner), FStyle(std::make_unique<TRVStyle>()) {
  (void)ReportsFormRegistered;
  SetName("ReportsForm");
  Section = SectionReports;
  ReportsForm = this;
  SetCaption(u"Vellumix  - Reports");
  // The data module has to exist before this form is made, since it is dereferenced here and again
  // for the compiler. The null checks on dm elsewhere do not cover construction.
  FModel = std::make_unique<TReportsModel>(*dm);
  FEditor = std::make_unique<TReportParamsEditor>(*FModel);
  // The order matters. Actions come first because the bars and menus attach to them; the left and
  // right halves come next because BuildMenus fills the bars and popups they create. The compiler
  // and the link adapter follow last, as both need the result view made in BuildRight.
  BuildActions();
  BuildLeft();
  BuildRight();
  BuildMenus();
  FCompiler = std::make_unique<TReportCompiler>(*dm, *FModel, *tmprve);
  // The compiler does not know the form. It calls back here to have a finished result written to
  // disk, and to let the user add a data column through the same action as the menus.
  FCompiler->OnSaveReportResult = [this] { SaveReportResult(); };
  FCompiler->OnAddDataColumn = [this] { actAddColumn->Execute(); };
  FLinks = std::make_unique<TRichViewItemLinks>(*tmprve);
  // Lets other parts of the program run a report by number. If the list has no such row,
  // SelectReportRow leaves the old row focused and sets the model back to it, so the comparison of
  // numbers fails and no other report is run by mistake.
  dm->Hooks.RunReport = [this](Integer Report) {
    FModel->FocusListRow(Report);
    SelectReportRow(Report);
    if (FModel->CurrentReportNumber() == Report) actCompileReport->Execute();
  };
  UpdateActions();
}

// The RunReport hook captures this form, so it must be emptied here; otherwise the data module
// would call into a destroyed object.
TReportsForm::~TReportsForm() {
  if (ReportsForm == this) ReportsForm = nullptr;
  if (dm != nullptr) dm->Hooks.RunReport = nullptr;
  if (mmfolder != nullptr) mmfolder->ClearBoard();
}

bool TReportsForm::HasRight(Integer Right) const { return dm != nullptr && dm->SignInState().HasRight(Right); }
bool TReportsForm::ReportCurrent() const { return FModel->CurrentReportNumber() > 0; }
// Group rows count here too, while ReportCurrent wants a number above 0. Printing uses this weaker
// test, the run and edit actions the stronger one.
bool TReportsForm::ReportRowFocused() const {
  const auto* row = vstReps->GetNodeRecord<TRepListNode>(vstReps->FocusedNode());
  return row != nullptr;
}
TDateTime TReportsForm::LastRunTime() const { return FCompiler->LastRunTime; }
// Replaces both time sources of the compiler together. The functions are kept there, so whatever
// they capture has to live at least as long as this form uses them.
void TReportsForm::SetClock(std::function<TDateTime()> Now, std::function<Cardinal()> Ticks) {
  FCompiler->Clock.Now = std::move(Now);
  FCompiler->Clock.Ticks = std::move(Ticks);
}

// Each action gets its work and, for most of them, an update handler that sets visibility from the
// user's rights and the enabled state from what is focused. Menus, toolbars and popups share these
// actions, so a rule changed here changes in all those places.
void TReportsForm::BuildActions() {
  auto current = [this] { return ReportCurrent(); };
  // Builds an update handler that demands all the listed rights. A missing right hides the action;
  // with the rights but without a current report it stays visible and grey, if NeedsReport is set.
  // The list is copied into a vector because the array behind an initializer_list is gone once the
  // call is over, while the handler runs much later.
  auto rights = [this, current](std::initializer_list<Integer> Rights, bool NeedsReport) {
    return [this, current, Rights = std::vector<Integer>(Rights), NeedsReport](TAction& A) {
      bool allowed = true;
      for (Integer r : Rights) allowed = allowed && HasRight(r);
      A.SetVisible(allowed);
      A.SetEnabled(allowed && (!NeedsReport || current()));
    };
  };
  actCompileReport = NewAction("actCompileReport", u"Run Report", [this] { actCompileReportExecute(); },
                               rights({RightRunReports}, true));
  actPrintReport = NewAction("actPrintReport", u"Print Report", [this] { PrintOrPreviewReport(1); },
                             rights({RightPrint}, false));
  actPrintPreview = NewAction("actPrintPreview", u"Print Preview", [this] { PrintOrPreviewReport(0); },
                              rights({RightPrint}, false));
  actExportReport = NewAction("actExportReport", u"Export Report...", [this] { ExportReport(); },
                              rights({RightExport}, true));
  actExportReport->SetHint(u"Export report result to a file");
  actCreateDocFromReport = NewAction("actCreateDocFromReport", u"Create a New Document from Report",
                                     [this] { actCreateDocFromReportExecute(); }, rights({RightExport}, true));
  actEditWithJotlet = NewAction("actEditWithJotlet", u"Edit as Jotlet", [this] { actEditWithJotletExecute(); },
                                rights({RightEditReports}, true));
  actEditWithJotlet->SetHint(u"Edit this report with Jotlet editor");
  // A new report can start from a group as well as from a report, so the test is for a number
  // other than 0 rather than above 0. On the Contacts group, number -1, adding can be enabled
  // while running stays grey. The table must also be one that ReportTableByKind knows.
  actAddReport = NewAction(
      "actAddReport", u"Create a New Report",
      [this] {
        if (FModel->actAddReportExecute()) RefreshFromModel();
      },
      [this](TAction& A) {
        const bool allowed = HasRight(RightAddReports);
        A.SetVisible(allowed);
        A.SetEnabled(allowed && FModel->CurrentReportNumber() != 0 &&
                     ReportTableByKind(FModel->CurrentTable()) != nullptr);
      });
  actDuplicateReport = NewAction(
      "actDuplicateReport", u"Duplicate Report",
      [this] {
        if (FModel->DuplicateReport()) RefreshFromModel();
      },
      rights({RightAddReports}, true));
  actDuplicateReport->SetHint(u"Duplicate Selected Report");
  // Just opens the in-place editor on the focused row. The new name reaches the model later,
  // through the list's OnNewText handler.
  actRenameReport = NewAction(
      "actRenameReport", u"Rename Report",
      [this] {
        if (TVirtualNode* n = vstReps->FocusedNode()) vstReps->EditNode(n, 0);
      },
      [this](TAction& A) {
        const bool allowed = HasRight(RightEditReports);
        const auto* row = vstReps->GetNodeRecord<TRepListNode>(vstReps->FocusedNode());
        A.SetVisible(allowed);
        A.SetEnabled(allowed && row != nullptr && row->id > 0);
      });
  actRemoveReport = NewAction(
      "actRemoveReport", u"Delete Report",
      [this] {
        if (FModel->DeleteReport()) RefreshFromModel();
      },
      rights({RightDeleteReports}, true));
  actRemoveReport->SetHint(u"Remove Report");
  auto focusedParam = [this]() -> TRepParamRow* { return ParamRow(vstRepParams->FocusedNode()); };
  // Gives the number of the data column that the focused row belongs to, or 0 for none. Rows with
  // a role from RoleDataColumn up to 199 count, so the test is on a range of roles and not on the
  // column row alone. The remove and move actions are grey on 0.
  auto focusedColumn = [focusedParam]() -> Integer {
    TRepParamRow* row = focusedParam();
    return row != nullptr && row->Data.Role >= RoleDataColumn && row->Data.Role < 200 ? row->Data.Number : 0;
  };
  // Shared by the actions that change a definition: hidden without the right to edit, grey without
  // a current report or when the action's own condition fails.
  auto editing = [this](TAction& A, bool Condition) {
    const bool allowed = HasRight(RightEditReports);
    A.SetVisible(allowed);
    A.SetEnabled(allowed && ReportCurrent() && Condition);
  };
  actAddColumn = NewAction(
      "actAddColumn", u"Add a New Data Column",
      [this] {
        if (FModel->AddDataColumn()) LoadReportDefinition();
      },
      [editing](TAction& A) { editing(A, true); });
  actRemoveColumn = NewAction(
      "actRemoveColumn", u"Remove Data Column",
      [this, focusedColumn] {
        if (FModel->RemoveDataColumn(focusedColumn())) LoadReportDefinition();
      },
      [editing, focusedColumn](TAction& A) { editing(A, focusedColumn() > 0); });
  // Reloading the definition rebuilds the tree's nodes, so the focused node is lost. The row is
  // looked up again by role and column number and focused, which lets the user press the command
  // repeatedly to carry one column several places up.
  actMoveColumnUp = NewAction(
      "actMoveColumnUp", u"Move Data Column Up",
      [this, focusedColumn] {
        const Integer column = focusedColumn();
        if (FModel->MoveDataColumn(column, true)) {
          LoadReportDefinition();
          if (TVirtualNode* n = ParamNodeByRole(RoleDataColumn, column)) vstRepParams->SetFocusedNode(n);
        }
      },
      [editing, focusedColumn](TAction& A) { editing(A, focusedColumn() > 0); });
  actMoveColumnDown = NewAction(
      "actMoveColumnDown", u"Move Data Column Down",
      [this, focusedColumn] {
        const Integer column = focusedColumn();
        if (FModel->MoveDataColumn(column, false)) {
          LoadReportDefinition();
          if (TVirtualNode* n = ParamNodeByRole(RoleDataColumn, column)) vstRepParams->SetFocusedNode(n);
        }
      },
      [editing, focusedColumn](TAction& A) { editing(A, focusedColumn() > 0); });
  actAddCondition = NewAction(
      "actAddCondition", u"Add a New Condition",
      [this] {
        if (FModel->AddCondition()) LoadReportDefinition();
      },
      [editing](TAction& A) { editing(A, true); });
  // The role is tested here again although the update handler has tested it, because Number means
  // something else on rows of another role and could name an unrelated condition.
  actRemoveCondition = NewAction(
      "actRemoveCondition", u"Remove Condition",
      [this, focusedParam] {
        TRepParamRow* row = focusedParam();
        if (row != nullptr && row->Data.Role == RoleCondition && FModel->RemoveCondition(row->Data.Number))
          LoadReportDefinition();
      },
      [editing, focusedParam](TAction& A) {
        TRepParamRow* row = focusedParam();
        editing(A, row != nullptr && row->Data.Role == RoleCondition);
      });
  // This and the next action merely flip their check mark. actCompileReportExecute hands both
  // marks to the compiler, so a result already on screen keeps its dates until the report is run
  // again.
  actUseLongDateFormat = NewAction("actUseLongDateFormat", u"Use Long Date Format",
                                   [this] { actUseLongDateFormat->SetChecked(!actUseLongDateFormat->Checked()); });
  actUseLongDateFormat->SetHint(u"Use Long Date Format in Reports");
  actShowDOWinDate = NewAction("actShowDOWinDate", u"Show Day of Week in Dates",
                               [this] { actShowDOWinDate->SetChecked(!actShowDOWinDate->Checked()); });
  actShowDOWinDate->SetHint(u"Use Medium Date Format");
  // One helper serves both kinds of dialog. The save record is filled first and the open record
  // borrows its folder and filter, so the two dialogs offer the same place and file type. It
  // returns false on cancel and also when there are no dialogs, and the callers then change
  // nothing.
  auto chooseFile = [](bool Save, const char16_t* Title, WideString& Chosen) {
    if (dm == nullptr || dm->Dialogs == nullptr) return false;
    TSaveFileDialog dialog;
    dialog.Title = Title;
    dialog.InitialFolder = dm->Settings.LastOpenReportsPath;
    dialog.DefaultExtension = u"vxr";
    dialog.Filter = u"Report Settings (*.vxr)|*.vxr";
    if (Save) return dm->Dialogs->AskSaveFile(dialog, Chosen);
    TOpenDatabaseFileDialog open;
    open.Title = Title;
    open.InitialFolder = dialog.InitialFolder;
    open.Filter = dialog.Filter;
    return dm->Dialogs->AskOpenDatabaseFile(open, Chosen);
  };
  actCreateReportSettings = NewAction("actCreateReportSettings", u"Create New Report Settings", [this, chooseFile] {
    WideString chosen;
    if (!chooseFile(true, u"Create New Report Settings", chosen)) return;
    FModel->CreateNewReportSettings(chosen);
    RefreshFromModel();
  });
  actOpenReportSettings =
      NewAction("actOpenReportSettings", u"Open Existing Report Settings...", [this, chooseFile] {
        WideString chosen;
        if (!chooseFile(false, u"Open Existing Report Settings", chosen)) return;
        FModel->OpenExistingReportSettings(chosen);
        RefreshFromModel();
      });
  // The refresh depends on success here, so a failed save leaves the list and the selection as
  // they are. Creating or opening a settings file refreshes in either case.
  actSaveReportSettingsAs = NewAction("actSaveReportSettingsAs", u"Save Report Settings As...", [this, chooseFile] {
    WideString chosen;
    if (!chooseFile(true, u"Save Report Settings As", chosen)) return;
    if (FModel->SaveReportSettingsAs(chosen)) RefreshFromModel();
  });
  actCopyResult = NewAction("actCopyResult", u"Copy Selected Text To Clipboard", [this] { tmprve->CopyDef(); });
  // The bar is made visible before CanFocus is asked, since a hidden control cannot take the
  // focus.
  actShowQuickSearch = NewAction("actShowQuickSearch", u"Show and Focus Quick Search", [this] {
    tbQuickSearch->SetVisible(true);
    if (tbQuickSearch->CanFocus()) tbQuickSearch->SetFocus();
  });
  actShowQuickSearch->SetShortCut(ShortCut('F', scCtrl));
}

// The item draws its caption, hint, shortcut and state from the action, so one action can stand in
// several menus and stay in step. The form owns the item; Parent decides where it shows.
TTBCustomItem* TReportsForm::ActionItemOf(TTBCustomItem* Parent, TAction* Action) {
  auto* item = new TSpTBXItem(this);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

void TReportsForm::BuildLeft() {
  PanelReports = NewSectionPanel(this, PanelBodyBack, "PanelReports", alLeft);
  PanelReports->SetWidth(260);
  SplitterReport = NewSplitter(this, PanelBodyBack, "SplitterReport", alLeft);
  // Controls with the same alignment are ordered by position, so the splitter is put just past its
  // panel: a panel 260 wide puts it at 261. Without this it could land on the panel's outer side.
  // SplitterReportDet gets the same treatment with heights.
  SplitterReport->SetLeft(PanelReports->Width() + 1);

  PanelReportNav = NewSectionPanel(this, PanelReports, "PanelReportNav", alTop);
  PanelReportNav->SetHeight(220);
  SplitterReportDet = NewSplitter(this, PanelReports, "SplitterReportDet", alTop);
  SplitterReportDet->SetTop(PanelReportNav->Height() + 1);
  tbReps = NewBar(this, PanelReportNav, "dockReps", "tbReps", u"Available Reports Toolbar");
  vstReps = new TVirtualStringTree(this);
  vstReps->SetName("vstReps");
  vstReps->SetParent(PanelReportNav);
  vstReps->SetAlign(alClient);
  vstReps->SetTag(SectionReports);
  vstReps->SetEditable(true);
  vstReps->Header()->Columns()->Add()->SetWidth(240);
  if (dm != nullptr) vstReps->SetImages(dm->ImageListFolders);
  vstReps->OnGetText = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, TVSTTextType Type,
                          WideString& Text) {
    const auto* row = Sender->GetNodeRecord<TRepListNode>(Node);
    Text = row != nullptr && Type == ttNormal ? row->Name : WideString();
  };
  // Column can be below 0 when the tree paints without a particular column, hence the test for 0
  // or less. State and overlay images are left unset.
  vstReps->OnGetImageIndex = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column,
                                bool&, Integer& Index) {
    const auto* row = Sender->GetNodeRecord<TRepListNode>(Node);
    if (row != nullptr && Column <= 0 && (Kind == ikNormal || Kind == ikSelected)) Index = row->ImageIndex;
  };
  // Loading and selecting move the focus many times. The flag mutes those events, and the code
  // that raised it calls vstRepsChange itself when it is done.
  vstReps->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) {
    if (!FLoadingList) vstRepsChange();
  };
  // Rows with a number of 0 or less are the root and the groups; their names are not reports and
  // cannot be edited.
  vstReps->OnEditing = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    const auto* row = Sender->GetNodeRecord<TRepListNode>(Node);
    Allowed = row != nullptr && row->id > 0 && HasRight(RightEditReports);
  };
  // If the model refuses the name, the record stays unchanged and the list shows the old text
  // again. After a rename the whole list is rebuilt, which destroys the record that row points to;
  // that is why the number is copied first and used to find the report again.
  vstReps->OnNewText = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, const WideString& Text) {
    auto* row = Sender->GetNodeRecord<TRepListNode>(Node);
    if (row == nullptr || !FModel->RenameReport(row->id, Text)) return;
    row->Name = Text;
    const Integer number = row->id;
    FLoadingList = true;
    LoadReportList();
    FLoadingList = false;
    SelectReportRow(number);
  };
  vstReps->OnDblClick = [this](TObject*) { actCompileReport->Execute(); };

  PanelRepParams = NewSectionPanel(this, PanelReports, "PanelRepParams", alClient);
  tbRepParams = NewBar(this, PanelRepParams, "dockRepParams", "tbRepParams", u"Report Parameters Toolbar");
  for (TAction* a : {actAddColumn, actRemoveColumn, actAddCondition, actRemoveCondition, actMoveColumnUp,
                     actMoveColumnDown})
    ActionItemOf(tbRepParams->Items(), a);
  BuildParamsTree();
}

// The tree holds no texts of its own. Its handlers look up the model row behind a node and ask
// helper functions what to show, whether a cell may be edited and what a click means, so a value
// changed in the model needs just an Invalidate to appear.
void TReportsForm::BuildParamsTree() {
  vstRepParams = new TVirtualStringTree(this);
  vstRepParams->SetName("vstRepParams");
  vstRepParams->SetParent(PanelRepParams);
  vstRepParams->SetAlign(alClient);
  vstRepParams->SetEditable(true);
  // With static text on, the tree asks OnGetText a second time for each cell with type ttStatic;
  // ParamText answers that call with the extra text beside the name.
  vstRepParams->SetShowStaticText(true);
  vstRepParams->Header()->SetVisible(true);
  TVirtualTreeColumn* name = vstRepParams->Header()->Columns()->Add();
  name->SetText(u"Name");
  name->SetWidth(170);
  TVirtualTreeColumn* value = vstRepParams->Header()->Columns()->Add();
  value->SetText(u"Value");
  value->SetWidth(152);
  if (dm != nullptr) vstRepParams->SetImages(dm->ImageListSmall);
  vstRepParams->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType Type,
                                   WideString& Text) { Text = ParamText(Node, Column, Type == ttStatic); };
  vstRepParams->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind,
                                         TColumnIndex Column, bool&, Integer& Index) {
    const TRepParamRow* row = ParamRow(Node);
    if (row != nullptr && (Kind == ikNormal || Kind == ikSelected) && ParamShowsArrow(row->Data, Column))
      Index = ParamArrowImage;
  };
  vstRepParams->OnEditing = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, bool& Allowed) {
    const TRepParamRow* row = ParamRow(Node);
    Allowed = row != nullptr && ParamEditAllowed(row->Data, Column);
  };
  vstRepParams->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column,
                                   const WideString& Text) { vstRepParamsNewText(Node, Column, Text); };
  // An open editor is closed first, so its text reaches its own row before the click acts on
  // another one. In the value column the arrow test goes by distance: with text that ends at x =
  // 230, a click at 240 counts as the arrow and one at 200 as the text. In other columns the icon
  // or the space to the right of the text counts.
  vstRepParams->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    if (Button != mbLeft) return;
    if (vstRepParams->IsEditing()) vstRepParams->EndEditNode();
    const THitInfo hit = vstRepParams->GetHitTestInfoAt(X, Y);
    if (hit.HitNode == nullptr) return;
    bool onArrow = hit.HitPosition == hiOnItemIcon || hit.HitPosition == hiOnItemRight;
    if (hit.HitColumn == ParamValueColumn)
      onArrow = X >= vstRepParams->GetDisplayRect(hit.HitNode, ParamValueColumn, true).Right;
    vstRepParamsMouseUp(hit.HitNode, hit.HitColumn, onArrow);
  };
  vstRepParams->OnBeforeCellPaint = [this](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node,
                                           TColumnIndex Column, TVTCellPaintMode, const TRect& Cell, TRect&) {
    const TRepParamRow* row = ParamRow(Node);
    if (row == nullptr) return;
    const Cardinal level = Sender->GetNodeLevel(Node);
    // Negative roles mark the group headings, which get one gradient over all columns and skip the
    // rules below.
    if (row->Data.Role < 0) {
      Canvas->GradientFill(Cell, ShiftColor(ThemeBtnFace, -8), ShiftColor(ThemeBtnFace, -16), true);
      return;
    }
    if (Column == ParamNameColumn) {
      if (level < 2) {
        Canvas->GradientFill(Cell, Sender->Color(), ShiftColor(ThemeBtnFace, 16), false);
      } else {
        Canvas->Brush()->SetColor(ShiftColor(ThemeBtnFace, 8));
        Canvas->FillRect(Cell);
      }
    } else if (Column == ParamValueColumn) {
      // A colour row shows its colour as a swatch inset by 3 pixels. Text that is a whole number
      // or starts with a dollar sign is converted; anything else, such as a word or an empty
      // value, is painted in the window colour.
      if (row->Data.EditorKind == rpeColor) {
        Integer colour = 0;
        const bool number = TryStrToInt(UTF8Encode(row->Data.Value), colour) ||
                            (!row->Data.Value.empty() && row->Data.Value[0] == u'$');
        Canvas->Brush()->SetColor(number ? ReportTextToColor(row->Data.Value) : ThemeWindow);
        Canvas->FillRect({Cell.Left + 3, Cell.Top + 3, Cell.Right - 3, Cell.Bottom - 3});
      } else if (level >= 2) {
        Canvas->Brush()->SetColor(ShiftColor(ThemeBtnFace, 8));
        Canvas->FillRect(Cell);
      }
    }
  };
  // Static text gets navy on a light theme and the theme's link colour on a dark one, the border
  // being a lightness of 128 for the button face, so it stays readable on both.
  vstRepParams->OnPaintText = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                                     TVSTTextType Type) {
    const TRepParamRow* row = ParamRow(Node);
    if (row == nullptr) return;
    if (Type == ttStatic) Canvas->Font()->SetColor(ColorLightness(ThemeBtnFace) >= 128 ? clNavy : ThemeHotLight);
    else if (row->Data.Role < 0) Canvas->Font()->SetStyle({fsBold});
  };
  // Just two data columns are compared, by Order: 2 against 5 gives -3 and puts the first one
  // ahead. For other pairs Result is left as the tree passed it in.
  vstRepParams->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex,
                                        Integer& Result) {
    const TRepParamRow* a = ParamRow(A);
    const TRepParamRow* b = ParamRow(B);
    if (a != nullptr && b != nullptr && a->Data.Role == RoleDataColumn && b->Data.Role == RoleDataColumn)
      Result = a->Data.Order - b->Data.Order;
  };
  pmReportParams = new TSpTBXPopupMenu(this);
  pmReportParams->SetName("pmReportParams");
  vstRepParams->SetPopupMenu(pmReportParams);
  // Not attached to the tree like the popup above. vstRepParamsMouseUp opens it, after
  // pmFieldValuePopup has filled it for the clicked row.
  pmFieldValue = new TSpTBXPopupMenu(this);
  pmFieldValue->SetName("pmFieldValue");
}

// The board's panel and the result view both fill the same area, so the one brought to the front
// last is the one seen. LoadReportDefinition and ShowReportCards decide that by the focused row,
// and a run brings the result forward.
void TReportsForm::BuildRight() {
  PanelResult = NewSectionPanel(this, PanelBodyBack, "PanelResult", alClient);
  tbReport = NewBar(this, PanelResult, "dockReport", "tbReport", u"Report Toolbar");
  tbQuickSearch = NewBar(this, PanelResult, "dockQuickSearch", "tbQuickSearch", u"Quick Search Bar", dpBottom);
  PanelFolder = NewSectionPanel(this, PanelResult, "PanelFolder", alClient);
  tmprve = new TplixRichViewEdit(this);
  tmprve->SetName("tmprve");
  tmprve->SetParent(PanelResult);
  tmprve->SetAlign(alClient);
  tmprve->SetStyle(FStyle.get());
  tmprve->SetReadOnly(true);
  tmprve->OnJump = [this](TObject*, Integer ItemNo) { ResultLinkClick(tmprve->RVData(), ItemNo); };
  // The view's jumps come from its own items only; a data cell's link is
  // found at the caret the click left in the cell.
  tmprve->OnRVMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer, Integer, Integer) {
    // Items of the main document are skipped because OnJump has handled them already, and a link
    // would otherwise open twice. A selection means that the mouse was dragged over the text,
    // which is not a click on a link.
    TCustomRVData* data = tmprve->CurItemData();
    if (Button == mbLeft && data != nullptr && data != &tmprve->RVData() && !tmprve->SelectionExists())
      ResultLinkClick(*data, tmprve->CurItemNo());
  };
  // FLinks is built on the view's main document, so an item number that comes from a table cell
  // would be looked up in the wrong list. Hints are therefore limited to items of the main
  // document.
  tmprve->OnItemHint = [this](TObject*, TCustomRVData* Data, Integer ItemNo, WideString& Hint) {
    if (dm != nullptr && Data == &tmprve->RVData()) dm->rveHomeItemHint(FLinks.get(), ItemNo, Hint);
  };
  pmReport = new TSpTBXPopupMenu(this);
  pmReport->SetName("pmReport");
  tmprve->SetPopupMenu(pmReport);

  // The board serves as a list of cards rather than as a drawing surface: cells cannot be moved
  // and are arranged automatically, with 10 units of margin and spacing until LoadSettings reads
  // other values.
  mmfolder = new TNoteboard(this);
  mmfolder->SetName("mmfolder");
  mmfolder->SetParent(PanelFolder);
  mmfolder->SetAlign(alClient);
  mmfolder->CanvasColor = Color32(ThemeBtnFace);
  if (dm != nullptr) {
    mmfolder->CustomIcons = dm->ImageListFolders;
    mmfolder->SmallImages = dm->ImageListFolders;
  }
  mmfolder->FullDrawWhileMoving = true;
  mmfolder->Modified = false;
  mmfolder->AutoArrange = true;
  mmfolder->WidthSetsDefault = true;
  mmfolder->SizeAllBlocks = true;
  mmfolder->ShowSizeHandles = false;
  mmfolder->SizeHandleLeft = mmfolder->SizeHandleTop = mmfolder->SizeHandleBottom = false;
  mmfolder->SizeHandleRight = true;
  mmfolder->CanMoveCells = false;
  mmfolder->ArrangeMarginLeft = mmfolder->ArrangeMarginRight = 10;
  mmfolder->ArrangeMarginTop = mmfolder->ArrangeMarginBottom = 10;
  mmfolder->ArrangeSpacingX = mmfolder->ArrangeSpacingY = 10;
  // ShowReportCards sets colours, border and shadow per card, so what mainly lasts from these
  // defaults is the size. The width is also stored in and read from the settings.
  TmmBlockDefaults& block = mmfolder->DefaultBlock;
  block.Width = 250;
  block.Height = 150;
  block.TitleBackground = 0xFFFFFFAA;
  block.BodyBackground = 0xFFFFFFFF;
  block.BorderColor = 0xFF000000;
  block.BorderWidth = 1;
  block.BorderVisible = true;
  block.ShadowVisible = false;
  block.ShadowColor = 0xFF7F7F7F;
  block.ShadowOffsetX = block.ShadowOffsetY = 5;
  block.ShadowBlur = 10;
  block.ShadowIntensity = 128;
  mmfolder->OnDoubleClick = [this](TObject*) { ReportCardDblClick(); };
  pmReps = new TSpTBXPopupMenu(this);
  pmReps->SetName("pmReps");
  // List and board share one popup. Its commands work on the focused row of the list and the
  // model's current report, not on the card under the mouse.
  vstReps->SetPopupMenu(pmReps);
  mmfolder->SetPopupMenu(pmReps);

  MRUQuickSearch = new TTBMRUList(this);
  MRUQuickSearch->SetName("MRUQuickSearch");
  MRUQuickSearch->SetMaxItems(MaxQuickSearchHistory);
  MRUQuickSearch->SetPrefix(u"MRUQuickSearch");
}

// Runs after the actions and bars exist. It extends the menus that the base form made, adds the
// Report menu and fills this form's bars and popups, largely with items bound to the shared
// actions.
void TReportsForm::BuildMenus() {
  auto submenu = [this](TTBCustomItem* Parent, const char* Name, const char16_t* Caption) {
    auto* s = new TSpTBXSubmenuItem(this);
    s->SetName(Name);
    s->SetCaption(Caption);
    Parent->Add(s);
    return s;
  };
  auto separator = [this](TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(this)); };
  auto cancel = [this](TTBCustomItem* Parent) {
    auto* i = new TSpTBXItem(this);
    i->SetCaption(u"Cancel");
    Parent->Add(i);
  };
  // "Run Report" runs the current report when clicked; opened, it lists
  // every report of the file.
  auto runMenu = [this](TTBCustomItem* Parent, const char* Name) {
    auto* s = new TSpTBXSubmenuItem(this);
    s->SetName(Name);
    s->SetAction(actCompileReport);
    s->SetDropdownCombo(true);
    // The submenu is filled by the data module each time it opens, so it follows reports added or
    // renamed since the last time.
    s->OnPopup = [s](TObject*) {
      if (dm != nullptr) dm->smiToolsRunReportPopup(s);
    };
    Parent->Add(s);
    return s;
  };

  // File.
  separator(smFile);
  for (TAction* a : {actCreateReportSettings, actOpenReportSettings, actSaveReportSettingsAs}) ActionItemOf(smFile, a);
  TSpTBXSubmenuItem* reopen = submenu(smFile, "smReopenReportSettings", u"Reopen Report Settings");
  ActionItemOf(reopen, actOpenReportSettings);
  auto* recent = new TSpTBXMRUListItem(this);
  recent->SetName("mruReportSettings");
  reopen->Add(recent);
  cancel(reopen);
  for (TAction* a : {actExportReport, actPrintPreview, actPrintReport}) ActionItemOf(smFile, a);

  // Edit.
  ActionItemOf(smEdit, actShowQuickSearch);
  tbiFindFirst = new TSpTBXItem(this);
  tbiFindFirst->SetName("tbiFindFirst");
  tbiFindFirst->SetCaption(u"Find First");
  tbiFindFirst->SetShortCut(ShortCut(KeyF3, scCtrl));
  // The tag tells tbiFindQuickSearchClick which search is wanted: 0 starts at the top, 1 goes on
  // from the caret. The bar's button and the history entries pass this same item and so start at
  // the top too.
  tbiFindFirst->SetTag(0);
  tbiFindFirst->OnClick = [this](TObject*) { tbiFindQuickSearchClick(tbiFindFirst); };
  smEdit->Add(tbiFindFirst);
  tbiFindNext = new TSpTBXItem(this);
  tbiFindNext->SetName("tbiFindNext");
  tbiFindNext->SetCaption(u"Find Next Match");
  tbiFindNext->SetShortCut(KeyF3);
  tbiFindNext->SetTag(1);
  tbiFindNext->OnClick = [this](TObject*) { tbiFindQuickSearchClick(tbiFindNext); };
  smEdit->Add(tbiFindNext);
  ActionItemOf(smEdit, actEditWithJotlet);

  // View: the bars' visibility toggles, then the date toggles.
  separator(smView);
  struct TToggle {
    const char* Name;
    const char16_t* Caption;
    TControl* Control;
  };
  const TToggle toggles[] = {{"tbiShowMainToolbar", u"Main Toolbar", tbMain},
                             {"tbiShowSectionsToolbar", u"Sections Toolbar", tbSections},
                             {"tbiShowStatusBar", u"Status Bar", tbStatusBar},
                             {"tbiShowSectionHeader", u"Section Header", PanelSectionHeader},
                             {"tbiShowRepsToolbar", u"Available Reports Toolbar", tbReps},
                             {"tbiShowReportToolbar", u"Report Toolbar", tbReport},
                             {"tbiShowParamsToolbar", u"Report Parameters Toolbar", tbRepParams},
                             {"tbiShowQuickSearch", u"Quick Search Bar", tbQuickSearch},
                             {"tbiShowHelperBar", u"Helper Bar", tbLogo}};
  for (const TToggle& t : toggles) {
    auto* i = new TSpTBXItem(this);
    i->SetName(t.Name);
    i->SetCaption(t.Caption);
    // The click handlers outlive this method, while the table they are made from is a local array.
    // Copying the pointer keeps the handlers from referring to an array that is gone.
    TControl* control = t.Control;
    i->OnClick = [control](TObject*) {
      if (control != nullptr) control->SetVisible(!control->Visible());
    };
    // The mark is worked out when the menu opens instead of being stored, because bars are also
    // shown or hidden by the settings and by the quick search action.
    i->OnPopup = [control, i](TObject*) { i->SetChecked(control != nullptr && control->Visible()); };
    smView->Add(i);
  }
  separator(smView);
  ActionItemOf(smView, actUseLongDateFormat);
  ActionItemOf(smView, actShowDOWinDate);

  // Report.
  smReport = submenu(tbMainMenu->Items(), "smReport", u"&Report");
  // The helper has appended the menu at the end, so it is taken out and put back directly behind
  // View. Removing it first keeps it out of the count: with View at index 2, Report goes in at 3.
  tbMainMenu->Items()->Remove(smReport);
  tbMainMenu->Items()->Insert(std::min(tbMainMenu->Items()->IndexOf(smView) + 1, tbMainMenu->Items()->Count()),
                              smReport);
  runMenu(smReport, "smiRunReportMenu");
  ActionItemOf(smReport, actCreateDocFromReport);
  separator(smReport);
  for (TAction* a : {actAddReport, actDuplicateReport, actRenameReport}) ActionItemOf(smReport, a);
  separator(smReport);
  ActionItemOf(smReport, actRemoveReport);
  separator(smReport);
  ActionItemOf(smReport, actAddColumn);
  ActionItemOf(smReport, actRemoveColumn);
  separator(smReport);
  ActionItemOf(smReport, actAddCondition);
  ActionItemOf(smReport, actRemoveCondition);
  separator(smReport);
  ActionItemOf(smReport, actMoveColumnUp);
  ActionItemOf(smReport, actMoveColumnDown);

  // The list's toolbar and popup.
  ActionItemOf(tbReps->Items(), actAddReport);
  ActionItemOf(tbReps->Items(), actDuplicateReport);
  separator(tbReps->Items());
  ActionItemOf(tbReps->Items(), actRenameReport);
  ActionItemOf(tbReps->Items(), actRemoveReport);
  separator(tbReps->Items());
  runMenu(tbReps->Items(), "smiRunReportReps");
  for (TAction* a : {actAddReport, actDuplicateReport, actRenameReport}) ActionItemOf(pmReps->Items(), a);
  separator(pmReps->Items());
  ActionItemOf(pmReps->Items(), actRemoveReport);
  separator(pmReps->Items());
  ActionItemOf(pmReps->Items(), actCompileReport);
  separator(pmReps->Items());
  cancel(pmReps->Items());

  // The result's toolbar and popup.
  runMenu(tbReport->Items(), "smiRunReportBar");
  for (TAction* a : {actPrintReport, actPrintPreview, actCopyResult, actExportReport, actEditWithJotlet,
                     actCreateDocFromReport})
    ActionItemOf(tbReport->Items(), a);
  lbLastRun = new TSpTBXLabelItem(this);
  lbLastRun->SetName("lbLastRun");
  lbLastRun->SetCaption(u"Last Run on:");
  tbReport->Items()->Add(lbLastRun);
  ActionItemOf(pmReport->Items(), actCompileReport);
  ActionItemOf(pmReport->Items(), actPrintReport);
  ActionItemOf(pmReport->Items(), actPrintPreview);
  separator(pmReport->Items());
  auto* copy = new TSpTBXItem(this);
  copy->SetName("pmiReportCopy");
  copy->SetCaption(u"Copy");
  copy->OnClick = [this](TObject*) { tmprve->CopyDef(); };
  pmReport->Items()->Add(copy);
  auto* all = new TSpTBXItem(this);
  all->SetName("SpTBXItem2");
  all->SetCaption(u"Select All");
  all->OnClick = [this](TObject*) {
    tmprve->SelectAll();
    tmprve->Invalidate();
  };
  pmReport->Items()->Add(all);
  separator(pmReport->Items());
  ActionItemOf(pmReport->Items(), actCreateDocFromReport);
  ActionItemOf(pmReport->Items(), actExportReport);
  ActionItemOf(pmReport->Items(), actEditWithJotlet);
  separator(pmReport->Items());
  cancel(pmReport->Items());

  // The parameters' popup.
  for (TAction* a : {actAddColumn, actRemoveColumn, actAddCondition, actRemoveCondition, actMoveColumnUp,
                     actMoveColumnDown})
    ActionItemOf(pmReportParams->Items(), a);
  separator(pmReportParams->Items());
  for (TAction* a : {actCompileReport, actPrintPreview, actPrintReport}) ActionItemOf(pmReportParams->Items(), a);
  separator(pmReportParams->Items());
  cancel(pmReportParams->Items());

  // The quick search bar.
  GridFieldsSearchTerm = new TSpTBXEditItem(this);
  GridFieldsSearchTerm->SetName("GridFieldsSearchTerm");
  GridFieldsSearchTerm->SetEditWidth(200);
  tbQuickSearch->Items()->Add(GridFieldsSearchTerm);
  auto* find = new TSpTBXItem(this);
  find->SetName("tbiQuickSearchFind");
  find->SetCaption(u"Find First");
  find->OnClick = [this](TObject*) { tbiFindQuickSearchClick(tbiFindFirst); };
  tbQuickSearch->Items()->Add(find);
  smQuickSearchHistory = submenu(tbQuickSearch->Items(), "smQuickSearchHistory", u"History");
  smQuickSearchHistory->SetHint(u"History of previous searches");
  // Rebuilt at each opening, so it shows the current history. An entry is captured by value, since
  // running its search adds to the same list and may reorder it. Choosing one puts the text in the
  // search box and starts at the top.
  smQuickSearchHistory->OnPopup = [this](TObject*) {
    smQuickSearchHistory->Clear();
    for (Integer k = 0; k < MRUQuickSearch->Count(); ++k) {
      auto* i = new TSpTBXItem(this);
      const WideString entry = MRUQuickSearch->Items()[static_cast<std::size_t>(k)];
      i->SetCaption(entry);
      i->OnClick = [this, entry](TObject*) {
        GridFieldsSearchTerm->SetText(entry);
        tbiFindQuickSearchClick(tbiFindFirst);
      };
      smQuickSearchHistory->Add(i);
    }
    smQuickSearchHistory->Add(new TSpTBXSeparatorItem(this));
    auto* paste = new TSpTBXItem(this);
    paste->SetCaption(u"Paste and Search");
    paste->OnClick = [this](TObject*) {
      GridFieldsSearchTerm->SetText(Clipboard()->AsText());
      tbiFindQuickSearchClick(tbiFindFirst);
    };
    smQuickSearchHistory->Add(paste);
    auto* clear = new TSpTBXItem(this);
    clear->SetCaption(u"Clear Search History");
    clear->OnClick = [this](TObject*) { MRUQuickSearch->Clear(); };
    smQuickSearchHistory->Add(clear);
    auto* c = new TSpTBXItem(this);
    c->SetCaption(u"Cancel");
    smQuickSearchHistory->Add(c);
  };
}

// ============================================================================
// list and definition
// ============================================================================

void TReportsForm::RefreshFromModel() {
  // The number is taken before the list is rebuilt, so the same report can be selected afterwards;
  // 0 means that there was none and selects the root row instead. Call this after changes to the
  // list or a switch of settings file, while LoadReportDefinition is enough for changes within one
  // report.
  const Integer number = FModel->CurrentReportNumber();
  FLoadingList = true;
  LoadReportList();
  FLoadingList = false;
  SelectReportRow(number != 0 ? number : RootRowNumber);
  LoadReportDefinition();
  LoadReportResult();
}

// Reads the model's nested rows and mirrors them as nodes, parents before children. The caller's
// value of FLoadingList is put back at the end instead of false, so a caller that has raised the
// flag stays muted. Just the first node is expanded, and the selection is lost; callers restore it
// with SelectReportRow.
void TReportsForm::LoadReportList() {
  FModel->LoadReportList();
  const bool loading = FLoadingList;
  FLoadingList = true;
  vstReps->BeginUpdate();
  vstReps->Clear();
  std::function<void(TVirtualNode*, const TRepListRow&)> add = [&](TVirtualNode* Parent, const TRepListRow& Row) {
    TVirtualNode* node = vstReps->AddChild(Parent);
    auto record = std::make_unique<TRepListNode>();
    record->id = Row.Data.Number;
    record->Kind = Row.Data.Kind;
    record->Name = Row.Data.Caption;
    record->ImageIndex = Row.Data.ImageIndex;
    record->FolderType = Row.Data.Kind;
    vstReps->SetNodeRecord(node, std::move(record));
    for (const TRepListRow& child : Row.Children) add(node, child);
  };
  add(nullptr, FModel->ReportList());
  if (TVirtualNode* root = vstReps->GetFirst()) vstReps->SetExpanded(root, true);
  vstReps->EndUpdate();
  FLoadingList = loading;
}

// Focuses the row with this number after opening its ancestors, so that it can be seen. An unknown
// number leaves the focus where it is. The events are muted while the focus moves, and the single
// call at the end loads definition and result once, also when the row was focused already.
void TReportsForm::SelectReportRow(Integer Number) {
  // The list's own lookup: the data module's refuses the number -1, which
  // here is the Contacts group.
  TVirtualNode* found = nullptr;
  for (TVirtualNode* n = vstReps->GetFirst(); n != nullptr && found == nullptr; n = vstReps->GetNext(n))
    if (const auto* row = vstReps->GetNodeRecord<TRepListNode>(n); row != nullptr && row->id == Number) found = n;
  const bool loading = FLoadingList;
  FLoadingList = true;
  if (found != nullptr) {
    for (TVirtualNode* p = found->Parent(); p != nullptr && p != vstReps->RootNode(); p = p->Parent())
      vstReps->SetExpanded(p, true);
    vstReps->ClearSelection();
    vstReps->ScrollIntoView(found, true);
    vstReps->SetFocusedNode(found);
    vstReps->SetSelected(found, true);
  }
  FLoadingList = loading;
  vstRepsChange();
}

// The one place where the list's focus is carried to the rest. The model must be told first,
// because both loaders ask it for the current report; without a focused row it is given 0, which
// empties the tree and the result.
void TReportsForm::vstRepsChange() {
  const auto* row = vstReps->GetNodeRecord<TRepListNode>(vstReps->FocusedNode());
  FModel->FocusListRow(row != nullptr ? row->id : 0);
  LoadReportDefinition();
  LoadReportResult();
}

// Gives the model's own row, so a change made through it is a change to the definition. The result
// is null for a node without a record, which callers have to check.
TRepParamRow* TReportsForm::ParamRow(TVirtualNode* Node) const {
  const auto* record = vstRepParams->GetNodeRecord<TRepParamNode>(Node);
  return record != nullptr ? record->Row : nullptr;
}

// Walks the tree from the top and returns the first node that agrees in both role and number.
// Nodes found before a reload are no longer valid after it, which is why callers search again.
TVirtualNode* TReportsForm::ParamNodeByRole(Integer Role, Integer Number) const {
  for (TVirtualNode* n = vstRepParams->GetFirst(); n != nullptr; n = vstRepParams->GetNext(n))
    if (const TRepParamRow* row = ParamRow(n); row != nullptr && row->Data.Role == Role && row->Data.Number == Number)
      return n;
  return nullptr;
}

// Counts columns from 1 in the order the model holds them, so the third column gives 3 whatever
// its number is. The row is recognised by its address: a copy of a column, or a row of another
// kind, gives 0.
Integer TReportsForm::ColumnPosition(const TRepParamRow& Row) const {
  Integer position = 0;
  for (const TRepParamRow& group : FModel->Params())
    if (group.Data.Role == RoleColumnsGroup)
      for (const TRepParamRow& column : group.Children) {
        ++position;
        if (&column == &Row) return position;
      }
  return 0;
}

WideString TReportsForm::ParamText(TVirtualNode* Node, Integer Column, bool Static) const {
  const TRepParamRow* row = ParamRow(Node);
  if (row == nullptr) return WideString();
  const TReportFieldCatalogue& catalogue = FModel->Catalogue();
  if (Static) return Column == ParamNameColumn ? ParamStaticText(*row, ColumnPosition(*row)) : WideString();
  if (Column == ParamNameColumn) return ParamNameText(row->Data, catalogue);
  if (Column == ParamValueColumn) return ParamValueText(row->Data, catalogue);
  return WideString();
}

// The node keeps the row's address, so the model's rows must stay where they are in memory while
// the tree shows them. Children are added before the node is expanded, as there would be nothing
// to open yet.
void TReportsForm::AddParamNodes(TVirtualNode* Parent, TRepParamRow& Row) {
  TVirtualNode* node = vstRepParams->AddChild(Parent);
  auto record = std::make_unique<TRepParamNode>();
  record->Row = &Row;
  vstRepParams->SetNodeRecord(node, std::move(record));
  vstRepParams->SetIsVisible(node, Row.Visible);
  for (TRepParamRow& child : Row.Children) AddParamNodes(node, child);
  if (Row.Expanded || Row.Data.Role >= 0) vstRepParams->SetExpanded(node, Row.Expanded);
}

void TReportsForm::LoadReportDefinition() {
  // The expanded groups survive the reload through the model.
  TVirtualNode* root = vstRepParams->RootNode();
  // Must run before the tree is cleared, and before the model rebuilds its rows from these states.
  // Top nodes 0 to 4 stand for the model's groups 1 to 5. With an empty tree the loop does
  // nothing, so the states that LoadSettings read hold until the first report is shown.
  for (Cardinal g = 0; g < root->ChildCount() && g < 5; ++g)
    FModel->SetGroupExpanded(static_cast<Integer>(g) + 1, vstRepParams->Expanded(root->Child(g)));
  if (ReportCurrent()) FModel->LoadReportDefinition();
  vstRepParams->BeginUpdate();
  vstRepParams->Clear();
  // Without a current report the tree simply stays empty, as on a group row.
  if (ReportCurrent())
    for (TRepParamRow& group : FModel->EditParams()) AddParamNodes(nullptr, group);
  vstRepParams->EndUpdate();
  UpdateLastRunLabel();
  // A focused row with a number of 0 or less is a group and gets the cards; a report gets the
  // result view, and so does a list without focus.
  const auto* focused = vstReps->GetNodeRecord<TRepListNode>(vstReps->FocusedNode());
  if (focused != nullptr && focused->id <= 0) ShowReportCards();
  else tmprve->BringToFront();
  UpdateActions();
}

void TReportsForm::UpdateLastRunLabel() {
  const WideString& label = FModel->LastRunLabel();
  lbLastRun->SetCaption(label.empty() ? WideString(u"Last Run on:") : label);
}

// ============================================================================
// cards
// ============================================================================

void TReportsForm::ShowReportCards() {
  // Makes one card for each direct child of the focused row, from a board that is emptied first.
  // Reports show title, description and the figures of their last run; child groups show just name
  // and icon.
  mmfolder->ClearBoard();
  mmfolder->Modified = false;
  mmfolder->CanvasColor = Color32(ThemeBtnFace);
  const auto* focused = vstReps->GetNodeRecord<TRepListNode>(vstReps->FocusedNode());
  if (focused != nullptr) {
    TVirtualNode* parent = vstReps->FocusedNode();
    // The settings file is opened once for all cards rather than once per card. If it does not
    // exist, the pointer stays null and the cards carry names alone.
    const bool exists = FileThere(FModel->FileName());
    std::unique_ptr<TReportSettingsFile> file;
    if (exists) file = std::make_unique<TReportSettingsFile>(FModel->FileName());
    for (Cardinal i = 0; i < parent->ChildCount(); ++i) {
      const auto* child = vstReps->GetNodeRecord<TRepListNode>(parent->Child(i));
      if (child == nullptr) continue;
      TmmObjectBase* block = mmfolder->AddBlock(-1, -1);
      // The number travels with the card, and ReportCardDblClick uses it to find the row again.
      block->InternalId = child->id;
      // Four numbers packed into one integer, a byte each and lowest first: 2, 9, 1 and 100,
      // together hexadecimal 64010902. The top one must stay below 128, or the value no longer
      // fits a signed 32-bit integer.
      block->BorderWidth = 2 | (9 << 8) | (1 << 16) | (100 << 24);
      block->ShadowVisible = false;
      block->TitleBackground = Color32(ThemeHighlight);
      block->BodyBackground = Color32(ThemeWindow);
      block->BorderColor = Color32(ThemeBtnShadow);
      if (block->DescriptionFont) block->DescriptionFont->SetColor(ThemeBtnShadow);
      block->CustomIconIndex = child->ImageIndex;
      block->TitleText = child->Name;
      if (block->TitleFont) {
        block->TitleFont->SetName(u"MS Shell Dlg 2");
        block->TitleFont->SetSize(8);
        block->TitleFont->SetColor(ThemeWindowText);
        block->TitleFont->SetStyle({});
      }
      block->TitleVisible = true;
      WideString body;
      if (file != nullptr && child->id > 0) {
        const AnsiString section = ReportSection(child->id);
        const WideString title = file->ReadString(section, "ReportTitle", u"");
        const WideString description = file->ReadString(section, "ReportDescription", u"");
        if (!title.empty()) body += title + u"\r\n";
        if (!description.empty()) body += description + u"\r\n";
        TDateTime lastRun = 0;
        // A date of 1 or less lies at the very start of the TDateTime count, at the end of 1899,
        // and is treated like a missing one: the card then has no lines about a last run.
        if (TextToLastRun(file->ReadString(section, "LastRun", u""), lastRun) && lastRun > 1) {
          body += u"\r\nLast run on: " + UTF8Decode(FormatDateTime("t, dddddd", lastRun));
          body += u"\r\nNum of reported items: " + file->ReadString(section, "NumOfItems", u"0");
          body += u"\r\nTime taken: " + file->ReadString(section, "TimeTaken", u"0") + u" second(s)";
          body += u"\r\n";
        }
      }
      block->DescriptionText = body;
    }
  }
  // The cards were added without a place of their own, so they are arranged once all of them are
  // there, and then drawn.
  if (mmfolder->AutoArrange) mmfolder->ArrangeInRows();
  mmfolder->RefreshBoard();
  PanelFolder->BringToFront();
}

// Goes the same way as a click in the list: a report's card leads to its result, a group's card to
// the cards below that group. The number is passed by value, which matters because the selection
// empties the board that holds the block.
void TReportsForm::ReportCardDblClick() {
  if (mmfolder->FocusedBlock == nullptr) return;
  SelectReportRow(mmfolder->FocusedBlock->InternalId);
}

// ============================================================================
// the parameters tree's editing
// ============================================================================

void TReportsForm::vstRepParamsMouseUp(TVirtualNode* Node, Integer Column, bool OnArrow) {
  TRepParamRow* row = ParamRow(Node);
  if (row == nullptr) return;
  // The node is focused before anything else, because filling the value menu and handling a choice
  // from it both go by the focused node and not by the one clicked.
  vstRepParams->SetFocusedNode(Node);
  const TParamClick click = ParamClickAction(row->Data, Column, OnArrow);
  switch (click.Action) {
    case pcaMenu: {
      pmFieldValuePopup(click.MenuKind);
      const TPoint at = GetCursorPos();
      pmFieldValue->Popup(at.X, at.Y);
      break;
    }
    case pcaEdit: vstRepParams->EditNode(Node, ParamValueColumn); break;
    case pcaFontDialog: {
      TFontDialog dialog(this);
      // An empty value or the word Default names no font, so the dialog then opens with the font
      // it starts with.
      if (row->Data.Value != u"Default" && !row->Data.Value.empty()) StyleTextToFont(row->Data.Value, *dialog.Font());
      if (dialog.Execute() && FEditor->SetFontStyle(*row, FontToStyleText(*dialog.Font()))) vstRepParams->Invalidate();
      break;
    }
    case pcaColorDialog: {
      // The data module's colour dialog is preferred, as one shared by the program. If there is
      // none, a dialog is made for this one call and freed at the end of the block.
      TColorDialog* dialog = dm != nullptr && dm->cd != nullptr ? dm->cd : nullptr;
      std::unique_ptr<TColorDialog> own;
      if (dialog == nullptr) {
        own = std::make_unique<TColorDialog>(this);
        dialog = own.get();
      }
      Integer colour = 0;
      // The stored value may be a plain number or a text form. The number is tried first, and
      // ReportTextToColor handles the rest. The tree is repainted if the user confirms and the
      // editor takes the colour.
      if (!TryStrToInt(UTF8Encode(row->Data.Value), colour)) colour = ReportTextToColor(row->Data.Value);
      dialog->SetColor(colour);
      if (dialog->Execute() && FEditor->SetColor(*row, dialog->Color())) vstRepParams->Invalidate();
      break;
    }
    case pcaNothing: break;
  }
}

// Names are fixed, so text for another column is ignored. When the editor turns the value down,
// the row keeps the old one and no repaint is needed.
void TReportsForm::vstRepParamsNewText(TVirtualNode* Node, Integer Column, const WideString& Text) {
  TRepParamRow* row = ParamRow(Node);
  if (row == nullptr || Column != ParamValueColumn) return;
  if (FEditor->NewText(*row, Text)) vstRepParams->Invalidate();
}

// Tags are positions in FMenuEntries and run on through the nested levels: three entries here get
// 0 to 2, and the first one under More... gets 3. Separators take no number. The entries are
// copied because Level is a temporary that ends with pmFieldValuePopup, while the clicks come
// later.
void TReportsForm::AddMenuLevel(TTBCustomItem* Parent, const TParamMenuLevel& Level, Integer Kind) {
  for (const TParamMenuEntry& entry : Level.Entries) {
    if (entry.Separator) {
      Parent->Add(new TSpTBXSeparatorItem(this));
      continue;
    }
    auto* item = new TSpTBXItem(this);
    item->SetCaption(entry.Caption);
    item->SetHint(entry.Hint);
    item->SetTag(static_cast<Integer>(FMenuEntries.size()));
    FMenuEntries.push_back(std::make_unique<TParamMenuEntry>(entry));
    item->OnClick = [this, item](TObject*) { FieldValueItemClick(item); };
    Parent->Add(item);
  }
  for (const TParamMenuLevel& more : Level.More) {
    Parent->Add(new TSpTBXSeparatorItem(this));
    auto* sub = new TSpTBXSubmenuItem(this);
    sub->SetCaption(u"More...");
    Parent->Add(sub);
    AddMenuLevel(sub, more, Kind);
  }
}

// Rebuilt for each opening. Items and entries are emptied together, since an old item's tag would
// otherwise point at an unrelated new entry. The kind is remembered because the click handler
// needs it as well as the entry.
void TReportsForm::pmFieldValuePopup(Integer Kind) {
  pmFieldValue->Items()->Clear();
  FMenuEntries.clear();
  FMenuKind = Kind;
  const TRepParamRow* row = ParamRow(vstRepParams->FocusedNode());
  if (row != nullptr)
    AddMenuLevel(pmFieldValue->Items(), SplitParamMenu(ParamMenuEntries(Kind, row->Data, FModel->Catalogue())), Kind);
  pmFieldValue->Items()->Add(new TSpTBXSeparatorItem(this));
  auto* cancel = new TSpTBXItem(this);
  cancel->SetCaption(u"Cancel");
  pmFieldValue->Items()->Add(cancel);
}

// The row is looked up at the time of the click and not kept from the opening of the menu. A
// negative tag turns into a very large unsigned index and is caught by the same range test as one
// that is too high.
void TReportsForm::FieldValueItemClick(TTBCustomItem* Item) {
  TRepParamRow* row = ParamRow(vstRepParams->FocusedNode());
  if (row == nullptr || Item == nullptr) return;
  const auto index = static_cast<std::size_t>(Item->Tag());
  if (index >= FMenuEntries.size()) return;
  if (FEditor->ChooseEntry(*row, FMenuKind, *FMenuEntries[index])) vstRepParams->Invalidate();
}

// ============================================================================
// result
// ============================================================================

void TReportsForm::LoadReportResult() {
  if (StatusBarCaptionItem != nullptr) StatusBarCaptionItem->SetCaption(WideString());
  // The view is emptied before the file is looked for, so a report that has not been run, or a
  // group, does not go on showing the previous report's result.
  tmprve->Clear();
  ApplyThemeToUnicodeRichView(tmprve);
  FStyle->Color = static_cast<TRVColor>(ThemeWindow);
  const WideString file = FCompiler->ReportOutputFileName();
  if (ReportCurrent() && FileThere(file)) {
    try {
      TMemoryStream stream;
      stream.LoadFromFile(UTF8Encode(file));
      stream.SetPosition(0);
      // A load that fails midway may leave part of the document behind, so the view is emptied
      // again.
      if (!tmprve->LoadRVFFromStream(stream)) tmprve->Clear();
    } catch (const std::exception&) {
      // A result that cannot be read leaves the view empty.
      tmprve->Clear();
    }
  }
  // Loaded or cleared content is laid out and shown properly just after Format, so this runs on
  // each path.
  tmprve->Format();
}

// Called back by the compiler. The file is the one LoadReportResult reads when the report is
// selected again. Without a current report, or when the reports folder cannot be had, nothing is
// written.
void TReportsForm::SaveReportResult() {
  if (!ReportCurrent() || !FModel->ForceReportsFolder()) return;
  const WideString file = FCompiler->ReportOutputFileName();
  if (file.empty()) return;
  try {
    TMemoryStream stream;
    tmprve->SaveRVFToStream(stream, false);
    stream.SaveToFile(UTF8Encode(file));
  } catch (const std::exception&) {
    // A result that cannot be written is not kept; the view still shows it.
  }
}

// The date options are copied right before the run, so the marks set at that moment count. Layout
// is redone if the run reports success, while the status text is taken over either way. The result
// is brought forward, since the cards may be in front. The CSV and tab exports come through here
// too.
void TReportsForm::actCompileReportExecute() {
  FCompiler->UseLongDateFormat = actUseLongDateFormat->Checked();
  FCompiler->ShowDOWinDate = actShowDOWinDate->Checked();
  if (FCompiler->Execute()) tmprve->Format();
  if (StatusBarCaptionItem != nullptr) StatusBarCaptionItem->SetCaption(FCompiler->StatusBarCaption);
  if (!FCompiler->LastRunLabel.empty()) lbLastRun->SetCaption(FCompiler->LastRunLabel);
  tmprve->BringToFront();
}

// Serves links in the main document and in table cells: Data says which item list ItemNo belongs
// to, and the adapter is built on that list for this one call. Numbers out of range and items that
// are not links are ignored.
void TReportsForm::ResultLinkClick(TCustomRVData& Data, Integer ItemNo) {
  if (dm == nullptr || ItemNo < 0 || ItemNo >= Data.ItemCount()) return;
  TRichViewItemLinks links(*tmprve, &Data);
  if (!links.ItemIsHyperlink(ItemNo)) return;
  dm->rveHomeJump(&links, ItemNo);
}

// Opens the result file on disk and not the text in the view, so a report without a saved result
// does nothing here.
void TReportsForm::actEditWithJotletExecute() {
  const WideString file = FCompiler->ReportOutputFileName();
  if (!FileThere(file) || dm == nullptr || dm->LinkServices == nullptr) return;
  dm->LinkServices->OpenJotletFile(file);
}

void TReportsForm::actCreateDocFromReportExecute() {
  if (dm == nullptr) return;
  AnsiString xml;
  {
    // The shared XML component is tied to the result document within this block alone. The text
    // has to be fetched before the closing brace, where the binding ends.
    TRichViewXMLBinding binding(dm->RichViewXML1(), tmprve->Document());
    xml = dm->RichViewXML1().SaveToString();
  }
  // The new item's title and body are passed through fields of the data module. They are cleared
  // after the call, so that the next new item does not start with this report's text.
  dm->NewItemText = FModel->ParamValueByCaption(u"Title of report") + u" " +
                    UTF8Decode(FormatDateTime("t, dddddd", FCompiler->LastRunTime));
  dm->NewItemBody = UTF8Decode(xml);
  dm->actAddLinkedNoteExecute(nullptr);
  dm->NewItemBody.clear();
  dm->NewItemText.clear();
}

// ============================================================================
// print and export
// ============================================================================

void TReportsForm::PrintOrPreviewReport(Integer Mode) {
  if (dm == nullptr) return;
  // The data module may supply its own printer test, which then replaces the system's. Mode is
  // handed on unchanged: the actions use 0 for the preview and 1 for printing.
  if (!(dm->PrinterInstalled ? dm->PrinterInstalled() : IsPrinterInstalled())) {
    Say(TDataModuleMessage::Error, NoDefaultPrinterText);
    return;
  }
  if (!dm->DatabaseOpen() || !ReportRowFocused()) return;
  // Finds a margin by its caption in the parameters, so the captions used here must match the
  // model's text exactly. The text 20 gives 20 millimetres; an empty or unreadable value gives 15.
  auto margin = [this](const char16_t* Caption) {
    Integer value = 0;
    return TryStrToInt(Trim(UTF8Encode(FModel->ParamValueByCaption(Caption))), value) ? value : 15;
  };
  const WideString title = FModel->ParamValueByCaption(u"Title of report");
  const WideString header = FModel->ParamValueByCaption(u"Header Text");
  const WideString footer = FModel->ParamValueByCaption(u"Footer Text");
  TPrintMargins margins;
  margins.Left = margin(u"Left Margin (MM)");
  margins.Right = margin(u"Right Margin (MM)");
  margins.Top = margin(u"Top Margin (MM)");
  margins.Bottom = margin(u"Bottom Margin (MM)");
  RunPrintPreview(
      *dm, this, Mode,
      [&](TPrintPrev& Preview) {
        Preview.PageHeaderText = header;
        Preview.PageFooterText = footer;
        Preview.ReportTitleText = title;
        Preview.AddRichView(tmprve, false);
      },
      &margins);
}

// Writes the result in the format picked in the dialog. Formats 1 to 6 save what the view holds; 7
// and 8 run the report again and let the compiler write the separated file. An exception ends the
// export with a message.
void TReportsForm::ExportReport() {
  if (dm == nullptr || !dm->DatabaseOpen() || dm->Dialogs == nullptr) return;
  const auto* row = vstReps->GetNodeRecord<TRepListNode>(vstReps->FocusedNode());
  if (row == nullptr) return;
  const WideString name = row->Name;
  TSaveFileDialog dialog;
  dialog.Title = u"Export Report to File";
  dialog.DefaultExtension = u"jtl";
  // The position of a pair in this string, counted from 1, is the FilterIndex that the switch
  // below tests. A format added or moved here has to be added or moved there as well.
  dialog.Filter =
      u"jotLet Document (*.jtl)|*.jtl|RTF Files (*.rtf)|*.rtf|Text (*.txt)|*.txt|Unicode Text (*.txt)|*.txt|"
      u"HTML Plain (*.htm;*.html)|*.htm;*.html|HTML with stylesheet (*.htm;*.html)|*.htm;*.html|"
      u"Comma Separated Values (*.csv)|*.csv|Tab Separated Values (*.csv)|*.csv|";
  // Goes into the dialog as the suggested name and comes out as the chosen one. Characters that a
  // file name cannot hold are removed from the report's name first.
  WideString file = UTF8Decode(RemoveInvalidFileNameChars(UTF8Encode(name)));
  if (!dm->Dialogs->AskSaveFile(dialog, file)) return;
  const Integer filter = dialog.FilterIndex;
  // Replaces the part after the last dot, or adds one: both list.txt and list become list.jtl for
  // the first format.
  auto withExtension = [](const WideString& File, const char16_t* Ext) {
    const fs::path path(UTF8Encode(File));
    return UTF8Decode(fs::path(path).replace_extension(UTF8Encode(Ext)).string());
  };
  // Adds the extension just when .htm occurs nowhere in the lower-cased path. So list becomes
  // list.htm, while list.HTML stays as typed.
  auto htmlName = [](const WideString& File) {
    return WideLowerCase(File).find(u".htm") == WideString::npos ? File + u".htm" : File;
  };
  auto writeBytes = [](const WideString& File, const AnsiString& Bytes) {
    TMemoryStream stream;
    stream.Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
    stream.SaveToFile(UTF8Encode(File));
  };
  dm->Dialogs->SetBusyCursor(true);
  try {
    switch (filter) {
      case 1: {
        TMemoryStream stream;
        tmprve->SaveRVFToStream(stream, false);
        stream.SaveToFile(UTF8Encode(withExtension(file, u".jtl")));
        break;
      }
      case 2: writeBytes(withExtension(file, u".rtf"), TRtfDocumentWriter().Write(tmprve->Document())); break;
      case 3: writeBytes(withExtension(file, u".txt"), UTF8Encode(tmprve->Document().SaveTextW(80))); break;
      case 4: writeBytes(withExtension(file, u".txt"), RVTextFileBytes(tmprve->Document(), true)); break;
      case 5:
      case 6: {
        THtmlDocumentWriter writer;
        writer.Flavour = filter == 5 ? rvhfPlain : rvhfStyleSheets;
        writer.Title = name;
        writer.ImagesPrefix = "img";
        writer.Options = {rvsoOverrideImages, rvsoUTF8};
        writer.SaveToFile(tmprve->Document(), UTF8Encode(htmlName(file)));
        break;
      }
      case 7:
      case 8:
        FCompiler->ExportFileName = file;
        // Turns the next run into an export. It must go back to 0 afterwards, here and in the
        // exception handler, or later ordinary runs would export as well.
        FCompiler->ExportMode = 1;
        FCompiler->ExportSeparator = filter == 7 ? u',' : u'\t';
        actCompileReportExecute();
        FCompiler->ExportMode = 0;
        break;
      default: break;
    }
  } catch (const std::exception& error) {
    FCompiler->ExportMode = 0;
    // The busy cursor is lifted before the message is shown, so the user does not face a dialog
    // under a wait cursor.
    dm->Dialogs->SetBusyCursor(false);
    Say(TDataModuleMessage::Error, UTF8Decode(error.what()));
    return;
  }
  dm->Dialogs->SetBusyCursor(false);
}

// ============================================================================
// quick search
// ============================================================================

void TReportsForm::tbiFindQuickSearchClick(TTBCustomItem* Sender) {
  if (Sender == nullptr || GridFieldsSearchTerm->Text().empty()) return;
  const bool next = Sender->Tag() == 1;
  const WideString typed = GridFieldsSearchTerm->Text();
  WideString text = typed;
  // Looking backwards from position 0 can match at the very start alone, so this is a test for the
  // prefix. With regex:qu.ck typed, the pattern searched is qu.ck; the loop below strips each
  // occurrence of the word, not just the first.
  const bool regex = text.rfind(u"regex:", 0) == 0;
  if (regex) {
    for (std::size_t at; (at = text.find(u"regex:")) != WideString::npos;) text.erase(at, 6);
    WideString match, error;
    // The pattern is tried before the search, so a mistake in it gives a clear message and leaves
    // the caret, the focus and the history untouched.
    if (TestRegExpr(text, kRegexSample, match, error) < 0) {
      Say(TDataModuleMessage::Error, u"There is an error in the regular expression search syntax.");
      return;
    }
  }
  if (tmprve->CanFocus()) tmprve->SetFocus();
  // The text goes into the history as typed, prefix included, so choosing it again repeats the
  // same kind of search.
  MRUQuickSearch->Add(typed);
  // A first search begins at the top of the document. For the next match the caret stays where the
  // last hit left it, and the search goes down from there.
  if (!next) tmprve->CaretToStart();
  TRVESearchOptions options{rvseoDown};
  if (regex) options = options + TRVESearchOptions{rvseoRegExpr};
  if (tmprve->SearchText(text, options)) return;
  if (!next) {
    tmprve->CaretToStart();
    Say(TDataModuleMessage::Information, u"No results were found in this current report.");
  } else {
    Say(TDataModuleMessage::Information, u"No more results found.");
  }
}

// ============================================================================
// settings
// ============================================================================

void TReportsForm::ReadHistory(TplixRegistry& S) {
  MRUQuickSearch->Clear();
  if (!S.ValueExists("MRUQuickSearchs.Count")) return;
  const Integer count = S.ReadInteger("MRUQuickSearchs.Count");
  // Reads from the last entry to the first, because adding puts an entry at the front of the list.
  // With three entries the order is 2, 1, 0, which leaves entry 0 on top again. Missing or blank
  // entries are skipped.
  for (Integer k = count - 1; k >= 0; --k) {
    const AnsiString key = "MRUQuickSearch" + NumA(k);
    if (!S.ValueExists(key)) continue;
    const WideString entry = Trim(UTF8Decode(S.ReadString(key)));
    if (!entry.empty()) MRUQuickSearch->Add(entry);
  }
}

// Restores what SaveSettings wrote. Values that are missing keep what the controls have, so a
// first start shows the built-in layout. It runs from the first DoShow, before the list is loaded,
// because it also sets the report to select.
void TReportsForm::LoadSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  LoadToolbarPositions(s, AnsiString(ReportsSettingsSection) + "\\Toolbar_", {tbReps, tbRepParams, tbReport, tbQuickSearch});
  dm->LoadToolbarLayout(this, "ToolbarOptions", dm->ImageListSectionsLarge, dm->ImageListSectionsMedium,
                        dm->ImageListSectionsSmall);
  // Opened without creating it. If the section does not exist yet, the toolbar layout above has
  // been handled and the rest keeps its defaults.
  if (!s.OpenKey(ReportsSettingsSection, false)) return;
  auto readInt = [&s](const AnsiString& Key, Integer& Value) {
    if (s.ValueExists(Key)) Value = s.ReadInteger(Key);
  };
  auto readBool = [&s](const AnsiString& Key, bool Default) { return s.ValueExists(Key) ? s.ReadBool(Key) : Default; };
  // A form without a border has no place and size of its own to restore, so its bounds are left
  // alone; SaveSettings makes the same test.
  if (BorderStyle() != bsNone) {
    if (readBool("Maximized", false)) {
      SetWindowState(wsMaximized);
    } else {
      Integer top = Top(), left = Left(), width = Width(), height = Height();
      readInt("Top", top);
      readInt("Left", left);
      readInt("Width", width);
      readInt("Height", height);
      SetBounds(left, top, width, height);
    }
  }
  PanelSectionHeader->SetVisible(readBool("PanelSectionHeader.visible", PanelSectionHeader->Visible()));
  tbStatusBar->SetVisible(readBool("StatusBar.visible", tbStatusBar->Visible()));
  Integer current = FModel->CurrentReportNumber();
  readInt("CurrentReportNumber", current);
  FModel->FocusListRow(current);
  actShowDOWinDate->SetChecked(readBool("ShowDOWinDate", false));
  actUseLongDateFormat->SetChecked(readBool("UseLongDateFormat", false));
  // A collapsed splitter gets the saved size as the size to return to, instead of having it set on
  // the panel. With a saved width of 300 and shrunken true, the panel stays closed and opens to
  // 300 later.
  auto readSplitter = [&](TPlixSplitter* Splitter, const AnsiString& Shrunken, const AnsiString& SizeKey,
                          TPanel* Panel, bool Width) {
    Integer size = Width ? Panel->Width() : Panel->Height();
    readInt(SizeKey, size);
    if (readBool(Shrunken, false)) {
      Splitter->SetCollapsed(true);
      Splitter->SetRestoreSize(size);
    } else if (Width) {
      Panel->SetWidth(size);
    } else {
      Panel->SetHeight(size);
    }
  };
  readSplitter(SplitterReportDet, "SplitterReportDet.shrunken", "PanelReportNav.height", PanelReportNav, false);
  readSplitter(SplitterReport, "SplitterReport.shrunken", "PanelReports.width", PanelReports, true);
  for (Integer c = 0; c < vstRepParams->Header()->Columns()->Count(); ++c) {
    Integer width = vstRepParams->Header()->Columns()->Items(c)->Width();
    readInt("RepParams.ListViewColWid." + NumA(c), width);
    vstRepParams->Header()->Columns()->Items(c)->SetWidth(width);
  }
  // The order is that of the model's groups 1 to 5, since position g sets group g + 1.
  // SaveSettings writes the same keys by role, so its table may stand in another order, but this
  // one may not.
  const char* const groups[] = {"Node_FilterValues.expanded", "Node_DataColumns.expanded", "Node_Sorting.expanded",
                                "Node_ReportSettings.expanded", "Node_PrintSettings.expanded"};
  for (Integer g = 0; g < 5; ++g) FModel->SetGroupExpanded(g + 1, readBool(groups[g], false));
  readInt("mmfolder.PageMarginLeft", mmfolder->ArrangeMarginLeft);
  readInt("mmfolder.PageMarginRight", mmfolder->ArrangeMarginRight);
  readInt("mmfolder.PageMarginTop", mmfolder->ArrangeMarginTop);
  readInt("mmfolder.PageMarginBottom", mmfolder->ArrangeMarginBottom);
  readInt("mmfolder.CellSpacingH", mmfolder->ArrangeSpacingX);
  readInt("mmfolder.CellSpacingV", mmfolder->ArrangeSpacingY);
  readInt("mmfolder.DefaultCell_Width", mmfolder->DefaultBlock.Width);
  ReadHistory(s);
  if (s.ValueExists("GridFieldsSearchTerm.text")) GridFieldsSearchTerm->SetText(UTF8Decode(s.ReadString("GridFieldsSearchTerm.text")));
}

// Writes what LoadSettings reads, under the same keys; a key changed in one has to be changed in
// the other. DoClose calls it while the controls still exist.
void TReportsForm::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  SaveToolbarPositions(s, AnsiString(ReportsSettingsSection) + "\\Toolbar_", {tbReps, tbRepParams, tbReport, tbQuickSearch});
  dm->SaveToolbarLayout(this, "ToolbarOptions");
  dm->SaveTreeExpandedState(u"ReportsTreeExpandedNodes", vstReps);
  if (!s.OpenKey(ReportsSettingsSection, true)) return;
  if (BorderStyle() != bsNone) {
    const bool maximized = WindowState() == wsMaximized;
    s.WriteBool("Maximized", maximized);
    // The bounds of a maximised window are not its normal ones, so they are not written and the
    // last normal bounds stay in the file.
    if (!maximized) {
      s.WriteInteger("Top", Top());
      s.WriteInteger("Left", Left());
      s.WriteInteger("Width", Width());
      s.WriteInteger("Height", Height());
    }
  }
  s.WriteBool("PanelSectionHeader.visible", PanelSectionHeader->Visible());
  s.WriteBool("StatusBar.visible", tbStatusBar->Visible());
  s.WriteInteger("CurrentReportNumber", FModel->CurrentReportNumber());
  s.WriteBool("ShowDOWinDate", actShowDOWinDate->Checked());
  s.WriteBool("UseLongDateFormat", actUseLongDateFormat->Checked());
  s.WriteBool("SplitterReportDet.shrunken", SplitterReportDet->Collapsed());
  // A collapsed panel has no useful height, so the last open one is left in the file for
  // LoadSettings to use as the size to return to. The width below is treated alike.
  if (!SplitterReportDet->Collapsed()) s.WriteInteger("PanelReportNav.height", PanelReportNav->Height());
  s.WriteBool("SplitterReport.shrunken", SplitterReport->Collapsed());
  if (!SplitterReport->Collapsed()) s.WriteInteger("PanelReports.width", PanelReports->Width());
  for (Integer c = 0; c < vstRepParams->Header()->Columns()->Count(); ++c)
    s.WriteInteger("RepParams.ListViewColWid." + NumA(c), vstRepParams->Header()->Columns()->Items(c)->Width());
  const std::pair<Integer, const char*> groups[] = {{RoleSortingGroup, "Node_Sorting.expanded"},
                                                    {RoleConditionsGroup, "Node_FilterValues.expanded"},
                                                    {RoleColumnsGroup, "Node_DataColumns.expanded"},
                                                    {RoleSettingsGroup, "Node_ReportSettings.expanded"},
                                                    {RolePrintGroup, "Node_PrintSettings.expanded"}};
  // With no report current the tree has no group nodes. The keys are then not written, and the
  // states saved earlier remain.
  for (const auto& [role, key] : groups)
    if (TVirtualNode* n = ParamNodeByRole(role)) s.WriteBool(key, vstRepParams->Expanded(n));
  s.WriteInteger("mmfolder.PageMarginLeft", mmfolder->ArrangeMarginLeft);
  s.WriteInteger("mmfolder.PageMarginRight", mmfolder->ArrangeMarginRight);
  s.WriteInteger("mmfolder.PageMarginTop", mmfolder->ArrangeMarginTop);
  s.WriteInteger("mmfolder.PageMarginBottom", mmfolder->ArrangeMarginBottom);
  s.WriteInteger("mmfolder.CellSpacingH", mmfolder->ArrangeSpacingX);
  s.WriteInteger("mmfolder.CellSpacingV", mmfolder->ArrangeSpacingY);
  s.WriteInteger("mmfolder.DefaultCell_Width", mmfolder->DefaultBlock.Width);
  // The count limits what ReadHistory looks at. After a history of five shrinks to two, the old
  // entries 2 to 4 may still be in the file but are not read.
  s.WriteInteger("MRUQuickSearchs.Count", MRUQuickSearch->Count());
  for (Integer k = 0; k < MRUQuickSearch->Count(); ++k) {
    const WideString& entry = MRUQuickSearch->Items()[static_cast<std::size_t>(k)];
    if (!entry.empty()) s.WriteString("MRUQuickSearch" + NumA(k), UTF8Encode(entry));
  }
  s.WriteString("GridFieldsSearchTerm.text", UTF8Encode(GridFieldsSearchTerm->Text()));
}

// ============================================================================
// show, close, theme
// ============================================================================

void TReportsForm::DoShow() {
  TBaseSubForm::DoShow();
  // The loading below belongs to the first showing. Later ones keep the selection and layout as
  // the user left them.
  if (FShown) return;
  FShown = true;
  // Settings come first because they give the current report. The list follows, then the expanded
  // nodes, which need the list's rows to exist, and last the selection, which loads the definition
  // and the result. Events are muted until then, so the loading happens once.
  LoadSettings();
  const Integer current = FModel->CurrentReportNumber();
  FLoadingList = true;
  LoadReportList();
  if (dm != nullptr) dm->RestoreTreeExpandedState(u"ReportsTreeExpandedNodes", vstReps);
  FLoadingList = false;
  SelectReportRow(current != 0 ? current : RootRowNumber);
  ApplyThemeColors();
}

// Settings are saved before the base class acts on the close. It may change Action, so the test
// comes after it: with caNone the form stays open and ReportsForm keeps pointing to it.
void TReportsForm::DoClose(TCloseAction& Action) {
  SaveSettings();
  TBaseSubForm::DoClose(Action);
  if (Action != caNone && ReportsForm == this) ReportsForm = nullptr;
}

// Names the base class's ApplyTheme outright, because the override below calls this method and a
// virtual call would go round without end. The board is made after both trees, so finding it
// present shows that all three controls exist; a call while the form is still being built stops at
// that test.
void TReportsForm::ApplyThemeColors() {
  TBaseSubForm::ApplyTheme();
  if (mmfolder == nullptr) return;
  mmfolder->RefreshBoard();
  vstReps->SetColor(ShiftColor(ThemeBtnFace, 8));
  vstRepParams->SetColor(ShiftColor(ThemeBtnFace, 16));
}

void TReportsForm::ApplyTheme() { ApplyThemeColors(); }
