#include "sections/records/uPasswordsForm.h"

#include "shell/SectionForms.h"

TPasswordsForm* PasswordsForm = nullptr;

namespace {
// The program's browser makes the window at the first visit of the section.
const bool PasswordsFormRegistered =
    (RegisterSectionForm(SectionVault, [](TComponent* Owner) -> TBaseSubForm* { return new TPasswordsForm(Owner); }), true);
}  // namespace

TPasswordsForm::TPasswordsForm(TComponent* AOwner) : TRecordSectionForm(AOwner, TRecordKind::Vault) {
  (void)PasswordsFormRegistered;
  PasswordsForm = this;
}

TPasswordsForm::~TPasswordsForm() {
  if (PasswordsForm == this) PasswordsForm = nullptr;
}
