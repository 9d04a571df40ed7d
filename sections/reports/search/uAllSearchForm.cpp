/*
 * Runs the search window: the constructor builds three tabs (word search, search by field, SQL),
 * and actBeginSearchExecute sends the active tab to its search. Word searches go through
 * TFullTextSearch and fill a rich-text pane; the others open ResultQuery or scan stored bodies and
 * fill a tree whose nodes carry a TSearchResultRow. UpdateActions derives the button states again
 * after a change, and the Loading flag keeps text set by the program from counting as typing.
 * AllSearchForm holds the current window; settings are read in FormCreate and written when closing
 * is asked for.
 */
#include "sections/reports/search/uAllSearchForm.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DBFTProgressForm.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "datamodule/RichViewItemLinks.h"
#include "platform/richview/RichView.h"
#include "engine/components/ZDRDataSet.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Fields.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/win/Kernel.h"
#include "platform/win/WholeFile.h"

// Set by ShowAllSearchForm and DockAllSearchForm when they create the window and cleared by its
// destructor, so a null pointer means that the next request has to build a new one.
TAllSearchForm* AllSearchForm = nullptr;

namespace {

// LoadSettings and SaveSettings both open this group; the value names they use inside it have to
// match as well.
constexpr const char* SettingsKey = "AllSearchForm";

// Rights of the section check boxes, in the order of the boxes' creation.
constexpr Integer RightAdvancedSQL = 21;
constexpr Integer RightExportLists = 14;
constexpr Integer RightPrintLists = 19;

// A height of 0 leaves the panel's own height alone, as for the panels that fill their parent and
// take their size from it.
TplixPanel* NewPanel(TComponent* Owner, TWinControl* Parent, TAlign Align, Integer Height) {
  auto* panel = new TplixPanel(Owner);
  panel->SetParent(Parent);
  panel->SetAlign(Align);
  if (Height > 0) panel->SetHeight(Height);
  panel->SetBevelOuter(bvNone);
  return panel;
}

// R is used as left, top, width and height, not as two corners: Right and Bottom go to SetBounds
// as the size. So {10, 8, 760, 28} is a label 760 wide that reaches to x = 770. The button, check
// box and radio helpers below read R the same way.
TplixLabel* NewLabel(TComponent* Owner, TWinControl* Parent, TRect R, const WideString& Caption) {
  auto* label = new TplixLabel(Owner);
  label->SetParent(Parent);
  label->SetBounds(R.Left, R.Top, R.Right, R.Bottom);
  label->SetCaption(Caption);
  return label;
}

TplixButton* NewButton(TComponent* Owner, TWinControl* Parent, TRect R, const WideString& Caption) {
  auto* button = new TplixButton(Owner);
  button->SetParent(Parent);
  button->SetBounds(R.Left, R.Top, R.Right, R.Bottom);
  button->SetCaption(Caption);
  return button;
}

TplixCheckBox* NewCheck(TComponent* Owner, TWinControl* Parent, TRect R, const WideString& Caption, bool Checked) {
  auto* box = new TplixCheckBox(Owner);
  box->SetParent(Parent);
  box->SetBounds(R.Left, R.Top, R.Right, R.Bottom);
  box->SetCaption(Caption);
  box->SetChecked(Checked);
  return box;
}

TplixRadioButton* NewRadio(TComponent* Owner, TWinControl* Parent, TRect R) {
  auto* radio = new TplixRadioButton(Owner);
  radio->SetParent(Parent);
  radio->SetBounds(R.Left, R.Top, R.Right, R.Bottom);
  return radio;
}

// Text styles of the results pane.
enum : Integer { ftsNormal, ftsTextExtract, ftsSubheading, ftsItemNumber, ftsTitleLink, ftsURL };

// The names stand in the order of the style enum above, because items refer to a style by its
// index: a new style needs its place in both. The lists are cleared first, so the sheet can be set
// up again after theming.
void SetUpResultStyles(TRVStyle& Style) {
  Style.TextStyles.clear();
  const char16_t* names[] = {u"Normal", u"TextExtract", u"Subheading", u"ItemNumber", u"TitleLink", u"URL"};
  for (const char16_t* name : names) {
    TFontInfo font;
    font.StyleName = name;
    font.FontName = u"Segoe UI";
    font.Size = 8;
    font.Unicode = true;
    Style.TextStyles.push_back(font);
  }
  Style.TextStyles[ftsSubheading].Style = {fsItalic};
  Style.TextStyles[ftsTitleLink].Style = {fsBold};
  // Jump makes text of this style a link; where it leads is the tag put on the item after it is
  // added.
  Style.TextStyles[ftsTitleLink].Jump = true;
  Style.TextStyles[ftsURL].Style = {fsUnderline};
  Style.TextStyles[ftsURL].Jump = true;
  Style.ParaStyles.clear();
  TParaInfo plain;
  plain.StyleName = u"Paragraph Style";
  TParaInfo centered;
  centered.StyleName = u"Centered";
  centered.Alignment = rvaCenter;
  Style.ParaStyles = {plain, centered};
}

// The image of a list as a picture of the pane; nullptr without one.
std::unique_ptr<TGraphic> ListImage(TCustomImageList* List, Integer Index) {
  // Callers add no picture on nullptr, so an icon of -1 or an index past the end of the list
  // leaves the entry without an image.
  if (List == nullptr || Index < 0 || Index >= List->Count()) return nullptr;
  auto bitmap = std::make_unique<TBitmap>();
  if (!List->GetBitmap(Index, bitmap.get())) return nullptr;
  return bitmap;
}

// A word counts where it ends the drawn text or one of these follows it.
bool EndsWord(char16_t C) {
  return C == u' ' || C == u'/' || C == u';' || C == u',' || C == u'.' || C == u'\r' || C == u'\n' || C == u'\t';
}

// Carries a result row on a tree node: FillResultTree and SearchBodies hand it over with
// SetNodeRecord, and RowOf gets it back with a cast.
class TResultRecord : public TVTNodeRecord {
public:
  TSearchResultRow Row;
};

AnsiString FileNamePart(const AnsiString& Path) { return std::filesystem::path(Path).filename().string(); }

// Opened as binary, so the bytes reach the UTF-8 decoder without newline translation. Text is left
// as it was when the file cannot be opened.
bool ReadTextFile(const AnsiString& FileName, WideString& Text) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  Text = UTF8Decode(bytes.str());
  return true;
}

void WriteTextFile(const AnsiString& FileName, const WideString& Text) {
  // Through the file layer: a file the program holds (the open database)
  // is refused with the layer's "Cannot create file" error, not written over.
  WriteWholeFile(FileName, UTF8Encode(Text));
}

// A whole number from a cell text; -1 when it is none.
Integer WholeNumber(const WideString& Text) {
  // std::stod reads the number at the start and drops what follows: "42.9 KB" gives 42.9 and then
  // 42. Text that does not start with a number throws and ends as -1.
  const AnsiString s = Trim(WideToAnsi(Text));
  if (s.empty()) return -1;
  try {
    std::size_t used = 0;
    const double value = std::stod(s, &used);
    if (used == 0) return -1;
    // Tested before the cast, because converting a double outside the target's range is undefined
    // in C++.
    if (value < -2147483648.0 || value > 2147483647.0) return -1;
    return static_cast<Integer>(value);
  } catch (const std::exception&) {
    return -1;
  }
}

// Columns of these types get a number as sort key where their text gives one; the others keep -1
// and are compared by their text.
bool IsSortKeyType(Byte Type) {
  switch (Type) {
    case aftInteger:
    case aftAutoInc:
    case aftAutoIncInteger:
    case aftSingle:
    case aftDouble:
    case aftExtended:
    case aftBoolean:
    case aftDate:
    case aftDateTime:
      return true;
    default:
      return false;
  }
}

// The plain text of a stored document body (RichView XML); a body that is not
// XML is searched as its bytes read as text.
WideString StoredBodyPlainText(const AnsiString& Bytes) {
  if (Bytes.empty()) return WideString();
  // Declared before the document that points to it, so that it is destroyed after it. No window is
  // needed to read the body: the XML is loaded into a document in memory.
  TRVStyle style;
  TRVDocument document(&style);
  TRichViewXML xml;
  xml.RichView = &document;
  try {
    xml.LoadFromString(Bytes);
    return document.RVData.GetPlainText();
  } catch (const std::exception&) {
    return UTF8Decode(Bytes);
  }
}

}  // namespace

// Uses the program-wide data module, so dm has to be set before a window is made this way.
TAllSearchForm::TAllSearchForm(TComponent* AOwner) : TAllSearchForm(AOwner, *dm) {}

