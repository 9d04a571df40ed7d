/*
 * Runs the editor window for one sales or purchase order: dispatch and payment details, the
 * contact's address and a grid of order lines. Each grid node carries a TOrderLine. Menus, the
 * resource chooser and typed cells change that line, and UpdateTotals then adds up the visible
 * lines and derives the outstanding amount. SaveTransaction copies the form and its lines into a
 * TOrderTransaction for the finance store. A caller must set the kind and TransactionId before
 * LoadTransaction or InitNewTransaction, as OpenOrderTransactionEditor does. While Updating is
 * set, the handler of the paid amount ignores changes made by code.
 */
#include "sections/finance/uFinanceTransEditorForm.h"

#include <utility>

#include "controls/MFDateEdits.h"
#include "controls/MFEdit.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/finance/FinanceAmounts.h"
#include "sections/finance/FinanceListFile.h"
#include "sections/finance/TaxRates.h"
#include "sections/finance/uTaxRatesForm.h"
#include "shell/ItemEditorWindows.h"

namespace {

// The unit's flag of a queued grid handler.
bool OrdPending = false;

// The one item type Message1162 accepts from the chooser; a pick of another type leaves the line
// unchanged.
constexpr Integer OrdResourceType = 1502;

using TOrdLineRecord = TGridLineRecord<TOrderLine>;

TLabel* OrdLabel(TComponent* Owner, TWinControl* Parent, Integer X, Integer Y, const WideString& Caption,
                 Integer W = 120) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  label->SetBounds(X, Y, W, 17);
  label->SetCaption(Caption);
  return label;
}

TButton* OrdButton(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                   const WideString& Caption, const WideString& Hint = WideString()) {
  auto* button = new TButton(Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetBounds(X, Y, W, 24);
  button->SetCaption(Caption);
  if (!Hint.empty()) {
    button->SetHint(Hint);
    button->SetShowHint(true);
  }
  return button;
}

TMFEdit* OrdEdit(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                 bool ReadOnly) {
  auto* edit = new TMFEdit(Owner);
  edit->SetName(Name);
  edit->SetParent(Parent);
  edit->SetBounds(X, Y, W, 22);
  edit->SetReadOnly(ReadOnly);
  return edit;
}

// The handler is moved into the item, so a lambda passed here must capture by value whatever has
// to outlive the calling function.
TMenuItem* OrdItem(TPopupMenu* Menu, const WideString& Caption, TNotifyEvent OnClick = nullptr,
                   const WideString& Hint = WideString()) {
  auto* item = new TMenuItem(Menu);
  item->SetCaption(Caption);
  item->SetHint(Hint);
  item->OnClick = std::move(OnClick);
  Menu->Items()->Add(item);
  return item;
}

// The picture stays blank when the action is missing, has no image index or there is no image
// list. All callers get the same position, so no more than one of these images should be visible
// at a time; SetKind sees to that.
TImage* OrdImage(TComponent* Owner, TWinControl* Parent, const char* Name, Tdm& Dm, TAction* Command) {
  auto* image = new TImage(Owner);
  image->SetName(Name);
  image->SetParent(Parent);
  image->SetBounds(820, 8, 32, 32);
  image->SetCenter(true);
  if (Command != nullptr && Command->ImageIndex() >= 0 && Dm.ImageListSmall != nullptr)
    Dm.ImageListSmall->GetBitmap(Command->ImageIndex(), image->Picture()->Bitmap());
  return image;
}

}  // namespace

// Dereferences the global data module, so dm must exist before this constructor is used.
TFinanceTransEditorForm::TFinanceTransEditorForm(TComponent* AOwner) : TFinanceTransEditorForm(AOwner, *dm) {}

// The build order matters. BuildBody runs while vstTrans is still null, which UpdateTotals allows
// for, and BuildGrid then creates the grid that the layout settings work on.
TFinanceTransEditorForm::TFinanceTransEditorForm(TComponent* AOwner, Tdm& Dm)
    : TFinanceTransEditorFrame(AOwner, Dm), Calls(OrdPending) {
  SetCaption(u"Add/Edit Sales Transactions");
  SetClientWidth(860);
  SetClientHeight(600);
  pnlHeader->SetBounds(0, 0, 860, 100);
  OrdLabel(this, pnlHeader, 376, 52, u"Contact");
  cbContact->SetParent(pnlHeader);
  cbContact->SetBounds(376, 69, 240, 24);
  cbContact->SetCaption(u" Choose Customer from Contacts");
  btnContactMenu->SetParent(pnlHeader);
  btnContactMenu->SetBounds(618, 69, 24, 24);
  // Resources are chosen line by line in the grid here, so the frame's single resource button and
  // its menu are hidden.
  cbResource->SetVisible(false);
  btnResourceMenu->SetVisible(false);
  ImageSale = OrdImage(this, pnlHeader, "ImageSale", FDm, FDm.actAddNewSalesTransaction);
  ImagePurchase = OrdImage(this, pnlHeader, "ImagePurchase", FDm, FDm.actAddNewPurchaseTransaction);
  ImageGeneral = OrdImage(this, pnlHeader, "ImageGeneral", FDm, FDm.actAddNewTransaction);
  BuildBody();
  BuildGrid();
  PlaceBottom(860, 568);

  // Both lists are read once per window, so a change to their files shows only in an editor opened
  // later. The tax rates differ: they are read again at each popup.
  DespatchMethods = LoadDespatchMethods(FDm.Folders().DataFolder);
  PaymentMethods = LoadPaymentMethods(FDm.Folders().DataFolder);
  // Gives the window a consistent caption and picture for the default kind;
  // OpenOrderTransactionEditor calls SetKind again with the requested one.
  SetKind(Kind);
  // The capture copies the handler already in OnShow before the assignment replaces it, so the
  // earlier handler still runs first. Theme colours are read at show time rather than at
  // construction.
  OnShow = [this, shown = OnShow](TObject* Sender) {
    if (shown) shown(Sender);
    pnlHeader->SetColor(ShiftColor(ThemeWindow, -16));
    AddressTabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
    AddressTabs->SetSelectedColor(ThemeWindow);
    AddressTabs->SetUnselectedColor(ThemeBtnFace);
  };
  LoadSettings();
}

