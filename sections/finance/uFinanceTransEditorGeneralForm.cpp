/*
 * Builds the general transaction editor and keeps its linked amounts in step while the user types.
 * OpenGeneralTransactionEditor creates the form, fills it through LoadTransaction or
 * InitNewTransaction, then shows it. Each amount box pairs an edit control with a Currency value:
 * a change handler reads the typed text into the value, then derives the other boxes from values,
 * not from their texts. The shared Updating flag is raised around such writes, so that a box
 * filled by code does not start another round of recomputing. SaveTransaction gathers the values
 * into one record and hands it to TFinanceTransStore.
 */
#include "sections/finance/uFinanceTransEditorGeneralForm.h"

#include <algorithm>
#include <utility>

#include "controls/MFDateEdits.h"
#include "controls/MFEdit.h"
#include "controls/PlixControls.h"
#include "controls/plixTabset.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/finance/FinanceAmounts.h"
#include "shell/ItemEditorWindows.h"

namespace {

TLabel* GenLabel(TComponent* Owner, TWinControl* Parent, Integer X, Integer Y, const WideString& Caption,
                 Integer W = 120) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  label->SetBounds(X, Y, W, 17);
  label->SetCaption(Caption);
  return label;
}

TMFEdit* GenEdit(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                 Integer MaxLength) {
  auto* edit = new TMFEdit(Owner);
  edit->SetName(Name);
  edit->SetParent(Parent);
  edit->SetBounds(X, Y, W, 22);
  // A MaxLength of 0 leaves the control's own limit alone; the amount boxes are made that way.
  if (MaxLength > 0) edit->SetMaxLength(MaxLength);
  return edit;
}

TButton* GenButton(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                   const WideString& Caption, const WideString& Hint = WideString()) {
  auto* button = new TButton(Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetBounds(X, Y, W, 22);
  button->SetCaption(Caption);
  if (!Hint.empty()) {
    button->SetHint(Hint);
    button->SetShowHint(true);
  }
  return button;
}

TGroupBox* GenGroup(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                    Integer H, const WideString& Caption) {
  auto* group = new TGroupBox(Owner);
  group->SetName(Name);
  group->SetParent(Parent);
  group->SetBounds(X, Y, W, H);
  group->SetCaption(Caption);
  return group;
}

// The text of an amount box: thousands separators and blanks left out.
bool GenReadAmount(const WideString& Text, Currency& Amount) {
  // With a comma as thousands separator, "1,234.50" is parsed as "1234.50". An empty or blank text
  // counts as a valid zero, whereas a text that cannot be parsed returns false.
  AnsiString plain;
  for (const char16_t c : Text)
    if (c != u' ' && c != static_cast<char16_t>(FormatSettings.ThousandSeparator)) plain.push_back(static_cast<char>(c));
  if (plain.empty()) {
    Amount = Currency();
    return true;
  }
  return TryStrToCurr(plain, Amount);
}

}  // namespace

// Dereferences the global dm, so the data module must exist before this constructor is used.
TFinanceTransEditorGeneralForm::TFinanceTransEditorGeneralForm(TComponent* AOwner)
    : TFinanceTransEditorGeneralForm(AOwner, *dm) {}