// Creates the controls in code, connects their events and calls FormCreate at the very end,
// because that step loads settings into controls which must exist by then.
TAllSearchForm::TAllSearchForm(TComponent* AOwner, Tdm& Dm) : TWinMagnetForm(AOwner), FDm(Dm) {
  SetName("AllSearchForm");
  SetCaption(u"Search Vellumix");
  SetPosition(poScreenCenter);
  SetClientWidth(780);
  SetClientHeight(560);

  HlpPanel = NewPanel(this, this, alTop, 40);
  Label1 = NewLabel(this, HlpPanel, {10, 8, 760, 28}, WideString());
  Label1->SetWordWrap(true);
  BusyImage = NewPanel(this, HlpPanel, alBottom, 4);
  BusyImage->SetVisible(false);
  BusyPaint = new TPaintBox(this);
  BusyPaint->SetParent(BusyImage);
  BusyPaint->SetAlign(alClient);
  BusyPaint->OnPaint = [this](TObject*) {
    // Drawn one pixel in from the corner. StartBusy asks for frames two pixels smaller than the
    // strip, which leaves a one-pixel border.
    if (!FBusyFrame.Empty()) FBusyFrame.DrawTo(BusyPaint->Canvas(), 1, 1);
  };

  PanelRecordTabs = NewPanel(this, this, alTop, 26);
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetParent(PanelRecordTabs);
  RecordTabs->SetAlign(alClient);
  // The order of the captions fixes the tab numbers used throughout: 0 is the word search, 1 the
  // search by field, 2 the SQL script.
  for (const char16_t* caption : {u"&Full Search", u"&Search by Field", u"&Advanced (SQL)"})
    RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  RecordTabs->OnClick = [this](TObject* Sender) { RecordTabsChange(Sender); };

  PanelTabControl = NewPanel(this, this, alTop, 36);
  // Stacked from the top in this order.
  HlpPanel->SetTop(0);
  PanelRecordTabs->SetTop(40);
  PanelTabControl->SetTop(66);

  // Tab 0.
  PanelIndexedSearch = NewPanel(this, PanelTabControl, alClient, 0);
  edSearchWords = new TplixEdit(this);
  edSearchWords->SetParent(PanelIndexedSearch);
  edSearchWords->SetBounds(10, 6, 400, 23);
  edSearchWords->OnChange = [this](TObject* Sender) { edSearchWordsChange(Sender); };
  pmFullSearchHistory = new TPopupMenu(this);
  pmFullSearchHistory->OnPopup = [this](TObject* Sender) { tbiFullSearchPopup(Sender); };
  tbiFullSearch = NewButton(this, PanelIndexedSearch, {412, 5, 24, 24}, WideString());
  tbiFullSearch->SetHint(u"Search history");
  tbiFullSearch->SetDropDownArrow(true);
  tbiFullSearch->SetDropDownMenu(pmFullSearchHistory);
  SpTBXItem33 = NewButton(this, PanelIndexedSearch, {440, 5, 90, 24}, u"Search");
  tbiFullSearchOptions = NewButton(this, PanelIndexedSearch, {540, 5, 110, 24}, u"Options");
  tbiFullSearchOptions->SetHint(u"Search Options");
  // Switches between 36 pixels, where just the search line shows, and 180, where the section boxes
  // and the two options below them (down to 166) fit as well.
  tbiFullSearchOptions->OnClick = [this](TObject*) {
    PanelTabControl->SetHeight(PanelTabControl->Height() == 36 ? 180 : 36);
  };
  auto* sections = new TplixGroupBox(this);
  sections->SetParent(PanelIndexedSearch);
  sections->SetBounds(10, 40, 520, 100);
  sections->SetCaption(u" Sections To Search In ");
  // The two arrays run in parallel, so an entry added to one needs its partner at the same place
  // in the other and a higher loop limit. Four boxes go to a row: number 5, Planner, lands in
  // column 1 of row 1, at left 135 and top 44.
  TplixCheckBox** boxes[] = {&cbDocuments, &cbTasks,    &cbContacts, &cbAppointments, &cbJournal,  &cbPlanner,
                             &cbMessages,  &cbBookmarks, &cbNoteboard, &cbResources,  &cbFinance};
  const char16_t* captions[] = {u"Documents", u"Tasks",     u"Contacts",  u"Calendar",  u"Journal", u"Planner",
                                u"Messages",  u"Bookmarks", u"Noteboard", u"Resources", u"Finance"};
  for (int i = 0; i < 11; ++i)
    *boxes[i] = NewCheck(this, sections, {10 + (i % 4) * 125, 20 + (i / 4) * 24, 120, 20}, captions[i], true);
  cbWantInstantResults =
      NewCheck(this, PanelIndexedSearch, {10, 146, 250, 20}, u"Immediate Search While Typing", false);
  cbShowTextExtract =
      NewCheck(this, PanelIndexedSearch, {270, 146, 260, 20}, u"Show Text Extract (if available)", false);

  // Tab 1.
  PanelSimple = NewPanel(this, PanelTabControl, alClient, 0);
  smSearchIn = NewButton(this, PanelSimple, {10, 8, 200, 24}, u"Choose a Section");
  pmSections = new TPopupMenu(this);
  // The item's tag is the section's number. SpTBXItem1Click copies it to the section button, from
  // where the field list and the search take it.
  for (Integer tag : SectionMenuOrder()) {
    auto* item = new TMenuItem(this);
    item->SetCaption(SectionCaptionOf(tag));
    item->SetTag(tag);
    item->SetImageIndex(SectionImageOf(tag));
    item->OnClick = [this](TObject* Sender) { SpTBXItem1Click(Sender); };
    pmSections->Items()->Add(item);
  }
  smSearchIn->SetDropDownMenu(pmSections);
  smSearchIn->SetDropDownArrow(true);
  smSearchIn->OnClick = [this](TObject*) {
    const TPoint at = smSearchIn->ClientToScreen({0, smSearchIn->Height()});
    pmSections->Popup(at.X, at.Y);
  };
  smFieldName = NewButton(this, PanelSimple, {220, 8, 220, 24}, u"Choose a Field");
  SearchFieldList = new TplixListBox(this);
  SearchFieldList->SetParent(PanelSimple);
  SearchFieldList->SetBounds(220, 36, 220, 136);
  SearchFieldList->OnClick = [this](TObject* Sender) { SearchFieldListClick(Sender); };
  rbContains = NewRadio(this, PanelSimple, {460, 10, 310, 20});
  rbStartWith = NewRadio(this, PanelSimple, {460, 34, 310, 20});
  rbEndsWith = NewRadio(this, PanelSimple, {460, 58, 310, 20});
  // The three choices have no captions yet; UpdateMatchCaptions writes them from the current field
  // choices.
  rbContains->SetChecked(true);
  edSearchText = new TplixEdit(this);
  edSearchText->SetParent(PanelSimple);
  edSearchText->SetBounds(460, 90, 300, 23);
  edSearchText->OnChange = [this](TObject* Sender) { edSearchTextChange(Sender); };
  cbCaseSensitive = NewCheck(this, PanelSimple, {460, 122, 200, 20}, u"Case Sensitive", true);
  cbCaseSensitive->OnClick = [this](TObject* Sender) { edSearchTextChange(Sender); };

  // Tab 2.
  PanelAdvanced = NewPanel(this, PanelTabControl, alClient, 0);
  LabelSQL = NewLabel(this, PanelAdvanced, {10, 4, 200, 16}, u"SQL Script");
  SQLText = new TplixMemo(this);
  SQLText->SetParent(PanelAdvanced);
  SQLText->SetBounds(10, 22, 760, 152);
  SQLText->OnChange = [this](TObject* Sender) { SQLTextChange(Sender); };

  // The buttons at the bottom and the status line.
  PanelCmdButtons = NewPanel(this, this, alBottom, 40);
  StatusBarCaption0 = NewLabel(this, PanelCmdButtons, {110, 12, 420, 18}, u"0 Results");
  LuButton11 = NewButton(this, PanelCmdButtons, {10, 8, 90, 26}, u"&Help");
  plixButton2 = NewButton(this, PanelCmdButtons, {560, 8, 110, 26}, u"&Begin Search");
  plixButton2->SetDefault(true);
  plixButton1 = NewButton(this, PanelCmdButtons, {680, 8, 90, 26}, u"&Close");
  plixButton1->SetCancel(true);
  plixButton1->OnClick = [this](TObject*) { Close(); };
  LuButton11->OnClick = [this](TObject*) {
    static const char* topics[] = {"Full Search and Indexing", "Search by Field", "SQL Reference"};
    // Kept within 0 to 2, so that a tab index of -1 still picks a topic instead of reading outside
    // the array.
    const Integer tab = std::clamp<Integer>(RecordTabs->TabIndex(), 0, 2);
    if (FDm.LinkServices != nullptr) FDm.LinkServices->ShowHelpTopic(topics[tab]);
  };

  // Results.
  PanelResults = NewPanel(this, this, alClient, 0);
  PanelResults->SetTop(300);
  SpTBXToolbar1 = NewPanel(this, PanelResults, alTop, 30);
  vst = new TVirtualStringTree(this);
  vst->SetParent(PanelResults);
  vst->SetAlign(alClient);
  vst->Header()->SetVisible(true);
  vst->Header()->SetHeight(20);
  vst->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                          WideString& CellText) { vstGetText(Node, Column, CellText); };
  vst->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                               Integer& Result) { vstCompareNodes(A, B, Column, Result); };
  vst->OnHeaderClick = [this](TVTHeader* Sender, const TVTHeaderHitInfo& Hit) { vstHeaderClick(Sender, Hit); };
  vst->OnDblClick = [this](TObject* Sender) { actLocateRecordExecute(Sender); };
  PanelFullResults = NewPanel(this, this, alClient, 0);
  PanelFullResults->SetVisible(false);
  SetUpResultStyles(rvsft);
  rvft = new TplixRichView(this);
  rvft->SetName("rvft");
  rvft->SetParent(PanelFullResults);
  rvft->SetAlign(alClient);
  rvft->SetStyle(&rvsft);
  // Entries wrap at the pane's width.
  rvft->SetOptions(rvft->Options() + rvoClientTextWidth);
  // Called while text is being drawn: the marks under the searched words are painted then and are
  // not part of the document.
  rvft->OnDrawStyleText = [this](TObject*, const TRVDrawTextInfo& Info) { rvsftDrawStyleText(Info); };
  FPaneLinks = std::make_unique<TRichViewItemLinks>(*rvft);

  SearchTimer = new TTimer(this);
  SearchTimer->SetEnabled(false);
  SearchTimer->SetInterval(1000);
  SearchTimer->OnTimer = [this](TObject* Sender) { SearchTimerTimer(Sender); };

  // Builds an action that runs a member function: the lambda keeps the member pointer and calls it
  // on this form, which also owns the action.
  auto action = [this](const char16_t* Caption, const char16_t* Hint, void (TAllSearchForm::*Execute)(TObject*)) {
    auto* a = new TAction(this);
    a->SetCaption(Caption);
    a->SetHint(Hint);
    a->OnExecute = [this, Execute](TObject* Sender) { (this->*Execute)(Sender); };
    return a;
  };
  // Two actions run the same handler: one for the bottom button, whose caption changes with the
  // tab, and one for the button beside the word box, whose caption stays.
  actBeginSearch = action(u"&Begin Search", u"", &TAllSearchForm::actBeginSearchExecute);
  actBeginFullSearch = action(u"Search", u"Begin search, or use the drop down for search history",
                              &TAllSearchForm::actBeginSearchExecute);
  actClearSearch = action(u"Clear Search", u"", &TAllSearchForm::actClearSearchExecute);
  actOpenSearch = action(u"Open", u"Open a previously saved search", &TAllSearchForm::actOpenSearchExecute);
  actSaveSearch = action(u"Save Search", u"", &TAllSearchForm::actSaveSearchExecute);
  actSaveSearchAs = action(u"Save Search As", u"", &TAllSearchForm::actSaveSearchAsExecute);
  actCopySimpleSQLtoAdv =
      action(u"Insert Simple Search as SQL", u"", &TAllSearchForm::actCopySimpleSQLtoAdvExecute);
  actExportResults = action(u"Export Results to File", u"", &TAllSearchForm::actExportResultsExecute);
  actPrintPreview =
      action(u"Print Preview", u"Print Preview Results List", &TAllSearchForm::actPrintPreviewExecute);
  actPrint = action(u"Print", u"Print Results List", &TAllSearchForm::actPrintExecute);
  actLocateRecord = action(u"Go to Record", u"Locate and Go To Record", &TAllSearchForm::actLocateRecordExecute);
  actAutoFitColumns = action(u"Auto Fit Columns", u"", &TAllSearchForm::actAutoFitColumnsExecute);
  plixButton2->SetAction(actBeginSearch);
  SpTBXItem33->SetAction(actBeginFullSearch);
  // Places the buttons from left to right, two pixels apart: the first stands at 4 and is 84 wide,
  // so the second starts at 90.
  Integer x = 4;
  for (TAction* a : {actClearSearch, actOpenSearch, actSaveSearch, actSaveSearchAs, actCopySimpleSQLtoAdv,
                     actExportResults, actPrintPreview, actPrint, actLocateRecord}) {
    const Integer width = a == actCopySimpleSQLtoAdv ? 170 : a == actExportResults ? 150 : a == actSaveSearchAs ? 104 : 84;
    TplixButton* button = NewButton(this, SpTBXToolbar1, {x, 3, width, 24}, a->Caption());
    button->SetAction(a);
    x += width + 2;
  }

  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  // Closing frees the window instead of hiding it; the destructor then clears AllSearchForm.
  OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
  Loaded();
  FormCreate(this);
}

