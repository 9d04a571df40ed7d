// How a section window comes to be: each section registers its window's
// factory once at the program's start; the browser window makes the window
// at the first navigation to the section's page and keeps it in
// Tdm::SectionForms. A section without a factory shows a placeholder.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

class TBaseSubForm;
class TComponent;

using TSectionFormFactory = std::function<TBaseSubForm*(TComponent* Owner)>;

// Section 0 to 14; a later call replaces the earlier factory.
void RegisterSectionForm(Integer Section, TSectionFormFactory Factory);
// The section's window as its factory makes it, else the placeholder; nullptr
// outside 0 to 14.
TBaseSubForm* MakeSectionForm(Integer Section, TComponent* Owner);
// The window of the data module's reference, made and stored when missing.
TBaseSubForm* SectionFormFor(Integer Section);
