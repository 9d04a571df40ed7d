/*
 * Keeps the tabs under the finance list in step with the focused row. A focus move restarts a
 * timer, and its tick runs ListChange, which stores the row as the current transaction in the data
 * module and refills the visible tab. A card is made by locating the row in its table, choosing a
 * template, letting FPlaceholders answer each placeholder from that row, and loading the resulting
 * HTML into rveFinanceDet through the importer. The table therefore has to stay on the located row
 * until the HTML is built. The current ids and the transaction kind are shared through dm, the tab
 * index through the form.
 */
#include "sections/finance/FinanceRecordTabs.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/uDM.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "sections/finance/FinanceLineItems.h"
#include "sections/finance/FinanceTransList.h"
#include "sections/finance/uFinanceForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/PreviewCards.h"
#include "sections/records/RecordDetailsPane.h"

namespace {

constexpr Integer RightEditSpreadsheets = 108;
const char16_t* const LinksCaption = u"All &Related Links";

TFinanceLineRow* LineRow(TBaseVirtualTree* Tree, TVirtualNode* Node) {
  return Tree->GetNodeRecord<TFinanceLineRow>(Node);
}

}  // namespace

// Without a data module FPlaceholders stays null, and the two field functions then answer "Unknown
// Field:". Several handlers set below capture this object, so whatever is hooked up here with such
// a capture must be unhooked in the destructor.
TFinanceRecordTabs::TFinanceRecordTabs(TFinanceForm& Form) : FForm(Form) {
  if (dm != nullptr) FPlaceholders = std::make_unique<TFinancePlaceholders>(*dm);
  TplixRichView* card = FForm.rveFinanceDet;
  // A style the view already has is kept; the destructor takes back only rvsFinance.
  if (card->Style() == nullptr) card->SetStyle(&rvsFinance);
  // A card is read from its top.
  card->SetOptions(card->Options() - rvoScrollToEnd);
  // The form owns the importer, and likewise the timer below, so neither is deleted by this class.
  rvhiFinance = new TRvHtmlImporter(&FForm);
  rvhiFinance->SetName("rvhiFinance");
  rvhiFinance->RichView = card;
  rvhiFinance->DefaultFontName = u"Segoe UI";
  rvhiFinance->DefaultFontSize = 8;
  rvhiFinance->DefaultCFontName = u"Courier New";
  rvhiFinance->DefaultCFontSize = 8;
  rvhiFinance->OnImageRequired2 = [this](TObject*, const WideString& Source, Integer Width, Integer Height,
                                         std::unique_ptr<TGraphic>& Graphic) {
    ImageRequired(Source, Width, Height, Graphic);
  };

  TVirtualStringTree* lines = FForm.vstTrans;
  // The handler captures only the tree, not this object, which is why the destructor can leave it
  // in place.
  lines->OnGetText = [lines](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType Type,
                             WideString& Text) {
    const TFinanceLineRow* row = LineRow(lines, Node);
    Text = row != nullptr && Type == ttNormal ? FinanceLineText(*row, Column) : WideString();
  };

  ChangeTimer = new TTimer(&FForm);
  ChangeTimer->SetName("tmFinanceListChange");
  ChangeTimer->SetEnabled(false);
  ChangeTimer->SetInterval(ChangeDelay);
  // Switching the timer off first makes it fire once per focus move. The node is read at the tick
  // and not kept from the focus event, so the tabs follow the row that has the focus by then.
  ChangeTimer->OnTimer = [this](TObject*) {
    ChangeTimer->SetEnabled(false);
    ListChange(FForm.vstFinanceList->FocusedNode());
  };
  // Whatever else the list does when its focus moves still runs.
  FListFocusChanged = FForm.vstFinanceList->OnFocusChanged;
  FForm.vstFinanceList->OnFocusChanged = [this](TBaseVirtualTree* Tree, TVirtualNode* Node, TColumnIndex Column) {
    if (FListFocusChanged) FListFocusChanged(Tree, Node, Column);
    FocusChanged();
  };
}

TFinanceRecordTabs::~TFinanceRecordTabs() {
  // The window's controls outlive this part: nothing of theirs may call
  // back into it.
  ChangeTimer->SetEnabled(false);
  ChangeTimer->OnTimer = nullptr;
  // Puts back the handler saved in the constructor, so the list goes on with its former reaction
  // to focus moves.
  FForm.vstFinanceList->OnFocusChanged = FListFocusChanged;
  rvhiFinance->OnImageRequired2 = nullptr;
  // rvsFinance is a member and is destroyed with this object, so the view must let go of it first.
  // Its content is cleared before the style is taken away.
  if (FForm.rveFinanceDet->Style() == &rvsFinance) {
    FForm.rveFinanceDet->Clear();
    FForm.rveFinanceDet->SetStyle(nullptr);
  }
}