TAllSearchForm::~TAllSearchForm() {
  // Comes first, so that the drawing thread is gone before the form's own members are taken apart.
  StopBusy();
  // A form made directly by its constructor was not stored there, so the pointer is cleared only
  // if it names this one.
  if (AllSearchForm == this) AllSearchForm = nullptr;
}

bool TAllSearchForm::Connected() const { return FDm.VxOrg().GetConnected(); }

AnsiString TAllSearchForm::LastSQLFileName() const {
  return FDm.Folders().DataFolder + "/Query Scripts/LastSQL.txt";
}

// Runs once, at the end of the constructor. Rights are applied first; then the settings are loaded
// with Loading set, so that filling the text boxes neither starts the search timer nor marks the
// script as changed. RecordTabsChange and UpdateActions come last, because they derive what is
// visible and enabled from the loaded state.
void TAllSearchForm::FormCreate(TObject*) {
  ResultQuery = std::make_unique<TPlixDBQuery>(&FDm.VxOrg());
  FFullSearch = std::make_unique<TFullTextSearch>(FDm);
  rvft->OnJump = [this](TObject*, Integer ItemNo) { FDm.rveHomeJump(FPaneLinks.get(), ItemNo); };
  rvft->OnItemHint = [this](TObject*, TCustomRVData* Data, Integer ItemNo, WideString& HintText) {
    // Item numbers count within one document, so a number from a nested one must not be looked up
    // among the pane's own items.
    if (Data == &rvft->RVData()) FDm.rveHomeItemHint(FPaneLinks.get(), ItemNo, HintText);
  };
  rvft->SetPopupMenu(FDm.pmRV);
  HighlightColors.fill(static_cast<TColor>(0x1FFFFFFF));
  // The colours are in blue-green-red order: 0x0000FF is red and 0xFF0000 blue. The drawing
  // handler cycles through these five and does not reach the rest of the array.
  const TColor first[] = {0x0000FF, 0x008000, 0xFF0000, 0x008080, 0xFF00FF};
  std::copy(std::begin(first), std::end(first), HighlightColors.begin());
  PanelSimple->SetVisible(true);
  PanelAdvanced->SetVisible(false);
  ScriptFileName = "untitled.sql";
  ResetSectionMenu();
  ResetFieldMenu();
  const TSignInState& rights = FDm.SignInState();
  RecordTabs->AdvTabs()->Items(2)->SetVisible(rights.HasRight(RightAdvancedSQL));
  const std::pair<TplixCheckBox*, Integer> boxes[] = {
      {cbAppointments, 1}, {cbContacts, 2}, {cbTasks, 3},    {cbDocuments, 4}, {cbJournal, 5},  {cbPlanner, 6},
      {cbBookmarks, 7},    {cbNoteboard, 8}, {cbMessages, 9}, {cbResources, 12}, {cbFinance, 103}};
  // A missing right disables the box but does not untick it. By its contract MakeFullTextEntry
  // leaves out hits whose right is missing, whatever the tick says.
  for (const auto& [box, right] : boxes) box->SetEnabled(rights.HasRight(right));
  ShowIndexNotice();
  Loading = true;
  LoadSettings();
  // Needed although LoadSettings may have filled the list: it does so just for a stored section,
  // and it returns early when there is no settings group.
  FillFieldList();
  UpdateMatchCaptions();
  Loading = false;
  RecordTabs->SetTabIndex(0);
  RecordTabsChange(RecordTabs);
  UpdateActions();
}

void TAllSearchForm::ApplyThemeColors() {
  HlpPanel->SetColor(ShiftColor(ThemeBtnFace, -16));
  HlpPanel->SetVisible(!FDm.Settings.HideHelperPanels);
  FDm.ApplyThemeToForm(this);
  // Set after ApplyThemeToForm, like the colours of the SQL memo, so that these stand over what
  // the general theming gives.
  PanelRecordTabs->SetColor(ShiftColor(ThemeBtnFace, -32));
  SQLText->SetColor(ThemeWindow);
  SQLText->Font()->SetColor(ThemeWindowText);
  // Gives the pane's styles the theme's colours but also removes what it showed. ShowIndexNotice
  // below puts the notice back while the index is empty; hits of an earlier search are not put
  // back.
  EmptyFullResults();
  rvft->Format();
  ShowIndexNotice();
}

// A window starts on the word tab with its script counted as unchanged, so the SQL text loaded
// from the last session does not by itself raise the question about saving.
void TAllSearchForm::FormShow(TObject*) {
  ApplyThemeColors();
  RecordTabs->SetTabIndex(0);
  RecordTabsChange(RecordTabs);
  Loading = false;
  ScriptModified = false;
}

void TAllSearchForm::ResetSectionMenu() {
  smSearchIn->SetImageIndex(99);
  smSearchIn->SetCaption(u"Choose a Section");
  // -1 stands for nothing chosen; UpdateActions keeps the field search disabled until this tag and
  // the field's are both 0 or more.
  smSearchIn->SetTag(-1);
}

void TAllSearchForm::ResetFieldMenu() {
  smFieldName->SetCaption(u"Choose a Field");
  smFieldName->SetImageIndex(99);
  smFieldName->SetTag(-1);
}

// Tab 0 has its own results pane, while tabs 1 and 2 share the tree, so the rows of a field search
// stay in view after a switch to SQL. Code that sets the tab index calls this itself right
// afterwards.
void TAllSearchForm::RecordTabsChange(TObject*) {
  const Integer tab = RecordTabs->TabIndex();
  PanelIndexedSearch->SetVisible(tab == 0);
  PanelSimple->SetVisible(tab == 1);
  PanelAdvanced->SetVisible(tab == 2);
  PanelFullResults->SetVisible(tab == 0);
  PanelResults->SetVisible(tab != 0);
  if (tab == 0) {
    Label1->SetCaption(u"Use Full Search for searching the whole database for words. Enter the words you want to "
                       u"search for.");
    PanelTabControl->SetHeight(36);
    // A window that is not showing yet cannot take the focus, and FormCreate calls this before the
    // first show; hence the test.
    if (edSearchWords->CanFocus()) edSearchWords->SetFocus();
  } else if (tab == 1) {
    Label1->SetCaption(u"Use Field Search for searching in a specific field and section. Choose Section, Field and "
                       u"enter the text to search for.");
    PanelTabControl->SetHeight(180);
    if (edSearchText->CanFocus()) edSearchText->SetFocus();
  } else {
    Label1->SetCaption(u"Use Advanced SQL for entering and performing SQL statements.SQL syntax can be found in the "
                       u"help section of Vellumix.");
    PanelTabControl->SetHeight(180);
    if (SQLText->CanFocus()) SQLText->SetFocus();
  }
  actBeginSearch->SetCaption(tab == 2 ? u"&Run Query" : u"&Begin Search");
  UpdateActions();
}

