/*
 * Edits one row of the Resources table, a person, a product or a service, in a window with a
 * header, a picture box and eight pages that a navigator tree switches. OpenResourceEditor creates
 * the window and either loads the row or sets up a blank one; Save checks the input, writes the
 * row between Append or Edit and Post, and then brings lists, search text and calendar up to date.
 * Edits set Modified, which the close query asks about, while Loading, FHoursGuard and
 * FFiguresGuard mark values set by code so they don't count as typing. Sign-in data is loaded and
 * written for an administrator only.
 */
#include "sections/records/uResourceItemEditor2Form.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <filesystem>

#include "controls/MFDateEdits.h"
#include "controls/MFEdit.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolPalette.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/rtl/Streams.h"
#include "platform/win/FileStream.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Guids.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/uResourcesForm.h"
#include "shell/ItemEditorWindows.h"

// Null while there is no calendar view. UpdateCalendarInPlace then still updates the cached
// scheduler resources and leaves out the view's own refresh.
TResourceCalendarView* ResourceCalendarView = nullptr;

namespace {

// Names the settings section that LoadWindowSettings and SaveWindowSettings share. Both must use
// the same text, or a saved position is not found again.
constexpr const char* ResourceEditorSettingsSection = "ResourceItemDetails";
// The name under which the notes pane's layout is loaded at the end of the constructor and saved
// when the window may close.
constexpr const char16_t* CommentsLayout = u"ResourceItemComments";
// Stands for "no list colour of its own". It is not a colour to paint with: ShowListColor hides
// the bar while ListColor holds it. A stored flag5 of 0 is read as this value too, so both mean
// the automatic colour.
constexpr Integer NoColor = 536870911;
// The first two tell ChooseFolder which folder tree and folder type to offer for a resource.
// ResourceItemType is the kind a pending link gets as its target.
constexpr Integer ResourcesTopType = 1500, ResourcesFolderType = 1501, ResourceItemType = 71000;
constexpr Integer LinkTarget = 1001;
// These short names build both column names and control names, as in "Mon" + "_IsWorkDay". Index 0
// must stay Monday, because the All Same logic copies from index 0 to 1..6.
const char* const DayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char16_t* const DayCaptions[7] = {u"Monday", u"Tuesday", u"Wednesday", u"Thursday",
                                        u"Friday", u"Saturday", u"Sunday"};
// Index i ties a column to Measures[i], MeasureUnits[i] and UnitButtons[i]. The unit column is the
// same name with "Desc" added, so index 1 reads "ProdSize" for the figure and "ProdSizeDesc" for
// its unit.
const char* const MeasureColumns[4] = {"ProdLength", "ProdSize", "ProdWidth", "ProdHeight"};
// The position gives the meaning, as Figures reads it: 0 net price, 1 tax rate, 2 tax value, 3
// gross price, 4 gross profit. Reordering the list would put figures into the wrong columns.
const char* const CustomValueColumns[5] = {"Customvalue1", "Customvalue2", "Customvalue3", "Customvalue4",
                                           "Customvalue5"};
// Runs parallel to Costs. Entries 0 to 3 are the totals of the four location rows, 4 to 7 are
// typed costs, 8 is the total cost and 9 the profit margin, whose box sits in the Price group
// instead of Costs.
const char* const CostColumns[10] = {"CostStorage",    "CostProduction", "CostAdvertising",    "CostDispatch",
                                     "CostComponents", "CostOther1",     "CostOther2",         "GrossPurchasePrice",
                                     "TotalPurchaseCost", "ProfitMarginPercentage"};
// Same order as StockLevels. These columns hold whole numbers, so they go through IntegerOf and
// not NumberOf.
const char* const StockColumns[5] = {"InStock", "ReorderLevel", "MinimumLevel", "MaximumLevel", "AllocatedStock"};
// Row and cost names join into column names: "Storage" + "SalesCost" is the figure in row 0,
// column 0, and "Storage" + "Location" is the department chosen for that row.
const char* const LocationRows[4] = {"Storage", "Production", "Advertising", "Dispatch"};
const char* const LocationCostNames[4] = {"SalesCost", "ReplacementCost", "FreeCost", "SpecialCost"};
const char16_t* const LocationRowCaptions[4] = {u"Storage", u"Production", u"Advertising", u"Dispatch"};

// Menus and buttons take a single ampersand as the mark of a shortcut letter, so names from the
// database are doubled before they become captions: "R&D" turns into "R&&D" and shows as typed.
WideString Doubled(const WideString& Text) { return StringReplace(Text, u"&", u"&&", rfReplaceAll); }

// Puts the time before the date: the lead text, a blank, the time, a comma and the long date.
WideString StampText(const char16_t* Lead, TDateTime When) {
  return WideString(Lead) + u" " + AnsiToWide(FormatDateTime("t", When)) + u", " +
         AnsiToWide(FormatDateTime("dddddd", When));
}

// Day numbers up to and including 1 count as "no date" and are stored as 0. So 0.5 and 1 both
// become 0, while 45000.25 passes with its time of day. LoadResource uses the same limit for the
// creation stamp.
TDateTime DateOf(TDateTime Value) { return Value > 1 ? Value : 0; }

// The label belongs to Owner, which frees it, so callers keep the pointer only when they change
// the label later. The default width of 110 fills the space left of the fields that start at 110.
TLabel* NewLabel(TComponent* Owner, TWinControl* Parent, Integer X, Integer Y, const WideString& Caption,
                 Integer W = 110) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  label->SetBounds(X, Y, W, 17);
  label->SetCaption(Caption);
  return label;
}

// Makes an edit box of the wanted class; date and time boxes use the same helper through the
// template argument. A MaxLength of 0 sets no limit at all, which the numeric boxes rely on.
template <class TEditClass = TMFEdit>
TEditClass* NewEdit(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                    Integer MaxLength = 0) {
  auto* edit = new TEditClass(Owner);
  edit->SetName(Name);
  edit->SetParent(Parent);
  edit->SetBounds(X, Y, W, 22);
  if (MaxLength > 0) edit->SetMaxLength(MaxLength);
  return edit;
}

// A hint is switched on only when one is given, so a button without a hint doesn't show an empty
// one. The height of 24 suits a text row; the kind button passes 86 to span the header.
TButton* NewButton(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                   const WideString& Caption, const WideString& Hint = WideString(), Integer H = 24) {
  auto* button = new TButton(Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetBounds(X, Y, W, H);
  button->SetCaption(Caption);
  if (!Hint.empty()) {
    button->SetHint(Hint);
    button->SetShowHint(true);
  }
  return button;
}

// The rectangle gives edges, not a size: TRect{176, 108, 760, 508} makes a panel 584 wide and 400
// high. The caption is emptied after the name is set, so that a name taken over as caption would
// not show.
TPanel* NewPanel(TComponent* Owner, TWinControl* Parent, const char* Name, const TRect& R) {
  auto* panel = new TPanel(Owner);
  panel->SetName(Name);
  panel->SetParent(Parent);
  panel->SetBevelOuter(bvNone);
  panel->SetCaption(WideString());
  panel->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
  return panel;
}

TGroupBox* NewGroup(TComponent* Owner, TWinControl* Parent, const char* Name, const TRect& R,
                    const WideString& Caption) {
  auto* group = new TGroupBox(Owner);
  group->SetName(Name);
  group->SetParent(Parent);
  group->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
  group->SetCaption(Caption);
  return group;
}

// Passing no handler makes an entry that just closes the menu, as "Cancel" does. A caption of "-"
// gives a separator line, the usual VCL convention.
TMenuItem* AddItem(TPopupMenu* Menu, const WideString& Caption, TNotifyEvent OnClick = nullptr) {
  auto* item = new TMenuItem(Menu);
  item->SetCaption(Caption);
  item->OnClick = std::move(OnClick);
  Menu->Items()->Add(item);
  return item;
}

// An entry of a picker menu; the menu frees it when it is rebuilt.
TSpTBXItem* AddPick(TSpTBXPopupMenu* Menu, const WideString& Caption, std::function<void()> Click = {}) {
  auto* item = new TSpTBXItem(Menu);
  item->SetCaption(Caption);
  // The wrapper is attached only for a real function. Calling an empty std::function would throw,
  // and "Cancel" has none.
  if (Click) item->OnClick = [Click](TObject*) { Click(); };
  Menu->Items()->Add(item);
  return item;
}

void AddPickLine(TSpTBXPopupMenu* Menu) { Menu->Items()->Add(new TSpTBXSeparatorItem(Menu)); }

// A popup opens at screen coordinates, so the control's lower left corner is converted first.
void PopupBelow(TPopupMenu* Menu, TControl* Control) {
  const TPoint at = Control->ClientToScreen(TPoint{0, Control->Height()});
  Menu->Popup(at.X, at.Y);
}

// Uses the same number format that NumberOf parses, so a figure written into a box reads back.
WideString NumberText(Double Value) { return AnsiToWide(FloatToStr(Value)); }

// Empty or unreadable text counts as 0 and raises nothing. The figures are read while the user is
// still typing, so half-typed input has to give some number.
Double NumberOf(const TMFEdit* Edit) {
  Double value = 0;
  return TryStrToFloat(Trim(WideToAnsi(Edit->Text())), value) ? value : 0;
}

// Takes whole numbers only: " 12 " gives 12, while "2.5" or an empty box gives 0.
Integer IntegerOf(const TMFEdit* Edit) { return StrToIntDef(Trim(WideToAnsi(Edit->Text())), 0); }

// A figure written by a step; a field already showing the value keeps its
// text as typed.
void PutNumber(TMFEdit* Edit, Double Value) {
  // A typed "12.50" equals 12.5 and stays as it is, so the cursor isn't disturbed. An empty box
  // would also read as 0, hence the test for empty text first: a computed 0 must still appear
  // there.
  if (Edit->Text().empty() || NumberOf(Edit) != Value) Edit->SetText(NumberText(Value));
}

// A time the user finished typing: the hours, ":", two digits of minutes
// (and the AM/PM mark on the 12-hour clock). Half-typed text starts no pass,
// or the pass would move the field under the typing.
bool CompleteTime(const TMFTimeEdit* Edit) {
  // Example on the 24-hour clock: "9:30" has its colon at 1 and length 4, which is 1 + 3, so it is
  // complete. "9:3" has length 3 and is not. On the 12-hour clock "9:30" also waits until an M of
  // AM or PM appears.
  if (!Edit->IsValid()) return false;
  const WideString text = Trim(Edit->Text());
  const std::size_t colon = text.find(u':');
  if (colon == WideString::npos || colon == 0 || text.size() < colon + 3) return false;
  if (!std::iswdigit(text[colon + 1]) || !std::iswdigit(text[colon + 2])) return false;
  if (Edit->Use24Hour()) return text.size() == colon + 3;
  return text.find(u'M') != WideString::npos || text.find(u'm') != WideString::npos;
}

// Both picture dialogs start here. Until a picture has been opened it is the Data folder beside
// the program; the text is joined directly, so ProgramFolder has to end with a separator.
WideString PictureFolder(Tdm& D) {
  return D.Settings.LastOpenPicturePath.empty() ? UTF8Decode(D.Folders().ProgramFolder + "Data")
                                                : D.Settings.LastOpenPicturePath;
}

// The check boxes of the lists, drawn as state images: 0 unchecked, 1 checked.
std::unique_ptr<TImageList> MakeCheckImages() {
  // The order of adding is the index: the state image handlers return 1 for a ticked row and 0 for
  // an unticked one. The boxes contain no fuchsia pixel, so the mask colour leaves them fully
  // opaque.
  auto list = std::make_unique<TImageList>(nullptr);
  list->SetSize(13, 13);
  for (Integer checked = 0; checked < 2; ++checked) {
    TBitmap box;
    box.SetPixelFormat(pf24bit);
    box.SetSize(13, 13);
    TCanvas* c = box.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 13, 13});
    c->Pen()->SetColor(static_cast<TColor>(0x707070));
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(0, 0, 13, 13);
    // The second picture gets the tick on top of the same box: down from (3,6) to (5,9), then up
    // to (10,3).
    if (checked != 0) {
      c->Pen()->SetColor(static_cast<TColor>(0x202020));
      c->Pen()->SetWidth(2);
      c->MoveTo(3, 6);
      c->LineTo(5, 9);
      c->LineTo(10, 3);
    }
    list->AddMasked(&box, clFuchsia);
  }
  return list;
}

// A row record of the editor's lists.
class TRowRecord : public TVTNodeRecord {
public:
  // The tree node owns this record through SetNodeRecord, and RowOf hands out a pointer into it.
  // Such a pointer must not be kept once the node is deleted or the tree cleared.
  TResourceItemEditor2Form::TListRow Row;
};

// One icon of the resource icons: a figure for people in one of twenty
// colours, on three shapes.
void DrawUserIcon(TCanvas* C, Integer Shape, TColor Color) {
  // The fuchsia ground becomes transparent when the caller adds the bitmap with that mask colour.
  C->Brush()->SetColor(clFuchsia);
  C->FillRect(TRect{0, 0, 16, 16});
  C->Brush()->SetColor(Color);
  C->Pen()->SetColor(ShiftColor(Color, -60));
  switch (Shape) {
    case 0:
      C->Ellipse(5, 1, 11, 7);
      // The body reaches down to 20 in a bitmap 16 high, so the lower part is cut off and
      // shoulders remain.
      C->Ellipse(2, 8, 14, 20);
      break;
    case 1: C->Rectangle(2, 3, 14, 14); break;
    default:
      C->Ellipse(2, 2, 14, 14);
      C->Brush()->SetColor(clWhite);
      C->Ellipse(6, 6, 10, 10);
      break;
  }
}

}  // namespace

// Returns one icon list for all editors: it is looked up by name on the data module first and made
// there only when missing, so the data module owns it and it outlives the window. A list that was
// already there may hold another number of icons, which is why users compare an index with
// Count().
TCustomImageList* ResourceUserImages(Tdm& Dm) {
  if (auto* existing = dynamic_cast<TCustomImageList*>(Dm.FindComponent("ImageListUsers"))) return existing;
  auto* list = new TImageList(&Dm);
  list->SetName("ImageListUsers");
  list->SetSize(16, 16);
  static const TColor colors[20] = {0x3060C0, 0x30A040, 0xC06030, 0x9040A0, 0x20A0A0, 0xA0A020, 0x4040E0,
                                    0x808080, 0xE08040, 0x40C0E0, 0x6080A0, 0xA06080, 0x2080E0, 0x60C060,
                                    0xC04080, 0x8060E0, 0x40A080, 0xE0A040, 0x505050, 0xB0B0B0};
  // The index is shape * 20 + colour, so shape 1 with colour 3 is icon 23 and the last of the 60
  // is 59. Stored ImageIndex values depend on this order. Twenty colours also fill exactly one row
  // of the icon palette.
  for (Integer shape = 0; shape < 3; ++shape)
    for (TColor color : colors) {
      TBitmap icon;
      icon.SetPixelFormat(pf24bit);
      icon.SetSize(16, 16);
      DrawUserIcon(icon.Canvas(), shape, color);
      list->AddMasked(&icon, clFuchsia);
    }
  return list;
}

// ---- creation ---------------------------------------------------------------------------

TResourceItemEditor2Form::TResourceItemEditor2Form(TComponent* AOwner) : TResourceItemEditor2Form(AOwner, *dm) {}

