// "Message Accounts": every mail and feed account grouped by kind, the
// details and statistics of the focused one, inclusion in checking and
// sending, and adding, editing and deleting accounts.
#pragma once

#include <functional>
#include <memory>

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/MailData.h"

class TButton;
class TEdit;
class TGroupBox;
class TLabel;
class TPlixDBQuery;
class TMailAccDetailsForm;

// One row of the list: an account, or a group row of a kind (id -1, the
// caption as Name, the kind as AccountOrder).
class TMailAccRow : public TVTNodeRecord {
public:
  TMailAccItemData Data;
};

class TMailAccountsForm : public TWinMagnetForm {
  VX_CLASS(TMailAccountsForm, TWinMagnetForm)
  explicit TMailAccountsForm(TComponent* AOwner);
  ~TMailAccountsForm() override;

  TVirtualStringTree* vstAcc = nullptr;
  TGroupBox* gbDetails = nullptr;
  TEdit* edAccName = nullptr;
  TEdit* edAccAddress = nullptr;
  TEdit* edSMTPHost = nullptr;
  TEdit* edSMTPPort = nullptr;
  TEdit* edPOP3Host = nullptr;
  TEdit* edPOP3Port = nullptr;
  // Received and sent: last date and time, number, bandwidth.
  TLabel* lbRecdLast = nullptr;
  TLabel* lbRecdCount = nullptr;
  TLabel* lbRecdBytes = nullptr;
  TLabel* lbSentLast = nullptr;
  TLabel* lbSentCount = nullptr;
  TLabel* lbSentBytes = nullptr;
  TButton* ButtonHelp = nullptr;
  TButton* ButtonClose = nullptr;
  TButton* btnAdd = nullptr;
  TButton* btnEdit = nullptr;
  TButton* btnDelete = nullptr;
  TButton* btnMoveUp = nullptr;
  TButton* btnMoveDown = nullptr;

  // The clock of the "mins ago" texts.
  std::function<TDateTime()> Clock;

  TMailAccRow* Row(const TVirtualNode* Node) const { return vstAcc->GetNodeRecord<TMailAccRow>(Node); }
  // The focused account's record; nullptr on a group row or none.
  TMailAccItemData* FocusedAccount() const;
  void LoadAccounts();
  WideString CellText(const TMailAccItemData& A, TColumnIndex Column) const;
  Integer CellImage(const TMailAccItemData& A, TColumnIndex Column) const;
  Integer CompareRows(const TMailAccItemData& A, const TMailAccItemData& B, TColumnIndex Column) const;
  void vstAccHeaderClick(TColumnIndex Column);
  void vstAccFocusChanged();
  // A release of the left button at the point of the list: column 0 or 1
  // of an account row switches its inclusion.
  void vstAccMouseUp(Integer X, Integer Y);
  void actAddExecute();
  void actEditExecute();
  void actDeleteExecute();
  // Whether add (no focus needed) or edit and delete may run now.
  bool CanAdd() const;
  bool CanChange() const;
  void UpdateCommands();

private:
  void ClearDetails();
  void ShowDetails(const TMailAccItemData& A);
  void ReadPlacement();
  void WritePlacement();
  std::unique_ptr<TPlixDBQuery> FQuery;
};

// Shows the window modally when the EmailAccounts table is open.
void ShowMailAccountsDialog();