TFinanceTransEditorGeneralForm::TFinanceTransEditorGeneralForm(TComponent* AOwner, Tdm& Dm)
    : TFinanceTransEditorFrame(AOwner, Dm) {
  SetCaption(u"Add/Edit General Transaction");
  SetClientWidth(720);
  SetClientHeight(560);
  TPanel* header = pnlHeader;

  GenLabel(this, header, 376, 52, u"Importance", 74);
  edImportance = GenEdit(this, header, "edImportance", 376, 70, 44, 3);
  edImportance->SetText(u"100");
  GenLabel(this, header, 422, 73, u"%", 14);
  GenLabel(this, header, 456, 52, u"This is a", 80);
  rbTransCR = new TRadioButton(this);
  rbTransCR->SetName("rbTransCR");
  rbTransCR->SetParent(header);
  rbTransCR->SetBounds(452, 70, 120, 20);
  rbTransCR->SetCaption(u"Sale/Credit (CR)");
  rbTransDB = new TRadioButton(this);
  rbTransDB->SetName("rbTransDB");
  rbTransDB->SetParent(header);
  rbTransDB->SetBounds(574, 70, 144, 20);
  rbTransDB->SetCaption(u"Purchase/Debit (DB)");
  // Debit is preset before the click handlers are attached. rbTransDBClick works on the amount
  // boxes, and those are created further down.
  rbTransDB->SetChecked(true);
  rbTransCR->OnClick = [this](TObject*) { rbTransDBClick(); };
  rbTransDB->OnClick = [this](TObject*) { rbTransDBClick(); };
  edImportance->OnChange = [this](TObject*) { Changed(); };

  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(this);
  RecordTabs->SetTabStyle(tsSingleSlant);
  RecordTabs->SetBounds(0, 102, 720, 26);
  RecordTabs->SetAnchors({akLeft, akTop, akRight});
  RecordTabs->AdvTabs()->Add()->SetCaption(u"&Details");
  RecordTabs->AdvTabs()->Add()->SetCaption(u"Comme&nts");
  RecordTabs->AdvTabs()->Items(1)->SetVisible(false);

  gbInfo = GenGroup(this, this, "gbInfo", 8, 134, 440, 380, u" Transaction Information ");
  GenLabel(this, gbInfo, 10, 20, u"Description");
  edDescription = GenEdit(this, gbInfo, "edDescription", 10, 38, 420, 250);
  GenLabel(this, gbInfo, 10, 68, u"Other Reference");
  edItemReference = GenEdit(this, gbInfo, "edItemReference", 10, 86, 200, 80);
  plixButton6 = GenButton(this, gbInfo, "plixButton6", 212, 86, 24, u"#", u"Generate a New Reference Number");
  // The reference is the current time down to the second: 5 March 2024, 14:07:09 gives
  // 240305140709. Two clicks within one second give the same number.
  plixButton6->OnClick = [this](TObject*) {
    edItemReference->SetText(AnsiToWide(FormatDateTime("yymmddhhnnss", Now())));
  };
  GenLabel(this, gbInfo, 10, 116, u"Transaction Date");
  edTransDate = MakeDate(gbInfo, "edTransDate", 10, 134, 150);
  GenLabel(this, gbInfo, 10, 166, u"Quantity");
  edQuantity = GenEdit(this, gbInfo, "edQuantity", 10, 184, 80, 9);
  edQuantity->SetText(u"1");
  GenLabel(this, gbInfo, 110, 166, u"Unit Cost");
  edUnitCost = MakeAmount(gbInfo, "edUnitCost", 110, 184, 120);
  GenLabel(this, gbInfo, 10, 216, u"Net Amount");
  edNetAmount = MakeAmount(gbInfo, "edNetAmount", 10, 234, 120);
  GenLabel(this, gbInfo, 140, 216, u"Tax Amount");
  edTaxAmount = MakeAmount(gbInfo, "edTaxAmount", 140, 234, 120);
  GenLabel(this, gbInfo, 270, 216, u"%", 40);
  edTaxPerc = MakeAmount(gbInfo, "edTaxPerc", 270, 234, 60);
  // Value and text are set as a pair, because MakeAmount has just written a zero into the box.
  // CurrToStr shows the rate as "19", without the fixed two decimals of the money amounts.
  edTaxPerc.Value = Currency::FromInteger(19);
  edTaxPerc.Edit->SetText(AnsiToWide(CurrToStr(edTaxPerc.Value)));
  GenLabel(this, gbInfo, 10, 266, u"Gross Amount");
  edGrossAmount = MakeAmount(gbInfo, "edGrossAmount", 10, 284, 120);

  // Attached only after the boxes have their starting texts, so building the form does not set off
  // the recomputing handlers.
  edUnitCost.Edit->OnChange = [this](TObject*) { edUnitCostPropertiesChange(); };
  edQuantity->OnChange = [this](TObject*) { edQuantityPropertiesChange(); };
  edNetAmount.Edit->OnChange = [this](TObject*) { edNetAmountPropertiesChange(); };
  edTaxAmount.Edit->OnChange = [this](TObject*) { edTaxAmountPropertiesChange(); };
  edGrossAmount.Edit->OnChange = [this](TObject*) { edGrossAmountPropertiesChange(); };
  edTaxPerc.Edit->OnChange = [this](TObject*) { edTaxPercPropertiesChange(); };
  for (TMFEdit* e : {edDescription, edItemReference}) e->OnChange = [this](TObject*) { Changed(); };
  edTransDate->OnChange = [this](TObject*) { Changed(); };

  gbDates = GenGroup(this, this, "gbDates", 456, 134, 256, 100, u" Custom Dates ");
  gbTexts = GenGroup(this, this, "gbTexts", 456, 236, 256, 100, u" Custom Text ");
  gbAmounts = GenGroup(this, this, "gbAmounts", 456, 338, 256, 100, u" Custom Amounts ");
  static const char* const dateNames[3] = {"edCustomDate1", "edCustomDate2", "edCustomDate3"};
  static const char* const textNames[3] = {"edCustomText1", "edCustomText2", "edCustomText3"};
  static const char* const amountNames[3] = {"edCustomAmount1", "edCustomAmount2", "edCustomAmount3"};
  for (Integer i = 0; i < 3; ++i) {
    // The three rows of each group start at 20, 46 and 72; the labels sit 3 pixels lower to line
    // up with the text in the boxes.
    const Integer y = 20 + i * 26;
    labCustomDate[i] = GenLabel(this, gbDates, 8, y + 3, WideString(), 50);
    edCustomDate[i] = MakeDate(gbDates, dateNames[i], 60, y, 122);
    edCustomDate[i]->OnChange = [this](TObject*) { Changed(); };
    labCustomText[i] = GenLabel(this, gbTexts, 8, y + 3, WideString(), 70);
    edCustomText[i] = GenEdit(this, gbTexts, textNames[i], 80, y, 166, 80);
    edCustomText[i]->OnChange = [this](TObject*) { Changed(); };
    labCustomAmount[i] = GenLabel(this, gbAmounts, 8, y + 3, WideString(), 90);
    edCustomAmount[i] = MakeAmount(gbAmounts, amountNames[i], 100, y, 146);
    // The index is captured by value because the loop variable is gone by the time the user types.
    // The box is looked up in the member array, so the handler updates the form's own value and
    // not a copy. Custom amounts take no part in the recomputing.
    edCustomAmount[i].Edit->OnChange = [this, i](TObject*) {
      ReadTyped(edCustomAmount[i]);
      Changed();
    };
  }
  ShowCustomCaptions();

  gbContact = GenGroup(this, this, "gbContact", 456, 440, 256, 74, u" Contact and Resource ");
  // The contact and resource controls come from the base class; here they are only moved into this
  // form's group and placed.
  cbContact->SetParent(gbContact);
  cbContact->SetBounds(8, 18, 210, 24);
  btnContactMenu->SetParent(gbContact);
  btnContactMenu->SetBounds(222, 18, 24, 24);
  cbResource->SetParent(gbContact);
  cbResource->SetBounds(8, 44, 210, 24);
  btnResourceMenu->SetParent(gbContact);
  btnResourceMenu->SetBounds(222, 44, 24, 24);
  PlaceBottom(720, 522);

  // The handler already in OnShow is copied into the capture before the assignment replaces it,
  // and runs first if there is one. Palette and captions are applied again on each showing, so
  // that changed colours or settings reach the form.
  OnShow = [this, shown = OnShow](TObject* Sender) {
    if (shown) shown(Sender);
    ApplyPalette();
    ShowCustomCaptions();
  };
  ApplyPalette();
  LoadSettings();
}

