/*
 * Prints one template once per chosen contact and previews it beside its margin and paper
 * controls. LoadTemplate reads the template into arve and merges the contacts table into it;
 * ApplyLayout then formats arve into pages through RVPrint1 and hands them to rvpp. PrintMerged
 * instead gathers contact ids and appends one merged copy per contact to a preview form, with
 * prvesource as its work document. FFilling keeps code that fills controls from setting off their
 * handlers, and the Tag of PanelRecordTabs names the tab whose settings the controls hold. Lists
 * must be filled before tab settings load, and the template loaded before the layout runs.
 */
#include "sections/reports/uMultiMergePrint.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "controls/uluDynaMess.h"
#include "engine/foundations/WideStringList.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVPrintPreview.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WideStrings.h"
#include "platform/vcl/Printers.h"
#include "platform/win/FileStream.h"
#include "sections/reports/printing/uPrintPrev.h"

// Null while no such window exists. ShowMultiMergePrint sets it and the destructor clears it, so a
// closed window is made anew on the next request.
TMultiMergePrint* MultiMergePrint = nullptr;

namespace {

// Section of the settings file for the window itself; TabSection appends the tab number to it.
constexpr const char* WindowSection = "MultiMergePrint";
// Limits and step in percent. At 500 zooming in does nothing, at 10 zooming out does nothing; in
// between, one click goes from 100 to 105 or 95.
constexpr Integer MergeZoomMax = 500;
constexpr Integer MergeZoomMin = 10;
constexpr Integer MergeZoomStep = 5;
constexpr std::size_t NameCut = 20;
// The virtual key codes of the function keys are consecutive, so F2 and F5 are counted from F1.
constexpr Word KeyF2 = VK_F1 + 1;
constexpr Word KeyF5 = VK_F1 + 4;

// The printer's numeric id as a list entry's object.
void* IdObject(Integer Id) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(Id)); }

// Stops the owner-only constructor with an exception when the program has no data module, before
// any part of the window is built.
Tdm& MergePrintDataModule() {
  if (dm == nullptr) throw Exception("The merge print window needs the program's data module");
  return *dm;
}

WideString MergeIntText(Integer Value) { return UTF8Decode(IntToStr(Value)); }

// A whole number typed in a box, or 0.
Integer MergeWholeNumber(const WideString& Text) {
  // Blanks around the number are dropped, and text that is no whole number counts as 0: " 12 "
  // gives 12, "12mm" and an empty box give 0. A half-typed entry therefore never raises an error.
  const AnsiString text = UTF8Encode(Trim(Text));
  Integer value = 0;
  return TryStrToInt(text, value) ? value : 0;
}

}  // namespace

// The data module is fetched while the arguments are evaluated, so the null test runs ahead of the
// other constructor.
TMultiMergePrint::TMultiMergePrint(TComponent* AOwner) : TMultiMergePrint(AOwner, MergePrintDataModule()) {}

// The styles and the printer are created in the initializer list because BuildControls passes them
// to the hidden documents and to RVPrint1. Loaded and FormCreate are called by hand at the end,
// once the controls they work on exist.
TMultiMergePrint::TMultiMergePrint(TComponent* AOwner, Tdm& Dm)
    : TWinMagnetForm(AOwner),
      FDm(Dm),
      FTemplateStyle(std::make_unique<TRVStyle>()),
      FWorkStyle(std::make_unique<TRVStyle>()),
      FPrinter(std::make_unique<TPrinter>()) {
  SetName("MultiMergePrint");
  SetCaption(u"Print Address Labels and Letters");
  SetPosition(poScreenCenter);
  SetClientWidth(900);
  SetClientHeight(620);
  // The window owns both styles through its smart pointers; prvs and rvssource are plain aliases.
  // They have to be set before BuildControls, which gives them to arve and prvesource.
  prvs = FTemplateStyle.get();
  rvssource = FWorkStyle.get();
  SetUpPrintStyleSheet(*prvs);
  SetUpPrintStyleSheet(*rvssource);
  BuildControls();
  Loaded();
  FormCreate(this);
}

// Takes the preview off the print object and the print object off its document first, while all of
// them still exist. The global is cleared only if it points to this window, so destroying another
// instance leaves it alone.
TMultiMergePrint::~TMultiMergePrint() {
  rvpp->SetRVPrint(nullptr);
  RVPrint1->AssignSource(nullptr);
  if (MultiMergePrint == this) MultiMergePrint = nullptr;
}