// Derives the actions' states anew from the connection, the tab, the rights, the chosen field and
// the tree. A handler that changes one of these has to call it afterwards.
void TAllSearchForm::UpdateActions() {
  const bool connected = Connected();
  const Integer tab = RecordTabs->TabIndex();
  const TSignInState& rights = FDm.SignInState();
  const bool sql = rights.HasRight(RightAdvancedSQL);
  const bool chosen = smSearchIn->Tag() >= 0 && smFieldName->Tag() >= 0;
  const bool rows = vst->RootNodeCount() > 0;
  bool begin = false;
  // Tab 0 needs some text, tab 1 a section and a field (the search text may be empty), tab 2 just
  // the connection.
  if (connected) begin = tab == 0 ? !edSearchWords->Text().empty() : tab == 1 ? chosen : true;
  actBeginSearch->SetEnabled(begin);
  actBeginFullSearch->SetEnabled(begin);
  actOpenSearch->SetVisible(sql);
  actOpenSearch->SetEnabled(sql);
  actSaveSearch->SetVisible(sql);
  actSaveSearch->SetEnabled(tab == 2 && ScriptModified && sql);
  actSaveSearchAs->SetVisible(sql);
  actSaveSearchAs->SetEnabled(tab == 2 && sql);
  // The command ends on the SQL tab, so it is offered only to users who have the right to that
  // tab.
  const bool copy = connected && tab == 1 && chosen && sql;
  actCopySimpleSQLtoAdv->SetEnabled(copy);
  actCopySimpleSQLtoAdv->SetVisible(copy);
  actExportResults->SetVisible(rights.HasRight(RightExportLists));
  actExportResults->SetEnabled(rows);
  actPrintPreview->SetVisible(rights.HasRight(RightPrintLists));
  actPrintPreview->SetEnabled(rows);
  actPrint->SetVisible(rights.HasRight(RightPrintLists));
  actPrint->SetEnabled(rows);
  actLocateRecord->SetEnabled(vst->FocusedNode() != nullptr && connected);
  actAutoFitColumns->SetChecked(AutoFit);
}

// Takes one snapshot of the field tab. The match captions, the SQL text and the choice of a body
// search are worked out from it, so they rest on the same values. With neither of the other two
// buttons ticked the match is "contains".
TFieldSearch TAllSearchForm::FieldChoices() const {
  TFieldSearch choices;
  choices.SectionTag = static_cast<Integer>(smSearchIn->Tag());
  choices.FieldCaption = smFieldName->Caption();
  choices.FieldTag = static_cast<Integer>(smFieldName->Tag());
  choices.Match = rbStartWith->Checked() ? fmStartsWith : rbEndsWith->Checked() ? fmEndsWith : fmContains;
  choices.CaseSensitive = cbCaseSensitive->Checked();
  choices.Text = edSearchText->Text();
  return choices;
}

void TAllSearchForm::SpTBXItem1Click(TObject* Sender) {
  if (!Connected()) return;
  const auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item == nullptr) return;
  smSearchIn->SetImageIndex(item->ImageIndex());
  smSearchIn->SetCaption(item->Caption());
  smSearchIn->SetTag(item->Tag());
  // The field button's tag is the section its field came from, not a number of the field. A field
  // of another section is dropped; choosing the same section again keeps it.
  if (smFieldName->Tag() != item->Tag()) ResetFieldMenu();
  FillFieldList();
  UpdateMatchCaptions();
  UpdateActions();
}

void TAllSearchForm::SearchFieldListClick(TObject*) {
  const Integer index = SearchFieldList->ItemIndex();
  // A click that hits no entry gives an index of -1, which takes the choice back.
  if (index >= 0 && index < SearchFieldList->Items()->Count()) {
    smFieldName->SetCaption(SearchFieldList->Items()->Get(index));
    smFieldName->SetImageIndex(smSearchIn->ImageIndex());
    smFieldName->SetTag(smSearchIn->Tag());
  } else {
    ResetFieldMenu();
  }
  UpdateMatchCaptions();
  UpdateActions();
}

void TAllSearchForm::edSearchTextChange(TObject*) { UpdateMatchCaptions(); }

void TAllSearchForm::SQLTextChange(TObject*) {
  // Text put in by the program, or while another tab is active, is not the user's edit and must
  // not lead to the question about saving.
  if (!Loading && RecordTabs->TabIndex() == 2) ScriptModified = true;
  UpdateActions();
}

void TAllSearchForm::FillFieldList() {
  // Returns before the list is cleared, so without a connection, or with a back end other than the
  // embedded one, the fields offered before stay.
  if (!Connected() || FDm.VxOrg().BackEnd() != pdbEmbedded) return;
  SearchFieldList->Items()->Clear();
  const Integer tag = static_cast<Integer>(smSearchIn->Tag());
  const AnsiString offered = OfferedTableOf(tag);
  TZDRAdvFieldDefs none;
  // An empty set of definitions stands in when no section is chosen or its table is closed, so
  // that the list can be built the same way in these cases.
  const TZDRAdvFieldDefs* defs = &none;
  if (tag >= 0 && tag <= 10) {
    TPlixDBTable& table = FDm.Table(offered);
    if (table.GetActive() && table.EngineTable() != nullptr) defs = &table.EngineTable()->AdvFieldDefs();
  }
  for (const WideString& name : FieldListFromDefs(tag, *defs)) SearchFieldList->Items()->Add(name);
}

void TAllSearchForm::UpdateMatchCaptions() {
  const TFieldSearch choices = FieldChoices();
  const std::vector<WideString> captions = choices.MatchCaptions();
  rbContains->SetCaption(captions[0]);
  rbStartWith->SetCaption(captions[1]);
  rbEndsWith->SetCaption(captions[2]);
  // SearchBodies looks for the text anywhere in the body, so the three ways of matching have no
  // meaning there and are disabled.
  const bool body = choices.IsBodySearch();
  rbContains->SetEnabled(!body);
  rbStartWith->SetEnabled(!body);
  rbEndsWith->SetEnabled(!body);
}

// ---- settings ----------------------------------------------------------------

void TAllSearchForm::LoadSettings() {
  WideString last;
  // Read before the settings group is opened, so the last SQL text comes back even when there are
  // no settings yet.
  if (ReadTextFile(LastSQLFileName(), last)) SQLText->SetText(last);
  TplixRegistry store(FDm.Folders().SettingsFileName());
  // Opened without creating it: where the group does not exist, the constructor's defaults stay.
  if (!store.OpenKey(SettingsKey, false)) return;
  auto readBool = [&store](const char* Name, bool& Value) {
    if (store.ValueExists(Name)) Value = store.ReadBool(Name);
  };
  if (store.ValueExists("Maximized") && store.ReadBool("Maximized")) SetWindowState(wsMaximized);
  readBool("AutoFitColumns", AutoFit);
  // A section or field taken from the file must be one the menus offer: the
  // field's caption becomes SQL text.
  Integer sectionTag = -1, fieldTag = -1;
  if (store.ValueExists("smSearchIn.tag")) sectionTag = store.ReadInteger("smSearchIn.tag");
  if (store.ValueExists("smFieldName.tag")) fieldTag = store.ReadInteger("smFieldName.tag");
  const WideString fieldCaption =
      store.ValueExists("smFieldName.caption") ? AnsiToWide(store.ReadString("smFieldName.caption")) : WideString();
  if (sectionTag >= 0 && sectionTag <= 10) {
    // Only the number is taken from the file; the caption and the image are looked up from it.
    smSearchIn->SetTag(sectionTag);
    smSearchIn->SetCaption(SectionCaptionOf(sectionTag));
    smSearchIn->SetImageIndex(SectionImageOf(sectionTag));
    FillFieldList();
    // FillFieldList has just run for this section. The stored field is accepted if the list offers
    // it and it was stored for the same section; otherwise no field is chosen.
    const bool listed = SearchFieldList->Items()->IndexOf(fieldCaption) >= 0;
    if (fieldTag == sectionTag && listed) {
      smFieldName->SetTag(fieldTag);
      smFieldName->SetCaption(fieldCaption);
      smFieldName->SetImageIndex(SectionImageOf(sectionTag));
    }
  }
  if (store.ValueExists("edSearchText.text")) edSearchText->SetText(AnsiToWide(store.ReadString("edSearchText.text")));
  if (store.ValueExists("edSearchWords.text"))
    edSearchWords->SetText(AnsiToWide(store.ReadString("edSearchWords.text")));
  const std::pair<const char*, TplixCheckBox*> boxes[] = {
      {"cbFinance", cbFinance},     {"cbResources", cbResources}, {"cbNoteboard", cbNoteboard},
      {"cbBookmarks", cbBookmarks}, {"cbMessages", cbMessages},   {"cbPlanner", cbPlanner},
      {"cbJournal", cbJournal},     {"cbContacts", cbContacts},   {"cbTasks", cbTasks},
      {"cbDocuments", cbDocuments}, {"cbAppointments", cbAppointments}, {"SearchWhileTyping", cbWantInstantResults},
      {"ShowTextExtract", cbShowTextExtract}};
  for (const auto& [name, box] : boxes)
    if (store.ValueExists(name)) box->SetChecked(store.ReadBool(name));
  // Read from the oldest to the newest, each put on top.
  MRUFullSearch.clear();
  const Integer count = store.ValueExists("MRUFullSearch.Count") ? store.ReadInteger("MRUFullSearch.Count") : 0;
  // With a count of 3 this reads entries 2, 1 and 0, so that 0, the newest, ends on top. A
  // repeated text moves up instead of standing twice, and a larger count is cut to 10.
  for (Integer i = std::min(count, TFullTextSearch::HistoryLength) - 1; i >= 0; --i) {
    const AnsiString name = "MRUFullSearch" + IntToStr(i);
    const AnsiString text = store.ValueExists(name) ? Trim(store.ReadString(name)) : AnsiString();
    if (text.empty()) continue;
    MRUFullSearch.erase(std::remove(MRUFullSearch.begin(), MRUFullSearch.end(), text), MRUFullSearch.end());
    MRUFullSearch.insert(MRUFullSearch.begin(), text);
  }
  store.CloseKey();
}