// The returned struct only points at the edit control, which the form owns, so copying a box into
// a member is harmless: both copies refer to the same control.
TFinanceTransEditorGeneralForm::TAmountBox TFinanceTransEditorGeneralForm::MakeAmount(TWinControl* Parent,
                                                                                      const char* Name, Integer X,
                                                                                      Integer Y, Integer W) {
  TAmountBox box;
  box.Edit = GenEdit(this, Parent, Name, X, Y, W, 0);
  box.Edit->SetAlignment(taRightJustify);
  box.Edit->SetText(AnsiToWide(CurrToStrF(Currency(), ffNumber, 2)));
  return box;
}

// Value keeps the full amount while the text is rounded for display: 3.3333 is held although the
// box reads 3.33. Setting the text can fire the box's OnChange, so callers raise Updating first.
// The rate box is recognised by its control and is shown without fixed decimals.
void TFinanceTransEditorGeneralForm::ShowValue(TAmountBox& Box, Currency Amount) {
  Box.Value = Amount;
  Box.Edit->SetText(AnsiToWide(Box.Edit == edTaxPerc.Edit ? CurrToStr(Amount) : CurrToStrF(Amount, ffNumber, 2)));
}

// A half-typed text such as a lone "-" does not parse and leaves the last good value in place, so
// the other boxes go on being derived from that. The text itself is not touched, which lets the
// user finish typing.
void TFinanceTransEditorGeneralForm::ReadTyped(TAmountBox& Box) {
  if (Updating) return;
  Currency amount;
  if (GenReadAmount(Box.Edit->Text(), amount)) Box.Value = amount;
}

