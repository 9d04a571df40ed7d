/*
 * Keeps one factory per section in a table and makes section windows from it, with the placeholder
 * standing in when a factory is missing or returns null. SectionFormFor stores what it makes in
 * the data module, so later calls get the same window.
 */
#include "shell/SectionForms.h"

#include <array>

#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/vcl/Forms.h"
#include "shell/BaseSubForm.h"
#include "shell/SectionPlaceholderForm.h"

namespace {

// The table is a function-local static, built at first use, so a registration that runs during
// another source file's static initialisation finds it ready.
std::array<TSectionFormFactory, SectionCount>& Factories() {
  static std::array<TSectionFormFactory, SectionCount> factories;
  return factories;
}

}  // namespace

void RegisterSectionForm(Integer Section, TSectionFormFactory Factory) {
  if (Section < 0 || Section >= SectionCount) return;
  Factories()[static_cast<size_t>(Section)] = std::move(Factory);
}

TBaseSubForm* MakeSectionForm(Integer Section, TComponent* Owner) {
  if (Section < 0 || Section >= SectionCount) return nullptr;
  if (const TSectionFormFactory& factory = Factories()[static_cast<size_t>(Section)])
    if (TBaseSubForm* form = factory(Owner)) return form;
  return new TSectionPlaceholderForm(Owner, Section);
}

TBaseSubForm* SectionFormFor(Integer Section) {
  if (dm == nullptr || Section < 0 || Section >= SectionCount) return nullptr;
  TSectionWindow*& slot = dm->SectionForms[static_cast<size_t>(Section)];
  if (slot == nullptr) {
    // The search window has no owner; the others belong to the application.
    TBaseSubForm* form = MakeSectionForm(Section, Section == 14 ? nullptr : Application);
    form->Section = Section;
    slot = form;
  }
  return dynamic_cast<TBaseSubForm*>(slot);
}
