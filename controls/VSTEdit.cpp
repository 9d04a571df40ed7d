/*
 * Lends a shared editor control to a tree cell and takes it back when the edit is over. The owner
 * component makes a link for one kind of editor; PrepareEdit moves the control into the tree and
 * takes its events, BeginEdit shows it and hooks its window procedure, and EndEdit or CancelEdit
 * undoes the hooks and passes the end on to the tree. Destroying the current link then sends the
 * control home. Owner and current link hold raw pointers to each other, so the one that dies first
 * clears the other's pointer.
 */
#include "controls/VSTEdit.h"

#include <utility>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

// ---- TVSTEditor -------------------------------------------------------------------------

TVSTEditor::TVSTEditor(TComponent* AOwner) : TComponent(AOwner) {}

TVSTEditor::~TVSTEditor() {
  // A link that outlives its editor component no longer reaches it.
  if (FLink != nullptr) FLink->FOwner = nullptr;
  FLink = nullptr;
}

// Has to run before the caller overwrites its field, because Old must still be known to drop its
// notification. Home is the parent at this moment, so a control should be assigned while it lies
// in its usual place and not while a link has it in the tree.
void TVSTEditor::Keep(TWinControl* Old, TWinControl* Value, TWinControl*& Home) {
  if (Old != nullptr) Old->RemoveFreeNotification(this);
  Home = Value != nullptr ? Value->Parent() : nullptr;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TVSTEditor::SetEditor(TMFEdit* Value) {
  if (Value == FEditor) return;
  Keep(FEditor, Value, FEditorHome);
  FEditor = Value;
}

void TVSTEditor::SetButtonEditor(TMFButtonEdit* Value) {
  if (Value == FButtonEditor) return;
  Keep(FButtonEditor, Value, FButtonEditorHome);
  FButtonEditor = Value;
}

void TVSTEditor::SetComboEditor(TMFComboEdit* Value) {
  if (Value == FComboEditor) return;
  Keep(FComboEditor, Value, FComboEditorHome);
  FComboEditor = Value;
}

void TVSTEditor::SetNumEditor(TMFNumEdit* Value) {
  if (Value == FNumEditor) return;
  Keep(FNumEditor, Value, FNumEditorHome);
  FNumEditor = Value;
}

void TVSTEditor::SetDateTimeEditor(TMFDateTimeEdit* Value) {
  if (Value == FDateTimeEditor) return;
  Keep(FDateTimeEditor, Value, FDateTimeEditorHome);
  FDateTimeEditor = Value;
}

TWinControl* TVSTEditor::EditorOfKind(Integer Kind) const {
  switch (Kind) {
    case ekEdit: return FEditor;
    case ekButtonEdit: return FButtonEditor;
    case ekComboEdit: return FComboEditor;
    case ekNumEdit: return FNumEditor;
    case ekDateTimeEdit: return FDateTimeEditor;
    default: return nullptr;
  }
}

TWinControl* TVSTEditor::HomeOfKind(Integer Kind) const {
  switch (Kind) {
    case ekEdit: return FEditorHome;
    case ekButtonEdit: return FButtonEditorHome;
    case ekComboEdit: return FComboEditorHome;
    case ekNumEdit: return FNumEditorHome;
    case ekDateTimeEdit: return FDateTimeEditorHome;
    default: return nullptr;
  }
}

// Compares with every field and does not stop at the first match, since one parent may be the home
// of several editors.
void TVSTEditor::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FEditor) FEditor = nullptr;
  if (AComponent == FButtonEditor) FButtonEditor = nullptr;
  if (AComponent == FComboEditor) FComboEditor = nullptr;
  if (AComponent == FNumEditor) FNumEditor = nullptr;
  if (AComponent == FDateTimeEditor) FDateTimeEditor = nullptr;
  for (TWinControl** home :
       {&FEditorHome, &FButtonEditorHome, &FComboEditorHome, &FNumEditorHome, &FDateTimeEditorHome})
    if (AComponent == *home) *home = nullptr;
}

