/*
 * Runs the dialog in which a user picks one item from a section's folder tree, item list or
 * calendar. ShowFolderType sets up a section and hands its node to vstChange, which either takes
 * the node itself as the choice or fills the list, whose rows are chosen through
 * vstListViewChange. Both paths end in the Chosen fields, which the caller reads after ShowModal
 * and BuildItemLink turns into a link. Section 800 swaps the tree for a calendar and lists
 * scheduler events. Layout, search text and the last node of each group are read in the
 * constructor and written on closing.
 */
#include "shell/ChooseFolderForm.h"

#include <algorithm>
#include <set>
#include <string>

#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixPngImageList.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/richview/RichView.h"
#include "platform/richview/RichViewXML.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/FormLayout.h"

namespace {

constexpr char ChooserKey[] = "ChooseFolderForm";
// Runs parallel to the captions below and to SectionTypes: one index means one button in all
// three. Index 0 pairs right 1 with "Events", index 10 pairs right 103 with "Finance". Reordering
// one array alone would check the wrong right for a button.
constexpr Integer ChooserSectionRights[11] = {1, 2, 5, 8, 4, 3, 6, 7, 9, 12, 103};
constexpr const char16_t* ChooserSectionCaptions[11] = {u"Events",   u"Contacts",  u"Journals",  u"Noteboard",
                                                         u"Documents", u"Tasks",    u"Planners",  u"Bookmarks",
                                                         u"Messages", u"Resources", u"Finance"};

WideString Decimal(Integer Value) { return UTF8Decode(std::to_string(Value)); }

bool OneOf(Integer Value, std::initializer_list<Integer> Values) {
  return std::find(Values.begin(), Values.end(), Value) != Values.end();
}

// A folder kind whose node lists items: the query of its rows, the right
// that lets its top node list every row, and how a row becomes a list row.
struct TChooserList {
  // The order matters for the first entry: FillItemList compares a node's type with it to tell the
  // top node from a folder below it.
  std::initializer_list<Integer> Types;  // the top type first
  Integer Right;  // 0: always filtered by the node
  const char16_t* Sql;
  const char16_t* Column;
  Integer RowType;
};

// Each query stops right after its table name, because FillItemList may append a WHERE on Column.
// A new entry must do the same, select the columns its RowType reads in FillItemList, and use
// types that no other entry lists, since the first match wins.
const TChooserList ChooserLists[] = {
    {{1300, 1301, 1310, 1320, 1330, 1340, 1350, 1360, 1801, 1901}, 99,
     u"SELECT id,Subject,RawSentFrom,RawSentTo,EmailSentDate,HasReadMU,HasRepliedTo,MailType FROM EmailList",
     u"FolderId", 1400},
    {{1700, 1730, 1760, 1765, 1770, 1775, 1780, 1785, 1790}, 110,
     u"SELECT id, TransDate, TransactionRef, Description FROM FinanceTrans", u"FolderId", 1750},
    {{1500, 1501}, 90, u"SELECT id, Caption FROM Resources", u"FolderId", 1502},
    {{1100, 1101}, 97, u"SELECT id,Title,URL,SubmitDate FROM Bookmarks", u"FolderId", 1102},
    {{600, 601}, 92, u"SELECT id,FileAs,ComputerNetworkName,PrimaryEmailAddress FROM Contacts", u"Folder", 602},
    {{300, 301}, 93, u"SELECT id, Subject, DueDate, Status FROM TaskEvents", u"FolderId", 302},
    {{502}, 0, u"SELECT id, Description FROM PlannerRecs", u"PlannerId", 503},
    {{402}, 0, u"SELECT id, TitleText FROM MindMapRecs", u"MindMapId", 403},
};

// Gives nullptr for a type without a list, such as 101; FillItemList then leaves the list empty.
const TChooserList* ListOfType(Integer Type) {
  for (const TChooserList& list : ChooserLists)
    if (OneOf(Type, list.Types)) return &list;
  return nullptr;
}

// The image of a message row from its own marks.
Integer MessageImage(Integer MailType, Cardinal HasReadMU, bool Replied, Integer MailGroup) {
  const bool read = (HasReadMU & static_cast<Cardinal>(MailGroup + 1)) != 0;
  // The order of the tests decides. Type 1 has one image whatever its marks, type 2 looks at the
  // read mark but not at the reply, and for the other types a reply outranks the read mark.
  if (MailType == 1) return 247;
  if (MailType == 2) return read ? 60 : 81;
  if (Replied) return 250;
  return read ? 249 : 248;
}

// "Milk\r\nEggs" gives "Milk"; a text that begins with a line break gives an empty string.
WideString FirstLine(const WideString& Text) {
  const std::size_t end = Text.find_first_of(u"\r\n");
  return end == WideString::npos ? Text : Text.substr(0, end);
}

bool SameText(const WideString& A, const WideString& B) {
  return LowerCase(UTF8Encode(A)) == LowerCase(UTF8Encode(B));
}

// Compares the bytes of the lower-cased UTF-8, not by the rules of a language: a name starting
// with "é" sorts after one starting with "z", because its first byte is 0xC3.
Integer CompareNoCase(const WideString& A, const WideString& B) {
  const AnsiString a = LowerCase(UTF8Encode(A)), b = LowerCase(UTF8Encode(B));
  return a < b ? -1 : b < a ? 1 : 0;
}

// A tree node's folder record (the shared loader makes plain folder records).
TFolderNodeData* NodeOf(TBaseVirtualTree* Tree, const TVirtualNode* Node) {
  return Node != nullptr ? Tree->GetNodeRecord<TFolderNodeData>(Node) : nullptr;
}

// For nodes of vstListView, whose records AddRow makes. The tree's loaded children hold plain
// folder records and have to go through NodeOf.
TChooserNodeData* RowOf(TBaseVirtualTree* Tree, const TVirtualNode* Node) {
  return Node != nullptr ? Tree->GetNodeRecord<TChooserNodeData>(Node) : nullptr;
}

// Moves the three channels by Delta and stops at 0 and 255 instead of wrapping round: yellow (255,
// 255, 0) shifted by -64 is (191, 191, 0), and by 64 it is (255, 255, 64).
TColor Shifted(TColor Color, Integer Delta) {
  auto channel = [Delta](Byte Value) { return static_cast<Byte>(std::clamp(Value + Delta, 0, 255)); };
  return RGB(channel(GetRValue(Color)), channel(GetGValue(Color)), channel(GetBValue(Color)));
}

}  // namespace

// Maps a type to its slot in LastNodeIds, so that the folders and items of a section share one
// remembered node: 600 and 601 both give 6. Types outside the ranges, such as 800 or 1760, share
// slot 0. The array must have room for the results 0 to 11.
Integer ChooserSectionGroup(Integer T) {
  if (T >= 100 && T <= 102) return 1;
  if (T >= 200 && T <= 202) return 2;
  if (T >= 300 && T <= 302) return 3;
  if (T >= 400 && T <= 403) return 4;
  if (T >= 500 && T <= 503) return 5;
  if (T >= 600 && T <= 602) return 6;
  if (T >= 1100 && T <= 1102) return 7;
  if (T >= 1500 && T <= 1502) return 8;
  if (OneOf(T, {1700, 1730, 1740})) return 9;
  if (T == 1200 || T == 1201) return 10;
  if (OneOf(T, {1300, 1301, 1310, 1320, 1330, 1340, 1350, 1360, 1801, 1810, 1820, 1840, 1850, 1860, 1870, 1880,
                1901, 1910}))
    return 11;
  return 0;
}

