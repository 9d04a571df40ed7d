/*
 * Edits one lookup table of categories or types in memory and writes it back in one go.
 * ShowCategoriesEditorFor checks the table name, gives the form its table and mode, loads the
 * entries and runs the window modally. Loading turns each row into a tree node with its own
 * TCategoryNodeData; adding, renaming, moving, recolouring and deleting change just the nodes and
 * their records. SaveCategories then walks the tree and turns node order, visibility and id into
 * appended, edited and deleted rows, so Cancel leaves the database as it was. TableToEdit has to
 * be set before loading, because the editing commands return early without it.
 */
#include "tools/dialogs/uGenericCategoriesForm.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "controls/PlixPngImageList.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

// Names stay wide text: the 8-bit round trip lost every character outside
// the code page.
struct TCategoryNodeData : TVTNodeRecord {
  // Stays -1 until the entry has a row; SaveCategories appends such entries and looks up those
  // with an id above 0.
  Integer id = -1;
  WideString name;
  // This and showOnHomePage have no editing command here. They are carried from load to save so
  // that writing the row back keeps its values.
  Integer imageIndex = -1;
  Integer showOnHomePage = 0;
  Integer color = 0xFFFFFF;
};

namespace {

// The lookup tables the editor serves; the load query names one of these,
// never outside text.
const char* const CategoryTables[] = {"AppCategories",       "AppTypes",          "TaskCategories",
                                      "TaskTypes",           "PlannerCategories", "FinanceTransCategories",
                                      "FinanceTransTypes",   "ResourceCategories", "ResourceTypes"};

// LoadCategories joins the table name into its SQL text, where a name cannot be a bound parameter,
// so this exact match is what limits the text that can get there.
bool IsCategoryTable(const AnsiString& Name) {
  return std::any_of(std::begin(CategoryTables), std::end(CategoryTables),
                     [&](const char* Table) { return Name == Table; });
}

// Rights bytes of the sign-in record: add, change, delete lookup entries.
constexpr std::size_t CategoryRightAdd = 67, CategoryRightChange = 68, CategoryRightDelete = 69;

}  // namespace

TGenericCategoriesForm::TGenericCategoriesForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("GenericCategoriesForm");
  SetCaption(u"Types and Categories");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(325);
  SetClientHeight(396);
  BuildControls();
  Loaded();
}

TGenericCategoriesForm::~TGenericCategoriesForm() = default;