void TAllSearchForm::SaveSettings() {
  // The SQL text goes to its own file. A failure there is caught, so that the settings below are
  // still written.
  try {
    std::filesystem::create_directories(std::filesystem::path(LastSQLFileName()).parent_path());
    WriteTextFile(LastSQLFileName(), SQLText->Text());
  } catch (const std::exception&) {
    // The last SQL text is a convenience; closing goes on without it.
  }
  TplixRegistry store(FDm.Folders().SettingsFileName());
  if (!store.OpenKey(SettingsKey, true)) return;
  const bool maximized = WindowState() == wsMaximized;
  store.WriteBool("Maximized", maximized);
  if (!maximized) {
    store.WriteInteger("Top", Top());
    store.WriteInteger("Left", Left());
    store.WriteInteger("Width", Width());
    store.WriteInteger("Height", Height());
  }
  store.WriteBool("AutoFitColumns", AutoFit);
  store.WriteInteger("smSearchIn.ImageIndex", smSearchIn->ImageIndex());
  store.WriteInteger("smSearchIn.tag", static_cast<Integer>(smSearchIn->Tag()));
  store.WriteString("smSearchIn.caption", WideToAnsi(smSearchIn->Caption()));
  store.WriteInteger("smFieldName.ImageIndex", smFieldName->ImageIndex());
  store.WriteInteger("smFieldName.tag", static_cast<Integer>(smFieldName->Tag()));
  store.WriteString("smFieldName.caption", WideToAnsi(smFieldName->Caption()));
  store.WriteString("edSearchText.text", WideToAnsi(edSearchText->Text()));
  store.WriteString("edSearchWords.text", WideToAnsi(edSearchWords->Text()));
  // The same names and boxes stand in LoadSettings; a box added to one list has to be added to the
  // other, or its state is lost between sessions.
  const std::pair<const char*, TplixCheckBox*> boxes[] = {
      {"cbFinance", cbFinance},     {"cbResources", cbResources}, {"cbNoteboard", cbNoteboard},
      {"cbBookmarks", cbBookmarks}, {"cbMessages", cbMessages},   {"cbPlanner", cbPlanner},
      {"cbJournal", cbJournal},     {"cbContacts", cbContacts},   {"cbTasks", cbTasks},
      {"cbDocuments", cbDocuments}, {"cbAppointments", cbAppointments}, {"SearchWhileTyping", cbWantInstantResults},
      {"ShowTextExtract", cbShowTextExtract}};
  for (const auto& [name, box] : boxes) store.WriteBool(name, box->Checked());
  Integer written = 0;
  for (const AnsiString& text : MRUFullSearch) {
    // Entries are numbered as they are written, not by their place in the list, so a skipped empty
    // text leaves no gap and the count fits.
    if (text.empty()) continue;
    store.WriteString("MRUFullSearch" + IntToStr(written), text);
    ++written;
  }
  store.WriteInteger("MRUFullSearch.Count", written);
  store.CloseKey();
  try {
    store.Close();
  } catch (const std::exception&) {
    // Settings that cannot be written are not worth keeping the window for.
  }
}

void TAllSearchForm::FormCloseQuery(TObject*, bool& CanClose) {
  // Done before the question about the script, so the settings are written even when the user then
  // cancels closing.
  SaveSettings();
  CanClose = AskToSaveScript();
}

// ---- the busy strip ----------------------------------------------------------

void TAllSearchForm::StartBusy() {
  BusyImage->SetVisible(true);
  FBusyFramesShown = 0;
  // Emptied so that the strip paints nothing until the new thread delivers its first frame.
  FBusyFrame.SetSize(0, 0);
  const TRect r = BusyImage->ClientRect();
  // A strip 4 pixels high gives frames 2 pixels high; std::max keeps the size from falling below
  // zero on a tiny strip.
  FBusy = std::make_unique<TAnimationThread>(std::max<Integer>(0, r.Width() - 2), std::max<Integer>(0, r.Height() - 2),
                                             BusyImage->Color(), ThemeHyperlink, ThemeBtnFace, 25);
  FBusy->Start();
}

void TAllSearchForm::BusyStep() {
  // The thread draws only into its own image; the strip shows it from here,
  // the thread that may paint windows.
  if (FBusy && FBusy->TakeFrame(FBusyFrame)) {
    ++FBusyFramesShown;
    // Repaint draws at once. The loops that call this once a row do not go back to the message
    // queue in between, so a paint request left waiting would not show.
    BusyPaint->Repaint();
  }
}

// Does nothing when no animation runs, so the end of a search and the destructor can both call it.
void TAllSearchForm::StopBusy() {
  if (!FBusy) return;
  FBusy.reset();
  FBusyFrame.SetSize(0, 0);
  BusyImage->SetVisible(false);
}

// ---- searching ---------------------------------------------------------------

void TAllSearchForm::actBeginSearchExecute(TObject*) {
  // The buttons are disabled without a connection, but a search can also come from the timer or
  // from ResearchInAllSearchForm, so the test is repeated here.
  if (!Connected()) {
    if (FDm.Dialogs != nullptr)
      FDm.Dialogs->ShowMessage(TDataModuleMessage::Error,
                               u"In order to perform a search or query, you need to have a database open. Use the "
                               u"Main Menu and Open an existing database.");
    return;
  }
  StartBusy();
  // Its destructor runs on every way out from here, an early return or an exception included, and
  // puts back the strip, the cursor and the action states.
  struct TBusyEnd {
    TAllSearchForm* Form;
    ~TBusyEnd() {
      Form->StopBusy();
      Screen->SetCursor(crDefault);
      Form->UpdateActions();
    }
  } busyEnd{this};
  const Integer tab = RecordTabs->TabIndex();
  if (tab == 0) {
    FullTextSearch();
    return;
  }
  // Closed before a new statement is set. A command or a body search leaves it closed, as neither
  // uses this query.
  ResultQuery->Close();
  Repaint();
  const TFieldSearch choices = FieldChoices();
  const WideString text = tab == 2 ? SQLText->Text() : choices.BuildFieldSearchSQL();
  // A statement without a result cannot be opened as one, so it is executed on a query of its own.
  // The status line tells how it went, and the tree keeps its rows.
  if (tab == 2 && !IsQueryStatement(text)) {
    Screen->SetCursor(crHourGlass);
    const Cardinal start = GetTickCount();
    TPlixDBQuery command(&FDm.VxOrg());
    try {
      command.GetSQL().SetText(text);
      command.ExecSQL();
      // The subtraction is unsigned, so a run during which the tick counter wraps still gives the
      // right time: from 4294967290 to 10 is 16 milliseconds.
      const double seconds = (GetTickCount() - start) / 1000.0;
      StatusBarCaption0->SetCaption(u"Query has finished. " + AnsiToWide(Format("(%f seconds)", {seconds})));
    } catch (const std::exception& e) {
      StatusBarCaption0->SetCaption(u"Error executing SQL: " + AnsiToWide(e.what()));
    }
    return;
  }
  if (tab == 1 && choices.IsBodySearch()) {
    SearchBodies(choices.FieldTag);
    return;
  }
  ResultQuery->GetSQL().SetText(text);
  // Kept because FillResultTree resets the sort column. The order is applied again below if the
  // new result has that column; column 0, the row number, is not sorted by.
  const TColumnIndex sortColumn = vst->Header()->SortColumn();
  Screen->SetCursor(crHourGlass);
  const Cardinal start = GetTickCount();
  bool failed = false;
  try {
    ResultQuery->Open();
  } catch (const std::exception& e) {
    failed = true;
    if (tab == 2) StatusBarCaption0->SetCaption(u"Error in SQL: " + AnsiToWide(e.what()));
  }
  const double seconds = (GetTickCount() - start) / 1000.0;
  if (!failed)
    StatusBarCaption0->SetCaption(u"Found: " + AnsiToWide(IntToStr(ResultQuery->GetRecordCount())) + u" matching records in " +
                                  AnsiToWide(Format("%f seconds", {seconds})));
  FillResultTree();
  if (sortColumn >= 1 && sortColumn < vst->Header()->Columns()->Count()) {
    vst->Header()->SetSortColumn(sortColumn);
    vst->SortTree(sortColumn, vst->Header()->SortDirection());
  }
}

// Column 0 holds the row number, so result column j stands at tree column j + 1, the same shift as
// in a row's Texts and SortKeys. Names past MaxResultColumns get no column, and the rows are
// filled up to the same limit.
void TAllSearchForm::BuildColumns(const std::vector<WideString>& Names) {
  TVirtualTreeColumns* columns = vst->Header()->Columns();
  columns->Clear();
  TVirtualTreeColumn* num = columns->Add();
  num->SetText(u"Num");
  num->SetColor(ThemeBtnFace);
  num->SetMinWidth(25);
  num->SetMaxWidth(500);
  num->SetWidth(50);
  for (std::size_t i = 0; i < Names.size() && i < static_cast<std::size_t>(MaxResultColumns); ++i) {
    TVirtualTreeColumn* column = columns->Add();
    column->SetText(Names[i]);
    column->SetHint(Names[i]);
    column->SetMinWidth(25);
    column->SetMaxWidth(500);
    column->SetWidth(100);
    column->SetTag(0);
  }
}

// Goes through the whole tree once for each column after Num. The heading counts as a text too, so
// a column of short values stays wide enough for its title. A widest text of 10 characters gives
// 10 * 7 + 12 = 82 pixels.
void TAllSearchForm::FitColumns() {
  TVirtualTreeColumns* columns = vst->Header()->Columns();
  for (Integer c = 1; c < columns->Count(); ++c) {
    // About 7 pixels a character of the widest text, within the column's
    // bounds.
    std::size_t widest = columns->Items(c)->Text().size();
    for (TVirtualNode* node = vst->GetFirst(); node != nullptr; node = vst->GetNext(node))
      if (const TSearchResultRow* row = RowOf(node)) widest = std::max(widest, row->Texts[c].size());
    columns->Items(c)->SetWidth(static_cast<Integer>(widest) * 7 + 12);
  }
}