// The default text serves type 0, which the constructor passes while no section is chosen, and the
// types without a hint of their own.
WideString ChooserHeaderHint(Integer FolderType) {
  switch (FolderType) {
    case 100: return u"Choose a Journal Entry to link to. Choose the required Folder or Journal from the tree view.";
    case 200: return u"Choose a Note to link to. Choose the required Folder or Note from the tree view.";
    case 300:
      return u"Choose a Task to link to. First choose the folder from the tree view then navigate to the required "
             u"task using the list view.";
    case 400:
      return u"Choose a Noteboard Note Block to link to. First choose the Noteboard from the tree view then navigate "
             u"to the required Note Block using the list view.";
    case 500:
      return u"Choose a Planner Event to link to. First choose the planner from the tree view then navigate to the "
             u"required event using the list view.";
    case 600:
      return u"Choose a Contact to link to. First choose the folder from the tree view then navigate to the required "
             u"contact using the list view.";
    case 800: return u"Select a range of dates from the calendar then navigate to the required event using the list view.";
    case 1100:
      return u"Choose a URL Bookmark to link to. First choose the folder from the tree view then navigate to the "
             u"required URL using the list view.";
    case 1300:
      return u"Choose an Mail Message to link to. First choose the folder from the tree view then navigate to the "
             u"required message using the list view.";
    case 1500:
      return u"Choose a Resource to link to. First choose the folder from the tree view then navigate to the required "
             u"item using the list view.";
    case 1700: return u"Choose a Finance Transaction or SpreadSheet to link to.";
    default:
      return u"First choose the Section from the buttons below, then navigate to the item using either the tree view "
             u"or the list view where appropriate.";
  }
}

WideString ChooserEventDetails(TDateTime Start, TDateTime Finish, bool AllDay) {
  // An all-day event shows just its start date; Finish is ignored.
  if (AllDay) return u"All Day on " + UTF8Decode(FormatDateTime("dddddd", Start));
  const AnsiString duration = Trim(DueInText(false, Start, Finish));
  // The start gets its own date only when the event crosses midnight. From 9:00 to 10:30 on one
  // day, the start is a bare time and the date stands once, after the finish.
  const AnsiString from = FormatDateTime(Trunc(Start) == Trunc(Finish) ? "t" : "t ddd ddddd", Start);
  return UTF8Decode(from + " to " + FormatDateTime("t, dddddd", Finish) + " (" + duration + ")");
}

