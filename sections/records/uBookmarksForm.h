// The bookmarks section window: the record section frame for table
// Bookmarks, made at the first visit of its browser tab, with its own
// commands (plain URLs through the clipboard, the online status check,
// opening many bookmarks at once), URL drops and its three layouts.
#pragma once

#include "sections/records/RecordSectionForm.h"

class TDropComboTarget;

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

protected:
  void WndProc(TMessage& Message) override;
  void SaveCurrentLayoutSet() override;

private:
  void BuildBookmarkCommands();
  std::vector<TRecordListRow*> SelectedRows() const;
};

// The one bookmarks window; nullptr before its first use and after it closed.
extern TBookmarksForm* BookmarksForm;
