// The bookmarks window's importers: browser bookmark files, Opera hotlists
// and folders of ".url" shortcuts through the bookmark outline, and ".wvb"
// files of the earlier bookmark product.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <fstream>
#include <sstream>
#include <system_error>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/ImportFileDialog.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/uDM.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Guids.h"
#include "platform/win/WholeFile.h"
#include "sections/records/BookmarkImport.h"
#include "sections/records/KeystrelFile.h"
#include "sections/records/WaveliskFile.h"
#include "sections/records/uBookmarksForm.h"

namespace {

namespace bmifs = std::filesystem;

// Drops the text without a word when the data module or its dialogs are missing, so callers need
// no test of their own before reporting.
void BmiSay(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

void BmiBusy(bool On) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(On);
}

// The outline's own folder, private to this user, removed with what it holds
// once the import is over.
class TBmiOutlineFolder {
public:
  // mkdtemp replaces the six X characters in the pattern's own buffer, so on success the pattern
  // is the real path. On failure FPath stays empty, File then gives an empty name, BmiWriteOutline
  // refuses that name, and the import ends before any row is written.
  TBmiOutlineFolder() {
    std::error_code error;
    AnsiString pattern = (bmifs::temp_directory_path(error) / "vx-bookmarks-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) FPath = pattern;
  }
  // The error_code form of remove_all reports a failure without throwing, which a destructor must
  // not do. The test for an empty path skips the case where no folder was made.
  ~TBmiOutlineFolder() {
    std::error_code error;
    if (!FPath.empty()) bmifs::remove_all(FPath, error);
  }
  // A copy would hold the same path, and the first of the two to be destroyed would remove the
  // folder under the other.
  TBmiOutlineFolder(const TBmiOutlineFolder&) = delete;
  TBmiOutlineFolder& operator=(const TBmiOutlineFolder&) = delete;
  // Empty when no folder could be made.
  AnsiString File(const char* Name) const { return FPath.empty() ? AnsiString() : FPath + "/" + Name; }

private:
  AnsiString FPath;
};

// Reads the whole file without changing its line ends. A missing or unopenable file gives false
// and leaves Bytes as it was; an empty file gives true with empty Bytes, so it is left to the
// converters to judge.
bool BmiReadFile(const AnsiString& FileName, AnsiString& Bytes) {
  if (!FileExists(FileName)) return false;
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return false;
  std::stringstream all;
  all << in.rdbuf();
  Bytes = all.str();
  return true;
}

// Ends each line with CR LF, one of the line ends that BookmarkTextLines splits at when
// ImportOutlineFile reads the file back. An empty name means that the temporary folder could not
// be made.
bool BmiWriteOutline(const AnsiString& OutlineFile, const std::vector<AnsiString>& Outline) {
  if (OutlineFile.empty()) return false;
  std::string bytes;
  for (const AnsiString& line : Outline) bytes += line + "\r\n";
  // Through the file layer: a file the program holds (the open database)
  // is refused, neither removed nor written over.
  return TryWriteWholeFile(OutlineFile, bytes);
}

// The password prompt and the error box of the ".wvb" reader.
class TBmiPrompts : public TKeystrelPrompts {
public:
  // Gives false when there is no data module or the prompt is declined, with Password untouched.
  // The wide copy is overwritten with zeros once it is converted; the caller's Password still
  // holds the text.
  bool PromptFilePassword(AnsiString& Password, const AnsiString& Caption, const AnsiString& FileName) override {
    if (dm == nullptr) return false;
    WideString typed;
    if (!dm->PromptFilePassword(typed, SystemAnsiToWide(Caption), UTF8Decode(FileName))) return false;
    Password = WideToSystemAnsi(typed);
    typed.assign(typed.size(), u'\0');
    return true;
  }
  void ShowError(const AnsiString& Message) override { BmiSay(TDataModuleMessage::Error, SystemAnsiToWide(Message)); }
};

// The shared open dialog of the imports: remembered folder and filter index.
bool BmiChooseFile(const WideString& Title, const WideString& Filter, AnsiString& FileName) {
  // Dereferences dm, so a caller must have tested it first, as the menu commands do. FileName is
  // set, as UTF-8, only when a file was chosen.
  WideString chosen;
  if (!ChooseImportFile(*dm, Title, Filter, chosen)) return false;
  FileName = UTF8Encode(chosen);
  return true;
}

// The highest order among the folders directly below Parent, or 0 when there are none. It takes
// the maximum over the rows itself, so the result does not hang on the sorting in the query.
Integer BmiLastOrder(Integer Parent) {
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT * FROM Folders WHERE ParentId = " + UTF8Decode(IntToStr(Parent)) +
                     u" ORDER BY Folders.order;");
  q.Open();
  Integer last = 0;
  for (q.First(); !q.GetEof(); q.Next()) last = std::max<Integer>(last, q.GetInteger("order"));
  return last;
}

// The folders as the placing rule reaches them; each new folder goes after
// its siblings, so that the navigator lists the import in the file's order.
TFolderPlaces BmiFolderPlaces() {
  TFolderPlaces places;
  places.Depth = [](Integer Id) { return dm->GetFolderDepth(Id); };
  places.Parent = [](Integer Id) { return dm->GetFolderParentId(Id); };
  // Remembers the last order given out below each parent. The shared pointer is captured by the
  // Add function, so the map outlives this call and copies of the returned places go on counting
  // in the same map.
  auto orders = std::make_shared<std::map<Integer, Integer>>();
  places.Add = [orders](Integer Parent, const AnsiString& Name) {
    const Integer id = dm->AddFolderRecord(Parent, 1101, UTF8Decode(Name), dm->GetFolderTypeImageIndex(1101), Now(),
                                           0, WideString(), false);
    // A folder that was not made leaves before the map is touched, so it uses up no order number.
    if (id <= 0) return id;
    auto [at, added] = orders->try_emplace(Parent, 0);
    // Queries once for each parent, at the first folder added below it. If the query gives 4, this
    // folder gets order 5 and the next one below the same parent gets 6 without a second query.
    if (added) at->second = BmiLastOrder(Parent);
    TPlixDBTable& folders = dm->Table("Folders");
    // Moves the Folders table to the new row before editing it. If the row is not found, the
    // folder keeps the order it was made with and the counter does not advance.
    if (folders.Locate("id", Variant(id), {})) {
      folders.Edit();
      folders.SetInteger("order", ++at->second);
      folders.Post();
    }
    return id;
  };
  return places;
}

// Runs Step for 0..Count-1. With the data module's own transactions on,
// each bookmark is its own transaction (a failing one rolled back); without
// them every post would be a commit of its own that reaches the disk, so the
// rows go a thousand to a commit of the engine (a commit waits for the
// disk: one per row made a browser file of 10 000 bookmarks take minutes).
void BmiInBatches(Integer Count, const std::function<void(Integer)>& Step) {
  constexpr Integer batch = 1000;
  // In this mode nothing is wrapped around Step, so a step that wants a transaction has to open it
  // itself, as the bookmark writers do.
  if (dm->UseTransactions) {
    for (Integer i = 0; i < Count; ++i) Step(i);
    return;
  }
  // With a Count of 2500 the commits cover rows 0 to 999, 1000 to 1999 and 2000 to 2499; std::min
  // cuts the last one short. A Count of 0 opens no transaction.
  for (Integer from = 0; from < Count; from += batch)
    RunInEngineTransaction(dm->VxOrg(), [&] {
      for (Integer i = from; i < std::min(Count, from + batch); ++i) Step(i);
    });
}

}  // namespace