TChooseFolderForm::TChooseFolderForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("ChooseFolderForm");
  SetCaption(u"Choose an item");
  // Over the window that was active when it was made, else the screen's
  // middle.
  SetPosition(dynamic_cast<TCustomForm*>(AOwner) != nullptr ? poOwnerFormCenter : poScreenCenter);
  SetClientWidth(700);
  SetClientHeight(560);
  LastNodeIds.fill(-1);
  // Without the data module there is no user to ask, so every section button stays disabled.
  const TSignInState* user = dm != nullptr ? &dm->SignInState() : nullptr;
  for (std::size_t i = 0; i < SectionEnabled.size(); ++i)
    SectionEnabled[i] = user != nullptr && user->HasRight(ChooserSectionRights[i]);

  PanelHeader = Place<TPanel>(this, this, 0, 0, 700, 62);
  PanelHeader->SetBevelOuter(bvNone);
  PanelHeader->SetColor(ThemeWindow);
  lblTitle = Place<TLabel>(PanelHeader, this, 10, 6, 600, 20);
  lblTitle->SetCaption(u"Item Linking");
  lblTitle->Font()->SetStyle(TFontStyles{fsBold});
  lblHint = Place<TLabel>(PanelHeader, this, 10, 26, 680, 34);
  lblHint->SetWordWrap(true);
  lblHint->SetCaption(ChooserHeaderHint(0));
  if (dm != nullptr && dm->Settings.HideHelperPanels) PanelHeader->SetVisible(false);

  tbSections = Place<TSpTBXToolbar>(this, this, 0, 62, 700, 24);
  for (std::size_t i = 0; i < SectionButtons.size(); ++i) {
    auto* button = new TSpTBXItem(this);
    button->SetCaption(ChooserSectionCaptions[i]);
    button->SetDisplayMode(nbdmTextOnly);
    button->SetTag(SectionTypes[i]);
    // A copy for the lambda, so that each button keeps its own type after the loop has moved on.
    const Integer type = SectionTypes[i];
    button->OnClick = [this, type](TObject*) {
      FolderType = type;
      ShowFolderType();
    };
    tbSections->Items()->Add(button);
    SectionButtons[i] = button;
  }

  // The body between the section buttons and the search bar: the tree
  // panel, its splitter, and the list above the preview with theirs.
  PanelBody = Place<TPanel>(this, this, 8, 90, 684, 384);
  PanelBody->SetBevelOuter(bvNone);
  PanelBody->SetAnchors({akLeft, akTop, akRight, akBottom});
  PanelTree = Place<TPanel>(PanelBody, this, 0, 0, 240, 384);
  PanelTree->SetBevelOuter(bvNone);
  PanelTree->SetAlign(alLeft);
  S1 = new TPlixSplitter(this);
  S1->SetName("S1");
  S1->SetParent(PanelBody);
  S1->SetAlign(alLeft);
  // Controls with the same alignment are ordered by position, so a left edge of 241 docks the
  // splitter to the right of the 240 wide tree panel. S2 is put below its list panel in the same
  // way.
  S1->SetLeft(PanelTree->Width() + 1);
  S1->SetWidth(8);
  PanelRight = Place<TPanel>(PanelBody, this, 248, 0, 436, 384);
  PanelRight->SetBevelOuter(bvNone);
  PanelRight->SetAlign(alClient);

  vst = Place<TVirtualStringTree>(PanelTree, this, 0, 0, 240, 384);
  vst->SetAlign(alClient);
  vst->SetName("vst");
  vst->SetShowStaticText(true);
  if (dm != nullptr) vst->SetImages(dm->ImageListFolders);
  // Children are read when the tree first needs them, not when the section opens.
  vst->OnInitChildren = [](TBaseVirtualTree* Sender, TVirtualNode* Node) {
    if (dm != nullptr) dm->LoadChooserFolderChildren(Sender, Node);
  };
  // Asks whether the node has children without loading them, so the expand button can be drawn
  // before OnInitChildren has run.
  vst->OnInitNode = [](TBaseVirtualTree* Sender, TVirtualNode* Node) {
    const TFolderNodeData* data = NodeOf(Sender, Node);
    if (data != nullptr && dm != nullptr)
      Sender->SetHasChildren(Node, dm->ChooserNodeHasChildren(data->FolderType, data->id, {503, 602, 702, 800}));
  };
  vst->OnGetText = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex, TVSTTextType Type,
                      WideString& Text) {
    const TFolderNodeData* data = NodeOf(Sender, Node);
    if (data == nullptr) return;
    // The normal text is the name, and the static text after it is the count, as in "(12)". A
    // count of 0 or a node with id 0 gets no brackets.
    if (Type == ttNormal)
      Text = data->Name;
    else if (data->id != 0 && data->NumOfItems != 0)
      Text = u"(" + Decimal(data->NumOfItems) + u")";
  };
  vst->OnPaintText = [](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                        TVSTTextType Type) {
    if (dm != nullptr) dm->vstPlannersTreePaintText(Sender, Canvas, Node, Column, Type);
  };
  vst->OnGetImageIndex = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column,
                            bool& Ghosted, Integer& Index) {
    if (dm != nullptr) dm->vstPlannersTreeGetImageIndex(Sender, Node, Kind, Column, Ghosted, Index);
  };
  vst->OnBeforeCellPaint = [](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                              TVTCellPaintMode Mode, const TRect& Cell, TRect& Content) {
    if (dm != nullptr) dm->vstPlannersTreeBeforeCellPaint(Sender, Canvas, Node, Column, Mode, Cell, Content);
  };
  // Moving through the tree with the keys refills the list only where the
  // user stops.
  vst->SetChangeDelay(ChooserChangeDelay);
  vst->OnChange = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) { vstChange(Sender, Node); };

  // Shares the tree's panel; ShowFolderType shows one of the two and hides the other.
  DateNavigator1 = Place<TDateNavigator>(PanelTree, this, 0, 0, 240, 200);
  DateNavigator1->SetVisible(false);
  // A range of days may be selected, which is why ListEvents takes a start and a finish.
  DateNavigator1->SingleSelection = false;
  DateNavigator1->SetStartOfWeek(2);
  DateNavigator1->OnSelectionChanged = [this](TObject*) {
    // The new selection may have brought another month into the grid, so the marks are worked out
    // again before the events are listed.
    MarkEventDays();
    ListEvents(DateNavigator1->SelStart(), DateNavigator1->SelFinish());
  };
  // Marked days in yellow while the palette is light; the handler draws
  // every day, the selection included.
  DateNavigator1->OnCustomDrawDayNumber = [this](TObject*, TCanvas* Canvas, const TRect& R, TDateTime Day,
                                                 bool Selected, bool& Done) {
    TRect inner = R;
    if (!ThemeIsDark && DateNavigator1->IsMarked(Day)) {
      const TColor yellow = RGB(255, 255, 0);
      // The whole cell is filled with the darker yellow first. The inner rectangle, one pixel
      // smaller on each side, is then painted over it, and what remains visible is the border.
      Canvas->Brush()->SetColor(Shifted(yellow, -64));
      Canvas->FillRect(R);
      inner = TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
      Canvas->Brush()->SetColor(Selected ? ThemeHighlight : Shifted(yellow, 64));
      if (!Selected) Canvas->Font()->SetColor(clBlack);
    } else {
      Canvas->Brush()->SetColor(Selected ? ThemeHighlight : DateNavigator1->Color());
    }
    if (Selected) Canvas->Font()->SetColor(ThemeHighlightText);
    Canvas->FillRect(inner);
    Canvas->DrawText(UTF8Decode(FormatDateTime("d", Day)), inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Puts the navigator's own colour back, so that the day's colour is not left in the brush for
    // what the canvas fills next.
    Canvas->Brush()->SetColor(DateNavigator1->Color());
    Done = true;
  };

  PanelList = Place<TPanel>(PanelRight, this, 0, 0, 436, 208);
  PanelList->SetBevelOuter(bvNone);
  PanelList->SetAlign(alTop);
  S2 = new TPlixSplitter(this);
  S2->SetName("S2");
  S2->SetParent(PanelRight);
  S2->SetAlign(alTop);
  S2->SetTop(PanelList->Height() + 1);
  S2->SetHeight(8);
  PanelPreview = Place<TPanel>(PanelRight, this, 0, 216, 436, 168);
  PanelPreview->SetBevelOuter(bvNone);
  PanelPreview->SetAlign(alClient);
  // Each splitter's button collapses its pane and opens it again.
  for (TPlixSplitter* splitter : {S1, S2}) {
    splitter->SetShrinkButton(true);
    // The pointer is captured by value, so each handler works on its own splitter. The button's
    // rectangle excludes its right and bottom edge.
    splitter->OnMouseUp = [splitter](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
      const TRect r = splitter->GetShrinkButtonRect();
      if (Button == mbLeft && X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
        splitter->SetCollapsed(!splitter->Collapsed());
    };
  }
  vstListView = Place<TVirtualStringTree>(PanelList, this, 0, 0, 436, 208);
  vstListView->SetAlign(alClient);
  vstListView->SetName("vstListView");
  vstListView->SetChangeDelay(ChooserChangeDelay);
  if (dm != nullptr) vstListView->SetImages(dm->ImageListSmall);
  TVTHeader* header = vstListView->Header();
  header->SetVisible(true);
  // The handlers below, ReadSettings and FormClose count on these three columns in this order: 0
  // name, 1 details, 2 date.
  for (const auto& [caption, width] : {std::pair<const char16_t*, Integer>{u"Subject/Name", 130},
                                       {u"Item Details", 90}, {u"Date", 85}}) {
    TVirtualTreeColumn* column = header->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  header->SetSortColumn(0);
  vstListView->OnGetText = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                                  WideString& Text) {
    const TChooserNodeData* row = RowOf(Sender, Node);
    if (row == nullptr) return;
    switch (Column) {
      // Details can run over several lines, as an event's or contact's text may; the cell shows
      // the first and the preview shows them all.
      case 1: Text = FirstLine(row->SpareText); break;
      case 2:
        // Rows without a date are added with 0, so a value up to 1 is shown as a blank cell.
        Text = row->CreationDate > 1 ? UTF8Decode(DateTimeToShortText(row->CreationDate)) : WideString();
        break;
      default:
        // The e-mail mode's check box stands before the name.
        Text = NeedEmail ? (row->Checked ? u"\u2611 " : u"\u2610 ") + row->Name : row->Name;
        break;
    }
  };
  vstListView->OnGetImageIndex = [](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind, TColumnIndex Column,
                                    bool&, Integer& Index) {
    const TChooserNodeData* row = RowOf(Sender, Node);
    // The image belongs to the name; the test also lets through a negative index, which means no
    // column.
    if (row != nullptr && Column <= 0) Index = row->ImageIndex;
  };
  vstListView->OnCompareNodes = [](TBaseVirtualTree* Sender, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                                   Integer& Result) {
    // The records are used without a null check because AddRow gives each row one as it adds the
    // node. A row added in another way must carry a record too.
    const TChooserNodeData* a = RowOf(Sender, A);
    const TChooserNodeData* b = RowOf(Sender, B);
    if (Column == 2)
      Result = a->CreationDate < b->CreationDate ? -1 : b->CreationDate < a->CreationDate ? 1 : 0;
    else
      Result = Column == 1 ? CompareNoCase(a->SpareText, b->SpareText) : CompareNoCase(a->Name, b->Name);
  };
  vstListView->OnHeaderClick = [this](TVTHeader* Sender, const TVTHeaderHitInfo& Hit) {
    if (Hit.Button != mbLeft || Hit.Column == NoColumn) return;
    // A second click on the sorted column turns the direction round; a click on another column
    // starts it ascending.
    if (Sender->SortColumn() == Hit.Column)
      Sender->SetSortDirection(Sender->SortDirection() == sdAscending ? sdDescending : sdAscending);
    else {
      Sender->SetSortColumn(Hit.Column);
      Sender->SetSortDirection(sdAscending);
    }
    SortList();
  };
  vstListView->OnChange = [this](TBaseVirtualTree* Sender, TVirtualNode* Node) { vstListViewChange(Sender, Node); };
  vstListView->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    // The box is a character in the name's text and not a control, so a click is recognised by its
    // position: within the first 40 pixels it changes the tick, further right it does not.
    if (!NeedEmail || Button != mbLeft || X > 40) return;
    if (TVirtualNode* node = vstListView->GetNodeAt(X, Y)) SetRowChecked(node, !RowChecked(node));
  };

  auto* previewChoice = Place<TPanel>(PanelPreview, this, 0, 0, 436, 26);
  previewChoice->SetBevelOuter(bvNone);
  previewChoice->SetAlign(alTop);
  rbPreviewText = Place<TRadioButton>(previewChoice, this, 0, 4, 150, 19);
  rbPreviewText->SetCaption(u"Preview Text Only");
  rbPreviewFormatted = Place<TRadioButton>(previewChoice, this, 154, 4, 150, 19);
  rbPreviewFormatted->SetCaption(u"Formatted Preview");
  rbPreviewFormatted->SetChecked(true);
  // Switching the mode sends the focused tree node through vstChange again, which rebuilds the
  // preview in the form now chosen.
  for (TRadioButton* button : {rbPreviewText, rbPreviewFormatted})
    button->OnClick = [this](TObject*) { vstChange(vst, vst->FocusedNode()); };
  mmPreview = Place<TMemo>(PanelPreview, this, 0, 26, 436, 142);
  mmPreview->SetReadOnly(true);
  mmPreview->SetAlign(alClient);
  // Lies over the same area as mmPreview; ShowPreview makes one of them visible at a time.
  rvPreview = Place<TRichView>(PanelPreview, this, 0, 26, 436, 142);
  rvPreview->SetStyle(&FPreviewStyle);
  rvPreview->SetAlign(alClient);
  rvPreview->SetVisible(false);

  auto* searchLabel = Place<TLabel>(this, this, 8, 486, 60, 19);
  searchLabel->SetCaption(u"Search in");
  cbSearchIn = Place<TComboBox>(this, this, 70, 482, 130, 23);
  cbSearchIn->SetStyle(csDropDownList);
  cbSearchOperator = Place<TComboBox>(this, this, 206, 482, 100, 23);
  cbSearchOperator->SetStyle(csDropDownList);
  // FindItem goes by these positions: 0 compares the start, 1 looks anywhere, 2 compares the end.
  for (const char16_t* op : {u"Starts with", u"Contains", u"Ends with"}) cbSearchOperator->Items()->Add(op);
  cbSearchOperator->SetItemIndex(1);
  edSearchTerm = Place<TEdit>(this, this, 312, 482, 190, 23);
  btnFindFirst = Place<TButton>(this, this, 508, 480, 88, 27);
  btnFindFirst->SetCaption(u"Find First");
  btnFindFirst->SetTag(0);
  btnFindFirst->OnClick = [this](TObject*) { FindItem(false); };
  btnFindNext = Place<TButton>(this, this, 602, 480, 88, 27);
  btnFindNext->SetCaption(u"Find Next");
  btnFindNext->SetTag(1);
  btnFindNext->OnClick = [this](TObject*) { FindItem(true); };

  ButtonOK = Place<TButton>(this, this, 436, 524, 80, 28);
  ButtonOK->SetCaption(u"&OK");
  ButtonOK->SetDefault(true);
  ButtonOK->SetModalResult(mrOk);
  // OK stays off until Choose or a list row turns it on, or until AllowNoItem lets the dialog
  // close without an item.
  ButtonOK->SetEnabled(false);
  ButtonCancel = Place<TButton>(this, this, 522, 524, 80, 28);
  ButtonCancel->SetCaption(u"&Cancel");
  ButtonCancel->SetCancel(true);
  ButtonCancel->SetModalResult(mrCancel);
  ButtonHelp = Place<TButton>(this, this, 608, 524, 80, 28);
  ButtonHelp->SetCaption(u"&Help");
  ButtonHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("Linking Items Selector");
  };
  // The search bar and the buttons stay at the bottom of a resized window.
  for (TControl* control : std::initializer_list<TControl*>{searchLabel, cbSearchIn, cbSearchOperator, edSearchTerm})
    control->SetAnchors({akLeft, akBottom});
  for (TControl* control : std::initializer_list<TControl*>{btnFindFirst, btnFindNext, ButtonOK, ButtonCancel,
                                                            ButtonHelp})
    control->SetAnchors({akRight, akBottom});
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };

  // Comes after the controls are made, since it writes into them, and before ShowList, so that the
  // panes have their stored sizes when the list is hidden.
  ReadSettings();
  UpdateSectionButtons();
  UpdateSearchFields();
  ShowList(false);
  Loaded();
}