// Creates the controls with their starting values first and attaches the handlers near the end, so
// that setting a margin to 0 or checking Portrait here doesn't start a layout. The positions fit
// the client area of 900 by 620 set by the constructor.
void TMultiMergePrint::BuildControls() {
  // A Height of 0 leaves the default height, for the panel aligned left, whose width is what
  // matters.
  auto panel = [this](TWinControl* Parent, TAlign Align, Integer Height) {
    auto* p = new TplixPanel(this);
    p->SetParent(Parent);
    p->SetAlign(Align);
    if (Height > 0) p->SetHeight(Height);
    p->SetBevelOuter(bvNone);
    p->SetCaption(u"");
    return p;
  };
  plixPanel1 = panel(this, alTop, 40);
  Label1 = Place<TplixLabel>(plixPanel1, this, 10, 8, 880, 28);
  Label1->SetWordWrap(true);
  Label1->SetCaption(
      u"Select Address Labels or Letters and Documents to print multiple documents based on data from your "
      u"selected records in the database.");
  PanelRecordTabs = panel(this, alTop, 26);
  // Controls aligned to the top stack by their Top value; 40 is the height of plixPanel1, which
  // puts the tabs beneath it.
  PanelRecordTabs->SetTop(40);
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetParent(PanelRecordTabs);
  RecordTabs->SetAlign(alClient);
  for (const char16_t* caption : {u"&Address Labels", u"&Letters and Documents"})
    RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  // The Tag holds the number of the tab whose settings are in the controls, 0 for labels and 1 for
  // letters. It is kept apart from the tab index because that has already moved on when the tab
  // handler runs.
  PanelRecordTabs->SetTag(0);

  // The command buttons along the bottom, the options on the left, the
  // preview with its toolbars filling the rest.
  auto* bottom = panel(this, alBottom, 38);
  StatusBarCaption = Place<TplixLabel>(bottom, this, 8, 12, 300, 15);
  StatusBarCaption->Font()->SetStyle({fsBold});
  StatusBarCaption->SetCaption(u"");
  auto button = [&](Integer Left, const char16_t* Caption) {
    auto* b = Place<TplixButton>(bottom, this, Left, 6, 110, 26);
    b->SetCaption(Caption);
    return b;
  };
  LuButton11 = button(316, u"&Help");
  plixButton5 = button(316, u"Apply");
  plixButton5->SetVisible(false);
  plixButton4 = button(430, u"Printer Settings...");
  plixButton2 = button(544, u"Print Preview...");
  plixButton3 = button(658, u"Print...");
  plixButton1 = button(782, u"&Close");

  auto* options = panel(this, alLeft, 0);
  options->SetWidth(250);
  gbLayout = Place<TplixGroupBox>(options, this, 6, 6, 238, 200);
  gbLayout->SetCaption(u" Layout Options and Margins ");
  // Makes a caption and its edit box in one go; the value is in whole millimetres, as MarginMM
  // reads it.
  auto margin = [&](Integer Left, Integer Top, const char16_t* Caption) {
    Place<TplixLabel>(gbLayout, this, Left, Top + 3, 44, 15)->SetCaption(Caption);
    auto* edit = Place<TplixEdit>(gbLayout, this, Left + 48, Top, 56, 21);
    edit->SetText(u"0");
    return edit;
  };
  seLeftMargin = margin(10, 22, u"Left");
  seRightMargin = margin(122, 22, u"Right");
  seTopMargin = margin(10, 50, u"Top");
  seBottomMargin = margin(122, 50, u"Bottom");
  rbPortrait = Place<TplixRadioButton>(gbLayout, this, 10, 80, 100, 19);
  rbPortrait->SetCaption(u"Portrait");
  rbPortrait->SetChecked(true);
  rbLandscape = Place<TplixRadioButton>(gbLayout, this, 122, 80, 100, 19);
  rbLandscape->SetCaption(u"Landscape");
  Place<TplixLabel>(gbLayout, this, 10, 111, 50, 15)->SetCaption(u"Size");
  cmbSize = Place<TplixComboBox>(gbLayout, this, 64, 108, 162, 21);
  cmbSize->SetStyle(csDropDownList);
  cmbSize->SetDropDownCount(16);
  Place<TplixLabel>(gbLayout, this, 10, 141, 50, 15)->SetCaption(u"Source");
  cmbSource = Place<TplixComboBox>(gbLayout, this, 64, 138, 162, 21);
  cmbSource->SetStyle(csDropDownList);

  gbRange = Place<TplixGroupBox>(options, this, 6, 214, 238, 160);
  gbRange->SetCaption(u" Range of Database Records ");
  auto range = [&](Integer Top, const char16_t* Caption) {
    auto* b = Place<TplixRadioButton>(gbRange, this, 10, Top, 220, 19);
    b->SetCaption(Caption);
    return b;
  };
  rbInFolder = range(22, u"All Contacts in Selected Folder");
  rbAllContacts = range(46, u"All Contacts");
  rbOnlySelected = range(70, u"Only Selected Contacts");
  rbUseQuery = range(94, u"Use Results of Search");
  // The starting choice until stored settings say otherwise, and the same one Range falls back on.
  rbOnlySelected->SetChecked(true);
  TBXButton1 = Place<TplixButton>(gbRange, this, 10, 122, 200, 26);
  TBXButton1->SetCaption(u"Database Search");
  TBXButton1->SetHint(u"Launch Database Search");

  // The tops add up: 40 for the help text plus 26 for the tabs gives 66, the next toolbar follows
  // at 92 and the preview at 118. Its height of 464 is what remains of 620 above the bottom panel
  // of 38.
  TBToolbar2 = Place<TSpTBXToolbar>(this, this, 250, 66, 650, 26);
  TBToolbar2->SetAlign(alTop);
  TBToolbar2->SetCaption(u"Template Toolbar");
  auto item = [this](TSpTBXToolbar* Bar, const char16_t* Caption, const char16_t* Hint) {
    auto* i = new TSpTBXItem(this);
    i->SetCaption(Caption);
    if (Hint != nullptr) i->SetHint(Hint);
    i->SetDisplayMode(nbdmTextOnly);
    Bar->Items()->Add(i);
    return i;
  };
  // Adds an item driven by an action of the data module. Without the action the item is still
  // created but hidden, so the toolbar fields are never null.
  auto actionItem = [this](TSpTBXToolbar* Bar, TAction* Action, const char16_t* Caption) {
    auto* i = new TSpTBXItem(this);
    if (Action != nullptr) i->SetAction(Action);
    // Set after the action, since assigning an action brings that action's own caption along.
    i->SetCaption(Caption);
    i->SetDisplayMode(nbdmTextOnly);
    i->SetVisible(Action != nullptr);
    Bar->Items()->Add(i);
    return i;
  };
  cbFileName = item(TBToolbar2, u"Choose Template", u"Choose Template");
  tbChoose = item(TBToolbar2, u"Choose", u"Choose and Open an existing Template");
  tbNewJotlet = actionItem(TBToolbar2, FDm.actNewJotlet, u"Create New Jotlet");
  tbRefresh = item(TBToolbar2, u"Refresh", u"Reload the Selected Template");
  tbEdit = item(TBToolbar2, u"Edit", u"Open and Edit This Note Template");
  tbFilesExplorer = actionItem(TBToolbar2, FDm.actLaunchFilesExplorer, u"Files Explorer");

  TBToolbar1 = Place<TSpTBXToolbar>(this, this, 250, 92, 650, 26);
  TBToolbar1->SetAlign(alTop);
  TBToolbar1->SetCaption(u"Preview Toolbar");
  tbFirst = item(TBToolbar1, u"First", u"First Page");
  tbLast = item(TBToolbar1, u"Last", u"Last Page");
  tbPrevious = item(TBToolbar1, u"Previous", u"Previous Page");
  tbNext = item(TBToolbar1, u"Next", u"Next Page");
  tbZoomIn = item(TBToolbar1, u"zoom in", u"Zoom In");
  tbZoomOut = item(TBToolbar1, u"zoom out", u"Zoom Out");
  tbZoom100 = item(TBToolbar1, u"100%", u"Zoom to 100%");
  tbBestFit = item(TBToolbar1, u"Best Fit", u"Fit to window");
  SpTBXLabelItem1 = new TSpTBXLabelItem(this);
  SpTBXLabelItem1->SetCaption(u"Zoom: 100%");
  TBToolbar1->Items()->Add(SpTBXLabelItem1);

  rvpp = Place<TplixRVPrintPreview>(this, this, 250, 118, 650, 464);
  rvpp->SetAlign(alClient);
  rvpp->MarginPen()->SetStyle(psDot);
  rvpp->SetBorderVisible(false);

  // Makes an invisible editor that serves as a document and is never shown. It starts without
  // margins of its own; the page margins come from the boxes by way of the print object.
  auto document = [this](TRVStyle* Style) {
    auto* view = Place<TplixRichViewEdit>(this, this, 0, 0, 600, 400);
    view->SetVisible(false);
    view->SetStyle(Style);
    view->SetMargins(0, 0, 0, 0);
    return view;
  };
  // arve holds the template as previewed, prvesource the working copy for printing. Separate
  // styles keep a print run from changing the styles of the preview.
  arve = document(prvs);
  prvesource = document(rvssource);

  // Printer and preview share FPrinter, so a change of paper or orientation there shows in the
  // page layout at the next ApplyLayout.
  RVPrint1 = new TRVPrint(this);
  RVPrint1->PreviewCorrection = true;
  RVPrint1->SetPrinter(FPrinter.get());
  RVPrint1->OnFormatting = [this](TRVPrint* Sender, Integer Page, TRVPrintingStep Step) {
    RVPrint1Formatting(Sender, Page, Step);
  };
  RVPrint1->OnSendingToPrinter = [this](TRVPrint* Sender, Integer Page, TRVPrintingStep Step) {
    RVPrint1SendingToPrinter(Sender, Page, Step);
  };

  // The popup of the preview, with the keys of its commands.
  TBXPopupMenu1 = new TPopupMenu(this);
  // Adds one menu entry; a Key of 0 means no shortcut. Run is copied into the handler because that
  // is called long after BuildControls has returned.
  auto popup = [this](const char16_t* Caption, TShortCut Key, std::function<void()> Run) {
    auto* m = new TMenuItem(this);
    m->SetCaption(Caption);
    if (Key != 0) m->SetShortCut(Key);
    m->OnClick = [Run](TObject*) { Run(); };
    TBXPopupMenu1->Items()->Add(m);
    return m;
  };
  // Turns a page method of the preview into a handler that also refreshes the page number and the
  // enabling of the buttons. Menu and toolbar use the same handlers, which keeps both in step.
  auto navigate = [this](void (TRVPrintPreview::*Step)()) {
    return [this, Step] {
      (rvpp->*Step)();
      UpdateStatus();
    };
  };
  auto zoom = [this](Integer Delta) {
    return [this, Delta] {
      // The limit is tested against the present zoom, in the direction of the step only, so at the
      // upper limit zooming out still works and the other way round.
      const Integer z = rvpp->ZoomPercent();
      if ((Delta > 0 && z < MergeZoomMax) || (Delta < 0 && z > MergeZoomMin)) rvpp->SetZoomPercent(z + Delta);
      UpdateStatus();
    };
  };
  auto zoom100 = [this] {
    rvpp->SetZoomPercent(100);
    UpdateStatus();
  };
  auto bestFit = [this] {
    rvpp->SetZoomMode(rvzmFullPage);
    UpdateStatus();
  };
  // Reads the file again rather than reformatting, because merging has replaced the fields in arve
  // with one contact's data. This picks up edits to the template as well as a change of the
  // current contact.
  auto refresh = [this] {
    LoadTemplate(TemplateFileName);
    ApplyLayout();
  };
  // Opens the template through the data module's handler for recent files, which gets the file
  // name as its text. Nothing happens while no template is chosen.
  auto edit = [this] {
    if (!TemplateFileName.empty()) FDm.MRUJotletsClick(this, UTF8Decode(TemplateFileName));
  };
  popup(u"Open and Choose Template...", 0, [this] { ChooseTemplate(); });
  popup(u"Refresh", ShortCut(KeyF5, scNone), refresh);
  popup(u"Edit Template Note", ShortCut(KeyF2, scNone), edit);
  popup(u"First", ShortCut(VK_HOME, scNone), navigate(&TRVPrintPreview::First));
  popup(u"Last", ShortCut(VK_END, scNone), navigate(&TRVPrintPreview::Last));
  popup(u"Previous", ShortCut(VK_PRIOR, scNone), navigate(&TRVPrintPreview::Prev));
  popup(u"Next", ShortCut(VK_NEXT, scNone), navigate(&TRVPrintPreview::Next));
  popup(u"zoom in", ShortCut('I', scCtrl), zoom(MergeZoomStep));
  popup(u"zoom out", ShortCut('O', scCtrl), zoom(-MergeZoomStep));
  popup(u"100%", ShortCut('1', scCtrl), zoom100);
  popup(u"Best Fit", ShortCut('B', scCtrl), bestFit);
  // Unlike the toolbar, which hides an item without an action, the menu leaves the entry out.
  if (FDm.actNewJotlet != nullptr) popup(u"Create New Jotlet", 0, [this] { FDm.actNewJotlet->Execute(); });
  if (FDm.actLaunchFilesExplorer != nullptr)
    popup(u"Files Explorer", 0, [this] { FDm.actLaunchFilesExplorer->Execute(); });
  popup(u"Cancel", 0, [] {});
  rvpp->SetPopupMenu(TBXPopupMenu1);

  auto click = [](TSpTBXItem* Item, std::function<void()> Run) { Item->OnClick = [Run](TObject*) { Run(); }; };
  click(tbFirst, navigate(&TRVPrintPreview::First));
  click(tbLast, navigate(&TRVPrintPreview::Last));
  click(tbPrevious, navigate(&TRVPrintPreview::Prev));
  click(tbNext, navigate(&TRVPrintPreview::Next));
  click(tbZoomIn, zoom(MergeZoomStep));
  click(tbZoomOut, zoom(-MergeZoomStep));
  click(tbZoom100, zoom100);
  click(tbBestFit, bestFit);
  click(cbFileName, [this] { ChooseTemplate(); });
  click(tbChoose, [this] { ChooseTemplate(); });
  click(tbRefresh, refresh);
  click(tbEdit, edit);

  // Typing in a margin box lays the pages out again at once. FFilling holds this back while
  // LoadTabSettings writes the four boxes, which would otherwise cost a layout per box.
  for (TplixEdit* e : {seLeftMargin, seRightMargin, seTopMargin, seBottomMargin})
    e->OnChange = [this](TObject*) {
      if (!FFilling) ApplyLayout();
    };
  // The test for Checked ignores a button that is being switched off, so changing the orientation
  // applies the paper once.
  for (TplixRadioButton* b : {rbPortrait, rbLandscape})
    b->OnClick = [this, b](TObject*) {
      if (!FFilling && b->Checked()) ApplyPaperSettings();
    };
  cmbSize->OnListBoxClick = [this](TObject*) {
    if (!FFilling) ApplyPaperSettings();
  };
  RecordTabs->OnClick = [this](TObject* Sender) { RecordTabsChange(Sender); };
  TBXButton1->OnClick = [this](TObject*) {
    if (FDm.actLaunchQuerySearcher != nullptr) FDm.actLaunchQuerySearcher->Execute();
  };
  LuButton11->OnClick = [this](TObject*) { FDm.ShowHelpTopic("Mailing Address Labels and Letters"); };
  plixButton1->OnClick = [this](TObject*) { Close(); };
  // Looks for a printer before anything is collected, using the data module's own check when one
  // is set and the system check otherwise. Mode 0 is the preview and 1 prints.
  auto print = [this](Integer Mode) {
    if (!(FDm.PrinterInstalled ? FDm.PrinterInstalled() : IsPrinterInstalled())) {
      Tell(NoDefaultPrinterText);
      return;
    }
    PrintMerged(prvesource, Mode);
  };
  plixButton2->OnClick = [print](TObject*) { print(0); };
  plixButton3->OnClick = [print](TObject*) { print(1); };
  // The dialog may have chosen another printer, with other papers and bins, so the lists are
  // filled again from it. Filling runs under FFilling and starts no layout, hence the call to
  // ApplyLayout afterwards.
  plixButton4->OnClick = [this](TObject*) {
    if (FDm.Dialogs != nullptr) FDm.Dialogs->ShowPrinterSetup();
    FPrinter->Refresh();
    FillPaperLists();
    ApplyLayout();
    UpdateStatus();
  };
  plixButton5->OnClick = [this](TObject*) {
    ApplyLayout();
    UpdateStatus();
  };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

// ---- window life --------------------------------------------------------------------------

void TMultiMergePrint::FormCreate(TObject*) {
  SetShowHint(Application->ShowHint());
  LoadWindowSettings();
}

// Brings the window to its first tab in a fixed order: paper lists, tab settings, template,
// layout. LoadTabSettings looks the paper up in the list and sets TemplateFileName, which
// LoadTemplate then reads.
void TMultiMergePrint::FormShow(TObject*) {
  FDm.ApplyThemeToForm(this);
  SetColor(ThemeBtnFace);
  plixPanel1->SetColor(ShiftColor(ThemeBtnFace, -16));
  plixPanel1->SetVisible(!FDm.Settings.HideHelperPanels);
  Label1->Font()->SetColor(ThemeWindowText);
  const TColor tabPanel = ShiftColor(ThemeBtnFace, -32);
  PanelRecordTabs->SetColor(tabPanel);
  RecordTabs->SetTabStyle(tsSingleSlant);
  RecordTabs->SetBackgroundColor(tabPanel);
  RecordTabs->SetSelectedColor(ThemeWindow);
  RecordTabs->SetSelectedColorTo(ThemeWindow);
  RecordTabs->SetUnselectedColor(ThemeBtnFace);
  RecordTabs->SetUnSelectedColorTo(ThemeBtnFace);
  RecordTabs->SetTabBorderColor(ShiftColor(tabPanel, -64));
  RecordTabs->SetTextColor(ThemeWindowText);
  FillPaperLists();
  // Without the flag, a tab change here would run RecordTabsChange, which saves the controls over
  // the stored settings before these have been read.
  FFilling = true;
  RecordTabs->SetTabIndex(0);
  FFilling = false;
  PanelRecordTabs->SetTag(0);
  LoadTabSettings();
  LoadTemplate(TemplateFileName);
  ApplyLayout();
}

// Closing is never refused. The settings are written here, while the controls still hold their
// values.
void TMultiMergePrint::FormCloseQuery(TObject*, bool& CanClose) {
  SaveWindowSettings();
  SaveTabSettings();
  CanClose = true;
}

// Frees the window instead of hiding it, which runs the destructor and resets MultiMergePrint.
void TMultiMergePrint::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void TMultiMergePrint::RecordTabsChange(TObject*) {
  if (FFilling) return;
  // Has to come before the new Tag: TabSection is built from the Tag, so the values still in the
  // controls go to the tab being left. Going from labels to letters saves under MultiMergePrint0
  // and then loads from MultiMergePrint1.
  SaveTabSettings();
  // The clamp maps a tab index of -1, meaning no tab, to 0, so the section name stays one of the
  // two known ones.
  PanelRecordTabs->SetTag(std::clamp<Integer>(RecordTabs->TabIndex(), 0, 1));
  LoadTabSettings();
  LoadTemplate(TemplateFileName);
  ApplyLayout();
}

AnsiString TMultiMergePrint::TabSection() const {
  return WindowSection + IntToStr(static_cast<Integer>(PanelRecordTabs->Tag()));
}

// Opens the section without creating it, so on a first run the size and position from the
// constructor remain. A value that is absent leaves its property as it is.
void TMultiMergePrint::LoadWindowSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  if (!settings.OpenKey(WindowSection, false)) return;
  if (settings.ValueExists("Maximized") && settings.ReadBool("Maximized")) {
    SetWindowState(wsMaximized);
  } else {
    if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
    if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
    if (settings.ValueExists("Width")) SetWidth(settings.ReadInteger("Width"));
    if (settings.ValueExists("Height")) SetHeight(settings.ReadInteger("Height"));
  }
  settings.CloseKey();
}

