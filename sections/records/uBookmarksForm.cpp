#include "sections/records/uBookmarksForm.h"

#include "controls/PlixSplitter.h"
#include "shell/SectionForms.h"

TBookmarksForm* BookmarksForm = nullptr;

namespace {
// The program's browser makes the window at the first visit of the section.
const bool BookmarksFormRegistered =
    (RegisterSectionForm(SectionBookmarks, [](TComponent* Owner) -> TBaseSubForm* { return new TBookmarksForm(Owner); }), true);
}  // namespace

TBookmarksForm::TBookmarksForm(TComponent* AOwner) : TRecordSectionForm(AOwner, TRecordKind::Bookmarks) {
  (void)BookmarksFormRegistered;
  BookmarksForm = this;
  SplitterNav2 = new TPlixSplitter(this);
  SplitterNav2->SetName("SplitterNav2");
  SplitterNav2->SetParent(PanelNav);
  SplitterNav2->SetAlign(alBottom);
  SplitterNav2->SetHeight(3);
  SplitterNav2->SetVisible(false);
  BuildBookmarkCommands();
  BuildBookmarkImports();
  // The frame has read the normal layout's set; the stored layout follows.
  ApplyLayout(SettingsLayout, false);
}

TBookmarksForm::~TBookmarksForm() {
  if (BookmarksForm == this) BookmarksForm = nullptr;
}