// FLink is a plain pointer; the shared pointer given to the caller decides how long the link
// lives. When assigning it to Link releases an older link, FLink already names the new one, so the
// old link's destructor does not call SetLink.
std::shared_ptr<TVSTEditorLink> TVSTEditor::NewLink(Integer Kind) {
  auto link = std::make_shared<TVSTEditorLink>(this, Kind);
  FLink = link.get();
  return link;
}

// The text is set before PrepareEdit takes over OnChange, so prefilling does not mark the link as
// changed and an untouched cell is not written back. The other kinds rely on the same order.
void TVSTEditor::SetEditor(IVTEditLinkPtr& Link, const WideString& Text) {
  Link = NewLink(ekEdit);
  if (FEditor != nullptr) FEditor->SetText(Text);
}

void TVSTEditor::SetButtonEditor(IVTEditLinkPtr& Link, const WideString& Text) {
  Link = NewLink(ekButtonEdit);
  if (FButtonEditor != nullptr) FButtonEditor->SetText(Text);
}

void TVSTEditor::SetComboEditor(IVTEditLinkPtr& Link, const WideString& Text) {
  Link = NewLink(ekComboEdit);
  if (FComboEditor == nullptr) return;
  if (FComboEditor->Style() == csDropDownList)
    FComboEditor->SetItemIndex(FComboEditor->Items()->IndexOf(Text));
  else
    FComboEditor->SetText(Text);
}

void TVSTEditor::SetNumEditor(IVTEditLinkPtr& Link, const WideString& Text) {
  Link = NewLink(ekNumEdit);
  if (FNumEditor != nullptr) FNumEditor->SetText(Text);
}

void TVSTEditor::SetDateTimeEditor(IVTEditLinkPtr& Link, const WideString& Text) {
  Link = NewLink(ekDateTimeEdit);
  if (FDateTimeEditor == nullptr) return;
  TDateTime value = 0;
  const AnsiString text = UTF8Encode(Text);
  // Text that cannot be read leaves the picker at its earlier value. Any picker kind other than
  // dtkDate is read as a time.
  if (FDateTimeEditor->Kind() == dtkDate ? TryStrToDate(text, value) : TryStrToTime(text, value)) {
    if (FDateTimeEditor->Kind() == dtkDate)
      FDateTimeEditor->SetDate(value);
    else
      FDateTimeEditor->SetTime(value);
  }
}

void TVSTEditor::SetLink(TVSTEditorLink* Link) {
  if (Link == nullptr) {
    if (FLink != nullptr) {
      // The kind comes from the current link, so the control is sent home before FLink is cleared.
      TWinControl* edit = EditorOfKind(FLink->Kind());
      if (edit != nullptr) edit->SetParent(HomeOfKind(FLink->Kind()));
    }
    FLink = nullptr;
    return;
  }
  if (FLink != nullptr) throw Exception("TVSTEditor: Failure in SetLink (must be nil)!");
  FLink = Link;
}

// ---- TVSTEditorLink ---------------------------------------------------------------------

TVSTEditorLink::~TVSTEditorLink() {
  // Window procedure and events go back first: SetLink changes the control's parent, and messages
  // caused by that must not reach closures that hold this dying link.
  Unhook();
  ReleaseEvents();
  if (FOwner != nullptr && FOwner->CurrentLink() == this) FOwner->SetLink(nullptr);
}

// The three control families each declare their own OnChange, so the casts pick the right one. For
// a control of another family the result is null, and its edits are not noticed.
TNotifyEvent* TVSTEditorLink::ChangeEvent() const {
  if (auto* e = dynamic_cast<TCustomEdit*>(FEdit)) return &e->OnChange;
  if (auto* c = dynamic_cast<TCustomComboBox*>(FEdit)) return &c->OnChange;
  if (auto* d = dynamic_cast<TDateTimePicker*>(FEdit)) return &d->OnChange;
  return nullptr;
}

// Runs from EndEdit or CancelEdit and again from the destructor. FEventsTaken lets only the first
// call through; a second would put the emptied saved handlers over the control's own.
void TVSTEditorLink::ReleaseEvents() {
  if (!FEventsTaken || FEdit == nullptr) return;
  FEventsTaken = false;
  if (TNotifyEvent* change = ChangeEvent()) *change = std::move(FSavedChange);
  FEdit->OnKeyDown = std::move(FSavedKeyDown);
  FSavedChange = nullptr;
  FSavedKeyDown = nullptr;
}

