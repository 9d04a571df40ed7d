// The vault section window: the record section frame for table
// Vault, made at the first visit of its browser tab.
#pragma once

#include "sections/records/RecordSectionForm.h"

class TPasswordsForm : public TRecordSectionForm {
  VX_CLASS(TPasswordsForm, TRecordSectionForm)
  explicit TPasswordsForm(TComponent* AOwner);
  ~TPasswordsForm() override;

  TVirtualStringTree*& vstPasswordsTree = vstTree;
  TVirtualStringTree*& vstPasswordsList = vstList;
  TVirtualStringTree*& vstPasswordLinks = vstLinks;
  TPanel*& PanelPasswordsNav = PanelNav;
  TPanel*& PanelPasswordsDet = PanelDet;
  TPanel*& PanelPasswordCards = PanelCards;
  TPlixSplitter*& SplitterPasswords = SplitterNav;
  TPlixSplitter*& SplitterPasswordsDet = SplitterDet;
  TplixTabset*& PasswordJumpBar = JumpBar;
  TplixContactGrid*& PasswordGrid = Grid;
  TplixRichView*& rvePasswordsDet = rveDet;
};

// The one vault window; nullptr before its first use and after it closed.
extern TPasswordsForm* PasswordsForm;
