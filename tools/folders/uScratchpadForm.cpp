/*
 * Builds and runs a window that keeps short texts with an author in a tree of folders, stored in
 * two tables of the data module's CommonStuff database; as a modal picker it hands one text back.
 * The constructor creates the controls and wires their events, the last steps being menus and then
 * saved settings; the tree is filled when the window shows. Focusing a folder copies its id and
 * type into the CurrentFolder fields, and loading, adding and previewing phrases work from those.
 * Most changes are written to the tables first and the list is then reloaded, with the affected
 * phrase found again by id. List nodes are therefore short-lived, and an id is what should be kept
 * across a reload or a dialog.
 */
#include "tools/folders/uScratchpadForm.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/plixRegistry.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "tools/folders/FolderTools.h"

namespace {

// ReadSettings and WriteSettings open the same key through this name, so changing it makes the
// saved layout and last folder unreachable.
constexpr char ScratchpadSettingsKey[] = "ScratchpadForm";
constexpr const char16_t* ScratchpadFolderWord = u"Folder";
// Function keys have consecutive virtual key codes, so F2 and F3 are counted up from VK_F1.
constexpr Word ScratchpadKeyF2 = VK_F1 + 1;
constexpr Word ScratchpadKeyF3 = VK_F1 + 2;

// One row of the phrase list.
struct TPhraseNodeData : TVTNodeRecord {
  // 0 is a real id here, so a default-constructed record cannot be told from the first row by its
  // id.
  Integer id = 0;
  // The place in the user's own order, written as 1..n by RenumberPhrases and compared when the
  // list has no sort column.
  Integer Position = 0;
  Integer FolderId = 0;
  WideString Author;
  WideString Text;
};

// The record belongs to the node, so the pointer is good only until the node is deleted or its
// tree cleared. A null node gives null, which lets event handlers pass on whatever they receive.
TFolderNodeData* ScratchFolder(TBaseVirtualTree* Tree, const TVirtualNode* Node) {
  return Node != nullptr ? Tree->GetNodeRecord<TFolderNodeData>(Node) : nullptr;
}

// The counterpart for the phrase list. LoadPhrases clears that list, so a pointer from here must
// not be used after a reload.
TPhraseNodeData* PhraseOf(TBaseVirtualTree* Tree, const TVirtualNode* Node) {
  return Node != nullptr ? Tree->GetNodeRecord<TPhraseNodeData>(Node) : nullptr;
}

// With no dialog service the answer is mrThirdButton. Callers act on mrYes alone, so a question
// that cannot be shown counts as a refusal and nothing is deleted.
Integer ScratchAsk(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) {
  return dm != nullptr && dm->Dialogs != nullptr ? dm->Dialogs->Ask(Kind, Text, Buttons) : mrThirdButton;
}

// Without a dialog service the message is dropped and the caller carries on as if it had been
// shown.
void ScratchTell(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

// The null test on dm comes first, so a true result also tells the caller that dm can be used.
// Methods below rely on this instead of testing dm again.
bool TablesOpen() { return dm != nullptr && dm->PhraseFolders().GetActive() && dm->PhraseProperties().GetActive(); }

// Whether Text matches Find under the search operator (0 starts with, 1
// contains, 2 ends with), both folded to one case so that any script
// compares alike. "Ends with" looks at the end of the text, not at the
// first occurrence only.
bool PhraseMatches(const WideString& Text, const WideString& Find, Integer Operator) {
  // Both strings are folded before their lengths are compared, because the comparisons below work
  // on the folded forms.
  const WideString text = WideLowerCase(Text);
  const WideString find = WideLowerCase(Find);
  // An empty search matches nothing. The length test also protects the "ends with" case, where the
  // unsigned subtraction would wrap round if the search were longer than the text.
  if (find.empty() || find.size() > text.size()) return false;
  switch (Operator) {
    case 0: return text.compare(0, find.size(), find) == 0;
    // For the text "abcabc" and the search "abc" the comparison starts at 6 - 3 = 3 and matches,
    // although the first occurrence is at 0.
    case 2: return text.compare(text.size() - find.size(), find.size(), find) == 0;
    default: return text.find(find) != WideString::npos;
  }
}

}  // namespace

// Controls are created before the handlers that reach them can run, and the closing calls depend
// on that: BuildMenus fills toolbars and reads the phrase list, and ReadSettings sizes panes and
// columns. New controls that either of them uses belong above those calls.
TScratchpadForm::TScratchpadForm(TComponent* AOwner) : TWinMagnetForm(AOwner), FStyle(std::make_unique<TRVStyle>()) {
  SetName("ScratchpadForm");
  SetCaption(u"Scratchpad");
  SetPosition(poScreenCenter);
  SetClientWidth(760);
  SetClientHeight(520);

  PanelButtons = Place<TPanel>(this, this, 0, 480, 760, 40);
  PanelButtons->SetName("PanelButtons");
  PanelButtons->SetAlign(alBottom);
  PanelButtons->SetBevelOuter(bvNone);
  // Hidden until SetPickerMode shows it; as a plain tool window the form has no use for an OK and
  // Cancel bar.
  PanelButtons->SetVisible(false);
  btnHelp = Place<TButton>(PanelButtons, this, 8, 7, 76, 27);
  btnHelp->SetName("btnHelp");
  btnHelp->SetCaption(u"&Help");
  btnHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("introduction_to_scratchpad");
  };
  btnOK = Place<TButton>(PanelButtons, this, 592, 7, 76, 27);
  btnOK->SetName("btnOK");
  btnOK->SetCaption(u"&OK");
  btnOK->SetDefault(true);
  // While the search box has the focus, OK (and Enter) search instead.
  btnOK->OnClick = [this](TObject*) {
    if (ActiveControl() == edSearch) {
      FindPhrase(true);
      return;
    }
    // A modal result ends ShowModal and tells the picker what was chosen. Outside picker mode
    // there is no modal loop to end, so the window is closed.
    if (FPickerMode)
      SetModalResult(mrOk);
    else
      Close();
  };
  btnCancel = Place<TButton>(PanelButtons, this, 674, 7, 76, 27);
  btnCancel->SetName("btnCancel");
  btnCancel->SetCaption(u"&Cancel");
  btnCancel->SetCancel(true);
  btnCancel->OnClick = [this](TObject*) {
    if (FPickerMode)
      SetModalResult(mrCancel);
    else
      Close();
  };

  tbQuickSearch = Place<TPanel>(this, this, 0, 450, 760, 30);
  tbQuickSearch->SetName("tbQuickSearch");
  tbQuickSearch->SetAlign(alBottom);
  tbQuickSearch->SetBevelOuter(bvNone);
  auto* searchIn = Place<TLabel>(tbQuickSearch, this, 8, 8, 60, 16);
  searchIn->SetName("lblSearchIn");
  searchIn->SetCaption(u"Search in");
  cbField = Place<TComboBox>(tbQuickSearch, this, 70, 4, 80, 22);
  cbField->SetName("cbField");
  cbField->SetStyle(csDropDownList);
  cbField->Items()->Add(u"Phrase");
  cbField->Items()->Add(u"Author");
  // The item order is used as a number: FindPhrase takes index 1 as a search by author and
  // anything else as a search in the phrase.
  cbField->SetItemIndex(0);
  cbOperator = Place<TComboBox>(tbQuickSearch, this, 156, 4, 96, 22);
  cbOperator->SetName("cbOperator");
  cbOperator->SetStyle(csDropDownList);
  cbOperator->Items()->Add(u"Starts with");
  cbOperator->Items()->Add(u"Contains");
  cbOperator->Items()->Add(u"Ends with");
  // "Contains" is the starting choice. The three entries must stay in this order, since their
  // index goes to PhraseMatches as the operator: 0 starts with, 1 contains, 2 ends with.
  cbOperator->SetItemIndex(1);
  edSearch = Place<TEdit>(tbQuickSearch, this, 258, 4, 240, 22);
  edSearch->SetName("edSearch");
  // Enter starts from the top of the current folder and F3 goes on from the focused phrase. Key is
  // set to 0 to mark the key as handled, so that the control does not process it further.
  edSearch->OnKeyDown = [this](TObject*, Word& Key, TShiftState) {
    if (Key == VK_RETURN) {
      Key = 0;
      FindPhrase(true);
    } else if (Key == ScratchpadKeyF3) {
      Key = 0;
      FindPhrase(false);
    }
  };
  btnFindFirst = Place<TButton>(tbQuickSearch, this, 504, 3, 110, 24);
  btnFindFirst->SetName("btnFindFirst");
  btnFindFirst->SetCaption(u"Find First");
  btnFindFirst->OnClick = [this](TObject*) { FindPhrase(true); };
  btnFindNext = Place<TButton>(tbQuickSearch, this, 620, 3, 130, 24);
  btnFindNext->SetName("btnFindNext");
  btnFindNext->SetCaption(u"Find Next Match");
  btnFindNext->OnClick = [this](TObject*) { FindPhrase(false); };