// Builds all controls in code. The order counts: the pages exist before the Build methods that
// fill them, and BuildPickers comes after them since it attaches menus to buttons they made. No
// row is read here; that is left to LoadResource or InitNewResource.
TResourceItemEditor2Form::TResourceItemEditor2Form(TComponent* AOwner, Tdm& Dm)
    : TWinMagnetForm(AOwner), FDm(Dm), FCheckImages(MakeCheckImages()) {
  // Unnamed: any number of these windows are open under the application.
  SetCaption(u"Add/Edit Resource");
  SetPosition(poDesigned);
  SetLeft(57);
  SetTop(27);
  SetClientWidth(764);
  SetClientHeight(556);
  SetShowHint(true);
  Font()->SetName(u"Segoe UI");
  Font()->SetHeight(-15);
  const AnsiString data = FDm.Folders().DataFolder;
  DimensionNames = ResourceUnitNames(data);
  Departments = ResourceDepartmentNames(data);
  FSwatches = std::make_unique<TImageList>(nullptr);
  FSwatches->SetSize(16, 16);
  // The entry -1 is the end mark BuildFolderTree stops at, so the list starts out as "no folders".
  GrantedFolders.reserve(500);
  GrantedFolders.push_back(-1);
  // The header colour a new resource starts with. LoadResource replaces it with the stored one.
  TitleColor = ThemeBtnFace;

  BuildHeader();
  BuildImageBox();
  vstNav = new TVirtualStringTree(this);
  vstNav->SetName("vstNav");
  vstNav->SetParent(this);
  vstNav->SetBounds(6, 286, 164, 222);
  // The navigator rows carry a page code in Id. Selecting a row passes that code to ShowPage, so
  // the tree itself knows nothing of the page panels.
  vstNav->OnGetText = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, TVSTTextType,
                         WideString& Text) {
    if (TListRow* row = RowOf(static_cast<TVirtualStringTree*>(Sender), Node)) Text = row->Caption;
  };
  vstNav->OnChange = [this](TBaseVirtualTree*, TVirtualNode* Node) {
    if (TListRow* row = RowOf(vstNav, Node)) ShowPage(row->Id);
  };
  static const char* const pageNames[8] = {"tsDetails", "tsNotes",  "tsWorkTime",  "tsFurtherDetails",
                                           "tsPrices",  "tsLevels", "tsLocations", "tsPermissions"};
  // The panel at index i is the page with code i, the numbering ShowPage and the navigator use.
  // Only the details page starts out visible.
  for (Integer i = 0; i < 8; ++i) {
    Pages[i] = NewPanel(this, this, pageNames[i], TRect{176, 108, 760, 508});
    Pages[i]->SetVisible(i == 0);
  }
  BuildDetailsPage();
  NoteEdit = new TNoteEditForm(this);
  // The pane is a form of its own, which a program closing may free first.
  NoteEdit->FreeNotification(this);
  NoteEdit->DockInto(Pages[1]);
  NoteEdit->EditorMode = 0;
  NoteEdit->Show();
  BuildWorkTimePage();
  BuildOtherPages();
  BuildPermissionsPage();
  BuildBottom();
  BuildPickers();

  // Close() asks this query first; OnClose runs after it agrees.
  OnCloseQuery = [this](TObject*, bool& CanClose) { FormCloseQuery(CanClose); };
  OnClose = [this](TObject*, TCloseAction& Action) {
    // Hidden at once: a window still shown when the program quits would be
    // asked to close again.
    Hide();
    Action = caFree;
  };
  // Colours are put on in layers: the theme comes first, and after it the shade of the header and
  // the list colour bar, which the theme could otherwise paint over. Modified is cleared last,
  // since filling the window before it is shown is not an edit.
  OnShow = [this](TObject*) {
    labCreationTime->Font()->SetSize(8);
    labModTime->Font()->SetSize(8);
    for (TVirtualStringTree* tree : {vstPerms, vstFolders, vstCalendars}) tree->SetColor(ThemeWindow);
    FDm.ApplyThemeToForm(this);
    pnlHeader->SetColor(ShiftColor(ThemeBtnFace, -16));
    ShowListColor();
    DeriveAllSame();
    Modified = false;
  };
  pnlHeader->SetColor(ShiftColor(ThemeBtnFace, -16));
  LoadWindowSettings();
  // Reads back what FormCloseQuery saved under the same layout name. It needs the pane created and
  // docked above.
  NoteEdit->LoadLayout(CommentsLayout);
}

// The pane may already be gone when the program closes; Notification has then set the pointer to
// null. Otherwise the notification is withdrawn first, so that deleting the pane doesn't call back
// into a half-destroyed window.
TResourceItemEditor2Form::~TResourceItemEditor2Form() {
  if (NoteEdit != nullptr) {
    NoteEdit->RemoveFreeNotification(this);
    delete NoteEdit;
    NoteEdit = nullptr;
  }
}

// Forgets the notes pane when something else frees it. GetNotesXML, LoadNotes, FormCloseQuery and
// AfterSave all test for null because of this.
void TResourceItemEditor2Form::Notification(TComponent* AComponent, TOperation Operation) {
  TWinMagnetForm::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == NoteEdit) NoteEdit = nullptr;
}

void TResourceItemEditor2Form::CreateParams(TCreateParams& Params) {
  TWinMagnetForm::CreateParams(Params);
  // Its own taskbar button, over no other window of the program.
  Params.ExStyle |= WS_EX_APPWINDOW;
  // Windows keeps an owned window above its owner and hides it when the owner is minimised.
  // Without an owner neither happens to this one.
  Params.WndParent = 0;
}

// A minimised window is restored first, since raising it alone would leave it on the taskbar.
// CanFocus is asked because a VCL form raises an error when it is given the focus while hidden or
// disabled.
void TResourceItemEditor2Form::BringToFront() {
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
  Show();
  TWinMagnetForm::BringToFront();
  if (CanFocus()) SetFocus();
}

// Asks about the user who is signed in now, not about the resource being edited; the edited role
// comes from Role().
bool TResourceItemEditor2Form::IsAdministrator() const { return FDm.SignInState().IsAdministrator; }

// The choosers in the header are plain buttons that open a menu below themselves. The type and
// category buttons get their handlers only in BuildPickers, where their menus are made.
void TResourceItemEditor2Form::BuildHeader() {
  pnlHeader = NewPanel(this, this, "pnlHeader", TRect{0, 0, 764, 103});
  pnlHeader->SetAnchors({akLeft, akTop, akRight});
  smiResourceKind = NewButton(this, pnlHeader, "smiResourceKind", 8, 8, 96, u"Person/User", WideString(), 86);
  pmKind = new TPopupMenu(this);
  // The menu is filled at each click and then shown, so there is nothing to keep in step between
  // openings.
  smiResourceKind->OnClick = [this](TObject*) {
    smiResourceKindPopup();
    PopupBelow(pmKind, smiResourceKind);
  };
  NewLabel(this, pnlHeader, 112, 6, u"Reference");
  edSerialNum = NewEdit(this, pnlHeader, "edSerialNum", 112, 24, 150, 250);
  plixButton6 = NewButton(this, pnlHeader, "plixButton6", 264, 23, 24, u"#", u"Generate a New Reference Number");
  plixButton6->OnClick = [this](TObject*) { plixButton6Click(); };
  NewLabel(this, pnlHeader, 296, 6, u"Na&me");
  edName = NewEdit(this, pnlHeader, "edName", 296, 24, 300, 128);
  NewLabel(this, pnlHeader, 112, 52, u"Type");
  cbType = NewButton(this, pnlHeader, "cbType", 112, 70, 114, u"Choose Type");
  SpTBXItem2 = NewButton(this, pnlHeader, "SpTBXItem2", 228, 70, 24, u"...", u"Edit Types");
  NewLabel(this, pnlHeader, 258, 52, u"Category");
  cbClass = NewButton(this, pnlHeader, "cbClass", 258, 70, 114, u"Choose Category");
  SpTBXItem3 = NewButton(this, pnlHeader, "SpTBXItem3", 374, 70, 24, u"...", u"Edit Task Category Classes");
  // The list-colour button is as wide as "Automatic Color" needs in the
  // form's font; the folder and flag buttons make room for it.
  NewLabel(this, pnlHeader, 404, 52, u"List Color");
  cpColor = NewButton(this, pnlHeader, "cpColor", 404, 70, 104, u"Automatic Color");
  // The list colour shows as a bar under its button.
  pnlListColor = NewPanel(this, pnlHeader, "pnlListColor", TRect{404, 95, 508, 100});
  cpColor->OnClick = [this](TObject*) {
    Integer color = ListColor == NoColor ? static_cast<Integer>(clWhite) : ListColor;
    ChooseSwatchColor(nullptr, color);
    if (color != ListColor) {
      ListColor = color;
      ShowListColor();
      Modified = true;
    }
  };
  NewLabel(this, pnlHeader, 512, 52, u"Folder");
  eb_ItemFolder = NewButton(this, pnlHeader, "eb_ItemFolder", 512, 70, 114, u"Choose a folder");
  eb_ItemFolder->OnClick = [this](TObject*) { eb_ItemFolderClick(); };
  NewLabel(this, pnlHeader, 630, 52, u"Flag");
  TBXSubmenuItem31 = NewButton(this, pnlHeader, "TBXSubmenuItem31", 630, 70, 96, u"Not Flagged");
  pmFlag = new TPopupMenu(this);
  pmFlag->SetImages(FDm.ImageListFlagMarkers);
  TBXSubmenuItem31->OnClick = [this](TObject*) {
    BuildFlagMenu();
    PopupBelow(pmFlag, TBXSubmenuItem31);
  };
  SpTBXItem1 = NewButton(this, pnlHeader, "SpTBXItem1", 728, 70, 24, u"...", u"Edit Flag Markers");
  SpTBXItem1->OnClick = [this](TObject*) {
    // The marker list can be edited only while its table is open and the action exists. Setting
    // the same flag again afterwards reads its name anew, in case it was renamed meanwhile.
    if (!FDm.Table("FlagMarkers").GetActive() || FDm.actLaunchFlagMarkers == nullptr) return;
    FDm.actLaunchFlagMarkers->Execute();
    SetFlagMarker(FFlag);
  };
}

// Fills page 0. The handlers are attached at the end, after the controls have their starting
// values, so building the page doesn't mark the record as changed.
void TResourceItemEditor2Form::BuildDetailsPage() {
  TPanel* page = Pages[0];
  TGroupBox* info = NewGroup(this, page, "gbInformation", TRect{0, 0, 584, 150}, u" Information ");
  NewLabel(this, info, 8, 22, u"Short desc.");
  edDesc = NewEdit(this, info, "edDesc", 110, 20, 460, 250);
  NewLabel(this, info, 8, 48, u"Contact name");
  edContactName = NewEdit(this, info, "edContactName", 110, 46, 200, 128);
  NewLabel(this, info, 320, 48, u"Location", 60);
  edOtherref1 = NewEdit(this, info, "edOtherref1", 384, 46, 186, 128);
  NewLabel(this, info, 8, 74, u"EMail address");
  edMail = NewEdit(this, info, "edMail", 110, 72, 430, 128);
  btnLaunchMail = NewButton(this, info, "btnLaunchMail", 544, 71, 26, u"@", u"Compose New Message");
  NewLabel(this, info, 8, 100, u"URL");
  edURL = NewEdit(this, info, "edURL", 110, 98, 430, 250);
  btnLaunchURL = NewButton(this, info, "btnLaunchURL", 544, 97, 26, u">", u"Launch URL in browser");
  // The text is first offered to the program's own link handling and goes to the browser only if
  // that declines. Both click handlers hold a copy of this lambda, since they run long after this
  // method has returned.
  auto launch = [this](TMFEdit* Field) {
    const AnsiString text = UTF8Encode(Field->Text());
    if (text.empty()) return;
    if (!FDm.ExecuteLinkURL(text, LinkTarget)) FDm.OpenURLInBrowserWindow(text, LinkTarget);
  };
  btnLaunchMail->OnClick = [this, launch](TObject*) { launch(edMail); };
  btnLaunchURL->OnClick = [this, launch](TObject*) { launch(edURL); };

  TGroupBox* dates = NewGroup(this, page, "gbDates", TRect{0, 154, 584, 262}, u" Dates ");
  NewLabel(this, dates, 8, 22, u"Start Date");
  edStartDate = NewEdit<TMFNullDateEdit>(this, dates, "edStartDate", 110, 20, 120);
  NewLabel(this, dates, 240, 22, u"End Date", 80);
  edExpiresOn = NewEdit<TMFNullDateEdit>(this, dates, "edExpiresOn", 320, 20, 120);
  NewLabel(this, dates, 8, 48, u"End Reason");
  edExpiryReason = NewEdit(this, dates, "edExpiryReason", 110, 46, 330, 128);
  NewLabel(this, dates, 8, 74, u"Custom Date");
  edCustomDate1 = NewEdit<TMFNullDateEdit>(this, dates, "edCustomDate1", 110, 72, 120);
  NewLabel(this, dates, 240, 74, u"Last Check", 80);
  edLastCheck = NewEdit<TMFNullDateEdit>(this, dates, "edLastCheck", 320, 72, 120);
  lblLastVisit = NewLabel(this, dates, 448, 22, u"Last Visit", 60);
  edLastVisit = NewEdit<TMFNullDateEdit>(this, dates, "edLastVisit", 448, 40, 122);
  edLastVisit->SetShowsTime(true);

  gbDimensions = NewGroup(this, page, "gbDimensions", TRect{0, 266, 290, 396}, u" Dimensions/Particulars ");
  static const char* const measureNames[4] = {"edLength", "edWeight", "edWidth", "edHeight"};
  static const char* const unitNames[4] = {"edLengthDesc", "edWeightDesc", "edWidthDesc", "edHeightDesc"};
  static const char16_t* const measureCaptions[4] = {u"Length", u"Size/Weight", u"Width", u"Height"};
  // One pass makes a whole row: label, figure, unit and unit button, 26 apart, so row 2 has its
  // boxes at 20 + 52 = 72. The shared index later finds the columns and the unit menu's target.
  for (Integer i = 0; i < 4; ++i) {
    NewLabel(this, gbDimensions, 8, 22 + 26 * i, measureCaptions[i], 80);
    Measures[i] = NewEdit(this, gbDimensions, measureNames[i], 90, 20 + 26 * i, 80);
    MeasureUnits[i] = NewEdit(this, gbDimensions, unitNames[i], 176, 20 + 26 * i, 80, 128);
    static const char* const unitButtons[4] = {"smiLength", "smiWeight", "smiWidth", "smiHeight"};
    UnitButtons[i] = NewButton(this, gbDimensions, unitButtons[i], 258, 19 + 26 * i, 24, u"v", u"Units");
  }
  gbStatus = NewGroup(this, page, "gbStatus", TRect{296, 266, 584, 396}, u" Product/Service Status ");
  auto radio = [this](TWinControl* Parent, const char* Name, Integer Y, const WideString& Caption) {
    auto* r = new TRadioButton(this);
    r->SetName(Name);
    r->SetParent(Parent);
    r->SetBounds(12, Y, 260, 20);
    r->SetCaption(Caption);
    return r;
  };
  rbStatusForSale = radio(gbStatus, "rbStatusForSale", 24, u"Item is for sale");
  rbStatusPromotional = radio(gbStatus, "rbStatusPromotional", 50, u"Promotional Item");
  rbStatusInactive = radio(gbStatus, "rbStatusInactive", 76, u"Item is not for sale");
  // Checked before the click handlers are attached below, so the starting choice doesn't count as
  // an edit.
  rbStatusForSale->SetChecked(true);
  for (TRadioButton* r : {rbStatusForSale, rbStatusPromotional, rbStatusInactive})
    r->OnClick = [this](TObject*) {
      if (!Loading) Modified = true;
    };
  // These boxes share edNameChange, which also refreshes the sign-in controls and repaints the
  // calendars list. The four measure figures just mark the record.
  for (TMFEdit* e : {edName, edSerialNum, edDesc, edContactName, edOtherref1, edMail, edURL, edExpiryReason})
    e->OnChange = [this](TObject*) { edNameChange(); };
  for (TMFEdit* e : Measures)
    e->OnChange = [this](TObject*) {
      if (!Loading) Modified = true;
    };
  for (TMFEdit* e : MeasureUnits) e->OnChange = [this](TObject*) { edNameChange(); };
  for (TMFNullDateEdit* d : {edStartDate, edExpiresOn, edCustomDate1, edLastCheck, edLastVisit})
    d->OnChange = [this](TObject*) { edNameChange(); };
}