void TBookmarksForm::BuildBookmarkImports() {
  if (smRecordsImport == nullptr) return;
  auto add = [this](Integer At, const char* Name, const WideString& Caption, std::function<void()> Click) {
    // The item is taken out of the menu and put back at position At, so that the importers stand
    // before the entries already there. The calls below go from 0 upwards, which keeps this order
    // among the four.
    TSpTBXItem* item = NewRecordMenuItem(this, smRecordsImport, Caption, 0, std::move(Click));
    item->SetName(Name);
    smRecordsImport->Remove(item);
    smRecordsImport->Insert(At, item);
    return item;
  };
  SpTBXItem78 = add(0, "SpTBXItem78", u"Microsoft Internet Explorer...", [this] { SpTBXItem78Click(); });
  SpTBXItem79 = add(1, "SpTBXItem79", u"FireFox, Chrome or Mozilla...", [this] { SpTBXItem79Click(); });
  SpTBXItem80 = add(2, "SpTBXItem80", u"Opera...", [this] { SpTBXItem80Click(); });
  SpTBXItem81 = add(3, "SpTBXItem81", u"Wavelisk...", [this] { SpTBXItem81Click(); });
}

// ---- the menu's commands -------------------------------------------------------------

void TBookmarksForm::SpTBXItem78Click() {
  // Both the question and the folder choice go through the dialogs, so the command does nothing
  // without them.
  if (dm == nullptr || dm->Dialogs == nullptr) return;
  if (dm->Dialogs->AskTwoButtons(TDataModuleMessage::Warning,
                                 u"Are you sure you want to import bookmark favorites from Internet Explorer?",
                                 u"&Import", u"&Cancel") != mrFirstButton)
    return;
  // No favourites folder exists here: the user names the folder of ".url"
  // files.
  WideString folder = dm->Settings.LastImportTextPath;
  // The variable goes in as the folder to start from, the one of the last text import, and comes
  // back as the folder chosen.
  if (!dm->Dialogs->SelectDiskFolder(u"Select the folder of the favorites (.url files)", folder)) return;
  BmiBusy(true);
  // Must stay a named local: the outline file lies in this folder and is read by ImportOutlineFile
  // below. The folder goes away when the function returns.
  const TBmiOutlineFolder temp;
  const AnsiString outline = temp.File("ie_bookmarks.txt");
  if (WriteFavoritesOutline(UTF8Encode(folder), outline)) {
    ImportOutlineFile(outline);
    FinishBookmarkImport();
  }
  BmiBusy(false);
}

