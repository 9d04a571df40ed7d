// The run-time menus the data module builds for many windows: the bookmarks
// menus of the browser windows and the MiniBar, the phrase menus of the text
// editors, the column menu of the lists' headers and the CSV export of any
// list.
#include <memory>

#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/win/FileStream.h"

namespace {

// The bookmarks menu's pseudo folder of the bookmarks visited lately.
constexpr Integer RecentlyVisitedTag = -3;
// Days back that "Recently Visited" reaches.
constexpr Integer RecentlyVisitedDays = 60;
// Menu captions longer than this are cut and end with "...".
constexpr std::size_t MenuCaptionLength = 50;
// Columns in a level of the header menu before a "More..." sub-menu: the
// first level holds one less.
constexpr Integer HeaderMenuLevelSize = 40;
// The FolderType that marks the root of each tree. The open looks up the same 1100 in its own list
// of fixed folders, so the two must stay equal; 900 is sought in the phrases' separate folder
// table.
constexpr Integer TopFolderTypeBookmarks = 1100;
constexpr Integer TopFolderTypePhrases = 900;
// Images of the menus' items.
constexpr Integer ImageRecentlyVisited = 9;
constexpr Integer ImageBookmark = 29;
constexpr Integer ImageBookmarkFolder = 23;
constexpr Integer ImagePhrase = 19;
constexpr Integer ImagePhraseFolder = 18;

// Texts of up to 50 code units pass unchanged. A text of 60 becomes its first 50 units and three
// dots, 53 in all, or 52 when the cut would fall inside a surrogate pair.
WideString MenuCaption(const WideString& Text) {
  if (Text.size() <= MenuCaptionLength) return Text;
  std::size_t cut = MenuCaptionLength;
  // A character of two code units is not split.
  if (Text[cut - 1] >= 0xD800 && Text[cut - 1] <= 0xDBFF) --cut;
  return Text.substr(0, cut) + u"...";
}

// Makes an item without an owner, appends it to the menu and returns it typed, so the caller can
// go on setting it up.
template <class T>
T* NewItem(TTBCustomItem* Menu, const WideString& Caption) {
  auto* item = new T(nullptr);
  item->SetCaption(Caption);
  // The help context is handed down from menu to item, level by level, because sbmGoToURLsClick
  // reads it back as the target window of the link. An item made without it would lose that
  // target.
  item->SetHelpContext(Menu->HelpContext());
  Menu->Add(item);
  return item;
}

void AddSeparator(TTBCustomItem* Menu) { NewItem<TSpTBXSeparatorItem>(Menu, WideString()); }

void AddCancel(TTBCustomItem* Menu) {
  AddSeparator(Menu);
  NewItem<TSpTBXItem>(Menu, u"Cancel");
}

// An item that stands for a record (a bookmark, a phrase): its title cut
// for the menu, its text shown as its hint.
TTBCustomItem* AddRecordItem(TTBCustomItem* Menu, const WideString& Title, const WideString& Text, Integer Image,
                             Integer Id) {
  // A record without a title shows the start of its text instead, so that no item is blank.
  auto* item = NewItem<TSpTBXItem>(Menu, MenuCaption(Title.empty() ? Text : Title));
  // The hint is more than a tip: the click handlers take the whole URL or phrase from it, so it
  // must hold the text uncut, unlike the caption.
  item->SetHint(Text);
  item->SetImageIndex(Image);
  item->SetOptions(item->Options() + TTBItemOptions{tboShowHint});
  item->SetTag(Id);
  return item;
}

// The SQL text has to be in place before the caller fills the named parameters and opens the
// query.
void PrepareQuery(TPlixDBQuery& Query, TPlixDB& Db, const WideString& Text) {
  Query.SetDatabaseName(Db.DatabaseName());
  Query.GetSQL().SetText(Text);
}

}  // namespace

// ---- bookmarks ----