TChooseFolderForm::~TChooseFolderForm() {
  // The view goes before the style it lays out with.
  delete rvPreview;
  rvPreview = nullptr;
}

// ---- settings ---------------------------------------------------------------------------

void TChooseFolderForm::ReadSettings() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  // Passing false leaves the file alone when the key is missing; the sizes set in the constructor
  // then hold.
  if (!store.OpenKey(ChooserKey, false)) return;
  auto number = [&store](const AnsiString& Name, Integer Default) {
    return store.ValueExists(Name) ? store.ReadInteger(Name) : Default;
  };
  if (store.ValueExists("Maximized") && store.ReadBool("Maximized")) SetWindowState(wsMaximized);
  // A position needs both Top and Left; a lone one is ignored. poDesigned keeps the window from
  // being centred over the stored place. Width and height have floors, so a stored width of 300
  // opens at 500.
  if (WindowState() == wsNormal && store.ValueExists("Top") && store.ValueExists("Left")) {
    SetPosition(poDesigned);
    SetBounds(number("Left", Left()), number("Top", Top()), std::max(500, number("Width", Width())),
              std::max(518, number("Height", Height())));
  }
  if (store.ValueExists("I8.checked") && store.ReadBool("I8.checked")) rbPreviewText->SetChecked(true);
  TVTHeader* header = vstListView->Header();
  const Integer sortColumn = number("lv.sc", 0);
  // The number is used as a column index, so a stored 7 falls back to column 0.
  header->SetSortColumn(sortColumn >= 0 && sortColumn <= 2 ? sortColumn : 0);
  header->SetSortDirection(number("lv.sd", 0) == 1 ? sdDescending : sdAscending);
  for (Integer c = 0; c < 3; ++c) {
    const Integer width = number("lv.cw." + std::to_string(c), 0);
    // A missing or zero width keeps the one the constructor gave the column.
    if (width > 0) header->Columns()->Items(c)->SetWidth(width);
  }
  if (store.ValueExists("st")) edSearchTerm->SetText(UTF8Decode(store.ReadString("st")));
  const Integer op = number("so", 1);
  cbSearchOperator->SetItemIndex(op >= 0 && op <= 2 ? op : 1);
  // A collapsed pane keeps its stored size as the size it opens to.
  auto pane = [&](const char* ShrunkKey, TPlixSplitter* Splitter, const char* SizeKey, TControl* Panel, bool Width) {
    const bool shrunk = store.ValueExists(ShrunkKey) && store.ReadBool(ShrunkKey);
    const Integer size = number(SizeKey, 0);
    // Sizes from 41 to 1199 are accepted. Others, such as 0 for a missing value, leave the size
    // from the constructor.
    const bool usable = size > 40 && size < 1200;
    if (shrunk) {
      if (usable) Panel->SetBounds(Panel->Left(), Panel->Top(), Width ? size : Panel->Width(),
                                   Width ? Panel->Height() : size);
      Splitter->SetCollapsed(true);
    } else if (usable) {
      if (Width)
        Panel->SetWidth(size);
      else
        Panel->SetHeight(size);
    }
  };
  pane("S1.shrunken", S1, "vst.width", PanelTree, true);
  pane("S2.shrunken", S2, "PLV.height", PanelList, false);
  // The keys count from 1 and the slots from 0: group 6, the contacts, is kept as LSTI7. A missing
  // key reads as -1, which ShowFolderType takes as no remembered node.
  for (std::size_t i = 0; i < LastNodeIds.size(); ++i)
    LastNodeIds[i] = number("LSTI" + std::to_string(i + 1), -1);
}