// Fills page 2, the calendar settings, and makes the icon palette, which is a child of the window
// itself so that it can overlap the page.
void TResourceItemEditor2Form::BuildWorkTimePage() {
  TPanel* page = Pages[2];
  TGroupBox* view = NewGroup(this, page, "gbCalendarView", TRect{0, 0, 584, 84}, u" Calendar View ");
  cbShowInCalendar = new TCheckBox(this);
  cbShowInCalendar->SetName("cbShowInCalendar");
  cbShowInCalendar->SetParent(view);
  cbShowInCalendar->SetBounds(12, 24, 150, 20);
  cbShowInCalendar->SetCaption(u"Shown in Calendar");
  cbShowInCalendar->OnClick = [this](TObject*) {
    if (!Loading) Modified = true;
  };
  NewLabel(this, view, 170, 26, u"Header Color", 80);
  clrColor = NewPanel(this, view, "clrColor", TRect{252, 22, 284, 44});
  clrColor->SetBevelOuter(bvLowered);
  clrColor->OnClick = [this](TObject*) { ChooseSwatchColor(clrColor, TitleColor); };
  NewLabel(this, view, 296, 26, u"Day Color", 70);
  dyColor = NewPanel(this, view, "dyColor", TRect{368, 22, 400, 44});
  dyColor->SetBevelOuter(bvLowered);
  dyColor->OnClick = [this](TObject*) { ChooseSwatchColor(dyColor, DayColor); };
  NewLabel(this, view, 416, 26, u"Icon", 40);
  imgUserIcon = new TImage(this);
  imgUserIcon->SetName("imgUserIcon");
  imgUserIcon->SetParent(view);
  imgUserIcon->SetBounds(456, 26, 16, 16);
  smUserIcon = NewButton(this, view, "smUserIcon", 478, 20, 80, u"Change...", u"Icon", 28);
  smUserIcon->OnClick = [this](TObject*) { ShowIconPalette(); };

  TGroupBox* hours = NewGroup(this, page, "gbWorkingHours", TRect{0, 88, 584, 326}, u" Working Hours and Days ");
  NewLabel(this, hours, 12, 18, u"Day of week", 130);
  NewLabel(this, hours, 150, 18, u"Day Starts At", 96);
  NewLabel(this, hours, 250, 18, u"Day Ends At", 96);
  // Read once for the life of the window. It also decides when CompleteTime takes a typed time as
  // finished.
  const bool use24 = FDm.Settings.CalUse24HourFormat;
  for (Integer d = 0; d < 7; ++d) {
    WorkDays[d] = new TCheckBox(this);
    WorkDays[d]->SetName((AnsiString("cb") + DayNames[d] + "_IsWorkDay").c_str());
    WorkDays[d]->SetParent(hours);
    WorkDays[d]->SetBounds(12, 38 + 24 * d, 130, 20);
    WorkDays[d]->SetCaption(DayCaptions[d]);
    // While Loading is set the click is ignored. MondayClick relies on that: it sets Loading while
    // it writes the other six days. Monday alone needs the extra call, being the day the others
    // copy.
    WorkDays[d]->OnClick = [this, d](TObject*) {
      if (Loading) return;
      Modified = true;
      if (d == 0) MondayClick();
    };
    DayBegins[d] = NewEdit<TMFTimeEdit>(this, hours, (AnsiString("te") + DayNames[d] + "_DayBegins").c_str(), 150,
                                        36 + 24 * d, 90);
    DayEnds[d] = NewEdit<TMFTimeEdit>(this, hours, (AnsiString("te") + DayNames[d] + "_DayEnds").c_str(), 250,
                                      36 + 24 * d, 90);
    for (TMFTimeEdit* t : {DayBegins[d], DayEnds[d]}) t->SetUse24Hour(use24);
    // The default day runs from 0:00 to 23:59. The times are set before OnChange is attached, so
    // they start no pass over the week.
    DayBegins[d]->SetTime(0);
    DayEnds[d]->SetTime(EncodeTime(23, 59, 0, 0));
    DayBegins[d]->OnChange = [this, d](TObject*) { DayBeginChange(d); };
    DayEnds[d]->OnChange = [this, d](TObject*) { DayEndChange(d); };
  }
  // The three boxes stand under their columns. Sunday's box starts at 38 + 24 * 6 = 182 and ends
  // at 202; this row starts at 38 + 24 * 7 + 6 = 212.
  auto allSame = [this, hours](const char* Name, Integer X, Integer W) {
    auto* box = new TCheckBox(this);
    box->SetName(Name);
    box->SetParent(hours);
    box->SetBounds(X, 38 + 24 * 7 + 6, W, 20);
    box->SetCaption(u"All Same");
    return box;
  };
  LuCheckBox10 = allSame("LuCheckBox10", 12, 130);
  LuCheckBox8 = allSame("LuCheckBox8", 150, 96);
  LuCheckBox9 = allSame("LuCheckBox9", 250, 96);
  LuCheckBox10->OnClick = [this](TObject*) { AllSameDaysClick(); };
  LuCheckBox8->OnClick = [this](TObject*) { AllSameBeginsClick(); };
  LuCheckBox9->OnClick = [this](TObject*) { AllSameEndsClick(); };

  // The icon palette drops down over the page: 20 by 10 cells of the icons.
  pnlIconPalette = NewPanel(this, this, "pnlIconPalette", TRect{0, 0, 10, 10});
  pnlIconPalette->SetBevelOuter(bvRaised);
  pnlIconPalette->SetVisible(false);
  TBXToolPalette1 = new TTBXToolPalette(this);
  TBXToolPalette1->SetName("TBXToolPalette1");
  TBXToolPalette1->SetParent(pnlIconPalette);
  TBXToolPalette1->OnCalcImageSize = [](TTBXToolPalette*, TCanvas*, Integer& W, Integer& H) {
    W = 16;
    H = 16;
  };
  TBXToolPalette1->SetColCount(20);
  TBXToolPalette1->SetRowCount(10);
  TBXToolPalette1->SetLeft(2);
  TBXToolPalette1->SetTop(2);
  // The panel is 4 larger than the palette each way: the palette sits at 2,2, which leaves a rim
  // of 2 on all sides.
  pnlIconPalette->SetBounds(0, 0, TBXToolPalette1->Width() + 4, TBXToolPalette1->Height() + 4);
  // R covers just the icon, so it is widened by the cell margin to paint the ground of the whole
  // cell. Row 2, column 5 is icon 45. Cells past the end of the list get the ground but no icon.
  TBXToolPalette1->OnDrawCellImage = [this](TTBXToolPalette*, TCanvas* C, const TRect& R, Integer Col, Integer Row,
                                            bool, bool Hot, bool) {
    const TRect cell{R.Left - TTBXToolPalette::CellMargin, R.Top - TTBXToolPalette::CellMargin,
                     R.Right + TTBXToolPalette::CellMargin, R.Bottom + TTBXToolPalette::CellMargin};
    C->Brush()->SetColor(Hot ? ThemeHighlight : ThemeWindow);
    C->FillRect(cell);
    TCustomImageList* icons = ResourceUserImages(FDm);
    const Integer index = Row * 20 + Col;
    if (index < icons->Count()) icons->Draw(C, R.Left, R.Top, index);
  };
  // Clearing Allow refuses a click on an empty cell, and the palette stays open. A valid one sets
  // the icon, closes the palette and marks the record.
  TBXToolPalette1->OnCellClick = [this](TTBXToolPalette*, Integer& Col, Integer& Row, bool& Allow) {
    const Integer index = Row * 20 + Col;
    Allow = index < ResourceUserImages(FDm)->Count();
    if (!Allow) return;
    SetIcon(index);
    pnlIconPalette->SetVisible(false);
    Modified = true;
  };
}

// Fills pages 3 to 6: custom texts, prices with costs, stock levels and location costs. The
// figures depend on one another, so their handlers are attached after all the boxes exist; a step
// reads every one of them.
void TResourceItemEditor2Form::BuildOtherPages() {
  TGroupBox* other = NewGroup(this, Pages[3], "gbOther", TRect{0, 0, 584, 170}, u" Other ");
  static const char* const textNames[5] = {"edCustomtext1", "edCustomtext2", "edCustomtext3", "edCustomtext4",
                                           "edCustomtext5"};
  for (Integer i = 0; i < 5; ++i) {
    NewLabel(this, other, 8, 22 + 28 * i, u"Custom Text " + AnsiToWide(IntToStr(i + 1)));
    CustomTexts[i] = NewEdit(this, other, textNames[i], 110, 20 + 28 * i, 460, 128);
    CustomTexts[i]->OnChange = [this](TObject*) { edNameChange(); };
  }
  TGroupBox* price = NewGroup(this, Pages[4], "gbPrice", TRect{0, 0, 584, 222}, u" Price ");
  static const char16_t* const priceCaptions[5] = {u"Net Selling Price", u"Tax Rate (%)", u"Tax Value",
                                                   u"Gross Selling Price", u"Gross Profit"};
  static const char* const priceNames[5] = {"edCustomvalue1", "edCustomvalue2", "edCustomvalue3", "edCustomvalue4",
                                            "edCustomvalue5"};
  // Display rows for the five values. Row 1 is left free for the tax code button and row 6 for the
  // margin, so the tax rate, index 1, sits in row 2 at 20 + 56 = 76.
  static const Integer priceRows[5] = {0, 2, 3, 4, 5};
  for (Integer i = 0; i < 5; ++i) {
    NewLabel(this, price, 8, 22 + 28 * priceRows[i], priceCaptions[i], 150);
    CustomValues[i] = NewEdit(this, price, priceNames[i], 160, 20 + 28 * priceRows[i], 120);
  }
  NewLabel(this, price, 8, 22 + 28, u"Tax Code", 150);
  cbTaxCode = NewButton(this, price, "cbTaxCode", 160, 19 + 28, 160, u"Select Rate");
  NewLabel(this, price, 8, 22 + 28 * 6, u"Profit Margin (%)", 150);
  TGroupBox* costs = NewGroup(this, Pages[4], "gbCosts", TRect{0, 228, 584, 370}, u" Costs ");
  static const char16_t* const costCaptions[9] = {u"Storage",         u"Production",    u"Advertising",
                                                  u"Dispatch",        u"Component's Cost", u"Other Costs 1",
                                                  u"Other Costs 2",   u"Gross Purchase Price",
                                                  u"Total Cost of Product"};
  static const char* const costNames[10] = {"edStorageCost",  "edProductionCost", "edAdvertisingCost",
                                            "edDispatchCost", "edComponentCosts", "edOtherCosts1",
                                            "edOtherCosts2",  "edGrossPurchasePrice", "edTotalProductCost",
                                            "cxSpinEdit6"};
  // Five costs go in the left column and four in the right. Index 7 gives column 1, row 2: x = 160
  // + 290 = 450 and y = 20 + 46 = 66.
  for (Integer i = 0; i < 9; ++i) {
    const Integer col = i / 5, row = i % 5;
    NewLabel(this, costs, 8 + 290 * col, 22 + 23 * row, costCaptions[i], 150);
    Costs[i] = NewEdit(this, costs, costNames[i], 160 + 290 * col, 20 + 23 * row, 110);
  }
  // The margin is Costs[9] for loading, saving and computing, but it is shown beneath the prices.
  Costs[9] = NewEdit(this, price, costNames[9], 160, 20 + 28 * 6, 120);
  // The computed figures are shown, never typed.
  for (TMFEdit* e : {Costs[0], Costs[1], Costs[2], Costs[3], Costs[8], Costs[9], CustomValues[4]}) e->SetReadOnly(true);
  TGroupBox* levels = NewGroup(this, Pages[5], "gbStockLevels", TRect{0, 0, 584, 190}, u" Stock Levels ");
  static const char16_t* const levelCaptions[5] = {u"Quantity In Stock", u"Re-order Level", u"Minimum Level",
                                                   u"Maximum Level", u"Allocated Stock"};
  static const char* const levelNames[5] = {"edInStock", "edReorderLevel", "edMinimumLevel", "edMaximumLevel",
                                            "edAllocatedStock"};
  for (Integer i = 0; i < 5; ++i) {
    NewLabel(this, levels, 8, 22 + 28 * i, levelCaptions[i], 130);
    StockLevels[i] = NewEdit(this, levels, levelNames[i], 140, 20 + 28 * i, 100);
  }
  NewLabel(this, levels, 260, 22, u"Last Stock Take", 110);
  edLastStockTake = NewEdit<TMFNullDateEdit>(this, levels, "edLastStockTake", 372, 20, 120);
  edLastStockTake->OnChange = [this](TObject*) { edNameChange(); };
  StockLevels[0]->OnChange = [this](TObject*) { edNameChange(); };
  TGroupBox* locations =
      NewGroup(this, Pages[6], "gbLocations", TRect{0, 0, 584, 160}, u" Department/Location Related Costs ");
  static const char16_t* const costHeads[4] = {u"Sales Cost", u"Replacement", u"Free Cost", u"Special Cost"};
  for (Integer c = 0; c < 4; ++c) NewLabel(this, locations, 198 + 95 * c, 18, costHeads[c], 92);
  for (Integer r = 0; r < 4; ++r) {
    // The caption is the value itself: LoadResource fills it from the row's Location column and
    // WriteRow stores it back from the button.
    NewLabel(this, locations, 8, 40 + 28 * r, LocationRowCaptions[r], 84);
    smiLocation[r] = NewButton(this, locations, (AnsiString("smiLocation") + IntToStr(r + 1)).c_str(), 92,
                               36 + 28 * r, 100, u"Default");
    for (Integer c = 0; c < 4; ++c)
      LocationCosts[r][c] =
          NewEdit(this, locations, ("ed" + AnsiString(LocationCostNames[c]) + IntToStr(r + 1)).c_str(),
                  198 + 95 * c, 36 + 28 * r, 90);
  }
  // Net price and tax rate are the inputs of the price step. The boxes that ShowFigures fills must
  // not start a step of their own, or one change would set off the next.
  CustomValues[0]->OnChange = [this](TObject*) { PriceChange(); };
  CustomValues[1]->OnChange = [this](TObject*) { PriceChange(); };
  // A typed tax value or gross price stays until the next price step.
  for (TMFEdit* e : {CustomValues[2], CustomValues[3]})
    e->OnChange = [this](TObject*) {
      if (!Loading && !FFiguresGuard) Modified = true;
    };
  // Components, the two other costs and the gross purchase price are typed, and a change to them
  // starts the margin step. Indexes 0 to 3 are totals from the location table and get no handler.
  for (Integer i = 4; i < 8; ++i) Costs[i]->OnChange = [this](TObject*) { CostChange(); };
  for (auto& row : LocationCosts)
    for (TMFEdit* e : row) e->OnChange = [this](TObject*) { LocationCostChange(); };
  // Starts at 1, as the quantity in stock already has its handler above.
  for (auto it = StockLevels.begin() + 1; it != StockLevels.end(); ++it)
    (*it)->OnChange = [this](TObject*) {
      if (!Loading) Modified = true;
    };
}

// Builds the permissions page for any user; ShowPage refuses to show it to someone who isn't an
// administrator. The page has the role buttons, the sign-in boxes and three trees that share the
// same place under one tab strip.
void TResourceItemEditor2Form::BuildPermissionsPage() {
  TPanel* page = Pages[7];
  gbAccessType = NewGroup(this, page, "gbAccessType", TRect{0, 0, 290, 196}, u" Resource Access Type ");
  const auto& roles = ResourceRoleTexts();
  // Pointers to the members, so that one loop can create the four buttons. The order must match
  // both the names and the texts from ResourceRoleTexts.
  TRadioButton** buttons[4] = {&rbAdmin, &rbManager, &rbUser, &rbNoSignIn};
  static const char* const names[4] = {"rbAdmin", "rbManager", "rbUser", "rbNoSignIn"};
  for (Integer i = 0; i < 4; ++i) {
    auto* r = new TRadioButton(this);
    r->SetName(names[i]);
    r->SetParent(gbAccessType);
    r->SetBounds(10, 20 + 44 * i, 270, 20);
    r->SetCaption(roles[static_cast<size_t>(i)].Button);
    // A description runs on to a second line under its button rather than
    // past the group's edge.
    TLabel* label = NewLabel(this, gbAccessType, 28, 40 + 44 * i, roles[static_cast<size_t>(i)].Label, 258);
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    label->SetBounds(28, 40 + 44 * i, 258, 24);
    label->Font()->SetSize(7);
    *buttons[i] = r;
  }
  // No click handler is attached yet, so this choice doesn't run the clearing code below.
  rbNoSignIn->SetChecked(true);
  // Choosing administrator or manager ticks all calendars as a starting point. While a row is
  // loading the ticks come from the row, so the handler then refreshes the controls only.
  rbAdmin->OnClick = [this](TObject*) {
    if (!Loading) CheckAll(vstCalendars, true);
    edNameChange();
  };
  rbManager->OnClick = rbAdmin->OnClick;
  rbUser->OnClick = [this](TObject*) { edNameChange(); };
  // Without sign-in the name, the password and the calendar ticks have no use and are removed at
  // once. Loading holds this back, or reading a row with this role would clear its boxes.
  rbNoSignIn->OnClick = [this](TObject*) {
    if (!Loading) {
      CheckAll(vstCalendars, false);
      edUsername->SetText(WideString());
      edPassword->SetText(WideString());
    }
    edNameChange();
  };
  gbSignIn = NewGroup(this, page, "gbSignIn", TRect{296, 0, 584, 110}, u" User's Sign In Details ");
  NewLabel(this, gbSignIn, 8, 22, u"User name", 80);
  edUsername = NewEdit(this, gbSignIn, "edUsername", 90, 20, 188, 128);
  NewLabel(this, gbSignIn, 8, 48, u"Password", 80);
  edPassword = NewEdit(this, gbSignIn, "edPassword", 90, 46, 188, 128);
  edPassword->SetPasswordChar(u'*');
  NewLabel(this, gbSignIn, 8, 76, u"Messages", 80);
  edMailGroupNumber = NewButton(this, gbSignIn, "edMailGroupNumber", 90, 72, 120, u"Group 1");
  pmMailGroups = new TPopupMenu(this);
  // Groups are shown as 1 to 10 and kept as 0 to 9, so "Group 3" is stored as 2.
  for (Integer k = 1; k <= 10; ++k)
    AddItem(pmMailGroups, u"Group " + AnsiToWide(IntToStr(k)), [this, k](TObject*) {
      SetMailGroup(k - 1);
      Modified = true;
    });
  edMailGroupNumber->OnClick = [this](TObject*) { PopupBelow(pmMailGroups, edMailGroupNumber); };
  for (TMFEdit* e : {edUsername, edPassword}) e->OnChange = [this](TObject*) { edNameChange(); };

  permTabs = new TplixTabset(this);
  permTabs->SetName("permTabs");
  permTabs->SetParent(page);
  permTabs->SetTabStyle(tsSingleSlant);
  permTabs->SetBounds(0, 200, 584, 26);
  for (const char16_t* caption : {u"&Actions Allowed", u"Accessible F&olders", u"Accessible Calenda&rs"})
    permTabs->AdvTabs()->Add()->SetCaption(caption);
  permTabs->OnChange = [this](TObject*, Integer NewTab, bool&) { ShowPermissionTab(NewTab); };
  // Makes one of the three trees with the behaviour they share: captions from the row record, a
  // check box drawn as state image, and toggling by mouse or space bar. BuildCalendarTree later
  // replaces the text and image handlers of the calendars tree.
  auto list = [this, page](const char* Name) {
    auto* tree = new TVirtualStringTree(this);
    tree->SetName(Name);
    tree->SetParent(page);
    tree->SetBounds(0, 226, 584, 140);
    tree->SetStateImages(FCheckImages.get());
    tree->OnGetText = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, TVSTTextType,
                         WideString& Text) {
      if (TListRow* row = RowOf(static_cast<TVirtualStringTree*>(Sender), Node)) Text = row->Caption;
    };
    tree->OnGetImageIndex = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex,
                               bool&, Integer& Index) {
      TListRow* row = RowOf(static_cast<TVirtualStringTree*>(Sender), Node);
      if (row == nullptr) return;
      // The tree asks separately for the box and for the icon. An index of -1 draws no box, which
      // is how group rows stay without one.
      if (Kind == ikState)
        Index = row->HasCheck ? (row->Checked ? 1 : 0) : -1;
      else
        Index = row->Image;
    };
    // A click on the check box, or the space bar, toggles the row.
    tree->OnMouseDown = [this, tree](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
      if (Button != mbLeft || !tree->Enabled()) return;
      TVirtualNode* node = tree->GetNodeAt(X, Y);
      TListRow* row = RowOf(tree, node);
      if (row == nullptr || !row->HasCheck) return;
      // The box is found by its place: the row's left edge plus one indent per level, 16 wide.
      // With an indent of 18, a row at level 2 has its box from 36 up to 51 past the left edge;
      // clicks elsewhere just select the row.
      const Integer boxLeft = tree->GetDisplayRect(node, NoColumn).Left +
                              static_cast<Integer>(tree->GetNodeLevel(node) * tree->Indent());
      if (X >= boxLeft && X < boxLeft + 16) SetChecked(tree, node, !row->Checked);
    };
    // Works on the focused row alone, even if several are selected.
    tree->OnKeyDown = [this, tree](TObject*, Word& Key, TShiftState) {
      if (Key != VK_SPACE) return;
      TListRow* row = RowOf(tree, tree->FocusedNode());
      if (row != nullptr && row->HasCheck) SetChecked(tree, tree->FocusedNode(), !row->Checked);
    };
    return tree;
  };
  vstPerms = list("vstPerms");
  vstPerms->SetImages(FDm.ImageListFolders);
  vstFolders = list("vstFolders");
  vstFolders->SetImages(FDm.ImageListFolders);
  // Folder rows are picked by selection, not by ticks. Remove Folder takes all selected rows, and
  // All and None change the selection, so the buttons have to be updated whenever it changes.
  vstFolders->SetMultiSelect(true);
  vstFolders->OnChange = [this](TBaseVirtualTree*, TVirtualNode*) { UpdateSignInStates(); };
  vstCalendars = list("vstCalendars");
  vstCalendars->SetImages(ResourceUserImages(FDm));
  btnAssignFolder = NewButton(this, page, "btnAssignFolder", 0, 370, 120, u"Assign Folder");
  pmFolders = new TPopupMenu(this);
  // The entry number is the index into AssignFolderEntries, where mnuAddFolderClick finds the
  // folder types to offer.
  for (Integer i = 0; i < 10; ++i)
    AddItem(pmFolders, AssignFolderEntries()[static_cast<size_t>(i)].Caption,
            [this, i](TObject*) { mnuAddFolderClick(i); });
  btnAssignFolder->OnClick = [this](TObject*) { PopupBelow(pmFolders, btnAssignFolder); };
  btnRemoveFolder = NewButton(this, page, "btnRemoveFolder", 126, 370, 120, u"Remove Folder");
  btnRemoveFolder->OnClick = [this](TObject*) { actRemoveFolderExecute(); };
  btnAll = NewButton(this, page, "btnAll", 420, 370, 78, u"All");
  btnAll->OnClick = [this](TObject*) { actSelectAllExecute(); };
  btnNone = NewButton(this, page, "btnNone", 504, 370, 78, u"None");
  btnNone->OnClick = [this](TObject*) { actSelectNoneExecute(); };
  // Runs after all trees and buttons exist, so that the first tab shows its list and the buttons
  // get their right state.
  permTabs->SetTabIndex(0);
  ShowPermissionTab(0);
}

