/*
 * Lets the user customize the home page through a modal dialog of six tabs, which copies the
 * settings from dm->DatabaseState into its controls and writes them back on OK or Apply. The
 * chosen panels are held as a string of letters, one letter per panel, in the order of the rows in
 * the panel list. Ticking a data box builds that string anew in a fixed order, and the Up and Down
 * buttons or dragging then rearrange the rows. Pickers carry a number beside their caption, and it
 * is the number that Store saves. The constructor must build the controls, fill them under
 * FLoading and only then restore the last tab, because filling decides which tabs are visible.
 */
#include "shell/CustomHomePageForm.h"

#include <algorithm>
#include <memory>

#include "controls/PlixSplitter.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "datamodule/MenuItems.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/db/Params.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/rtl/Numbers.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "shell/FormLayout.h"
#include "shell/HomeForm.h"
#include "shell/ShellCommandWindows.h"

namespace {

// The panel letters the dialog knows, with their captions in the panel list.
struct TPanelLetter {
  // Compared with its case: 'a' is Events Due while 'A' is Flagged Transactions.
  char16_t Letter;
  const char16_t* Caption;
};
// Both letters and captions must stay unique, because the panel list keeps only captions and
// PanelString finds each letter again by its caption. Changing a letter would change the meaning
// of panel strings already stored.
constexpr TPanelLetter PanelLetters[] = {
    {u'a', u"Events Due"},           {u'b', u"Tasks Due"},              {u'c', u"Last Added Contacts"},
    {u'd', u"Flagged Contacts"},     {u'e', u"Last Added Journals"},    {u'f', u"Flagged Journals"},
    {u'g', u"Last Added Noteboards"}, {u'h', u"Flagged Noteboards"},    {u'i', u"Last Added Documents"},
    {u'j', u"Flagged Documents"},    {u'k', u"Last Added Planners"},    {u'l', u"Flagged Planners"},
    {u'm', u"Last Added Tasks"},     {u'n', u"Flagged Tasks"},          {u'o', u"Last Added Messages"},
    {u'p', u"Flagged Messages"},     {u'q', u"Last Added Bookmarks"},   {u'r', u"Flagged Bookmarks"},
    {u's', u"Flagged Events"},       {u'u', u"Recent Jotlet Documents"}, {u'v', u"Flagged Resources"},
    {u'w', u"Last Added Resources"}, {u'A', u"Flagged Transactions"},   {u'B', u"Flagged SpreadSheets"},
    {u'C', u"Last Added Transactions"}, {u'D', u"Last Added SpreadSheets"}, {u'E', u"Transactions Balance"},
};

// Gives nullptr for a letter outside the table; RebuildPanelList relies on that to leave such a
// letter without a row.
const char16_t* CaptionOf(char16_t Letter) {
  for (const TPanelLetter& p : PanelLetters)
    if (p.Letter == Letter) return p.Caption;
  return nullptr;
}

// The inverse of CaptionOf, by exact comparison of the text. It gives 0 when no caption matches,
// which PanelString treats as nothing to append.
char16_t LetterOf(const WideString& Caption) {
  for (const TPanelLetter& p : PanelLetters)
    if (Caption == p.Caption) return p.Letter;
  return 0;
}

// A row of the flagged-data or recent-items list: its caption, the right it
// needs (0: none) and its letter.
struct TDataRow {
  const char16_t* Caption;
  Integer Right;
  // Kept in a vector beside the check list (FFlaggedLetters or FRecentLetters), since captions
  // such as "Contacts" stand in both lists and could not lead back to one letter.
  char16_t Letter;
};
// The row order is also the order in which ticked panels enter the panel string, so moving a row
// here changes the standard order of the home page.
constexpr TDataRow FlaggedRows[] = {
    {u"Events", 1, u's'},      {u"Contacts", 2, u'd'},   {u"Journals", 5, u'f'},       {u"Bookmarks", 7, u'r'},
    {u"Messages", 9, u'p'},    {u"Noteboard", 8, u'h'},  {u"Planners", 6, u'l'},       {u"Resources", 12, u'v'},
    {u"Documents", 4, u'j'},   {u"SpreadSheets", 103, u'B'}, {u"Tasks", 3, u'n'},      {u"Transactions", 103, u'A'},
};
// Jotlets has right 0 and is therefore listed for every user; Fill tests for that before it asks
// for a right.
constexpr TDataRow RecentRows[] = {
    {u"Contacts", 2, u'c'},   {u"Jotlets", 0, u'u'},   {u"Journals", 5, u'e'},      {u"Bookmarks", 7, u'q'},
    {u"Messages", 9, u'o'},   {u"Noteboard", 8, u'g'}, {u"Planners", 6, u'k'},      {u"Resources", 12, u'w'},
    {u"Documents", 4, u'i'},  {u"SpreadSheets", 103, u'D'}, {u"Tasks", 3, u'm'},    {u"Transactions", 103, u'C'},
};

bool Holds(const WideString& Text, char16_t Letter) { return Text.find(Letter) != WideString::npos; }

// An id of 0 or below means no restriction and is answered without asking the data module.
WideString FolderCaption(Integer Id) { return Id <= 0 ? WideString(u"Any") : dm->GetFolderName(Id); }

WideString LookupCaption(const char* Table, Integer Id) {
  return Id <= 0 ? WideString(u"Any") : dm->GetLookupName(&dm->Table(Table), Id, false);
}

// The names are indexed by the stored code, which is not the order of the menu: code 4 is Urgent,
// listed second there. A code outside 0 to 4 reads "Any", though the picker still holds that code
// and Store writes it back.
WideString PriorityCaption(Integer Code) {
  static const char16_t* const names[] = {u"Any", u"Normal", u"Important", u"Low", u"Urgent"};
  return Code >= 0 && Code <= 4 ? WideString(names[Code]) : WideString(u"Any");
}

// Here "any" is code 2, not 0 as in the priority, type and folder pickers. A code outside 0 to 2
// gives an empty caption.
WideString MailTypeCaption(Integer Code) {
  static const char16_t* const names[] = {u"Only Email Messages", u"Only Feed Articles", u"Any Messages"};
  return Code >= 0 && Code <= 2 ? WideString(names[Code]) : WideString();
}

WideString BackAlignCaption(Integer Code) {
  static const char16_t* const names[] = {u"Tiled", u"Fixed Tiled", u"Centered", u"Stretched"};
  return Code >= 0 && Code <= 3 ? WideString(names[Code]) : WideString();
}

// Only code 1 means below; any other number reads as above.
WideString SideAlignCaption(Integer Code) {
  return Code == 1 ? WideString(u"Below \"Quote of the Day\"") : WideString(u"Above \"Quote of the Day\"");
}

struct TFontSizeItem {
  Integer Size;
  const char16_t* Name;
};
constexpr TFontSizeItem FontSizes[] = {
    {6, u"Very Small"}, {8, u"Small"}, {12, u"Medium"}, {14, u"Large"}, {16, u"Very Large"}};

// Finds the name by exact size: 14 gives "Font size: Large", while a size outside the table, such
// as 10, gives "Choose size". The picker keeps the 10 all the same, so storing without a new
// choice does not change it.
WideString FontSizeCaption(Integer Size) {
  for (const TFontSizeItem& f : FontSizes)
    if (f.Size == Size) return u"Font size: " + WideString(f.Name);
  return u"Choose size";
}

// A row of the list to another place, its text taken along.
void MoveRow(TListBox* List, Integer From, Integer To) {
  // The text is read before the row goes. To is the row's index in the list after the deletion, so
  // a caller moving a row downwards must already have allowed for the gap; DropPanel does this.
  const WideString text = List->Items()->Strings(From);
  List->Items()->Delete(From);
  List->Items()->Insert(To, text);
}

// Spaces around the number are accepted, so " 12 " gives 12; empty or non-numeric text gives
// Fallback. The range is not checked here.
Integer NumberIn(const TEdit* Edit, Integer Fallback) {
  Integer value = 0;
  return TryStrToInt(UTF8Encode(Trim(Edit->Text())), value) ? value : Fallback;
}

}  // namespace

