/*
 * Builds an editor window that holds one tree row per text line, with the text kept in a
 * THistoryLine record on the row. LoadList fills the tree, the toolbar commands and in-place
 * editing change it, and SaveList reads it back, so the tree is the only copy of the lines while
 * the window is open. Text edits, additions and deletions set Modified, which the close handler
 * checks before it lets changes be dropped. UpdateStatus keeps the count and the text field below
 * the list in step with the tree. EditLinesInListEditor runs the whole cycle: load, show modally,
 * read back after Save.
 */
#include "tools/dialogs/uItemHistoryForm.h"

#include <memory>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A row's line, kept whole: lines the user never touched come back as read.
struct THistoryLine : TVTNodeRecord {
  WideString Text;
};

constexpr const char* HistorySection = "HistoryList";

// With no data module the name is empty, and both ReadSettings and WriteSettings then return at
// once, so the window still works but its place is not kept.
AnsiString HistorySettingsFile() { return dm != nullptr ? dm->Folders().SettingsFileName() : AnsiString(); }

// Blanks and control characters (codes up to 32) off both ends.
WideString HistoryTrim(const WideString& Text) {
  // The end is moved only while it is past start, so a text made of blanks alone gives an empty
  // string. For " a b " start stops at 1 and end at 4, which leaves "a b" with its inner blank.
  std::size_t start = 0, end = Text.size();
  while (start < end && Text[start] <= u' ') ++start;
  while (end > start && Text[end - 1] <= u' ') --end;
  return Text.substr(start, end - start);
}

}  // namespace

TItemHistoryForm::TItemHistoryForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  // The bounds set here are the defaults. ReadSettings comes last so that stored values replace
  // them one by one, and a value missing from the file keeps its default.
  SetName("ItemHistoryForm");
  SetCaption(u"List");
  SetBounds(200, 150, 560, 360);
  BuildControls();
  Loaded();
  Font()->SetName(u"Verdana");
  ReadSettings();
  // Asked here, as every way of closing (the buttons of the modal window,
  // the window's own close) passes this step.
  OnClose = [this](TObject*, TCloseAction& Action) {
    // Save passes without a question, since it clears Modified and sets mrOk. With changes
    // pending, an answer other than mrYes sets caNone, which keeps the window open and skips
    // WriteSettings; the place is stored only when the close goes ahead.
    if (Modified && ModalResult() != mrOk &&
        AskQuestion(mkWarning, u"Are you sure you want to cancel any changes?", AnsiString(), u"&Cancel Changes",
                    u"Do &Not Cancel") != mrYes) {
      Action = caNone;
      return;
    }
    WriteSettings();
  };
}

TItemHistoryForm::~TItemHistoryForm() = default;

