// "Tax Rates": the modal dialog over "Tax Rates.txt" in the data folder, the
// named rates the order and resource editors offer.
#pragma once

#include <vector>

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"

class TButton;
class TLabel;
class TPanel;

// One row of the dialog's list.
class TTaxRateRow : public TVTNodeRecord {
public:
  // The line the row came from; -1 for an added row.
  Integer Index = -1;
  WideString Name;
  Integer ImageIndex = -1;
  // Thousandths of a percent: 17.5 % is 17500.
  Integer Rate = 0;
  // -1 for a loaded row, $FFFFFF for an added one; not shown.
  Integer Colour = -1;
};

class TTaxRatesForm : public TWinMagnetForm {
  VX_CLASS(TTaxRatesForm, TWinMagnetForm)
  // Reads the file of the data folder (else the three default lines).
  TTaxRatesForm(TComponent* AOwner, const AnsiString& DataFolder);
  // Over the program's data folder.
  explicit TTaxRatesForm(TComponent* AOwner);

  TPanel* HdrHlpPanel = nullptr;
  TLabel* LabelNote = nullptr;
  TVirtualStringTree* vstFlags = nullptr;
  TButton *LuButton3 = nullptr, *LuButton4 = nullptr, *LuButton5 = nullptr, *LuButton7 = nullptr,
          *LuButton8 = nullptr, *LuButton6 = nullptr;
  TButton *ButtonHelp = nullptr, *LuButton1 = nullptr, *LuButton2 = nullptr;
  // The file's lines as read (or the defaults); Save replaces them.
  std::vector<WideString> Lines;

  TTaxRateRow* Row(TVirtualNode* Node) const { return vstFlags->GetNodeRecord<TTaxRateRow>(Node); }
  // The rows from the lines, the first focused, the buttons by rights.
  void LoadTaxRates();
  void FocusChanged();
  void LuButton3Click();
  void LuButton4Click();
  void LuButton5Click();
  void MoveFocused(bool Up);
  void LuButton1Click();

private:
  AnsiString FDataFolder;
};

// The opening protocol of every caller: made, given the hint setting,
// loaded, shown modally and freed.
void ShowTaxRatesDialog(bool ShowHints);
