// "Add/Edit Bank Transactions": a bank (a contact) and a grid of lines, each
// a deposit or a withdrawal with its own date, type, category, payee and
// description; every line is one FinanceTrans row of code 3.
#pragma once

#include <memory>

#include "sections/finance/FinanceLineGrid.h"
#include "sections/finance/RecentBankList.h"
#include "sections/finance/uFinanceTransEditorFrame.h"

class TMFNullDateEdit;
class TVirtualStringTree;

class TFinanceTransEditorBankForm : public TFinanceTransEditorFrame {
  VX_CLASS(TFinanceTransEditorBankForm, TFinanceTransEditorFrame)
  explicit TFinanceTransEditorBankForm(TComponent* AOwner);
  TFinanceTransEditorBankForm(TComponent* AOwner, Tdm& Dm);

  TItemEditorKind EditorKind() const override { return ekBankTransaction; }

  void InitNewTransaction();
  // False (and the editor closed) when the row is gone.
  bool LoadTransaction();

  // The grid's columns.
  enum : TColumnIndex {
    colNum, colDate, colType, colCategory, colResourceId, colResourceName, colPayee, colDescription, colDeposit,
    colWithdrawal
  };
  // The line of a grid node (nullptr for none).
  TBankLine* Line(TVirtualNode* Node) const;
  // Every line, hidden ones included, in the grid's order.
  std::vector<TBankLine*> Lines() const;

  void plixButton1Click();  // "Add Line"
  void plixButton2Click();  // "Delete Line"
  // The queued handlers of the grid's clicks.
  void Message1228();  // the date editor over the focused cell
  void Message1227();  // the type menu
  void Message1224();  // the category menu
  void Message1162();  // the payee chooser
  void edGridDatePropertiesCloseUp();
  void vstTransNewText(TVirtualNode* Node, TColumnIndex Column, const WideString& Text);
  // The save checks, then the frame's save.
  void SaveClick();
  void BuildRecentBanks();
  void BankItemClick(Integer Id, const WideString& Caption);

  TMFNullDateEdit *edTransDate = nullptr, *edGridDate = nullptr;
  TButton *SpTBXSubmenuItem1 = nullptr, *plixButton1 = nullptr, *plixButton2 = nullptr;
  TPopupMenu* pmBanks = nullptr;
  // The recent-banks items at the top of pmBanks.
  std::vector<TMenuItem*> RecentBankItems;
  TVirtualStringTree* vstTrans = nullptr;
  TRecentBankList Banks;
  TLineGridCalls Calls;

protected:
  const char* SettingsSection() const override { return "FinanceTransEditorBankForm"; }
  const char* HelpTopic() const override { return "Managing Banking Transaction Records"; }
  Integer NewFolderType() const override { return FinanceBankFolderType; }
  const char16_t* ContactClearCaption() const override { return u"Choose Bank from Contacts"; }
  TChooserCaller ContactCaller() const override { return ccFinanceBank; }
  bool SaveTransaction() override;
  void ContactChosen() override;
  void ContactChanged() override;
  void LookupChosen(bool Types) override;
  void LoadMoreSettings(TplixRegistry& Settings) override;
  void SaveMoreSettings(TplixRegistry& Settings) override;

private:
  void BuildGrid();
  void AddLine(const TBankLine& Line);
  // The node being edited in place, whose amounts show as plain numbers.
  TVirtualNode* FEditedNode = nullptr;
  // The bank transaction as loaded (reference, stamps, the lines' row ids).
  TBankTransaction FLoaded;
};

bool OpenBankTransactionEditor(Tdm& Dm, const TEditorRequest& Request);
