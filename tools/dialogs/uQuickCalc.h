// "Expression Calculator": a small stay-on-top window that evaluates the
// typed expression as it changes (or on "Calculate"), lists the evaluator's
// functions for insertion, and puts a valid result back or on the clipboard.
// Its position and width live in the section "QuickCalcForm" of the settings
// file.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/AppFolders.h"

class TExpressionParser;
class TSpTBXItem;
class TSpTBXLabelItem;
class TSpTBXPopupMenu;
class TplixButton;
class TplixCheckBox;
class TplixEdit;
class TplixGroupBox;

class TQuickCalcForm : public TWinMagnetForm {
  VX_CLASS(TQuickCalcForm, TWinMagnetForm)

  TQuickCalcForm(TComponent* AOwner, const TAppFolders& Folders);
  explicit TQuickCalcForm(TComponent* AOwner) : TQuickCalcForm(AOwner, TAppFolders::ForExecutable()) {}
  ~TQuickCalcForm() override;

  // The result edit's tag: a valid result, or an error text.
  static constexpr Integer ResultValid = 0;
  static constexpr Integer ResultInvalid = 1;

  TplixGroupBox* grpExpression;
  TplixEdit* edSource;
  TplixCheckBox* cbImmediate;
  TplixButton* btnHelp;
  TplixButton* btnInsert;
  TplixButton* btnClear;
  TplixButton* btnCalculate;
  TplixGroupBox* grpResult;
  TplixEdit* edResult;
  TplixButton* btnPut;
  TplixButton* btnCopy;
  // The "&Insert" menu: the label, one entry per function, "Last Result"
  // and "Cancel".
  TSpTBXPopupMenu* pmInsert;
  TSpTBXLabelItem* lblFunctions;
  std::vector<TSpTBXItem*> slFunctions;
  TSpTBXItem* mnuLastResult;
  TSpTBXItem* mnuCancel;

  std::function<void(const AnsiString& Topic)> ShowHelpTopic;

  // The entry the function list shows for a function: its name, and for one
  // with arguments brackets holding one separator fewer than its count.
  static WideString FunctionEntry(const char* Name, Integer ArgCount);

  void Calculate();
  void edSourceChange(TObject* Sender);
  void btnClearClick(TObject* Sender);
  void btnPutClick(TObject* Sender);
  void btnCopyClick(TObject* Sender);
  void slFunctionsClick(TObject* Sender);

  void LoadSettings();
  void SaveSettings();

private:
  TAppFolders FFolders;
  std::unique_ptr<TExpressionParser> FParser;
};

// The one calculator of the program, nullptr while none is open.
extern TQuickCalcForm* QuickCalcForm;
// Makes the calculator on first use (owned by the application, with the
// application's hint setting) and shows it; a second call shows the same
// window. Closing it frees it and clears QuickCalcForm.
TQuickCalcForm* ShowQuickCalcForm(const TAppFolders& Folders,
                                  std::function<void(const AnsiString& Topic)> ShowHelpTopic);
