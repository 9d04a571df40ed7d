/*
 * Builds the rich-text editor window in code, answers the editor's events, and moves notes between
 * the editor and their stored XML. BuildComponents makes the controls and wires the editor;
 * FormCreate then adds the theme, default font and command objects, most of which need the data
 * module. A load clears the editor, reads through the shared XML object or the format-detecting
 * loader, and ends in FinishLoad. Three flags tie the parts together: Busy keeps the form's own
 * changes from counting as edits, FIsModified records the user's edits, and FBodyUnread blocks
 * saving after a failed read.
 */
#include "sections/notes/uBaseRichEditForm.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixRVAnnotate.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVSpellForms.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NetworkNotes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/RichViewTarget.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/utils/vx_utils.h"
#include "datamodule/uDM.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVRuler.h"
#include "platform/richview/RVStoredBytes.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "sections/notes/RichEditCommands.h"
#include "sections/notes/RichEditHyperlinks.h"
#include "sections/notes/RichInsertTools.h"
#include "sections/notes/RichPalettes.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/ScreenFonts.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/CommandLine.h"
#include "platform/win/Kernel.h"
#include "sections/notes/RichEmbeddedControls.h"
#include "sections/notes/RichTablePanel.h"

namespace {

// The form's own changes of the document do not mark it modified.
class TBusyScope {
public:
  explicit TBusyScope(bool& Flag) : FFlag(Flag), FWas(Flag) { FFlag = true; }
  // Puts back the earlier value instead of false, so scopes can nest: when FinishLoad's scope ends
  // inside LoadContentFromText, Busy stays set until the outer one ends.
  ~TBusyScope() { FFlag = FWas; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

private:
  bool& FFlag;
  bool FWas;
};

// Only compared before and after a deletion. Styles can only disappear there, so an equal sum
// means that none of the three lists changed.
Integer StyleCount(const TRVStyle& Style) {
  return Style.TextStyleCount() + Style.ParaStyleCount() + Style.ListStyleCount();
}

// Removes the styles no item uses; the editor lays its items out again when
// that renumbered any.
void DeleteUnusedStyles(TCustomRichViewEdit& Edit) {
  if (Edit.Style() == nullptr) return;
  const Integer before = StyleCount(*Edit.Style());
  Edit.Document().DeleteUnusedStyles(true, true, true);
  if (StyleCount(*Edit.Style()) != before) Edit.Format();
}

// Writes each UTF-16 unit low byte first and adds no byte order mark: "A" (0x0041) becomes 41 00.
// The result is twice as many bytes as there are units.
AnsiString UnitsAsBytes(const WideString& Text) {
  AnsiString bytes;
  bytes.reserve(Text.size() * 2);
  for (char16_t unit : Text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Gives network notes access to the live editor. Each call reads the editor anew, so the result is
// what it holds at that moment, edits not yet saved included. It keeps only a reference and must
// not be used once the editor is gone.
class TEditorNoteView : public TNetworkNoteView {
public:
  explicit TEditorNoteView(TCustomRichViewEdit& Edit) : FEdit(Edit) {}
  AnsiString RichTextData() override {
    TMemoryStream stream;
    FEdit.SaveRVFToStream(stream, false);
    // Saving leaves the position at the end of the stream; without the rewind the read of the rest
    // would return nothing.
    stream.SetPosition(0);
    return RVReadStreamRest(stream);
  }
  WideString PlainText() override { return FEdit.GetPlainText(); }
  AnsiString RtfText() override { return TRtfDocumentWriter().Write(FEdit.Document()); }
  Integer Width() override { return FEdit.Width(); }
  Integer Color() override { return static_cast<Integer>(FEdit.Color()); }

private:
  TCustomRichViewEdit& FEdit;
};

// Made lets a caller pass a toolbar of a derived class that it has already constructed; otherwise
// a plain one is made. Row orders the bars within their dock.
TSpTBXToolbar* NewToolbar(TComponent* Owner, TSpTBXDock* Dock, const char* Name, const WideString& Caption,
                          Integer Row, bool Visible, TSpTBXToolbar* Made = nullptr) {
  TSpTBXToolbar* bar = Made != nullptr ? Made : new TSpTBXToolbar(Owner);
  bar->SetName(Name);
  bar->SetCaption(Caption);
  bar->SetParent(Dock);
  bar->SetDockRow(Row);
  bar->SetVisible(Visible);
  return bar;
}

TMenuItem* AddSubMenu(TComponent* Owner, TMenuItem* Parent, const char* Name, const WideString& Caption) {
  auto* item = new TMenuItem(Owner);
  item->SetName(Name);
  item->SetCaption(Caption);
  Parent->Add(item);
  return item;
}

}  // namespace

// The components come first because the handlers use them without null checks. Loaded is called
// last, when the form's events are all set.
TBaseRichEditForm::TBaseRichEditForm(TComponent* AOwner) : TForm(AOwner) {
  SetName("BaseRichEditForm");
  BuildComponents();
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
  OnResize = [this](TObject* Sender) { FormResize(Sender); };
  Loaded();
}

TBaseRichEditForm::~TBaseRichEditForm() {
  if (OnDestroy) {
    // The event runs here, in the form's own destructor, because FormDestroy still needs the
    // form's members and the editor. By the time the base destructor runs, the members of this
    // class are gone.
    TNotifyEvent destroy = std::move(OnDestroy);
    destroy(this);
  }
  // The reverse of the order in which FormCreate makes them. SpellingActions was given a pointer
  // to RVActions, so it has to go before it.
  Commands.reset();
  Hyperlinks.reset();
  SpellingActions.reset();
  RVActions.reset();
}

void TBaseRichEditForm::BuildComponents() {
  SetClientWidth(730);
  SetClientHeight(504);
  PanelMsgEditor = new TPanel(this);
  PanelMsgEditor->SetName("PanelMsgEditor");
  PanelMsgEditor->SetParent(this);
  PanelMsgEditor->SetBevelOuter(bvNone);
  PanelMsgEditor->SetShowCaption(false);
  PanelMsgEditor->SetBounds(0, 0, 730, 504);

  // The tools panel at the right, with its splitter, hidden.
  PanelRichTools = new TPanel(this);
  PanelRichTools->SetName("PanelRichTools");
  PanelRichTools->SetParent(PanelMsgEditor);
  PanelRichTools->SetBevelOuter(bvNone);
  PanelRichTools->SetShowCaption(false);
  PanelRichTools->SetWidth(182);
  PanelRichTools->SetAlign(alRight);
  PanelRichTools->SetVisible(false);
  ExSplitter3 = new TPlixSplitter(this);
  ExSplitter3->SetName("ExSplitter3");
  ExSplitter3->SetParent(PanelMsgEditor);
  ExSplitter3->SetAlign(alRight);
  ExSplitter3->SetVisible(false);
  ToolsTabSet = new TplixTabset(this);
  ToolsTabSet->SetName("ToolsTabSet");
  ToolsTabSet->SetParent(PanelRichTools);
  ToolsTabSet->SetTabPosition(pRight);
  ToolsTabSet->SetTabHeight(22);
  ToolsTabSet->SetWidth(24);
  ToolsTabSet->SetAlign(alRight);
  // The order of the tabs is the index that ShowToolsPanel takes: 0 is the table page, 1 the
  // hyperlinks page.
  ToolsTabSet->AdvTabs()->Add()->SetCaption(u"Table");
  ToolsTabSet->AdvTabs()->Add()->SetCaption(u"Hyperlinks");
  // The pages all fill the same area of the tools panel and start hidden; ShowToolsPanel decides
  // which one is seen.
  auto toolsPanel = [this](const char* Name) {
    auto* panel = new TPanel(this);
    panel->SetName(Name);
    panel->SetParent(PanelRichTools);
    panel->SetBevelOuter(bvNone);
    panel->SetShowCaption(false);
    panel->SetAlign(alClient);
    panel->SetVisible(false);
    return panel;
  };
  PanelTools_Table = toolsPanel("PanelTools_Table");
  PanelTools_Hyperlinks = toolsPanel("PanelTools_Hyperlinks");
  PanelTools_Anchors = toolsPanel("PanelTools_Anchors");
  PanelTools_Styles = toolsPanel("PanelTools_Styles");
  // Builds its controls on PanelTools_Table, so that panel has to exist already.
  TablePanel = new TRichTablePanel(this);
  vstHyperlinks = new TVirtualStringTree(this);
  vstHyperlinks->SetName("vstHyperlinks");
  vstHyperlinks->SetParent(PanelTools_Hyperlinks);
  vstHyperlinks->SetAlign(alClient);
  vstHyperlinks->SetMultiSelect(true);
  TVirtualTreeColumn* url = vstHyperlinks->Header()->Columns()->Add();
  url->SetText(u"URL");
  url->SetWidth(134);
  ToolsTabSet->OnChange = [this](TObject* Sender, Integer NewTab, bool& AllowChange) {
    ToolsTabSetChange(Sender, NewTab, AllowChange);
  };
  ToolsTabSet->SetTabIndex(1);
  // Called directly as well, so that the hyperlinks page shows whether or not setting the tab
  // index fires OnChange.
  ShowToolsPanel(1);

  // The docks and toolbars around the editor.
  RVEDockTop = new TSpTBXDock(this);
  RVEDockTop->SetName("RVEDockTop");
  RVEDockTop->SetParent(PanelMsgEditor);
  RVEDockTop->SetPosition(dpTop);
  RVEDockBottom = new TSpTBXDock(this);
  RVEDockBottom->SetName("RVEDockBottom");
  RVEDockBottom->SetParent(PanelMsgEditor);
  RVEDockBottom->SetPosition(dpBottom);
  tbrveFontFormat =
      NewToolbar(this, RVEDockTop, "tbrveFontFormat", u"Font Format", 0, true, new TPaintOverToolbar(this));
  tbrveParagraph = NewToolbar(this, RVEDockTop, "tbrveParagraph", u"Paragraph Format", 1, true);
  tbrveTable = NewToolbar(this, RVEDockTop, "tbrveTable", u"Table Tools", 2, false);
  tbrveInsertTools = NewToolbar(this, RVEDockBottom, "tbrveInsertTools", u"Insert Tools", 0, false);
  twNoteTextColors = NewToolbar(this, RVEDockBottom, "twNoteTextColors", u"Text Color Bar", 1, false);
  twNoteTextColors->SetHeight(21);
  cbxFontName = new TSpTBXEditItem(this);
  cbxFontName->SetName("cbxFontName");
  cbxFontName->SetEditWidth(140);
  tbrveFontFormat->Items()->Add(cbxFontName);
  cbxFontSize = new TSpTBXEditItem(this);
  cbxFontSize->SetName("cbxFontSize");
  cbxFontSize->SetEditWidth(40);
  tbrveFontFormat->Items()->Add(cbxFontSize);

  // The ruler above the editor, hidden.
  RVRuler1 = new TRVRuler(this);
  RVRuler1->SetName("RVRuler1");
  RVRuler1->SetParent(PanelMsgEditor);
  RVRuler1->SetAlign(alTop);
  RVRuler1->SetHeight(26);
  RVRuler1->SetVisible(false);

  // The editor.
  rvs.TextStyles.at(0).StyleName = u"Normal";
  // A starting point only: when there is a data module, FormCreate replaces the font name and size
  // of this style with the user's settings and sets its colour.
  rvs.TextStyles.at(0).FontName = u"Verdana";
  rvs.TextStyles.at(0).Size = 8;
  rvs.TextStyles.at(0).Unicode = true;
  rvs.ParaStyles.at(0).StyleName = u"Left";
  rvs.ListStyles.clear();
  rvs.HoverColor = rvclRed;
  rvs.CheckpointColor = rvclLime;
  rve = new TplixRichViewEdit(this);
  rve->SetName("rve");
  rve->SetParent(PanelMsgEditor);
  rve->SetAlign(alClient);
  rve->SetBorderVisible(false);
  rve->SetStyle(&rvs);
  rve->AcceptDragDropFormats = {rvddRVF, rvddRTF, rvddText, rvddUnicodeText, rvddBitmap, rvddMetafile, rvddURL,
                                rvddFiles};
  rve->SetOptions({rvoAllowSelection, rvoScrollToEnd, rvoClientTextWidth, rvoShowPageBreaks, rvoTagsArePChars,
                   rvoAutoCopyText, rvoAutoCopyUnicodeText, rvoAutoCopyRVF, rvoAutoCopyImage, rvoAutoCopyRTF,
                   rvoFormatInvalidate, rvoDblClickSelectsWord, rvoRClickDeselects, rvoShowItemHints});
  rve->WheelStep = 20;
  RVRuler1->SetRichViewEdit(rve);
  // Drops any target made for an earlier editor; ViewTarget makes a new one when it is next asked
  // for.
  FViewTarget.reset();
  FNoteView = std::make_unique<TEditorNoteView>(*rve);

  RichEditActionList = new TActionList(this);
  RichEditActionList->SetName("RichEditActionList");
  MRUTemplates = new TTBMRUList(this);
  MRUTemplates->SetName("MRUTemplates");
  MRUTemplates->SetMaxItems(20);
  MRUTemplates->SetPrefix(u"MRU");
  pmFullEditorMenu = new TPopupMenu(this);
  pmFullEditorMenu->SetName("pmFullEditorMenu");
  rve->SetPopupMenu(pmFullEditorMenu);
  RVEDockTop->SetPopupMenu(pmFullEditorMenu);
  RVEDockBottom->SetPopupMenu(pmFullEditorMenu);
  pmAnnotation = new TPopupMenu(this);
  pmAnnotation->SetName("pmAnnotation");
  AddSubMenu(this, pmAnnotation->Items(), "pmaChangeIcon", u"Change Annotation Icon");
  AddSubMenu(this, pmAnnotation->Items(), "pmaCancel", u"Cancel");
  RichItemContainer = new TMenuItem(this);
  RichItemContainer->SetName("RichItemContainer");
  rimInsert = AddSubMenu(this, RichItemContainer, "rimInsert", u"Insert");
  rimSpelling = AddSubMenu(this, RichItemContainer, "rimSpelling", u"Spelling");
  rimFormat = AddSubMenu(this, RichItemContainer, "rimFormat", u"Format");
  rimFieldMarker = AddSubMenu(this, rimInsert, "rimFieldMarker", u"Field Marker");
  HyperlinksTimer = new TTimer(this);
  HyperlinksTimer->SetName("HyperlinksTimer");
  HyperlinksTimer->SetInterval(2000);
  HyperlinksTimer->SetEnabled(false);
  rvhi = new TRvHtmlImporter(this);
  rvhi->SetName("rvhi");
  rvhi->RichView = rve;
  rvhi->DefaultFontName = u"Verdana";
  rvhi->DefaultFontSize = 8;
  rvhi->DefaultCFontName = u"Courier New";
  rvhi->DefaultCFontSize = 8;
  rvhi->TextColor = rvclBlack;
  rvhi->BackgroundColor = 0xFFFFFF;

  // The editor's events are wired last, so nothing done to the editor above reaches a handler
  // while the form is half built. The handlers run before FormCreate has made the command objects
  // too, which is why they check Commands and Hyperlinks for null.
  rve->OnChange = [this](TObject* Sender) { rveChange(Sender); };
  rve->OnCaretMove = [this](TObject* Sender) { rveCaretMove(Sender); };
  rve->OnKeyDown = [this](TObject* Sender, Word& Key, TShiftState Shift) { rveKeyDown(Sender, Key, Shift); };
  rve->OnKeyPress = [this](TObject* Sender, WideChar& Key) { rveKeyPress(Sender, Key); };
  rve->OnKeyUp = [this](TObject* Sender, Word& Key, TShiftState Shift) { rveKeyUp(Sender, Key, Shift); };
  rve->OnPaste = [this](TObject* Sender, bool& DoDefault) { rvePaste(Sender, DoDefault); };
  rve->OnDblClick = [this](TObject* Sender) { rveDblClick(Sender); };
  rve->OnRVMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, Integer ItemNo, Integer X,
                            Integer Y) { rveRVMouseUp(Sender, Button, Shift, ItemNo, X, Y); };
  rve->OnSelect = [this](TObject* Sender) { rveSelect(Sender); };
  rve->OnSpellingCheck = [this](TObject* Sender, const WideString& Word, Integer StyleNo, bool& Misspelled) {
    rveSpellingCheck(Sender, Word, StyleNo, Misspelled);
  };
}

void TBaseRichEditForm::CreateParams(TCreateParams& Params) {
  // The base class fills Params first; run afterwards, it could overwrite the two changes below.
  TForm::CreateParams(Params);
  // An editor window of its own gets a taskbar button; it has no owner
  // window here (a top-level window).
  Params.ExStyle |= WS_EX_APPWINDOW;
  Params.WndParent = 0;
}

// ---- creation ----------------------------------------------------------------

void TBaseRichEditForm::LoadSmileyImages() {
  if (dm == nullptr) return;
  TPlixPngImageList& smilies = dm->ImageListSmilies();
  // The list belongs to the data module and is shared, so the first editor form fills it and later
  // ones find it ready.
  if (smilies.Count() > 0) return;
  smilies.Clear();
  const AnsiString folder = dm->Folders().SystemFolder + "System/Smilies/";
  // Tries Image_000.png to Image_068.png. Pictures are appended, so a list index matches the
  // number in the file name only while no earlier file was skipped.
  for (Integer index = 0; index <= 68; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "Image_%03d.png", static_cast<int>(index));
    const AnsiString file = folder + name;
    if (!std::filesystem::exists(std::string(file))) continue;
    try {
      TMemoryStream stream;
      stream.LoadFromFile(file);
      stream.SetPosition(0);
      smilies.AddPngStream(stream);
    } catch (const std::exception&) {
      // A file that is no picture is skipped like a missing one.
    }
  }
}

// Sets up what needs more than the bare controls. Without a data module there is no theme, no
// default font from the settings and no RVActions or SpellingActions, and therefore no Commands
// either; code that uses Commands has to allow for null.
void TBaseRichEditForm::FormCreate(TObject*) {
  // 1. Room for each hyperlink row's target and kind.
  vstHyperlinks->SetNodeDataSize(static_cast<Integer>(2 * sizeof(void*)));
  // 2.
  ProgramBaseName = ExtractFileName(ParamStr(0));
  // Cuts the extension at the last dot: "App.exe" becomes "App". A dot in first place is no
  // extension and stays. AssignExportHooks puts the name into exported HTML.
  if (const auto dot = ProgramBaseName.rfind('.'); dot != AnsiString::npos && dot > 0)
    ProgramBaseName.erase(dot);
  // 3.
  LoadSmileyImages();
  // 4.
  ItemLinksAllowed = FieldMarkersAllowed = true;
  EditorMode = 2;
  FDblClickTick = 0;
  // 5.
  if (dm != nullptr) dm->ApplyThemeToForm(this);
  // 6.
  RVRuler1->ControlColor = ThemeBtnFace;
  RVRuler1->MarginColor = ThemeBtnShadow;
  RVRuler1->RulerColor = ThemeWindow;
  RVRuler1->FontColor = ThemeWindowText;
  RVRuler1->UnitsProgram = ruPixels;
  RVRuler1->UnitsDisplay = ruPixels;
  RVRuler1->SetVisible(false);
  // 7.
  vstHyperlinks->SetColor(ShiftColor(ThemeBtnFace, 8));
  // 8.
  FontNameItems = ScreenFontNames();
  // 9.
  rve->StartAnimation();
  // 10.
  if (dm != nullptr) {
    // Style 0 is also the one given to the message line of ReadBodyFailed and to plain text loaded
    // with LoadTextA, so these follow the user's default font unless a loaded note brings its own
    // styles.
    TFontInfo& normal = rvs.TextStyles.at(0);
    normal.FontName = dm->Settings.DefScribFontName;
    normal.Size = dm->Settings.DefScribFontSize;
    normal.Color = dm->Settings.DefScribFontColor;
  }
  // The command pack and the spelling commands act on this editor.
  if (dm != nullptr) {
    RVActions = std::make_unique<TrvActionPack>(this, RichEditActionList, &dm->RVAControlPanel1());
    RVActions->SetEditor(rve);
    // The control panel belongs to the data module and can outlive this form, so the handler
    // captures nothing of the form and looks dm up each time.
    dm->RVAControlPanel1().OnPrint = [](TCustomRichViewEdit* Editor, Integer Mode, bool Selection) {
      if (dm != nullptr) dm->PrintRichView(Editor, Mode, Selection);
    };
    // Takes the addresses of the two settings, not their values, so dm->Settings has to stay in
    // place for as long as this object lives.
    SpellingActions = std::make_unique<TRVSpellingActions>(this, RichEditActionList, RVActions.get(), &dm->Spelling(),
                                                           &dm->Settings.SpellAsYouType,
                                                           &dm->Settings.AutoCorrectWords);
  }
  BuildAnnotationIconMenu(*this);
  Hyperlinks = std::make_unique<TRichEditHyperlinks>(*this);
  // Made last and only when both action packs exist. Hyperlinks above has no such condition and
  // works without a data module.
  if (RVActions && SpellingActions) Commands = std::make_unique<TRichEditCommands>(*this);
  // 11. The picture command's filter comes from the data module's picture
  // dialog, which the data module does not have yet: the pack's own stays.
  // 12.
  LoadTemplateHistory();
  // 13.
  FIsModified = false;
}

void TBaseRichEditForm::FormShow(TObject*) { SetShowHint(Application->ShowHint()); }

// Does not look at the modified flag and never refuses: whoever needs the content has to fetch it
// before the form closes. The template history is saved here, while Commands still exists.
void TBaseRichEditForm::FormCloseQuery(TObject*, bool& CanClose) {
  SaveTemplateHistory();
  CanClose = true;
}

// Without Commands there is no history to load, and SaveTemplateHistory likewise does nothing.
void TBaseRichEditForm::LoadTemplateHistory() {
  if (Commands) Commands->Tools->LoadTemplateHistory();
}

void TBaseRichEditForm::SaveTemplateHistory() {
  if (Commands) Commands->Tools->SaveTemplateHistory();
}

// A handler set from outside takes over completely. Otherwise a menu is made for this one call,
// and the data module is handed its root item as it opens.
void TBaseRichEditForm::ShowScratchpadMenu(TPoint At) {
  if (OnScratchpadMenu) {
    OnScratchpadMenu(At);
    return;
  }
  if (dm == nullptr) return;
  TSpTBXPopupMenu menu(nullptr);
  menu.Items()->OnPopup = [](TObject* Sender) { dm->sbmInsCommonPhrasePopup(static_cast<TTBCustomItem*>(Sender)); };
  menu.Popup(At.X, At.Y);
}

// The form frees itself after closing, so pointers to it must not be used from then on.
void TBaseRichEditForm::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

// Runs from the destructor, where an escaping exception would end the program; hence the catch of
// everything around Clear.
void TBaseRichEditForm::FormDestroy(TObject*) {
  try {
    rve->Clear();
  } catch (...) {
  }
}

// PanelMsgEditor has no alignment and must be fitted to the client area by hand. The controls on
// it are aligned or docked and follow it.
void TBaseRichEditForm::FormResize(TObject*) {
  PanelMsgEditor->SetBounds(0, 0, ClientWidth(), ClientHeight());
}

void TBaseRichEditForm::ToolsTabSetChange(TObject*, Integer NewTab, bool&) { ShowToolsPanel(NewTab); }

// Shows one page for an index from 0 to 3 and hides the others; any other index, such as -1 for no
// tab, hides all four.
void TBaseRichEditForm::ShowToolsPanel(Integer index) {
  PanelTools_Table->SetVisible(index == 0);
  PanelTools_Hyperlinks->SetVisible(index == 1);
  PanelTools_Anchors->SetVisible(index == 2);
  PanelTools_Styles->SetVisible(index == 3);
}

// ---- the modified flag and the editor's events -----------------------------------

void TBaseRichEditForm::SetIsModified(bool Value) {
  if (FIsModified != Value) FIsModified = Value;
}

void TBaseRichEditForm::rveChange(TObject*) {
  // Loading, clearing and style clean-up change the document too; while Busy is set they neither
  // mark the note modified nor start the hyperlink timer.
  if (Busy) return;
  SetIsModified(true);
  if (dm != nullptr && dm->Settings.AutoScanDocForHyperLinks) {
    // Switching the timer off and on starts its wait again, so during steady typing it fires 2
    // seconds after the last change and not in between.
    HyperlinksTimer->SetEnabled(false);
    HyperlinksTimer->SetInterval(2000);
    HyperlinksTimer->SetEnabled(true);
  }
}

void TBaseRichEditForm::rveCaretMove(TObject* Sender) {
  // Sender need not be the form's main editor. The table page is refreshed for rve alone, while
  // the font boxes below take their style from whichever editor moved its caret.
  if (Sender == rve) TablePanel->RefreshTablePanel();
  // The colour buttons' bars follow the caret's style.
  tbrveFontFormat->Invalidate();
  auto* edit = dynamic_cast<TCustomRichViewEdit*>(Sender);
  if (edit == nullptr || edit->Style() == nullptr || !cbxFontName->Enabled()) return;
  const Integer styleNo = edit->CurTextStyleNo();
  // A style number outside the list leaves the boxes showing what they had.
  if (styleNo < 0 || styleNo >= edit->Style()->TextStyleCount()) return;
  const TFontInfo& font = edit->Style()->TextStyles.at(static_cast<std::size_t>(styleNo));
  // Marks the writes to the two boxes as the form's own. Each box is also written only when its
  // text differs, so a caret moving within one style leaves them untouched.
  TBusyScope guard(FFontBoxGuard);
  if (cbxFontName->Text() != font.FontName) cbxFontName->SetText(font.FontName);
  const WideString size = AnsiToWide(IntToStr(font.Size));
  if (cbxFontSize->Text() != size) cbxFontSize->SetText(size);
}

void TBaseRichEditForm::rveKeyDown(TObject*, Word& Key, TShiftState Shift) {
  // Commands come first, ahead of the fixed keys below. Setting Key to 0 tells the editor that the
  // key has been used up.
  if (Commands && Commands->HandleShortCut(Key, Shift)) {
    Key = 0;
    return;
  }
  // Corrects the word before Enter or the space is inserted, while the caret still stands right
  // behind it. Other delimiters are dealt with in rveKeyPress.
  if ((Key == VK_RETURN || Key == VK_SPACE) && dm != nullptr && dm->Settings.AutoCorrectWords)
    RVAutoCorrectBeforeCaret(*rve, dm->Spelling().AutoCorrect);
  if (Key == VK_RETURN && Shift.Contains(ssAlt)) {
    // Alt+Enter does what a click on the annotation at the caret does; with no annotation there
    // the key goes on as usual.
    if (TPlixRVAnnotate* marker = AnnotationAtCaret(*this)) {
      Key = 0;
      marker->Click();
      return;
    }
  }
  if (Shift.Contains(ssCtrl) && (Key == VK_UP || Key == VK_DOWN)) {
    // Ctrl+Up and Ctrl+Down scroll by 20, the same amount as WheelStep, and leave the caret where
    // it is.
    rve->SetVScrollPos(rve->VScrollPos() + (Key == VK_UP ? -20 : 20));
    Key = 0;
  }
}

void TBaseRichEditForm::rveKeyPress(TObject*, WideChar& Key) {
  // GetKeyState is negative while a key is held, so this drops the tab character that Ctrl+Tab
  // would otherwise insert.
  if (Key == u'\t' && GetKeyState(VK_CONTROL) < 0) {
    Key = 0;
    return;
  }
  if (dm == nullptr || !dm->Settings.AutoCorrectWords) return;
  const WideString delimiters = rve->Delimiters();
  // The apostrophe triggers a correction even when it is not among the editor's delimiters. The
  // space is left out because rveKeyDown has already corrected for it.
  if (Key == u'\'' || (Key != u' ' && delimiters.find(Key) != WideString::npos))
    RVAutoCorrectBeforeCaret(*rve, dm->Spelling().AutoCorrect);
}

void TBaseRichEditForm::rveKeyUp(TObject*, Word& Key, TShiftState Shift) {
  // Letter keys have their ASCII code as key code, so 74 is J: Ctrl+J and Ctrl with the keypad's
  // star open the scratchpad menu.
  if ((Key == 74 || Key == VK_MULTIPLY) && Shift.Contains(ssCtrl)) {
    Key = 0;
    // Under the caret: the editor's client origin and the caret's line are
    // what the layer tells; the menu opens 10 pixels below.
    TPoint at = rve->ClientToScreen(TPoint{0, 0});
    at.Y += 10;
    ShowScratchpadMenu(at);
  }
}

void TBaseRichEditForm::rvePaste(TObject*, bool& DoDefault) {
  // Unless the setting is on and the clipboard holds a bitmap, DoDefault stays as it came and the
  // editor pastes in its own way.
  if (dm == nullptr || !dm->Settings.PasteImagesAsJPG || !Clipboard()->HasFormat(CF_BITMAP)) return;
  TBitmap bitmap;
  Clipboard()->AssignTo(&bitmap);
  // Quality and progressive encoding are set before Compress, which uses them. InsertPicture then
  // takes over ownership of the picture, and clearing DoDefault keeps the editor from pasting it a
  // second time.
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->SetCompressionQuality(dm->Settings.PasteImagesAsJPGQuality);
  jpeg->SetProgressiveEncoding(dm->Settings.PasteImagesAsJPGProg);
  jpeg->Assign(&bitmap);
  jpeg->Compress();
  rve->InsertPicture(u"", std::move(jpeg), rvvaBaseline);
  DoDefault = false;
}

void TBaseRichEditForm::rveDblClick(TObject*) {
  // Notes the time and raises the flag that rveRVMouseUp needs to tell the release ending this
  // double click from that of a third click.
  FDblClickTick = GetTickCount();
  FDblClicked = true;
}

// Recognises a triple click. Suppose rveDblClick notes tick 5000: the release at 5080 finds
// FDblClicked set and only clears it. A further release at 5400 finds it clear and 400 ms gone,
// below 1000, so it selects: with Ctrl the current line, otherwise whole paragraphs.
void TBaseRichEditForm::rveRVMouseUp(TObject*, TMouseButton Button, TShiftState Shift, Integer ItemNo, Integer,
                                     Integer) {
  if (Button != mbLeft) return;
  // Has to run before the flag is cleared at the end, since it is told whether this release
  // belongs to a double click.
  if (Hyperlinks) Hyperlinks->rveMouseUp(ItemNo, FDblClicked);
  if (!FDblClicked && FDblClickTick != 0 && GetTickCount() - FDblClickTick < 1000) {
    if (Shift.Contains(ssCtrl)) {
      rve->SelectCurrentLine();
    } else {
      if (ItemNo >= 0 && ItemNo < rve->ItemCount()) rve->SelectItem(ItemNo);
      // Posted instead of done at once, so the selection is widened in WndProc after the editor
      // has finished with this mouse message. It starts from the selection SelectItem has just
      // made.
      PostMessage(Handle(), WM_SELECT_PARAGRAPHS, 0, 0);
    }
    // Uses the click up, so that a fourth click within the second does not select again.
    FDblClickTick = 0;
  }
  FDblClicked = false;
}

void TBaseRichEditForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_SELECT_PARAGRAPHS) {
    Integer startNo = 0, startOffs = 0, endNo = 0, endOffs = 0;
    rve->GetSelectionBounds(startNo, startOffs, endNo, endOffs, true);
    // The message arrives later than it was posted, so the range is checked against the document
    // as it is now. Negative item numbers mean that there is no selection.
    if (startNo >= 0 && endNo >= 0 && endNo < rve->ItemCount()) {
      rve->SelectParagraphs(startNo, endNo);
      rve->Invalidate();
    }
    return;
  }
  TForm::WndProc(Message);
}