// Decides which of the two current ids, spreadsheet or transaction, the details and links tabs
// work with. Without a data module the answer is false.
bool TFinanceRecordTabs::IsSpreadsheetFolder() const {
  return dm != nullptr && dm->CurrentFinanceFolderType == 1740;
}

// Finds the full path that ends in Name; the first match wins. The length is tested first because
// the unsigned subtraction would wrap for a shorter path. "TransactionDetails.html" does not match
// a path ending in "TransactionDetailsSales.html", as the whole name is compared. The static empty
// string keeps the returned reference valid when nothing matches.
const AnsiString& TFinanceRecordTabs::TemplatePath(const char* Name) const {
  static const AnsiString none;
  for (const AnsiString& path : FForm.TemplatePaths)
    if (path.size() >= std::char_traits<char>::length(Name) &&
        path.compare(path.size() - std::char_traits<char>::length(Name), AnsiString::npos, Name) == 0)
      return path;
  return none;
}

// The count is added only when it is above zero: three links give "All &Related Links (3)", while
// none, or no item, brings back the bare caption. A tab set with fewer than three tabs is left
// alone.
void TFinanceRecordTabs::CaptionLinksTab(Integer ItemId, Integer ItemKind) {
  TTabCollection* tabs = FForm.RecordTabs->AdvTabs();
  if (tabs->Count() <= 2) return;
  const Integer links = dm != nullptr && ItemId > 0 ? dm->OpenItemLinksQuery(ItemId, ItemKind) : 0;
  tabs->Items(2)->SetCaption(links > 0 ? WideString(LinksCaption) + u" (" + UTF8Decode(IntToStr(links)) + u")"
                                       : WideString(LinksCaption));
}

void TFinanceRecordTabs::ListLinks(Integer ItemId, Integer ItemKind) {
  if (dm != nullptr) dm->ListItemLinks(FForm.vstFinanceLinks, ItemId, ItemKind);
}

// Panel numbers do not follow tab numbers: tab 1 shows PanelTab4 and tab 2 shows PanelTab3, with
// PanelTab2 kept hidden. The index is stored before anything is filled, because FillCard builds a
// card only while it is 0.
void TFinanceRecordTabs::TabChange(Integer NewTab) {
  FForm.RecordTabIndex = NewTab;
  FForm.PanelRecordTabs->SetTag(NewTab);
  FForm.PanelTab1->SetVisible(NewTab == 0);
  FForm.PanelTab4->SetVisible(NewTab == 1);
  FForm.PanelTab3->SetVisible(NewTab == 2);
  FForm.PanelTab2->SetVisible(false);
  // The panels have switched by now, so without a data module only the filling is skipped.
  if (dm == nullptr) return;
  const Integer current = dm->DatabaseState.CurrentFinanceTransID;
  switch (NewTab) {
    case 0:
      if (IsSpreadsheetFolder())
        ShowSpreadsheetDetails(dm->DatabaseState.CurrentSpreadSheetID);
      else
        FForm.ShowRecordDetails(current);
      break;
    case 1: FForm.ShowTransactionLines(current); break;
    case 2:
      if (IsSpreadsheetFolder()) {
        ListLinks(dm->DatabaseState.CurrentSpreadSheetID, SpreadsheetLinkKind);
        CaptionLinksTab(dm->DatabaseState.CurrentSpreadSheetID, SpreadsheetLinkKind);
      } else {
        ListLinks(current, TransactionLinkKind);
        CaptionLinksTab(current, TransactionLinkKind);
      }
      break;
    default: break;
  }
}

void TFinanceRecordTabs::FocusChanged() {
  // A new focus within the delay starts it again: only the row that keeps
  // the focus is shown.
  ChangeTimer->SetEnabled(false);
  ChangeTimer->SetEnabled(true);
}

