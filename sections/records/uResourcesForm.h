// The resources section window: the record section frame for table
// Resources, made at the first visit of its browser tab.
#pragma once

#include "sections/records/RecordSectionForm.h"

class TResourcesForm : public TRecordSectionForm {
  VX_CLASS(TResourcesForm, TRecordSectionForm)
  explicit TResourcesForm(TComponent* AOwner);
  ~TResourcesForm() override;

  TVirtualStringTree*& vstResourcesTree = vstTree;
  TVirtualStringTree*& vstResourcesList = vstList;
  TVirtualStringTree*& vstResourceLinks = vstLinks;
  TPanel*& PanelResourcesNav = PanelNav;
  TPanel*& PanelResourcesDet = PanelDet;
  TPanel*& PanelResourceCards = PanelCards;
  TPlixSplitter*& SplitterResources = SplitterNav;
  TPlixSplitter*& SplitterResourcesDet = SplitterDet;
  TplixTabset*& ResourceJumpBar = JumpBar;
  TplixContactGrid*& ResourceGrid = Grid;
  TplixRichView*& rveResource = rveDet;
};

// The one resources window; nullptr before its first use and after it closed.
extern TResourcesForm* ResourcesForm;