  Panel2 = Place<TPanel>(this, this, 0, 0, 240, 450);
  Panel2->SetName("Panel2");
  Panel2->SetAlign(alLeft);
  Panel2->SetBevelOuter(bvNone);
  tbFolders = Place<TSpTBXToolbar>(Panel2, this, 0, 0, 240, 24);
  tbFolders->SetName("tbFolders");
  tbFolders->SetCaption(u"Phrase Folders");
  tbFolders->SetAlign(alTop);
  vst = Place<TVirtualStringTree>(Panel2, this, 0, 24, 240, 426);
  vst->SetName("vst");
  vst->SetAlign(alClient);
  // Static text is a second piece drawn after the node's name; OnGetText below uses it for the
  // number of phrases.
  vst->SetShowStaticText(true);
  vst->SetEditable(true);
  if (dm != nullptr) vst->SetImages(dm->ImageListFolders);
  // Folders are read one level at a time, when a node's children are first needed, so a large tree
  // costs nothing until it is opened.
  vst->OnInitChildren = [this](TBaseVirtualTree*, TVirtualNode* Node) { LoadChildren(Node); };
  // Decides whether a node can be expanded before its children are loaded. The top folder always
  // says yes; other folders ask the database. The node's record must already be set, or neither
  // branch applies.
  vst->OnInitNode = [](TBaseVirtualTree* Sender, TVirtualNode* Node) {
    const TFolderNodeData* data = ScratchFolder(Sender, Node);
    if (data != nullptr && data->FolderType == RootFolderType) Sender->SetHasChildren(Node, true);
    else if (data != nullptr && dm != nullptr) Sender->SetHasChildren(Node, dm->PhraseFolderHasChildren(data->id));
  };
  vst->OnGetText = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, TVSTTextType Type,
                      WideString& Text) {
    const TFolderNodeData* data = ScratchFolder(Sender, Node);
    if (data == nullptr) return;
    // The name is the normal text and the count the static one. A folder "Quotes" holding 3
    // phrases shows its name followed by "3"; an empty folder, or one with id 0, shows the name
    // alone.
    if (Type == ttNormal)
      Text = data->Name;
    else if (data->id != 0 && data->NumOfItems > 0)
      Text = UTF8Decode(std::to_string(data->NumOfItems)) + u"  ";
  };
  vst->OnGetImageIndex = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex,
                            bool&, Integer& Index) {
    const TFolderNodeData* data = ScratchFolder(Sender, Node);
    if (data == nullptr || (Kind != ikNormal && Kind != ikSelected)) return;
    Index = data->ImageIndex;
    // The two default folders replace their own image. The home page test comes first, so a folder
    // that serves as both shows 12. The ids are read at paint time, which is why SetAsHomeQuotes
    // and SetAsFromMails need only repaint the tree.
    if (dm != nullptr && data->id == dm->Settings.HomePageQuoteFolderId) Index = 12;
    else if (dm != nullptr && data->id == dm->Settings.CPFromMailFolderId) Index = 26;
  };
  vst->OnPaintText = [](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                        TVSTTextType Type) { PaintFolderNodeText(Sender, Canvas, Node, Type); };
  vst->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex) { FocusChanged(Node); };
  vst->OnEditing = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    const TFolderNodeData* data = ScratchFolder(Sender, Node);
    // The top folder has no name of its own to edit, and a rename needs open tables to be stored,
    // so both cases are refused before the editor opens.
    Allowed = data != nullptr && data->FolderType == PhraseFolderType && TablesOpen();
  };
  vst->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, const WideString& Text) {
    FolderNewText(Node, Text);
  };
  vst->OnDragAllowed = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    const TFolderNodeData* data = ScratchFolder(Sender, Node);
    // The top folder stays where it is, so dragging starts from phrase folders only.
    Allowed = data != nullptr && data->FolderType == PhraseFolderType && TablesOpen();
  };
  // Only a drop onto a node counts. Dropping between nodes is not accepted here; order among
  // siblings is changed through MoveFolder.
  vst->OnDragOver = [this](TBaseVirtualTree* Sender, TObject* Source, TShiftState, TDragState, TPoint, TDropMode Mode,
                           bool& Accept) { Accept = Mode == dmOnNode && CanDropOn(Source, Sender->DropTargetNode()); };
  vst->OnDragDrop = [this](TBaseVirtualTree* Sender, TObject* Source, TShiftState, TPoint, TDropMode Mode) {
    TVirtualNode* target = Sender->DropTargetNode();
    // The drop is checked again by the same rule as the hover, so the two cannot disagree about
    // what is allowed.
    if (Mode != dmOnNode || !CanDropOn(Source, target)) return;
    // The source control tells the two kinds of drop apart: the phrase list means its selected
    // phrases, anything else that passed the check means the tree's focused folder.
    if (Source == vstPHRASEsList)
      DropPhrases(target);
    else
      DropFolder(Sender->FocusedNode(), target);
  };

  ExSplitter1 = new TPlixSplitter(this);
  ExSplitter1->SetName("ExSplitter1");
  ExSplitter1->SetParent(this);
  ExSplitter1->SetAlign(alLeft);
  // Controls aligned left are ordered by their left edge, so at 240 + 1 = 241 the splitter lands
  // to the right of Panel2.
  ExSplitter1->SetLeft(Panel2->Width() + 1);
  ExSplitter1->SetWidth(3);

  // The list, its toolbar and the preview share the right-hand side.
  auto* right = Place<TPanel>(this, this, 240, 0, 520, 450);
  right->SetName("PanelPhrases");
  right->SetAlign(alClient);
  right->SetBevelOuter(bvNone);
  tbPhrases = Place<TSpTBXToolbar>(right, this, 0, 0, 520, 24);
  tbPhrases->SetName("tbPhrases");
  tbPhrases->SetCaption(u"Phrases");
  tbPhrases->SetAlign(alTop);
  Panel5 = Place<TPanel>(right, this, 0, 330, 520, 120);
  Panel5->SetName("Panel5");
  Panel5->SetAlign(alBottom);
  Panel5->SetBevelOuter(bvNone);
  ExSplitter2 = new TPlixSplitter(this);
  ExSplitter2->SetName("ExSplitter2");
  ExSplitter2->SetParent(right);
  ExSplitter2->SetAlign(alBottom);
  // The same ordering for bottom alignment: one pixel above Panel5, at 330 - 1 = 329, the splitter
  // docks on its upper side.
  ExSplitter2->SetTop(Panel5->Top() - 1);
  ExSplitter2->SetHeight(3);
  // The preview's styles: "Normal text" is the one phrases show in.
  {
    auto text = [](const char16_t* Name, TRVColor Color, TFontStyles Style, bool Jump) {
      TFontInfo info;
      info.StyleName = Name;
      info.FontName = u"Verdana";
      info.Size = 8;
      info.Color = Color;
      info.Style = Style;
      info.Jump = Jump;
      info.Unicode = true;
      return info;
    };
    FStyle->TextStyles.clear();
    // This entry must stay first, because ShowPhrase adds text by style index 0 and not by name.
    FStyle->TextStyles.push_back(text(u"Normal text", rvclBlack, {}, false));
    FStyle->TextStyles.push_back(text(u"Heading", 0xFF0000, {fsBold}, false));
    FStyle->TextStyles.push_back(text(u"Subheading", 0x800000, {fsBold}, false));
    FStyle->TextStyles.push_back(text(u"Keywords", 0x000080, {fsItalic}, false));
    FStyle->TextStyles.push_back(text(u"Jump 1", 0x008000, {fsUnderline}, true));
    FStyle->TextStyles.push_back(text(u"Jump 2", 0x008000, {fsUnderline}, true));
    FStyle->ParaStyles.clear();
    TParaInfo para;
    // The untouched paragraph style goes in at index 0, the one ShowPhrase uses. The same variable
    // is then changed and added again as the centred style at index 1.
    FStyle->ParaStyles.push_back(para);
    para.StyleName = u"Centered";
    para.Alignment = rvaCenter;
    FStyle->ParaStyles.push_back(para);
  }
  rve = new TRichView(this);
  rve->SetParent(Panel5);
  rve->SetName("rve");
  rve->SetAlign(alClient);
  rve->SetStyle(FStyle.get());

  vstPHRASEsList = Place<TVirtualStringTree>(right, this, 0, 24, 520, 306);
  vstPHRASEsList->SetName("vstPHRASEsList");
  vstPHRASEsList->SetAlign(alClient);
  // Several phrases can be selected for deleting or dragging, while editing, copying, moving and
  // the preview work on the focused one.
  vstPHRASEsList->SetMultiSelect(true);
  vstPHRASEsList->Header()->SetVisible(true);
  // The order fixes the column indexes, 0 for the phrase and 1 for the author. The text and
  // compare handlers, and the range check on the saved sort column, depend on them.
  for (auto [caption, width] : {std::pair{u"Phrase", 300}, std::pair{u"Author/Ref", 75}}) {
    TVirtualTreeColumn* column = vstPHRASEsList->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  vstPHRASEsList->OnGetText = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                                 WideString& Text) {
    if (const TPhraseNodeData* data = PhraseOf(Sender, Node)) Text = Column == 1 ? data->Author : data->Text;
  };
  vstPHRASEsList->OnCompareNodes = [](TBaseVirtualTree* Sender, TVirtualNode* Node1, TVirtualNode* Node2,
                                      TColumnIndex Column, Integer& Result) {
    const TPhraseNodeData* a = PhraseOf(Sender, Node1);
    const TPhraseNodeData* b = PhraseOf(Sender, Node2);
    // Without both records Result is left as it came in.
    if (a == nullptr || b == nullptr) return;
    // Any column other than 0 and 1, NoColumn above all, falls through to the stored Position.
    // That is how an unsorted list shows the user's own order.
    if (Column == 0)
      Result = WideCompareText(a->Text, b->Text);
    else if (Column == 1)
      Result = WideCompareText(a->Author, b->Author);
    else
      Result = a->Position < b->Position ? -1 : a->Position > b->Position ? 1 : 0;
  };
  vstPHRASEsList->OnHeaderClick = [this](TVTHeader* Header, const TVTHeaderHitInfo& Hit) {
    // A click on the column already sorted by turns the direction round; a click on another column
    // switches to it and keeps the present direction.
    if (Hit.Column == Header->SortColumn())
      Header->SetSortDirection(Header->SortDirection() == sdAscending ? sdDescending : sdAscending);
    else
      Header->SetSortColumn(Hit.Column);
    SortPhrases();
  };
  vstPHRASEsList->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex) {
    // When the focus goes to no phrase the preview is left as it is; methods that need it
    // refreshed call ShowPhrase themselves. The commands follow the focus either way.
    if (Node != nullptr) ShowPhrase();
    UpdateCommands();
  };
  vstPHRASEsList->OnDblClick = [this](TObject*) {
    if (vstPHRASEsList->FocusedNode() != nullptr) EditSelectedPhrase();
  };
  vstPHRASEsList->OnDragAllowed = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    Allowed = PhraseOf(Sender, Node) != nullptr && TablesOpen();
  };
  // Whatever another program drags over the phrase list is taken; its text,
  // when it has one, becomes a phrase.
  OnExternalDragOver = [this](const TExternalDropData&, bool& Accept) {
    // The walk goes from the control under the cursor up through its parents, so a control inside
    // the phrase list counts as the list too.
    Accept = false;
    for (TControl* c = FindDragTarget(GetCursorPos(), false); c != nullptr && !Accept; c = c->Parent())
      Accept = c == vstPHRASEsList;
  };
  OnExternalDrop = [this](const TExternalDropData& Data) {
    // Data without text is accepted while hovering but does nothing when dropped.
    if (Data.HasText) DropText(Data.Text);
  };

  // Needs the toolbars, the tree, the list and the preview, and ends with UpdateCommands, which
  // reads the list's focused node.
  BuildMenus();
  OnShow = [this](TObject*) { PrepareShow(); };
  // The settings are written when closing is asked for and again when it happens. The bool
  // parameter is not touched, so this handler never holds the window open.
  OnCloseQuery = [this](TObject*, bool&) { WriteSettings(); };
  OnClose = [this](TObject*, TCloseAction&) { WriteSettings(); };
  // Must follow the creation of both splitters and the list columns, since it restores their
  // sizes, positions and sort order.
  ReadSettings();
  Loaded();
}