// Copies the open result into the tree's own records; drawing and sorting work on these copies and
// not on the query. A query that is not open gives no fields and no rows, which leaves an empty
// tree with just the Num column.
void TAllSearchForm::FillResultTree() {
  vst->BeginUpdate();
  vst->Clear();
  vst->Header()->SetSortColumn(NoColumn);
  std::vector<WideString> names;
  const Integer fieldCount = ResultQuery->GetActive() ? ResultQuery->GetFieldCount() : 0;
  for (Integer i = 0; i < fieldCount; ++i) names.push_back(AnsiToWide(ResultQuery->GetFieldName(i)));
  BuildColumns(names);
  const Integer shown = std::min<Integer>(fieldCount, MaxResultColumns);
  TZDRAdvFieldDefs* defs = ResultQuery->GetFieldDefs();
  if (ResultQuery->GetActive()) {
    ResultQuery->First();
    while (!ResultQuery->GetEof()) {
      auto record = std::make_unique<TResultRecord>();
      TSearchResultRow& row = record->Row;
      // Stays -1 when none of the shown columns is named exactly "id"; actLocateRecordExecute then
      // refuses to open the row.
      row.RecordId = -1;
      row.Filled = 1;
      row.SortKeys.fill(-1);
      for (Integer j = 0; j < shown; ++j) {
        const WideString value = names[static_cast<std::size_t>(j)] == u"Notes" ? ResultQuery->GetWideMemo("Notes")
                                                                                 : ResultQuery->GetFieldText(j);
        // Values may hold markup, so the cell gets the plain text. The record id and the sort keys
        // below are read from that text as well.
        row.Texts[static_cast<std::size_t>(j) + 1] = HTMLToPlainText(value);
        if (names[static_cast<std::size_t>(j)] == u"id") row.RecordId = WholeNumber(row.Texts[j + 1]);
        if (defs != nullptr && j < defs->GetCount() && IsSortKeyType(defs->ItemToRead(j).FieldType))
          row.SortKeys[static_cast<std::size_t>(j) + 1] = WholeNumber(row.Texts[j + 1]);
      }
      TVirtualNode* node = vst->AddChild(nullptr);
      vst->SetNodeRecord(node, std::move(record));
      BusyStep();
      ResultQuery->Next();
    }
  }
  if (AutoFit) FitColumns();
  vst->EndUpdate();
  vst->SetHeight(vst->Height() + 1);
}

// Section 7 is mail and 4 is documents; other tags are read as the journal. Each row's body is
// turned into text and tested here, and a match is copied into the tree in the layout
// FillResultTree uses.
void TAllSearchForm::SearchBodies(Integer SectionTag) {
  // The bodies are read in full and searched as their plain text.
  AnsiString sql;
  // The columns to show, in tree order. The body has a name of its own and is not among them, so
  // it is searched but not listed.
  std::vector<AnsiString> columns;
  AnsiString body;
  if (SectionTag == 7) {
    sql = "SELECT EmailList.SentFrom,EmailList.SentTo,EmailList.Subject,EmailList.CC,EmailList.BCC,"
          "EmailList.EmailSentDate,EmailList.EmailSize,EmailList.id,EmailBody.Body FROM EmailList, EmailBody WHERE "
          "(EmailList.BodyId=EmailBody.id); ";
    columns = {"SentFrom", "SentTo", "Subject", "CC", "BCC", "EmailSentDate", "EmailSize", "id"};
    body = "Body";
  } else {
    // Documents and journal entries share the Folders table; the property table, its key and the
    // FolderType (202 or 102) tell them apart.
    const char* props = SectionTag == 4 ? "NoteProperties" : "DiaryProperties";
    const char* key = SectionTag == 4 ? "NoteId" : "DiaryId";
    sql = AnsiString("SELECT Folders.Name, Folders.Author, Folders.CreationDate, Folders.Notes, Folders.id, ") +
          props + ".DocumentBody FROM Folders, " + props + " WHERE (Folders.id=" + props + "." + key +
          ") and (FolderType=" + (SectionTag == 4 ? "202" : "102") + "); ";
    columns = {"Name", "Author", "CreationDate", "Notes", "id"};
    body = "DocumentBody";
  }
  // Needle and body are both upper-cased, so the case box has no effect on a body search. An empty
  // search text is found at the start of any body and lists each row.
  const WideString needle = WideUpperCase(edSearchText->Text());
  Screen->SetCursor(crHourGlass);
  TPlixDBQuery query(&FDm.VxOrg());
  query.SetDatabaseName(FDm.VxOrg().DatabaseName());
  query.GetSQL().SetText(AnsiToWide(sql));
  query.Open();
  vst->BeginUpdate();
  vst->Clear();
  vst->Header()->SetSortColumn(NoColumn);
  std::vector<WideString> names;
  for (const AnsiString& c : columns) names.push_back(AnsiToWide(c));
  BuildColumns(names);
  Integer count = 0;
  while (!query.GetEof()) {
    WideString plain;
    try {
      std::unique_ptr<TStream> stream = query.CreateBlobStream(body, TPlixDBQuery::bsRead);
      AnsiString bytes;
      if (stream) {
        bytes.resize(static_cast<std::size_t>(stream->Size()));
        if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
      }
      // Mail bodies are taken as text as they stand; the others are stored documents and go
      // through the XML reader.
      plain = SectionTag == 7 ? AnsiToWide(bytes) : StoredBodyPlainText(bytes);
    } catch (const std::exception&) {
      // A body that cannot be read counts as empty: not found.
      plain.clear();
    }
    if (WideUpperCase(plain).find(needle) != WideString::npos) {
      auto record = std::make_unique<TResultRecord>();
      TSearchResultRow& row = record->Row;
      row.RecordId = query.GetInteger("id");
      row.Filled = 1;
      row.SortKeys.fill(-1);
      for (std::size_t j = 0; j < columns.size(); ++j) row.Texts[j + 1] = query.GetWideString(columns[j]);
      // EmailSize is columns[6] and so tree column 7. With numbers as keys 900 comes before 1000,
      // which a comparison of texts would turn round.
      if (SectionTag == 7) row.SortKeys[7] = query.GetInteger("EmailSize");
      // Whole days order the dates.
      const std::size_t dateColumn = SectionTag == 7 ? 6 : 3;
      // The place in columns is one less than the tree column: mail has EmailSentDate at 6
      // (columns[5]), the others CreationDate at 3 (columns[2]).
      const TDateTime date = query.GetDateTime(columns[dateColumn - 1]);
      // The cast drops the time of day: 45000.75 becomes 45000. A date of 0 or less gets no key.
      row.SortKeys[dateColumn] = date > 0 ? static_cast<Integer>(date) : -1;
      vst->SetNodeRecord(vst->AddChild(nullptr), std::move(record));
      ++count;
    }
    BusyStep();
    query.Next();
  }
  // The statements above ask for no order, so the rows are sorted by their first column before
  // they are shown.
  vst->Header()->SetSortColumn(1);
  vst->SortTree(1, vst->Header()->SortDirection());
  if (AutoFit) FitColumns();
  vst->EndUpdate();
  vst->SetHeight(vst->Height() + 1);
  StatusBarCaption0->SetCaption(u"Found: " + AnsiToWide(IntToStr(count)) + u" matching records");
}

// Gives nullptr for no node and for a node without a record of this type; callers test the result
// before using it.
TSearchResultRow* TAllSearchForm::RowOf(TVirtualNode* Node) const {
  auto* record = Node != nullptr ? dynamic_cast<TResultRecord*>(vst->NodeRecord(Node)) : nullptr;
  return record != nullptr ? &record->Row : nullptr;
}

void TAllSearchForm::vstGetText(TVirtualNode* Node, Integer Column, WideString& CellText) {
  CellText.clear();
  if (Column == 0) {
    // Worked out from the node's position and not stored, so the numbers run from 1 at the top in
    // whatever way the tree is sorted.
    CellText = AnsiToWide(IntToStr(static_cast<Integer>(Node->Index()) + 1));
    return;
  }
  const TSearchResultRow* row = RowOf(Node);
  if (row != nullptr && Column >= 1 && Column <= MaxResultColumns) CellText = row->Texts[static_cast<std::size_t>(Column)];
}

void TAllSearchForm::vstCompareNodes(TVirtualNode* Node1, TVirtualNode* Node2, Integer Column, Integer& Result) {
  const TSearchResultRow* a = RowOf(Node1);
  const TSearchResultRow* b = RowOf(Node2);
  Result = 0;
  if (a == nullptr || b == nullptr || Column < 1 || Column > MaxResultColumns) return;
  const auto k = static_cast<std::size_t>(Column);
  // A key below 0 stands for a cell without a usable number, so the texts decide. Their result is
  // brought to -1, 0 or 1.
  if (a->SortKeys[k] < 0) {
    Result = AnsiCompareText(WideToAnsi(a->Texts[k]), WideToAnsi(b->Texts[k]));
    Result = Result < 0 ? -1 : Result > 0 ? 1 : 0;
  } else {
    // Compared and not subtracted, because the difference of two Integers can overflow.
    Result = a->SortKeys[k] < b->SortKeys[k] ? -1 : a->SortKeys[k] > b->SortKeys[k] ? 1 : 0;
  }
}

void TAllSearchForm::vstHeaderClick(TVTHeader*, const TVTHeaderHitInfo& HitInfo) {
  if (HitInfo.Button != mbLeft) return;
  TVTHeader* header = vst->Header();
  // A click on Num takes the sort mark away without sorting again, so the rows stay where they
  // stand.
  if (HitInfo.Column == 0) {
    header->SetSortColumn(NoColumn);
    return;
  }
  if (HitInfo.Column < 1) return;
  // Has to come before SetSortColumn, which makes the clicked column the current one. Here a
  // second click on the same column is still told from a first one, which keeps the direction.
  if (header->SortColumn() == HitInfo.Column)
    header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
  header->SetSortColumn(HitInfo.Column);
  vst->SortTree(HitInfo.Column, header->SortDirection());
}

// ---- opening a row -------------------------------------------------------------

AnsiString TAllSearchForm::GetRecordURL(Integer Code, Integer RecordId) const {
  return FullTextRecordURL(FDm, Code, RecordId);
}