void TFinanceTransEditorForm::BuildBody() {
  OrdLabel(this, this, 8, 104, u"Transaction Date");
  edTransDate = MakeDate(this, "edTransDate", 8, 122, 150);
  OrdLabel(this, this, 250, 104, u"Dispatch Date");
  edCustomDate1 = MakeDate(this, "edCustomDate1", 250, 122, 150);
  OrdLabel(this, this, 500, 104, u"Dispatch Method");
  smiDespatchMethod = OrdButton(this, this, "smiDespatchMethod", 500, 121, 180, u"Choose Type");
  pmDespatchMethod = new TPopupMenu(this);
  // The menu is filled at each click, so the default mark follows the caption the button has at
  // that moment.
  smiDespatchMethod->OnClick = [this](TObject*) { PopupList(pmDespatchMethod, smiDespatchMethod, DespatchMethods); };
  for (TMFNullDateEdit* e : {edTransDate, edCustomDate1}) e->OnChange = [this](TObject*) { Changed(); };

  gbPayment = new TGroupBox(this);
  gbPayment->SetName("gbPayment");
  gbPayment->SetParent(this);
  gbPayment->SetBounds(8, 152, 424, 112);
  gbPayment->SetCaption(u" Payment Details ");
  OrdLabel(this, gbPayment, 10, 18, u"Amount Paid");
  edAmountPaid = OrdEdit(this, gbPayment, "edAmountPaid", 10, 36, 120, false);
  edAmountPaid->SetAlignment(taRightJustify);
  OrdLabel(this, gbPayment, 140, 18, u"Amount Outstanding", 128);
  edAmountOutstanding = OrdEdit(this, gbPayment, "edAmountOutstanding", 140, 36, 120, true);
  edAmountOutstanding->SetAlignment(taRightJustify);
  OrdLabel(this, gbPayment, 270, 18, u"Payment Status");
  smiPaymentStatus = OrdButton(this, gbPayment, "smiPaymentStatus", 270, 35, 146, u"Choose Payment Status");
  pmPaymentStatus = new TPopupMenu(this);
  OrdItem(pmPaymentStatus, u"Not Paid", [this](TObject*) { PaymentStatusClick(0); });
  OrdItem(pmPaymentStatus, u"Paid in Full", [this](TObject*) { PaymentStatusClick(1); });
  // As the program has always called it.
  OrdItem(pmPaymentStatus, u"Patially Paid", [this](TObject*) { PaymentStatusClick(2); });
  smiPaymentStatus->OnClick = [this](TObject*) {
    const TPoint at = smiPaymentStatus->ClientToScreen(TPoint{0, smiPaymentStatus->Height()});
    pmPaymentStatus->Popup(at.X, at.Y);
  };
  OrdLabel(this, gbPayment, 10, 64, u"Payment Method");
  smiPaymentMethod = OrdButton(this, gbPayment, "smiPaymentMethod", 10, 81, 170, u"Payment Method");
  pmPaymentMethod = new TPopupMenu(this);
  smiPaymentMethod->OnClick = [this](TObject*) { PopupList(pmPaymentMethod, smiPaymentMethod, PaymentMethods); };
  OrdLabel(this, gbPayment, 190, 64, u"Payment Reference");
  edPaymentReference = OrdEdit(this, gbPayment, "edPaymentReference", 190, 82, 226, false);
  edPaymentReference->SetMaxLength(80);
  edPaymentReference->OnChange = [this](TObject*) { Changed(); };
  edAmountPaid->OnChange = [this](TObject*) { edCustomAmount1PropertiesChange(); };

  gbAddress = new TGroupBox(this);
  gbAddress->SetName("gbAddress");
  gbAddress->SetParent(this);
  gbAddress->SetBounds(440, 152, 412, 112);
  gbAddress->SetCaption(u" Contact Address ");
  AddressTabs = new TplixTabset(this);
  AddressTabs->SetName("AddressTabs");
  AddressTabs->SetParent(gbAddress);
  AddressTabs->SetTabStyle(tsSingleSlant);
  AddressTabs->SetBounds(8, 16, 396, 22);
  for (const char16_t* caption : {u"&Business", u"&Home", u"&Other"}) AddressTabs->AdvTabs()->Add()->SetCaption(caption);
  // The tab is selected before OnClick is attached and before edContactAddress exists.
  // AddressTabsChange writes to that memo, so the memo must be in place before a click can arrive.
  AddressTabs->SetTabIndex(0);
  AddressTabs->OnClick = [this](TObject*) { AddressTabsChange(); };
  edContactAddress = new TMemo(this);
  edContactAddress->SetName("edContactAddress");
  edContactAddress->SetParent(gbAddress);
  edContactAddress->SetBounds(8, 40, 396, 66);
  edContactAddress->SetReadOnly(true);

  OrdLabel(this, this, 8, 270, u"Order Details");
  plixButton1 = OrdButton(this, this, "plixButton1", 8, 512, 100, u"Add New Line");
  plixButton1->OnClick = [this](TObject*) { plixButton1Click(); };
  plixButton2 = OrdButton(this, this, "plixButton2", 112, 512, 100, u"Delete Line");
  plixButton2->OnClick = [this](TObject*) { plixButton2Click(); };
  OrdLabel(this, this, 460, 516, u"Total Order Cost", 120);
  edTotalOrderCost = OrdEdit(this, this, "edTotalOrderCost", 460, 534, 120, true);
  OrdLabel(this, this, 590, 516, u"Total Tax", 96);
  edTotalTax = OrdEdit(this, this, "edTotalTax", 590, 534, 120, true);
  OrdLabel(this, this, 720, 516, u"Order Total", 96);
  edOrderTotal = OrdEdit(this, this, "edOrderTotal", 720, 534, 132, true);
  for (TMFEdit* e : {edTotalOrderCost, edTotalTax, edOrderTotal}) e->SetAlignment(taRightJustify);
  // edAmountPaid already has its change handler, so Updating keeps this first display from being
  // read back as a typed amount.
  Updating = true;
  ShowAmount(edAmountPaid, AmountPaid);
  Updating = false;
  UpdateTotals();
}