void TItemHistoryForm::BuildControls() {
  TopDock = new TSpTBXDock(this);
  TopDock->SetName("TopDock");
  TopDock->SetParent(this);
  TopDock->SetPosition(dpTop);
  tbList = new TSpTBXToolbar(this);
  tbList->SetName("tbList");
  tbList->SetParent(TopDock);
  // Makes one toolbar button whose caption also serves as its hint, and returns it for the field.
  // Buttons are appended, so the order of the calls below is their order on the toolbar.
  auto item = [this](const WideString& Caption, std::function<void()> Run) {
    auto* i = new TSpTBXItem(this);
    i->SetCaption(Caption);
    i->SetHint(Caption);
    i->OnClick = [Run = std::move(Run)](TObject*) { Run(); };
    tbList->Items()->Add(i);
    return i;
  };
  tbNew = item(u"&New", [this] { NewItem(); });
  tbEdit = item(u"&Edit", [this] { EditItem(); });
  tbDelete = item(u"&Delete", [this] { DeleteSelected(); });
  tbDeleteAll = item(u"Delete all", [this] { DeleteAll(); });
  tbSelectAll = item(u"Select all", [this] { SelectAll(); });
  tbSelectNone = item(u"Deselect all", [this] { SelectNone(); });
  tbInvertSelection = item(u"Invert selection", [this] { InvertSelection(); });
  tbMoveUp = item(u"Move Up", [this] { MoveFocused(true); });
  tbMoveDown = item(u"Move Down", [this] { MoveFocused(false); });

  vstURLList = Place<TVirtualStringTree>(this, this, 4, 30, 544, 190);
  vstURLList->SetName("vstURLList");
  vstURLList->SetMultiSelect(true);
  vstURLList->SetEditable(true);
  vstURLList->Header()->SetVisible(true);
  TVirtualTreeColumn* number = vstURLList->Header()->Columns()->Add();
  number->SetText(u"Number");
  number->SetWidth(38);
  TVirtualTreeColumn* name = vstURLList->Header()->Columns()->Add();
  name->SetText(u"Item name");
  name->SetWidth(480);
  // The number is worked out from the row's position and stored nowhere: index 0 shows as 1. Rows
  // therefore renumber themselves after a move or a deletion, once they are redrawn.
  vstURLList->OnGetText = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                             WideString& CellText) {
    if (Column == colNumber) {
      CellText = UTF8Decode(IntToStr(static_cast<Int64>(Node->Index()) + 1));
    } else if (const THistoryLine* line = Sender->GetNodeRecord<THistoryLine>(Node)) {
      CellText = line->Text;
    }
  };
  // Only the text column can be edited, as the number has no stored value to change.
  vstURLList->OnEditing = [](TBaseVirtualTree*, TVirtualNode*, TColumnIndex Column, bool& Allowed) {
    Allowed = Column == colItemName;
  };
  // Writes the typed text into the row's record, which is what ItemText and SaveList read later.
  // The field below the list is set here too, because an edit does not change the focus and so
  // would not reach UpdateStatus.
  vstURLList->OnNewText = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, const WideString& Text) {
    if (THistoryLine* line = Sender->GetNodeRecord<THistoryLine>(Node)) line->Text = Text;
    edItemSelected->SetText(Text);
  };
  vstURLList->OnEdited = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { Modified = true; };
  vstURLList->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex Column) {
    // A click on the number counts as a click on the text, so the focused column is one that can
    // be edited. Should this call raise the event again, the column is no longer colNumber and it
    // goes no deeper.
    if (Column == colNumber) vstURLList->SetFocusedColumn(colItemName);
    UpdateStatus();
  };
  vstURLList->OnKeyUp = [this](TObject*, Word& Key, TShiftState) {
    // During an in-place edit the Delete key belongs to the text being typed and must not remove
    // rows.
    if (Key == VK_DELETE && !vstURLList->IsEditing()) DeleteSelected();
  };

  lblItemSelected = Place<TLabel>(this, this, 4, 226, 200, 15);
  lblItemSelected->SetCaption(u"Item selected");
  edItemSelected = Place<TEdit>(this, this, 4, 242, 544, 22);
  edItemSelected->SetName("edItemSelected");
  edItemSelected->SetMaxLength(200);
  // Disabled because it only mirrors the focused row; text is changed in the tree's own cells.
  edItemSelected->SetEnabled(false);
  lblCount = Place<TLabel>(this, this, 4, 274, 150, 15);
  lblCount->SetName("lblCount");
  lblCount->SetCaption(u"0 items");
  btnSave = Place<TButton>(this, this, 390, 296, 76, 25);
  btnSave->SetName("btnSave");
  btnSave->SetCaption(u"&Save");
  // EndEdit has to come first: storing a pending edit runs OnEdited, which sets Modified, and the
  // next line clears it again.
  btnSave->OnClick = [this](TObject*) {
    EndEdit();
    Modified = false;
    SetModalResult(mrOk);
  };
  btnCancel = Place<TButton>(this, this, 472, 296, 76, 25);
  btnCancel->SetName("btnCancel");
  btnCancel->SetCaption(u"&Cancel");
  btnCancel->SetCancel(true);
  // Sets the result only. The question about lost changes belongs to OnClose, so it is asked once,
  // whichever way the window is closed.
  btnCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
}

// Gives an empty text for a null node or a row without a record, so callers can pass FocusedNode
// without a check.
WideString TItemHistoryForm::ItemText(TVirtualNode* Node) const {
  const THistoryLine* line = Node != nullptr ? vstURLList->GetNodeRecord<THistoryLine>(Node) : nullptr;
  return line != nullptr ? line->Text : WideString();
}