void TBaseRichEditForm::rveSelect(TObject*) {
  if (dm != nullptr && dm->Settings.AutoCopyonSelect && rve->SelectionExists()) rve->CopyDef();
}

void TBaseRichEditForm::rveSpellingCheck(TObject*, const WideString& Word, Integer, bool& Misspelled) {
  // Overwrites Misspelled in every case; without a data module no word is marked.
  Misspelled = dm != nullptr && RVLiveSpellingMisspelt(dm->SpellChecker(), dm->Settings.SpellAsYouType,
                                                       rve->ReadOnly(), Word);
}

void TBaseRichEditForm::InsertText(const WideString& Text) { rve->InsertText(Text); }

// Made on first use and then kept, so later calls return the same object.
TRichViewTarget& TBaseRichEditForm::ViewTarget() {
  if (!FViewTarget) {
    TRichViewTarget* target = nullptr;
    FViewTarget = RichViewTargetOf(rve, target);
  }
  return *FViewTarget;
}

TNetworkNoteView& TBaseRichEditForm::NoteView() { return *FNoteView; }

// ---- Unicode -----------------------------------------------------------------------

void TBaseRichEditForm::ConvertItemsToUnicode(TCustomRVData& Data) {
  RVWalkItems(Data, [](TCustomRVData& List, Integer Index) {
    TCustomRVItemInfo& item = List.GetItem(Index);
    if (!item.IsText() || item.Unicode) return;
    // TextW has to read the item while it still counts as 8-bit, so the new text is stored before
    // the old bytes are cleared and the flag is set.
    item.Text = item.TextW();
    item.AnsiText.clear();
    item.Unicode = true;
  });
}