// ---------------------------------------------------------------------------
// The picker

THomePicker::THomePicker(TComponent* AOwner) : TButton(AOwner) {
  // The menu has the picker as its owner, so the item callbacks may hold a reference to the
  // picker.
  Menu = new TPopupMenu(this);
  // The menu opens through the button's own OnClick, so giving a picker another OnClick would stop
  // it from opening. Varying the menu is done through OnBuildMenu.
  OnClick = [this](TObject*) { OpenMenu(); };
}

// Changes only the number and the caption on the button; the setting itself waits for Store.
void THomePicker::SetValue(Integer Value, const WideString& Caption) {
  FValue = Value;
  SetCaption(Caption);
}

TMenuItem* THomePicker::AddItem(const WideString& Caption, std::function<void()> Chosen) {
  auto* item = new TMenuItem(Menu);
  item->SetCaption(Caption);
  // Chosen is called without a test, so it must hold a function: an empty std::function would
  // throw when the item is clicked.
  item->OnClick = [Chosen = std::move(Chosen)](TObject*) { Chosen(); };
  Menu->Items()->Add(item);
  return item;
}

void THomePicker::AddSeparator() {
  auto* item = new TMenuItem(Menu);
  // A caption of a single hyphen makes a menu item a dividing line.
  item->SetCaption(u"-");
  Menu->Items()->Add(item);
}

void THomePicker::OpenMenu() {
  // The items are built anew at each opening, so the mark on the current value and any rows read
  // from the database are up to date.
  Menu->Items()->Clear();
  if (OnBuildMenu) OnBuildMenu(*this);
  // The point at the button's lower left corner, in screen coordinates as Popup takes them, so the
  // menu drops down below the button.
  const TPoint p = ClientToScreen(TPoint{0, Height()});
  Menu->Popup(p.X, p.Y);
}

// One shared set of hooks, made at the first call. EditFlagMarkers must be set before the dialog
// is created, since Fill enables the flag button by whether it is there.
TCustomHomePageHooks& CustomHomePageHooks() {
  static TCustomHomePageHooks hooks;
  return hooks;
}

// ---------------------------------------------------------------------------
// Building

const std::vector<WideString>& TCustomHomePageForm::DateFilterEntries() {
  // The position of an entry is the code stored in the settings: "Today" is entry 5 and is saved
  // as 5. A new entry belongs at the end, as one put in between would shift the meaning of the
  // codes after it.
  static const std::vector<WideString> entries = {
      u"Any, including blank dates", u"Matches Current Calendar Date", u"Within Calendar Date Range",
      u"Within This Month", u"Within This Week", u"Today", u"Today and Yesterday", u"Today and Tomorrow",
      u"Today, Yesterday and Tomorrow", u"Today +7 days", u"Today +14 days", u"Today +21 days",
      u"Today +7 days, include Yesterday", u"Today +14 days, include Yesterday", u"Today +21 days, include Yesterday",
      u"Today Plus or Minus 7 days", u"Today Plus or Minus 14 days", u"Today Plus or Minus 21 days"};
  return entries;
}

namespace {

TCheckBox* Check(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, const char16_t* Text,
                 Integer Width = 220) {
  auto* box = Place<TCheckBox>(Parent, Owner, Left, Top, Width, 19);
  box->SetCaption(Text);
  return box;
}

TLabel* TitleLabel(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, const WideString& Text,
                Integer Width = 140) {
  // Set 4 pixels lower than the given top, so a label and an edit or picker passed the same top
  // line up: for 190 the label starts at 194.
  auto* label = Place<TLabel>(Parent, Owner, Left, Top + 4, Width, 17);
  label->SetCaption(Text);
  return label;
}

THomePicker* Picker(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer Width = 230) {
  return Place<THomePicker>(Parent, Owner, Left, Top, Width, 24);
}

// A date-filter picker: its pick list of eighteen entries.
THomePicker* DatePicker(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top) {
  THomePicker* picker = Picker(Parent, Owner, Left, Top);
  picker->OnBuildMenu = [](THomePicker& P) {
    const std::vector<WideString>& entries = TCustomHomePageForm::DateFilterEntries();
    for (Integer i = 0; i < static_cast<Integer>(entries.size()); ++i) {
      // The index and the text are copied into the callback, as the loop's variables are gone when
      // the user clicks. Only the picker is held by reference.
      TMenuItem* item = P.AddItem(entries[i], [&P, i, text = entries[i]] { P.SetValue(i, text); });
      item->SetChecked(i == P.Value());
    }
  };
  return picker;
}

// A picker of fixed items.
THomePicker* FixedPicker(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top,
                         std::vector<std::pair<WideString, Integer>> Items,
                         std::function<WideString(const WideString&, Integer)> Shown = nullptr, Integer Width = 230) {
  THomePicker* picker = Picker(Parent, Owner, Left, Top, Width);
  // Items and Shown move into the builder and live as long as it does. Shown, when given, makes
  // the button's caption from the item's text and number; without it the button shows the item's
  // text.
  picker->OnBuildMenu = [Items = std::move(Items), Shown = std::move(Shown)](THomePicker& P) {
    for (const auto& entry : Items) {
      TMenuItem* item = P.AddItem(entry.first, [&P, entry, Shown] {
        P.SetValue(entry.second, Shown ? Shown(entry.first, entry.second) : entry.first);
      });
      item->SetChecked(entry.second == P.Value());
    }
  };
  return picker;
}

// A type or category picker over a lookup table, its menu read again at each
// opening.
THomePicker* LookupPicker(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, const char* Table,
                          const char16_t* AnyText) {
  THomePicker* picker = Picker(Parent, Owner, Left, Top);
  // The two pointers are kept, not their text, so Table and AnyText must outlive the picker; the
  // callers here pass string literals.
  picker->OnBuildMenu = [Table, AnyText](THomePicker& P) {
    TMenuItem* any = P.AddItem(AnyText, [&P] { P.SetValue(0, u"Any"); });
    any->SetImageIndex(138);
    // The current row is marked as the menu's default item instead of with a check mark. A value
    // of 0 or below belongs to the "any" row, as LookupCaption also reads it.
    any->SetDefault(P.Value() <= 0);
    P.AddSeparator();
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    // The table name goes into the SQL text itself because a name cannot be a bound parameter. It
    // must come from the code, never from user input.
    q.GetSQL().SetText(u"SELECT * FROM " + UTF8Decode(Table) + u" ORDER BY Position;");
    q.Open();
    for (; !q.GetEof(); q.Next()) {
      const Integer id = q.GetInteger("id");
      const WideString name = q.GetWideString("Name");
      // A lone ampersand in a menu caption would mark a shortcut letter and vanish, so "R&D" is
      // passed as "R&&D". The callback keeps the name as it was read.
      TMenuItem* item = P.AddItem(DoubledAmpersands(name), [&P, id, name] { P.SetValue(id, name); });
      item->SetDefault(id == P.Value());
    }
    P.AddSeparator();
    // The empty function is deliberate: AddItem's handler calls whatever it was given, and
    // choosing this item leaves the value as it is.
    P.AddItem(u"Cancel", [] {});
  };
  return picker;
}

// A folder picker of a section (its top folder type and the type chosen).
THomePicker* FolderPicker(TWinControl* Parent, TComponent* Owner, Integer Left, Integer Top, Integer TopType,
                          Integer ChoosableType) {
  THomePicker* picker = Picker(Parent, Owner, Left, Top);
  picker->OnBuildMenu = [TopType, ChoosableType](THomePicker& P) {
    P.AddItem(u"Choose Folder...", [&P, TopType, ChoosableType] {
      const Integer id = dm->ChooseFolder(TopType, ChoosableType, P.Value());
      // A negative result leaves the picker untouched. An id of 0 is taken and shown as "Any" by
      // FolderCaption.
      if (id >= 0) P.SetValue(id, FolderCaption(id));
    });
    P.AddItem(u"Any Folder (depends on permissions)", [&P] { P.SetValue(0, u"Any"); });
  };
  return picker;
}

}  // namespace