void TItemHistoryForm::LoadList(const std::vector<WideString>& Lines, const WideString& Current) {
  vstURLList->BeginUpdate();
  vstURLList->Clear();
  TVirtualNode* current = nullptr;
  for (const WideString& text : Lines) {
    TVirtualNode* node = vstURLList->AddChild(nullptr);
    auto line = std::make_unique<THistoryLine>();
    line->Text = text;
    vstURLList->SetNodeRecord(node, std::move(line));
    // The first equal line wins when there are duplicates: with the lines a, b, a and Current a,
    // row 1 gets the focus.
    if (current == nullptr && text == Current) current = node;
  }
  vstURLList->EndUpdate();
  if (current != nullptr) {
    vstURLList->SetSelected(current, true);
    vstURLList->SetFocusedNode(current);
    vstURLList->SetFocusedColumn(colItemName);
  }
  UpdateStatus();
  // Must follow UpdateStatus, which fills the field from the focused row and leaves it empty when
  // no line matched. This way Current is shown even if it is not in the list.
  edItemSelected->SetText(Current);
}

// Rows are read in display order, so moves made by the user carry over. Blank rows are skipped: "
// a ", "" and "b" come back as two lines, a and b, and a line's index can differ from its row's.
std::vector<WideString> TItemHistoryForm::SaveList() const {
  std::vector<WideString> lines;
  for (TVirtualNode* n = vstURLList->GetFirst(); n != nullptr; n = vstURLList->GetNext(n)) {
    const WideString text = HistoryTrim(ItemText(n));
    if (!text.empty()) lines.push_back(text);
  }
  return lines;
}

void TItemHistoryForm::LoadList(TStrings& List, const WideString& Current) {
  std::vector<WideString> lines;
  for (Integer i = 0; i < List.Count(); ++i) lines.push_back(UTF8Decode(List.Strings(i)));
  LoadList(lines, Current);
}

void TItemHistoryForm::SaveList(TStrings& List) const {
  List.Clear();
  // The lines come from the tree, not from List, so clearing List beforehand loses nothing.
  for (const WideString& line : SaveList()) List.Add(UTF8Encode(line));
}

void TItemHistoryForm::UpdateStatus() {
  // Counts all rows, including blank ones that SaveList will leave out.
  lblCount->SetCaption(UTF8Decode(Format("%d items", static_cast<Integer>(vstURLList->RootNodeCount()))));
  edItemSelected->SetText(ItemText(vstURLList->FocusedNode()));
}

// Finishes an in-place edit so that its text is in the record. Commands that add, delete or select
// rows call this first, so that they do not work on the tree with an editor still open.
void TItemHistoryForm::EndEdit() {
  if (vstURLList->IsEditing()) vstURLList->EndEditNode();
}

void TItemHistoryForm::NewItem() {
  EndEdit();
  TVirtualNode* node = vstURLList->AddChild(nullptr);
  // The record must be attached before the edit starts, because OnNewText stores the text only in
  // a row that has one. A new row left blank does no harm, as SaveList drops it.
  vstURLList->SetNodeRecord(node, std::make_unique<THistoryLine>());
  vstURLList->ClearSelection();
  vstURLList->SetSelected(node, true);
  vstURLList->SetFocusedNode(node);
  vstURLList->SetFocusedColumn(colItemName);
  vstURLList->ScrollIntoView(node, true);
  vstURLList->EditNode(node, colItemName);
  Modified = true;
  UpdateStatus();
}

void TItemHistoryForm::EditItem() {
  EndEdit();
  if (TVirtualNode* node = vstURLList->FocusedNode()) vstURLList->EditNode(node, colItemName);
}