// Quantity has no stored value like the amount boxes; it is read from the text each time. An empty
// or unreadable text gives 0.
Integer TFinanceTransEditorGeneralForm::Quantity() const {
  return StrToIntDef(Trim(WideToAnsi(edQuantity->Text())), 0);
}

void TFinanceTransEditorGeneralForm::ShowRate() {
  // On the absolute amounts: a debit's negative net would always give 0.
  ShowValue(edTaxPerc, RateFromAmounts(Abs(edTaxAmount.Value), Abs(edNetAmount.Value)));
}

void TFinanceTransEditorGeneralForm::ShowUnitCost() {
  ShowValue(edUnitCost, UnitCostFromNet(edNetAmount.Value, Quantity(), Currency()));
}

// Net comes first because gross and rate are both derived from the new net value. The tax amount
// is kept, so a changed quantity or unit cost moves the rate and not the tax.
void TFinanceTransEditorGeneralForm::RecomputeFromUnitCost() {
  Changed();
  Updating = true;
  ShowValue(edNetAmount, NetFromQuantity(Quantity(), edUnitCost.Value));
  ShowValue(edGrossAmount, GrossFromNet(edNetAmount.Value, edTaxAmount.Value));
  ShowRate();
  Updating = false;
}

void TFinanceTransEditorGeneralForm::edUnitCostPropertiesChange() {
  if (Updating) return;
  ReadTyped(edUnitCost);
  RecomputeFromUnitCost();
}

// There is nothing to read in beforehand, since RecomputeFromUnitCost fetches the quantity from
// the text itself.
void TFinanceTransEditorGeneralForm::edQuantityPropertiesChange() {
  if (Updating) return;
  RecomputeFromUnitCost();
}

// A typed net keeps the tax amount and the quantity; gross, rate and unit cost follow it. The net
// box is not written back, as reformatting it would disturb the typing.
void TFinanceTransEditorGeneralForm::edNetAmountPropertiesChange() {
  if (Updating) return;
  ReadTyped(edNetAmount);
  Changed();
  Updating = true;
  ShowValue(edGrossAmount, GrossFromNet(edNetAmount.Value, edTaxAmount.Value));
  ShowRate();
  ShowUnitCost();
  Updating = false;
}

// Net, quantity and unit cost do not depend on the tax, so just gross and rate are derived again.
void TFinanceTransEditorGeneralForm::edTaxAmountPropertiesChange() {
  if (Updating) return;
  ReadTyped(edTaxAmount);
  Changed();
  Updating = true;
  ShowValue(edGrossAmount, GrossFromNet(edNetAmount.Value, edTaxAmount.Value));
  ShowRate();
  Updating = false;
}