void TMultiMergePrint::SaveWindowSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  if (!settings.OpenKey(WindowSection, true)) return;
  settings.WriteBool("Maximized", WindowState() == wsMaximized);
  // Bounds are stored from a normal window only. The size of a maximized or minimized window would
  // otherwise replace the last normal one.
  if (WindowState() == wsNormal) {
    settings.WriteInteger("Top", Top());
    settings.WriteInteger("Left", Left());
    settings.WriteInteger("Width", Width());
    settings.WriteInteger("Height", Height());
  }
  settings.WriteInteger("Label.LeftMarginMM", MarginMM(seLeftMargin));
  settings.WriteInteger("Label.RightMarginMM", MarginMM(seRightMargin));
  settings.WriteInteger("Label.TopMarginMM", MarginMM(seTopMargin));
  settings.WriteInteger("Label.BottomMarginMM", MarginMM(seBottomMargin));
  settings.CloseKey();
  settings.Close();
}

// Puts the stored values of the present tab into the controls and then applies them once. A value
// that isn't stored leaves its control unchanged. When the section doesn't exist at all, the
// method returns before touching anything, and its callers do the layout themselves.
void TMultiMergePrint::LoadTabSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  if (!settings.OpenKey(TabSection(), false)) return;
  FFilling = true;
  auto margin = [&](const char* Name, TplixEdit* Edit) {
    if (settings.ValueExists(Name)) Edit->SetText(MergeIntText(settings.ReadInteger(Name)));
  };
  margin("Label.LeftMarginMM", seLeftMargin);
  margin("Label.RightMarginMM", seRightMargin);
  margin("Label.TopMarginMM", seTopMargin);
  margin("Label.BottomMarginMM", seBottomMargin);
  // Only a stored true is acted on: checking one radio button clears the others of its group, so
  // the false values need no handling.
  auto check = [&](const char* Name, TplixRadioButton* Button) {
    if (settings.ValueExists(Name) && settings.ReadBool(Name)) Button->SetChecked(true);
  };
  check("rbInFolder.checked", rbInFolder);
  check("rbAllContacts.checked", rbAllContacts);
  check("rbOnlySelected.checked", rbOnlySelected);
  check("rbUseQuery.checked", rbUseQuery);
  if (settings.ValueExists("OpenFilename")) {
    // A relative name is taken from the program folder, an absolute one as it stands. An empty
    // one, as SaveTabSettings writes when there is no template, leaves TemplateFileName unchanged.
    const std::filesystem::path stored(settings.ReadString("OpenFilename"));
    if (!stored.empty())
      TemplateFileName =
          stored.is_absolute() ? stored.string() : (std::filesystem::path(FDm.Folders().ProgramFolder) / stored).string();
  }
  if (settings.ValueExists("PaperSize")) {
    // The paper is stored by name, not by position, because another printer may list its papers in
    // a different order. If the name isn't in the list, the printer's own paper stays selected.
    const Integer index = cmbSize->Items()->IndexOf(UTF8Decode(settings.ReadString("PaperSize")));
    if (index >= 0) cmbSize->SetItemIndex(index);
  }
  check("rbPortrait.checked", rbPortrait);
  check("rbLandscape.checked", rbLandscape);
  FFilling = false;
  settings.CloseKey();
  // The handlers were held back by FFilling, so paper and orientation reach the printer here,
  // followed by one layout.
  ApplyPaperSettings();
}