// The tree callbacks set here read the node records at paint time, so after a record changes an
// Invalidate is enough to show it. A null dm is allowed: the tree then has no images and the
// helper panel is shown.
void TGenericCategoriesForm::BuildControls() {
  HdrHlpPanel = Place<TPanel>(this, this, 0, 0, 325, 70);
  HdrHlpPanel->SetName("HdrHlpPanel");
  HdrHlpPanel->SetBevelOuter(bvNone);
  HdrHlpPanel->SetCaption(WideString());
  const TColor window = ColorToRGB(ThemeWindow);
  // Clamped at 0 because a dark theme may have channels below 16: 255 becomes 239, while 10
  // becomes 0 and not -6.
  auto darker = [](Integer Channel) { return std::max(0, Channel - 16); };
  HdrHlpPanel->SetColor(RGB(darker(GetRValue(window)), darker(GetGValue(window)), darker(GetBValue(window))));
  HdrHlpPanel->SetVisible(dm == nullptr || !dm->Settings.HideHelperPanels);
  lblTitle = Place<TLabel>(HdrHlpPanel, this, 10, 8, 300, 16);
  lblTitle->SetCaption(u"Types and Categories");
  lblTitle->Font()->SetStyle({fsBold});
  // Its three lines need 42 pixels; the panel's 70 hold them under the title.
  lblExplanation = Place<TLabel>(HdrHlpPanel, this, 10, 24, 305, 44);
  lblExplanation->SetAutoSize(false);
  lblExplanation->SetWordWrap(true);
  lblExplanation->SetCaption(
      u"Types and Categories are used to identify and classify. eg: You may add a type or category for "
      u"\"general business\"");

  vstFlags = Place<TVirtualStringTree>(this, this, 8, 78, 210, 270);
  vstFlags->SetName("vstFlags");
  vstFlags->SetColor(ThemeWindow);
  vstFlags->SetEditable(true);
  vstFlags->Header()->Columns()->Add()->SetText(u"Name");
  vstFlags->Header()->Columns()->Items(0)->SetWidth(190);
  if (dm != nullptr) vstFlags->SetImages(dm->ImageListFlagMarkers);
  vstFlags->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, TVSTTextType, WideString& Text) {
    if (const TCategoryNodeData* d = Data(Node)) Text = d->name;
  };
  // In colour mode each entry takes image 0, whatever its own index, because OnAfterCellPaint
  // draws the colour swatch over that place.
  vstFlags->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex,
                                     bool&, Integer& Index) {
    const TCategoryNodeData* d = Data(Node);
    if (d == nullptr || (Kind != ikNormal && Kind != ikSelected)) return;
    Index = ColorMode ? 0 : d->imageIndex;
  };
  vstFlags->OnBeforeCellPaint = [](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                                       TVTCellPaintMode, const TRect& Cell, TRect&) {
    const TColor window = ColorToRGB(ThemeWindow);
    TColor back = window;
    // Odd rows are up to 8 levels darker than the window colour, which gives the list its stripes.
    // The row's index among its siblings decides, so stripes follow the position and not the
    // entry.
    if (Node->Index() % 2 == 1)
      back = RGB(std::max(0, GetRValue(window) - 8), std::max(0, GetGValue(window) - 8),
                 std::max(0, GetBValue(window) - 8));
    Canvas->Brush()->SetColor(back);
    Canvas->FillRect(Cell);
    (void)Sender;
  };
  vstFlags->OnAfterCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                                      const TRect& Cell) {
    const TCategoryNodeData* d = Data(Node);
    if (!ColorMode || d == nullptr) return;
    // The swatch over the image: 20 pixels wide, inset by one, framed.
    const TRect box(Cell.Left + 1, Cell.Top + 1, Cell.Left + 21, Cell.Bottom - 1);
    Canvas->Brush()->SetColor(static_cast<TColor>(d->color));
    Canvas->Pen()->SetColor(clBtnShadow);
    Canvas->Pen()->SetWidth(1);
    Canvas->Rectangle(box.Left, box.Top, box.Right, box.Bottom);
  };
  // An edited name goes into the record only; the table sees it when SaveCategories runs.
  vstFlags->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, const WideString& Text) {
    if (TCategoryNodeData* d = Data(Node)) d->name = Text;
  };
  vstFlags->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { FocusChanged(); };

  auto button = [this](const char* Name, const WideString& Caption, Integer Top, std::function<void()> Run) {
    auto* b = Place<TButton>(this, this, 226, Top, 90, 25);
    b->SetName(Name);
    b->SetCaption(Caption);
    b->OnClick = [Run = std::move(Run)](TObject*) { Run(); };
    return b;
  };
  btnAdd = button("btnAdd", u"&Add", 78, [this] { AddEntry(); });
  btnRename = button("btnRename", u"&Rename", 108, [this] { RenameEntry(); });
  btnDelete = button("btnDelete", u"&Delete", 138, [this] { DeleteEntry(); });
  btnIcon = button("btnIcon", u"&Icon", 168, [this] { ChangeColor(); });
  btnUp = button("btnUp", u"&Up", 210, [this] { MoveEntry(true); });
  btnDown = button("btnDown", u"D&own", 240, [this] { MoveEntry(false); });
  btnHelp = Place<TButton>(this, this, 8, 362, 80, 25);
  btnHelp->SetName("btnHelp");
  btnHelp->SetCaption(u"&Help");
  btnHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic(AnsiString());
  };
  btnSave = Place<TButton>(this, this, 150, 362, 80, 25);
  btnSave->SetName("btnSave");
  btnSave->SetCaption(u"&Save");
  btnSave->OnClick = [this](TObject*) { SaveCategories(); };
  btnCancel = Place<TButton>(this, this, 236, 362, 80, 25);
  btnCancel->SetName("btnCancel");
  btnCancel->SetCaption(u"&Cancel");
  // Escape works like a click here. The mrCancel result ends the modal loop without a save, and
  // ShowCategoriesEditorFor then returns 0.
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
}

// Null for a null node, so callers can pass FocusedNode() straight in and test the result once.
// The pointer belongs to the node: do not delete it or keep it past a Clear.
TCategoryNodeData* TGenericCategoriesForm::Data(TVirtualNode* Node) const {
  return Node != nullptr ? vstFlags->GetNodeRecord<TCategoryNodeData>(Node) : nullptr;
}

WideString TGenericCategoriesForm::EntryName(TVirtualNode* Node) const {
  const TCategoryNodeData* d = Data(Node);
  return d != nullptr ? d->name : WideString();
}

Integer TGenericCategoriesForm::EntryColor(TVirtualNode* Node) const {
  const TCategoryNodeData* d = Data(Node);
  return d != nullptr ? d->color : 0;
}