// Does not look at how the dialog was closed, so a cancelled one keeps its layout and search text
// as well.
void TChooseFolderForm::FormClose(TObject*, TCloseAction&) {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey(ChooserKey, true)) return;
  const bool maximized = WindowState() == wsMaximized;
  store.WriteBool("Maximized", maximized);
  // The bounds of a maximised window are left out, so the file still holds the normal bounds from
  // an earlier close.
  if (!maximized) {
    store.WriteInteger("Top", Top());
    store.WriteInteger("Left", Left());
    store.WriteInteger("Width", Width());
    store.WriteInteger("Height", Height());
  }
  store.WriteBool("I8.checked", rbPreviewText->Checked());
  store.WriteBool("I9.checked", rbPreviewFormatted->Checked());
  TVTHeader* header = vstListView->Header();
  store.WriteInteger("lv.sc", header->SortColumn());
  store.WriteInteger("lv.sd", header->SortDirection() == sdDescending ? 1 : 0);
  for (Integer c = 0; c < 3; ++c) {
    const std::string n = std::to_string(c);
    store.WriteInteger("lv.cw." + n, header->Columns()->Items(c)->Width());
    store.WriteInteger("lv.cp." + n, c);
    store.WriteBool("lv.cv." + n, true);
  }
  store.WriteString("st", UTF8Encode(edSearchTerm->Text()));
  store.WriteInteger("so", cbSearchOperator->ItemIndex());
  // A collapsed pane's size is the one-pixel strip: the size it opens to
  // stays as last written.
  store.WriteBool("S1.shrunken", S1->Collapsed());
  if (!S1->Collapsed()) store.WriteInteger("vst.width", PanelTree->Width());
  store.WriteBool("S2.shrunken", S2->Collapsed());
  if (!S2->Collapsed()) store.WriteInteger("PLV.height", PanelList->Height());
  for (std::size_t i = 0; i < LastNodeIds.size(); ++i) store.WriteInteger("LSTI" + std::to_string(i + 1), LastNodeIds[i]);
  store.CloseKey();
  store.Close();
}

// ---- sections -------------------------------------------------------------------------

void TChooseFolderForm::SetFolderType(Integer Type) {
  // Hiding the section buttons takes away the user's way to another section, so the chooser stays
  // with the type the caller set.
  tbSections->SetVisible(false);
  FolderType = Type;
  ShowFolderType();
}

void TChooseFolderForm::UpdateSectionButtons() {
  for (std::size_t i = 0; i < SectionButtons.size(); ++i) {
    // SectionEnabled comes from the user's rights, or from PrepareChooser when the caller allows a
    // single section.
    SectionButtons[i]->SetEnabled(SectionEnabled[i]);
    SectionButtons[i]->SetChecked(FolderType == SectionTypes[i]);
  }
}

void TChooseFolderForm::UpdateSearchFields() {
  cbSearchIn->Items()->Clear();
  std::vector<const char16_t*> fields;
  // In FindItem entry 0 searches the tree and entry 1 the list, so sections with a list preselect
  // 1. Sections 100 and 200 have names in the tree alone and stay at 0.
  Integer selected = 0;
  switch (FolderType) {
    case 100:
    case 200: fields = {u"Name"}; break;
    case 300:
    case 800:
    case 1300: fields = {u"Folder Name", u"Subject"}, selected = 1; break;
    case 400: fields = {u"Name", u"Cell Title"}, selected = 1; break;
    case 500: fields = {u"Folder Name", u"Event Title"}, selected = 1; break;
    case 600: fields = {u"Folder Name", u"FileAs"}, selected = 1; break;
    case 1100: fields = {u"Folder Name", u"URL", u"Title"}, selected = 1; break;
    case 1500: fields = {u"Folder Name", u"Resource Name"}, selected = 1; break;
    case 1700: fields = {u"Folder Name", u"Reference", u"Description"}, selected = 1; break;
    default: break;
  }
  for (const char16_t* field : fields) cbSearchIn->Items()->Add(field);
  // A type without search fields, such as 0 before a section is chosen, turns the whole search bar
  // off and leaves no entry selected.
  const bool on = !fields.empty();
  cbSearchIn->SetItemIndex(on ? selected : -1);
  for (TControl* control : std::initializer_list<TControl*>{cbSearchIn, cbSearchOperator, edSearchTerm, btnFindFirst,
                                                            btnFindNext})
    control->SetEnabled(on);
}

void TChooseFolderForm::ShowList(bool Visible) {
  // Done before the early return, so a list that is already hidden loses its rows as well.
  if (!Visible) ClearList();
  if (Visible == PanelList->Visible()) return;
  if (!Visible) S2->SetVisible(false);
  PanelList->SetVisible(Visible);
  if (Visible) {
    // The splitter goes back below the list.
    S2->SetTop(PanelList->Top() + PanelList->Height() + 1);
    S2->SetVisible(true);
  }
}

void TChooseFolderForm::ClearList() {
  vstListView->Clear();
  // The emptied list's own change would come after the caller's choice and
  // undo it.
  vstListView->CancelPendingChange();
}

// Starts a section afresh: the old choice goes first, so OK cannot return an item of the section
// just left. Type 800 shows the calendar; the others get a tree with one root node for their top
// folder.
void TChooseFolderForm::ShowFolderType() {
  ClearChoice();
  mmPreview->Clear();
  FEventsShown = FolderType == 800;
  if (FEventsShown) {
    vst->SetVisible(false);
    vst->Clear();
    // A delayed change from the emptied tree would reach vstChange without a node, and that would
    // hide the list shown below.
    vst->CancelPendingChange();
    DateNavigator1->SetVisible(true);
    for (TRadioButton* button : {rbPreviewText, rbPreviewFormatted}) button->SetVisible(false);
    ShowPreview(false);
    ShowList(true);
    // ShowList clears when it hides, not when it shows, so the rows of the previous section are
    // dropped here. The list stays empty until the calendar's selection changes.
    ClearList();
    MarkEventDays();
    DateNavigator1->Invalidate();
  } else {
    DateNavigator1->SetVisible(false);
    vst->SetVisible(true);
    ShowList(false);
    vst->BeginUpdate();
    vst->Clear();
    // The root's record is made by hand; the folders below it come from OnInitChildren.
    auto data = std::make_unique<TChooserNodeData>();
    if (dm != nullptr) {
      data->id = dm->GetTopFolderId(FolderType);
      data->Name = dm->GetFolderTypeCaption(FolderType, false);
      data->ImageIndex = dm->GetFolderTypeImageIndex(FolderType);
    }
    data->FolderType = FolderType;
    data->order = 0;
    data->Style.fldrUseCustomColor = false;
    data->Style.fldrusecustomfont = false;
    data->Style.fldrfontname = vst->Font()->Name();
    data->Style.fldrfontcolor = vst->Font()->Color();
    data->Style.fldrfontsize = vst->Font()->Size();
    TVirtualNode* root = vst->AddChild(nullptr);
    vst->SetNodeRecord(root, std::move(data));
    // The node was added before it had a record, so it is initialised again for OnInitNode to find
    // out whether it has children.
    vst->ReinitNode(root, false);
    vst->EndUpdate();
    vst->SetExpanded(root, true);
    // A folder remembered earlier may have gone since. No target, like a stored -1, makes the root
    // the selected node.
    const Integer last = LastNodeIds[static_cast<std::size_t>(ChooserSectionGroup(FolderType))];
    TVirtualNode* target = last == -1 || dm == nullptr ? nullptr : dm->SelectNodeById(vst, last);
    if (target == nullptr) {
      vst->ClearSelection();
      vst->SetFocusedNode(root);
      vst->SetSelected(root, true);
    }
    // The section acts on its node now; the tree's own notice of that
    // selection would only repeat it.
    vst->CancelPendingChange();
    vstChange(vst, vst->FocusedNode());
  }
  UpdateSectionButtons();
  lblHint->SetCaption(ChooserHeaderHint(FolderType));
  UpdateSearchFields();
}

// ---- choosing -------------------------------------------------------------------------

void TChooseFolderForm::ClearChoice() {
  // An id of -1 stands for no item. OK goes off as well; callers that allow an empty choice turn
  // it on again afterwards.
  ChosenId = -1;
  ChosenType = -1;
  ChosenCaption.clear();
  ChosenImage = -1;
  ButtonOK->SetEnabled(false);
}