void TBaseRichEditForm::EnsureUnicodeStyles(TCustomRichViewEdit* Editor) {
  if (Editor == nullptr || Editor->Style() == nullptr) return;
  std::vector<TFontInfo>& styles = Editor->Style()->TextStyles;
  bool all = true;
  for (const TFontInfo& style : styles) all = all && style.Unicode;
  // When every style is Unicode already, the walk over the items and the new layout are saved.
  // LoadContentFromField relies on this cheap exit, as it calls here twice.
  if (all) return;
  // Items and styles are switched in the same call, so that no 8-bit item is left under a Unicode
  // style when the editor is laid out again.
  ConvertItemsToUnicode(Editor->RVData());
  for (TFontInfo& style : styles) style.Unicode = true;
  Editor->Format();
}

// ---- the stored form ------------------------------------------------------------------

void TBaseRichEditForm::ClearAndTheme() {
  TBusyScope busy(Busy);
  // A failed read left the editor read-only, and a new load lifts that. With the flag clear, a
  // read-only state set by someone else is left alone.
  if (FBodyUnread) {
    FBodyUnread = false;
    rve->SetReadOnly(false);
  }
  rve->Clear();
  ApplyThemeToRichView(rve);
}

// The common end of the loads. Unused styles go before Format, so that the layout is made with the
// final style numbers, and the embedded controls are wired once the items are in place. It may run
// twice in one load, as in LoadContentFromField.
void TBaseRichEditForm::FinishLoad() {
  TBusyScope busy(Busy);
  rve->Document().DeleteUnusedStyles(true, true, true);
  rve->Format();
  WireEmbeddedControls(*this);
}