// Writes the controls to the section named by the Tag, creating it if needed. Callers must not
// have moved the Tag on yet.
void TMultiMergePrint::SaveTabSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  if (!settings.OpenKey(TabSection(), true)) return;
  settings.WriteInteger("Label.LeftMarginMM", MarginMM(seLeftMargin));
  settings.WriteInteger("Label.RightMarginMM", MarginMM(seRightMargin));
  settings.WriteInteger("Label.TopMarginMM", MarginMM(seTopMargin));
  settings.WriteInteger("Label.BottomMarginMM", MarginMM(seBottomMargin));
  settings.WriteBool("rbInFolder.checked", rbInFolder->Checked());
  settings.WriteBool("rbAllContacts.checked", rbAllContacts->Checked());
  settings.WriteBool("rbOnlySelected.checked", rbOnlySelected->Checked());
  settings.WriteBool("rbUseQuery.checked", rbUseQuery->Checked());
  if (!TemplateFileName.empty()) {
    const std::filesystem::path file(TemplateFileName);
    // A template below the program folder is stored relative to it, so a.jtl in its Templates
    // folder becomes Templates\a.jtl and is still found after the folder has moved. Where no
    // relative path exists, as on another drive, the result is empty and the full path is stored.
    const std::filesystem::path relative = file.lexically_relative(FDm.Folders().ProgramFolder);
    settings.WriteString("OpenFilename", relative.empty() ? file.string() : relative.string());
  } else {
    settings.WriteString("OpenFilename", "");
  }
  // With no paper selected the stored name is kept rather than overwritten with an empty one.
  if (cmbSize->ItemIndex() >= 0) settings.WriteString("PaperSize", UTF8Encode(cmbSize->Text()));
  settings.WriteBool("rbPortrait.checked", rbPortrait->Checked());
  settings.WriteBool("rbLandscape.checked", rbLandscape->Checked());
  settings.CloseKey();
  settings.Close();
}