// Copies the values and keeps no pointer to the node, so the choice outlives a cleared tree.
void TChooseFolderForm::Choose(const TFolderNodeData& Node) {
  ChosenId = Node.id;
  ChosenType = Node.FolderType;
  ChosenCaption = Node.Name;
  ChosenImage = Node.ImageIndex;
  ButtonOK->SetEnabled(true);
}

// Decides by type what a tree node means: an item with a document preview, an item with a plain
// text, a folder whose items go into the list, or a node that offers nothing to choose.
// ShowFolderType and the preview buttons call it directly, so it must cope with the same node
// twice.
void TChooseFolderForm::vstChange(TBaseVirtualTree* Sender, TVirtualNode* Node) {
  if (Sender == nullptr) return;
  const TFolderNodeData* node = NodeOf(Sender, Node);
  if (node == nullptr) {
    ClearChoice();
    // With AllowNoItem an empty choice is a valid answer: the mail recipient dialog can be
    // confirmed with no item selected.
    ButtonOK->SetEnabled(AllowNoItem);
    mmPreview->Clear();
    ShowPreview(false);
    ShowList(false);
    return;
  }
  // Remembered for items and folders alike. Contact folder 601 with id 42 goes into slot 6, where
  // ShowFolderType looks when section 600 is opened again.
  LastNodeIds[static_cast<std::size_t>(ChooserSectionGroup(node->FolderType))] = node->id;
  const Integer type = node->FolderType;
  if (OneOf(type, {102, 202, 1740})) {
    // The node itself is the item, so no list is needed and it can be confirmed at once.
    Choose(*node);
    for (TRadioButton* button : {rbPreviewText, rbPreviewFormatted}) button->SetVisible(true);
    ShowDocumentPreview(*node);
    ShowList(false);
  } else if (OneOf(type, {201, 302, 401, 602, 1750})) {
    // These items bring their preview text in the node's record, so there is no choice between
    // plain and formatted.
    Choose(*node);
    for (TRadioButton* button : {rbPreviewText, rbPreviewFormatted}) button->SetVisible(false);
    ShowPreview(false);
    mmPreview->SetText(node->SpareText);
    ShowList(false);
  } else if (OneOf(type, {300, 301, 402, 502, 600, 601, 1100, 1101, 1300, 1301, 1310, 1320, 1330, 1340, 1350, 1360,
                          1500, 1501, 1700, 1730, 1760, 1765, 1770, 1775, 1780, 1785, 1790, 1901})) {
    // A folder is not an item: the id stays -1 while ChosenType tells which kind of folder is
    // open. OK then depends on AllowNoItem until a row is chosen.
    ClearChoice();
    ChosenType = type;
    ButtonOK->SetEnabled(AllowNoItem);
    mmPreview->Clear();
    for (TRadioButton* button : {rbPreviewText, rbPreviewFormatted}) button->SetVisible(false);
    ShowPreview(false);
    ShowList(true);
    FillItemList(*node);
  } else {
    // Other types, such as 101, only group the nodes below them and cannot be chosen.
    ClearChoice();
    mmPreview->Clear();
    for (TRadioButton* button : {rbPreviewText, rbPreviewFormatted}) button->SetVisible(false);
    ShowPreview(false);
    ShowList(false);
  }
}

void TChooseFolderForm::vstListViewChange(TBaseVirtualTree* Sender, TVirtualNode* Node) {
  const TChooserNodeData* row = RowOf(Sender, Node);
  // Only item types are accepted as a choice; a missing row or another type falls through to the
  // reset below.
  if (row != nullptr && OneOf(row->FolderType, {302, 403, 503, 602, 802, 1102, 1400, 1502, 1750})) {
    ChosenId = row->id;
    ChosenType = row->FolderType;
    ChosenCaption = row->Name;
    ChosenImage = row->ImageIndex;
    ButtonOK->SetEnabled(true);
    mmPreview->SetText(row->SpareText);
    return;
  }
  // The id of -1 marks that nothing is chosen; ChosenType is not reset here, so it must not be
  // read as a sign of a choice.
  ChosenId = -1;
  ChosenCaption.clear();
  ChosenImage = -1;
  ButtonOK->SetEnabled(AllowNoItem);
  mmPreview->Clear();
}

void TChooseFolderForm::ShowPreview(bool Formatted) {
  rvPreview->SetVisible(Formatted);
  mmPreview->SetVisible(!Formatted);
}

void TChooseFolderForm::ShowDocumentPreview(const TFolderNodeData& Node) {
  mmPreview->Clear();
  // Both views are emptied before the query, so a document without a row, or a node of type 1740,
  // does not keep the text of the one shown before.
  rvPreview->Clear();
  ShowPreview(false);
  if (dm == nullptr || (Node.FolderType != 102 && Node.FolderType != 202)) return;
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(Node.FolderType == 102 ? u"SELECT DocumentBody FROM DiaryProperties WHERE DiaryId = :Id"
                                                : u"SELECT DocumentBody FROM NoteProperties WHERE NoteId = :Id");
  query.ParamByName("Id")->SetAsInteger(Node.id);
  query.Open();
  if (query.GetEof()) return;
  // The body as the documents window reads it: the stored rich text, else
  // whatever the automatic loader makes of the bytes (the native form, RTF
  // or text, the UTF-16 new documents are stored in included).
  const AnsiString body = query.GetString("DocumentBody");
  if (!body.empty()) {
    bool read = false;
    try {
      TMemoryStream stream;
      stream.WriteBuffer(body.data(), static_cast<Integer>(body.size()));
      // Writing left the position at the end; without going back to 0 the loader would find
      // nothing to read.
      stream.SetPosition(0);
      // RichViewXML1 belongs to the data module and is lent to this view's document; the binding
      // object ends with the block, also when the load throws.
      TRichViewXMLBinding binding(dm->RichViewXML1(), rvPreview->Document());
      dm->RichViewXML1().LoadFromStream(stream);
      read = true;
    } catch (const std::exception&) {
      // The failed load may have left part of a document behind, which would otherwise mix with
      // what RVLoadAuto adds.
      rvPreview->Clear();
    }
    if (!read) {
      try {
        RVLoadAuto(rvPreview->Document(), body, rvatDetectUtf8);
      } catch (const std::exception&) {
        // A damaged body previews as nothing.
        rvPreview->Clear();
      }
    }
  }
  ApplyThemeToRichView(rvPreview);
  // Layout comes after the content and the theme are in place, because both affect it.
  rvPreview->Format();
  // The plain text is taken from the loaded document in either mode, so both previews are filled
  // and the radio button just decides which is seen.
  mmPreview->SetText(UTF8Decode(Trim(UTF8Encode(rvPreview->GetPlainText()))));
  ShowPreview(rbPreviewFormatted->Checked());
}

TChooserNodeData* TChooseFolderForm::AddRow(Integer Type, Integer Id, const WideString& Caption,
                                            const WideString& Details, TDateTime Date, Integer Image) {
  auto row = std::make_unique<TChooserNodeData>();
  row->FolderType = Type;
  row->id = Id;
  row->Name = Caption;
  row->SpareText = Details;
  row->CreationDate = Date;
  row->ImageIndex = Image;
  // Taken before the record moves into the node, which owns it from then on. The pointer returned
  // is good until the list is cleared.
  TChooserNodeData* data = row.get();
  vstListView->SetNodeRecord(vstListView->AddChild(nullptr), std::move(row));
  return data;
}