void TAllSearchForm::actLocateRecordExecute(TObject*) {
  TVirtualNode* node = vst->FocusedNode();
  const TSearchResultRow* row = RowOf(node);
  if (row == nullptr || !Connected() || row->Filled == 0 || row->RecordId < 0) return;
  // A row knows its id but not what kind of record it is; the section menu supplies the owner code
  // from which the URL is built.
  const Integer code = OwnerCodeOfSection(static_cast<Integer>(smSearchIn->Tag()));
  FDm.ExecuteLinkURL(GetRecordURL(code, row->RecordId), 0);
  const TFieldSearch choices = FieldChoices();
  // A body search goes on in the opened section, with the same text.
  if (!choices.IsBodySearch() || FDm.LinkServices == nullptr) return;
  // The field's tag is its section, with the same numbers as in SearchBodies: 4 for documents, 2
  // for the journal, 7 for mail.
  if (choices.FieldTag == 4) FDm.LinkServices->RunDocumentQuickSearch(edSearchText->Text());
  if (choices.FieldTag == 2) FDm.LinkServices->RunJournalQuickSearch(edSearchText->Text());
  if (choices.FieldTag == 7) FDm.LinkServices->RunMailQuickSearch(edSearchText->Text());
}

// ---- the other commands ------------------------------------------------------

void TAllSearchForm::actCopySimpleSQLtoAdvExecute(TObject*) {
  RecordTabs->SetTabIndex(2);
  RecordTabsChange(RecordTabs);
  SQLText->SetText(BuildFieldSearchSQL());
  // Marked by hand, so that a script made from the field choices can be saved and is asked about
  // on closing, as if it had been typed.
  ScriptModified = true;
  UpdateActions();
}

void TAllSearchForm::actExportResultsExecute(TObject*) { FDm.ExportTreeAsCSV(vst, WideString(), 1); }
// The last argument tells the preview (0) from printing (1).
void TAllSearchForm::actPrintPreviewExecute(TObject*) { FDm.PrintTreeView(vst, 0); }
void TAllSearchForm::actPrintExecute(TObject*) { FDm.PrintTreeView(vst, 1); }

void TAllSearchForm::actAutoFitColumnsExecute(TObject*) {
  AutoFit = !AutoFit;
  // Switching on fits the rows now shown; switching off leaves the widths as they are until the
  // next result builds its columns.
  if (AutoFit) FitColumns();
  UpdateActions();
}

// True lets the caller go on and replace or drop the script. The question comes up on the SQL tab
// with a changed script; otherwise the answer is true at once. Without a dialog service the answer
// counts as the third button, Cancel.
bool TAllSearchForm::AskToSaveScript() {
  if (RecordTabs->TabIndex() != 2 || !ScriptModified) return true;
  const Integer answer =
      FDm.Dialogs != nullptr
          ? FDm.Dialogs->Ask(TDataModuleMessage::Confirmation,
                             u"Do you want to save changes to: " + AnsiToWide(FileNamePart(ScriptFileName)),
                             {u"&Save", u"Do &Not Save", u"&Cancel"})
          : mrThirdButton;
  if (answer == mrFirstButton) {
    actSaveSearchExecute(nullptr);
    return true;
  }
  return answer == mrSecondButton;
}

void TAllSearchForm::actClearSearchExecute(TObject*) {
  const Integer tab = RecordTabs->TabIndex();
  if (tab == 2) {
    if (!AskToSaveScript()) return;
    // Set around SetText, so that SQLTextChange does not take the emptied memo for an edit by the
    // user.
    Loading = true;
    SQLText->SetText(WideString());
    Loading = false;
    vst->Clear();
    ScriptFileName = "untitled.sql";
    ScriptModified = false;
  } else if (tab == 1) {
    edSearchText->SetText(WideString());
    vst->Clear();
  }
  UpdateActions();
}