// Defaulted here, where TRVStyle is a complete type, as the unique_ptr that holds FStyle needs it
// to be in order to delete the object.
TScratchpadForm::~TScratchpadForm() = default;

// ---- commands -------------------------------------------------------------------------

void TScratchpadForm::BuildMenus() {
  // Creates one command, owned by the form, and adds it to a toolbar or popup. The action is moved
  // into the click handler, and the item is returned so that commands with a changing state can be
  // kept in a field.
  auto make = [this](TTBCustomItem* Parent, const char16_t* Caption, std::function<void()> Run,
                     TShortCut Keys = scNone) {
    auto* item = new TSpTBXItem(this);
    item->SetCaption(Caption);
    if (Keys != scNone) item->SetShortCut(Keys);
    item->OnClick = [Run = std::move(Run)](TObject*) { Run(); };
    Parent->Add(item);
    return item;
  };
  auto separator = [this](TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(this)); };

  TTBCustomItem* phrases = tbPhrases->Items();
  // The toolbar items kept in fields are the ones UpdateCommands enables and disables. It uses
  // them without a null test, so each must be created before the call at the end of this method.
  AddNewPhraseItem = make(phrases, u"Add a New Phrase", [this] { AddNewPhrase(); }, ShortCut('N', scCtrl));
  EditSelectedPhraseItem =
      make(phrases, u"Edit Selected Phrase", [this] { EditSelectedPhrase(); }, ShortCut('E', scCtrl));
  DeleteSelectedPhraseItem = make(phrases, u"Delete Selected Phrase", [this] { DeleteSelectedPhrase(); }, VK_DELETE);
  CopyPhraseItem = make(phrases, u"Copy Phrase To Clipboard", [this] { CopyPhraseToClipboard(); }, ShortCut('C', scCtrl));
  PastePhraseItem = make(phrases, u"Paste Text As New Phrase", [this] { PasteAsNewPhrase(); },
                         ShortCut('V', scCtrl | scShift));
  MovePhraseUpItem = make(phrases, u"Move Phrase Up", [this] { MovePhrase(true); }, ShortCut(VK_UP, scAlt));
  MovePhraseDownItem = make(phrases, u"Move Phrase Down", [this] { MovePhrase(false); }, ShortCut(VK_DOWN, scAlt));

  TTBCustomItem* folders = tbFolders->Items();
  AddFolderItem = make(folders, u"Add a new Folder", [this] { AddFolder(false); }, ShortCut('A', scCtrl));
  AddSubFolderItem = make(folders, u"Add Sub Folder", [this] { AddFolder(true); }, ShortCut('A', scCtrl | scShift));
  RenameFolderItem = make(folders, u"Rename", [this] { RenameFolder(); }, ScratchpadKeyF2);
  make(folders, u"Properties", [this] {
    // FocusedFolder gives null while the tables are closed, so the properties are offered only for
    // a folder whose row can be reached.
    if (TVirtualNode* node = FocusedFolder(); node != nullptr && dm != nullptr) dm->ShowPhraseFolderProperties(vst, node);
  });
  make(folders, u"Move Up", [this] { MoveFolder(true); });
  make(folders, u"Move Down", [this] { MoveFolder(false); });
  DeleteFolderItem = make(folders, u"Delete", [this] { DeleteFolder(); });

  // The popup entries repeat toolbar commands but are not kept, so UpdateCommands does not grey
  // them out. The methods they call therefore have to check for themselves that there is a folder
  // or phrase to work on.
  pmPhrases = new TSpTBXPopupMenu(this);
  TTBCustomItem* list = pmPhrases->Items();
  make(list, u"Add a New Phrase", [this] { AddNewPhrase(); });
  make(list, u"Edit Selected Phrase", [this] { EditSelectedPhrase(); });
  make(list, u"Delete Selected Phrase", [this] { DeleteSelectedPhrase(); });
  make(list, u"Copy Phrase To Clipboard", [this] { CopyPhraseToClipboard(); });
  separator(list);
  make(list, u"Focus Search...", [this] { FocusSearch(); }, ShortCut('F', scCtrl));
  make(list, u"Find First Match", [this] { FindPhrase(true); }, ShortCut(ScratchpadKeyF3, scCtrl));
  make(list, u"Find Next Match", [this] { FindPhrase(false); }, ScratchpadKeyF3);
  separator(list);
  // An empty action: choosing it just closes the popup.
  make(list, u"Cancel", [] {});
  vstPHRASEsList->SetPopupMenu(pmPhrases);

  pmPreview = new TSpTBXPopupMenu(this);
  TTBCustomItem* preview = pmPreview->Items();
  make(preview, u"Add a New Phrase", [this] { AddNewPhrase(); });
  make(preview, u"Edit Selected Phrase", [this] { EditSelectedPhrase(); });
  make(preview, u"Delete Selected Phrase", [this] { DeleteSelectedPhrase(); });
  make(preview, u"Copy Phrase To Clipboard", [this] { CopyPhraseToClipboard(); });
  make(preview, u"Paste Text As New Phrase", [this] { PasteAsNewPhrase(); });
  make(preview, u"Move Phrase Up", [this] { MovePhrase(true); });
  make(preview, u"Move Phrase Down", [this] { MovePhrase(false); });
  separator(preview);
  // This command and the next work on the text marked in the preview, not on the phrase as a
  // whole.
  SelectAllTextItem = make(preview, u"Select All Text", [this] { rve->SelectAll(); });
  CopySelectedTextItem = make(preview, u"Copy Selected Text To Clipboard", [this] {
    // As Unicode text, as the phrases themselves are copied.
    if (rve->SelectionExists()) Clipboard()->SetAsText(rve->GetSelText());
  });
  separator(preview);
  make(preview, u"Cancel", [] {});
  rve->SetPopupMenu(pmPreview);

  pmFolders = new TSpTBXPopupMenu(this);
  TTBCustomItem* folderPopup = pmFolders->Items();
  make(folderPopup, u"Add a new Folder", [this] { AddFolder(false); });
  make(folderPopup, u"Add Sub Folder", [this] { AddFolder(true); });
  make(folderPopup, u"Rename", [this] { RenameFolder(); });
  make(folderPopup, u"Move Up", [this] { MoveFolder(true); });
  make(folderPopup, u"Move Down", [this] { MoveFolder(false); });
  make(folderPopup, u"Delete", [this] { DeleteFolder(); });
  separator(folderPopup);
  actSetAsHomeQuotes = make(folderPopup, u"Set as \"Home Page Quotes\" Default Folder", [this] { SetAsHomeQuotes(); });
  actSetAsFromMails = make(folderPopup, u"Set as \"From Mail\" Default Folder", [this] { SetAsFromMails(); });
  separator(folderPopup);
  make(folderPopup, u"Focus Search...", [this] { FocusSearch(); });
  separator(folderPopup);
  make(folderPopup, u"Cancel", [] {});
  vst->SetPopupMenu(pmFolders);
  // Sets the first enabled state, before any folder has been focused.
  UpdateCommands();
}

