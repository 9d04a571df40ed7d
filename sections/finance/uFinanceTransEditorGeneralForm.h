// "Add/Edit General Transaction": one FinanceTrans row marked as a credit or
// a debit, whose quantity, unit cost, net, tax, rate and gross recompute each
// other as the user types.
#pragma once

#include <array>

#include "platform/rtl/Numbers.h"
#include "sections/finance/uFinanceTransEditorFrame.h"

class TGroupBox;
class TMFNullDateEdit;
class TRadioButton;
class TplixTabset;

class TFinanceTransEditorGeneralForm : public TFinanceTransEditorFrame {
  VX_CLASS(TFinanceTransEditorGeneralForm, TFinanceTransEditorFrame)
  // On the program's data module, or on Dm.
  explicit TFinanceTransEditorGeneralForm(TComponent* AOwner);
  TFinanceTransEditorGeneralForm(TComponent* AOwner, Tdm& Dm);

  TItemEditorKind EditorKind() const override { return ekGeneralTransaction; }

  void InitNewTransaction();
  // False (and the editor closed) when the row is gone.
  bool LoadTransaction();

  // An amount box: the value it holds, which its text shows as "###,##0.00".
  struct TAmountBox {
    TMFEdit* Edit = nullptr;
    Currency Value;
  };
  Integer Quantity() const;

  // The amount handlers.
  void edUnitCostPropertiesChange();
  void edQuantityPropertiesChange();
  void edNetAmountPropertiesChange();
  void edTaxAmountPropertiesChange();
  void edGrossAmountPropertiesChange();
  void edTaxPercPropertiesChange();
  void rbTransDBClick();

  // ---- controls ----
  TMFEdit *edImportance = nullptr, *edDescription = nullptr, *edItemReference = nullptr, *edQuantity = nullptr;
  TButton* plixButton6 = nullptr;
  TRadioButton *rbTransCR = nullptr, *rbTransDB = nullptr;
  TMFNullDateEdit* edTransDate = nullptr;
  TAmountBox edUnitCost, edNetAmount, edTaxAmount, edTaxPerc, edGrossAmount;
  std::array<TMFNullDateEdit*, 3> edCustomDate{};
  std::array<TMFEdit*, 3> edCustomText{};
  std::array<TAmountBox, 3> edCustomAmount{};
  std::array<TLabel*, 3> labCustomDate{}, labCustomText{}, labCustomAmount{};
  TGroupBox *gbInfo = nullptr, *gbDates = nullptr, *gbTexts = nullptr, *gbAmounts = nullptr, *gbContact = nullptr;
  TplixTabset* RecordTabs = nullptr;

protected:
  const char* SettingsSection() const override { return "FinanceTransEditorGeneralForm"; }
  const char* HelpTopic() const override { return "Managing General Transaction Records"; }
  Integer NewFolderType() const override { return FinanceGeneralFolderType; }
  const char16_t* CategoryManageCaption() const override { return u"Manage Category Types"; }
  bool SaveTransaction() override;
  void ResourceChosen() override;

private:
  TAmountBox MakeAmount(TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W);
  void ShowValue(TAmountBox& Box, Currency Amount);
  // The typed text of a box read into its value.
  void ReadTyped(TAmountBox& Box);
  // Rule 4 on the absolute amounts.
  void ShowRate();
  void ShowUnitCost();
  // Net, gross and rate from the unit cost and the quantity.
  void RecomputeFromUnitCost();
  // The four amounts as credit (absolute values) or debit (minus them, red).
  void ApplySign(bool Credit);
  void ApplyPalette();
  void ShowCustomCaptions();
};

// The opening protocol: a new editor owned by the application, loaded from
// the request's row or made new (with the link request when given), and shown.
bool OpenGeneralTransactionEditor(Tdm& Dm, const TEditorRequest& Request, const TPendingLink* Link);