// ---- status and layout --------------------------------------------------------------------

Integer TMultiMergePrint::MarginMM(const TplixEdit* Edit) { return std::max(0, MergeWholeNumber(Edit->Text())); }

// With none of the buttons checked the answer is the selected contacts.
TMergeRange TMultiMergePrint::Range() const {
  if (rbInFolder->Checked()) return mrInFolder;
  if (rbAllContacts->Checked()) return mrAllContacts;
  if (rbUseQuery->Checked()) return mrUseQuery;
  return mrOnlySelected;
}

// Derives captions and enabling from the preview's present page and zoom and from
// TemplateFileName. Call it after anything that changes one of these; it alters none of them
// itself.
void TMultiMergePrint::UpdateStatus() {
  SpTBXLabelItem1->SetCaption(u"Zoom: " + MergeIntText(rvpp->ZoomPercent()) + u"%   Page " + MergeIntText(rvpp->PageNo()) +
                              u" of " + MergeIntText(rvpp->PagesCount()));
  const WideString name = UTF8Decode(std::filesystem::path(TemplateFileName).stem().string());
  if (name.empty()) {
    cbFileName->SetCaption(u"Choose Template");
    cbFileName->SetHint(u"Choose Template");
  } else {
    // A name of up to 20 characters is shown whole; one of 25 is cut to its first 20 plus three
    // dots. The hint carries the full name.
    cbFileName->SetCaption(name.size() > NameCut ? name.substr(0, NameCut) + u"..." : name);
    cbFileName->SetHint(name);
  }
  tbEdit->SetEnabled(!name.empty());
  tbRefresh->SetEnabled(!name.empty());
  // On page 1 of 3 First and Previous are off, Next and Last on. With a single page or none, all
  // four are off.
  tbFirst->SetEnabled(rvpp->PageNo() > 1);
  tbPrevious->SetEnabled(rvpp->PageNo() > 1);
  tbLast->SetEnabled(rvpp->PageNo() < rvpp->PagesCount());
  tbNext->SetEnabled(rvpp->PageNo() < rvpp->PagesCount());
}