// Gives 0 for a missing node or record, which differs from the -1 of an entry added but not yet
// saved.
Integer TGenericCategoriesForm::EntryId(TVirtualNode* Node) const {
  const TCategoryNodeData* d = Data(Node);
  return d != nullptr ? d->id : 0;
}

// Replaces the tree's content with the table's rows in Position order, then shows the buttons the
// signed-in user has rights to. It reads through its own query and leaves TableToEdit's cursor
// alone. With no table, no data module or an unlisted table name it returns before touching the
// tree.
void TGenericCategoriesForm::LoadCategories() {
  if (TableToEdit == nullptr || dm == nullptr) return;
  const AnsiString table = TableToEdit->GetTableName();
  if (!IsCategoryTable(table)) return;
  vstFlags->BeginUpdate();
  vstFlags->Clear();
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(UTF8Decode("SELECT id,Name,ImageIndex,ShowOnHomePage,Color FROM " + table +
                                    " ORDER BY Position;"));
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    auto d = std::make_unique<TCategoryNodeData>();
    d->id = query.GetInteger("id");
    d->name = query.GetWideString("Name");
    d->imageIndex = query.GetInteger("ImageIndex");
    d->showOnHomePage = query.GetInteger("ShowOnHomePage");
    d->color = query.GetInteger("Color");
    // The node is created first and then takes over the record through the moved pointer.
    vstFlags->SetNodeRecord(vstFlags->AddChild(nullptr), std::move(d));
  }
  query.Close();
  vstFlags->EndUpdate();
  // Focusing the first entry gives Rename, Delete and the move buttons something to act on at
  // once; an empty list skips this.
  if (TVirtualNode* first = vstFlags->GetFirst()) {
    vstFlags->SetFocusedNode(first);
    vstFlags->SetSelected(first, true);
  }
  // Rights decide visibility, while FocusChanged decides what is enabled. Rename, Up, Down and the
  // icon button share the change right, and Save appears as soon as one of the three rights is
  // held.
  const TSignInState& user = dm->SignInState();
  const bool add = user.UserRights[CategoryRightAdd] != 0, change = user.UserRights[CategoryRightChange] != 0,
             remove = user.UserRights[CategoryRightDelete] != 0;
  btnAdd->SetVisible(add);
  for (TButton* b : {btnRename, btnUp, btnDown, btnIcon}) b->SetVisible(change);
  btnDelete->SetVisible(remove);
  btnSave->SetVisible(add || change || remove);
  // Called directly as well, because an empty list sets no focus above and its entry buttons must
  // still be disabled.
  FocusChanged();
}

void TGenericCategoriesForm::FocusChanged() {
  if (TableToEdit == nullptr) return;
  btnAdd->SetEnabled(true);
  const bool focused = vstFlags->FocusedNode() != nullptr;
  for (TButton* b : {btnRename, btnDelete, btnIcon, btnUp, btnDown}) b->SetEnabled(focused);
}

// Adds an entry at the end of the list and opens its name for editing. The record must be attached
// before EditNode, since the tree gets a node's text from it.
void TGenericCategoriesForm::AddEntry() {
  if (TableToEdit == nullptr) return;
  TVirtualNode* node = vstFlags->AddChild(nullptr);
  auto d = std::make_unique<TCategoryNodeData>();
  // The new node is already counted: with three nodes in the tree the name is "Item 4". Entries
  // hidden by DeleteEntry are still nodes of the tree.
  d->name = u"Item " + UTF8Decode(std::to_string(vstFlags->RootNodeCount()));
  vstFlags->SetNodeRecord(node, std::move(d));
  vstFlags->ScrollIntoView(node, true);
  vstFlags->ClearSelection();
  vstFlags->SetSelected(node, true);
  vstFlags->SetFocusedNode(node);
  vstFlags->EditNode(node, 0);
}

void TGenericCategoriesForm::RenameEntry() {
  if (TableToEdit == nullptr) return;
  if (TVirtualNode* node = vstFlags->FocusedNode()) vstFlags->EditNode(node, 0);
}

// Marks the focused entry as deleted, after a question, by hiding its node. The node has to stay
// in the tree, because SaveCategories needs its id to find the row to delete.
void TGenericCategoriesForm::DeleteEntry() {
  if (TableToEdit == nullptr) return;
  TVirtualNode* node = vstFlags->FocusedNode();
  if (node == nullptr) return;
  if (AskQuestion(mkWarning,
                  u"Are you sure you want to delete this item? Any database items that are flagged with this item "
                  u"will be incorrectly marked.",
                  AnsiString(), u"&Delete ", u"Do &Not Delete") != mrYes)
    return;
  vstFlags->SetIsVisible(node, false);
}