void TFinanceTransEditorForm::BuildGrid() {
  vstTrans = MakeLineGrid(this, this, FDm, "vstTrans",
                          {{u"Num", 35},
                           {u"Type", 40},
                           {u"Category", 57},
                           {u"Resource ID", 75},
                           {u"Name", 50},
                           {u"Description", 70},
                           {u"Qty", 30},
                           {u"Unit Cost", 60},
                           {u"Tax%", 45},
                           {u"Net Price", 60},
                           {u"Tax", 45},
                           {u"Gross Price", 65},
                           {u"Color", 40, false}});
  vstTrans->SetBounds(8, 288, 844, 218);
  vstTrans->SetAnchors({akLeft, akTop, akRight, akBottom});
  // Cells hold no text of their own: each paint reads the line record. A change to a record
  // therefore needs only an Invalidate to show. For the node being edited, GridAmountText is told
  // so and gives the amounts in their editing form.
  vstTrans->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                               WideString& Text) {
    const TOrderLine* line = Line(Node);
    if (line == nullptr) return;
    const bool editing = Node == FEditedNode;
    switch (Column) {
      case colNum: Text = AnsiToWide(IntToStr(ShownLineNumber(vstTrans, Node))); break;
      case colType: Text = line->TypeName; break;
      case colCategory: Text = line->CategoryName; break;
      case colResourceId: Text = line->ResourceIdText; break;
      case colName: Text = line->ResourceName; break;
      case colDescription: Text = line->Description; break;
      case colQty: Text = AnsiToWide(IntToStr(line->Quantity)); break;
      case colUnitCost: Text = GridAmountText(line->UnitCost, editing); break;
      case colTax: Text = AnsiToWide(FloatToStr(line->Rate.ToDouble())); break;
      case colNet: Text = GridAmountText(line->Net, editing); break;
      case colTaxAmount: Text = GridAmountText(line->Tax, editing); break;
      case colGross: Text = GridAmountText(line->Gross, editing); break;
      case colColor: Text = AnsiToWide(IntToStr(line->Colour)); break;
      default: break;
    }
  };
  // Marks the four columns that open a menu or the chooser; keep this list in step with the cases
  // in OnMouseUp.
  vstTrans->OnGetImageIndex = [](TBaseVirtualTree*, TVirtualNode*, TVTImageKind Kind, TColumnIndex Column, bool&,
                                 Integer& Image) {
    if ((Kind == ikNormal || Kind == ikSelected) &&
        (Column == colType || Column == colCategory || Column == colResourceId || Column == colTax))
      Image = LineGridMenuImage;
  };
  vstTrans->OnBeforeCellPaint = [](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode*, TColumnIndex Column,
                                   TVTCellPaintMode, const TRect& Cell, TRect&) {
    // Shades the line number, the resource name and everything from Net onwards, the cells whose
    // values are looked up or calculated. The test relies on the calculated columns following
    // colNet in the enum.
    if (Column != colNum && Column != colName && Column < colNet) return;
    Canvas->Brush()->SetColor(ShiftColor(ThemeWindow, -8));
    Canvas->FillRect(Cell);
  };
  vstTrans->OnEditing = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, bool& Allowed) {
    // In-place editing covers the columns from Resource ID to Unit Cost. Name lies between them,
    // and vstTransNewText discards what is typed there. Type, Category and Tax% are set through
    // menus instead.
    Allowed = Column >= colResourceId && Column <= colUnitCost;
    // Set before the edit starts, so the cell text is already in its editing form; both OnEdited
    // and OnEditCancelled must clear it again.
    if (Allowed) FEditedNode = Node;
  };
  vstTrans->OnEdited = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { FEditedNode = nullptr; };
  vstTrans->OnEditCancelled = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { FEditedNode = nullptr; };
  vstTrans->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, const WideString& Text) {
    vstTransNewText(Node, Column, Text);
  };
  // The number column cannot keep the focus. Moving it to Type raises this event again with
  // colType, where the test fails and the chain ends.
  vstTrans->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex Column) {
    if (Column == colNum) vstTrans->SetFocusedColumn(colType);
  };
  // The menus and the chooser are posted rather than opened here, so they run after the grid has
  // finished with the mouse event. Type and Category react to a click anywhere in the cell.
  vstTrans->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    LineGridMouseUp(vstTrans, Calls, Button, X, Y, [this](TColumnIndex Column, bool RightOfText) {
      switch (Column) {
        case colType: Calls.Post([this] { Message1227(); }); return true;
        case colCategory: Calls.Post([this] { Message1228(); }); return true;
        case colResourceId:
          // Only a click to the right of the text opens the chooser, because the text itself can
          // be edited in place.
          if (RightOfText) Calls.Post([this] { Message1162(); });
          return true;
        case colTax:
          if (RightOfText) Calls.Post([this] { Message1224(); });
          return true;
        default: return false;
      }
    });
  };
  cbTaxCode = new TPopupMenu(this);
}