void Tdm::sbmGoToURLsPopup(TTBCustomItem* Menu) {
  // The menu's Tag says what to list: 0 is the root folder, RecentlyVisitedTag the pseudo folder,
  // and another value the id of a bookmark folder. Each popup rebuilds the items from the
  // database, so changes show the next time the menu opens.
  if (Menu == nullptr) return;
  WideString caption = Menu->Caption();
  const Integer tag = static_cast<Integer>(Menu->Tag());
  Menu->Clear();

  // Without a database there are no bookmarks to read, so the menu offers just the two commands
  // that get one.
  if (!FVxOrg->GetConnected()) {
    auto commandItem = [&](const char16_t* Action, const char16_t* Caption) {
      auto* item = NewItem<TSpTBXItem>(Menu, Caption);
      item->SetAction(FindAction(Action));
      // Assigning an action can bring in the action's own caption, so the menu's wording is set
      // once more after it.
      item->SetCaption(Caption);
    };
    commandItem(u"actOpenDatabase", u"Open Database");
    commandItem(u"actCreateDatabase", u"Create Database");
    AddSeparator(Menu);
    return;
  }
  // The menu has been cleared by now, so a user without the right sees none of the items of an
  // earlier popup.
  if (!FSignIn.SignedIn || !FSignIn.HasRight(RightAccessBookmarks)) return;

  Integer folder = tag;
  // The root's id is looked up once and kept in FFixedFolders; 0 there means not found yet, and
  // the next popup tries again. The caption set here also serves as the mark that keeps the
  // heading label out of the top level.
  if (tag == 0) {
    if (FFixedFolders.Bookmarks == 0) FFixedFolders.Bookmarks = GetTopFolderId(TopFolderTypeBookmarks);
    folder = FFixedFolders.Bookmarks;
    caption = u"Root Folder";
  }
  if (folder == 0 || UserFolderIndex(folder) == -1) return;

  // A sub-menu's image list is the one its own items are drawn from.
  auto submenu = [&](const WideString& Caption, Integer Tag, Integer Image, TCustomImageList* Images) {
    auto* item = NewItem<TSpTBXSubmenuItem>(Menu, Caption);
    item->SetTag(Tag);
    item->SetImageIndex(Image);
    item->SetSubMenuImages(Images);
    // A sub-menu starts empty and is filled when it pops up, by this same method with the sub-item
    // as its Menu. Only the levels the user opens cost a query, however deep the folders go.
    item->OnPopup = [this](TObject* Sender) { sbmGoToURLsPopup(static_cast<TTBCustomItem*>(Sender)); };
  };
  if (tag == 0) {
    submenu(u"Recently Visited", RecentlyVisitedTag, ImageRecentlyVisited, ImageListSmall);
    AddSeparator(Menu);
  }
  if (caption != u"Root Folder") {
    auto* label = NewItem<TSpTBXLabelItem>(Menu, caption);
    label->FontSettings().Size = 135;
  }
  // The recently visited list has a negative tag and no folder of its own to add to, so it gets no
  // such item.
  if (tag >= 0) {
    auto* add = NewItem<TSpTBXItem>(Menu, u"Add a new bookmark in " + caption);
    // The tag holds the resolved folder id, not the menu's own tag, which is 0 at the root;
    // sbmAddURLHereClick stores it as the folder to add to.
    add->SetTag(folder);
    add->OnClick = [this](TObject* Sender) { sbmAddURLHereClick(static_cast<TTBCustomItem*>(Sender)); };
    AddSeparator(Menu);
  }

  {
    TPlixDBQuery query(FVxOrg.get());
    if (tag == RecentlyVisitedTag) {
      PrepareQuery(query, *FVxOrg,
                   u"SELECT id,Title,URL FROM Bookmarks where (LastVisit >= :date90) and (LastVisit <= :date99) "
                   u"ORDER BY LastVisit DESC;");
      // Date() is today at midnight, so the upper bound is the coming midnight and a visit made
      // this afternoon still counts. If today is day 1000, the range runs from 940 to 1001. The
      // digits in the parameter names have no bearing on these bounds.
      const TDateTime today = Date();
      query.ParamByName("date90")->SetAsDateTime(today - RecentlyVisitedDays);
      query.ParamByName("date99")->SetAsDateTime(today + 1);
    } else {
      PrepareQuery(query, *FVxOrg, u"SELECT id,Title,URL FROM Bookmarks WHERE (FolderId = :FolderId) ORDER BY Title;");
      query.ParamByName("FolderId")->SetAsInteger(folder);
    }
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      // The URL travels in the item's hint and the record's id in its tag; the query can be closed
      // before an item is clicked.
      TTBCustomItem* item = AddRecordItem(Menu, query.GetWideString("Title"), query.GetWideString("URL"),
                                          ImageBookmark, query.GetInteger("id"));
      item->OnClick = [this](TObject* Sender) { sbmGoToURLsClick(static_cast<TTBCustomItem*>(Sender)); };
    }
  }

  // The pseudo folder has no sub-folders, and its negative tag is no ParentId to search for.
  if (tag != RecentlyVisitedTag) {
    AddSeparator(Menu);
    TPlixDBQuery query(FVxOrg.get());
    // The column is written with its table's name because ORDER by itself is an SQL keyword.
    PrepareQuery(query, *FVxOrg, u"SELECT id,Name FROM Folders WHERE (ParentId = :ParentId) ORDER BY Folders.order;");
    query.ParamByName("ParentId")->SetAsInteger(folder);
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      const Integer id = query.GetInteger("id");
      if (UserFolderIndex(id) == -1) continue;
      submenu(query.GetWideString("Name"), id, ImageBookmarkFolder, ImageListFolders);
    }
  }
  AddCancel(Menu);
}