void TFinanceTransEditorGeneralForm::edGrossAmountPropertiesChange() {
  if (Updating) return;
  ReadTyped(edGrossAmount);
  Changed();
  Updating = true;
  const Currency gross = edGrossAmount.Value;
  // Works backwards from the gross with the tax held fixed: a gross of 119 and a tax of 19 give a
  // net of 100. The unit cost further down needs this new net.
  ShowValue(edNetAmount, gross - edTaxAmount.Value);
  // The rate is derived again only when it is above zero; a rate of 0 stays as it is.
  if (edTaxPerc.Value > Currency()) ShowRate();
  // The sign of the gross selects credit or debit, and a gross of zero leaves the choice
  // unchanged. Updating is still raised, so a click event fired by this returns at once from
  // rbTransDBClick.
  if (gross > Currency()) rbTransCR->SetChecked(true);
  if (gross < Currency()) rbTransDB->SetChecked(true);
  ShowUnitCost();
  Updating = false;
}

// The one handler that derives the tax from the net. Tax must be shown before gross, which is
// built from the new tax value.
void TFinanceTransEditorGeneralForm::edTaxPercPropertiesChange() {
  if (Updating) return;
  ReadTyped(edTaxPerc);
  Changed();
  Updating = true;
  ShowValue(edTaxAmount, TaxFromRate(edNetAmount.Value, edTaxPerc.Value));
  ShowValue(edGrossAmount, GrossFromNet(edNetAmount.Value, edTaxAmount.Value));
  Updating = false;
}

// Serves both radio buttons and looks only at rbTransCR, so it does not matter which of the two
// was clicked. Without Updating, the four boxes rewritten by ApplySign would each recompute the
// others halfway through the change of sign.
void TFinanceTransEditorGeneralForm::rbTransDBClick() {
  if (Updating) return;
  Changed();
  Updating = true;
  ApplySign(rbTransCR->Checked());
  Updating = false;
}

// Taking the absolute value first makes repeated calls harmless: -50 as a debit stays -50, and as
// a credit becomes 50 however often this runs. Rate and quantity are left out because they carry
// no sign.
void TFinanceTransEditorGeneralForm::ApplySign(bool Credit) {
  for (TAmountBox* box : {&edGrossAmount, &edTaxAmount, &edNetAmount, &edUnitCost}) {
    ShowValue(*box, Credit ? Abs(box->Value) : -Abs(box->Value));
    box->Edit->Font()->SetColor(Credit ? ThemeWindowText : ThemeWarning);
  }
}

void TFinanceTransEditorGeneralForm::ApplyPalette() {
  RecordTabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
  RecordTabs->SetSelectedColor(ThemeWindow);
  RecordTabs->SetUnselectedColor(ThemeBtnFace);
  for (Integer i = 0; i < RecordTabs->AdvTabs()->Count(); ++i)
    RecordTabs->AdvTabs()->Items(i)->SetTextColor(ThemeWindowText);
}

void TFinanceTransEditorGeneralForm::ShowCustomCaptions() {
  const TAppSettings& s = FDm.Settings;
  const WideString dates[3] = {s.GenFinancelabCustomDate1, s.GenFinancelabCustomDate2, s.GenFinancelabCustomDate3};
  const WideString texts[3] = {s.GenFinancelabCustomText1, s.GenFinancelabCustomText2, s.GenFinancelabCustomText3};
  const WideString amounts[3] = {s.GenFinancelabCustomAmount1, s.GenFinancelabCustomAmount2,
                                 s.GenFinancelabCustomAmount3};
  // The setting, the label and the stored custom field of a row share one index, so the order in
  // these arrays must match that of CustomDates, CustomTexts and CustomAmounts.
  for (Integer i = 0; i < 3; ++i) {
    labCustomDate[i]->SetCaption(dates[i]);
    labCustomText[i]->SetCaption(texts[i]);
    labCustomAmount[i]->SetCaption(amounts[i]);
  }
}