TCustomHomePageForm::TCustomHomePageForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("CustomHomePageForm");
  SetCaption(u"Customize Home Page");
  SetPosition(poScreenCenter);
  SetBorderStyle(bsDialog);
  SetClientWidth(640);
  SetClientHeight(520);
  BuildControls();
  Loaded();
  // Setting the ticks can raise the same click handlers as the user does. The flag keeps
  // StandardOrderChanged from replacing the stored panel order with the standard one while the
  // dialog is being filled.
  FLoading = true;
  Fill();
  FLoading = false;
  // Must follow Fill: the last tab is opened only if it is visible, and Fill sets that from the
  // user's rights.
  LoadWindowSettings();
}

TCustomHomePageForm::~TCustomHomePageForm() = default;

void TCustomHomePageForm::BuildControls() {
  // The tabs and pages are made in step, so one index serves both. The six pages share one
  // rectangle and show one at a time.
  Tabs = Place<TplixTabset>(this, this, 8, 8, 624, 28);
  static const char16_t* const captions[TabCount] = {u" &Style ",   u" &Events ",       u" &Tasks ",
                                                     u" &Flagged ", u" &Recent Items ", u" &Finance"};
  for (Integer i = 0; i < TabCount; ++i) {
    Tabs->AdvTabs()->Add()->SetCaption(captions[i]);
    Pages[i] = Place<TPanel>(this, this, 8, 36, 624, 436);
    Pages[i]->SetBevelOuter(bvNone);
    Pages[i]->SetVisible(i == 0);
  }
  // TabIndex counts positions among the shown tabs, so it is turned into the tab's own index
  // before a page is chosen. The two differ once a tab is hidden.
  Tabs->OnClick = [this](TObject*) { ShowTab(Tabs->ItemOfPosition(Tabs->TabIndex())); };

  // Style.
  TPanel* p = Pages[TabStyle];
  cbShowHomeCalendar = Check(p, this, 12, 12, u"Show Date Navigator:", 170);
  pkCalendarFontSize = FixedPicker(p, this, 190, 10, {}, nullptr, 170);
  // Replaces the builder of the empty item list given above, so that the menu shows plain names
  // from FontSizes while the button shows "Font size: " before the name.
  pkCalendarFontSize->OnBuildMenu = [](THomePicker& P) {
    for (const TFontSizeItem& f : FontSizes) {
      const Integer size = f.Size;
      P.AddItem(f.Name, [&P, size] { P.SetValue(size, FontSizeCaption(size)); })->SetChecked(size == P.Value());
    }
  };
  cbShowPhrase = Check(p, this, 12, 40, u"Show Quote of the Day");
  cbShowSideImage = Check(p, this, 12, 68, u"Show side image logo:", 170);
  pkSideImageAlign = FixedPicker(p, this, 190, 66, {{u"Above \"Quote of the Day\"", 0}, {u"Below \"Quote of the Day\"", 1}},
                                 nullptr, 200);
  edSideImage = Place<TEdit>(p, this, 30, 96, 420, 23);
  btnOpenSideImage = Place<TButton>(p, this, 458, 95, 90, 25);
  btnOpenSideImage->SetCaption(u"&Open...");
  btnOpenSideImage->OnClick = [this](TObject*) {
    WideString file;
    // The hook is tested first since calling an unset one would throw. If no picture is chosen,
    // the typed path stays.
    if (HomeFormHooks().ChoosePicture && HomeFormHooks().ChoosePicture(file)) edSideImage->SetText(file);
  };
  cbShowBackImage = Check(p, this, 12, 128, u"Show data background image", 200);
  pkBackImageAlign = FixedPicker(p, this, 220, 126, {{u"Tiled", 0}, {u"Fixed Tiled", 1}, {u"Centered", 2}, {u"Stetched", 3}},
                                 [](const WideString&, Integer V) { return BackAlignCaption(V); }, 170);
  edBackImage = Place<TEdit>(p, this, 30, 156, 420, 23);
  btnOpenBackImage = Place<TButton>(p, this, 458, 155, 90, 25);
  btnOpenBackImage->SetCaption(u"&Open...");
  btnOpenBackImage->OnClick = [this](TObject*) {
    WideString file;
    if (HomeFormHooks().ChoosePicture && HomeFormHooks().ChoosePicture(file)) edBackImage->SetText(file);
  };
  TitleLabel(p, this, 12, 190, u"Num of Columns:", 110);
  edColumns = Place<TEdit>(p, this, 124, 190, 50, 23);
  udColumns = Place<TUpDown>(p, this, 174, 190, 17, 23);
  udColumns->SetMin(1);
  udColumns->SetMax(20);
  // Ties the arrows to the edit; the limits of 1 and 20 hold for the arrows, while Store reads the
  // edit's text.
  udColumns->SetAssociate(edColumns);
  cbHideBorders = Check(p, this, 220, 192, u"Hide panel borders", 160);
  cbHideEmpty = Check(p, this, 390, 192, u"Hide empty panels", 160);
  cbShowHeader = Check(p, this, 12, 222, u"Show top header", 160);
  cbShowLeftPanel = Check(p, this, 220, 222, u"Show left panel", 160);
  TitleLabel(p, this, 12, 250, u"Data Panels");
  lbPanels = Place<TListBox>(p, this, 12, 274, 400, 156);
  lbPanels->OnDragOver = [this](TObject*, TObject* Source, Integer, Integer, TDragState, bool& Accept) {
    // Only the list's own rows may be dropped on it.
    Accept = Source == lbPanels;
  };
  // A press on a row selects it and may start dragging it (once the mouse
  // moves far enough).
  lbPanels->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    // Remembered for the drop, which needs the row where the press began. It is -1 for a press
    // below the last row, and then no drag starts.
    FDragRow = lbPanels->ItemAtPos(TPoint{X, Y}, true);
    if (Button != mbLeft || FDragRow < 0) return;
    lbPanels->SetItemIndex(FDragRow);
    lbPanels->BeginDrag(false);
  };
  lbPanels->OnDragDrop = [this](TObject*, TObject* Source, Integer X, Integer Y) {
    if (Source != lbPanels) return;
    const Integer from = FDragRow >= 0 ? FDragRow : lbPanels->ItemIndex();
    Integer onto = lbPanels->ItemAtPos(TPoint{X, Y}, true);
    bool below = false;
    // A drop on the empty space under the rows means the end of the list. With no rows at all,
    // onto stays -1 and DropPanel ignores it.
    if (onto < 0) {
      onto = lbPanels->Count() - 1;
      below = true;
    } else {
      const TRect r = lbPanels->ItemRect(onto);
      // Only the lowest quarter of a row counts as below it. For a row from 32 to 48 the limit is
      // 32 + 16 * 3 / 4 = 44, so a drop at 45 goes after the row and one at 44 before it.
      below = Y > r.Top + (r.Bottom - r.Top) * 3 / 4;
    }
    DropPanel(from, onto, below);
  };
  btnUp = Place<TButton>(p, this, 420, 274, 90, 25);
  btnUp->SetCaption(u"&Up");
  btnUp->OnClick = [this](TObject*) { MovePanel(true); };
  btnDown = Place<TButton>(p, this, 420, 304, 90, 25);
  btnDown->SetCaption(u"&Down");
  btnDown->OnClick = [this](TObject*) { MovePanel(false); };

  // Shared by every box that adds or removes a panel, so each such click goes through the one
  // method that builds the standard order.
  auto standardOrder = [this](TObject*) { StandardOrderChanged(); };

  // Events.
  p = Pages[TabEvents];
  cbShowEventsDue = Check(p, this, 12, 12, u"Show Events Due");
  cbShowEventsDue->OnClick = standardOrder;
  cbEvUserName = Check(p, this, 12, 40, u"Show Name of Resource");
  cbEvIncludePast = Check(p, this, 12, 64, u"Include Past Events");
  cbEvDuration = Check(p, this, 12, 88, u"Show Duration of Event");
  cbEvTextColor = Check(p, this, 12, 112, u"Use Text Color of Event");
  cbEvBackColor = Check(p, this, 12, 136, u"Use Event's Back Color");
  cbEvFilterDesc = Check(p, this, 12, 160, u"Show Date Range");
  static const char16_t* const evDates[3] = {u"Start Date", u"End Date", u"Reminder Date"};
  for (int i = 0; i < 3; ++i) {
    TitleLabel(p, this, 250, 12 + i * 30, evDates[i], 110);
    pkEvDates[i] = DatePicker(p, this, 370, 10 + i * 30);
  }
  static const char16_t* const evStates[4] = {u"Free", u"Tentative", u"Busy", u"Out Of Office"};
  // Two columns, filled row by row: box 3 lands at left 250 + 150 = 400 and top 110 + 24 = 134.
  // The index order must agree with Fill and Store, which address the boxes by number.
  for (int i = 0; i < 4; ++i) cbEvStates[i] = Check(p, this, 250 + (i % 2) * 150, 110 + (i / 2) * 24, evStates[i], 140);
  TitleLabel(p, this, 250, 170, u"Type", 110);
  pkEvType = LookupPicker(p, this, 370, 168, "AppTypes", u"Any Type");
  TitleLabel(p, this, 250, 200, u"Category", 110);
  pkEvCategory = LookupPicker(p, this, 370, 198, "AppCategories", u"Any Category");

  // Tasks.
  p = Pages[TabTasks];
  cbShowTasksDue = Check(p, this, 12, 12, u"Show Tasks Due");
  cbShowTasksDue->OnClick = standardOrder;
  cbTkTimeDue = Check(p, this, 12, 40, u"Show When Duration");
  cbTkUserName = Check(p, this, 12, 64, u"Show Name of Resource");
  cbTkOverdue = Check(p, this, 12, 88, u"Always Include Overdue");
  cbTkTextColor = Check(p, this, 12, 112, u"Use Text Color of Task");
  cbTkBackColor = Check(p, this, 12, 136, u"Use Task's Back Color");
  cbTkFilterDesc = Check(p, this, 12, 160, u"Show Date Range");
  // This order is repeated by the tkDates arrays in Fill and Store. The labels do not always match
  // the field names: "Tickle Date" at index 4 is kept in Home_TaskFilterProps_CustomDate.
  static const char16_t* const tkDates[7] = {u"Due Date",    u"Start Date",          u"Completed Date", u"Review Date",
                                             u"Tickle Date", u"Last Activity Date", u"Reminder Date"};
  for (int i = 0; i < 7; ++i) {
    TitleLabel(p, this, 250, 12 + i * 28, tkDates[i], 120);
    pkTkDates[i] = DatePicker(p, this, 380, 10 + i * 28);
  }
  // The index order is shared with the tkStatus arrays in Fill and Store; a status moved here must
  // be moved in both.
  static const char16_t* const tkStatus[8] = {u"Open",     u"Closed",       u"Completed",
                                              u"In Progress", u"Waiting For Someone", u"Waiting For Something",
                                              u"Deferred", u"Not Started"};
  for (int i = 0; i < 8; ++i) cbTkStatus[i] = Check(p, this, 12 + (i % 2) * 180, 200 + (i / 2) * 24, tkStatus[i], 175);
  TitleLabel(p, this, 380, 212, u"Folder", 60);
  pkTkFolder = FolderPicker(p, this, 380, 232, 300, 301);
  TitleLabel(p, this, 12, 304, u"Type", 60);
  pkTkType = LookupPicker(p, this, 80, 302, "TaskTypes", u"Any Type");
  TitleLabel(p, this, 12, 334, u"Category", 60);
  pkTkCategory = LookupPicker(p, this, 80, 332, "TaskCategories", u"Any Category");
  TitleLabel(p, this, 12, 364, u"Priority", 60);
  // The codes run differently from the rows: they follow PriorityCaption, while the menu goes from
  // Urgent down by its own order.
  pkTkPriority = FixedPicker(p, this, 80, 362,
                             {{u"Any", 0}, {u"Urgent", 4}, {u"Important", 2}, {u"Low", 3}, {u"Normal", 1}});

  // Flagged.
  p = Pages[TabFlagged];
  TitleLabel(p, this, 12, 8, u"Which Data To Show", 200);
  clbFlaggedData = Place<TCheckListBox>(p, this, 12, 30, 280, 390);
  clbFlaggedData->OnClickCheck = standardOrder;
  TitleLabel(p, this, 310, 8, u"Which Flags To Show", 200);
  clbFlags = Place<TCheckListBox>(p, this, 310, 30, 300, 356);
  btnEditFlagMarkers = Place<TButton>(p, this, 310, 394, 160, 25);
  btnEditFlagMarkers->SetCaption(u"&Edit Flag Markers");
  btnEditFlagMarkers->OnClick = [this](TObject*) {
    // The markers may have been added, removed or moved, so the rows and the ids kept beside them
    // are read again together.
    if (CustomHomePageHooks().EditFlagMarkers && CustomHomePageHooks().EditFlagMarkers()) FillFlags();
  };

  // Recent items.
  p = Pages[TabRecent];
  TitleLabel(p, this, 12, 8, u"Which Data To Include", 200);
  clbRecentData = Place<TCheckListBox>(p, this, 12, 30, 280, 390);
  clbRecentData->OnClickCheck = standardOrder;
  TitleLabel(p, this, 310, 30, u"Maximum count", 110);
  edMaxCount = Place<TEdit>(p, this, 430, 30, 56, 23);
  udMaxCount = Place<TUpDown>(p, this, 486, 30, 17, 23);
  udMaxCount->SetMin(0);
  udMaxCount->SetMax(100);
  udMaxCount->SetAssociate(edMaxCount);
  TitleLabel(p, this, 310, 70, u"Folder", 110);
  pkMailFolder = FolderPicker(p, this, 310, 92, 1300, 1301);
  TitleLabel(p, this, 310, 124, u"Types", 110);
  pkMailType = FixedPicker(p, this, 310, 146, {{u"Any", 2}, {u"Only Emails", 0}, {u"Only Feed Articles", 1}});

  // Finance.
  p = Pages[TabFinance];
  cbShowTransactions = Check(p, this, 12, 12, u"Show Transactions");
  cbShowTransactions->OnClick = standardOrder;
  cbFnBalance = Check(p, this, 12, 40, u"Show Balance");
  cbFnBackColor = Check(p, this, 12, 64, u"Use Background Color");
  cbFnContact = Check(p, this, 12, 88, u"Show Contact name");
  cbFnResource = Check(p, this, 12, 112, u"Show Resource name");
  cbFnFilterDesc = Check(p, this, 12, 136, u"Show Date Range");
  TitleLabel(p, this, 250, 12, u"Transaction Date", 120);
  pkFnDates[0] = DatePicker(p, this, 380, 10);
  for (int i = 0; i < 3; ++i) {
    lblFnCustom[i] = TitleLabel(p, this, 250, 42 + i * 30, u"Custom Date " + NumberText(i + 1), 120);
    // Index 0 of pkFnDates is the transaction date, so custom label i belongs to picker i + 1.
    pkFnDates[i + 1] = DatePicker(p, this, 380, 40 + i * 30);
  }
  TitleLabel(p, this, 250, 132, u"Folder", 120);
  pkFnFolder = FolderPicker(p, this, 380, 130, 1700, 1730);
  pkFnType = Picker(p, this, 380, 160);
  pkFnType->SetCaption(u"Any Type");
  pkFnCategory = Picker(p, this, 380, 190);
  pkFnCategory->SetCaption(u"Any Category");
  pkFnImportance = Picker(p, this, 380, 220);
  pkFnImportance->SetCaption(u"Any Priority");
  for (THomePicker* hidden : {pkFnType, pkFnCategory, pkFnImportance}) hidden->SetVisible(false);

  // Buttons.
  auto button = [this](Integer Left, const char16_t* Text) {
    auto* b = Place<TButton>(this, this, Left, 484, 90, 27);
    b->SetCaption(Text);
    return b;
  };
  btnOK = button(246, u"&OK");
  btnOK->SetDefault(true);
  btnOK->OnClick = [this](TObject*) {
    // The settings are stored before the modal result closes the window.
    Store();
    SetModalResult(mrOk);
  };
  btnCancel = button(342, u"&Cancel");
  btnCancel->SetCancel(true);
  // Closes without storing; whatever Apply has already stored stays in force.
  btnCancel->SetModalResult(mrCancel);
  btnApply = button(438, u"&Apply");
  btnApply->OnClick = [this](TObject*) { Store(); };
  btnHelp = button(534, u"&Help");
  btnHelp->OnClick = [](TObject*) {
    if (dm != nullptr) dm->ShowHelpTopic("Changing The Home Page");
  };
}