void Tdm::sbmGoToURLsClick(TTBCustomItem* Item) {
  if (Item == nullptr) return;
  // Reads back what the popup left on the item: the URL from the hint, the target from the help
  // context. ExecuteLinkURL is asked first, and a link it does not take goes to a browser window.
  const AnsiString url = UTF8Encode(Item->Hint());
  const Integer target = Item->HelpContext();
  if (ExecuteLinkURL(url, target)) return;
  if (LinkServices != nullptr) LinkServices->OpenURLInBrowserWindow(url, target);
}

void Tdm::sbmAddURLHereClick(TTBCustomItem* Item) {
  if (Item == nullptr) return;
  // Execute takes no arguments, so the folder and the caption are left in the data module before
  // the action runs.
  DatabaseState.LastBookmarkFolderId = static_cast<Integer>(Item->Tag());
  AddURLHereCaption = Item->Caption();
  if (TBasicAction* action = FindAction(u"actAddBookmark")) action->Execute();
}

// ---- phrases ----

void Tdm::sbmInsCommonPhrasePopup(TTBCustomItem* Menu) {
  if (Menu == nullptr) return;
  WideString caption = Menu->Caption();
  const Integer tag = static_cast<Integer>(Menu->Tag());
  Menu->Clear();
  // The phrases live in a database apart from the main one, opened at the first need. If it cannot
  // be opened, the menu stays empty.
  if (!FPhraseProperties->GetActive()) OpenCommonStuffDatabase();
  if (!FPhraseProperties->GetActive() || !FCommonStuff->GetConnected()) return;

  Integer folder = tag;
  // As with the bookmarks, the root's id is looked up while it is still 0 and then kept. Locate
  // moves the current record of the shared FPhraseFolders table.
  if (tag == 0) {
    if (FTopPhraseFolderId == 0 && FPhraseFolders->GetActive() &&
        FPhraseFolders->Locate("FolderType", Variant(TopFolderTypePhrases), {}))
      FTopPhraseFolderId = FPhraseFolders->GetInteger("id");
    folder = FTopPhraseFolderId;
    caption = u"Here";
  }
  if (folder == 0) return;
  // A phrase needs a focused text input to go into; without one the menu holds nothing but Cancel.
  if (!IsTextInputFocused()) {
    NewItem<TSpTBXItem>(Menu, u"Cancel");
    return;
  }

  auto* open = NewItem<TSpTBXItem>(Menu, u"Open Scratchpad...");
  open->OnClick = [this](TObject* Sender) { sbmChoosePhraseClick(static_cast<TTBCustomItem*>(Sender)); };
  AddSeparator(Menu);

  {
    TPlixDBQuery query(FCommonStuff.get());
    PrepareQuery(query, *FCommonStuff, u"SELECT * FROM PhraseProperties WHERE (FolderId = :FolderId) ORDER BY Position;");
    query.ParamByName("FolderId")->SetAsInteger(folder);
    query.Open();
    // The heading is added just for a folder with phrases of its own, so a folder that merely
    // holds sub-folders shows none.
    if (!query.GetEof()) {
      auto* label = NewItem<TSpTBXLabelItem>(Menu, caption);
      label->FontSettings().Style = TFontStyles{fsBold, fsUnderline};
    }
    for (; !query.GetEof(); query.Next()) {
      // A phrase's title is kept in the Author column. The whole body goes into the hint, from
      // which the click inserts it.
      TTBCustomItem* item = AddRecordItem(Menu, query.GetWideString("Author"), query.GetWideMemo("DocumentBody"),
                                          ImagePhrase, query.GetInteger("id"));
      item->OnClick = [this](TObject* Sender) { sbmInsertPhraseIntoEditClick(static_cast<TTBCustomItem*>(Sender)); };
    }
  }

  AddSeparator(Menu);
  {
    TPlixDBQuery query(FCommonStuff.get());
    PrepareQuery(query, *FCommonStuff, u"SELECT * FROM PhraseFolders WHERE (ParentId = :ParentId) ORDER BY Name;");
    query.ParamByName("ParentId")->SetAsInteger(folder);
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      auto* item = NewItem<TSpTBXSubmenuItem>(Menu, query.GetWideString("Name"));
      item->SetTag(query.GetInteger("id"));
      item->SetImageIndex(ImagePhraseFolder);
      item->SetSubMenuImages(ImageListFolders);
      // Works like the bookmarks' sub-menus: each folder is read when it opens, by a further call
      // with the sub-item.
      item->OnPopup = [this](TObject* Sender) { sbmInsCommonPhrasePopup(static_cast<TTBCustomItem*>(Sender)); };
    }
  }
  AddCancel(Menu);
}

