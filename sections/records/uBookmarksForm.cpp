#include "sections/records/uBookmarksForm.h"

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
}

TBookmarksForm::~TBookmarksForm() {
  if (BookmarksForm == this) BookmarksForm = nullptr;
}