// Any kind other than FinanceTypePurchaseHead is shown as a sale. Kind is also what loading and
// saving pass to the store, so it must be set before either.
void TFinanceTransEditorForm::SetKind(Integer Value) {
  Kind = Value;
  const bool purchase = Kind == FinanceTypePurchaseHead;
  SetCaption(purchase ? u"Add/Edit Purchase Transactions" : u"Add/Edit Sales Transactions");
  ImageSale->SetVisible(!purchase);
  ImagePurchase->SetVisible(purchase);
  ImageGeneral->SetVisible(false);
}

TOrderLine* TFinanceTransEditorForm::Line(TVirtualNode* Node) const { return GridLine<TOrderLine>(vstTrans, Node); }

// Includes the lines hidden by "Delete Line", which SaveTransaction needs; UpdateTotals walks the
// visible nodes instead.
std::vector<TOrderLine*> TFinanceTransEditorForm::Lines() const { return GridLines<TOrderLine>(vstTrans); }

void TFinanceTransEditorForm::AddLine(const TOrderLine& Line) { AppendGridLine(vstTrans, Line); }

// ---- amounts -----------------------------------------------------------------------------

void TFinanceTransEditorForm::ShowAmount(TMFEdit* Edit, Currency Amount) {
  Edit->SetText(AnsiToWide(CurrToStrF(Amount, ffNumber, 2)));
}

// The order is fixed: the tax is worked out from the new Net, and Gross from both. Three units at
// 10.00 with a rate of 20 give Net 30.00, Tax 6.00 and Gross 36.00. The caller must run
// UpdateTotals afterwards.
void TFinanceTransEditorForm::Recompute(TOrderLine& Line) {
  Line.Net = NetFromQuantity(Line.Quantity, Line.UnitCost);
  Line.Tax = TaxFromRate(Line.Net, Line.Rate);
  Line.Gross = GrossFromNet(Line.Net, Line.Tax);
}

void TFinanceTransEditorForm::UpdateTotals() {
  TotalOrderCost = TotalTax = OrderTotal = Currency();
  if (vstTrans != nullptr)
    for (TVirtualNode* n = vstTrans->GetFirstVisible(); n != nullptr; n = vstTrans->GetNextVisible(n))
      if (const TOrderLine* line = Line(n)) {
        TotalOrderCost += line->Net;
        TotalTax += line->Tax;
        OrderTotal += line->Gross;
      }
  AmountOutstanding = OrderTotal - AmountPaid;
  // The previous value is restored rather than false, because callers such as LoadTransaction have
  // Updating set already and still need it afterwards.
  const bool updating = std::exchange(Updating, true);
  ShowAmount(edTotalOrderCost, TotalOrderCost);
  ShowAmount(edTotalTax, TotalTax);
  ShowAmount(edOrderTotal, OrderTotal);
  ShowAmount(edAmountOutstanding, AmountOutstanding);
  Updating = updating;
  // Repaints the cells, since Net, Tax and Gross may have changed in the records without the grid
  // knowing.
  if (vstTrans != nullptr) vstTrans->Invalidate();
}