// Replaces the content with a single line of explanation. While FBodyUnread is set,
// SaveContentToStream returns false and GetContentText raises; ClearAndTheme resets it at the next
// load.
void TBaseRichEditForm::ReadBodyFailed(const WideString& Line) {
  TBusyScope busy(Busy);
  rve->Clear();
  rve->AddNLW(Line, 0, 0);
  rve->Format();
  // What is shown is not the body: nothing may save it in its place.
  FBodyUnread = true;
  rve->SetReadOnly(true);
}

// Returns false when there is nothing fit to save or the writer fails. The modified flag is
// cleared only after the writer has finished, so a failed save leaves the note marked as it was.
bool TBaseRichEditForm::SaveContentToStream(TStream& Stream) {
  if (FBodyUnread || dm == nullptr) return false;
  try {
    Stream.SetPosition(0);
    TBusyScope busy(Busy);
    DeleteUnusedStyles(*rve);
    // The XML object is shared through the data module, so it is tied to this editor's document
    // only for the length of this scope.
    TRichViewXMLBinding binding(dm->RichViewXML1(), rve->Document());
    dm->RichViewXML1().SaveToStream(Stream);
  } catch (const std::exception&) {
    return false;
  }
  SetIsModified(false);
  return true;
}

// Raises where SaveContentToStream would return false, since an empty string could be taken for an
// empty note. It leaves the modified flag alone; clearing it is up to the caller.
AnsiString TBaseRichEditForm::GetContentText() {
  if (FBodyUnread) throw Exception("The note could not be read and is not saved over its stored form.");
  if (dm == nullptr) throw Exception("The data module is missing.");
  TBusyScope busy(Busy);
  DeleteUnusedStyles(*rve);
  TRichViewXMLBinding binding(dm->RichViewXML1(), rve->Document());
  return dm->RichViewXML1().SaveToString();
}

