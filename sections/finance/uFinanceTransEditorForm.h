// "Add/Edit Sales Transactions" and "Add/Edit Purchase Transactions": an
// order (a head row of code 10 or 20 and one row per line of code 1 or 2)
// with its customer or supplier, dates, despatch and payment details, and
// a grid of order lines whose amounts and totals follow every change.
#pragma once

#include <vector>

#include "sections/finance/FinanceLineGrid.h"
#include "sections/finance/uFinanceTransEditorFrame.h"

class TImage;
class TMFNullDateEdit;
class TMemo;
class TGroupBox;
class TplixTabset;
class TVirtualStringTree;

class TFinanceTransEditorForm : public TFinanceTransEditorFrame {
  VX_CLASS(TFinanceTransEditorForm, TFinanceTransEditorFrame)
  explicit TFinanceTransEditorForm(TComponent* AOwner);
  TFinanceTransEditorForm(TComponent* AOwner, Tdm& Dm);

  TItemEditorKind EditorKind() const override {
    return Kind == FinanceTypeSalesHead ? ekSaleTransaction : ekPurchaseTransaction;
  }

  // 10 a sale, 20 a purchase (set by the opener; the class starts with 1,
  // which the save writes as a purchase). Shows the kind's header image.
  Integer Kind = 1;
  void SetKind(Integer Value);

  void InitNewTransaction();
  // False (and the editor closed) when the row is gone.
  bool LoadTransaction();

  enum : TColumnIndex {
    colNum, colType, colCategory, colResourceId, colName, colDescription, colQty, colUnitCost, colTax, colNet,
    colTaxAmount, colGross, colColor
  };
  TOrderLine* Line(TVirtualNode* Node) const;
  std::vector<TOrderLine*> Lines() const;

  void plixButton1Click();  // "Add New Line"
  void plixButton2Click();  // "Delete Line"
  void Message1227();       // the type menu
  void Message1228();       // the category menu
  void Message1162();       // the resource chooser
  void Message1224();       // the tax-code menu
  void cbTaxCodePopup();
  void vstTransNewText(TVirtualNode* Node, TColumnIndex Column, const WideString& Text);
  void UpdateTotals();
  void AddressTabsChange();
  // The payment status items: 0 "Not Paid", 1 "Paid in Full", 2 the item
  // captioned "Patially Paid".
  void PaymentStatusClick(Integer Item);
  void edCustomAmount1PropertiesChange();

  TImage *ImageSale = nullptr, *ImagePurchase = nullptr, *ImageGeneral = nullptr;
  TMFNullDateEdit *edTransDate = nullptr, *edCustomDate1 = nullptr;
  TButton *smiDespatchMethod = nullptr, *smiPaymentStatus = nullptr, *smiPaymentMethod = nullptr,
          *plixButton1 = nullptr, *plixButton2 = nullptr;
  TPopupMenu *pmDespatchMethod = nullptr, *pmPaymentMethod = nullptr, *pmPaymentStatus = nullptr,
             *cbTaxCode = nullptr;
  TMFEdit *edAmountPaid = nullptr, *edAmountOutstanding = nullptr, *edPaymentReference = nullptr,
          *edTotalOrderCost = nullptr, *edTotalTax = nullptr, *edOrderTotal = nullptr;
  TGroupBox *gbPayment = nullptr, *gbAddress = nullptr;
  TplixTabset* AddressTabs = nullptr;
  TMemo* edContactAddress = nullptr;
  TVirtualStringTree* vstTrans = nullptr;
  TLineGridCalls Calls;
  // The tax-code menu's caption: the name of the code chosen last.
  WideString TaxCodeCaption;
  std::vector<WideString> DespatchMethods, PaymentMethods, TaxLines;
  Currency AmountPaid, AmountOutstanding, TotalOrderCost, TotalTax, OrderTotal;

protected:
  const char* SettingsSection() const override { return "FinanceTransEditorForm"; }
  const char* HelpTopic() const override { return "Introduction to Finance"; }
  Integer NewFolderType() const override { return FinanceGeneralFolderType; }
  const char16_t* ContactClearCaption() const override { return u"Choose Customer from Contacts"; }
  bool SaveTransaction() override;
  void ContactChosen() override;
  void LookupChosen(bool Types) override;
  void LoadMoreSettings(TplixRegistry& Settings) override;
  void SaveMoreSettings(TplixRegistry& Settings) override;

private:
  void BuildBody();
  void BuildGrid();
  void AddLine(const TOrderLine& Line);
  // The five address lines of the tab (0 business, 1 home, 2 other) of the
  // current contact, or of the Contacts row already located.
  void ShowAddress(Integer Tab, bool Located);
  void ShowAmount(TMFEdit* Edit, Currency Amount);
  void PopupList(TPopupMenu* Menu, TButton* Button, const std::vector<WideString>& Entries);
  // Net, tax and gross of the line from its quantity, unit cost and rate.
  void Recompute(TOrderLine& Line);
  TVirtualNode* FEditedNode = nullptr;
  TOrderTransaction FLoaded;
};

bool OpenOrderTransactionEditor(Tdm& Dm, const TEditorRequest& Request);