void TAllSearchForm::actOpenSearchExecute(TObject*) {
  // Asked first, because the opened text replaces the one in the memo; Cancel ends the command
  // before a file is chosen.
  if (!AskToSaveScript() || FDm.Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Open an Existing Search Query File";
  dialog.InitialFolder = UTF8Decode(FQueryFolder);
  dialog.Filter = u"SQL Query files (*.sql)|*.sql";
  WideString chosen;
  if (!FDm.Dialogs->AskOpenDatabaseFile(dialog, chosen)) return;
  const AnsiString file = UTF8Encode(chosen);
  // Remembered as soon as a file is picked; the save dialog starts in this folder too.
  FQueryFolder = std::filesystem::path(file).parent_path().string();
  WideString text;
  // Read into a local text first, so a file that cannot be opened leaves the memo, the script's
  // name and its changed mark alone.
  if (!ReadTextFile(file, text)) return;
  Loading = true;
  SQLText->SetText(text);
  Loading = false;
  ScriptFileName = file;
  ScriptModified = false;
  RecordTabs->SetTabIndex(2);
  RecordTabsChange(RecordTabs);
}

void TAllSearchForm::SaveScriptTo(const AnsiString& FileName) {
  WriteTextFile(FileName, SQLText->Text());
  // Not reached when the write throws, so the script then still counts as changed.
  ScriptModified = false;
  UpdateActions();
}

void TAllSearchForm::actSaveSearchExecute(TObject*) {
  // The name "untitled.sql" marks a script that has no file yet; saving it leads to the Save As
  // dialog.
  if (ScriptFileName != "untitled.sql") {
    SaveScriptTo(ScriptFileName);
    return;
  }
  actSaveSearchAsExecute(nullptr);
}

void TAllSearchForm::actSaveSearchAsExecute(TObject*) {
  if (FDm.Dialogs == nullptr) return;
  TSaveFileDialog dialog;
  dialog.Title = u"Vellumix  - Save Query Search File";
  dialog.DefaultExtension = u"sql";
  dialog.Filter = u"SQL Query files (*.sql)|*.sql";
  dialog.FilterIndex = 1;
  dialog.InitialFolder = UTF8Decode(FQueryFolder);
  WideString chosen;
  if (!FDm.Dialogs->AskSaveFile(dialog, chosen)) return;
  const AnsiString file = UTF8Encode(chosen);
  FQueryFolder = std::filesystem::path(file).parent_path().string();
  SaveScriptTo(file);
  // Taken over after the write, so one that throws leaves the script under its former name.
  ScriptFileName = file;
}

// ---- the one window --------------------------------------------------------------

// ---- tab 0: the full search --------------------------------------------------

void TAllSearchForm::EmptyFullResults() {
  // The paths that fill the pane start here, add their items and end with Format, which lays the
  // new items out.
  rvft->Clear();
  ApplyThemeToUnicodeRichView(rvft);
  // Theming drops the styles no item uses: the sheet is set up again.
  SetUpResultStyles(rvsft);
  const auto color = [](TColor C) { return static_cast<TRVColor>(C); };
  rvsft.TextStyles[ftsNormal].Color = color(ThemeWindowText);
  rvsft.TextStyles[ftsTextExtract].Color = color(ThemeWindowText);
  rvsft.TextStyles[ftsSubheading].Color = color(ThemeWindowText);
  rvsft.TextStyles[ftsItemNumber].Color = color(ThemeBtnShadow);
  rvsft.TextStyles[ftsTitleLink].Color = color(ThemeHyperlink);
  rvsft.TextStyles[ftsURL].Color = color(ThemeHyperlink);
}

void TAllSearchForm::ShowIndexNotice() {
  // Callers need not test the index themselves: with a closed lexicon, or one that holds words,
  // the pane is left as it is.
  if (!FDm.FTLexicon().GetActive() || FDm.FTLexicon().GetRecordCount() != 0) return;
  EmptyFullResults();
  rvft->AddNLW(u"Vellumix uses an indexed word search, like major search engines on the web. This enables Vellumix to "
               u"offer you a global relevant full search of your database content.",
               ftsNormal, 0);
  rvft->AddNLW(WideString(), ftsNormal, 0);
  rvft->AddNLW(u"In order for Full Search to function, this database needs to be indexed. Indexing your Vellumix "
               u"database is simple. Just go to the \"Tools\" menu / select \"Admin\" then click on the \"Build "
               u"Complete Full Text Index\" command. Full indexing can take a very long time and will depend on your "
               u"Vellumix database size. The bigger the database, the longer it will take.",
               ftsNormal, 0);
  rvft->AddNLW(WideString(), ftsNormal, 0);
  // The link is offered to users with the right to build the index; for others the text ends with
  // the explanation.
  if (FDm.SignInState().HasRight(RightBuildSearchIndex)) {
    rvft->AddNLW(u"You may start a complete Full Text Index now by clicking the link below:.", ftsNormal, 0);
    rvft->AddNLW(WideString(), ftsNormal, 0);
    rvft->AddNLW(u"Build Complete Full Text Index", ftsTitleLink, 0);
    rvft->RVData().SetItemTag(rvft->ItemCount() - 1, u"vxsys://BuildFTindex");
  }
  rvft->Format();
}

// Takes its text from the status line, so the caption has to be set before the call.
void TAllSearchForm::ShowStatusInPane() {
  EmptyFullResults();
  rvft->AddNLW(StatusBarCaption0->Caption(), ftsNormal, 0);
  rvft->Format();
}

void TAllSearchForm::FullTextSearch() {
  // A search still waiting on the timer would repeat this one a moment later.
  SearchTimer->SetEnabled(false);
  TFullTextSearch& search = *FFullSearch;
  search.WordsText = edSearchWords->Text();
  // The order has to be that of TFullTextSection, from the journal to finance, because Ticked is
  // indexed by it. It is not the order in which the boxes stand in the window.
  const TplixCheckBox* boxes[] = {cbJournal, cbDocuments,    cbTasks,     cbNoteboard, cbPlanner,  cbContacts,
                                  cbAppointments, cbBookmarks, cbMessages, cbResources, cbFinance};
  for (std::size_t i = 0; i < std::size(boxes); ++i) search.Sections.Ticked[i] = boxes[i]->Checked();
  search.Sections.ShowTextExtract = cbShowTextExtract->Checked();
  search.History = &MRUFullSearch;
  search.Run();
  // These two outcomes leave before the general emptying below: without an open index the former
  // content and status stay, and with an empty index the notice takes over the pane.
  switch (search.Outcome) {
    case ftoUntouched:
      return;
    case ftoIndexNotice:
      ShowIndexNotice();
      return;
    default:
      break;
  }
  EmptyFullResults();
  StatusBarCaption0->SetCaption(WideString());
  // The drawing handler marks these words whenever the pane is painted, until the next search
  // replaces them.
  HighlightWords = search.Words;
  switch (search.Outcome) {
    case ftoStatusInPane:
      StatusBarCaption0->SetCaption(search.Status);
      ShowStatusInPane();
      return;
    case ftoQueryFailed:
      rvft->AddNLW(AnsiToWide(search.Statement), ftsNormal, 0);
      rvft->AddBreak(1, rvbsLine, static_cast<TRVColor>(ThemeBtnFace));
      rvft->AddNLW(search.ErrorMessage, ftsNormal, 0);
      rvft->Format();
      return;
    case ftoHits:
      for (std::size_t n = 0; n < search.Entries.size(); ++n)
        AddFullTextHit(static_cast<Integer>(n), search.Entries[n]);
      rvft->Format();
      StatusBarCaption0->SetCaption(search.Status);
      return;
    default:
      // Reached with 20 words or more: nothing was searched, and the pane and the status line stay
      // empty.
      rvft->Format();
      return;
  }
}

// A paragraph number of 0 begins a new line in the plain style, and -1 goes on in the current
// line. The first item of an entry therefore needs 0, whether that is the icon or the number.
void TAllSearchForm::AddFullTextHit(Integer Number, const TFullTextEntry& Entry) {
  TCustomRVData& data = rvft->RVData();
  TCustomImageList* icons = Entry.IconList == filSmall ? FDm.ImageListSmall : FDm.ImageListFolders;
  Integer para = 0;
  if (std::unique_ptr<TGraphic> icon = ListImage(icons, Entry.Icon)) {
    data.AddPicture(std::move(icon), 0);
    para = -1;
  }
  data.AddNLW(u" " + AnsiToWide(IntToStr(Number + 1)) + u". ", ftsItemNumber, para);
  if (Entry.FlagId > 0) {
    const Integer flag = FDm.GetFlagImageIndex(Entry.FlagId);
    if (flag >= 0)
      if (std::unique_ptr<TGraphic> image = ListImage(FDm.ImageListFlagMarkers, flag)) {
        data.AddPicture(std::move(image), -1);
        data.GetItem(data.ItemCount() - 1).Text = u"Flag";
      }
  }
  data.AddNLW(Entry.Title.empty() ? WideString(u"Untitled") : Entry.Title, ftsTitleLink, -1);
  // Addresses the item added last, so it has to come before the next one is added. The title is
  // just the caption; the tag holds the record's URL.
  data.SetItemTag(data.ItemCount() - 1, UTF8Decode(Entry.URL));
  if (!Entry.Text.empty()) data.AddNLW(Entry.Text, ftsTextExtract, 0);
  if (!Entry.BookmarkURL.empty()) {
    data.AddNLW(Entry.BookmarkURL, ftsURL, 0);
    data.SetItemTag(data.ItemCount() - 1, Entry.BookmarkURL);
  }
  data.AddBreak(1, rvbsLine, static_cast<TRVColor>(ThemeBtnFace));
}

// Marks the searched words in a piece of text while it is drawn, looking at the first place where
// each word stands. What follows the word is tested, not what precedes it: "cat" is marked in
// "concat," but not in "cats".
void TAllSearchForm::rvsftDrawStyleText(const TRVDrawTextInfo& Info) {
  if (HighlightWords.empty() || Info.Canvas == nullptr) return;
  // Text and words are upper-cased alike, so case does not matter. Offsets found in this copy are
  // given to XOf for the original text, which needs the upper-casing to keep the number of units.
  const WideString text = WideUpperCase(Info.Text);
  TCanvas* canvas = Info.Canvas;
  for (std::size_t i = 0; i < HighlightWords.size(); ++i) {
    const WideString word = WideUpperCase(HighlightWords[i]);
    // Two blanks in a row in the search text give an empty word, which find would report at offset
    // 0.
    if (word.empty()) continue;
    const std::size_t at = text.find(word);
    if (at == WideString::npos) continue;
    const std::size_t end = at + word.size();
    if (end < text.size() && !EndsWord(text[end])) continue;
    const Integer x1 = Info.XOf(static_cast<Integer>(at));
    const Integer x2 = Info.XOf(static_cast<Integer>(end));
    // The box's bottom row of pixels, inside the line.
    const Integer y = Info.Box.Bottom - 1;
    canvas->Pen()->SetStyle(psSolid);
    // The sixth word gets the first colour again (5 % 5 = 0).
    canvas->Pen()->SetColor(HighlightColors[i % 5]);
    canvas->Pen()->SetWidth(1);
    // Draws a flat bracket under the word: a short upright stroke at both ends, then a thicker
    // line between them.
    canvas->MoveTo(x1, y - 3);
    canvas->LineTo(x1, y);
    canvas->MoveTo(x2, y - 3);
    canvas->LineTo(x2, y);
    canvas->Pen()->SetWidth(2);
    canvas->MoveTo(x1, y);
    canvas->LineTo(x2, y);
  }
}

void TAllSearchForm::edSearchWordsChange(TObject*) {
  if (Loading) return;
  // A running timer is not started afresh, so the search comes a second after the first keystroke
  // of a burst and takes the text that stands in the box by then.
  if (FDm.PlxFT().GetConnected() && FDm.FTLexicon().GetActive() && !SearchTimer->Enabled())
    SearchTimer->SetEnabled(true);
  UpdateActions();
}

void TAllSearchForm::SearchTimerTimer(TObject*) {
  if (Loading) return;
  // Switched off at each tick, so it fires once; the next change of the text starts it again.
  SearchTimer->SetEnabled(false);
  if (cbWantInstantResults->Checked() && RecordTabs->TabIndex() == 0) actBeginSearchExecute(nullptr);
}

// Built anew each time it opens, so it shows the history as it stands. The tags are places in
// MRUFullSearch; separators and the other items carry -1.
void TAllSearchForm::tbiFullSearchPopup(TObject*) {
  TMenuItem* items = pmFullSearchHistory->Items();
  items->Clear();
  auto add = [&](const WideString& Caption, Integer Tag, TNotifyEvent Click) {
    auto* item = new TMenuItem(this);
    item->SetCaption(Caption);
    item->SetTag(Tag);
    item->OnClick = std::move(Click);
    items->Add(item);
  };
  if (!MRUFullSearch.empty()) {
    for (std::size_t i = 0; i < MRUFullSearch.size(); ++i)
      add(UTF8Decode(MRUFullSearch[i]), static_cast<Integer>(i), [this](TObject* Sender) { HistoryItemClick(Sender); });
    add(u"-", -1, nullptr);
    add(u"Clear Search History", -1, [this](TObject* Sender) { ClearHistoryClick(Sender); });
  }
  add(u"-", -1, nullptr);
  add(u"Cancel", -1, nullptr);
}

void TAllSearchForm::HistoryItemClick(TObject* Sender) {
  const auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item == nullptr || item->Tag() < 0 || item->Tag() >= static_cast<Integer>(MRUFullSearch.size())) return;
  // The entry itself: a caption may have gained accelerator marks.
  edSearchWords->SetText(UTF8Decode(MRUFullSearch[static_cast<std::size_t>(item->Tag())]));
}

void TAllSearchForm::ClearHistoryClick(TObject*) { MRUFullSearch.clear(); }

// Brings the existing window to the front or builds one owned by Application, so that these calls
// share a single search window.
TAllSearchForm* ShowAllSearchForm(Tdm& Dm) {
  if (AllSearchForm == nullptr) AllSearchForm = new TAllSearchForm(Application, Dm);
  AllSearchForm->Show();
  AllSearchForm->BringToFront();
  return AllSearchForm;
}

TAllSearchForm* ResearchInAllSearchForm(Tdm& Dm, const WideString& Words) {
  TAllSearchForm* form = ShowAllSearchForm(Dm);
  form->RecordTabs->SetTabIndex(0);
  form->RecordTabsChange(form->RecordTabs);
  form->edSearchWords->SetText(Words.substr(0, 80));
  // With immediate search ticked, the text change above has started the timer and the search comes
  // from there; otherwise it is started here.
  if (!form->cbWantInstantResults->Checked()) form->actBeginSearchExecute(nullptr);
  return form;
}

TAllSearchForm* DockAllSearchForm(Tdm& Dm, TWinControl* Host) {
  // The host frees the docked window with itself.
  if (AllSearchForm == nullptr) AllSearchForm = new TAllSearchForm(nullptr, Dm);
  TAllSearchForm* form = AllSearchForm;
  // A window that stands alone is moved into the host instead of a second one being made; one
  // already inside just gets its size again.
  if (form->Parent() != Host) {
    form->SetBorderStyle(bsNone);
    form->SetParent(Host);
  }
  form->SetBounds(0, 0, Host->ClientWidth(), Host->ClientHeight());
  form->SetAlign(alClient);
  form->Show();
  form->BringToFront();
  return form;
}

namespace {
// Its initialiser runs the registration as the program starts, without a call from elsewhere.
const bool SearchFormRegistered = (RegisterAllSearchForm(), true);
}  // namespace

// Hands over three functions, for showing, searching and docking, so that the callers need not
// know this form's class. A further call passes the same three again.
void RegisterAllSearchForm() {
  (void)SearchFormRegistered;
  RegisterSearchWindow([](Tdm& Dm) { ShowAllSearchForm(Dm); });
  RegisterSearchWindowResearch([](Tdm& Dm, const WideString& Words) { ResearchInAllSearchForm(Dm, Words); });
  RegisterSearchWindowDock([](Tdm& Dm, TWinControl* Host) { DockAllSearchForm(Dm, Host); });
}