// The two stamp labels stay empty for a new record; LoadResource fills them. Cancel also answers
// the Escape key and goes through Close(), so it asks about unsaved changes like the window's
// close box.
void TResourceItemEditor2Form::BuildBottom() {
  ButtonHelp = NewButton(this, this, "ButtonHelp", 6, 522, 72, u"&Help");
  ButtonHelp->OnClick = [this](TObject*) { FDm.ShowHelpTopic("Managing Resource Records"); };
  labCreationTime = NewLabel(this, this, 90, 520, WideString(), 360);
  labModTime = NewLabel(this, this, 90, 536, WideString(), 360);
  LuButton1 = NewButton(this, this, "LuButton1", 596, 522, 78, u"&Save");
  LuButton1->OnClick = [this](TObject*) { LuButton1Click(); };
  LuButton2 = NewButton(this, this, "LuButton2", 680, 522, 78, u"&Cancel");
  LuButton2->SetCancel(true);
  LuButton2->OnClick = [this](TObject*) { Close(); };
}

// ---- small commands ---------------------------------------------------------------------

void TResourceItemEditor2Form::plixButton6Click() {
  // Twelve digits from the current time, two each for year, month, day, hour, minute ("nn") and
  // second. Two clicks within one second give the same number.
  edSerialNum->SetText(AnsiToWide(FormatDateTime("yymmddhhnnss", Now())));
}

// Shows the folder without marking the record as changed, so that loading can use it too; the
// folder click sets Modified itself. An id of 0 or less shows the prompt, and SaveResource then
// asks for a folder.
void TResourceItemEditor2Form::SetFolder(Integer Id) {
  FFolderId = Id;
  eb_ItemFolder->SetCaption(Id > 0 ? Doubled(FDm.GetFolderName(Id)) : WideString(u"Choose a folder"));
}

void TResourceItemEditor2Form::eb_ItemFolderClick() {
  // A negative result means the dialog was left without a choice, and the folder stays as it was.
  const Integer folder = FDm.ChooseFolder(ResourcesTopType, ResourcesFolderType, -1);
  if (folder < 0) return;
  SetFolder(folder);
  Modified = true;
}

// Like SetFolder it doesn't touch Modified; the menu entries do that. An id of 0 means no flag.
void TResourceItemEditor2Form::SetFlagMarker(Integer Id) {
  FFlag = Id;
  TBXSubmenuItem31->SetCaption(Id != 0 ? FDm.GetFlagName(Id, true) : WideString(u"Not Flagged"));
}

// Rebuilt at each opening, so markers edited in the meantime appear. The markers are read only
// while the database is connected; the fixed entries are there in either case.
void TResourceItemEditor2Form::BuildFlagMenu() {
  pmFlag->Items()->Clear();
  // The action supplies caption and behaviour, hence the empty caption.
  if (FDm.actLaunchFlagMarkers != nullptr) AddItem(pmFlag, WideString())->SetAction(FDm.actLaunchFlagMarkers);
  AddItem(pmFlag, u"-");
  AddItem(pmFlag, u"Not Flagged", [this](TObject*) {
    SetFlagMarker(0);
    Modified = true;
  });
  AddItem(pmFlag, u"-");
  if (FDm.VxOrg().GetConnected()) {
    TPlixDBQuery query(&FDm.VxOrg());
    query.SetDatabaseName(FDm.VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT id,Name,ShowOnHomePage FROM FlagMarkers ORDER BY Position;");
    query.Open();
    for (query.First(); !query.GetEof(); query.Next()) {
      WideString caption = Doubled(query.GetWideString("Name"));
      if (query.GetInteger("ShowOnHomePage") != 0) caption += u" [On Home Page]";
      // The id is copied into the click handler, since the query has moved on or is gone by the
      // time an entry is clicked.
      const Integer id = query.GetInteger("id");
      TMenuItem* item = AddItem(pmFlag, caption, [this, id](TObject*) {
        SetFlagMarker(id);
        Modified = true;
      });
      item->SetImageIndex(FDm.GetFlagImageIndex(id));
      // A default entry is drawn bold in a VCL menu, which shows the flag now set.
      item->SetDefault(id == FFlag);
    }
  }
  AddItem(pmFlag, u"-");
  AddItem(pmFlag, u"Cancel");
}

// Uses the data module's colour dialog when there is one and otherwise a dialog of its own, freed
// on return. Cancelling leaves Color untouched. Modified is set only together with a swatch; a
// caller that passes null must mark the change itself.
void TResourceItemEditor2Form::ChooseSwatchColor(TPanel* Swatch, Integer& Color) {
  TColorDialog* dialog = FDm.cd;
  std::unique_ptr<TColorDialog> own;
  if (dialog == nullptr) {
    own = std::make_unique<TColorDialog>(this);
    dialog = own.get();
  }
  dialog->SetColor(static_cast<TColor>(Color));
  if (!dialog->Execute()) return;
  Color = dialog->Color();
  if (Swatch != nullptr) {
    Swatch->SetColor(static_cast<TColor>(Color));
    Modified = true;
  }
}

// The bar under the button is shown for a real colour only, and the button's caption tells the two
// states apart.
void TResourceItemEditor2Form::ShowListColor() {
  const bool none = ListColor == NoColor;
  cpColor->SetCaption(none ? WideString(u"Automatic Color") : WideString(u"More"));
  pnlListColor->SetVisible(!none);
  if (!none) pnlListColor->SetColor(static_cast<TColor>(ListColor));
}

// Draws the icon on a ground in the button colour and shows that picture. An index outside the
// list is kept but shows an empty square. The calendars list is repainted because the resource's
// own row there draws FIcon.
void TResourceItemEditor2Form::SetIcon(Integer Index) {
  FIcon = Index;
  TBitmap icon;
  icon.SetPixelFormat(pf24bit);
  icon.SetSize(16, 16);
  icon.Canvas()->Brush()->SetColor(ThemeBtnFace);
  icon.Canvas()->FillRect(TRect{0, 0, 16, 16});
  TCustomImageList* icons = ResourceUserImages(FDm);
  if (Index >= 0 && Index < icons->Count()) icons->Draw(icon.Canvas(), 0, 0, Index);
  imgUserIcon->Picture()->Assign(&icon);
  if (vstCalendars != nullptr) vstCalendars->Invalidate();
}

void TResourceItemEditor2Form::ShowIconPalette() {
  // The button and the palette have different parents, so the position goes through screen
  // coordinates to reach those of the window.
  const TPoint at = ScreenToClient(smUserIcon->ClientToScreen(TPoint{0, smUserIcon->Height()}));
  // Limits the left edge so that the palette stays within the window: in a client area 764 wide, a
  // palette 400 wide asked for at 600 opens at 364.
  pnlIconPalette->SetBounds(std::min<Integer>(at.X, ClientWidth() - pnlIconPalette->Width()), at.Y,
                            pnlIconPalette->Width(), pnlIconPalette->Height());
  // The same button opens and closes the palette.
  pnlIconPalette->SetVisible(!pnlIconPalette->Visible());
  pnlIconPalette->BringToFront();
}

WideString TResourceItemEditor2Form::GetNotesXML() {
  // Gives empty text when the pane has been freed, instead of calling into it.
  if (NoteEdit == nullptr) return WideString();
  return UTF8Decode(NoteEdit->GetContentText());
}

void TResourceItemEditor2Form::LoadNotes(const WideString& Text) {
  // Empty stored text leaves the pane as it was created. After real text is loaded its modified
  // mark is cleared, since FormCloseQuery also asks the pane whether it changed.
  if (NoteEdit == nullptr || Text.empty()) return;
  NoteEdit->LoadContentFromText(Text);
  NoteEdit->SetIsModified(false);
}

void TResourceItemEditor2Form::edNameChange() {
  // The sign-in controls are brought in line with the role even while loading; the early return
  // below guards just the change mark and the repaint. This is why the load methods call this
  // method once at the end.
  const bool signIn = !rbNoSignIn->Checked();
  gbSignIn->SetEnabled(signIn);
  for (TWinControl* c : std::initializer_list<TWinControl*>{edUsername, edPassword, edMailGroupNumber}) {
    c->SetEnabled(signIn);
    // The mail group chooser is a button, so it keeps its colour and is only enabled or disabled.
    if (c != edMailGroupNumber) c->SetColor(signIn ? ThemeWindow : ThemeBtnFace);
  }
  UpdateSignInStates();
  if (Loading) return;
  Modified = true;
  // The resource's own row in this list shows the text of the Name box, so it has to be drawn
  // again as the name is typed.
  vstCalendars->Invalidate();
}

// ---- kinds and the navigator ------------------------------------------------------------

void TResourceItemEditor2Form::ShowResourceKind(Integer Kind) {
  // Known kinds are 0, 20 and 30. Any other stored number is kept and written back on save; for it
  // the groups stay as they are and the navigator has no rows.
  FKind = Kind;
  switch (Kind) {
    case 0:
      smiResourceKind->SetCaption(u"Person/User");
      gbStatus->SetVisible(false);
      gbDimensions->SetVisible(false);
      break;
    case 20:
      smiResourceKind->SetCaption(u"Product");
      gbStatus->SetVisible(true);
      gbDimensions->SetVisible(true);
      break;
    case 30:
      smiResourceKind->SetCaption(u"Service");
      gbStatus->SetVisible(true);
      gbDimensions->SetVisible(false);
      break;
    default: break;
  }
  // A service has no last visit, so its label and box are hidden; the stored value stays in the
  // box and is saved unchanged.
  if (Kind == 0 || Kind == 20 || Kind == 30) {
    lblLastVisit->SetVisible(Kind != 30);
    edLastVisit->SetVisible(Kind != 30);
  }
  BuildPageNavigator();
}

// Adds a row whose Id is the page code. A null parent gives a top-level row.
TVirtualNode* TResourceItemEditor2Form::AddNavigatorPage(const WideString& Caption, Integer Code,
                                                         TVirtualNode* Parent) {
  TVirtualNode* node = vstNav->AddChild(Parent);
  auto record = std::make_unique<TRowRecord>();
  record->Row.Id = Code;
  record->Row.Caption = Caption;
  vstNav->SetNodeRecord(node, std::move(record));
  return node;
}

// Fills the tree for the current kind. Codes 0 to 7 are page numbers, while 7, 8 and 9 all mean
// the permissions page with its first, second or third tab. "Permissions" and "Actions Allowed"
// therefore share code 7.
void TResourceItemEditor2Form::BuildPageNavigator() {
  vstNav->BeginUpdate();
  vstNav->Clear();
  TVirtualNode* details = nullptr;
  switch (FKind) {
    case 0:
      details = AddNavigatorPage(u"Details", 0, nullptr);
      AddNavigatorPage(u"Comments", 1, nullptr);
      AddNavigatorPage(u"Calendar", 2, nullptr);
      if (IsAdministrator()) {
        TVirtualNode* perms = AddNavigatorPage(u"Permissions", 7, nullptr);
        AddNavigatorPage(u"Actions Allowed", 7, perms);
        AddNavigatorPage(u"Accessible Folders", 8, perms);
        AddNavigatorPage(u"Accessible Calendars", 9, perms);
      }
      break;
    case 20:
      details = AddNavigatorPage(u"Details", 0, nullptr);
      AddNavigatorPage(u"Levels", 5, details);
      AddNavigatorPage(u"Prices", 4, details);
      AddNavigatorPage(u"Locations", 6, details);
      AddNavigatorPage(u"Comments", 1, nullptr);
      AddNavigatorPage(u"Calendar", 2, nullptr);
      break;
    case 30:
      details = AddNavigatorPage(u"Details", 0, nullptr);
      AddNavigatorPage(u"Prices", 4, details);
      AddNavigatorPage(u"Locations", 6, details);
      AddNavigatorPage(u"Comments", 1, nullptr);
      AddNavigatorPage(u"Calendar", 2, nullptr);
      break;
    default: break;
  }
  vstNav->FullExpand();
  vstNav->EndUpdate();
  // The old selection is dropped and Details selected to match the page that follows. ShowPage(0)
  // is called directly, so a kind without any rows still gets a visible page.
  vstNav->ClearSelection();
  if (details != nullptr) {
    vstNav->SetSelected(details, true);
    vstNav->SetFocusedNode(details);
  }
  ShowPage(0);
}

// Walks the tree in display order, with a parent ahead of its children.
std::vector<WideString> TResourceItemEditor2Form::NavigatorCaptions() const {
  std::vector<WideString> captions;
  for (TVirtualNode* n = vstNav->GetFirst(); n != nullptr; n = vstNav->GetNext(n))
    if (TListRow* row = RowOf(vstNav, n)) captions.push_back(row->Caption);
  return captions;
}

// Turns a navigator code into a page and a tab: code 9 shows panel min(9, 7) = 7 and tab 9 - 7 =
// 2. Codes outside 0 to 9, and the permission codes for a user who isn't an administrator, leave
// the current page in place.
void TResourceItemEditor2Form::ShowPage(Integer Code) {
  if (Code < 0 || Code > 9) return;
  if (Code >= 7 && !IsAdministrator()) return;
  FShownPage = Code;
  const Integer page = std::min<Integer>(Code, 7);
  for (Integer i = 0; i < 8; ++i) Pages[i]->SetVisible(i == page);
  pnlIconPalette->SetVisible(false);
  if (Code >= 7) {
    // The list is switched directly as well, so it doesn't depend on the tab strip reporting a
    // change when the tab was already the right one.
    permTabs->SetTabIndex(Code - 7);
    ShowPermissionTab(Code - 7);
  }
}

// The three trees lie on top of one another; exactly one is visible. The focus moves to it only if
// it can take it, which isn't so while the window is being built. What All and None can do depends
// on the tab, so the buttons are updated too.
void TResourceItemEditor2Form::ShowPermissionTab(Integer Tab) {
  if (Tab < 0 || Tab > 2) return;
  TVirtualStringTree* lists[3] = {vstPerms, vstFolders, vstCalendars};
  for (Integer i = 0; i < 3; ++i) lists[i]->SetVisible(i == Tab);
  if (lists[Tab]->CanFocus()) lists[Tab]->SetFocus();
  UpdateSignInStates();
}

// ---- the sign-in page -------------------------------------------------------------------

TResourceItemEditor2Form::TListRow* TResourceItemEditor2Form::RowOf(TVirtualStringTree* Tree, TVirtualNode* Node) {
  // Finds the editor's record behind a node. It gives null for a missing tree or when no such
  // record is found, and the callers test for that.
  auto* record = Tree != nullptr ? Tree->GetNodeRecord<TRowRecord>(Node) : nullptr;
  return record != nullptr ? &record->Row : nullptr;
}

// The single way a click or the space bar changes a tick. Rows without a box and ticks that
// already have the wanted state are left alone, so they don't mark the record as changed.
void TResourceItemEditor2Form::SetChecked(TVirtualStringTree* Tree, TVirtualNode* Node, bool Checked) {
  TListRow* row = RowOf(Tree, Node);
  if (row == nullptr || !row->HasCheck || row->Checked == Checked) return;
  row->Checked = Checked;
  Tree->Invalidate();
  // vstFoldersChecked: a single row's check marks the record changed.
  if (!Loading) Modified = true;
}

// Sets the ticks of all rows that have a box, without touching Modified; the callers decide
// whether it was an edit. In the rights tree only rows with a right number above 0 take part.
void TResourceItemEditor2Form::CheckAll(TVirtualStringTree* Tree, bool Checked) {
  for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n))
    if (TListRow* row = RowOf(Tree, n); row != nullptr && row->HasCheck && (Tree != vstPerms || row->Id > 0))
      row->Checked = Checked;
  Tree->Invalidate();
}