void TChooseFolderForm::FillItemList(const TFolderNodeData& Node) {
  vstListView->BeginUpdate();
  ClearList();
  const TChooserList* list = ListOfType(Node.FolderType);
  // The top node lists the whole table, but only for a user with the entry's right; without it the
  // list stays empty. Type 1300 with right 99 runs the bare query, while type 1310 with id 7 adds
  // WHERE (FolderId="7"). Entries with right 0 are filtered in every case.
  const bool top = list != nullptr && list->Right != 0 && Node.FolderType == *list->Types.begin();
  if (list != nullptr && dm != nullptr && (!top || dm->SignInState().HasRight(list->Right))) {
    WideString sql = list->Sql;
    // The id is a number of the node's record, never the user's text.
    if (!top) sql += WideString(u" WHERE (") + list->Column + u"=\"" + Decimal(Node.id) + u"\") ";
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(sql);
    query.Open();
    const Integer group = dm->SignInState().UserMailIndex;
    for (; !query.GetEof(); query.Next()) {
      const Integer id = query.GetInteger("id");
      switch (list->RowType) {
        case 1400: {
          const WideString from = query.GetWideString("RawSentFrom");
          // Without a sender the details stay blank instead of showing a lone arrow; otherwise
          // they read like "ann => bob".
          AddRow(1400, id, query.GetWideString("Subject"),
                 from.empty() ? WideString() : from + u" => " + query.GetWideString("RawSentTo"),
                 query.GetDateTime("EmailSentDate"),
                 MessageImage(query.GetInteger("MailType"), static_cast<Cardinal>(query.GetInteger("HasReadMU")),
                              query.GetBoolean("HasRepliedTo"), group));
          break;
        }
        case 1750:
          AddRow(1750, id, query.GetWideString("TransactionRef"), query.GetWideString("Description"),
                 query.GetDateTime("TransDate"), -1);
          break;
        case 1502: AddRow(1502, id, query.GetWideString("Caption"), WideString(), 0, -1); break;
        case 1102:
          AddRow(1102, id, query.GetWideString("Title"), query.GetWideString("URL"), query.GetDateTime("SubmitDate"),
                 -1);
          break;
        case 602: {
          const WideString network = query.GetWideString("ComputerNetworkName");
          const WideString mail = query.GetWideString("PrimaryEmailAddress");
          // A contact lacking what the caller needs is left out. The break leaves the switch and
          // not the loop, so the query still moves to the next row.
          if (NeedNetworkName && network.empty()) break;
          if (NeedEmail && mail.empty()) break;
          // In e-mail mode the address has to be in the details, because GetCheckedEmailAddresses
          // collects it from there.
          TChooserNodeData* row = AddRow(602, id, query.GetWideString("FileAs"),
                                         NeedEmail ? mail : NeedNetworkName ? network : WideString(), 0, -1);
          // Ticked when the address is one of the caller's, as parsed
          // addresses: "a@b.com" is not ticked for "aa@b.com".
          if (NeedEmail) {
            TIdEMailAddressItem parsed;
            parsed.SetText(mail);
            for (Integer a = 0; a < Addresses.Count(); ++a)
              if (!parsed.Address.empty() && SameText(Addresses[a]->Address, parsed.Address)) row->Checked = true;
          }
          break;
        }
        case 302:
          AddRow(302, id, query.GetWideString("Subject"), query.GetWideString("Status"), query.GetDateTime("DueDate"),
                 -1);
          break;
        case 503: AddRow(503, id, query.GetWideString("Description"), WideString(), 0, -1); break;
        case 403: AddRow(403, id, query.GetWideString("TitleText"), WideString(), 0, -1); break;
        default: break;
      }
    }
  }
  vstListView->EndUpdate();
  // The queries have no ORDER BY, so the rows arrive in no promised order and are put into the one
  // the header shows.
  SortList();
}

void TChooseFolderForm::SortList() {
  TVTHeader* header = vstListView->Header();
  vstListView->SortTree(header->SortColumn(), header->SortDirection());
}

bool TChooseFolderForm::RowChecked(TVirtualNode* Node) const {
  const TChooserNodeData* row = RowOf(vstListView, Node);
  return row != nullptr && row->Checked;
}

void TChooseFolderForm::SetRowChecked(TVirtualNode* Node, bool Value) {
  if (TChooserNodeData* row = RowOf(vstListView, Node)) {
    row->Checked = Value;
    // The tick is drawn as part of the name's text, so a changed value shows only after a repaint.
    vstListView->Invalidate();
  }
}

void TChooseFolderForm::GetCheckedEmailAddresses() {
  WideString joined;
  for (TVirtualNode* node = vstListView->GetFirst(); node != nullptr; node = vstListView->GetNext(node)) {
    const TChooserNodeData* row = RowOf(vstListView, node);
    if (row == nullptr || !row->Checked) continue;
    if (!joined.empty()) joined += u", ";
    joined += row->SpareText;
  }
  Addresses.Clear();
  Addresses.SetEMailAddresses(joined);
}

// ---- events -----------------------------------------------------------------------------

namespace {

bool QualifyingEvent(const TSchedulerEvent& Event) {
  // Both the calendar's marks and the list use this test, so a marked day and its rows agree.
  if (Event.RecType != 3000 || dm == nullptr) return false;
  const TSignInState& user = dm->SignInState();
  // An event without a resource is open to everyone; one with a resource is shown to the user
  // whose key it bears and to administrators.
  return Event.ResourceID.empty() || Event.ResourceID == user.UserResourceKey || user.IsAdministrator;
}

}  // namespace

void TChooseFolderForm::MarkEventDays() {
  if (dm == nullptr) return;
  const TDateTime from = DateNavigator1->GridStart();
  // The grid shows six weeks of seven days, which makes 42.
  const TDateTime to = from + 42;
  std::set<Integer> days;
  const TSchedulerEventList events = dm->SchedulerDBStorage().EventsBetween(from, to + 1);
  // Only the day an event starts on is marked: one running from the 5th to the 7th marks the 5th.
  // The set keeps a day once, however many events begin on it.
  for (const TSchedulerEvent* event : events)
    if (QualifyingEvent(*event)) days.insert(static_cast<Integer>(Trunc(event->StartDate)));
  DateNavigator1->SetMarkedDays(days);
}

void TChooseFolderForm::ListEvents(TDateTime Start, TDateTime Finish) {
  if (dm == nullptr) return;
  // A date up to 1 counts as not given and is replaced by the calendar's own selection.
  if (Start <= 1) Start = DateNavigator1->SelStart();
  if (Finish <= 1) Finish = DateNavigator1->SelFinish();
  vstListView->BeginUpdate();
  ClearList();
  // The range ends at the midnight after the last day; without the + 1 a single selected day would
  // be a range of no length.
  const TSchedulerEventList events = dm->SchedulerDBStorage().EventsBetween(Trunc(Start), Trunc(Finish) + 1);
  std::vector<const TSchedulerEvent*> sorted;
  for (const TSchedulerEvent* event : events)
    if (QualifyingEvent(*event)) sorted.push_back(event);
  // Events are listed by start time and not by the header's column. The stable sort keeps those
  // with the same start in the order the scheduler gave them.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TSchedulerEvent* A, const TSchedulerEvent* B) { return A->StartDate < B->StartDate; });
  for (const TSchedulerEvent* event : sorted)
    AddRow(802, event->RecId, event->Subject, ChooserEventDetails(event->StartDate, event->EndDate, event->AllDay),
           Trunc(event->StartDate), -1);
  vstListView->EndUpdate();
  // ClearList dropped the list's own notice, so the choice is reset by hand; otherwise OK could
  // still return an event that is no longer listed.
  vstListViewChange(vstListView, nullptr);
}

// ---- search ------------------------------------------------------------------------------