void TFinanceRecordTabs::ListChange(TVirtualNode* Node) {
  const TFinanceListRow* row = FForm.FinanceRow(Node);
  // A node without a row leaves the current transaction and the tabs as they were.
  if (row == nullptr || dm == nullptr) return;
  // Comments of another spreadsheet still in the notes pane.
  if (FForm.CommentsId >= 0 && FForm.CommentsId != row->Id && FForm.NotesPane != nullptr &&
      FForm.NotesPane->IsModified() && dm->SignInState().HasRight(RightEditSpreadsheets) && dm->Dialogs != nullptr &&
      dm->Dialogs->AskTwoButtons(TDataModuleMessage::Confirmation,
                                 u"Do you want to save changes to the SpreadSheet Comments", u"&Save Comments",
                                 u"Do &Not Save") == mrFirstButton)
    FForm.actSaveComments->Execute();
  // The id, the kind and the reference are all stored before the tab is refilled: the template
  // choice reads the kind, and the line items are loaded by reference and kind.
  dm->DatabaseState.CurrentFinanceTransID = row->Id;
  dm->CurrentTransactionKind = row->FinanceType;
  FForm.CommentsId = -1;
  TransactionRef = row->Reference;
  FForm.RecordTabs->AdvTabs()->Items(0)->SetCaption(u"Transaction &Details");
  const Integer current = row->Id;
  switch (FForm.RecordTabIndex) {
    case 0: FForm.ShowRecordDetails(current); break;
    case 1: FForm.ShowTransactionLines(current); break;
    case 2: {
      const bool sheet = IsSpreadsheetFolder();
      const Integer item = sheet ? dm->DatabaseState.CurrentSpreadSheetID : current;
      const Integer kind = sheet ? SpreadsheetLinkKind : TransactionLinkKind;
      ListLinks(item, kind);
      CaptionLinksTab(item, kind);
      break;
    }
    default: break;
  }
}

// The id only tells whether there is a transaction at all; the rows come from TransactionRef and
// the current kind, which must already belong to it. The list is cleared first, so an id of 0
// leaves it empty.
void TFinanceRecordTabs::ShowTransactionLines(Integer TransactionId) {
  TVirtualStringTree* lines = FForm.vstTrans;
  lines->Clear();
  if (FForm.RecordTabs->AdvTabs()->Count() > 2) FForm.RecordTabs->AdvTabs()->Items(2)->SetCaption(LinksCaption);
  if (TransactionId <= 0 || dm == nullptr) return;
  for (TFinanceLineRow& row : LoadFinanceLines(*dm, TransactionRef, dm->CurrentTransactionKind)) {
    TVirtualNode* node = lines->AddChild(nullptr);
    // Each node gets its own copy of the row, since the loaded collection ends with the loop.
    lines->SetNodeRecord(node, std::make_unique<TFinanceLineRow>(row));
  }
}

void TFinanceRecordTabs::EmptyCard() {
  FForm.rveFinanceDet->Clear();
  ApplyThemeToUnicodeRichView(FForm.rveFinanceDet);
}

// The row is located here because FillCard reads the table where it stands and does not search. An
// id that is not found, or a closed table, leaves an empty card and an empty CardHtml.
void TFinanceRecordTabs::ShowRecordDetails(Integer Id) {
  if (FForm.RecordTabs->AdvTabs()->Count() > 2) FForm.RecordTabs->AdvTabs()->Items(2)->SetCaption(LinksCaption);
  EmptyCard();
  CardHtml.clear();
  if (Id > 0 && dm != nullptr && dm->Table("FinanceTrans").GetActive() &&
      dm->Table("FinanceTrans").Locate("id", Variant(Id), {}))
    FillTransactionCard(TemplatePath(TFinancePlaceholders::TemplateName(dm->CurrentTransactionKind)), Id);
  FForm.rveFinanceDet->Format();
}

// Works as ShowRecordDetails does, but the key column is SpreadSheetId and one template serves
// every spreadsheet.
void TFinanceRecordTabs::ShowSpreadsheetDetails(Integer SpreadsheetId) {
  if (FForm.RecordTabs->AdvTabs()->Count() > 2) FForm.RecordTabs->AdvTabs()->Items(2)->SetCaption(LinksCaption);
  EmptyCard();
  CardHtml.clear();
  if (SpreadsheetId > 0 && dm != nullptr && dm->Table("SpreadSheets").GetActive() &&
      dm->Table("SpreadSheets").Locate("SpreadSheetId", Variant(SpreadsheetId), {}))
    FillSpreadsheetCard(TemplatePath(TFinancePlaceholders::SpreadsheetTemplate), SpreadsheetId);
  FForm.rveFinanceDet->Format();
}