void TBookmarksForm::SpTBXItem79Click() {
  if (dm == nullptr) return;
  AnsiString file;
  if (!BmiChooseFile(u"Vellumix  - Import Mozilla Compatible Bookmarks",
                     u"Mozilla Compatible bookmarks file|*.htm;*.html", file))
    return;
  Repaint();
  BmiBusy(true);
  const TBmiOutlineFolder temp;
  const AnsiString outline = temp.File("netscape_bookmarks.txt");
  // A false result means that no outline was written, so there are no rows to add and the
  // navigator is not reloaded.
  if (ConvertNetscapeBookmarks(file, outline)) {
    ImportOutlineFile(outline);
    FinishBookmarkImport();
  }
  BmiBusy(false);
}

void TBookmarksForm::SpTBXItem80Click() {
  if (dm == nullptr) return;
  AnsiString file;
  if (!BmiChooseFile(u"Vellumix  - Import Opera Bookmarks", u"Opera bookmarks|*.adr", file)) return;
  Repaint();
  BmiBusy(true);
  const TBmiOutlineFolder temp;
  const AnsiString outline = temp.File("opera_bookmarks.txt");
  if (ConvertOperaHotlist(file, outline)) {
    ImportOutlineFile(outline);
    FinishBookmarkImport();
  }
  BmiBusy(false);
}

void TBookmarksForm::SpTBXItem81Click() {
  if (dm == nullptr) return;
  AnsiString file;
  if (!BmiChooseFile(u"Vellumix  - Import Plix Wavelisk Bookmarks", u"Wavelisk bookmarks|*.wvb", file)) return;
  Repaint();
  BmiBusy(true);
  // Needs neither an outline folder nor a call of FinishBookmarkImport here, since the reader
  // delivers the folders directly and ImportWaveliskFile finishes the import itself.
  ImportWaveliskFile(file);
  BmiBusy(false);
}

// ---- converters ----------------------------------------------------------------------

bool TBookmarksForm::ConvertNetscapeBookmarks(const AnsiString& FileName, const AnsiString& OutlineFile) {
  AnsiString bytes;
  if (!BmiReadFile(FileName, bytes)) return false;
  std::vector<AnsiString> outline;
  if (!NetscapeBookmarksOutline(BookmarkTextLines(BookmarkFileTextAsUTF8(bytes)), outline)) {
    BmiSay(TDataModuleMessage::Error, NetscapeRejected);
    return false;
  }
  return BmiWriteOutline(OutlineFile, outline);
}

// Works as ConvertNetscapeBookmarks does, except that a file of another format is reported as
// information and not as an error.
bool TBookmarksForm::ConvertOperaHotlist(const AnsiString& FileName, const AnsiString& OutlineFile) {
  AnsiString bytes;
  if (!BmiReadFile(FileName, bytes)) return false;
  std::vector<AnsiString> outline;
  if (!OperaHotlistOutline(BookmarkTextLines(BookmarkFileTextAsUTF8(bytes)), outline)) {
    BmiSay(TDataModuleMessage::Information, OperaRejected);
    return false;
  }
  return BmiWriteOutline(OutlineFile, outline);
}

bool TBookmarksForm::WriteFavoritesOutline(const AnsiString& Folder, const AnsiString& OutlineFile) {
  std::error_code error;
  // The error_code form gives false, and does not throw, for a path that is missing or cannot be
  // examined.
  if (!bmifs::is_directory(Folder, error)) return false;
  return BmiWriteOutline(OutlineFile, FavoritesOutline(Folder));
}

// ---- writing the rows ----------------------------------------------------------------