// Adds a group row or a right. Groups come with -1 and no box; the test for CheckBox stands first,
// so -1 is not looked up in the rights block.
TVirtualNode* TResourceItemEditor2Form::AddRightsNode(TVirtualNode* Parent, const WideString& Caption, Integer Image,
                                                      Integer Right, bool CheckBox) {
  TVirtualNode* node = vstPerms->AddChild(Parent);
  auto record = std::make_unique<TRowRecord>();
  record->Row.Id = Right;
  record->Row.Caption = Caption;
  record->Row.Image = Image;
  record->Row.HasCheck = CheckBox;
  record->Row.Checked = CheckBox && RightGranted(Rights, Right);
  vstPerms->SetNodeRecord(node, std::move(record));
  return node;
}

// The ticks are taken from Rights as the rows are made, so Rights must be filled before this runs.
// Just the root is expanded, which shows the groups closed.
void TResourceItemEditor2Form::BuildRightsTree() {
  vstPerms->BeginUpdate();
  vstPerms->Clear();
  TVirtualNode* root = AddRightsNode(nullptr, u"Allowed Actions", 12, -1, false);
  for (const TResourceRightsGroup& group : ResourceRightsGroups()) {
    TVirtualNode* g = AddRightsNode(root, group.Caption, group.Image, -1, false);
    for (const TResourceRight& right : group.Rights) AddRightsNode(g, right.Caption, -1, right.Number, true);
  }
  vstPerms->SetExpanded(root, true);
  vstPerms->EndUpdate();
}

// Copies the ticks back into Rights before saving. Rights that have no row in the tree keep the
// value they were loaded with.
void TResourceItemEditor2Form::CollectRights() {
  for (TVirtualNode* n = vstPerms->GetFirst(); n != nullptr; n = vstPerms->GetNext(n))
    if (TListRow* row = RowOf(vstPerms, n); row != nullptr && row->Id > 0)
      SetRightGranted(Rights, row->Id, row->Checked);
}

// A folder row carries its positive folder id; a group row carries the negative folder type
// instead. WriteSignInColumns tells the two apart by that sign.
TVirtualNode* TResourceItemEditor2Form::AddFolderNode(TVirtualNode* Parent, const WideString& Caption, Integer Image,
                                                      Integer FolderId, Integer FolderType) {
  TVirtualNode* node = vstFolders->AddChild(Parent);
  auto record = std::make_unique<TRowRecord>();
  record->Row.Id = FolderId;
  record->Row.FolderType = FolderType;
  record->Row.Caption = Caption;
  record->Row.Image = Image;
  vstFolders->SetNodeRecord(node, std::move(record));
  return node;
}

// Adds a granted folder below the group for its type and returns its row. A folder that is no
// longer in the table gives null and no row. A type without a group is added at the top level.
TVirtualNode* TResourceItemEditor2Form::AppendFolder(Integer FolderId) {
  TPlixDBTable& folders = FDm.Table("Folders");
  if (!folders.GetActive() || !folders.Locate("id", Variant(FolderId), {})) return nullptr;
  const WideString name = folders.GetWideString("Name");
  const Integer type = folders.GetInteger("FolderType");
  TVirtualNode* parent = nullptr;
  const Integer group = ResourceFolderGroupOf(type);
  if (group >= 0) {
    // A group row removed with its folders is made again for the next one.
    TVirtualNode*& groupNode = FFolderGroups[static_cast<size_t>(group)];
    // Groups are made when their first folder arrives. FFolderGroups remembers the row, so later
    // folders of the type join it; the type with its sign turned is the row's id, as 1501 would
    // give -1501.
    if (groupNode == nullptr) {
      const TResourceFolderGroup& g = ResourceFolderGroups()[static_cast<size_t>(group)];
      groupNode = AddFolderNode(nullptr, g.Caption, g.Image, -type, type);
    }
    parent = groupNode;
  }
  TVirtualNode* node = AddFolderNode(parent, name, FDm.GetFolderTypeImageIndex(type), FolderId, type);
  if (parent != nullptr) vstFolders->SetExpanded(parent, true);
  return node;
}

void TResourceItemEditor2Form::BuildFolderTree() {
  if (!FDm.Table("Folders").GetActive()) return;
  // The remembered group rows are forgotten before Clear frees them. Old pointers would make
  // AppendFolder add children to deleted nodes.
  FFolderGroups.fill(nullptr);
  vstFolders->BeginUpdate();
  vstFolders->Clear();
  for (Integer id : GrantedFolders) {
    // The list ends at the mark -1; anything behind it is not a granted folder.
    if (id == -1) break;
    AppendFolder(id);
  }
  vstFolders->EndUpdate();
}

// Key holds the resource id text, by which ticks are saved and restored. Position is the place in
// the scheduler's list.
void TResourceItemEditor2Form::AddCalendarNode(const WideString& Caption, Integer Image, Integer Position,
                                               const WideString& Key) {
  TVirtualNode* node = vstCalendars->AddChild(nullptr);
  auto record = std::make_unique<TRowRecord>();
  record->Row.Id = Position;
  record->Row.Caption = Caption;
  record->Row.Key = Key;
  record->Row.Image = Image;
  record->Row.HasCheck = true;
  vstCalendars->SetNodeRecord(node, std::move(record));
}

void TResourceItemEditor2Form::BuildCalendarTree() {
  vstCalendars->BeginUpdate();
  vstCalendars->Clear();
  if (FDm.SchedulerResources != nullptr) {
    const auto& resources = *FDm.SchedulerResources;
    // Goes from the last scheduler resource to the first, so the list appears in reverse order.
    for (auto i = static_cast<Integer>(resources.size()) - 1; i >= 0; --i) {
      const TdvResData& r = resources[static_cast<size_t>(i)];
      AddCalendarNode(r.Caption, r.ImageIndex, i, r.ResourceID);
    }
  }
  vstCalendars->EndUpdate();
  // The own row shows what the Name box and the icon say now.
  vstCalendars->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, TVSTTextType,
                                   WideString& Text) {
    TListRow* row = RowOf(vstCalendars, Node);
    if (row == nullptr) return;
    // A new record has an empty key until it is saved. The test for an empty key keeps it from
    // being taken for some row without a key.
    Text = !ResourceKey.empty() && row->Key == ResourceKey ? edName->Text() : row->Caption;
  };
  vstCalendars->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex,
                                         bool&, Integer& Index) {
    TListRow* row = RowOf(vstCalendars, Node);
    if (row == nullptr) return;
    if (Kind == ikState)
      Index = row->Checked ? 1 : 0;
    else
      Index = !ResourceKey.empty() && row->Key == ResourceKey ? FIcon : row->Image;
  };
}

void TResourceItemEditor2Form::CheckCalendars(const WideString& Text) {
  // Ticks the row of each stored key and stops at the first match; a key with no row is passed
  // over. Ticks already present aren't removed, so the tree has to be freshly built.
  for (const WideString& key : TimeBlockLinksKeys(Text))
    for (TVirtualNode* n = vstCalendars->GetFirst(); n != nullptr; n = vstCalendars->GetNext(n))
      if (TListRow* row = RowOf(vstCalendars, n); row != nullptr && row->Key == key) {
        row->Checked = true;
        break;
      }
  vstCalendars->Invalidate();
}

void TResourceItemEditor2Form::mnuAddFolderClick(Integer Entry) {
  // Checks the entry number before it is used as an index, and the right of the signed-in user a
  // second time, apart from the button's enabled state.
  if (Entry < 0 || Entry > 9 || !IsAdministrator()) return;
  const TAssignFolderEntry& e = AssignFolderEntries()[static_cast<size_t>(Entry)];
  const Integer folder = FDm.ChooseFolder(e.TopType, e.FolderType, -1);
  if (folder < 0) return;
  // The folder tab is brought forward before the row is added, so the user sees the new row
  // selected.
  permTabs->SetTabIndex(1);
  ShowPermissionTab(1);
  if (TVirtualNode* node = AppendFolder(folder)) {
    vstFolders->ClearSelection();
    vstFolders->ScrollIntoView(node);
    vstFolders->SetFocusedNode(node);
    vstFolders->SetSelected(node, true);
  }
  Modified = true;
  UpdateSignInStates();
}

void TResourceItemEditor2Form::actRemoveFolderExecute() {
  // The selection is copied first, since deleting nodes while walking it would break the walk.
  std::vector<TVirtualNode*> selected;
  for (TVirtualNode* n = vstFolders->GetFirstSelected(); n != nullptr; n = vstFolders->GetNextSelected(n))
    selected.push_back(n);
  if (selected.empty()) return;
  // A removed group row leaves its section without a group: the next folder
  // of that section makes a new one.
  for (TVirtualNode* n : selected)
    for (TVirtualNode*& group : FFolderGroups)
      if (group == n) group = nullptr;
  // Children first, so that no node is deleted twice through its parent.
  std::sort(selected.begin(), selected.end(), [this](TVirtualNode* a, TVirtualNode* b) {
    return vstFolders->GetNodeLevel(a) > vstFolders->GetNodeLevel(b);
  });
  for (TVirtualNode* n : selected) {
    // A row with a selected ancestor is skipped, as deleting the ancestor takes it along. With a
    // group and one of its folders selected, the folder comes first in the order and is skipped,
    // then the group is deleted with it. A group left empty by removing just its folders stays.
    bool underSelected = false;
    for (TVirtualNode* p = n->Parent(); p != nullptr && p != vstFolders->RootNode(); p = p->Parent())
      if (vstFolders->Selected(p)) underSelected = true;
    if (!underSelected) vstFolders->DeleteNode(n);
  }
  Modified = true;
  UpdateSignInStates();
}

void TResourceItemEditor2Form::actSelectAllExecute() {
  // For rights and calendars this sets ticks, for folders it selects the rows. With no tab chosen
  // nothing happens and the record isn't marked.
  switch (permTabs->TabIndex()) {
    case 0: CheckAll(vstPerms, true); break;
    case 1:
      for (TVirtualNode* n = vstFolders->GetFirst(); n != nullptr; n = vstFolders->GetNext(n))
        vstFolders->SetSelected(n, true);
      break;
    case 2: CheckAll(vstCalendars, true); break;
    default: return;
  }
  Modified = true;
  UpdateSignInStates();
}

void TResourceItemEditor2Form::actSelectNoneExecute() {
  // On the folder tab this clears the selection and removes no folder.
  switch (permTabs->TabIndex()) {
    case 0: CheckAll(vstPerms, false); break;
    case 1: vstFolders->ClearSelection(); break;
    case 2: CheckAll(vstCalendars, false); break;
    default: return;
  }
  Modified = true;
  UpdateSignInStates();
}

// The three lists can be edited only by an administrator, and only for a manager or a restricted
// user; for the other two roles they are disabled.
bool TResourceItemEditor2Form::LimitedRole() const {
  return IsAdministrator() && (rbManager->Checked() || rbUser->Checked());
}

void TResourceItemEditor2Form::UpdateSignInStates() {
  // Tree and tab events can arrive while the page is still being built. btnAll is made near the
  // end, so as long as it is null the buttons used below may be missing.
  if (btnAll == nullptr) return;
  const bool limited = LimitedRole();
  for (TVirtualStringTree* tree : {vstPerms, vstFolders, vstCalendars}) tree->SetEnabled(limited);
  btnAssignFolder->SetEnabled(limited);
  btnRemoveFolder->SetEnabled(limited && vstFolders->SelectedCount() > 0);
  const Integer tab = permTabs->TabIndex();
  // The rights tab needs no row count. The other two need at least one row, and None on the folder
  // tab needs a selection to clear.
  const bool all = limited && (tab == 0 || (tab == 1 && vstFolders->RootNodeCount() > 0) ||
                               (tab == 2 && vstCalendars->RootNodeCount() > 0));
  btnAll->SetEnabled(all);
  btnNone->SetEnabled(limited && (tab == 0 || (tab == 1 && vstFolders->SelectedCount() > 0) ||
                                  (tab == 2 && vstCalendars->RootNodeCount() > 0)));
}

// Gives -1 when no button is checked, which happens after loading a status that SetRole doesn't
// know. Saving then leaves the stored status alone.
Integer TResourceItemEditor2Form::Role() const {
  if (rbAdmin->Checked()) return rrAdministrator;
  if (rbManager->Checked()) return rrManager;
  if (rbUser->Checked()) return rrRestricted;
  if (rbNoSignIn->Checked()) return rrNoSignIn;
  return -1;
}

void TResourceItemEditor2Form::SetRole(Integer Role) {
  switch (Role) {
    case rrAdministrator: rbAdmin->SetChecked(true); break;
    case rrManager: rbManager->SetChecked(true); break;
    case rrRestricted: rbUser->SetChecked(true); break;
    case rrNoSignIn: rbNoSignIn->SetChecked(true); break;
    // An unknown status must not show as one of the four roles, so all the buttons are cleared.
    default:
      for (TRadioButton* r : {rbAdmin, rbManager, rbUser, rbNoSignIn}) r->SetChecked(false);
      break;
  }
}

void TResourceItemEditor2Form::SetMailGroup(Integer Group) {
  // Keeps the group within the ten menu entries: a stored 12 becomes 9 and shows as "Group 10".
  FMailGroup = std::clamp<Integer>(Group, 0, 9);
  edMailGroupNumber->SetCaption(u"Group " + AnsiToWide(IntToStr(FMailGroup + 1)));
}

// Reads the sign-in columns of the row that LoadResource has just located, so the table must still
// stand on it. Loading is set meanwhile, which keeps the role buttons from clearing the boxes or
// ticking calendars.
void TResourceItemEditor2Form::LoadSignIn() {
  TPlixDBTable& t = FDm.Table("Resources");
  SetMailGroup(t.GetInteger("eMailGroupNumber"));
  edUsername->SetText(t.GetWideString("UserName"));
  // The decrypted text can end in zero characters. They are cut off, or they would count as part
  // of the password when it is checked and saved again.
  WideString password = FDm.DecryptProtectedValue(WideToAnsi(t.GetWideString("Password")));
  while (!password.empty() && password.back() == u'\0') password.pop_back();
  edPassword->SetText(password);
  // The role as stored, kept apart from the buttons. The save check needs it to see whether an
  // administrator is about to lose that role.
  FLoadedStatus = t.GetInteger("Status");
  SetRole(FLoadedStatus);
  // The block goes in before the tree is built, because the rows take their ticks from it. The
  // granted folders and the calendars below follow the same pattern of data first, then tree, then
  // ticks.
  Rights = RightsBlockFromStored(ReadBlobBytes(t, "ItemSettings"));
  BuildRightsTree();
  GrantedFolders = GrantedFoldersOf(ReadBlobBytes(t, "FolderSettings"));
  BuildFolderTree();
  BuildCalendarTree();
  CheckCalendars(t.GetWideMemo("TimeBlockLinks"));
}

// ---- loading ----------------------------------------------------------------------------