// Runs on each change of the paid amount. Thousand separators are removed before reading: with a
// comma as separator, "1,250.50" is read as "1250.50". The box itself is not reformatted, so the
// user's typing is left alone.
void TFinanceTransEditorForm::edCustomAmount1PropertiesChange() {
  if (Updating) return;
  AmountPaid = ReadGridAmount(StringReplace(edAmountPaid->Text(), WideString(1, static_cast<char16_t>(
                                                                                   FormatSettings.ThousandSeparator)),
                                            u"", rfReplaceAll));
  Updating = true;
  UpdateTotals();
  Updating = false;
  Changed();
}

// Item indexes the three captions and must be 0 to 2. The button's caption is what SaveTransaction
// stores as the payment status, so these strings are data, and they differ in spelling from the
// menu items.
void TFinanceTransEditorForm::PaymentStatusClick(Integer Item) {
  static const char16_t* const statuses[3] = {u"Not Paid", u"Paid In Full", u"Partially Paid"};
  smiPaymentStatus->SetCaption(statuses[Item]);
  // "Paid In Full" copies the order total into the paid amount, so UpdateTotals below brings the
  // outstanding amount to zero. The other two statuses leave the paid amount as it is.
  if (Item == 1) {
    AmountPaid = OrderTotal;
    const bool updating = std::exchange(Updating, true);
    ShowAmount(edAmountPaid, AmountPaid);
    Updating = updating;
  }
  UpdateTotals();
  // A chosen status is an edit: the close must not drop it unasked.
  Changed();
}

// Shared by the dispatch and payment method buttons. The chosen entry becomes the button's
// caption, and SaveTransaction reads the value back from there; no separate field holds it.
void TFinanceTransEditorForm::PopupList(TPopupMenu* Menu, TButton* Button, const std::vector<WideString>& Entries) {
  Menu->Items()->Clear();
  for (const WideString& entry : Entries) {
    // A blank line in the list would give an item without a caption, so it is skipped.
    if (entry.empty()) continue;
    TMenuItem* item = OrdItem(
        Menu, entry,
        [this, Button, entry](TObject*) {
          Button->SetCaption(entry);
          Changed();
        },
        entry);
    item->SetDefault(entry == Button->Caption());
  }
  const TPoint at = Button->ClientToScreen(TPoint{0, Button->Height()});
  Menu->Popup(at.X, at.Y);
}

// ---- the grid ----------------------------------------------------------------------------

void TFinanceTransEditorForm::plixButton1Click() {
  // The record goes to the grid by ownership transfer. The new line has no amounts yet, so the
  // totals need no update.
  auto record = std::make_unique<TOrdLineRecord>();
  record->Line.Colour = static_cast<Integer>(ThemeWindow);
  AddGridLine(vstTrans, std::move(record), colType);
  Changed();
}

// The line is hidden, not destroyed, so that SaveTransaction can still hand it to the store. When
// nothing was hidden, neither the totals nor the modified state are touched.
void TFinanceTransEditorForm::plixButton2Click() {
  if (!HideFocusedLine(vstTrans)) return;
  UpdateTotals();
  Changed();
}

void TFinanceTransEditorForm::Message1227() {
  BuildLookupMenu(true);
  pmType->Popup(Calls.ClickPoint.X, Calls.ClickPoint.Y);
}

void TFinanceTransEditorForm::Message1228() {
  BuildLookupMenu(false);
  pmCat->Popup(Calls.ClickPoint.X, Calls.ClickPoint.Y);
}

// Writes a pick from the type or category menu into the focused line. The column is checked
// because the pick counts for the line only while the matching cell has the focus.
void TFinanceTransEditorForm::LookupChosen(bool Types) {
  TOrderLine* line = Line(vstTrans->FocusedNode());
  if (line != nullptr && vstTrans->FocusedColumn() == (Types ? colType : colCategory)) {
    // The button captions double the ampersand so that it is not taken as an accelerator mark.
    // "Parts && Labour" is stored as "Parts & Labour".
    const WideString name = StringReplace((Types ? cbType : cbCat)->Caption(), u"&&", u"&", rfReplaceAll);
    if (Types) {
      line->TypeId = TypeId;
      line->TypeName = name;
    } else {
      line->CategoryId = CategoryId;
      line->CategoryName = name;
    }
  }
  vstTrans->Invalidate();
}