// ---- opening, loading and saving ---------------------------------------------------------

void TFinanceTransEditorGeneralForm::InitNewTransaction() {
  // Only folder, reference and date are taken from the store's defaults. The other boxes keep what
  // the constructor gave them: quantity 1, importance 100, rate 19 and debit. LinkRequest is not
  // touched, so a caller may set it beforehand.
  TGeneralTransaction t;
  TFinanceTransStore(FDm, nullptr, StoreUser()).InitNewTransaction(t);
  Updating = true;
  SetFolder(t.FolderId > 0 ? t.FolderId : 0);
  // The buttons keep their "Choose ..." captions.
  ContactId = 0;
  ResourceId = 0;
  edTransactionRef->SetText(t.TransactionRef);
  edTransDate->SetValue(t.TransDate);
  Updating = false;
  // Cleared last, because filling the boxes can run handlers that call Changed() without looking
  // at Updating.
  Modified = false;
}

// On failure the form has already been closed, so the caller must not go on to show it.
bool TFinanceTransEditorGeneralForm::LoadTransaction() {
  TGeneralTransaction t;
  t.Id = TransactionId;
  if (!TFinanceTransStore(FDm, nullptr, StoreUser()).LoadGeneral(t)) {
    Close();
    return false;
  }
  // Held up for the whole fill. Otherwise showing the net would recompute the gross from a tax
  // that has not been loaded yet, and the stored amounts would be overwritten one by one.
  Updating = true;
  edTransactionRef->SetText(t.TransactionRef);
  SetFolder(t.FolderId);
  SetFlag(t.Flag);
  BackColor = -1;
  SetBackColor(t.BackColor);
  SetLookup(true, t.TransType);
  SetLookup(false, t.TransCategory);
  edImportance->SetText(AnsiToWide(IntToStr(t.Importance)));
  edDescription->SetText(t.Description);
  edItemReference->SetText(t.ItemReference);
  edTransDate->SetValue(t.TransDate);
  edQuantity->SetText(AnsiToWide(IntToStr(t.Quantity)));
  for (Integer i = 0; i < 3; ++i) {
    edCustomDate[i]->SetValue(t.CustomDates[i]);
    edCustomText[i]->SetText(t.CustomTexts[i]);
    ShowValue(edCustomAmount[i], t.CustomAmounts[i]);
  }
  ShowValue(edNetAmount, t.Net);
  ShowValue(edTaxAmount, t.Tax);
  ShowValue(edGrossAmount, t.Gross);
  // Rate and unit cost are not taken from the record but derived from its amounts, so this has to
  // follow the net and tax values, and ShowUnitCost also needs the quantity set above.
  ShowRate();
  if (t.Gross > Currency()) rbTransCR->SetChecked(true);
  if (t.Gross < Currency()) rbTransDB->SetChecked(true);
  // A zero gross has no sign to choose by, so neither button is checked. ApplySign then takes its
  // debit branch, as it asks only whether rbTransCR is checked.
  if (t.Gross == Currency()) {
    rbTransCR->SetChecked(false);
    rbTransDB->SetChecked(false);
  }
  ShowUnitCost();
  // Must come after both the radio buttons and the unit cost, since it reads the choice and then
  // signs and colours all four amounts.
  ApplySign(rbTransCR->Checked());
  SetContact(t.ContactId);
  SetResource(t.ResourceId);
  ShowStamps(t.CreationDate, t.LastModificationTime);
  Updating = false;
  Modified = false;
  return true;
}

