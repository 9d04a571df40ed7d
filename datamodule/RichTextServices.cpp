// The data module's part of the editors' command pack: its control panel and
// the spelling objects every editor shares.
#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVSpellForms.h"
#include "datamodule/uDM.h"

TRVSpellingSetup& Tdm::Spelling() {
  if (!FSpelling) {
    // Created on the first call; later calls return the same object, so its paths and language are
    // set once.
    FSpelling = std::make_unique<TRVSpellingSetup>();
    FSpelling->UserWordList = Folders().DataFolder + "/Dictionaries/UserWords.txt";
    FSpelling->Open("en_US");
    FSpelling->AutoCorrect.LoadFromFile(Folders().SystemFolder + "System/AutoCorrect.txt");
  }
  return *FSpelling;
}

// The pointer is borrowed: FSpelling keeps ownership.
TSpellChecker* Tdm::SpellChecker() { return Spelling().SpellChecker.get(); }
TThesaurus* Tdm::Thesaurus() { return Spelling().Thesaurus.get(); }

TRVAControlPanel& Tdm::RVAControlPanel1() {
  if (!FRVAControlPanel) {
    FRVAControlPanel = std::make_unique<TRVAControlPanel>();
    // cd is read only when the panel is first made, so it must be set before that call.
    FRVAControlPanel->ColorDialog = cd;
    FRVAControlPanel->SettingsFile = Folders().SettingsFileName();
    // This also creates the spelling setup if nothing has asked for it yet.
    FRVAControlPanel->SpellChecker = SpellChecker();
    FRVAControlPanel->Thesaurus = Thesaurus();
  }
  return *FRVAControlPanel;
}