// ---------------------------------------------------------------------------
// Filling

void TCustomHomePageForm::Fill() {
  const TDatabaseState& s = dm->DatabaseState;
  const TSignInState& user = dm->SignInState();
  // Taken first, because the ticks for the panels below are all read from this string.
  FPanelString = s.PanelBlocks;

  // Sets a date picker from a stored code, with the caption that belongs to the code.
  auto date = [](THomePicker* P, Integer Code) { P->SetValue(Code, DateFilterName(Code)); };
  // Style.
  cbShowHomeCalendar->SetChecked(s.ShowHomeCalendar);
  cbShowPhrase->SetChecked(s.ShowPhraseOnHomePage);
  cbShowSideImage->SetChecked(s.ShowHomePageImage);
  edSideImage->SetText(s.CustomHomePageImage);
  pkSideImageAlign->SetValue(s.CustomHomePageImageAlign, SideAlignCaption(s.CustomHomePageImageAlign));
  pkCalendarFontSize->SetValue(s.HomeCalendarFontSize, FontSizeCaption(s.HomeCalendarFontSize));
  udColumns->SetPosition(static_cast<SmallInt>(std::clamp(s.HomePanelsDataColumns, 1, 20)));
  // Written after the arrows' position, which is held to 1 to 20. A stored count of 25 is thus
  // still shown as 25, and Store, reading the text, keeps it.
  edColumns->SetText(NumberText(s.HomePanelsDataColumns));
  cbHideBorders->SetChecked(s.HideHomePanelBorders);
  cbHideEmpty->SetChecked(s.HideHomePanelsIfZeroItems);
  cbShowBackImage->SetChecked(s.ShowHomePageImage2);
  edBackImage->SetText(s.CustomHomePageImage2);
  pkBackImageAlign->SetValue(s.CustomHomePageImage2Align, BackAlignCaption(s.CustomHomePageImage2Align));
  if (HomeForm != nullptr) {
    cbShowHeader->SetChecked(HomeForm->pbHomeHead->Visible());
    // The box says "shown" while the splitter says "collapsed", so the value is inverted here and
    // again in Store.
    cbShowLeftPanel->SetChecked(!HomeForm->SplitterHomeLeft->Collapsed());
  } else {
    // Without a home page window there is no state to read. The disabled box also tells Store to
    // leave both parts alone.
    cbShowHeader->SetEnabled(false);
    cbShowLeftPanel->SetEnabled(false);
  }

  // Events.
  cbShowEventsDue->SetChecked(Holds(FPanelString, u'a'));
  cbEvUserName->SetChecked(s.ShowAppointmentsUserNameOnHomePage);
  cbEvIncludePast->SetChecked(s.ShowAppsIncludePastDueOnHomePage);
  cbEvDuration->SetChecked(s.ShowAppointmentsDurationOnHomePage);
  cbEvTextColor->SetChecked(s.HomeUseAppTextColor);
  cbEvBackColor->SetChecked(s.HomeUseAppBackColor);
  cbEvFilterDesc->SetChecked(s.ShowHomeAppsFilterDesc);
  date(pkEvDates[0], s.Home_AppointmentFilterProps_StartDate);
  date(pkEvDates[1], s.Home_AppointmentFilterProps_EndDate);
  date(pkEvDates[2], s.Home_AppointmentFilterProps_ReminderDate);
  cbEvStates[0]->SetChecked(s.Home_AppointmentFilterProps_StatusFree);
  cbEvStates[1]->SetChecked(s.Home_AppointmentFilterProps_StatusTentative);
  cbEvStates[2]->SetChecked(s.Home_AppointmentFilterProps_StatusBusy);
  cbEvStates[3]->SetChecked(s.Home_AppointmentFilterProps_StatusOutOfOffice);
  pkEvType->SetValue(s.Home_AppointmentFilterProps_GenericType,
                     LookupCaption("AppTypes", s.Home_AppointmentFilterProps_GenericType));
  pkEvCategory->SetValue(s.Home_AppointmentFilterProps_GenericCategory,
                         LookupCaption("AppCategories", s.Home_AppointmentFilterProps_GenericCategory));

  // Tasks.
  cbShowTasksDue->SetChecked(Holds(FPanelString, u'b'));
  cbTkTimeDue->SetChecked(s.ShowTasksTimeDueOnHomePage);
  cbTkUserName->SetChecked(s.ShowTasksUserNameOnHomePage);
  cbTkOverdue->SetChecked(s.HomePageTasksIncludeOverdueItems);
  cbTkTextColor->SetChecked(s.HomeUseTasksTextColor);
  cbTkBackColor->SetChecked(s.HomeUseTasksBackColor);
  cbTkFilterDesc->SetChecked(s.ShowHomeTasksFilterDesc);
  const Integer tkDates[7] = {s.Home_TaskFilterProps_DueDate,       s.Home_TaskFilterProps_StartDate,
                              s.Home_TaskFilterProps_CompletedDate, s.Home_TaskFilterProps_ReviewDate,
                              s.Home_TaskFilterProps_CustomDate,    s.Home_TaskFilterProps_LastActivityDate,
                              s.Home_TaskFilterProps_ReminderDate};
  for (int i = 0; i < 7; ++i) date(pkTkDates[i], tkDates[i]);
  const bool tkStatus[8] = {s.Home_TaskFilterProps_StatusOpen,           s.Home_TaskFilterProps_StatusClosed,
                            s.Home_TaskFilterProps_StatusCompleted,      s.Home_TaskFilterProps_StatusInProgress,
                            s.Home_TaskFilterProps_StatusWaitingSomeone, s.Home_TaskFilterProps_StatusWaitingSomething,
                            s.Home_TaskFilterProps_StatusDeferred,       s.Home_TaskFilterProps_StatusNotStarted};
  for (int i = 0; i < 8; ++i) cbTkStatus[i]->SetChecked(tkStatus[i]);
  pkTkFolder->SetValue(s.Home_TaskFilterProps_FolderId, FolderCaption(s.Home_TaskFilterProps_FolderId));
  pkTkType->SetValue(s.Home_TaskFilterProps_GenericType, LookupCaption("TaskTypes", s.Home_TaskFilterProps_GenericType));
  pkTkCategory->SetValue(s.Home_TaskFilterProps_GenericCategory,
                         LookupCaption("TaskCategories", s.Home_TaskFilterProps_GenericCategory));
  pkTkPriority->SetValue(s.Home_TaskFilterProps_Priority, PriorityCaption(s.Home_TaskFilterProps_Priority));

  // The tabs the rights allow.
  Tabs->AdvTabs()->Items(TabEvents)->SetVisible(user.HasRight(RightAccessCalendar));
  Tabs->AdvTabs()->Items(TabTasks)->SetVisible(user.HasRight(RightAccessTasks));

  // Flagged and recent rows.
  clbFlaggedData->Items()->Clear();
  FFlaggedLetters.clear();
  for (const TDataRow& row : FlaggedRows) {
    if (!user.HasRight(row.Right)) continue;
    clbFlaggedData->Items()->Add(row.Caption);
    // One letter for each added row, so row i of the list and letter i belong together even when
    // rights leave some rows out.
    FFlaggedLetters.push_back(row.Letter);
    clbFlaggedData->SetChecked(clbFlaggedData->Count() - 1, Holds(FPanelString, row.Letter));
  }
  clbRecentData->Items()->Clear();
  FRecentLetters.clear();
  for (const TDataRow& row : RecentRows) {
    if (row.Right > 0 && !user.HasRight(row.Right)) continue;
    clbRecentData->Items()->Add(row.Caption);
    FRecentLetters.push_back(row.Letter);
    clbRecentData->SetChecked(clbRecentData->Count() - 1, Holds(FPanelString, row.Letter));
  }
  FillFlags();
  btnEditFlagMarkers->SetEnabled(static_cast<bool>(CustomHomePageHooks().EditFlagMarkers));
  udMaxCount->SetPosition(static_cast<SmallInt>(std::clamp(s.NumOfLastItemsOnHomePage, 0, 100)));
  // As with the columns, the text comes after the limited position: a stored 250 stays 250 though
  // the arrows stop at 100.
  edMaxCount->SetText(NumberText(s.NumOfLastItemsOnHomePage));
  pkMailFolder->SetValue(s.FolderIdLastMailsOnHomePage, FolderCaption(s.FolderIdLastMailsOnHomePage));
  pkMailType->SetValue(s.TypeOfLastMailsOnHomePage, MailTypeCaption(s.TypeOfLastMailsOnHomePage));

  // Finance.
  cbShowTransactions->SetChecked(Holds(FPanelString, u'E'));
  cbFnBalance->SetChecked(s.HomeShowFinanceBalance);
  cbFnBackColor->SetChecked(s.HomeUseFinanceBackColor);
  cbFnContact->SetChecked(s.HomeUseFinanceShowContact);
  cbFnResource->SetChecked(s.HomeUseFinanceShowResource);
  cbFnFilterDesc->SetChecked(s.ShowHomeFinanceFilterDesc);
  date(pkFnDates[0], s.Home_FinanceFilterProps_TransDate);
  date(pkFnDates[1], s.Home_FinanceFilterProps_CustomDate1);
  date(pkFnDates[2], s.Home_FinanceFilterProps_CustomDate2);
  date(pkFnDates[3], s.Home_FinanceFilterProps_CustomDate3);
  const WideString custom[3] = {dm->Settings.GenFinancelabCustomDate1, dm->Settings.GenFinancelabCustomDate2,
                                dm->Settings.GenFinancelabCustomDate3};
  // An empty custom name keeps the label's "Custom Date 1" to "Custom Date 3".
  for (int i = 0; i < 3; ++i)
    if (!custom[i].empty()) lblFnCustom[i]->SetCaption(custom[i]);
  pkFnFolder->SetValue(s.FolderIdFinanceOnHomePage, FolderCaption(s.FolderIdFinanceOnHomePage));

  RebuildPanelList(FPanelString);
}