void TScratchpadForm::UpdateCommands() {
  // -1 stands for no folder, and 0 passes as an id. The phrase commands build on this test, so
  // they are off whenever the folder commands are.
  const bool folder = CurrentFolderId >= 0 && TablesOpen();
  const bool phrase = folder && vstPHRASEsList->FocusedNode() != nullptr;
  AddNewPhraseItem->SetEnabled(folder);
  PastePhraseItem->SetEnabled(folder);
  for (TSpTBXItem* item : {EditSelectedPhraseItem, DeleteSelectedPhraseItem, CopyPhraseItem, MovePhraseUpItem,
                           MovePhraseDownItem})
    item->SetEnabled(phrase);
}

void TScratchpadForm::SetPickerMode(bool Value) {
  // The flag decides what OK and Cancel do, and the bar holding them is shown to match.
  // ShowScratchpadPicker sets it before the window opens.
  FPickerMode = Value;
  PanelButtons->SetVisible(Value);
}

void TScratchpadForm::FocusSearch() {
  // The bar is made visible first, because a hidden control cannot take the focus; CanFocus then
  // covers the remaining cases, such as a window not yet shown.
  tbQuickSearch->SetVisible(true);
  if (edSearch->CanFocus()) edSearch->SetFocus();
}

// ---- settings --------------------------------------------------------------------------