// On false the earlier content is already gone, because the editor is cleared before anything is
// read, and the modified flag keeps its value.
bool TBaseRichEditForm::LoadContentFromStream(TStream& Stream) {
  ClearAndTheme();
  if (dm == nullptr) return false;
  try {
    TBusyScope busy(Busy);
    Stream.SetPosition(0);
    {
      // The inner block ends the binding before FinishLoad works on the document.
      TRichViewXMLBinding binding(dm->RichViewXML1(), rve->Document());
      dm->RichViewXML1().LoadFromStream(Stream);
    }
    FinishLoad();
  } catch (const std::exception&) {
    return false;
  }
  SetIsModified(false);
  return true;
}

// Lets RVLoadAuto recognise the format from the bytes, so unlike LoadContentFromStream it needs no
// data module.
bool TBaseRichEditForm::LoadContentFromStreamAuto(TStream& Stream) {
  ClearAndTheme();
  try {
    TBusyScope busy(Busy);
    Stream.SetPosition(0);
    RVLoadAuto(rve->Document(), RVReadStreamRest(Stream), rvatSystemCodePage);
    FinishLoad();
  } catch (const std::exception&) {
    return false;
  }
  SetIsModified(false);
  return true;
}

// Tries the text as XML first. If that fails, text without an XML declaration goes to the
// format-detecting loader, and text with one gets a second try as 8-bit XML before the failure
// line is shown. It does not reset the modified flag; LoadContentFromField does that.
void TBaseRichEditForm::LoadContentFromText(const WideString& Text) {
  ClearAndTheme();
  if (Text.empty() || dm == nullptr) return;
  TBusyScope busy(Busy);
  TRichViewXML& xml = dm->RichViewXML1();
  const AnsiString units = UnitsAsBytes(Text);
  bool read = false;
  try {
    TRichViewXMLBinding binding(xml, rve->Document());
    // A body stored the old way is its 8-bit bytes widened: read as bytes,
    // its declaration decodes it.
    xml.LoadFromString(IsWidenedEightBitBody(Text) ? WideToAnsi(Text) : units);
    read = true;
  } catch (const std::exception&) {
  }
  if (!read) {
    // Copy counts from 1, so this compares the first five characters. A text such as "Hello" is
    // handed to the loader as UTF-16 bytes, and if that fails as well the editor is left empty.
    if (Copy(Text, 1, 5) != u"<?xml") {
      try {
        RVLoadAuto(rve->Document(), units, rvatSystemCodePage);
      } catch (const std::exception&) {
        rve->Clear();
      }
    } else {
      try {
        TRichViewXMLBinding binding(xml, rve->Document());
        // The first try may have passed UTF-16 bytes under a declaration that names an 8-bit
        // encoding; narrowed to 8 bits, the two can agree.
        xml.LoadFromString(WideToAnsi(Text));
      } catch (const std::exception&) {
        ReadBodyFailed(u"Appears to be a very unknown xml.");
      }
    }
  }
  FinishLoad();
}