void TItemHistoryForm::DeleteSelected() {
  EndEdit();
  if (AskYesNoCancel(mkWarning, u"Are you sure you want to delete the selected items?", AnsiString(), u"&Delete",
                     u"Do &Not Delete", u"&Cancel") != mrYes)
    return;
  // The nodes are collected before any is deleted: finding the next selected row needs the current
  // node, which would already be gone if it were deleted during the walk.
  std::vector<TVirtualNode*> selected;
  for (TVirtualNode* n = vstURLList->GetFirstSelected(); n != nullptr; n = vstURLList->GetNextSelected(n))
    selected.push_back(n);
  vstURLList->BeginUpdate();
  for (TVirtualNode* n : selected) vstURLList->DeleteNode(n);
  vstURLList->EndUpdate();
  Modified = true;
  UpdateStatus();
}

void TItemHistoryForm::DeleteAll() {
  EndEdit();
  if (AskYesNoCancel(mkWarning, u"Are you sure you want to delete ALL the items?", AnsiString(), u"&Clear All",
                     u"Do &Not Clear", u"&Abort") != mrYes)
    return;
  vstURLList->Clear();
  Modified = true;
  UpdateStatus();
}

void TItemHistoryForm::SelectAll() {
  EndEdit();
  for (TVirtualNode* n = vstURLList->GetFirst(); n != nullptr; n = vstURLList->GetNext(n))
    vstURLList->SetSelected(n, true);
}

void TItemHistoryForm::SelectNone() {
  EndEdit();
  vstURLList->ClearSelection();
}

void TItemHistoryForm::InvertSelection() {
  EndEdit();
  // Flipping a row does not move it, so the tree can be walked while it changes. With rows 1 and 3
  // of three selected, only row 2 is selected afterwards.
  for (TVirtualNode* n = vstURLList->GetFirst(); n != nullptr; n = vstURLList->GetNext(n))
    vstURLList->SetSelected(n, !vstURLList->Selected(n));
}

void TItemHistoryForm::MoveFocused(bool Up) {
  TVirtualNode* node = vstURLList->FocusedNode();
  if (node == nullptr) return;
  MoveTreeNode(vstURLList, node, Up);
  vstURLList->ScrollIntoView(node, true);
  // A full redraw is needed because the numbers are computed from row positions, which the move
  // has changed.
  vstURLList->Invalidate();
}

void TItemHistoryForm::ReadSettings() {
  const AnsiString file = HistorySettingsFile();
  if (file.empty()) return;
  TplixRegistry settings(file);
  if (settings.OpenKey(HistorySection, false)) {
    if (settings.ValueExists("Window.Maximized") && settings.ReadBool("Window.Maximized")) {
      SetWindowState(wsMaximized);
    } else {
      if (settings.ValueExists("Window.Top")) SetTop(settings.ReadInteger("Window.Top"));
      if (settings.ValueExists("Window.Left")) SetLeft(settings.ReadInteger("Window.Left"));
      if (settings.ValueExists("Window.Width")) SetWidth(settings.ReadInteger("Window.Width"));
      if (settings.ValueExists("Window.Height")) SetHeight(settings.ReadInteger("Window.Height"));
    }
    settings.CloseKey();
  }
  settings.Close();
}

void TItemHistoryForm::WriteSettings() {
  const AnsiString file = HistorySettingsFile();
  if (file.empty()) return;
  TplixRegistry settings(file);
  if (settings.OpenKey(HistorySection, true)) {
    const bool maximized = WindowState() == wsMaximized;
    settings.WriteBool("Window.Maximized", maximized);
    // The bounds of a maximized window are not written, so they do not replace the last normal
    // ones in the settings.
    if (!maximized) {
      settings.WriteInteger("Window.Top", Top());
      settings.WriteInteger("Window.Left", Left());
      settings.WriteInteger("Window.Width", Width());
      settings.WriteInteger("Window.Height", Height());
    }
    settings.CloseKey();
  }
  settings.Close();
}

// The form is loaded before it is shown and read back while it still exists; the unique_ptr frees
// it on return although Application is its owner. On any result but mrOk, Lines is left untouched.
bool EditLinesInListEditor(std::vector<WideString>& Lines, const WideString& Current) {
  auto form = std::make_unique<TItemHistoryForm>(Application);
  form->LoadList(Lines, Current);
  if (form->ShowModal() != mrOk) return false;
  Lines = form->SaveList();
  return true;
}