bool TFinanceTransEditorGeneralForm::SaveTransaction() {
  TGeneralTransaction t;
  t.Id = TransactionId;
  t.FolderId = FolderId;
  t.TransactionRef = edTransactionRef->Text();
  t.ContactId = ContactId;
  t.BackColor = BackColor;
  t.Flag = FlagId;
  t.LinkRequest = LinkRequest;
  t.TransDate = edTransDate->Value();
  for (Integer i = 0; i < 3; ++i) {
    t.CustomDates[i] = edCustomDate[i]->Value();
    t.CustomTexts[i] = edCustomText[i]->Text();
    // Amounts are saved from the held values, so the rounding of the displayed text does not reach
    // the record.
    t.CustomAmounts[i] = edCustomAmount[i].Value;
  }
  t.Quantity = Quantity();
  // Kept within 0 to 100: "250" is saved as 100, "-5" as 0, and an empty or unreadable text as 0.
  t.Importance = std::clamp<Integer>(StrToIntDef(Trim(WideToAnsi(edImportance->Text())), 0), 0, 100);
  t.Credit = rbTransCR->Checked();
  t.Gross = edGrossAmount.Value;
  t.Tax = edTaxAmount.Value;
  t.Net = edNetAmount.Value;
  t.ItemReference = edItemReference->Text();
  t.Description = edDescription->Text();
  t.ResourceId = ResourceId;
  t.TransType = TypeId;
  t.TransCategory = CategoryId;
  TFinanceTransStore store(FDm, nullptr, StoreUser());
  // Any other result leaves TransactionId and LinkRequest as they were, so another attempt sends
  // the same request again.
  if (store.SaveGeneral(t) != TFinanceSaveResult::Saved) return false;
  // The id is taken back from the record, so the next save from this open editor refers to the row
  // just written. The link request is emptied because it has been dealt with and must not be sent
  // a second time.
  TransactionId = t.Id;
  LinkRequest = TFinanceLinkRequest();
  SetFolder(t.FolderId);
  return true;
}

// Uses the price in the Resources table's Customvalue1 as the unit cost. A price of zero, or one
// that does not convert to Currency, leaves the amounts alone.
void TFinanceTransEditorGeneralForm::ResourceChosen() {
  TPlixDBTable& resources = FDm.Table("Resources");
  Currency price;
  if (!TryFloatToCurr(resources.GetFloat("Customvalue1"), price) || price == Currency()) return;
  // Updating keeps the unit cost box's own handler quiet while the price is shown; the recompute
  // then runs once, explicitly.
  Updating = true;
  ShowValue(edUnitCost, price);
  Updating = false;
  RecomputeFromUnitCost();
}

// The form belongs to Application, so nothing is freed here. The result is true even when the row
// could not be loaded; LoadTransaction has closed the form by then.
bool OpenGeneralTransactionEditor(Tdm& Dm, const TEditorRequest& Request, const TPendingLink* Link) {
  auto* form = new TFinanceTransEditorGeneralForm(Application, Dm);
  if (!Request.Caption.empty()) form->SetCaption(Request.Caption);
  form->TransactionId = Request.Id;
  // An id of 0 or more opens an existing row; a negative id starts a new one. A link is considered
  // only for a new row, and it waits in LinkRequest until the first successful save.
  if (Request.Id >= 0) {
    if (!form->LoadTransaction()) return true;
  } else {
    if (Link != nullptr && Link->WritesLink())
      form->LinkRequest = TFinanceLinkRequest{true, Link->SourceKind, Link->SourceId};
    form->InitNewTransaction();
  }
  form->Show();
  return true;
}

namespace {

// Registers both ways of opening the editor during static initialisation; the comma expression
// merely supplies a value for the constant. The handlers test dm when they are called, not when
// they are registered.
const bool GeneralTransactionEditorRegistered =
    (RegisterItemEditor(ekGeneralTransaction,
                        [](const TEditorRequest& Request) {
                          return dm != nullptr && OpenGeneralTransactionEditor(*dm, Request, nullptr);
                        }),
     RegisterLinkedItemEditor(leTransaction,
                              [](const TPendingLink& Link) {
                                if (dm == nullptr) return;
                                TEditorRequest request;
                                request.Kind = ekGeneralTransaction;
                                OpenGeneralTransactionEditor(*dm, request, &Link);
                              }),
     true);

}  // namespace