// The counterpart of LoadContentFromText for text that is already 8-bit: with no widening to undo,
// one try as XML is enough. Empty text leaves a cleared editor and skips FinishLoad.
void TBaseRichEditForm::LoadContentFromAnsiText(const AnsiString& Text) {
  ClearAndTheme();
  if (Text.empty() || dm == nullptr) return;
  TBusyScope busy(Busy);
  TRichViewXML& xml = dm->RichViewXML1();
  try {
    TRichViewXMLBinding binding(xml, rve->Document());
    xml.LoadFromString(Text);
  } catch (const std::exception&) {
    if (Copy(Text, 1, 5) != "<?xml") {
      try {
        // 8-bit text: no UTF-16 detection.
        if (RVLoadAuto(rve->Document(), Text, rvatSystemCodePage) == rvlkUnicodeText)
          rve->Document().LoadTextA(Text, 0, 0);
      } catch (const std::exception&) {
        rve->Clear();
      }
    } else {
      ReadBodyFailed(u"Appears xml.");
    }
  }
  FinishLoad();
}

// Accepts XML only: on failure no other format is tried and no explaining line is shown.
// FinishLoad runs in every case, also for empty text.
void TBaseRichEditForm::LoadXMLFromAnsiText(const AnsiString& Text) {
  ClearAndTheme();
  if (!Text.empty() && dm != nullptr) {
    TBusyScope busy(Busy);
    try {
      TRichViewXMLBinding binding(dm->RichViewXML1(), rve->Document());
      dm->RichViewXML1().LoadFromString(Text);
    } catch (const std::exception&) {
    }
  }
  FinishLoad();
}