void Tdm::sbmInsertPhraseIntoEditClick(TTBCustomItem* Item) {
  // The focus is tested again, since it can have moved between the popup and the click.
  if (Item == nullptr || Item->Hint().empty() || !IsTextInputFocused()) return;
  InsertTextIntoFocusedControl(Item->Hint());
}

void Tdm::sbmChoosePhraseClick(TTBCustomItem*) {
  if (!IsTextInputFocused()) return;
  // An empty result from the scratchpad means there is nothing to insert, and the focused control
  // is left alone.
  const WideString phrase = ShowScratchpad();
  if (!phrase.empty()) InsertTextIntoFocusedControl(phrase);
}

// ---- the header's column menu ----

void Tdm::pmlvHeaderPopup(TObject* Sender) {
  auto* menu = dynamic_cast<TPopupMenu*>(Sender);
  if (menu == nullptr) return;
  // One menu serves many lists: the component it popped up on tells which list's columns to show.
  auto* tree = dynamic_cast<TVirtualStringTree*>(menu->PopupComponent());
  if (tree == nullptr) return;
  TMenuItem* top = menu->Items();
  top->Clear();
  const TVirtualTreeColumns* columns = tree->Header()->Columns();
  TMenuItem* level = top;
  // With 100 columns the first level takes 39, its More... sub-menu 40, and a second one nested in
  // that the last 21.
  Integer room = HeaderMenuLevelSize - 1;
  auto add = [](TMenuItem* Parent, const WideString& Caption) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(Caption);
    Parent->Add(item);
    return item;
  };
  for (Integer i = 0; i < columns->Count(); ++i) {
    // Tested before an item is added, so a sub-menu is opened only when a further column needs it:
    // exactly 39 columns give no More... entry.
    if (room == 0) {
      add(level, u"-");
      level = add(level, u"More...");
      room = HeaderMenuLevelSize;
    }
    const TVirtualTreeColumn* column = columns->Items(i);
    TMenuItem* item = add(level, column->Text().empty() ? column->Hint() : column->Text());
    item->SetHint(column->Hint());
    // pmlvHeaderClick finds the column again by this index.
    item->SetTag(column->Index());
    item->SetChecked(column->IsVisible());
    item->OnClick = [this](TObject* Clicked) { pmlvHeaderClick(Clicked); };
    --room;
  }
  // These go to the top level, not to the level the loop ended in, so Cancel is in reach without
  // opening a sub-menu.
  add(top, u"-");
  add(top, u"Cancel");
}