void TCustomHomePageForm::FillFlags() {
  // Restored at the end instead of cleared, as this also runs inside Fill: clearing it there would
  // let the finance tick that follows rebuild the panel order.
  const bool loading = FLoading;
  FLoading = true;
  clbFlags->Items()->Clear();
  FFlagIds.clear();
  FFlagLoaded.clear();
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
  q.Open();
  for (; !q.GetEof(); q.Next()) {
    const bool shown = q.GetInteger("ShowOnHomePage") != 0;
    clbFlags->Items()->Add(q.GetWideString("Name"));
    clbFlags->SetChecked(clbFlags->Count() - 1, shown);
    FFlagIds.push_back(q.GetInteger("id"));
    // The state as read from the table, which Store compares with the tick to find the rows to
    // update. FFlagIds, FFlagLoaded and the list rows must stay in step.
    FFlagLoaded.push_back(shown);
  }
  FLoading = loading;
}

// ---------------------------------------------------------------------------
// The panel list

void TCustomHomePageForm::RebuildPanelList(const WideString& Letters) {
  lbPanels->Items()->Clear();
  for (char16_t letter : Letters)
    if (const char16_t* caption = CaptionOf(letter)) lbPanels->Items()->Add(caption);
}

// Reads the string back from the rows in their present order, so the list itself is the authority
// on what is shown and where. The rows Tasks Due and Events Due give "ba".
WideString TCustomHomePageForm::PanelString() const {
  WideString letters;
  for (Integer i = 0; i < lbPanels->Count(); ++i)
    if (const char16_t letter = LetterOf(lbPanels->Items()->Strings(i))) letters += letter;
  return letters;
}