// What has just been set counts as the stored state, so the flag is cleared after the load.
void TBaseRichEditForm::SetContentText(const AnsiString& Text) {
  LoadContentFromAnsiText(Text);
  SetIsModified(false);
}

void TBaseRichEditForm::LoadContentFromField(TPlixDBTable* Table, const AnsiString& FieldName) {
  ClearAndTheme();
  EnsureUnicodeStyles(rve);
  SetIsModified(false);
  // With no open table the result is an empty, unmodified editor, not an error.
  if (Table == nullptr || !Table->GetActive()) return;
  LoadContentFromText(Table->GetWideString(FieldName));
  // Needed again because a loaded body can bring 8-bit styles of its own, which the call before
  // the load could not know.
  EnsureUnicodeStyles(rve);
  // LoadContentFromText returns early for an empty field without finishing, so this call also
  // completes that case.
  FinishLoad();
  SetIsModified(false);
}

// ---- export hooks ----------------------------------------------------------------------

WideString TBaseRichEditForm::ExportLinkTarget(const WideString& Target) {
  const AnsiString text = UTF8Encode(Target);
  // Puts "mailto:" before a bare e-mail address. The test ignores case, so a target that already
  // contains the prefix in capitals is not given a second one.
  if (IsEmailAddress(text) && Pos("MAILTO:", UpperCase(text)) == 0) return u"mailto:" + Target;
  return Target;
}