// Fills the focused line from a chosen resource. With 50, 20 and 10 in Customvalue1 to
// Customvalue3, the line gets Net 50.00, Rate 20, Tax 10.00 and Gross 60.00. The tax is the
// resource's own figure, not one calculated from the rate.
void TFinanceTransEditorForm::Message1162() {
  TOrderLine* line = Line(vstTrans->FocusedNode());
  if (line == nullptr || !FDm.Table("Folders").GetActive() || !ChooseItem) return;
  Integer type = -1, id = -1;
  if (!ChooseItem(ccFinanceResource, type, id) || type != OrdResourceType || id < 0) return;
  TPlixDBTable& resources = FDm.Table("Resources");
  // Locate also moves the table to the resource's row, and the field reads below depend on that
  // position.
  if (!resources.Locate("id", Variant(id), {})) return;
  line->ResourceId = id;
  line->ResourceIdText = resources.GetWideString("SerialNum");
  line->ResourceName = resources.GetWideString("Caption");
  Currency value;
  // A value that does not fit Currency becomes zero, so one bad field does not stop the others
  // from being taken over.
  line->UnitCost = TryFloatToCurr(resources.GetFloat("Customvalue1"), value) ? value : Currency();
  line->Net = line->UnitCost;
  line->Rate = TryFloatToCurr(resources.GetFloat("Customvalue2"), value) ? value : Currency();
  line->Tax = TryFloatToCurr(resources.GetFloat("Customvalue3"), value) ? value : Currency();
  line->Gross = line->Net + line->Tax;
  // Net above equals the unit cost, which holds only for a quantity of one.
  line->Quantity = 1;
  UpdateTotals();
  // A chosen resource is an edit: the close must not drop it unasked.
  Changed();
}

void TFinanceTransEditorForm::cbTaxCodePopup() {
  // Read again at each popup, so rates changed through "Edit Tax Rates" appear the next time the
  // menu opens.
  TaxLines = LoadTaxRateLines(FDm.Folders().DataFolder);
  cbTaxCode->Items()->Clear();
  OrdItem(
      cbTaxCode, u"Edit Tax Rates",
      [](TObject*) { ShowTaxRatesDialog(Application->ShowHint()); }, u"Edit Tax Rates");
  // A caption of "-" makes a separator line.
  OrdItem(cbTaxCode, u"-");
  for (const WideString& entry : TaxLines) {
    if (entry.empty()) continue;
    OrdItem(
        cbTaxCode, entry,
        [this, entry](TObject*) {
          TTaxRate rate;
          // The line is looked up when the item is clicked, not when the menu is built, so no
          // pointer to a line is kept in the menu.
          TOrderLine* line = Line(vstTrans->FocusedNode());
          // The rate in full: "Reduced=12.345%" is 12.345 %.
          if (line == nullptr || !ReadTaxRateLine(entry, rate)) return;
          TaxCodeCaption = rate.Name;
          // The rate reaches the line only while the Tax% cell has the focus. Net does not depend
          // on the rate, so only Tax and Gross are worked out again: Net 200.00 at 12.345 % gives
          // a tax of 24.69.
          if (vstTrans->FocusedColumn() == colTax) {
            line->Rate = rate.Percent();
            line->Tax = TaxFromRate(line->Net, line->Rate);
            line->Gross = GrossFromNet(line->Net, line->Tax);
            UpdateTotals();
          }
          vstTrans->Invalidate();
          Changed();
        },
        entry);
  }
}

void TFinanceTransEditorForm::Message1224() {
  cbTaxCodePopup();
  cbTaxCode->Popup(Calls.ClickPoint.X, Calls.ClickPoint.Y);
}

// Takes the text of a finished in-place edit into the line. The edited columns end in Changed; a
// column without a case returns early and does not mark the record as modified.
void TFinanceTransEditorForm::vstTransNewText(TVirtualNode* Node, TColumnIndex Column, const WideString& Text) {
  TOrderLine* line = Line(Node);
  if (line == nullptr) return;
  switch (Column) {
    case colResourceId: {
      line->ResourceIdText = Text;
      TPlixDBQuery query(&FDm.VxOrg());
      query.SetDatabaseName(FDm.VxOrg().DatabaseName());
      query.GetSQL().SetText(u"SELECT id, Caption, Customvalue1 FROM Resources WHERE SerialNum = :Serial;");
      // The typed text is bound as a parameter, so quotes in a serial number cannot break the
      // statement.
      query.ParamByName("Serial")->SetAsWideString(Text);
      query.Open();
      Currency cost;
      // Only the first match is used. No match, or a cost outside Currency's range, takes the
      // other branch.
      if (!query.GetEof() && TryFloatToCurr(query.GetFloat("Customvalue1"), cost)) {
        line->ResourceId = query.GetInteger("id");
        line->ResourceName = query.GetWideString("Caption");
        line->UnitCost = line->Net = line->Gross = cost;
        line->Tax = Currency();
        line->Quantity = 1;
      } else {
        // Clears the id and all amounts, so a failed lookup leaves nothing of the previous
        // resource in the totals. The typed serial number stays in ResourceIdText.
        line->ResourceName = u"**Unknown Resource**";
        line->ResourceId = 0;
        line->UnitCost = line->Net = line->Tax = line->Gross = Currency();
        line->Quantity = 0;
      }
      query.Close();
      UpdateTotals();
      break;
    }
    case colDescription: line->Description = Text; break;
    case colQty:
      // Text that is not a whole number counts as 0: " 3 " gives 3, while "2.5" or an empty cell
      // gives 0 and so a Net of zero.
      line->Quantity = StrToIntDef(Trim(WideToAnsi(Text)), 0);
      Recompute(*line);
      UpdateTotals();
      break;
    case colUnitCost:
      line->UnitCost = ReadGridAmount(Text);
      Recompute(*line);
      UpdateTotals();
      break;
    case colName: break;  // the resource's caption is not typed
    default: return;
  }
  Changed();
}

