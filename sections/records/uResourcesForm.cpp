#include "sections/records/uResourcesForm.h"

#include "shell/SectionForms.h"

TResourcesForm* ResourcesForm = nullptr;

namespace {
// The program's browser makes the window at the first visit of the section.
const bool ResourcesFormRegistered =
    (RegisterSectionForm(SectionResources, [](TComponent* Owner) -> TBaseSubForm* { return new TResourcesForm(Owner); }), true);
}  // namespace

TResourcesForm::TResourcesForm(TComponent* AOwner) : TRecordSectionForm(AOwner, TRecordKind::Resources) {
  (void)ResourcesFormRegistered;
  ResourcesForm = this;
}

TResourcesForm::~TResourcesForm() {
  if (ResourcesForm == this) ResourcesForm = nullptr;
}