// With the line items tab showing, nothing is refilled.
void TFinanceRecordTabs::ShowSpreadsheetTab() {
  if (dm == nullptr) return;
  const Integer sheet = dm->DatabaseState.CurrentSpreadSheetID;
  if (FForm.RecordTabIndex == 0) {
    ShowSpreadsheetDetails(sheet);
  } else if (FForm.RecordTabIndex == 2) {
    const bool isSheet = IsSpreadsheetFolder();
    const Integer item = isSheet ? sheet : dm->DatabaseState.CurrentFinanceTransID;
    const Integer kind = isSheet ? SpreadsheetLinkKind : TransactionLinkKind;
    ListLinks(item, kind);
    CaptionLinksTab(item, kind);
  }
}

void TFinanceRecordTabs::FillTransactionCard(const AnsiString& TemplatePath, Integer Id) {
  FillCard(TCardKind::Transaction, TemplatePath, Id);
}

void TFinanceRecordTabs::FillSpreadsheetCard(const AnsiString& TemplatePath, Integer Id) {
  FillCard(TCardKind::Spreadsheet, TemplatePath, Id);
}

// Expects the table to be on the row of Id already. The links caption is updated whichever tab is
// shown, the card only when its own tab is.
void TFinanceRecordTabs::FillCard(TCardKind Kind, const AnsiString& Path, Integer Id) {
  if (Id <= 0 || dm == nullptr) {
    if (FForm.RecordTabs->AdvTabs()->Count() > 2) FForm.RecordTabs->AdvTabs()->Items(2)->SetCaption(LinksCaption);
    EmptyCard();
    return;
  }
  CaptionLinksTab(Id, Kind == TCardKind::Transaction ? TransactionLinkKind : SpreadsheetLinkKind);
  // The count's query moved no table; the row stays current.
  if (FForm.RecordTabIndex != 0) return;
  std::vector<WideString> lines;
  WideString html;
  if (ReadPreviewTemplate(Path, lines)) {
    TPlixDBTable& row = dm->Table(Kind == TCardKind::Transaction ? "FinanceTrans" : "SpreadSheets");
    html = BuildPreviewCardHtml(lines, [this, Kind, &row](const WideString& Name) {
      // Transaction values arrive escaped, so only spreadsheet values are escaped here. Escaping
      // the former again would show their entities as text and break the contact's line breaks.
      return Kind == TCardKind::Transaction ? FPlaceholders->TransactionFieldHtml(row, Name)
                                            : EscapePreviewValue(FPlaceholders->SpreadsheetField(row, Name));
    });
  } else {
    EmptyCard();
    html = MissingPreviewTemplatePage(UTF8Decode(Path));
  }
  CardHtml = html;
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
  try {
    rvhiFinance->LoadHtml(html);
  } catch (const std::exception&) {
    // The card shows what the importer managed; the cursor comes back below.
  }
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
  // Loaded items have to be laid out by Format before the view can draw them, also after an import
  // that stopped halfway.
  FForm.rveFinanceDet->Format();
}

// Gives the plain, unescaped text, unlike the card, and reads whichever row FinanceTrans is on at
// the time.
WideString TFinanceRecordTabs::FillPreviewFields(const WideString& Name) {
  if (FPlaceholders == nullptr) return u"Unknown Field:" + Name;
  return FPlaceholders->TransactionField(dm->Table("FinanceTrans"), Name);
}

WideString TFinanceRecordTabs::GetSpreadsheetField(const WideString& Name) {
  if (FPlaceholders == nullptr) return u"Unknown Field:" + Name;
  return FPlaceholders->SpreadsheetField(dm->Table("SpreadSheets"), Name);
}

// The placeholder is searched for within Source, so text around it does not matter. The
// transaction is located before its ResourceId is read, and that id then finds the resource whose
// thumbnail is used.
void TFinanceRecordTabs::ImageRequired(const WideString& Source, Integer Width, Integer Height,
                                       std::unique_ptr<TGraphic>& Graphic) {
  if (Source.find(u"|~img=ResourceImage~|") != WideString::npos && dm != nullptr) {
    TPlixDBTable& trans = dm->Table("FinanceTrans");
    TPlixDBTable& resources = dm->Table("Resources");
    if (trans.GetActive() && resources.GetActive() &&
        trans.Locate("id", Variant(dm->DatabaseState.CurrentFinanceTransID), {}) &&
        resources.Locate("id", Variant(trans.GetInteger("ResourceId")), {}))
      Graphic = CardThumbnail(resources);
  }
  // Any failed step above, or a resource that yields no thumbnail, ends in a blank picture made
  // for the requested size.
  if (Graphic) return;
  Graphic = BlankCardPicture(Width, Height);
}