// ---- the contact -------------------------------------------------------------------------

void TFinanceTransEditorForm::ShowAddress(Integer Tab, bool Located) {
  // The rows follow the order of the tabs (Business, Home, Other), since Tab is used directly as
  // the index.
  static const char* const fields[3][5] = {
      {"BusinessAddressStreet", "BusinessAddressCity", "BusinessAddressState", "BusinessAddressPostalCode",
       "BusinessAddressCountry"},
      {"HomeAddressStreet", "HomeAddressCity", "HomeAddressState", "HomeAddressPostalCode", "HomeAddressCountry"},
      {"OtherAddressStreet", "OtherAddressCity", "OtherAddressState", "OtherAddressPostalCode", "OtherAddressCountry"}};
  // Cleared before the checks, so a missing contact or a tab out of range leaves an empty box
  // rather than the previous address.
  edContactAddress->Lines()->Clear();
  if (Tab < 0 || Tab > 2) return;
  TPlixDBTable& contacts = FDm.Table("Contacts");
  // Located means that the Contacts table already stands on the wanted row. Without it, the row is
  // looked up by ContactId, which must be above zero.
  if (!Located && (ContactId <= 0 || !contacts.GetActive() || !contacts.Locate("id", Variant(ContactId), {}))) return;
  // Each line ends in a line break, so empty values keep their lines.
  WideString text;
  for (const char* field : fields[Tab]) text += contacts.GetWideString(field) + u"\r\n";
  edContactAddress->SetText(text);
}

// Passes true and so reads the Contacts table where it stands; it must be on the chosen contact's
// row when this is called.
void TFinanceTransEditorForm::ContactChosen() { ShowAddress(0, true); }

// The table may have moved since the contact was chosen, so the row is located again.
void TFinanceTransEditorForm::AddressTabsChange() { ShowAddress(AddressTabs->TabIndex(), false); }

// ---- opening, loading and saving ---------------------------------------------------------

void TFinanceTransEditorForm::InitNewTransaction() {
  FLoaded = TOrderTransaction();
  // Set before the store call, so the store prepares the defaults for the right kind of order.
  FLoaded.Kind = Kind;
  TFinanceTransStore(FDm, nullptr, StoreUser()).InitNewTransaction(FLoaded);
  Updating = true;
  // Without a usable default folder the id becomes 0, never a negative value.
  SetFolder(FLoaded.FolderId > 0 ? FLoaded.FolderId : 0);
  ContactId = 0;
  ResourceId = 0;
  edTransactionRef->SetText(FLoaded.TransactionRef);
  edTransDate->SetValue(FLoaded.TransDate);
  vstTrans->Clear();
  UpdateTotals();
  Updating = false;
  // Cleared last, so that filling the controls does not count as an edit.
  Modified = false;
}

bool TFinanceTransEditorForm::LoadTransaction() {
  FLoaded = TOrderTransaction();
  FLoaded.Id = TransactionId;
  FLoaded.Kind = Kind;
  // TransactionId must be set by now. When the row cannot be loaded the form closes itself, and
  // the caller must not show it.
  if (!TFinanceTransStore(FDm, nullptr, StoreUser()).LoadOrder(FLoaded)) {
    Close();
    return false;
  }
  Updating = true;
  edTransactionRef->SetText(FLoaded.TransactionRef);
  SetFolder(FLoaded.FolderId);
  SetFlag(FLoaded.Flag);
  BackColor = -1;
  SetBackColor(FLoaded.BackColor);
  edTransDate->SetValue(FLoaded.TransDate);
  edCustomDate1->SetValue(FLoaded.DispatchDate);
  smiDespatchMethod->SetCaption(FLoaded.DespatchMethod);
  smiPaymentMethod->SetCaption(FLoaded.PaymentMethod);
  smiPaymentStatus->SetCaption(FLoaded.PaymentStatus);
  // Has to come before UpdateTotals, which derives the outstanding amount from it instead of
  // taking the stored figure.
  AmountPaid = FLoaded.AmountPaid;
  ShowAmount(edAmountPaid, AmountPaid);
  edPaymentReference->SetText(FLoaded.PaymentReference);
  // Without a contact the button keeps its designed caption.
  if (FLoaded.ContactId > 0) {
    SetContact(FLoaded.ContactId);
    ShowAddress(0, false);
  }
  vstTrans->Clear();
  // AddLine gives each node a line of its own; from here on the grid's lines are the ones edited,
  // not those in FLoaded.
  for (const TOrderLine& line : FLoaded.Lines) AddLine(line);
  UpdateTotals();
  ShowStamps(FLoaded.CreationDate, FLoaded.LastModificationTime);
  Updating = false;
  Modified = false;
  return true;
}

