// The bookmarks section window: the record section frame for table
// Bookmarks, made at the first visit of its browser tab, with its own
// commands (plain URLs through the clipboard, the online status check,
// opening many bookmarks at once), URL drops and its three layouts.
#pragma once

#include "sections/records/RecordSectionForm.h"

class TDropComboTarget;
class TSpTBXPopupMenu;

// WM_USER + 137: a dropped URL becomes a bookmark once the drop has ended.
inline constexpr Cardinal WM_BOOKMARKS_ADD_DROPPED = 0x0400 + 137;

// The name suffix of a layout's settings set: "", "_JustBrowsing",
// "_WebResearch".
AnsiString BookmarkLayoutSuffix(Integer Layout);
// The addresses "Paste Plain URLs" makes bookmarks of: the text split at line
// breaks and at runs of two or more spaces, each piece without the
// characters below 33 at its ends, kept when it holds "://".
std::vector<WideString> PlainURLLines(const WideString& Clipboard);

class TBookmarksForm : public TRecordSectionForm {
  VX_CLASS(TBookmarksForm, TRecordSectionForm)
  explicit TBookmarksForm(TComponent* AOwner);
  ~TBookmarksForm() override;

  TVirtualStringTree*& vstBookmarksTree = vstTree;
  TVirtualStringTree*& vstBookmarksList = vstList;
  TVirtualStringTree*& vstBookmarkLinks = vstLinks;
  TPanel*& PanelBookmarksNav = PanelNav;
  TPanel*& PanelBookmarksDet = PanelDet;
  TPanel*& PanelBookmarkCards = PanelCards;
  TPlixSplitter*& SplitterBookmarks = SplitterNav;
  TPlixSplitter*& SplitterBookmarksDet = SplitterDet;
  TplixTabset*& BookmarkJumpBar = JumpBar;
  TplixContactGrid*& BookmarkGrid = Grid;
  TplixRichView*& rveBookmarksDet = rveDet;

  // ---- commands ----
  TAction* actCopyPlainURLs = nullptr;
  TAction* actPastePlainURLs = nullptr;
  TAction* actCheckStatus = nullptr;
  TAction* actOpenAllInBrowser = nullptr;
  TAction* actLayoutNormal = nullptr;
  TAction* actLayoutBrowser = nullptr;
  TAction* actLayoutResearch = nullptr;
  TAction* actLayout = nullptr;
  TAction* actImportFromOutlook = nullptr;
  TSpTBXSubmenuItem* smChangeLayout = nullptr;
  TSpTBXSubmenuItem* smStatusChangeLayout = nullptr;
  TDropComboTarget* DropTarget = nullptr;
  // The list popup's own copies of the card layout and rating submenus,
  // filled as they open, and the header's popup ("Customize List View..."
  // has no command behind it).
  TSpTBXSubmenuItem* smiCVLayoutPopup = nullptr;
  TSpTBXSubmenuItem* smRatingPopup = nullptr;
  TSpTBXPopupMenu* pmBookmarksListHdr = nullptr;
  void FillCardLayoutPopup();

  void actCopyPlainURLsExecute();
  void actPastePlainURLsExecute();
  void actCheckStatusExecute();
  void actOpenAllInBrowserExecute();

  // ---- layouts ----
  void ApplyLayout(Integer Layout, bool SaveCurrent);
  void LoadLayoutSettings(const AnsiString& Suffix);
  void SaveLayoutSettings(const AnsiString& Suffix);

  // ---- drops ----
  WideString PendingDropURL, PendingDropTitle;
  // A URL dropped on the list or the cards: kept, and the editor opens
  // once the drop has returned.
  void URLDropped(const WideString& URL, const WideString& Title);
  void AddDroppedBookmark();

  // ---- importers (BookmarkImports.cpp) ----
  TSpTBXItem* SpTBXItem78 = nullptr;  // "Microsoft Internet Explorer..."
  TSpTBXItem* SpTBXItem79 = nullptr;  // "FireFox, Chrome or Mozilla..."
  TSpTBXItem* SpTBXItem80 = nullptr;  // "Opera..."
  TSpTBXItem* SpTBXItem81 = nullptr;  // "Wavelisk..."
  void SpTBXItem78Click();
  void SpTBXItem79Click();
  void SpTBXItem80Click();
  void SpTBXItem81Click();
  // The converters write the outline file; false (after the rejection's
  // message) when the source is missing or not of its format.
  bool ConvertNetscapeBookmarks(const AnsiString& FileName, const AnsiString& OutlineFile);
  bool ConvertOperaHotlist(const AnsiString& FileName, const AnsiString& OutlineFile);
  bool WriteFavoritesOutline(const AnsiString& Folder, const AnsiString& OutlineFile);
  // The folders and bookmarks of an outline file below the top folder.
  void ImportOutlineFile(const AnsiString& FileName);
  // One bookmark in a transaction of its own; its id, or -1.
  Integer AddImportedBookmark(Integer FolderId, const WideString& Title, const WideString& URL);
  // True when the whole file was read; a damaged file keeps what was read
  // before the fault and says so.
  bool ImportWaveliskFile(const AnsiString& FileName);
  // How often an import has shown its progress since the window was made.
  Integer ImportProgressSteps = 0;

protected:
  void WndProc(TMessage& Message) override;
  void SaveCurrentLayoutSet() override;

private:
  void BuildBookmarkCommands();
  void BuildListPopups();
  void BuildBookmarkImports();
  void ShowImportProgress(Integer Done, Integer Count);
  void FinishBookmarkImport();
  std::vector<TRecordListRow*> SelectedRows() const;
};

// The one bookmarks window; nullptr before its first use and after it closed.
extern TBookmarksForm* BookmarksForm;