// FHooked guards against saving twice: a second pass would store the link's own closure as the
// saved procedure, and EditWndProc would then call itself without end.
void TVSTEditorLink::Hook() {
  if (FHooked || FEdit == nullptr) return;
  FSavedWndProc = FEdit->WindowProc;
  FEdit->WindowProc = [this](TMessage& M) { EditWndProc(M); };
  FHooked = true;
}

void TVSTEditorLink::Unhook() {
  if (!FHooked || FEdit == nullptr) return;
  FHooked = false;
  FEdit->WindowProc = std::move(FSavedWndProc);
  FSavedWndProc = nullptr;
}

bool TVSTEditorLink::Busy() const {
  switch (FKind) {
    case ekButtonEdit: {
      auto* b = dynamic_cast<TMFButtonEdit*>(FEdit);
      return b != nullptr && b->InButtonClick();
    }
    case ekComboEdit: {
      auto* c = dynamic_cast<TMFComboEdit*>(FEdit);
      return c != nullptr && c->DroppedDown();
    }
    case ekNumEdit: {
      auto* n = dynamic_cast<TMFNumEdit*>(FEdit);
      return n != nullptr && n->DroppedDown();
    }
    case ekDateTimeEdit: {
      auto* d = dynamic_cast<TMFDateTimeEdit*>(FEdit);
      return d != nullptr && d->DroppedDown();
    }
    default: return false;
  }
}

bool TVSTEditorLink::PrepareEdit(TBaseVirtualTree* Tree, TVirtualNode* Node, TColumnIndex Column) {
  if (FStopping) return false;
  FTree = dynamic_cast<TVirtualStringTree*>(Tree);
  FNode = Node;
  FColumn = Column;
  if (FTree == nullptr || FOwner == nullptr) return false;
  TWinControl* edit = FOwner->EditorOfKind(FKind);
  if (edit == nullptr) return false;
  FEdit = edit;
  // Hidden before the parent changes, so that the control is not seen in the tree until BeginEdit
  // shows it.
  FEdit->Hide();
  FEdit->SetParent(FTree);
  // Events are taken once per link; preparing again would save the link's own handlers as if they
  // were the control's.
  if (!FEventsTaken) {
    FEventsTaken = true;
    if (TNotifyEvent* change = ChangeEvent()) {
      FSavedChange = *change;
      *change = [this](TObject*) { FChanged = true; };
    }
    FSavedKeyDown = FEdit->OnKeyDown;
    FEdit->OnKeyDown = [this](TObject*, Word& Key, TShiftState Shift) { EditKeyDown(Key, Shift); };
  }
  return true;
}

bool TVSTEditorLink::BeginEdit() {
  if (FStopping || FEdit == nullptr) return false;
  FEdit->Show();
  FEdit->BringToFront();
  // Focus is set before the hook goes in, so the messages of this focus change still run through
  // the control's own procedure.
  if (FEdit->CanFocus()) FEdit->SetFocus();
  Hook();
  return true;
}

WideString TVSTEditorLink::CellText() const {
  switch (FKind) {
    case ekEdit:
    case ekButtonEdit: return FEdit->Text();
    case ekComboEdit: return FEdit->Text();
    // The number goes through Value, so the cell gets its standard form and not the typed
    // characters: a value of 1.50 is written as 1.5.
    case ekNumEdit: return UTF8Decode(FloatToStr(static_cast<TMFNumEdit*>(FEdit)->Value()));
    default: return WideString();
  }
}