// Writes a picture as an RTF group with the PNG data in hex. An empty result means "not handled":
// no picture, one without size, or a kind other than PNG and bitmap, which the caller leaves to
// the writer.
AnsiString TBaseRichEditForm::RtfPngPictureGroup(const TCustomRVItemInfo& Item) {
  const TGraphic* graphic = Item.Graphic.get();
  // Zero sizes are turned away here because width and height are divisors in the scaling below.
  if (graphic == nullptr || graphic->Width() == 0 || graphic->Height() == 0) return AnsiString();
  TPngImage png;
  if (const auto* asPng = dynamic_cast<const TPngImage*>(graphic))
    png.Assign(asPng);
  else if (const auto* asBitmap = dynamic_cast<const TBitmap*>(graphic))
    png.Assign(asBitmap);
  else
    return AnsiString();
  const Integer w = graphic->Width(), h = graphic->Height();
  // The picture's own size, followed by the shown size as a percentage of it: a picture 200 wide
  // shown at 150 gets \picscalex75. A shown size of 0 means none was set, and the scale is left
  // out.
  AnsiString group = "{\\pict\\pngblip\\picw" + IntToStr(w) + "\\pich" + IntToStr(h);
  // Rounded half to even, as the original's Round.
  if (Item.ImageWidth > 0) group += "\\picscalex" + IntToStr(Round(Item.ImageWidth * 100.0 / w));
  if (Item.ImageHeight > 0) group += "\\picscaley" + IntToStr(Round(Item.ImageHeight * 100.0 / h));
  group += " ";
  TMemoryStream bytes;
  png.SaveToStream(bytes);
  static const char digits[] = "0123456789abcdef";
  bytes.SetPosition(0);
  // Each byte becomes two digits, high half first: 0x89 gives "89". It has to be unsigned, as a
  // negative value would index outside the digits.
  for (unsigned char b : RVReadStreamRest(bytes)) {
    group.push_back(digits[b >> 4]);
    group.push_back(digits[b & 15]);
  }
  group += "}";
  return group;
}

void TBaseRichEditForm::AssignExportHooks(THtmlDocumentWriter& Writer) {
  const AnsiString generator = ProgramBaseName;
  Writer.OnWriteHead = [generator](AnsiString& Head) {
    Head += "<meta name=\"GENERATOR\" content=\"Harlaxon " + generator + "\">\n";
  };
  // Holds the file names already given out, so that two pictures do not end up in one file. It is
  // shared because copying the hook must not copy the set: all copies have to see the same names.
  auto used = std::make_shared<std::set<AnsiString>>();
  Writer.OnSavePicture = [used](const TCustomRVItemInfo& Item, const AnsiString& Folder, WideString& Source,
                                bool& Handled) {
    // A picture without a file name is left to the writer, as Handled stays unset.
    if (Item.FileName.empty()) return;
    Handled = true;
    if (Pos("://", AnsiLowerCase(Item.FileName)) > 0) {
      // A picture of the web stays where it is.
      Source = UTF8Decode(Item.FileName);
      return;
    }
    if (Item.Graphic == nullptr) {
      // The item has a name but no picture to write, so it is reported as handled with an empty
      // source.
      Source.clear();
      return;
    }
    const AnsiString name = RVHtmlPictureFileName(Folder, Item.FileName, *used, true);
    // Folder and name are simply joined, so Folder has to end in a separator. With an empty Folder
    // nothing is written, yet the source still gets the name.
    if (!Folder.empty()) Item.Graphic->SaveToFile(Folder + name);
    Source = UTF8Decode(name);
  };
  // The list is taken when the hooks are assigned: one set on the editor later is not seen, and
  // this one must live until the export is done.
  TCustomImageList* images = rve->ImageList;
  Writer.OnSaveBullet = [images](const TCustomRVItemInfo& Item, TRVColor Background, const AnsiString& Folder,
                                 WideString& Source) {
    if (images == nullptr || Folder.empty() || Item.ImageIndex < 0 || Item.ImageIndex >= images->Count()) return;
    TBitmap bitmap;
    bitmap.SetSize(images->Width(), images->Height());
    // With no background colour of its own, the bullet is drawn over the window colour. Both are
    // resolved to real RGB so that they can be compared with pixels below.
    const TColor back = ColorToRGB(static_cast<TColor>(Background == rvclNone ? clWindow : Background));
    bitmap.Canvas()->Brush()->SetColor(back);
    bitmap.Canvas()->FillRect(TRect{0, 0, images->Width(), images->Height()});
    images->Draw(bitmap.Canvas(), 0, 0, Item.ImageIndex);
    TPngImage png;
    png.Assign(&bitmap);
    // Transparent where the background shows.
    const Cardinal backRGB = ((back & 0xFF) << 16) | (back & 0xFF00) | ((back >> 16) & 0xFF);
    // A colour value holds red in the low byte and a pixel holds blue there, so red and blue were
    // swapped: 0x0000FF became 0xFF0000. Writing that value back with a zero top byte makes the
    // pixel fully transparent. Pixels of the bullet itself that have exactly this colour become
    // transparent too.
    for (Integer y = 0; y < png.Height(); ++y)
      for (Integer x = 0; x < png.Width(); ++x)
        if ((png.PixelARGB(x, y) & 0xFFFFFFu) == backRGB) png.SetPixelARGB(x, y, backRGB);
    char name[64];
    // The name depends on the image index alone, such as "bullet_3.png", so bullets with the same
    // image share one file.
    std::snprintf(name, sizeof name, "%s%s%d.png", "", "bullet_", static_cast<int>(Item.ImageIndex));
    png.SaveToFile(Folder + name);
    Source = UTF8Decode(name);
  };
  Writer.OnWriteHyperlink = [](const TCustomRVItemInfo& Item, WideString& Target) {
    // A text link without a target uses its visible text as the target, which then goes through
    // the same e-mail rule.
    if (Target.empty() && Item.IsText()) Target = Item.TextW();
    Target = ExportLinkTarget(Target);
  };
}

// Returning without setting Handled leaves the picture to the writer's own code. Link targets
// follow the same rule as in the HTML export.
void TBaseRichEditForm::AssignExportHooks(TRtfDocumentWriter& Writer) {
  Writer.OnWritePicture = [](const TCustomRVItemInfo& Item, AnsiString& Group, bool& Handled) {
    const AnsiString group = RtfPngPictureGroup(Item);
    if (group.empty()) return;
    Group = group;
    Handled = true;
  };
  Writer.OnWriteHyperlink = [](const WideString& Tag, WideString& Target) { Target = ExportLinkTarget(Tag); };
}

// The target becomes the item's tag unchanged. A "mailto:" added on export therefore stays in the
// tag, and ExportLinkTarget does not add it again next time.
void TBaseRichEditForm::AssignImportHooks(TRtfDocumentReader& Reader) {
  Reader.OnReadHyperlink = [](const WideString& Target, WideString& Tag) { Tag = Target; };
}
