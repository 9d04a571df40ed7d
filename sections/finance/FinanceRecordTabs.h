// The record tabs under the finance window's transaction list: the switch
// between the preview card, the line items and the related links, the
// reaction to a newly focused row (after the list's change delay), the line
// items of vstTrans, and the preview cards of a transaction and of a
// spreadsheet, filled from the templates of System/PreviewCards/Finance/
// and shown through the rich-text view's HTML importer.
#pragma once

#include <memory>

#include "controls/vtree/VirtualTrees.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "sections/finance/FinancePlaceholders.h"

class TFinanceForm;
class TGraphic;
class TRvHtmlImporter;
class TTimer;
class TVirtualNode;

class TFinanceRecordTabs {
public:
  explicit TFinanceRecordTabs(TFinanceForm& Form);
  ~TFinanceRecordTabs();
  TFinanceRecordTabs(const TFinanceRecordTabs&) = delete;
  TFinanceRecordTabs& operator=(const TFinanceRecordTabs&) = delete;

  // The list's change delay in milliseconds of the window layer's clock.
  static constexpr Cardinal ChangeDelay = 50;
  // The kinds of item the links tab lists.
  static constexpr Integer TransactionLinkKind = 81000;
  static constexpr Integer SpreadsheetLinkKind = 82000;

  void TabChange(Integer NewTab);
  // The list's focus moved: the tabs follow once the delay has passed.
  void FocusChanged();
  // What the delay ends in: the focused row becomes the current
  // transaction and the visible tab is filled again.
  void ListChange(TVirtualNode* Node);
  void ShowTransactionLines(Integer TransactionId);
  void ShowRecordDetails(Integer Id);
  void ShowSpreadsheetDetails(Integer SpreadsheetId);
  // A spreadsheet node was chosen: its card or its links by the tab shown.
  void ShowSpreadsheetTab();
  void FillTransactionCard(const AnsiString& TemplatePath, Integer Id);
  void FillSpreadsheetCard(const AnsiString& TemplatePath, Integer Id);
  WideString FillPreviewFields(const WideString& Name);
  WideString GetSpreadsheetField(const WideString& Name);
  void ImageRequired(const WideString& Source, Integer Width, Integer Height, std::unique_ptr<TGraphic>& Graphic);

  TRvHtmlImporter* rvhiFinance = nullptr;
  TTimer* ChangeTimer = nullptr;
  // The focused row's TransactionRef, whose rows the line items are.
  WideString TransactionRef;
  // The HTML last handed to the importer.
  WideString CardHtml;

private:
  enum class TCardKind { Transaction, Spreadsheet };
  void FillCard(TCardKind Kind, const AnsiString& TemplatePath, Integer Id);
  void EmptyCard();
  void ListLinks(Integer ItemId, Integer ItemKind);
  void CaptionLinksTab(Integer ItemId, Integer ItemKind);
  bool IsSpreadsheetFolder() const;
  const AnsiString& TemplatePath(const char* Name) const;

  TFinanceForm& FForm;
  // The list's own focus handler, called first.
  TVTFocusChangeEvent FListFocusChanged;
  TRVStyle rvsFinance;
  // Made with the window when a data module is there.
  std::unique_ptr<TFinancePlaceholders> FPlaceholders;
};