void TGenericCategoriesForm::MoveEntry(bool Up) {
  if (TableToEdit == nullptr) return;
  TVirtualNode* node = vstFlags->FocusedNode();
  if (node == nullptr) return;
  // Only the node moves; no position is stored in the record, as SaveCategories numbers the rows
  // from the tree order.
  MoveTreeNode(vstFlags, node, Up);
  vstFlags->ScrollIntoView(node, true);
  vstFlags->Invalidate();
}

// Works in colour mode only. The chosen colour goes into the focused entry's record, and
// cancelling the dialog leaves it unchanged.
void TGenericCategoriesForm::ChangeColor() {
  if (TableToEdit == nullptr || !ColorMode || dm == nullptr) return;
  TCategoryNodeData* d = Data(vstFlags->FocusedNode());
  if (d == nullptr) return;
  TColorDialog* dialog = dm->cd;
  // Declared outside the if so that a dialog created here lives until its colour has been read;
  // the data module's shared dialog is used when there is one.
  std::unique_ptr<TColorDialog> own;
  if (dialog == nullptr) {
    own = std::make_unique<TColorDialog>(nullptr);
    dialog = own.get();
  }
  dialog->SetColor(static_cast<TColor>(d->color));
  if (!dialog->Execute()) return;
  d->color = static_cast<Integer>(dialog->Color());
  vstFlags->Invalidate();
}

// Returns false, with the window still open, when there is no table or it is not active. Otherwise
// each node becomes at most one delete, edit or append, and the window closes after the
// transaction has gone through.
bool TGenericCategoriesForm::SaveCategories() {
  if (TableToEdit == nullptr || !TableToEdit->GetActive()) return false;
  TPlixDBTable& table = *TableToEdit;
  // The whole list lands or none of it: a write that fails leaves the rows as
  // they were and the window open with the user's changes.
  RunInOneTransaction(dm->VxOrg(), [&] {
    Integer position = 0;
    // The walk must include hidden nodes, as they stand for deletions. The increment sits in the
    // loop header, so skipped nodes use up a number too: with the second of three entries hidden,
    // the others get positions 0 and 2. The gap does no harm, because loading only sorts by
    // Position.
    for (TVirtualNode* n = vstFlags->GetFirst(); n != nullptr; n = vstFlags->GetNext(n), ++position) {
      const TCategoryNodeData* d = Data(n);
      if (d == nullptr) continue;
      const bool visible = vstFlags->IsVisible(n);
      if (d->id > 0) {
        if (!visible) {
          table.LocateAndDelete("id", Variant(d->id), {});
          continue;
        }
        if (!table.Locate("id", Variant(d->id), {})) continue;  // gone meanwhile
        table.Edit();
      } else {
        if (!visible) continue;  // added and deleted before saving
        table.Append();
      }
      // Both branches above have put the table into edit or insert state, so one set of
      // assignments serves old and new rows until Post.
      table.SetWideString("Name", d->name);
      table.SetInteger("Position", position);
      table.SetInteger("ShowOnHomePage", d->showOnHomePage);
      table.SetInteger("ImageIndex", d->imageIndex);
      table.SetInteger("Color", d->color);
      table.Post();
    }
  });
  // Reached only when the transaction did not throw, so mrOk means that the rows were written.
  SetModalResult(mrOk);
  return true;
}

// Returns 0 without opening a window when there is no data module or the table is not a listed
// one. A 1 tells the caller that the entries were saved and that lists built from them may need
// reloading.
Integer ShowCategoriesEditorFor(const AnsiString& TableName, const WideString& Title, bool UseColor, bool UseIcon) {
  (void)UseIcon;
  if (dm == nullptr || !IsCategoryTable(TableName)) return 0;
  auto form = std::make_unique<TGenericCategoriesForm>(Application);
  form->SetCaption(u"Vellumix - " + Title);
  // The form borrows the data module's table and does not own it. The table and ColorMode are set
  // before LoadCategories, which returns at once without a table.
  form->TableToEdit = &dm->Table(TableName);
  form->ColorMode = UseColor;
  form->btnIcon->SetCaption(UseColor ? u"Change Co&lor" : u"&Icon");
  form->btnIcon->SetHint(UseColor ? u"Change Color" : u"Change Icon");
  form->LoadCategories();
  return form->ShowModal() == mrOk ? 1 : 0;
}
