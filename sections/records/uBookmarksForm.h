// The bookmarks section window: the record section frame for table
// Bookmarks, made at the first visit of its browser tab.
#pragma once

#include "sections/records/RecordSectionForm.h"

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
};

// The one bookmarks window; nullptr before its first use and after it closed.
extern TBookmarksForm* BookmarksForm;