void TCustomHomePageForm::MovePanel(bool Up) {
  const Integer from = lbPanels->ItemIndex();
  const Integer to = Up ? from - 1 : from + 1;
  // Covers no selection as well as both ends: Up on row 0 asks for -1 and Down on the last row
  // asks for Count, and neither does anything.
  if (from < 0 || to < 0 || to >= lbPanels->Count()) return;
  MoveRow(lbPanels, from, to);
  lbPanels->SetItemIndex(to);
  // Scrolls up when the moved row would otherwise lie above the visible part.
  if (to < lbPanels->TopIndex()) lbPanels->SetTopIndex(to);
  FPanelString = PanelString();
}

// Onto and From are indices before the move. Dropping a row on itself or using an index outside
// the list changes nothing.
void TCustomHomePageForm::DropPanel(Integer From, Integer Onto, bool Below) {
  const Integer count = lbPanels->Count();
  if (From < 0 || From >= count || Onto < 0 || Onto >= count || From == Onto) return;
  // The place the row takes once it has left its own.
  Integer to = Below ? Onto + 1 : Onto;
  // Removing the row shifts later ones up by one. In A B C D, dropping B (1) below D (3) gives 4,
  // then 3, and the result is A C D B; dropping D (3) above B (1) stays 1 and gives A D B C.
  if (From < to) --to;
  MoveRow(lbPanels, From, to);
  lbPanels->SetItemIndex(to);
}