bool TVSTEditorLink::EndEdit() {
  if (FStopping || FEdit == nullptr) return false;
  // Raised before anything else because hiding the control or calling the tree's EndEditNode can
  // lead back here, and that second call has to return at once.
  FStopping = true;
  Unhook();
  if (FChanged) {
    bool write = true;
    WideString text;
    if (FKind == ekDateTimeEdit) {
      auto* d = static_cast<TMFDateTimeEdit*>(FEdit);
      if (d->Kind() == dtkDate)
        text = UTF8Decode(FormatDateTime(FormatSettings.ShortDateFormat, d->Date()));
      else if (d->Kind() == dtkTime)
        text = UTF8Decode(FormatDateTime(FormatSettings.LongTimeFormat, d->Time()));
      else
        write = false;
    } else {
      text = CellText();
    }
    // The text is written while the edit is still open in the tree, ahead of EndEditNode below.
    if (write) FTree->SetText(FNode, FColumn, text);
    FChanged = false;
  }
  ReleaseEvents();
  FEdit->Hide();
  // The tree may drop its link inside EndEditNode and so destroy this object; after that call only
  // the local pointer is used.
  TVirtualStringTree* tree = FTree;
  tree->EndEditNode();
  if (tree->CanFocus()) tree->SetFocus();
  return true;
}

// Takes the same steps as EndEdit in the same order, but leaves out the write, whatever FChanged
// says.
bool TVSTEditorLink::CancelEdit() {
  if (FStopping || FEdit == nullptr) return false;
  FStopping = true;
  Unhook();
  ReleaseEvents();
  FEdit->Hide();
  TVirtualStringTree* tree = FTree;
  tree->CancelEditNode();
  if (tree->CanFocus()) tree->SetFocus();
  return true;
}

TRect TVSTEditorLink::GetBounds() { return FEdit != nullptr ? FEdit->BoundsRect() : TRect{}; }

void TVSTEditorLink::ProcessMessage(TMessage& Message) {
  if (FStopping || FEdit == nullptr) return;
  // Goes through the control's current procedure, so once hooked the message passes EditWndProc
  // too.
  FEdit->WindowProc(Message);
}

void TVSTEditorLink::SetBounds(TRect R) {
  if (FStopping || FEdit == nullptr || FTree == nullptr) return;
  // The whole column as the header has it, scrolled with the nodes.
  const TRect cell = FTree->GetDisplayRect(FNode, FColumn, false);
  // With header columns the sides come from the cell: a cell from 100 to 180 and an R from 104 to
  // 150 give left 100 and width 80. Without columns R's own sides are used.
  const Integer left = FTree->Header()->Columns()->Count() > 0 ? cell.Left : R.Left;
  const Integer right = FTree->Header()->Columns()->Count() > 0 ? cell.Right : R.Right;
  FEdit->SetBounds(left, R.Top, right - left, R.Bottom - R.Top);
}

void TVSTEditorLink::EditWndProc(TMessage& Message) {
  if (Message.Msg == WM_KILLFOCUS) {
    // Not passed on: it ends the edit, unless the editor is busy with a
    // pop-up of its own. The link may be gone once the tree has ended.
    if (!FStopping && !Busy()) {
      TVirtualStringTree* tree = FTree;
      tree->EndEditNode();
    }
    return;
  }
  // A copy: the link may be dropped while the editor handles the message.
  const std::function<void(TMessage&)> proc = FSavedWndProc;
  if (proc) proc(Message);
}

void TVSTEditorLink::EditKeyDown(Word& Key, TShiftState Shift) {
  // Combinations with Shift, Ctrl or Alt stay with the control, for selecting text and the like.
  if (Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt)) return;
  if (Key != VK_RETURN && Key != VK_ESCAPE && Key != VK_UP && Key != VK_DOWN) return;
  // While a pop-up is open the key is left as it is, so that it can work the pop-up instead of
  // ending the edit.
  if (FStopping || Busy()) return;
  // From here on only locals: ending the edit may drop this link.
  const Word key = Key;
  // Zero marks the key as used up, so the control does not act on it as well.
  Key = 0;
  TVirtualStringTree* tree = FTree;
  if (key == VK_ESCAPE) {
    tree->CancelEditNode();
    return;
  }
  tree->EndEditNode();
  TVirtualNode* focused = tree->FocusedNode();
  TVirtualNode* next = nullptr;
  // Return moves on like the down arrow. Past either end of the list next is null: the tree is
  // left without a focused node and no new edit starts.
  if (focused != nullptr) next = key == VK_UP ? tree->GetPreviousVisible(focused) : tree->GetNextVisible(focused);
  tree->SetFocusedNode(next);
  if (next == nullptr) return;
  tree->SetSelected(next, true);
  tree->EditNode(next, tree->FocusedColumn());
}