// Checks the lines, builds the record and stores it. A false result means that nothing on the form
// was taken as saved, so the user can correct it and try again.
bool TFinanceTransEditorForm::SaveTransaction() {
  // Ends an open cell edit first, so its text passes through vstTransNewText and is part of the
  // lines read below.
  if (vstTrans->IsEditing()) vstTrans->EndEditNode();
  const std::vector<TOrderLine*> lines = Lines();
  auto say = [this](const char16_t* Text) {
    if (FDm.Dialogs != nullptr) FDm.Dialogs->ShowMessage(TDataModuleMessage::Error, Text);
  };
  if (lines.empty()) {
    say(u"This record cannot be saved with no transactions. Please add some detail lines in the list provided.");
    return false;
  }
  Integer details = 0;
  for (const TOrderLine* line : lines)
    if (line->Removed ? line->RowId >= 0
                      : line->Gross != Currency() || !line->Description.empty() || line->ResourceId > 0 ||
                            !line->ResourceName.empty())
      ++details;
  if (details == 0) {
    say(u"This record cannot be saved with no transaction details. Please add some detail lines in the list grid "
        u"below.");
    return false;
  }
  // Starts from the loaded record, so values without a control on the form are carried over, and
  // works on a copy, so a failed save leaves FLoaded as it was.
  TOrderTransaction t = FLoaded;
  t.Id = TransactionId;
  t.Kind = Kind;
  t.FolderId = FolderId;
  t.TransactionRef = edTransactionRef->Text();
  t.ContactId = ContactId;
  t.BackColor = BackColor;
  t.Flag = FlagId;
  t.LinkRequest = LinkRequest;
  t.TransDate = edTransDate->Value();
  t.DispatchDate = edCustomDate1->Value();
  // The menus' captions as they read.
  t.DespatchMethod = smiDespatchMethod->Caption();
  t.PaymentMethod = smiPaymentMethod->Caption();
  t.PaymentStatus = smiPaymentStatus->Caption();
  t.AmountPaid = AmountPaid;
  t.PaymentReference = edPaymentReference->Text();
  t.Lines.clear();
  // Removed lines go along too, with their Removed mark, so the store can tell them from the kept
  // ones.
  for (const TOrderLine* line : lines) t.Lines.push_back(*line);
  // The totals are worked out again from the copied lines, and the outstanding amount must follow
  // because it uses the new OrderTotal.
  t.UpdateTotals();
  t.AmountOutstanding = t.OrderTotal - t.AmountPaid;
  TFinanceTransStore store(FDm, nullptr, StoreUser());
  if (store.SaveOrder(t) != TFinanceSaveResult::Saved) return false;
  FLoaded = t;
  // The id is read back from the record, so after the first save of a new order the next save
  // addresses the same one.
  TransactionId = t.Id;
  // The link request has been passed on with this save; clearing it keeps a second save from
  // asking for the link again.
  LinkRequest = TFinanceLinkRequest();
  SetFolder(t.FolderId);
  return true;
}

void TFinanceTransEditorForm::LoadMoreSettings(TplixRegistry& Settings) { LoadLineEditorLayout(Settings, *this, vstTrans); }

void TFinanceTransEditorForm::SaveMoreSettings(TplixRegistry& Settings) { SaveLineEditorLayout(Settings, *this, vstTrans); }

// Creates a new window for each request, owned by Application. A negative Id means a new order;
// zero and above are loaded.
bool OpenOrderTransactionEditor(Tdm& Dm, const TEditorRequest& Request) {
  auto* form = new TFinanceTransEditorForm(Application, Dm);
  // Either the transaction kind or the item kind is enough to make it a purchase; everything else
  // opens as a sale. This must precede loading, which copies Kind into the record.
  form->SetKind(Request.TransactionKind == FinanceTypePurchaseHead || Request.Kind == ekPurchaseTransaction
                    ? FinanceTypePurchaseHead
                    : FinanceTypeSalesHead);
  // Set before loading, so that the contact of a loaded order is applied after it.
  if (!Request.ContactChooserCaption.empty()) form->cbContact->SetCaption(Request.ContactChooserCaption);
  form->TransactionId = Request.Id;
  if (Request.Id >= 0) {
    // Still true when the row is gone: the request has been dealt with, and the form has closed
    // itself.
    if (!form->LoadTransaction()) return true;
  } else {
    form->InitNewTransaction();
  }
  form->Show();
  return true;
}

namespace {

// dm is tested at the time of the call, not at registration, so a request that comes before the
// data module exists is answered with false.
bool OrdOpen(const TEditorRequest& Request) { return dm != nullptr && OpenOrderTransactionEditor(*dm, Request); }

// The initialiser registers both kinds during static initialisation; the comma expression only
// serves to run the two calls and yield a value. Both kinds share OrdOpen, and the request tells
// them apart.
const bool OrderTransactionEditorRegistered =
    (RegisterItemEditor(ekSaleTransaction, OrdOpen), RegisterItemEditor(ekPurchaseTransaction, OrdOpen), true);

}  // namespace