// Builds the panel string from the ticks alone: transactions, events, tasks, then flagged and
// recent rows in list order. Ticking Transactions, Tasks Due and flagged Contacts gives "Ebd". An
// order arranged by hand is replaced, so the user sorts the panels after ticking them.
void TCustomHomePageForm::StandardOrderChanged() {
  if (FLoading) return;
  WideString letters;
  if (cbShowTransactions->Checked()) letters += u'E';
  if (cbShowEventsDue->Checked()) letters += u'a';
  if (cbShowTasksDue->Checked()) letters += u'b';
  for (Integer i = 0; i < clbFlaggedData->Count(); ++i)
    if (clbFlaggedData->Checked(i)) letters += FFlaggedLetters[static_cast<std::size_t>(i)];
  for (Integer i = 0; i < clbRecentData->Count(); ++i)
    if (clbRecentData->Checked(i)) letters += FRecentLetters[static_cast<std::size_t>(i)];
  FPanelString = letters;
  RebuildPanelList(letters);
}

void TCustomHomePageForm::ShowTab(Integer Index) {
  // Leaves the current page in place for an index that names no tab.
  if (Index < 0 || Index >= TabCount) return;
  for (Integer i = 0; i < TabCount; ++i) Pages[i]->SetVisible(i == Index);
  // The reverse of the step in the tab click: from the tab's own index to its position among the
  // shown ones. With Events hidden, Tasks has index 2 but position 1.
  const Integer position = Tabs->AdvTabs()->Items(Index)->ShownIndex();
  // Set only on a difference, so a call that came from a click on the tab does not select it a
  // second time.
  if (position >= 0 && Tabs->TabIndex() != position) Tabs->SetTabIndex(position);
}

// ---------------------------------------------------------------------------
// Storing