void TScratchpadForm::ReadSettings() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  // Opened without creating it. On a first run there is no key, and the sizes and columns set in
  // the constructor stand.
  if (!store.OpenKey(ScratchpadSettingsKey, false)) return;
  // Gives the stored number, or the default when the value is missing, so settings written before
  // a value was introduced still load.
  auto number = [&store](const char* Name, Integer Default) {
    return store.ValueExists(Name) ? store.ReadInteger(Name) : Default;
  };
  ReadToolWindowPlacement(store, *this);
  // The path and the id work together in PrepareShow: the path opens the ancestors, the id picks
  // the folder.
  if (store.ValueExists("LastPhraseFolderPathId"))
    LastFolderPath = UTF8Decode(store.ReadString("LastPhraseFolderPathId"));
  LastFolderId = number("LastPhraseFolderId", 0);
  // A shrunken splitter collapses its pane, and the stored size becomes the
  // size it restores; otherwise the size is the pane's.
  auto pane = [&](const char* ShrunkKey, TPlixSplitter* Splitter, const char* SizeKey, TControl* Panel,
                  Integer Least, bool Width) {
    const bool shrunk = store.ValueExists(ShrunkKey) && store.ReadBool(ShrunkKey);
    const Integer size = number(SizeKey, 0);
    // Limits what a stored size may do. With a least size of 40, Panel2 accepts 41 to 999; a
    // missing value reads as 0 and is rejected, so the pane keeps its present size.
    const bool sized = size > Least && size < 1000;
    // A collapsed pane's stored size goes to the splitter and not to the panel, since setting the
    // panel's size would contradict the collapse.
    if (shrunk) {
      Splitter->SetCollapsed(true);
      if (sized) Splitter->SetRestoreSize(size);
    } else if (sized) {
      if (Width)
        Panel->SetWidth(size);
      else
        Panel->SetHeight(size);
    }
  };
  pane("ExSplitter1.shrunken", ExSplitter1, "Panel2.width", Panel2, 40, true);
  pane("ExSplitter2.shrunken", ExSplitter2, "Panel5.height", Panel5, 20, false);
  TVirtualTreeColumns* columns = vstPHRASEsList->Header()->Columns();
  // Each column is paired with its saved position. Positions are applied together after the loop,
  // because placing one column shifts others.
  std::vector<std::pair<Integer, TVirtualTreeColumn*>> places;
  for (Integer i = 0; i < columns->Count(); ++i) {
    const std::string n = std::to_string(i);
    TVirtualTreeColumn* column = columns->Items(i);
    const Integer width = number(("vstPHRASEsList.ListViewColWid." + n).c_str(), -1);
    // A missing width reads as -1 and fails this range, which leaves the width given in the
    // constructor; 0 to 3999 are accepted.
    if (width >= 0 && width < 4000) column->SetWidth(width);
    // The option set is replaced whole, so a column restored as visible has coVisible and no other
    // option.
    if (const std::string key = "vstPHRASEsList.ListViewColVis." + n; store.ValueExists(key))
      column->SetOptions(store.ReadBool(key) ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
    // Without a saved position a column counts as being at its own index. The sort below is
    // stable, so columns with equal positions keep their index order.
    places.emplace_back(number(("vstPHRASEsList.ListViewColPos." + n).c_str(), i), column);
  }
  // Placed from the left, each column goes where it was.
  std::stable_sort(places.begin(), places.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  // If the phrase column was saved at 1 and the author column at 0, the sorted list is author,
  // phrase; author is set to position 0 and then phrase to 1. Gaps in the saved numbers close up,
  // as p counts from 0.
  for (size_t p = 0; p < places.size(); ++p) places[p].second->SetPosition(static_cast<Integer>(p));
  // The direction first: setting the column sorts by it.
  TVTHeader* header = vstPHRASEsList->Header();
  // 1 is read as descending, and a missing or unknown value as ascending.
  header->SetSortDirection(number("vstPHRASEsList.Header.SortDirection", 0) == 1 ? sdDescending : sdAscending);
  const Integer column = number("vstPHRASEsList.Header.SortColumn", -1);
  // Columns 0 and 1 are the ones that exist. Anything else, including the -1 for a missing value,
  // becomes NoColumn and with it the stored order.
  header->SetSortColumn(column >= 0 && column <= 1 ? column : NoColumn);
}

void TScratchpadForm::WriteSettings() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  // Unlike ReadSettings this creates the key when it is missing.
  if (!store.OpenKey(ScratchpadSettingsKey, true)) return;
  WriteToolWindowPlacement(store, *this);
  // The path is worked out from the node focused now, while LastFolderId has been kept up to date
  // by FocusChanged. With no focused node the path read earlier is written back.
  if (TVirtualNode* focused = vst->FocusedNode()) LastFolderPath = dm->GetNodePathText(vst, focused);
  store.WriteString("LastPhraseFolderPathId", UTF8Encode(LastFolderPath));
  store.WriteInteger("LastPhraseFolderId", LastFolderId);
  // A shrunken pane's one-pixel strip is not its size: the size kept is the
  // one it had open, which it restores to.
  store.WriteInteger("Panel2.width", ExSplitter1->Collapsed() ? ExSplitter1->RestoreSize() : Panel2->Width());
  // Saved beside the size because a pane that was collapsed must come back collapsed, with the
  // size waiting in the splitter.
  store.WriteBool("ExSplitter1.shrunken", ExSplitter1->Collapsed());
  store.WriteInteger("Panel5.height", ExSplitter2->Collapsed() ? ExSplitter2->RestoreSize() : Panel5->Height());
  store.WriteBool("ExSplitter2.shrunken", ExSplitter2->Collapsed());
  TVirtualTreeColumns* columns = vstPHRASEsList->Header()->Columns();
  // Values are filed under the column's index, not its place on screen, so ReadSettings finds the
  // same column again after the user has dragged it elsewhere.
  for (Integer i = 0; i < columns->Count(); ++i) {
    const std::string n = std::to_string(i);
    store.WriteInteger("vstPHRASEsList.ListViewColWid." + n, columns->Items(i)->Width());
    store.WriteInteger("vstPHRASEsList.ListViewColPos." + n, columns->Items(i)->Position());
    store.WriteBool("vstPHRASEsList.ListViewColVis." + n, columns->Items(i)->IsVisible());
  }
  store.WriteInteger("vstPHRASEsList.Header.SortColumn", vstPHRASEsList->Header()->SortColumn());
  store.WriteInteger("vstPHRASEsList.Header.SortDirection", vstPHRASEsList->Header()->SortDirection());
}

// ---- the tree --------------------------------------------------------------------------

void TScratchpadForm::BuildTree() {
  // Clears the tree and leaves only the expanded top folder with its first level. Node pointers
  // taken before this call are no longer valid.
  vst->BeginUpdate();
  vst->Clear();
  auto data = std::make_unique<TFolderNodeData>();
  // With the tables closed the top folder still appears, with id 0, and LoadChildren finds nothing
  // to add below it.
  data->id = dm != nullptr && TablesOpen() ? dm->GetTopPhraseFolderId(RootFolderType) : 0;
  data->Name = dm != nullptr ? dm->GetFolderTypeCaption(RootFolderType, false) : WideString(u"Phrases");
  data->FolderType = RootFolderType;
  data->ImageIndex = dm != nullptr ? dm->GetFolderTypeImageIndex(RootFolderType) : 19;
  TVirtualNode* top = vst->AddChild(nullptr);
  vst->SetNodeRecord(top, std::move(data));
  // The node is initialised again now that it has a record. OnInitNode reads the folder type from
  // there, and without this step the top folder would not be marked as having children.
  vst->ReinitNode(top, false);
  vst->EndUpdate();
  // Expanding makes the tree ask for the children, which brings LoadChildren in for the first
  // level.
  vst->SetExpanded(top, true);
}

void TScratchpadForm::LoadChildren(TVirtualNode* Node) {
  TFolderNodeData* parent = ScratchFolder(vst, Node);
  // A node without a record, a negative folder type or closed tables leave the node without
  // children; the table test also makes dm usable below.
  if (parent == nullptr || parent->FolderType < 0 || !TablesOpen()) return;
  TPlixDBQuery query(&dm->CommonStuff());
  query.SetDatabaseName(dm->CommonStuff().DatabaseName());
  // The column name order is quoted because it is an SQL keyword. Rows with an equal order fall
  // back to id, so siblings always come out in the same sequence.
  query.GetSQL().SetText(u"SELECT * FROM PhraseFolders WHERE ParentId = :ParentId ORDER BY `order`, id;");
  query.ParamByName("ParentId")->SetAsInteger(parent->id);
  query.Open();
  vst->BeginUpdate();
  for (; !query.GetEof(); query.Next()) {
    auto data = std::make_unique<TFolderNodeData>();
    data->id = query.GetInteger("id");
    data->FolderType = query.GetInteger("FolderType");
    data->Name = query.GetWideString("Name");
    // The count as last stored. LoadPhrases corrects it when the folder is opened and turns out to
    // hold a different number.
    data->NumOfItems = query.GetInteger("NumOfItems");
    data->order = query.GetInteger("order");
    data->ImageIndex = query.GetInteger("ImageIndex");
    ReadFolderNodeStyle(query, data->Style);
    TVirtualNode* child = vst->AddChild(Node);
    vst->SetNodeRecord(child, std::move(data));
    // The record has to be in place first: OnInitNode takes the id from it to ask whether this
    // folder has children and so needs an expand button.
    vst->ReinitNode(child, false);
  }
  vst->EndUpdate();
}

void TScratchpadForm::PrepareShow() {
  if (dm != nullptr) {
    dm->ApplyThemeToForm(this);
    ApplyThemeToUnicodeRichView(rve);
  }
  // Built at each show, so the tree reflects the tables as they are when the window appears and
  // not as they were at construction.
  BuildTree();
  if (dm != nullptr && TablesOpen()) {
    // The ancestors are expanded before the selection, because a deeper folder has no node until
    // its parent has loaded its children.
    dm->ExpandNodesFromIdList(vst, LastFolderPath);
    dm->SelectRootNodeById(vst, LastFolderId);
  }
  // Nothing is focused when the last folder is gone or the tables are closed; the top folder then
  // takes its place.
  if (vst->FocusedNode() == nullptr) {
    if (TVirtualNode* first = vst->GetFirst()) {
      vst->SetExpanded(first, true);
      vst->SetFocusedNode(first);
      vst->SetSelected(first, true);
    }
  }
  if (TVirtualNode* focused = vst->FocusedNode()) vst->SetExpanded(focused, true);
}

// Null while the tables are closed, even if a node has the focus. A caller that gets a folder from
// here can therefore use dm and its tables directly.
TVirtualNode* TScratchpadForm::FocusedFolder() const { return TablesOpen() ? vst->FocusedNode() : nullptr; }