void TBookmarksForm::ShowImportProgress(Integer Done, Integer Count) {
  // Every 100 rows: the count in the status bar and the windows repainted.
  if (Count < 200 || (Done % 100 != 0 && Done != Count)) return;
  // Reached only for imports of 200 rows or more. With 250 rows that is after rows 100, 200 and
  // 250, and the last of these empties the caption.
  ++ImportProgressSteps;
  if (StatusBarCaptionItem != nullptr)
    StatusBarCaptionItem->SetCaption(Done == Count ? WideString()
                                                   : u"Importing " + UTF8Decode(IntToStr(Done)) + u" of " +
                                                         UTF8Decode(IntToStr(Count)));
  if (dm->Dialogs != nullptr) dm->Dialogs->ProcessMessages();
}

// Adds the outline's rows below the top folder of this window's type. It returns silently when the
// file cannot be read or there is no such folder.
void TBookmarksForm::ImportOutlineFile(const AnsiString& FileName) {
  AnsiString bytes;
  if (dm == nullptr || !BmiReadFile(FileName, bytes)) return;
  const std::vector<AnsiString> lines = BookmarkTextLines(bytes);
  const Integer root = dm->GetTopFolderId(Traits.TopType);
  if (root <= 0) return;
  const TFolderPlaces places = BmiFolderPlaces();
  // The folder that takes the next bookmarks. It is carried from one line to the next and across
  // batches, so the lines must be handled in the outline's order.
  Integer current = root;
  const auto count = static_cast<Integer>(lines.size());
  BmiInBatches(count, [&](Integer i) {
    const TOutlineLine line = ParseOutlineLine(lines[static_cast<size_t>(i)]);
    if (line.Bookmark) {
      // Bookmark lines go to the current folder, whatever their indent.
      AddImportedBookmark(current, UTF8Decode(line.Title), UTF8Decode(line.Name));
    } else {
      // Indents count from 0 and depths from 1, so a line with two tabs asks for depth 3. When no
      // folder is made, current stays as it was and the bookmarks that follow go to the folder
      // before.
      current = PlaceImportedFolder(root, current, line.Indent + 1, line.Name, places);
    }
    ShowImportProgress(i + 1, count);
  });
}

// Gives the new row's id, or -1 when the row was refused or rolled back. A bookmark with just a
// title or just a URL is accepted; one with neither is not.
Integer TBookmarksForm::AddImportedBookmark(Integer FolderId, const WideString& Title, const WideString& URL) {
  if (dm == nullptr || FolderId <= 0 || (Title.empty() && URL.empty())) return -1;
  TPlixDBTable& t = dm->Table("Bookmarks");
  Integer id = -1;
  dm->StartTransaction();
  try {
    const TDateTime now = Now();
    t.Append();
    t.SetInteger("FolderId", FolderId);
    t.SetWideString("EntryID", UTF8Decode(CreateGUIDText()));
    t.SetWideString("Title", Title);
    t.SetWideString("URL", URL);
    t.SetDateTime("SubmitDate", now);
    for (const char* flag : {"flag1", "flag3", "flag4", "flag5", "Status", "Imageformat"}) t.SetInteger(flag, 0);
    t.SetInteger("flag2", 1);
    t.SetDateTime("CreationDate", now);
    t.SetDateTime("LastModificationTime", now);
    t.SetDateTime("LastIndexTime", 0);
    t.Post();
    // The id is not set above, so it is read back from the row after Post.
    id = t.GetInteger("id");
    if (dm->Hooks.MarkTableChanged) dm->Hooks.MarkTableChanged("Bookmarks", now);
    dm->CommitTransaction();
  } catch (const std::exception&) {
    // Drops the half-filled row, so that the next Append does not meet a pending one. The failure
    // ends here as -1, which ImportOutlineFile ignores, and the import goes on with the next line.
    t.Cancel();
    dm->RollbackTransaction();
    return -1;
  }
  // Stands after the commit, so a row that was rolled back is not passed on for indexing.
  if (dm->Settings.IndexBuildMode == 1 && dm->Hooks.IndexRecordText) dm->Hooks.IndexRecordText("Bookmarks", id, false);
  return id;
}