void TCustomHomePageForm::Store() {
  TDatabaseState& s = dm->DatabaseState;
  // Read from the rows because a drop rearranges them without updating FPanelString.
  FPanelString = PanelString();
  s.PanelBlocks = FPanelString;

  s.ShowHomeCalendar = cbShowHomeCalendar->Checked();
  s.ShowPhraseOnHomePage = cbShowPhrase->Checked();
  s.ShowHomePageImage = cbShowSideImage->Checked();
  s.CustomHomePageImage = edSideImage->Text();
  s.CustomHomePageImageAlign = pkSideImageAlign->Value();
  s.HomeCalendarFontSize = pkCalendarFontSize->Value();
  // Text that is not a number keeps the count already stored.
  s.HomePanelsDataColumns = NumberIn(edColumns, s.HomePanelsDataColumns);
  s.HideHomePanelBorders = cbHideBorders->Checked();
  s.HideHomePanelsIfZeroItems = cbHideEmpty->Checked();
  s.ShowHomePageImage2 = cbShowBackImage->Checked();
  s.CustomHomePageImage2 = edBackImage->Text();
  s.CustomHomePageImage2Align = pkBackImageAlign->Value();

  s.ShowAppointmentsUserNameOnHomePage = cbEvUserName->Checked();
  s.ShowAppsIncludePastDueOnHomePage = cbEvIncludePast->Checked();
  s.ShowAppointmentsDurationOnHomePage = cbEvDuration->Checked();
  s.HomeUseAppTextColor = cbEvTextColor->Checked();
  s.HomeUseAppBackColor = cbEvBackColor->Checked();
  s.ShowHomeAppsFilterDesc = cbEvFilterDesc->Checked();
  s.Home_AppointmentFilterProps_StartDate = pkEvDates[0]->Value();
  s.Home_AppointmentFilterProps_EndDate = pkEvDates[1]->Value();
  s.Home_AppointmentFilterProps_ReminderDate = pkEvDates[2]->Value();
  s.Home_AppointmentFilterProps_StatusFree = cbEvStates[0]->Checked();
  s.Home_AppointmentFilterProps_StatusTentative = cbEvStates[1]->Checked();
  s.Home_AppointmentFilterProps_StatusBusy = cbEvStates[2]->Checked();
  s.Home_AppointmentFilterProps_StatusOutOfOffice = cbEvStates[3]->Checked();
  s.Home_AppointmentFilterProps_GenericType = pkEvType->Value();
  s.Home_AppointmentFilterProps_GenericCategory = pkEvCategory->Value();

  s.ShowTasksTimeDueOnHomePage = cbTkTimeDue->Checked();
  s.ShowTasksUserNameOnHomePage = cbTkUserName->Checked();
  s.HomePageTasksIncludeOverdueItems = cbTkOverdue->Checked();
  s.HomeUseTasksTextColor = cbTkTextColor->Checked();
  s.HomeUseTasksBackColor = cbTkBackColor->Checked();
  s.ShowHomeTasksFilterDesc = cbTkFilterDesc->Checked();
  // Pointers to the fields, in the order of the pickers, so one loop can write them; the order
  // must equal that in Fill.
  Integer* tkDates[7] = {&s.Home_TaskFilterProps_DueDate,       &s.Home_TaskFilterProps_StartDate,
                         &s.Home_TaskFilterProps_CompletedDate, &s.Home_TaskFilterProps_ReviewDate,
                         &s.Home_TaskFilterProps_CustomDate,    &s.Home_TaskFilterProps_LastActivityDate,
                         &s.Home_TaskFilterProps_ReminderDate};
  for (int i = 0; i < 7; ++i) *tkDates[i] = pkTkDates[i]->Value();
  bool* tkStatus[8] = {&s.Home_TaskFilterProps_StatusOpen,           &s.Home_TaskFilterProps_StatusClosed,
                       &s.Home_TaskFilterProps_StatusCompleted,      &s.Home_TaskFilterProps_StatusInProgress,
                       &s.Home_TaskFilterProps_StatusWaitingSomeone, &s.Home_TaskFilterProps_StatusWaitingSomething,
                       &s.Home_TaskFilterProps_StatusDeferred,       &s.Home_TaskFilterProps_StatusNotStarted};
  for (int i = 0; i < 8; ++i) *tkStatus[i] = cbTkStatus[i]->Checked();
  s.Home_TaskFilterProps_FolderId = pkTkFolder->Value();
  // The dialog has no control for subfolders, so storing sets this to false each time.
  s.Home_TaskFilterProps_IncludeSubfolders = false;
  s.Home_TaskFilterProps_GenericType = pkTkType->Value();
  s.Home_TaskFilterProps_GenericCategory = pkTkCategory->Value();
  s.Home_TaskFilterProps_Priority = pkTkPriority->Value();

  // The spin edit goes to 100; a typed count up to 1000 is still taken.
  const Integer count = NumberIn(edMaxCount, -1);
  if (count >= 0 && count <= 1000) {
    s.NumOfLastItemsOnHomePage = count;
    // The single count on this tab applies to every recent-items panel, so the whole array is set
    // to it.
    std::fill(std::begin(s.LastItemsCounts), std::end(s.LastItemsCounts), count);
  }
  s.FolderIdLastMailsOnHomePage = pkMailFolder->Value();
  s.TypeOfLastMailsOnHomePage = pkMailType->Value();

  s.HomeShowFinanceBalance = cbFnBalance->Checked();
  s.HomeUseFinanceBackColor = cbFnBackColor->Checked();
  s.HomeUseFinanceShowContact = cbFnContact->Checked();
  s.HomeUseFinanceShowResource = cbFnResource->Checked();
  s.ShowHomeFinanceFilterDesc = cbFnFilterDesc->Checked();
  s.Home_FinanceFilterProps_TransDate = pkFnDates[0]->Value();
  s.Home_FinanceFilterProps_CustomDate1 = pkFnDates[1]->Value();
  s.Home_FinanceFilterProps_CustomDate2 = pkFnDates[2]->Value();
  s.Home_FinanceFilterProps_CustomDate3 = pkFnDates[3]->Value();
  s.FolderIdFinanceOnHomePage = pkFnFolder->Value();

  // The second test covers a dialog that was opened without a home page window: its two boxes were
  // never filled and must not be applied to a window made since.
  if (HomeForm != nullptr && cbShowHeader->Enabled()) {
    HomeForm->pbHomeHead->SetVisible(cbShowHeader->Checked());
    HomeForm->SplitterHomeLeft->SetCollapsed(!cbShowLeftPanel->Checked());
  }

  for (std::size_t i = 0; i < FFlagIds.size(); ++i) {
    const bool checked = clbFlags->Checked(static_cast<Integer>(i));
    // Only rows whose tick differs from the loaded state are written, so an unchanged list costs
    // no updates.
    if (checked == FFlagLoaded[i]) continue;
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"UPDATE FlagMarkers SET ShowOnHomePage = :shown WHERE id = :id;");
    q.ParamByName("shown")->SetAsInteger(checked ? 1 : 0);
    q.ParamByName("id")->SetAsInteger(FFlagIds[i]);
    q.ExecSQL();
    // The stored state becomes the new base for comparison, so a second Apply, or OK after Apply,
    // does not write the row again.
    FFlagLoaded[i] = checked;
  }
  dm->HideSectionAccessPanel();
}

// ---------------------------------------------------------------------------
// The window's own settings

void TCustomHomePageForm::LoadWindowSettings() {
  TplixRegistry store(dm->Folders().SettingsFileName());
  Integer tab = 0;
  // Opened without creating it: on the first use the key is missing, and the window stays centred
  // on the style tab.
  if (store.OpenKey("CustomHomePageForm", false)) {
    if (WindowState() == wsNormal && (store.ValueExists("Top") || store.ValueExists("Left"))) {
      // Needed before the coordinates, as a window left at poScreenCenter would be centred again
      // when shown. One saved coordinate is enough; the other keeps its present value.
      SetPosition(poDesigned);
      if (store.ValueExists("Top")) SetTop(store.ReadInteger("Top"));
      if (store.ValueExists("Left")) SetLeft(store.ReadInteger("Left"));
    }
    if (store.ValueExists("LastTab")) tab = store.ReadInteger("LastTab");
  }
  // A tab the rights hide opens the style tab.
  if (tab < 0 || tab >= TabCount || !Tabs->AdvTabs()->Items(tab)->Visible()) tab = 0;
  ShowTab(tab);
}

void TCustomHomePageForm::SaveWindowSettings() {
  TplixRegistry store(dm->Folders().SettingsFileName());
  if (!store.OpenKey("CustomHomePageForm", true)) return;
  // A maximized or minimized window has coordinates that are of no use for placing it next time,
  // so the earlier ones are kept.
  if (WindowState() == wsNormal) {
    store.WriteInteger("Top", Top());
    store.WriteInteger("Left", Left());
  }
  Integer tab = 0;
  // ShowTab leaves exactly one page visible, so the visible page gives the tab's own index,
  // whatever tabs are hidden.
  for (Integer i = 0; i < TabCount; ++i)
    if (Pages[i]->Visible()) tab = i;
  store.WriteInteger("LastTab", tab);
}

void TCustomHomePageForm::DoShow() {
  TWinMagnetForm::DoShow();
  if (dm != nullptr) dm->ApplyThemeToForm(this);
}

void TCustomHomePageForm::DoClose(TCloseAction& Action) {
  // Done on closing whatever the button, so the place and last tab are kept even after Cancel; the
  // home page settings are not touched here.
  SaveWindowSettings();
  TWinMagnetForm::DoClose(Action);
}

// ---------------------------------------------------------------------------

void TShellCommandWindows::ShowCustomHomePageDialog() {
  // The dialog reads its settings through dm from the constructor on, so it cannot be made without
  // it.
  if (dm == nullptr) return;
  // The pointer destroys the window when this method ends; as a component it then takes itself off
  // dm's list, so dm does not free it again.
  auto form = std::make_unique<TCustomHomePageForm>(dm);
  // The result is not needed, since OK and Apply have stored the settings before the window
  // closes.
  form->ShowModal();
}