void Tdm::pmlvHeaderClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item == nullptr || pmlvHeader == nullptr) return;
  // The item knows its column but not its list, which is still the popup component of the header
  // menu.
  auto* tree = dynamic_cast<TVirtualStringTree*>(pmlvHeader->PopupComponent());
  if (tree == nullptr) return;
  TVirtualTreeColumns* columns = tree->Header()->Columns();
  const NativeInt index = item->Tag();
  // The index comes from a tag set at popup time, so it is checked against the columns the list
  // has now.
  if (index < 0 || index >= columns->Count()) return;
  TVirtualTreeColumn* column = columns->Items(static_cast<Integer>(index));
  TVTColumnOptions options = column->Options();
  if (options.Contains(coVisible))
    options.Exclude(coVisible);
  else
    options.Include(coVisible);
  // The options were changed in a copy; the column takes them only through this call.
  column->SetOptions(options);
}

// ---- CSV export of a list ----

namespace {

// Every field is quoted, so separators and line breaks inside it need no care, and inner quotes
// are doubled: 5" pipe becomes "5"" pipe". Going byte by byte is sound because in UTF-8 the
// quote's byte never occurs inside a longer character.
AnsiString CSVField(const WideString& Text) {
  AnsiString field = "\"";
  for (char c : UTF8Encode(Text)) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

}  // namespace

void Tdm::ExportTreeAsCSV(TVirtualStringTree* Tree, const WideString&, Integer Separator) {
  if (Tree == nullptr) return;
  TSaveFileDialog& dialog = SaveDialog1;
  dialog.Title = u"Vellumix  - Export List as...";
  dialog.DefaultExtension = u"csv";
  dialog.Filter = u"Comma Separated Values files (*.csv)|*.csv";
  dialog.FilterIndex = 1;
  dialog.InitialFolder = Settings.LastExportCSVListPath;
  WideString fileName;
  if (Dialogs == nullptr || !Dialogs->AskSaveFile(dialog, fileName) || fileName.empty()) return;
  // The path helpers work on UTF-8, hence the conversion there and back. The folder is remembered
  // before the export starts, so it is kept even when the writing fails.
  const WideString folder = UTF8Decode(IncludeTrailingPathDelimiter(ExtractFilePath(UTF8Encode(fileName))));
  dialog.InitialFolder = folder;
  Settings.LastExportCSVListPath = folder;

  // 2 chooses the tab and every other value the comma; the file type offered stays csv either way.
  const char separator = Separator == 2 ? '\t' : ',';
  const TVirtualTreeColumns* columns = Tree->Header()->Columns();
  SetBusyCursor(true);
  try {
    // The file takes its name only once it is written whole: a failed
    // export leaves the file it was to replace as it was.
    TReplacingFileStream file(UTF8Encode(fileName));
    // The heading and the rows share this writer and differ only in the callable that yields a
    // column's text, so their fields line up. Hidden columns are written too, as visibility is not
    // tested.
    auto writeLine = [&](auto&& Field) {
      AnsiString line;
      for (Integer i = 0; i < columns->Count(); ++i) {
        if (i > 0) line += separator;
        line += CSVField(Field(columns->Items(i)));
      }
      line += "\r\n";
      file.WriteBuffer(line.data(), static_cast<Integer>(line.size()));
    };
    writeLine([](const TVirtualTreeColumn* Column) { return Column->Text().empty() ? Column->Hint() : Column->Text(); });
    // Walks the nodes in tree order, parents before their children. InitChildren must run before
    // GetNext, or the walk would pass over children not yet made.
    for (TVirtualNode* node = Tree->GetFirst(); node != nullptr; node = Tree->GetNext(node)) {
      // Children that were never shown are made now, so that they are written.
      Tree->InitChildren(node);
      writeLine([&](const TVirtualTreeColumn* Column) { return Tree->Text(node, Column->Index()); });
    }
    file.Commit();
  } catch (...) {
    // The cursor is restored on the failing path as well, and the exception goes on to the caller.
    SetBusyCursor(false);
    throw;
  }
  SetBusyCursor(false);
}