// Formats arve again with the present margins and shows the result from page 1. The margins go in
// before FormatPages, which uses them to break the pages, and the status comes last because the
// page count is known only then. Each change of margin, paper or template ends here.
void TMultiMergePrint::ApplyLayout() {
  RVPrint1->LeftMarginMM = MarginMM(seLeftMargin);
  RVPrint1->RightMarginMM = MarginMM(seRightMargin);
  RVPrint1->TopMarginMM = MarginMM(seTopMargin);
  RVPrint1->BottomMarginMM = MarginMM(seBottomMargin);
  SetBusyCursor(true);
  // Assigned anew each time, since LoadTemplate may have replaced the contents of arve.
  RVPrint1->AssignSource(arve);
  RVPrint1->FormatPages();
  SetBusyCursor(false);
  rvpp->SetRVPrint(RVPrint1);
  rvpp->SetWidth(rvpp->Width() + 1);
  rvpp->UpdateView();
  rvpp->First();
  UpdateStatus();
}

// ---- the template -------------------------------------------------------------------------

void TMultiMergePrint::ChooseTemplate() {
  // Needs the data module's dialogs; without them the command does nothing. A cancelled dialog or
  // an empty name leaves the template and the remembered folder alone.
  if (FDm.Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Open an Existing Jotlet";
  dialog.InitialFolder = FDm.Settings.LastOpenJotletsPath;
  dialog.Filter = u"Jotlet files (*.jtl)|*.jtl";
  dialog.FilterIndex = 1;
  dialog.HideReadOnly = true;
  dialog.PathMustExist = true;
  dialog.FileMustExist = true;
  dialog.EnableSizing = true;
  WideString chosen;
  if (!FDm.Dialogs->AskOpenDatabaseFile(dialog, chosen) || chosen.empty()) return;
  const AnsiString file = UTF8Encode(chosen);
  FDm.Settings.LastOpenJotletsPath = UTF8Decode(std::filesystem::path(file).parent_path().string());
  // The result isn't looked at: a file that can't be read leaves TemplateFileName as it was, and
  // the status goes on showing that name.
  LoadTemplate(file);
  ApplyLayout();
}

// Empties a document and gives it the theme's look, ready for a template. Both the preview
// document and the work document pass through here.
void TMultiMergePrint::ResetDocument(TCustomRichView* View) {
  ApplyThemeToUnicodeRichView(View);
  View->Clear();
}

bool TMultiMergePrint::LoadInto(TCustomRichView* View, const AnsiString& FileName) {
  // Sharing is left open, so a template that another window has open can still be read.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
  TRVDocument& document = View->Document();
  // Lets the layout properties saved in the file, such as the document margins, take effect on
  // loading.
  document.RVFOptions.Include(rvfoLoadLayout);
  return View->LoadRVFFromStream(stream);
}

// Returns true after the file has been read and merged. An empty name, a missing file or a failed
// read gives false, and TemplateFileName keeps its old value. Exceptions from reading or merging
// don't leave this method. The caller runs ApplyLayout to show the result.
bool TMultiMergePrint::LoadTemplate(const AnsiString& FileName) {
  if (FileName.empty()) return false;
  std::error_code error;
  // The form with an error code reports a path that can't be examined as false instead of
  // throwing.
  if (!std::filesystem::is_regular_file(FileName, error)) return false;
  try {
    // Read aside first, so that a file that cannot be read leaves the shown
    // template as it was.
    TRVStyle probeStyle;
    // The trial document has a style of its own, so styles read from the file don't reach prvs.
    // The inner block closes the stream before LoadInto opens the file again.
    TRVDocument probe(&probeStyle);
    {
      TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
      LoadRVFFromStream(probe, stream);
    }
    ResetDocument(arve);
    if (!LoadInto(arve, FileName)) return false;
    MergeTemplate();
    // Set last, so the name stands for a template that was loaded and merged completely.
    TemplateFileName = FileName;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Replaces the fields in arve with the data of the contacts table, so the preview shows a
// filled-in page. Without a connection the template is shown with its fields as they are; with the
// table closed, the document is still tidied and formatted.
void TMultiMergePrint::MergeTemplate() {
  if (!FDm.VxOrg().GetConnected()) return;
  TPlixDBTable& contacts = FDm.Table("Contacts");
  if (contacts.GetActive()) {
    TContactMergeFields fields(contacts);
    MergeData(arve->RVData(), fields);
  }
  arve->RVData().Normalize();
  arve->Format();
}

// ---- paper --------------------------------------------------------------------------------

bool TMultiMergePrint::FillPaperLists() {
  FPrinter->Refresh();
  if (FPrinter->PrinterName().empty()) return false;
  FFilling = true;
  cmbSource->Items()->Clear();
  cmbSize->Items()->Clear();
  for (const TPrinterBin& bin : FPrinter->Bins()) cmbSource->Items()->AddObject(bin.Name, IdObject(bin.Number));
  FBin = 0;
  const std::vector<TPrinterPaper> papers = FPrinter->Papers();
  for (const TPrinterPaper& paper : papers) cmbSize->Items()->AddObject(paper.Name, IdObject(paper.Id));
  // Nothing is selected if the printer's current paper isn't among those it lists.
  cmbSize->SetItemIndex(-1);
  for (std::size_t i = 0; i < papers.size(); ++i)
    if (papers[i].Id == FPrinter->PaperId()) cmbSize->SetItemIndex(static_cast<Integer>(i));
  (FPrinter->Orientation() == poLandscape ? rbLandscape : rbPortrait)->SetChecked(true);
  FFilling = false;
  return true;
}

// Passes orientation, paper and bin from the controls to FPrinter and lays the pages out again,
// since a new paper size or orientation moves the page breaks.
void TMultiMergePrint::ApplyPaperSettings() {
  FPrinter->SetOrientation(rbLandscape->Checked() ? poLandscape : poPortrait);
  const std::vector<TPrinterPaper> papers = FPrinter->Papers();
  const Integer paper = cmbSize->ItemIndex();
  // A position outside the list, including -1 for no selection, leaves the printer's paper as it
  // is.
  if (paper >= 0 && paper < static_cast<Integer>(papers.size())) FPrinter->SetPaperId(papers[paper].Id);
  const std::vector<TPrinterBin> bins = FPrinter->Bins();
  const Integer bin = cmbSource->ItemIndex();
  // Without a selection the bin is 0, the value FillPaperLists also starts from.
  FBin = bin >= 0 && bin < static_cast<Integer>(bins.size()) ? bins[bin].Number : 0;
  FPrinter->SetBin(FBin);  // goes to the queue with the job
  ApplyLayout();
}

// ---- printing -----------------------------------------------------------------------------

void TMultiMergePrint::Tell(const WideString& Text) {
  if (FDm.Dialogs != nullptr)
    FDm.Dialogs->ShowMessage(TDataModuleMessage::Error, Text);
  else
    ShowMessageBox(mkError, Text, "");
}

// Reports the progress of page formatting on the status line. It serves RVPrint1 and, during
// PrintMerged, the preview form's print object too.
void TMultiMergePrint::RVPrint1Formatting(TRVPrint*, Integer PageCompleted, TRVPrintingStep Step) {
  switch (Step) {
    case rvpsStarting:
      StatusBarCaption->SetCaption(u"Repaginating...");
      break;
    case rvpsProceeding:
      StatusBarCaption->SetCaption(u"Repaginating and Formatting Page " + MergeIntText(PageCompleted));
      break;
    case rvpsFinished:
      StatusBarCaption->SetCaption(u"");
      break;
  }
  // Painted at once, because the program doesn't get back to its message loop while pages are
  // being formatted and the caption would otherwise appear only at the end.
  StatusBarCaption->Repaint();
}

void TMultiMergePrint::RVPrint1SendingToPrinter(TRVPrint*, Integer PageCompleted, TRVPrintingStep Step) {
  switch (Step) {
    case rvpsStarting:
      StatusBarCaption->SetCaption(u"Starting to print...");
      break;
    case rvpsProceeding:
      StatusBarCaption->SetCaption(u"Printing Page " + MergeIntText(PageCompleted));
      break;
    case rvpsFinished:
      StatusBarCaption->SetCaption(u"");
      break;
  }
  StatusBarCaption->Repaint();
}

// Collects the contact ids for the chosen range, then lets RunPrintPreview build the document
// through fill and preview it or print it as Mode says. If the ids can't be obtained, the reason
// is shown and neither document is touched.
void TMultiMergePrint::PrintMerged(TplixRichViewEdit* Work, Integer Mode) {
  std::vector<Integer> ids;
  WideString error;
  if (!TContactMergeSource(FDm).ContactIds(Range(), ids, error)) {
    Tell(error);
    return;
  }
  // The same values the window's own preview uses, passed along so that the printed pages break in
  // the same way.
  TPrintMargins margins;
  margins.Left = MarginMM(seLeftMargin);
  margins.Right = MarginMM(seRightMargin);
  margins.Top = MarginMM(seTopMargin);
  margins.Bottom = MarginMM(seBottomMargin);
  ResetDocument(Work);
  const AnsiString file = TemplateFileName;
  // Fills the preview form's document. The lambda refers to local variables of PrintMerged, among
  // them ids and file, so it must not be kept after this method returns.
  auto fill = [&](TPrintPrev& Preview) {
    Preview.PageHeaderText.clear();
    Preview.PageFooterText.clear();
    Preview.ReportTitleText.clear();
    // Emptied before the first copy, because the copies are appended to whatever the document
    // holds.
    Preview.prve->Clear();
    Preview.prvs->TextStyles = Work->Style()->TextStyles;
    Preview.prvs->ParaStyles = Work->Style()->ParaStyles;
    // The window's paper and orientation, and its status line.
    Preview.RVPrint1->SetPrinter(FPrinter.get());
    Preview.RVPrint1->OnFormatting = [this](TRVPrint* Sender, Integer Page, TRVPrintingStep Step) {
      RVPrint1Formatting(Sender, Page, Step);
    };
    Preview.RVPrint1->OnSendingToPrinter = [this](TRVPrint* Sender, Integer Page, TRVPrintingStep Step) {
      RVPrint1SendingToPrinter(Sender, Page, Step);
    };
    // Without a template, a connection or an open contacts table the document stays empty, and the
    // preview still opens.
    if (file.empty()) return;
    TPlixDBTable& contacts = FDm.Table("Contacts");
    if (!FDm.VxOrg().GetConnected() || !contacts.GetActive()) return;
    TContactMergeFields fields(contacts);
    try {
      // The template is read once; every copy is merged from its bytes.
      TMemoryStream source;
      source.LoadFromFile(file);
      TRVDocument& work = Work->Document();
      work.RVFOptions.Include(rvfoLoadLayout);
      // Copies follow the order of ids. An id that is no longer in the table is skipped: for 4, 9
      // and 12 with 9 deleted, two copies are made.
      for (Integer id : ids) {
        // The fields are read from the contacts table, so it has to stand on the right record
        // before a copy is merged. This moves the table's current record, and it isn't moved back
        // afterwards.
        if (!contacts.Locate("id", Variant(id), {})) continue;
        AppendMergedCopy(source, work, fields, Preview.prve->Document());
      }
    } catch (const std::exception&) {
      // What was merged before the failure is printed.
    }
    // The work document's items were replaced behind its view.
    Work->Clear();
  };
  RunPrintPreview(FDm, this, Mode, fill, &margins);
  // Clears whatever progress text is left if the run ended without a final report.
  StatusBarCaption->SetCaption(u"");
}

// ---- the one window -----------------------------------------------------------------------

TMultiMergePrint* ShowMultiMergePrint(Tdm& Dm) {
  if (MultiMergePrint == nullptr) MultiMergePrint = new TMultiMergePrint(Application, Dm);
  MultiMergePrint->Show();
  MultiMergePrint->BringToFront();
  return MultiMergePrint;
}

namespace {
// Initialising this constant runs the registration at program start, with no call from elsewhere.
const bool MergePrintRegistered = (RegisterMultiMergePrint(), true);
}  // namespace

void RegisterMultiMergePrint() {
  (void)MergePrintRegistered;
  // The opener receives the data module when it is called, so registering works before dm exists.
  RegisterMergePrintWindow([](Tdm& Dm) { ShowMultiMergePrint(Dm); });
}