bool TResourceItemEditor2Form::LoadResource() {
  // A negative id means a new record; there is nothing to read and InitNewResource does the
  // setting up.
  if (RecordId < 0) return true;
  TPlixDBTable& t = FDm.Table("Resources");
  if (!t.GetActive() || !t.Locate("id", Variant(RecordId), {})) {
    // The row is gone or the table closed. Clearing Modified first lets Close() pass without a
    // question about changes; the result false tells the caller not to show the window.
    Modified = false;
    Close();
    return false;
  }
  // From here on the change handlers don't mark the record and the hour and price steps don't run,
  // so the boxes show what is stored and nothing recomputed.
  Loading = true;
  SetFolder(t.GetInteger("FolderId"));
  ResourceKey = t.GetWideString("ResourceID");
  edName->SetText(t.GetWideString("Caption"));
  edDesc->SetText(t.GetWideString("ShortDesc"));
  edSerialNum->SetText(t.GetWideString("SerialNum"));
  edURL->SetText(t.GetWideString("URL"));
  edMail->SetText(t.GetWideString("Email"));
  edContactName->SetText(t.GetWideString("ContactName"));
  edOtherref1->SetText(t.GetWideString("Otherref1"));
  const TDateTime created = t.GetDateTime("CreationDate");
  // Rows without a real creation time show neither stamp.
  if (created > 1) {
    labCreationTime->SetCaption(StampText(u"Created on", created));
    labModTime->SetCaption(StampText(u"Modified on", t.GetDateTime("LastModificationTime")));
  }
  edLastVisit->SetValue(t.GetDateTime("LastVisit"));
  edStartDate->SetValue(t.GetDateTime("StartDate"));
  edLastCheck->SetValue(t.GetDateTime("LastCheck"));
  edExpiresOn->SetValue(t.GetDateTime("ExpiryDate"));
  edCustomDate1->SetValue(t.GetDateTime("CustomDate1"));
  for (Integer i = 0; i < 5; ++i) {
    CustomValues[i]->SetText(NumberText(t.GetFloat(CustomValueColumns[i])));
    CustomTexts[i]->SetText(t.GetWideString((AnsiString("Customtext") + IntToStr(i + 1)).c_str()));
  }
  for (Integer d = 0; d < 7; ++d) {
    WorkDays[d]->SetChecked(t.GetBoolean((AnsiString(DayNames[d]) + "_IsWorkDay").c_str()));
    DayBegins[d]->SetTime(t.GetDateTime((AnsiString(DayNames[d]) + "_DayBegins").c_str()));
    DayEnds[d]->SetTime(t.GetDateTime((AnsiString(DayNames[d]) + "_DayEnds").c_str()));
  }
  TitleColor = t.GetInteger("TitleColor");
  DayColor = t.GetInteger("Color");
  clrColor->SetColor(static_cast<TColor>(TitleColor));
  dyColor->SetColor(static_cast<TColor>(DayColor));
  cbShowInCalendar->SetChecked(t.GetBoolean("Visible"));
  SetIcon(t.GetInteger("ImageIndex"));
  FKind = t.GetInteger("ItemType");
  edExpiryReason->SetText(t.GetWideString("ExpiryReason"));
  // 2 means not for sale, 1 promotional, and any other number counts as for sale. WriteRow maps
  // the buttons back the same way.
  const Integer status = t.GetInteger("ProductStatus");
  (status == 2 ? rbStatusInactive : status == 1 ? rbStatusPromotional : rbStatusForSale)->SetChecked(true);
  for (Integer i = 0; i < 4; ++i) {
    Measures[i]->SetText(NumberText(t.GetFloat(MeasureColumns[i])));
    MeasureUnits[i]->SetText(t.GetWideString((AnsiString(MeasureColumns[i]) + "Desc").c_str()));
  }
  for (Integer i = 0; i < 5; ++i) StockLevels[i]->SetText(AnsiToWide(IntToStr(t.GetInteger(StockColumns[i]))));
  edLastStockTake->SetValue(t.GetDateTime("edLastStockTakeDate"));
  for (Integer r = 0; r < 4; ++r) {
    smiLocation[r]->SetCaption(t.GetWideString((AnsiString(LocationRows[r]) + "Location").c_str()));
    for (Integer c = 0; c < 4; ++c)
      LocationCosts[r][c]->SetText(
          NumberText(t.GetFloat((AnsiString(LocationRows[r]) + LocationCostNames[c]).c_str())));
  }
  // Totals and margin come from the row as they are. They are worked out again only when a figure
  // is edited.
  for (Integer i = 0; i < 10; ++i) Costs[i]->SetText(NumberText(t.GetFloat(CostColumns[i])));
  const Integer type = t.GetInteger("GenericType"), category = t.GetInteger("GenericCategory");
  // The button's tag carries the id to save; the caption is for show. Without an id the prompt set
  // at creation stays.
  cbType->SetTag(type > 0 ? type : 0);
  cbClass->SetTag(category > 0 ? category : 0);
  if (type > 0) cbType->SetCaption(FDm.GetLookupName(&FDm.Table("ResourceTypes"), type, true));
  if (category > 0) cbClass->SetCaption(FDm.GetLookupName(&FDm.Table("ResourceCategories"), category, true));
  const Integer listColor = t.GetInteger("flag5");
  // 0 in an older or empty column and NoColor both mean the automatic colour.
  ListColor = listColor == 0 ? NoColor : listColor;
  ShowListColor();
  SetFlagMarker(t.GetInteger("flag1"));
  LoadNotes(t.GetWideMemo("Notes"));
  // For other users these columns are not read, and WriteRow doesn't write them either, so a save
  // leaves them as they were.
  if (IsAdministrator()) LoadSignIn();
  LoadImage();
  // The kind decides which groups and navigator rows appear, so this runs after FKind is read.
  ShowResourceKind(FKind);
  DeriveAllSame();
  Loading = false;
  Modified = false;
  // Called with Loading off so that the controls and the calendars list are brought up to date. As
  // that also marks the record as changed, the mark is cleared once more.
  edNameChange();
  Modified = false;
  return true;
}

void TResourceItemEditor2Form::InitNewResource() {
  // A new record starts in the folder last used for resources, if there is one. Otherwise the
  // folder prompt stays.
  if (FDm.DatabaseState.LastResourceFolderId > 0) SetFolder(FDm.DatabaseState.LastResourceFolderId);
  clrColor->SetColor(static_cast<TColor>(TitleColor));
  dyColor->SetColor(static_cast<TColor>(DayColor));
  ShowListColor();
  if (IsAdministrator()) {
    // No rights are granted at first; the trees are built after this so their ticks agree.
    Rights.fill(0);
    BuildRightsTree();
    BuildCalendarTree();
    rbNoSignIn->SetChecked(true);
    SetMailGroup(0);
  }
  ShowResourceKind(0);
  // Loading is set just for this call, to set the enabled states without marking an untouched
  // record as changed.
  Loading = true;
  edNameChange();
  Loading = false;
  Modified = false;
}

// ---- saving -----------------------------------------------------------------------------

void TResourceItemEditor2Form::LuButton1Click() {
  const WideString name = edName->Text();
  // Characters below 33 are the space and the control characters, so a name of blanks or tabs
  // counts as missing, as does an empty one.
  auto blank = [](char16_t c) { return c < 33; };
  if (std::all_of(name.begin(), name.end(), blank)) {
    FDm.ShowMessage(TDataModuleMessage::Error, u"You must enter a descriptive name.");
    if (edName->CanFocus()) edName->SetFocus();
    return;
  }
  if (IsAdministrator()) {
    // The stored database mode goes into the check along with the role, the user name and the
    // password. An empty message means the input was accepted.
    const TSignInCheck check = CheckResourceSignIn(Role(), edUsername->Text(), edPassword->Text(),
                                                   FDm.ReadProtectedValue(1, u"dbmode"));
    if (!check.Message.empty()) {
      FDm.ShowMessage(TDataModuleMessage::Error, check.Message);
      TMFEdit* focus = check.FocusUserName ? edUsername : edPassword;
      // The focus moves only if one of the two boxes is empty. When both are filled the message
      // alone is shown.
      if (edUsername->Text().empty() || edPassword->Text().empty())
        if (focus->CanFocus()) focus->SetFocus();
      return;
    }
    // A database in sign-in mode keeps one administrator at least, or no
    // one could manage its users again.
    if (FDm.ReadProtectedValue(1, u"dbmode") == u"signin" && Role() != rrAdministrator && RecordId >= 0) {
      // Looks for another administrator besides this record. The save is refused only when none is
      // found and this record was an administrator when it was loaded. New records are left out,
      // as they can't take the role away from anyone.
      TPlixDBQuery query(&FDm.VxOrg());
      query.SetDatabaseName(FDm.VxOrg().DatabaseName());
      query.GetSQL().SetText(u"SELECT id FROM Resources WHERE (Status = 1) AND (id <> :id);");
      query.ParamByName("id")->SetAsInteger(RecordId);
      query.Open();
      if (query.GetEof() && FLoadedStatus == rrAdministrator) {
        FDm.ShowMessage(TDataModuleMessage::Error, u"This database must keep at least one DB Administrator.");
        return;
      }
    }
  }
  SaveResource();
  // A save that closed the editor already (a row gone) leaves it hidden.
  if (Visible()) Close();
}

bool TResourceItemEditor2Form::SaveResource() {
  if (!FDm.VxOrg().GetConnected()) return false;
  // A record needs a folder. Leaving the dialog without one ends the save before the table is
  // touched.
  if (FFolderId < 1) {
    const Integer folder = FDm.ChooseFolder(ResourcesTopType, ResourcesFolderType, -1);
    if (folder < 0) return false;
    SetFolder(folder);
  }
  TPlixDBTable& t = FDm.Table("Resources");
  const bool isNew = RecordId < 0;
  if (isNew) {
    t.Append();
    // The key is made once, when the row is added, and ties the resource to its calendar entries.
    // Later saves read it from the row and don't make a new one.
    t.SetWideString("ResourceID", UTF8Decode(CreateGUIDText()));
    t.SetDateTime("CreationDate", Now());
  } else if (!t.Locate("id", Variant(RecordId), {})) {
    FDm.ShowMessage(TDataModuleMessage::Error, u"Unable to save this record because it no longer exists in the database.");
    // Someone else deleted the row. The change mark is cleared so that closing asks nothing,
    // because there is no row left to save to.
    Modified = false;
    Close();
    return false;
  } else {
    ResourceKey = t.GetWideString("ResourceID");
    t.Edit();
  }
  bool wasVisible = false;
  try {
    // Read before WriteRow overwrites the column. AfterSave compares the old and the new value to
    // choose between updating and reloading the calendar.
    wasVisible = !isNew && t.GetBoolean("Visible");
    WriteRow(isNew);
    t.Post();
  } catch (...) {
    // Takes the table out of its edit state, so that half-written values can't be posted by a
    // later user of the shared table. The exception then goes on to the caller.
    t.Cancel();
    throw;
  }
  // The row has been posted, so its key can be taken over; from now on the resource is found in
  // the calendar by it.
  if (isNew) ResourceKey = t.GetWideString("ResourceID");
  if (FDm.Hooks.MarkTableChanged) FDm.Hooks.MarkTableChanged("Resources", Now());
  if (IsAdministrator()) {
    const Integer role = Role();
    // Giving someone a role with sign-in turns the sign-in mode on for the whole database. For an
    // administrator the name and the encrypted password are also kept among the protected values.
    // Choosing no sign-in changes none of them.
    if (role == rrAdministrator) {
      FDm.WriteProtectedValue(u"dbau", edUsername->Text());
      FDm.WriteProtectedValue(u"dbap", AnsiToWide(FDm.EncryptProtectedValue(edPassword->Text())));
      FDm.WriteProtectedValue(u"dbmode", u"signin");
    } else if (role == rrManager || role == rrRestricted) {
      FDm.WriteProtectedValue(u"dbmode", u"signin");
    }
  }
  AfterSave(isNew, wasVisible);
  return true;
}

// Fills the columns of a row that is already in Append or Edit; posting is left to SaveResource.
// It mirrors LoadResource, so a column added here needs its counterpart there, or the next save
// overwrites it with what the window happens to show.
void TResourceItemEditor2Form::WriteRow(bool IsNew) {
  (void)IsNew;
  TPlixDBTable& t = FDm.Table("Resources");
  t.SetInteger("FolderId", FFolderId);
  t.SetWideString("Caption", edName->Text());
  t.SetWideString("ShortDesc", edDesc->Text());
  t.SetWideString("SerialNum", edSerialNum->Text());
  t.SetWideString("URL", edURL->Text());
  t.SetWideString("Email", edMail->Text());
  t.SetWideString("ContactName", edContactName->Text());
  t.SetWideString("Otherref1", edOtherref1->Text());
  t.SetInteger("ItemType", FKind);
  t.SetBoolean("Visible", cbShowInCalendar->Checked());
  // DateOf turns an empty date into a plain 0, the value LoadResource gets back for "no date".
  t.SetDateTime("LastVisit", DateOf(edLastVisit->Value()));
  t.SetDateTime("StartDate", DateOf(edStartDate->Value()));
  t.SetDateTime("LastCheck", DateOf(edLastCheck->Value()));
  t.SetDateTime("ExpiryDate", DateOf(edExpiresOn->Value()));
  t.SetDateTime("CustomDate1", DateOf(edCustomDate1->Value()));
  for (Integer i = 0; i < 5; ++i) t.SetFloat(CustomValueColumns[i], NumberOf(CustomValues[i]));
  for (Integer i = 0; i < 5; ++i)
    t.SetWideString((AnsiString("Customtext") + IntToStr(i + 1)).c_str(), CustomTexts[i]->Text());
  for (Integer d = 0; d < 7; ++d) t.SetBoolean((AnsiString(DayNames[d]) + "_IsWorkDay").c_str(), WorkDays[d]->Checked());
  for (Integer d = 0; d < 7; ++d) {
    t.SetDateTime((AnsiString(DayNames[d]) + "_DayBegins").c_str(), DayBegins[d]->Time());
    t.SetDateTime((AnsiString(DayNames[d]) + "_DayEnds").c_str(), DayEnds[d]->Time());
  }
  t.SetInteger("TitleColor", TitleColor);
  t.SetInteger("Color", DayColor);
  t.SetInteger("GenericType", cbType->Tag());
  t.SetInteger("GenericCategory", cbClass->Tag());
  t.SetWideString("ExpiryReason", edExpiryReason->Text());
  t.SetInteger("ProductStatus", rbStatusInactive->Checked() ? 2 : rbStatusPromotional->Checked() ? 1 : 0);
  for (Integer i = 0; i < 4; ++i) t.SetFloat(MeasureColumns[i], NumberOf(Measures[i]));
  for (Integer i = 0; i < 4; ++i)
    t.SetWideString((AnsiString(MeasureColumns[i]) + "Desc").c_str(), MeasureUnits[i]->Text());
  // Stock figures are whole numbers; a box holding something else is stored as 0.
  for (Integer i = 0; i < 5; ++i) t.SetInteger(StockColumns[i], IntegerOf(StockLevels[i]));
  t.SetDateTime("edLastStockTakeDate", DateOf(edLastStockTake->Value()));
  for (Integer r = 0; r < 4; ++r) {
    t.SetWideString((AnsiString(LocationRows[r]) + "Location").c_str(), smiLocation[r]->Caption());
    for (Integer c = 0; c < 4; ++c)
      t.SetFloat((AnsiString(LocationRows[r]) + LocationCostNames[c]).c_str(), NumberOf(LocationCosts[r][c]));
  }
  for (Integer i = 0; i < 10; ++i) t.SetFloat(CostColumns[i], NumberOf(Costs[i]));
  t.SetInteger("ImageIndex", FIcon);
  t.SetInteger("flag5", ListColor);
  // Anything below 1 means not flagged and is stored as 0.
  t.SetInteger("flag1", FFlag < 1 ? 0 : FFlag);
  t.SetWideMemo("Notes", GetNotesXML());
  WriteImage();
  if (IsAdministrator()) WriteSignInColumns();
  t.SetDateTime("LastModificationTime", Now());
  t.SetDateTime("LastIndexTime", 0);
}

// Writes what LoadSignIn reads. It is called just for an administrator, within the edit that
// SaveResource has open.
void TResourceItemEditor2Form::WriteSignInColumns() {
  TPlixDBTable& t = FDm.Table("Resources");
  t.SetInteger("eMailGroupNumber", FMailGroup);
  t.SetWideString("UserName", edUsername->Text());
  t.SetWideString("Password", AnsiToWide(FDm.EncryptProtectedValue(edPassword->Text())));
  // A stored status that no button shows stays as it was.
  if (Role() >= 0) t.SetInteger("Status", Role());
  // The ticks must be in Rights before the block is turned into bytes.
  CollectRights();
  WriteBlobBytes(t, "ItemSettings", RightsBlockBytes(Rights));
  // The calendar text is built new from the ticked rows, by key rather than position, since
  // positions change when resources are added.
  std::vector<WideString> keys;
  for (TVirtualNode* n = vstCalendars->GetFirst(); n != nullptr; n = vstCalendars->GetNext(n))
    if (TListRow* row = RowOf(vstCalendars, n); row != nullptr && row->Checked) keys.push_back(row->Key);
  t.SetWideMemo("TimeBlockLinks", TimeBlockLinksText(keys));
  // Group rows have negative ids and are left out; they are made again from the folder types at
  // the next load.
  std::vector<Integer> folders;
  for (TVirtualNode* n = vstFolders->GetFirst(); n != nullptr; n = vstFolders->GetNext(n))
    if (TListRow* row = RowOf(vstFolders, n); row != nullptr && row->Id >= 1) folders.push_back(row->Id);
  WriteBlobBytes(t, "FolderSettings", FolderSettingsBytes(folders));
}