void TScratchpadForm::FocusChanged(TVirtualNode* Node) {
  const TFolderNodeData* data = ScratchFolder(vst, Node);
  // The fields are set before LoadPhrases, which reads the folder from them, and ShowPhrase comes
  // last because it shows the phrase focused in the new list.
  if (data != nullptr && (data->FolderType == RootFolderType || data->FolderType == PhraseFolderType)) {
    CurrentFolderId = data->id;
    CurrentFolderType = data->FolderType;
    CurrentFolderName = data->Name;
    LastFolderId = data->id;
    LoadPhrases();
    ShowPhrase();
  } else {
    // Any other node counts as no folder: -1 turns off the phrase commands in UpdateCommands and
    // makes AppendPhrase refuse.
    CurrentFolderId = -1;
    CurrentFolderType = -1;
    LastFolderId = -1;
    vstPHRASEsList->Clear();
  }
  UpdateCommands();
}

void TScratchpadForm::AddFolder(bool Inside) {
  TVirtualNode* node = FocusedFolder();
  const TFolderNodeData* data = ScratchFolder(vst, node);
  if (data == nullptr) return;
  // Beside the focused folder; the top folder takes its new folders inside.
  TVirtualNode* parent = Inside || data->FolderType == RootFolderType ? node : node->Parent();
  // Expanded first so that existing subfolders are loaded before they are counted for the name,
  // and so that the new node will be visible.
  vst->SetExpanded(parent, true);
  // Passes the number the new folder will have among its siblings: a parent with 2 children asks
  // for a name with 3.
  const WideString name = dm->MakeNewFolderName(PhraseFolderType, static_cast<Integer>(parent->ChildCount()) + 1);
  // The parent equals the focused node when the folder goes inside it, which includes the top
  // folder; otherwise it is added on the focused folder's own level. The true argument is the same
  // in both calls.
  if (parent == node)
    dm->AddPhraseSubFolderNode(vst, parent, name, true, PhraseFolderType);
  else
    dm->AddPhraseFolderNode(vst, parent, name, true, PhraseFolderType);
}

void TScratchpadForm::RenameFolder() {
  TVirtualNode* node = FocusedFolder();
  const TFolderNodeData* data = ScratchFolder(vst, node);
  // Only opens the in-place editor. The new name arrives later through OnNewText, where
  // FolderNewText stores it.
  if (data != nullptr && data->FolderType == PhraseFolderType) vst->EditNode(node, 0);
}

void TScratchpadForm::FolderNewText(TVirtualNode* Node, const WideString& NewText) {
  TFolderNodeData* data = ScratchFolder(vst, Node);
  // An empty name is ignored and the old one stays.
  if (data == nullptr || data->FolderType != PhraseFolderType || NewText.empty() || !TablesOpen()) return;
  TPlixDBTable& folders = dm->PhraseFolders();
  // If the row has gone, neither the table nor the node changes. Otherwise the row is posted
  // first, so a failing write leaves the old name in the tree.
  if (!folders.Locate("id", Variant(data->id), {})) return;
  folders.Edit();
  folders.SetWideString("Name", NewText);
  folders.Post();
  data->Name = NewText;
  // The copy taken by FocusChanged is updated too, since a rename does not move the focus and so
  // would not refresh it.
  if (data->id == CurrentFolderId) CurrentFolderName = NewText;
  vst->Invalidate();
}

void TScratchpadForm::MoveFolder(bool Up) {
  TVirtualNode* node = FocusedFolder();
  const TFolderNodeData* data = ScratchFolder(vst, node);
  if (data == nullptr || data->FolderType != PhraseFolderType) return;
  TVirtualNode* parent = node->Parent();
  // The index is unsigned, so the test for at > 0 has to come before at - 1. A folder at index 2
  // moving up goes before the one at 1; moving down it goes after the one at 3, if there is one.
  const Cardinal at = node->Index();
  if (Up && at > 0)
    vst->MoveTo(node, parent->Child(at - 1), amInsertBefore);
  else if (!Up && at + 1 < parent->ChildCount())
    vst->MoveTo(node, parent->Child(at + 1), amInsertAfter);
  else
    return;
  vst->ScrollIntoView(node);
  // Called after the node has moved, so that numbering starts from the new arrangement. At either
  // end of the list the method has already returned and nothing is written.
  dm->RenumberPhraseFolders(vst, node);
}

void TScratchpadForm::DeleteFolder() {
  TVirtualNode* node = FocusedFolder();
  const TFolderNodeData* data = ScratchFolder(vst, node);
  // No deletion while a name is being edited, as the node would vanish under its editor. The top
  // folder cannot be deleted at all.
  if (data == nullptr || vst->IsEditing() || data->FolderType != PhraseFolderType) return;
  vst->SetExpanded(node, true);
  // Refused because the setting would go on naming a folder that no longer exists.
  if (data->id == dm->Settings.HomePageQuoteFolderId) {
    ScratchTell(TDataModuleMessage::Error, u"This folder cannot be removed because it is used by the Home Page.");
    return;
  }
  const WideString word = ScratchpadFolderWord;
  // The loaded children and the database are both asked, so a subfolder known to just one of them
  // is enough to stop the deletion.
  if (node->ChildCount() > 0 || dm->PhraseFolderHasChildren(data->id)) {
    ScratchTell(TDataModuleMessage::Error, u"Any " + word +
                             u" that contains sub-items cannot be deleted. You must first delete the sub-items before "
                             u"attempting to delete this " +
                             word + u".");
    return;
  }
  const WideString question = data->Name + u"\r\n\r\nAre you sure you want to delete this " + word +
                              u"? Once deleted, you will not be able to retrieve it.";
  if (ScratchAsk(TDataModuleMessage::Warning, question, {u"&Delete " + word, u"Do &Not Delete", u"&Cancel"}) != mrYes) return;
  // The folder's phrases go with it: nothing could reach them afterwards.
  const Integer id = data->id;
  bool deleted = false;
  // Phrases and folder go in one transaction, so a failure part way does not leave the folder
  // standing with half its phrases removed.
  RunInOneTransaction(dm->CommonStuff(), [&] {
    TPlixDBTable& phrases = dm->PhraseProperties();
    // Each call removes one matching row, so it repeats until none is found; a folder without
    // phrases ends the loop at once.
    while (phrases.LocateAndDelete("FolderId", Variant(id), {})) {
    }
    deleted = dm->PhraseFolders().LocateAndDelete("id", Variant(id), {});
  });
  // Without a deleted row the node stays in the tree.
  if (!deleted) return;
  // Taken before the node is deleted, since afterwards there is nothing to start from. Focusing it
  // makes FocusChanged load that folder's phrases in place of the deleted ones.
  TVirtualNode* above = vst->GetPrevious(node);
  vst->DeleteNode(node);
  if (above != nullptr) {
    vst->ClearSelection();
    vst->SetFocusedNode(above);
    vst->SetSelected(above, true);
  }
}

void TScratchpadForm::SetAsHomeQuotes() {
  const TFolderNodeData* data = ScratchFolder(vst, FocusedFolder());
  if (data == nullptr || data->FolderType != PhraseFolderType) return;
  // DeleteFolder looks at this id and refuses to delete the folder while it is set. Choosing
  // another folder releases the earlier one.
  dm->Settings.HomePageQuoteFolderId = data->id;
  vst->Invalidate();
}

void TScratchpadForm::SetAsFromMails() {
  const TFolderNodeData* data = ScratchFolder(vst, FocusedFolder());
  if (data == nullptr || data->FolderType != PhraseFolderType) return;
  // Replaces the previous choice; there is one such folder at a time, and the repaint moves its
  // special image to the new node.
  dm->Settings.CPFromMailFolderId = data->id;
  vst->Invalidate();
}

bool TScratchpadForm::CanDropOn(TObject* Source, TVirtualNode* Target) const {
  // Used for hovering and for the drop itself. The shared rule is told whether any phrase is
  // selected, as a drag from the list carries nothing otherwise.
  return TablesOpen() && FolderTreeTakesDrop(vst, Source, vstPHRASEsList, vstPHRASEsList->SelectedCount() > 0, Target,
                                             RootFolderType, PhraseFolderType);
}