// True only for a file read completely. A damaged file still has its readable folders imported,
// but gives false; any other outcome of the reader leaves before a row is written.
bool TBookmarksForm::ImportWaveliskFile(const AnsiString& FileName) {
  if (dm == nullptr) return false;
  std::vector<TWaveliskFolder> folders;
  TBmiPrompts prompts;
  AnsiString error;
  const TWaveliskRead read = ReadWaveliskFile(FileName, folders, prompts, error);
  if (read != TWaveliskRead::Complete && read != TWaveliskRead::Damaged) return false;
  const Integer root = dm->GetTopFolderId(Traits.TopType);
  if (root <= 0) return false;
  const TFolderPlaces places = BmiFolderPlaces();
  TPlixDBTable& t = dm->Table("Bookmarks");
  Integer current = root;
  Integer total = 0, done = 0;
  // Counts over the whole file, so the progress does not start again with each folder. Two folders
  // of 120 and 130 entries make 250 and show progress, though neither would reach 200 alone.
  for (const TWaveliskFolder& folder : folders) total += static_cast<Integer>(folder.Entries.size());
  for (const TWaveliskFolder& folder : folders) {
    current = PlaceImportedFolder(root, current, folder.Level + 1, UTF8Encode(folder.Name), places);
    // The test comes after the placing, so a folder without entries is still made and can take the
    // folders below it.
    if (current < 1 || folder.Entries.empty()) continue;
    Integer added = 0;
    BmiInBatches(static_cast<Integer>(folder.Entries.size()), [&](Integer At) {
      const TWaveliskEntry& e = folder.Entries[static_cast<size_t>(At)];
      // Counts the entry before it is written, so failed entries count too and done still reaches
      // total, which empties the caption.
      ShowImportProgress(++done, total);
      dm->StartTransaction();
      try {
        const TDateTime now = Now();
        t.Append();
        t.SetInteger("FolderId", current);
        t.SetWideString("EntryID", UTF8Decode(CreateGUIDText()));
        t.SetWideString("Title", e.Title);
        t.SetWideString("URL", e.URL);
        t.SetWideString("Email", e.Email);
        t.SetWideString("ContactName", e.ContactName);
        t.SetWideString("Username", e.Username);
        t.SetWideString("Username2", e.Username2);
        t.SetWideString("Password", e.Password);
        t.SetWideString("Otherref1", e.Otherref1);
        t.SetWideString("Otherref2", e.Otherref2);
        // The dates of submission, last visit and last check come from the file, while the
        // creation and modification dates below are those of the import.
        t.SetDateTime("SubmitDate", e.SubmitDate);
        t.SetDateTime("LastVisit", e.LastVisit);
        t.SetDateTime("LastCheck", e.LastCheck);
        t.SetInteger("flag1", e.flag1);
        t.SetInteger("flag2", e.flag2);
        t.SetInteger("flag3", e.flag3);
        t.SetInteger("flag4", e.flag4);
        t.SetInteger("flag5", e.flag5);
        t.SetInteger("Status", e.Status);
        t.SetInteger("Imageformat", 0);
        t.SetDateTime("CreationDate", now);
        if (e.HasComment) t.SetWideString("Comments", e.Comments);
        if (!e.Thumbnail.empty())
          if (std::unique_ptr<TStream> blob = t.CreateBlobStream("ThumbImage", TPlixDBTable::bsWrite)) {
            // Empties the stream before writing, so no bytes of an earlier image can remain behind
            // a shorter one. The image has to be in the field before Post stores the row.
            blob->SetSize(0);
            blob->WriteBuffer(e.Thumbnail.data(), static_cast<Int64>(e.Thumbnail.size()));
            t.LoadBlobFromStream("ThumbImage", blob.get());
          }
        t.SetDateTime("LastModificationTime", now);
        t.SetDateTime("LastIndexTime", 0);
        t.Post();
        const Integer id = t.GetInteger("id");
        if (dm->Hooks.MarkTableChanged) dm->Hooks.MarkTableChanged("Bookmarks", now);
        dm->CommitTransaction();
        // Counted after the commit, so entries that failed earlier are missing from the folder's
        // item count set below.
        ++added;
        if (dm->Settings.IndexBuildMode == 1 && dm->Hooks.IndexRecordText)
          dm->Hooks.IndexRecordText("Bookmarks", id, false);
      } catch (const std::exception&) {
        // A failed entry loses only its own row; the loop goes on with the next one.
        t.Cancel();
        dm->RollbackTransaction();
      }
    });
    if (added > 0) dm->SetFolderItemCount(current, added);
  }
  FinishBookmarkImport();
  // Comes after the reload, so the user reads of the damage with the recovered folders already in
  // the navigator.
  if (read == TWaveliskRead::Damaged) BmiSay(TDataModuleMessage::Error, SystemAnsiToWide(error));
  return read == TWaveliskRead::Complete;
}

void TBookmarksForm::FinishBookmarkImport() {
  ReloadNavigatorAfterImport();
  if (StatusBarCaptionItem != nullptr) StatusBarCaptionItem->SetCaption(WideString());
}