// Follows a successful Post: links, index, the user's cached details, calendar and lists. IsNew
// and WasVisible describe the row as it was before the save.
void TResourceItemEditor2Form::AfterSave(bool IsNew, bool WasVisible) {
  TPlixDBTable& t = FDm.Table("Resources");
  if (IsNew) {
    // The number is given by the database, so it is known only now. Keeping it in RecordId makes a
    // further save edit this row instead of adding a second one.
    RecordId = static_cast<Integer>(t.GetLastAutoInc("id"));
    // An editor opened to create a linked record writes the link here, because its target id
    // didn't exist earlier. If the window is closed without saving, no link is left behind.
    if (PendingLink.WritesLink() && RecordId > 0) {
      FDm.AddLink(PendingLink.SourceKind, PendingLink.SourceId, ResourceItemType, RecordId);
      FDm.RefreshLinkLists();
    }
    if (FDm.Settings.IndexBuildMode == 1 && FDm.Hooks.IndexRecordText)
      FDm.Hooks.IndexRecordText("Resources", RecordId, false);
  } else {
    if (FDm.Settings.IndexBuildMode == 1 && FDm.Hooks.IndexRecordText)
      FDm.Hooks.IndexRecordText("Resources", RecordId, true);
    if (RecordId == FDm.UserResourceId) {
      // The signed-in user's own record: the cached details follow it; the
      // resource id stays, since it names the user's saved states.
      TSignInState& user = FDm.SignInState();
      user.UserCaption = edName->Text();
      user.UserEmail = edMail->Text();
      user.UserImageIndex = FIcon;
      if (IsAdministrator()) user.UserMailIndex = FMailGroup;
    }
    // True only if the resource was shown before and still is. Shown to shown updates in place;
    // hidden to shown, or the reverse, reloads further down; hidden to hidden does nothing. A new
    // record counts as hidden before.
    if (!WasVisible == !cbShowInCalendar->Checked() && cbShowInCalendar->Checked()) UpdateCalendarInPlace();
  }
  Modified = false;
  if (NoteEdit != nullptr) NoteEdit->SetIsModified(false);
  // The section window may not be open; the cast then gives null and the lists are left alone.
  if (auto* resources = dynamic_cast<TRecordSectionForm*>(FDm.SectionForms[SectionResources])) {
    FDm.RefreshNavigationTree(resources->vstTree, resources->vstTree->FocusedNode());
    FDm.SelectResourceNode(resources->vstList, RecordId);
  }
  if (WasVisible != cbShowInCalendar->Checked()) ReloadCalendar();
  FDm.SectionAccessPanelHide(nullptr, nullptr);
}

// Changes the cached entry and the view for a resource that stays visible, which saves reading all
// events again. The entry is found by ResourceKey, so the key must be set by then.
void TResourceItemEditor2Form::UpdateCalendarInPlace() {
  if (FDm.SchedulerResources != nullptr)
    for (TdvResData& r : *FDm.SchedulerResources) {
      if (r.ResourceID != ResourceKey) continue;
      r.Caption = edName->Text();
      r.TitleColor = TitleColor;
      r.Color = DayColor;
      r.ImageIndex = FIcon;
      for (Integer d = 0; d < 7; ++d) {
        r.IsWorkDay[d] = WorkDays[d]->Checked();
        r.DayBegins[d] = DayBegins[d]->Time();
        r.DayEnds[d] = DayEnds[d]->Time();
      }
    }
  if (ResourceCalendarView != nullptr) {
    ResourceCalendarView->UpdateResource(ResourceKey, edName->Text(), DayColor);
    ResourceCalendarView->ApplyUserWorkHours();
    ResourceCalendarView->RefreshLayout();
    ResourceCalendarView->UpdateRecordTabs();
  }
}

void TResourceItemEditor2Form::ReloadCalendar() {
  const TSignInState& user = FDm.SignInState();
  const bool states = user.IsAdministrator || user.IsManager;
  // The saved states are stored before the list is rebuilt and loaded again at the end. Only an
  // administrator or a manager has them handled here; the same flag guards both ends.
  if (states) FDm.SaveResourceStates(u"Resources");
  if (FDm.Dialogs != nullptr) FDm.Dialogs->SetBusyCursor(true);
  const bool wasLoading = FDm.CalendarLoading;
  FDm.CalendarLoading = true;
  // Puts the loading flag and the cursor back on any way out, also when a load step throws. The
  // flag returns to its earlier value, not to false, so a reload within another load doesn't end
  // the outer one.
  struct TRestore {
    Tdm& D;
    bool Flag;
    ~TRestore() {
      D.CalendarLoading = Flag;
      if (D.Dialogs != nullptr) D.Dialogs->SetBusyCursor(false);
    }
  } restore{FDm, wasLoading};
  FDm.LoadSchedulerResources();
  FDm.LoadCalendarEvents();
  FDm.LoadTasksIntoCalendar();
  FDm.LoadContactDatesIntoCalendar();
  FDm.LoadJournalDatesIntoCalendar();
  FDm.AfterCalendarLoad();
  FDm.CalendarLoadTime = Now();
  if (states) FDm.LoadResourceStates(u"Resources");
}

// ---- closing and settings ---------------------------------------------------------------

void TResourceItemEditor2Form::FormCloseQuery(bool& CanClose) {
  // The notes pane tracks its own changes, so both marks have to be asked.
  const bool changed = Modified || (NoteEdit != nullptr && NoteEdit->IsModified());
  if (changed) {
    // Without a dialog service nobody can be asked, and the changes are dropped as if the first
    // button had been pressed.
    const Integer answer =
        FDm.Dialogs != nullptr
            ? FDm.Dialogs->Ask(TDataModuleMessage::Warning,
                               u"This record hasn't been saved. Are you sure you want to cancel changes?",
                               {u"&Cancel Changes", u"Do &Not Cancel"})
            : mrFirstButton;
    CanClose = answer == mrFirstButton;
    if (!CanClose) return;
  }
  // Reached only when the window may close. Modified is cleared so that a second query, as when
  // the program quits, doesn't ask again.
  if (NoteEdit != nullptr) NoteEdit->SaveLayout(CommentsLayout);
  Modified = false;
  SaveWindowSettings();
}

void TResourceItemEditor2Form::LoadWindowSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  // Opened without creating the section: on first use the size and place from the constructor
  // stay.
  if (!settings.OpenKey(ResourceEditorSettingsSection, false)) return;
  // A maximised window takes no stored bounds, so restoring it goes back to the constructor's
  // size. For a normal window each value is optional.
  if (settings.ValueExists("MainWindow.Maximized") && settings.ReadBool("MainWindow.Maximized")) {
    SetWindowState(wsMaximized);
    return;
  }
  if (settings.ValueExists("MainWindow.Top")) SetTop(settings.ReadInteger("MainWindow.Top"));
  if (settings.ValueExists("MainWindow.Left")) SetLeft(settings.ReadInteger("MainWindow.Left"));
  if (settings.ValueExists("MainWindow.Width")) SetWidth(settings.ReadInteger("MainWindow.Width"));
  if (settings.ValueExists("MainWindow.Height")) SetHeight(settings.ReadInteger("MainWindow.Height"));
}

void TResourceItemEditor2Form::SaveWindowSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  if (!settings.OpenKey(ResourceEditorSettingsSection, true)) return;
  // Only the flag is written when maximised. The bounds would be those of the full screen, so the
  // earlier normal ones are left in the settings.
  if (WindowState() == wsMaximized) {
    settings.WriteBool("MainWindow.Maximized", true);
    return;
  }
  settings.WriteInteger("MainWindow.Top", Top());
  settings.WriteInteger("MainWindow.Left", Left());
  settings.WriteInteger("MainWindow.Width", Width());
  settings.WriteInteger("MainWindow.Height", Height());
  settings.WriteBool("MainWindow.Maximized", false);
}

// ---- opening ----------------------------------------------------------------------------

// ---- working hours ------------------------------------------------------------------------

void TResourceItemEditor2Form::AllSameDaysClick() {
  // Ticking copies Monday's box to the other days and locks them. Unticking unlocks them and
  // leaves their values.
  const bool same = LuCheckBox10->Checked();
  if (same) MondayClick();
  for (Integer d = 1; d < 7; ++d) WorkDays[d]->SetEnabled(!same);
}

// Copies Monday's tick to the other days while All Same is on. Loading is set so that the six
// click handlers stay quiet; Modified is set here instead, and only if a day really changes and no
// row is being loaded.
void TResourceItemEditor2Form::MondayClick() {
  if (!LuCheckBox10->Checked()) return;
  const bool wasLoading = Loading;
  Loading = true;
  for (Integer d = 1; d < 7; ++d) {
    if (WorkDays[d]->Checked() != WorkDays[0]->Checked() && !wasLoading) Modified = true;
    WorkDays[d]->SetChecked(WorkDays[0]->Checked());
  }
  Loading = wasLoading;
}

void TResourceItemEditor2Form::AllSameBeginsClick() {
  const bool same = LuCheckBox8->Checked();
  if (same) {
    // In this phase the days' change handlers would each start a pass over the week. The guard
    // keeps them still while Monday's start is copied; a changed day marks the record directly.
    FHoursGuard = true;
    for (Integer d = 1; d < 7; ++d) {
      if (DayBegins[d]->Time() != DayBegins[0]->Time() && !Loading) Modified = true;
      DayBegins[d]->SetTime(DayBegins[0]->Time());
    }
    FHoursGuard = false;
  }
  for (Integer d = 1; d < 7; ++d) DayBegins[d]->SetEnabled(!same);
}

// The same for the end times, with Monday's end as the source.
void TResourceItemEditor2Form::AllSameEndsClick() {
  const bool same = LuCheckBox9->Checked();
  if (same) {
    FHoursGuard = true;
    for (Integer d = 1; d < 7; ++d) {
      if (DayEnds[d]->Time() != DayEnds[0]->Time() && !Loading) Modified = true;
      DayEnds[d]->SetTime(DayEnds[0]->Time());
    }
    FHoursGuard = false;
  }
  for (Integer d = 1; d < 7; ++d) DayEnds[d]->SetEnabled(!same);
}

void TResourceItemEditor2Form::DayBeginChange(Integer Day) {
  if (Loading || FHoursGuard) return;
  Modified = true;
  // Half-typed text marks the record but goes no further. The pass waits for the key that
  // completes the time.
  if (!CompleteTime(DayBegins[Day])) return;
  TResourceDayTimes begins{}, ends{};
  for (Integer d = 0; d < 7; ++d) {
    begins[d] = DayBegins[d]->Time();
    ends[d] = DayEnds[d]->Time();
  }
  // The pass works on copies of all fourteen times, with the state of All Same, and may change the
  // starts. Only days whose start differs are written back, so the box being typed in keeps its
  // text if its time is unchanged.
  ResourceBeginPass(begins, ends, LuCheckBox8->Checked());
  FHoursGuard = true;
  for (Integer d = 0; d < 7; ++d)
    if (DayBegins[d]->Time() != begins[d]) DayBegins[d]->SetTime(begins[d]);
  FHoursGuard = false;
}

// The counterpart for the ends: both sets go into the pass, and just the ends are written back.
void TResourceItemEditor2Form::DayEndChange(Integer Day) {
  if (Loading || FHoursGuard) return;
  Modified = true;
  if (!CompleteTime(DayEnds[Day])) return;
  TResourceDayTimes begins{}, ends{};
  for (Integer d = 0; d < 7; ++d) {
    begins[d] = DayBegins[d]->Time();
    ends[d] = DayEnds[d]->Time();
  }
  ResourceEndPass(begins, ends, LuCheckBox9->Checked());
  FHoursGuard = true;
  for (Integer d = 0; d < 7; ++d)
    if (DayEnds[d]->Time() != ends[d]) DayEnds[d]->SetTime(ends[d]);
  FHoursGuard = false;
}

// Ticks an All Same box when all days already match Monday; it doesn't untick one. Loading is set
// because ticking a box from code runs its click handler. The handler then copies equal values,
// which changes nothing, and locks the other days.
void TResourceItemEditor2Form::DeriveAllSame() {
  std::array<bool, 7> days{};
  TResourceDayTimes begins{}, ends{};
  for (Integer d = 0; d < 7; ++d) {
    days[d] = WorkDays[d]->Checked();
    begins[d] = DayBegins[d]->Time();
    ends[d] = DayEnds[d]->Time();
  }
  const bool wasLoading = Loading;
  Loading = true;
  if (ResourceDaysLikeMonday(days) && !LuCheckBox10->Checked()) LuCheckBox10->SetChecked(true);
  if (ResourceDaysLikeMonday(begins) && !LuCheckBox8->Checked()) LuCheckBox8->SetChecked(true);
  if (ResourceDaysLikeMonday(ends) && !LuCheckBox9->Checked()) LuCheckBox9->SetChecked(true);
  Loading = wasLoading;
}

// ---- prices and costs --------------------------------------------------------------------

TResourceFigures TResourceItemEditor2Form::Figures() const {
  // Takes all figures from the boxes in one go, so a step works on a complete set. Unreadable
  // boxes count as 0. The indexes follow CustomValueColumns and CostColumns.
  TResourceFigures f;
  f.NetPrice = NumberOf(CustomValues[0]);
  f.TaxRate = NumberOf(CustomValues[1]);
  f.TaxValue = NumberOf(CustomValues[2]);
  f.GrossPrice = NumberOf(CustomValues[3]);
  f.GrossProfit = NumberOf(CustomValues[4]);
  for (Integer r = 0; r < 4; ++r) {
    f.RowTotals[r] = NumberOf(Costs[r]);
    for (Integer c = 0; c < 4; ++c) f.LocationCosts[r][c] = NumberOf(LocationCosts[r][c]);
  }
  f.Components = NumberOf(Costs[4]);
  f.Other1 = NumberOf(Costs[5]);
  f.Other2 = NumberOf(Costs[6]);
  f.GrossPurchase = NumberOf(Costs[7]);
  f.TotalCost = NumberOf(Costs[8]);
  f.Margin = NumberOf(Costs[9]);
  return f;
}

// Writes back the computed figures only; net price, tax rate and the typed costs are left alone.
// The guard keeps these writes from starting another step, which would otherwise run without end
// through the change handlers.
void TResourceItemEditor2Form::ShowFigures(const TResourceFigures& F) {
  FFiguresGuard = true;
  PutNumber(CustomValues[2], F.TaxValue);
  PutNumber(CustomValues[3], F.GrossPrice);
  PutNumber(CustomValues[4], F.GrossProfit);
  for (Integer r = 0; r < 4; ++r) PutNumber(Costs[r], F.RowTotals[r]);
  PutNumber(Costs[8], F.TotalCost);
  PutNumber(Costs[9], F.Margin);
  FFiguresGuard = false;
}

// The pattern for all three change handlers: leave if the change came from code, mark the record,
// read the boxes, run one step, show the result. This one starts from the net price or the tax
// rate.
void TResourceItemEditor2Form::PriceChange() {
  if (Loading || FFiguresGuard) return;
  Modified = true;
  TResourceFigures f = Figures();
  ResourcePriceStep(f);
  ShowFigures(f);
}

// Follows a typed cost, which bears on the margin step but not on the tax.
void TResourceItemEditor2Form::CostChange() {
  if (Loading || FFiguresGuard) return;
  Modified = true;
  TResourceFigures f = Figures();
  ResourceMarginStep(f);
  ShowFigures(f);
}

// Follows a cost in the location table, whose rows feed the four read-only totals.
void TResourceItemEditor2Form::LocationCostChange() {
  if (Loading || FFiguresGuard) return;
  Modified = true;
  TResourceFigures f = Figures();
  ResourceRowTotalsStep(f);
  ShowFigures(f);
}

// ---- pickers -----------------------------------------------------------------------------

void TResourceItemEditor2Form::BuildPickers() {
  // One units menu serves four buttons and one department menu serves four rows; each is filled
  // for its button right before it opens.
  pmType = new TSpTBXPopupMenu(this);
  pmClass = new TSpTBXPopupMenu(this);
  pmTax = new TSpTBXPopupMenu(this);
  pmUnits = new TSpTBXPopupMenu(this);
  pmLocation = new TSpTBXPopupMenu(this);
  pmType->SetName("pmResourceTypes");
  pmClass->SetName("pmResourceCategories");
  pmTax->SetName("pmTaxCodes");
  pmUnits->SetName("pmUnits");
  pmLocation->SetName("pmDepartments");
  // The type and category menus share this swatch list, and FillLookupMenu empties it each time.
  // Only the menu filled last has matching pictures, which is enough as they are filled at
  // opening.
  pmType->Items()->SetSubMenuImages(FSwatches.get());
  pmClass->Items()->SetSubMenuImages(FSwatches.get());
  cbType->OnClick = [this](TObject*) {
    cbTypePopup();
    PopupBelow(pmType, cbType);
  };
  cbClass->OnClick = [this](TObject*) {
    cbClassPopup();
    PopupBelow(pmClass, cbClass);
  };
  SpTBXItem2->OnClick = [this](TObject*) { SpTBXItem2Click(); };
  SpTBXItem3->OnClick = [this](TObject*) { SpTBXItem3Click(); };
  cbTaxCode->OnClick = [this](TObject*) {
    cbTaxCodePopup();
    PopupBelow(pmTax, cbTaxCode);
  };
  for (Integer i = 0; i < 4; ++i)
    UnitButtons[i]->OnClick = [this, i](TObject*) {
      UnitPopup(i);
      PopupBelow(pmUnits, UnitButtons[i]);
    };
  for (Integer r = 0; r < 4; ++r)
    smiLocation[r]->OnClick = [this, r](TObject*) {
      LocationPopup(r);
      PopupBelow(pmLocation, smiLocation[r]);
    };
}

void TResourceItemEditor2Form::smiResourceKindPopup() {
  pmKind->Items()->Clear();
  // The numbers are the ItemType values stored in the row, not positions. The handler keeps a copy
  // of the number under its own name, as the loop variables are gone when an entry is clicked.
  const std::pair<const char16_t*, Integer> kinds[3] = {{u"Person/User", 0}, {u"Product", 20}, {u"Service", 30}};
  for (const auto& [caption, kind] : kinds)
    AddItem(pmKind, caption, [this, k = kind](TObject*) { ResourceKindClick(k); });
}