void TScratchpadForm::DropFolder(TVirtualNode* FolderNode, TVirtualNode* Target) {
  const TFolderNodeData* folder = ScratchFolder(vst, FolderNode);
  const TFolderNodeData* target = ScratchFolder(vst, Target);
  if (folder == nullptr || target == nullptr) return;
  // The question comes first, then the database. If either says no the tree is left as it was, so
  // a node moves only after its row has.
  if (!ConfirmFolderMove(folder->Name, target->Name) || !dm->MovePhraseFolder(folder->id, target->id)) return;
  // The target's children load before the node joins them, so that it is
  // not listed twice when the target is first expanded.
  vst->SetExpanded(Target, true);
  vst->MoveTo(FolderNode, Target, amAddChildLast);
  // A target that had no children could not be opened the first time; now that it holds the moved
  // folder, it can.
  vst->SetExpanded(Target, true);
}

void TScratchpadForm::DropPhrases(TVirtualNode* Target) {
  const TFolderNodeData* target = ScratchFolder(vst, Target);
  // The focused folder is the one whose phrases the list shows, so it is the one that loses them.
  TFolderNodeData* source = ScratchFolder(vst, vst->FocusedNode());
  if (target == nullptr || !TablesOpen()) return;
  // The ids are collected before anything is written, so the transaction does not depend on the
  // list's nodes or selection.
  std::vector<Integer> ids;
  for (TVirtualNode* n = vstPHRASEsList->GetFirst(); n != nullptr; n = vstPHRASEsList->GetNext(n))
    if (const TPhraseNodeData* p = PhraseOf(vstPHRASEsList, n); p != nullptr && p->id >= 0 && vstPHRASEsList->Selected(n))
      ids.push_back(p->id);
  // All the phrases move, or none does.
  Integer moved = 0;
  RunInOneTransaction(dm->CommonStuff(), [&] {
    TPlixDBTable& phrases = dm->PhraseProperties();
    for (const Integer id : ids) {
      // A phrase whose row has gone meanwhile is passed over and not counted as moved.
      if (!phrases.Locate("id", Variant(id), {})) continue;
      phrases.Edit();
      phrases.SetInteger("FolderId", target->id);
      phrases.Post();
      ++moved;
    }
  });
  if (source != nullptr) {
    // Lowered by the number of rows really changed and never below 0: a count of 2 with 3 moved
    // gives 0, not -1.
    source->NumOfItems = std::max<Integer>(0, source->NumOfItems - moved);
    vst->Invalidate();
  }
  // Going to the target folder makes FocusChanged reload the list, which shows the phrases in
  // their new place.
  dm->SelectRootNodeById(vst, target->id);
}

void TScratchpadForm::DropText(const WideString& Text) {
  // As a paste: the text kept whole, in any script.
  if (!Text.empty() && FocusedFolder() != nullptr) AppendPhrase(Text, WideString());
}

// ---- the phrases -----------------------------------------------------------------------

void TScratchpadForm::LoadPhrases() {
  // The type is -1 when no folder is current, and the list is then left alone.
  if (CurrentFolderType != RootFolderType && CurrentFolderType != PhraseFolderType) return;
  vstPHRASEsList->BeginUpdate();
  // Frees the nodes and their records, so pointers from PhraseOf taken before this call are dead.
  // Focus and selection are lost as well, which is why callers select again by id.
  vstPHRASEsList->Clear();
  Integer count = 0;
  if (TablesOpen()) {
    // The query sets no order, because SortPhrases arranges the nodes once they are loaded.
    TPlixDBQuery query(&dm->CommonStuff());
    query.SetDatabaseName(dm->CommonStuff().DatabaseName());
    query.GetSQL().SetText(u"SELECT id, Author, DocumentBody, Position, FolderId FROM PhraseProperties "
                           u"WHERE FolderId = :FolderId;");
    query.ParamByName("FolderId")->SetAsInteger(CurrentFolderId);
    query.Open();
    for (; !query.GetEof(); query.Next(), ++count) {
      auto data = std::make_unique<TPhraseNodeData>();
      data->id = query.GetInteger("id");
      data->Author = query.GetWideString("Author");
      data->Text = query.GetWideMemo("DocumentBody");
      data->Position = query.GetInteger("Position");
      data->FolderId = query.GetInteger("FolderId");
      vstPHRASEsList->SetNodeRecord(vstPHRASEsList->AddChild(nullptr), std::move(data));
    }
  }
  SortPhrases();
  vstPHRASEsList->EndUpdate();
  // The stored count follows what the folder really holds.
  TFolderNodeData* folder = ScratchFolder(vst, vst->FocusedNode());
  // The focused node is compared by id before its count is touched, and the row is written only
  // when the number differs, so simply browsing folders causes no writes.
  if (folder != nullptr && folder->id == CurrentFolderId && folder->NumOfItems != count) {
    folder->NumOfItems = count;
    vst->Invalidate();
    dm->SetPhraseFolderItemCount(CurrentFolderId, count);
  }
}

void TScratchpadForm::SortPhrases() {
  // Without a sort column the list shows the stored order, ascending.
  TVTHeader* header = vstPHRASEsList->Header();
  const TColumnIndex column = header->SortColumn();
  // With NoColumn the compare handler falls back to Position, and the direction is forced because
  // a descending header would otherwise turn the user's own order upside down.
  vstPHRASEsList->SortTree(column, column == NoColumn ? sdAscending : header->SortDirection());
}

void TScratchpadForm::ShowPhrase() {
  // Cleared first, so with no focused phrase, or one whose row has gone, the preview ends up
  // empty.
  rve->Clear();
  ApplyThemeToUnicodeRichView(rve);
  if (const TPhraseNodeData* data = PhraseOf(vstPHRASEsList, vstPHRASEsList->FocusedNode())) {
    // The text is read from the table and not from the node. The two zeros are the text and
    // paragraph styles set up first in the constructor.
    if (LocatePhrase(data->id)) rve->AddNLW(dm->PhraseProperties().GetWideMemo("DocumentBody"), 0, 0);
  }
  // A rich view lays out its contents only when told to; without this the new text would not be
  // displayed correctly.
  rve->Format();
}

// On success the table is left standing on the row, and callers read or edit it straight away. An
// id of -1 is refused before the table is touched.
bool TScratchpadForm::LocatePhrase(Integer Id) {
  // The scratchpad's ids start at 0, so the first phrase ever added is 0.
  return Id >= 0 && TablesOpen() && dm->PhraseProperties().Locate("id", Variant(Id), {});
}

Integer TScratchpadForm::AppendPhrase(const WideString& Text, const WideString& Author) {
  // Returns -1 when there is no current folder or the tables are closed, so pasting and dropping
  // need no check of their own for this.
  if (CurrentFolderId < 0 || !TablesOpen()) return -1;
  TPlixDBTable& phrases = dm->PhraseProperties();
  phrases.Append();
  phrases.SetInteger("FolderId", CurrentFolderId);
  phrases.SetInteger("PhraseId", 0);
  phrases.SetInteger("DocumentType", 2);
  phrases.SetWideMemo("DocumentBody", Text);
  phrases.SetWideString("Author", Author);
  phrases.SetDateTime("CreationDate", Now());
  phrases.Post();
  // Read after the Post, because the new id is assigned when the row is stored.
  const Integer id = static_cast<Integer>(phrases.GetLastAutoInc("id"));
  // The new phrase has no node until the list is reloaded, so selecting it must come after this.
  LoadPhrases();
  ShowPhrase();
  SelectPhraseById(id);
  return id;
}

void TScratchpadForm::AddNewPhrase() {
  // PhraseDialog is a replaceable function and may be unset, in which case the command does
  // nothing.
  if (CurrentFolderId < 0 || !PhraseDialog) return;
  WideString text, author;
  if (PhraseDialog(text, author)) AppendPhrase(text, author);
}

void TScratchpadForm::EditSelectedPhrase() {
  const TPhraseNodeData* data = PhraseOf(vstPHRASEsList, vstPHRASEsList->FocusedNode());
  if (data == nullptr || !PhraseDialog || !LocatePhrase(data->id)) return;
  // Copied out of the record, which may not outlive the dialog if the list is reloaded meanwhile.
  const Integer id = data->id;
  WideString text = dm->PhraseProperties().GetWideMemo("DocumentBody");
  WideString author = dm->PhraseProperties().GetWideString("Author");
  // The row is located a second time because the table's position may have changed while the
  // dialog was open; if the row has gone, the edit is dropped.
  if (!PhraseDialog(text, author) || !LocatePhrase(id)) return;
  TPlixDBTable& phrases = dm->PhraseProperties();
  phrases.Edit();
  phrases.SetWideMemo("DocumentBody", text);
  phrases.SetWideString("Author", author);
  phrases.SetDateTime("ModifiedDate", Now());
  phrases.Post();
  LoadPhrases();
  // The reload replaced the nodes, so the edited phrase is found again by id, wherever the sort
  // order has now put it.
  SelectPhraseById(id);
}