bool TChooseFolderForm::FindItem(bool Next) {
  // Returns false only after a search that found nothing and said so. An empty term, or a field
  // with no view to search, returns true without a message.
  const WideString term = edSearchTerm->Text();
  if (term.empty()) return true;
  TVirtualStringTree* target = cbSearchIn->ItemIndex() == 0 ? vst : cbSearchIn->ItemIndex() == 1 ? vstListView : nullptr;
  // A hidden list has been emptied, so a search in it could only end in a message.
  if (target == nullptr || (target == vstListView && !PanelList->Visible())) return true;
  TVirtualNode* focused = target->FocusedNode();
  target->ClearSelection();
  // Find Next starts behind the focused node, so the same hit is not found again, and it does not
  // wrap round at the end. Without a focused node it starts at the first.
  TVirtualNode* node = Next && focused != nullptr ? target->GetNext(focused) : target->GetFirst();
  const AnsiString wanted = LowerCase(UTF8Encode(term));
  const Integer op = cbSearchOperator->ItemIndex();
  for (; node != nullptr; node = target->GetNext(node)) {
    const TFolderNodeData* row = NodeOf(target, node);
    if (row == nullptr) continue;
    const AnsiString text = LowerCase(UTF8Encode(row->Name));
    // With the term "plan", operator 0 finds "Planning" and 2 finds "Year plan". The length is
    // checked before the subtraction, because the sizes are unsigned and a shorter name would give
    // a huge position.
    const bool match = op == 0   ? text.rfind(wanted, 0) == 0
                       : op == 2 ? text.size() >= wanted.size() &&
                                       text.compare(text.size() - wanted.size(), wanted.size(), wanted) == 0
                                 : text.find(wanted) != AnsiString::npos;
    if (!match) continue;
    target->SetFocusedNode(node);
    target->SetSelected(node, true);
    target->ScrollIntoView(node);
    return true;
  }
  ShowMessageBox(mkInformation, u"No matching result was found.", AnsiString());
  return false;
}

// ---- item URLs -----------------------------------------------------------------------------

AnsiString TChooseFolderForm::BuildItemLink() {
  const AnsiString id = std::to_string(ChosenId);
  switch (ChosenType) {
    case 201:
    case 202: return "quillary://id." + id;
    case 401:
    case 402: return "noteboard://" + id;
    case 1730:
    case 1740: return "financesheet://" + id;
    default: break;
  }
  struct TTemplate {
    Integer Type;
    const char* Text;
    const char16_t* Table;
    const char* Folder;  // the column of "~Folder~"
  };
  static const TTemplate templates[] = {
      {101, "journal://~JournalDate~@~id~", u"Folders", nullptr},
      {102, "journal://~JournalDate~@~id~", u"Folders", nullptr},
      {302, "task://~Folder~/~id~", u"TaskEvents", "FolderId"},
      {403, "noteboardblock://~Folder~/~id~", u"MindMapRecs", "MindMapId"},
      {503, "planner://~Folder~/~id~", u"PlannerRecs", "PlannerId"},
      {602, "contact://~Folder~/~id~", u"Contacts", "Folder"},
      {802, "calendar://~StartDateOnly~@~id~^~ResourceID~", u"DayViewEvents", nullptr},
      {1102, "urlbookmark://~Folder~/~id~", u"Bookmarks", "FolderId"},
      {1400, "messages://~Folder~/~id~", u"EmailList", "FolderId"},
      {1502, "resource://~Folder~/~id~", u"Resources", "FolderId"},
      {1750, "financetrans://~Folder~/~id~", u"FinanceTrans", "FolderId"},
  };
  const TTemplate* t = nullptr;
  for (const TTemplate& candidate : templates)
    if (candidate.Type == ChosenType) t = &candidate;
  // A type without a template, or -1 when nothing was chosen, gives an empty link.
  if (t == nullptr || dm == nullptr) return AnsiString();
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  // A table name cannot be a query parameter, so it is joined in from the fixed templates; the id
  // is bound.
  query.GetSQL().SetText(u"SELECT * FROM " + WideString(t->Table) + u" WHERE id = :Id");
  query.ParamByName("Id")->SetAsInteger(ChosenId);
  query.Open();
  // A row that is gone gives no link rather than a template with its
  // placeholders left in.
  if (query.GetEof()) return AnsiString();
  AnsiString link = t->Text;
  auto replace = [&link](const AnsiString& Placeholder, const AnsiString& Value) {
    // Finds a placeholder whatever its case. Positions found in the lower-cased copy are used in
    // the link itself, so lower-casing must not change the length. The search goes on behind the
    // inserted value, so a value that contains a placeholder cannot make the loop run forever.
    const AnsiString lowered = LowerCase(Placeholder);
    for (std::size_t at = LowerCase(link).find(lowered); at != AnsiString::npos;
         at = LowerCase(link).find(lowered, at + Value.size()))
      link.replace(at, Placeholder.size(), Value);
  };
  replace("~id~", std::to_string(query.GetInteger("id")));
  if (t->Folder != nullptr) replace("~Folder~", std::to_string(query.GetInteger(t->Folder)));
  // Journals carry the day they were created, written as a short date without the time.
  if (ChosenType == 101 || ChosenType == 102)
    replace("~JournalDate~", FormatDateTime("ddddd", query.GetDateTime("CreationDate")));
  if (ChosenType == 802) {
    replace("~StartDateOnly~", FormatDateTime("ddddd", query.GetDateTime("StartDate")));
    replace("~ResourceID~", UTF8Encode(query.GetWideString("ResourceID")));
  }
  return link;
}

// ---- callers ----------------------------------------------------------------------------

void PrepareChooser(TChooseFolderForm& Form, TChooserCaller Caller, const WideString& To) {
  // For linking, the section buttons stay, enabled by the user's rights, and the user chooses the
  // section.
  if (Caller == ccLinkItem) {
    Form.lblTitle->SetCaption(u"Item Linking");
    return;
  }
  // Each other caller pins the chooser to one section.
  const Integer type = Caller == ccFinanceResource ? 1500 : Caller == ccParentTask ? 300 : 600;
  // Replaces what the constructor took from the user's rights: the caller's section is enabled and
  // the others are not.
  for (std::size_t i = 0; i < Form.SectionEnabled.size(); ++i)
    Form.SectionEnabled[i] = TChooseFolderForm::SectionTypes[i] == type;
  const char16_t* title = u"Choose a Contact";
  switch (Caller) {
    case ccMailRecipient:
      // The contact filters and the caller's addresses have to be in place before SetFolderType,
      // which may fill the list at once: the filters decide which contacts are listed, the
      // addresses which are ticked.
      Form.NeedEmail = true;
      Form.AllowNoItem = true;
      Form.Addresses.SetEMailAddresses(To);
      title = u"Choose a Contact Recipient";
      break;
    case ccNoteRecipient:
      Form.NeedNetworkName = true;
      title = u"Choose a Recipient";
      break;
    case ccFinanceBank: title = u"Choose a Bank from Contacts"; break;
    case ccFinanceResource: title = u"Choose a Resource"; break;
    case ccParentTask: title = u"Choose a Parent Task"; break;
    default: break;
  }
  Form.lblTitle->SetCaption(title);
  // Comes last, since it opens the section and acts on the settings made above.
  Form.SetFolderType(type);
}

// ---- the data module's chooser ------------------------------------------------------------

bool TItemChooserWindow::Choose(Integer& FolderType, Integer& RecordId) {
  // Emptied first, so that a cancelled dialog does not leave the link of an earlier choice behind.
  FLastLink.clear();
  // Made over the window the user works in.
  TChooseFolderForm form(Screen->ActiveForm());
  PrepareChooser(form, ccLinkItem);
  // On cancel the caller's FolderType and RecordId keep their values.
  if (form.ShowModal() != mrOk) return false;
  FolderType = form.ChosenType;
  RecordId = form.ChosenId;
  // Built while the form still exists, as it goes away on return. If the item's row has been
  // deleted meanwhile the link is empty, yet the result is still true.
  FLastLink = form.BuildItemLink();
  return true;
}