// The user's choice marks the record; ShowResourceKind doesn't, since loading calls it as well.
void TResourceItemEditor2Form::ResourceKindClick(Integer Kind) {
  ShowResourceKind(Kind);
  Modified = true;
}

// Builds a menu from a lookup table: the manage entry, a line, the rows by Position with a colour
// swatch, a line and Cancel. Current is the id to highlight; Choose receives the id of the entry
// clicked.
void TResourceItemEditor2Form::FillLookupMenu(TSpTBXPopupMenu* Menu, const AnsiString& Table, Integer Current,
                                              const WideString& Manage, std::function<void(Integer)> Choose,
                                              std::function<void()> ManageClick) {
  Menu->Items()->Clear();
  FSwatches->Clear();
  AddPick(Menu, Manage, ManageClick);
  AddPickLine(Menu);
  TPlixDBQuery query(&FDm.VxOrg());
  query.SetDatabaseName(FDm.VxOrg().DatabaseName());
  // A table name can't be a query parameter, so it is joined into the text. The callers here pass
  // fixed names.
  query.GetSQL().SetText(u"SELECT * FROM " + AnsiToWide(Table) + u" ORDER BY Position;");
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    const Integer id = query.GetInteger("id");
    TBitmap swatch;
    swatch.SetPixelFormat(pf24bit);
    swatch.SetSize(16, 16);
    swatch.Canvas()->Brush()->SetColor(static_cast<TColor>(query.GetInteger("Color")));
    swatch.Canvas()->Pen()->SetColor(clGray);
    swatch.Canvas()->Rectangle(1, 1, 15, 15);
    // The handler takes its own copies of Choose and id, since it runs after this method has
    // returned.
    TSpTBXItem* item = AddPick(Menu, Doubled(query.GetWideString("Name")), [Choose, id] { Choose(id); });
    item->SetTag(id);
    item->SetImageIndex(FSwatches->Add(&swatch, nullptr));
    if (id == Current) item->SetOptions({tboDefault});
  }
  AddPickLine(Menu);
  AddPick(Menu, u"Cancel");
}

void TResourceItemEditor2Form::cbTypePopup() {
  FillLookupMenu(pmType, "ResourceTypes", static_cast<Integer>(cbType->Tag()), u"Manage Resource Types",
                 [this](Integer Id) { ResourceTypeClick(Id); }, [this] { SpTBXItem2Click(); });
}

void TResourceItemEditor2Form::cbClassPopup() {
  FillLookupMenu(pmClass, "ResourceCategories", static_cast<Integer>(cbClass->Tag()),
                 u"Manage Resource Categories", [this](Integer Id) { ResourceCategoryClick(Id); },
                 [this] { SpTBXItem3Click(); });
}

// The tag keeps the id for WriteRow and the highlight, and the caption follows it. An id of 0 or
// less brings back the prompt.
void TResourceItemEditor2Form::ResourceTypeClick(Integer Id) {
  cbType->SetTag(Id);
  cbType->SetCaption(Id > 0 ? FDm.GetLookupName(&FDm.Table("ResourceTypes"), Id, true) : WideString(u"Choose Type"));
  Modified = true;
}

void TResourceItemEditor2Form::ResourceCategoryClick(Integer Id) {
  cbClass->SetTag(Id);
  cbClass->SetCaption(Id > 0 ? FDm.GetLookupName(&FDm.Table("ResourceCategories"), Id, true)
                             : WideString(u"Choose Category"));
  Modified = true;
}

// A result other than 1 from the table editor leaves the button alone. After 1 the name is read
// again, as the chosen entry may have been renamed; if no name comes back, the prompt is shown.
void TResourceItemEditor2Form::ManageLookup(TButton* Picker, const AnsiString& Table, const WideString& Title,
                                            const WideString& None) {
  if (FDm.ShowCategoriesEditor(Table, Title, true, false) != 1) return;
  const Integer id = static_cast<Integer>(Picker->Tag());
  const WideString name = id > 0 ? FDm.GetLookupName(&FDm.Table(Table), id, true) : WideString();
  Picker->SetCaption(name.empty() ? None : name);
}

void TResourceItemEditor2Form::SpTBXItem2Click() {
  ManageLookup(cbType, "ResourceTypes", u"Resource Types", u"Choose Type");
}

void TResourceItemEditor2Form::SpTBXItem3Click() {
  ManageLookup(cbClass, "ResourceCategories", u"Resource Categories", u"Choose Category");
}

void TResourceItemEditor2Form::cbTaxCodePopup() {
  pmTax->Items()->Clear();
  AddPick(pmTax, u"Edit Tax Rates", [this] {
    if (FDm.CommandWindows != nullptr) FDm.CommandWindows->ShowTaxRatesDialog(Application->ShowHint());
  })->SetHint(u"Edit Tax Rates");
  AddPickLine(pmTax);
  // The rates are read at each opening, so lines changed through the entry above show the next
  // time. The whole line goes to the click handler, which takes the name and the rate out of it.
  for (const WideString& line : ResourceTaxRateLines(FDm.Folders().DataFolder))
    AddPick(pmTax, line, [this, line] { smiTaxCodeClick(line); })->SetHint(line);
}

void TResourceItemEditor2Form::smiTaxCodeClick(const WideString& Caption) {
  // A line without a rate changes neither the rate box nor the button; the price step still runs
  // on the figures as they are.
  const TResourceTaxEntry entry = ReadResourceTaxEntry(Caption);
  if (entry.HasRate) {
    // The rate goes in without a step of its own: one step follows.
    FFiguresGuard = true;
    // Without the guard this would start a price step through OnChange, and the call to
    // PriceChange below would run a second one.
    CustomValues[1]->SetText(NumberText(entry.Rate));
    FFiguresGuard = false;
    cbTaxCode->SetCaption(entry.Name);
  }
  PriceChange();
  Modified = true;
}

void TResourceItemEditor2Form::UnitPopup(Integer Measure) {
  pmUnits->Items()->Clear();
  // The current unit is matched by its exact text. A unit typed by hand that isn't in the list
  // simply has no highlighted entry.
  const WideString current = MeasureUnits[Measure]->Text();
  for (const WideString& name : DimensionNames) {
    TSpTBXItem* item = AddPick(pmUnits, name, [this, Measure, name] { UnitClick(Measure, name); });
    item->SetHint(name);
    if (name == current) item->SetOptions({tboDefault});
  }
}

void TResourceItemEditor2Form::UnitClick(Integer Measure, const WideString& Name) {
  MeasureUnits[Measure]->SetText(Name);
  Modified = true;
}

void TResourceItemEditor2Form::LocationPopup(Integer Row) {
  pmLocation->Items()->Clear();
  // The caption is compared, not the tag, because a loaded row sets just the caption.
  const WideString current = smiLocation[Row]->Caption();
  for (Integer i = 0; i < static_cast<Integer>(Departments.size()); ++i) {
    TSpTBXItem* item = AddPick(pmLocation, Departments[i], [this, Row, i] { LocationClick(Row, i); });
    if (Departments[i] == current) item->SetOptions({tboDefault});
  }
}

void TResourceItemEditor2Form::LocationClick(Integer Row, Integer Position) {
  // The position comes from the menu and at() checks it, so a wrong one throws instead of reading
  // past the end. The caption is what gets saved; the tag isn't stored.
  smiLocation[Row]->SetCaption(Departments.at(static_cast<std::size_t>(Position)));
  smiLocation[Row]->SetTag(Position);
  Modified = true;
}

// ---- the picture -------------------------------------------------------------------------

void TResourceItemEditor2Form::BuildImageBox() {
  gbImage = NewGroup(this, this, "gbImage", TRect{6, 108, 170, 280}, u" Image ");
  Image321 = new TImage(this);
  Image321->SetName("Image321");
  Image321->SetParent(gbImage);
  Image321->SetBounds(4, 18, 156, 120);
  Image321->SetCenter(true);
  // Five buttons 30 wide, 31 apart: the last starts at 4 + 31 * 4 = 128 and ends at 158, within
  // the group's 164.
  auto command = [this](const char* Name, Integer Index, const WideString& Caption, const WideString& Hint) {
    return NewButton(this, gbImage, Name, 4 + 31 * Index, 142, 30, Caption, Hint);
  };
  MMButton8 = command("MMButton8", 0, u"X", u"Removes image");
  MMButton9 = command("MMButton9", 1, u"+", u"Add/Replace image");
  MMButton12 = command("MMButton12", 2, u"S", u"Save image");
  MMButton10 = command("MMButton10", 3, u"P", u"Paste from clipboard");
  SpTBXItem11 = command("SpTBXItem11", 4, u"C", u"Capture Part of Desktop");
  MMButton8->OnClick = [this](TObject*) { MMButton8Click(); };
  MMButton9->OnClick = [this](TObject*) { MMButton9Click(); };
  MMButton12->OnClick = [this](TObject*) { MMButton12Click(); };
  MMButton10->OnClick = [this](TObject*) { MMButton10Click(); };
  SpTBXItem11->OnClick = [this](TObject*) { SpTBXItem11Click(); };
  ShowImageCommands();
}

// Asks the picture on show, not FJpeg, and needs a size above zero both ways. WriteImage goes by
// this answer.
bool TResourceItemEditor2Form::HasImage() const {
  const TGraphic* shown = Image321->Picture()->Graphic();
  return shown != nullptr && shown->Width() > 0 && shown->Height() > 0;
}

void TResourceItemEditor2Form::ShowImageCommands() {
  MMButton8->SetEnabled(HasImage());
  MMButton12->SetEnabled(HasImage());
}

// Shrinks a pasted or captured picture and makes the shown image and FJpeg from the same
// thumbnail, so what is saved matches what is seen. A source that is too wide gives false and
// changes nothing. The row itself is written only on save.
bool TResourceItemEditor2Form::SetImageBitmap(const TBitmap& Picture) {
  if (Picture.Width() > ThumbnailMaxSourceWidth) return false;
  std::unique_ptr<TBitmap> small = MakeThumbnail(Picture, ThumbnailMaxFileWidth);
  if (small == nullptr) return false;
  if (FDm.Dialogs != nullptr) FDm.Dialogs->SetBusyCursor(true);
  Image321->Picture()->SetGraphic(small.get());
  FJpeg = ThumbnailJpeg(*small, FDm.Settings.JpgThumbnailCapQuality);
  ShowImageCommands();
  if (FDm.Dialogs != nullptr) FDm.Dialogs->SetBusyCursor(false);
  return true;
}

bool TResourceItemEditor2Form::LoadImageFile(const AnsiString& Path) {
  std::error_code error;
  // The form with an error code gives false for a path that can't be read, where the other one
  // would throw.
  if (!std::filesystem::is_regular_file(Path.c_str(), error)) return false;
  // The loader's error goes to the caller: nothing has changed yet.
  TPicture picture;
  picture.LoadFromFile(Path);
  // The width limit applies to the file's own picture, before any shrinking, and is a different
  // one from that for pasted pictures.
  if (picture.Graphic() == nullptr || picture.Width() > ThumbnailMaxFileWidth) return false;
  // Drawing onto a bitmap turns any format the loader knows into the one kind MakeThumbnail takes.
  TBitmap bitmap;
  bitmap.SetSize(picture.Width(), picture.Height());
  bitmap.Canvas()->Draw(0, 0, picture.Graphic());
  std::unique_ptr<TBitmap> small = MakeThumbnail(bitmap, ThumbnailMaxFileWidth);
  if (small == nullptr) return false;
  if (FDm.Dialogs != nullptr) FDm.Dialogs->SetBusyCursor(true);
  Image321->Picture()->SetGraphic(small.get());
  FJpeg = ThumbnailJpeg(*small, FDm.Settings.JpgThumbnailCapQuality);
  ShowImageCommands();
  if (FDm.Dialogs != nullptr) FDm.Dialogs->SetBusyCursor(false);
  return true;
}

void TResourceItemEditor2Form::MMButton8Click() {
  // FJpeg may keep the old picture, but HasImage is now false: WriteImage then stores an empty
  // picture, and the Save image button is disabled.
  Image321->Picture()->SetGraphic(nullptr);
  ShowImageCommands();
  Modified = true;
}

void TResourceItemEditor2Form::MMButton9Click() {
  if (FDm.Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Open An Image";
  dialog.InitialFolder = PictureFolder(FDm);
  dialog.Filter = u"Images (*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff;*.webp)|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;"
                  u"*.tiff;*.webp";
  std::vector<WideString> files;
  if (!FDm.Dialogs->AskOpenFiles(dialog, files) || files.empty()) return;
  const AnsiString file = UTF8Encode(files.front());
  // The folder is remembered for both the open and the save dialog.
  FDm.Settings.LastOpenPicturePath = UTF8Decode(std::filesystem::path(file.c_str()).parent_path().string());
  LoadImageFile(file);
  Modified = true;
}

// Saves the thumbnail held in FJpeg, not the file or capture it came from.
void TResourceItemEditor2Form::MMButton12Click() {
  if (FDm.Dialogs == nullptr || FJpeg == nullptr) return;
  TSaveFileDialog dialog;
  dialog.InitialFolder = PictureFolder(FDm);
  dialog.DefaultExtension = u"jpg";
  dialog.Filter = u"JPEG Image files (*.jpg)|*.jpg";
  dialog.FilterIndex = 1;
  WideString file;
  if (!FDm.Dialogs->AskSaveFile(dialog, file) || file.empty()) return;
  // fmCreate makes the file or empties one that is already there.
  TFileStream out(UTF8Encode(file), fmCreate);
  FJpeg->SaveToStream(out);
}

void TResourceItemEditor2Form::MMButton10Click() {
  // Leaves at once if the clipboard holds no bitmap, so the current picture and the change mark
  // stay.
  if (!Clipboard()->HasFormat(CF_BITMAP)) return;
  TBitmap picture;
  Clipboard()->AssignTo(&picture);
  SetImageBitmap(picture);
  Modified = true;
}

void TResourceItemEditor2Form::SpTBXItem11Click() {
  bool minimise = FDm.Settings.MinimiseOnScreenCapture;
  TBitmap picture;
  WideString reason;
  const bool taken = CaptureDesktopPicture(Capture, minimise, picture, reason);
  // The capture takes this choice by reference, so the user may have changed it there; it is kept
  // even when no picture was taken.
  FDm.Settings.MinimiseOnScreenCapture = minimise;
  // A failed capture ends the command without a message.
  if (!taken || picture.Width() <= 1 || picture.Height() <= 1) return;
  try {
    if (SetImageBitmap(picture)) Modified = true;
  } catch (const std::exception&) {
  }
}

void TResourceItemEditor2Form::LoadImage() {
  // Starts from an empty box, so a row without a picture shows none. FJpeg is kept from the stored
  // bytes, and saving without a change doesn't compress the picture anew from the screen copy.
  Image321->Picture()->SetGraphic(nullptr);
  FJpeg = JpegFromBytes(ReadBlobBytes(FDm.Table("Resources"), "ThumbImage"));
  if (FJpeg != nullptr) {
    TBitmap shown;
    FJpeg->AssignToBitmap(shown);
    Image321->Picture()->SetGraphic(&shown);
  }
  ShowImageCommands();
}

void TResourceItemEditor2Form::WriteImage() {
  TPlixDBTable& t = FDm.Table("Resources");
  // No picture on show writes an empty value. A picture with its JPEG writes those bytes. A
  // picture without a usable JPEG writes nothing, so the stored one stays.
  if (!HasImage())
    WriteBlobBytes(t, "ThumbImage", AnsiString());
  else if (FJpeg != nullptr && FJpeg->Width() > 0)
    WriteBlobBytes(t, "ThumbImage", JpegBytes(*FJpeg));
}

bool OpenResourceEditor(Tdm& Dm, const TEditorRequest& Request, const TPendingLink* Link) {
  // The application owns the window and its close action frees it, so no pointer is kept and
  // several editors can be open at once.
  auto* form = new TResourceItemEditor2Form(Application, Dm);
  if (!Request.Caption.empty()) form->SetCaption(Request.Caption);
  form->RecordId = Request.Id;
  if (Request.Id >= 0) {
    // LoadResource has already closed the window. True is still returned, since the request has
    // been dealt with.
    if (!form->LoadResource()) return true;
  } else {
    if (Link != nullptr) {
      // The link is only remembered here, with its target kind; the target id is missing until
      // AfterSave, which writes the link.
      form->PendingLink = *Link;
      form->PendingLink.TargetKind = ResourceItemType;
    }
    form->InitNewResource();
  }
  form->Show();
  return true;
}

namespace {

// Registers the editor as a side effect of setting up this constant, before the program's main
// code runs. The comma expression calls both registrations and yields true. The data module may
// not exist yet at that time, so dm is tested when a request arrives.
const bool ResourceEditorRegistered =
    (RegisterItemEditor(ekResource,
                        [](const TEditorRequest& Request) {
                          return dm != nullptr && OpenResourceEditor(*dm, Request, nullptr);
                        }),
     RegisterLinkedItemEditor(leResource,
                              [](const TPendingLink& Link) {
                                if (dm == nullptr) return;
                                TEditorRequest request;
                                request.Kind = ekResource;
                                OpenResourceEditor(*dm, request, &Link);
                              }),
     true);

}  // namespace