void TScratchpadForm::DeleteSelectedPhrase() {
  // A focused phrase is required, but what gets deleted is the whole selection.
  if (vstPHRASEsList->FocusedNode() == nullptr || !TablesOpen()) return;
  if (ScratchAsk(TDataModuleMessage::Confirmation, u"Are you sure you want to delete the selected phrase?",
                 {u"&Delete", u"Do &Not Delete", u"&Cancel"}) != mrYes)
    return;
  // Collected before the first deletion, so the loop over the rows does not depend on the list.
  std::vector<Integer> ids;
  for (TVirtualNode* n = vstPHRASEsList->GetFirstSelected(); n != nullptr; n = vstPHRASEsList->GetNextSelected(n))
    if (const TPhraseNodeData* data = PhraseOf(vstPHRASEsList, n); data != nullptr && data->id >= 0)
      ids.push_back(data->id);
  for (const Integer id : ids)
    dm->PhraseProperties().LocateAndDelete("id", Variant(id), {});
  LoadPhrases();
  // Called directly because the reload leaves no phrase focused, and the focus handler does not
  // refresh the preview in that case.
  ShowPhrase();
  UpdateCommands();
}

void TScratchpadForm::CopyPhraseToClipboard() {
  // The test matters: without a focused phrase GetSelectedPhrase returns an empty text, which
  // would replace what the clipboard holds.
  if (vstPHRASEsList->FocusedNode() != nullptr) Clipboard()->SetAsText(GetSelectedPhrase());
}

void TScratchpadForm::PasteAsNewPhrase() {
  // A clipboard without text gives an empty string, and no phrase is added.
  const WideString text = Clipboard()->AsText();
  if (!text.empty()) AppendPhrase(text, WideString());
}

void TScratchpadForm::MovePhrase(bool Up) {
  TVirtualNode* node = vstPHRASEsList->FocusedNode();
  if (node == nullptr) return;
  // The list shows its own order from here on.
  vstPHRASEsList->Header()->SetSortColumn(NoColumn);
  TVirtualNode* root = node->Parent();
  // Read after the sort column is dropped, so that the index belongs to the order the move starts
  // from.
  const Cardinal at = node->Index();
  if (Up && at > 0)
    vstPHRASEsList->MoveTo(node, root->Child(at - 1), amInsertBefore);
  else if (!Up && at + 1 < root->ChildCount())
    vstPHRASEsList->MoveTo(node, root->Child(at + 1), amInsertAfter);
  vstPHRASEsList->ScrollIntoView(node);
  // Also reached when the phrase was already at the end and did not move; the order the list then
  // has is stored all the same.
  RenumberPhrases();
}

void TScratchpadForm::RenumberPhrases() {
  // Numbering starts at 1, so three phrases from top to bottom get 1, 2 and 3.
  Integer position = 0;
  TVirtualNode* root = vstPHRASEsList->RootNode();
  for (Cardinal i = 0; i < root->ChildCount(); ++i) {
    TPhraseNodeData* data = PhraseOf(vstPHRASEsList, root->Child(i));
    if (data == nullptr) continue;
    data->Position = ++position;
    // A phrase whose row has gone still uses up its number, which leaves a gap in the table but
    // keeps the remaining order right.
    if (!LocatePhrase(data->id)) continue;
    dm->PhraseProperties().Edit();
    dm->PhraseProperties().SetInteger("Position", position);
    dm->PhraseProperties().Post();
  }
}

void TScratchpadForm::FocusPhrase(TVirtualNode* Node) {
  // The list allows several selected phrases, so the old selection is dropped first; otherwise it
  // would be deleted or dragged along with the new one.
  vstPHRASEsList->ClearSelection();
  vstPHRASEsList->SetSelected(Node, true);
  vstPHRASEsList->SetFocusedNode(Node);
  vstPHRASEsList->ScrollIntoView(Node);
  UpdateCommands();
}

void TScratchpadForm::SelectPhraseById(Integer Id) {
  // Goes through the nodes directly under the root, as the phrase list has a single level. If the
  // id is not there, focus and selection stay as they are.
  TVirtualNode* root = vstPHRASEsList->RootNode();
  for (Cardinal i = 0; i < root->ChildCount(); ++i) {
    TVirtualNode* n = root->Child(i);
    if (const TPhraseNodeData* data = PhraseOf(vstPHRASEsList, n); data != nullptr && data->id == Id) {
      FocusPhrase(n);
      return;
    }
  }
}

WideString TScratchpadForm::GetSelectedPhrase() {
  // Takes the text loaded into the node. Without a focused phrase the result is empty, which the
  // picker passes on as nothing chosen.
  const TPhraseNodeData* data = PhraseOf(vstPHRASEsList, vstPHRASEsList->FocusedNode());
  return data != nullptr ? data->Text : WideString();
}

void TScratchpadForm::FindPhrase(bool First) {
  const WideString find = edSearch->Text();
  // An empty search does nothing at all, where going on would walk through the remaining folders
  // and report no match.
  if (find.empty()) return;
  const bool byAuthor = cbField->ItemIndex() == 1;
  const Integer op = cbOperator->ItemIndex();
  TVirtualNode* root = vstPHRASEsList->RootNode();
  Cardinal start = 0;
  // The search goes on behind the focused phrase: with index 4 focused it starts at 5. With
  // nothing focused it starts at the top, just as Find First does.
  if (!First && vstPHRASEsList->FocusedNode() != nullptr) start = vstPHRASEsList->FocusedNode()->Index() + 1;
  for (;;) {
    // The child count is read afresh in each pass, since moving to another folder refills the
    // list.
    for (Cardinal i = start; i < root->ChildCount(); ++i) {
      const TPhraseNodeData* data = PhraseOf(vstPHRASEsList, root->Child(i));
      if (data != nullptr && PhraseMatches(byAuthor ? data->Author : data->Text, find, op)) {
        // The selection and the preview both move to the match, so the next call can continue from
        // it.
        FocusPhrase(root->Child(i));
        ShowPhrase();
        return;
      }
    }
    // On through the following folders in tree order; never back to the start.
    TVirtualNode* folder = vst->FocusedNode();
    // Children load only on demand, so they are fetched before asking for the next node; otherwise
    // the search would skip subfolders that were never opened.
    if (folder != nullptr) {
      vst->InitChildren(folder);
      vst->SetExpanded(folder, true);
    }
    TVirtualNode* next = folder != nullptr ? vst->GetNext(folder) : nullptr;
    // The last folder has been searched. The focus stays there, so a new Find First begins in that
    // folder and not in the one where the search started.
    if (next == nullptr) {
      ScratchTell(TDataModuleMessage::Information, u"No matching result was found.");
      return;
    }
    vst->ClearSelection();
    // Focusing the folder runs FocusChanged, which loads its phrases; the next pass of the loop
    // then searches that list.
    vst->SetFocusedNode(next);
    vst->SetSelected(next, true);
    vstPHRASEsList->ClearSelection();
    // The offset belonged to the previous folder's list; the new one is searched from its first
    // phrase.
    start = 0;
  }
}

// ---- the picker ------------------------------------------------------------------------

WideString ShowScratchpadPicker() {
  // Without a data module or its database there is nothing to pick from, so no window appears and
  // the result is empty.
  if (dm == nullptr || !dm->OpenCommonStuffDatabase()) return WideString();
  TScratchpadForm form(nullptr);
  form.SetPickerMode(true);
  // The text is copied out before the form, a local object, is destroyed. Cancelling and
  // confirming without a focused phrase both give an empty string, so a caller cannot tell them
  // apart.
  return form.ShowModal() == mrOk ? form.GetSelectedPhrase() : WideString();
}
