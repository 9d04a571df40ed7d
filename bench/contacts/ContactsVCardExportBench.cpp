// The contacts section's "Export Contact to vCard file..." of many selected
// contacts, against python3-vobject serializing the same cards.
//
// Ours: a database with the contacts in one folder (made untimed), the
// section window on it showing that folder, every list row selected, then
// TContactsForm::ExportVCard timed with its save dialog answered (each row
// looked up, its card written, the file saved). The hourglass must be shown
// for the run and the file must hold one card per contact (the program exits
// 1 otherwise). The peer: python3 builds the same cards with vobject and
// writes them to a file, its interpreter's start counted.
// Figure to reach: under 2 s for 10 000 contacts, optimised build.
//
//   contacts_vcard_export_bench [contacts]   (default 10000; VX_BENCH_DIR holds the files)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "bench/tools/ImportBenchSupport.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/TestSupport.h"
#include "sections/contacts/uContactsForm.h"

namespace {

// Answers the save dialog with one file and counts the hourglass; nothing
// else is asked during an export.
class TExportBenchDialogs : public TDataModuleDialogs {
public:
  WideString FileName;
  int BusyOn = 0;
  int Messages = 0;
  void ShowMessage(TDataModuleMessage, const WideString&) override { ++Messages; }
  Integer Ask(TDataModuleMessage, const WideString&, const std::vector<WideString>&) override {
    ++Messages;
    return mrThirdButton;
  }
  bool AskDatabasePassword(const WideString&, const WideString&, WideString&) override { return false; }
  bool AskPasswordChange(const WideString&, const WideString&, const WideString&, TPasswordChange&) override {
    return false;
  }
  bool AskNewDatabaseFile(const TNewDatabaseFileDialog&, WideString&) override { return false; }
  bool AskSaveFile(TSaveFileDialog&, WideString& Chosen) override {
    Chosen = FileName;
    return true;
  }
  void ProcessMessages() override {}
  void SetBusyCursor(bool On) override { BusyOn += On ? 1 : 0; }
  TEngineProgressWindow& EngineProgress() override { throw std::logic_error("no engine progress in an export"); }
  TCopyProgressWindow& CopyProgress() override { throw std::logic_error("no copy progress in an export"); }
};

long CountCards(const std::filesystem::path& File) {
  std::ifstream in(File, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  long cards = 0;
  for (std::size_t at = text.find("BEGIN:VCARD\r\n"); at != std::string::npos; at = text.find("BEGIN:VCARD\r\n", at + 1))
    ++cards;
  return cards;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long contacts = argc > 1 ? std::atol(argv[1]) : 10000;
  const std::filesystem::path dir = importbench::FreshFolder("contactsvcard");
  VclTest::Begin();
  Tdm* module = importbench::OpenBenchDataModule(dir);
  TExportBenchDialogs dialogs;
  dialogs.FileName = UTF8Decode((dir / "contacts.vcf").string());
  dm->Dialogs = &dialogs;
  const TDateTime now = Now();
  Integer top = dm->GetTopFolderId(600);
  if (top <= 0) top = dm->AddFolderRecord(0, 600, u"Contacts", 11, now, 0, WideString(), false);
  TPlixDBTable& table = dm->Table("Contacts");
  // A new file's first row gets the id 0, which the window reads as "no
  // row"; that row is added and removed again before the contacts.
  table.Append();
  table.SetWideString("FileAs", u"Aside");
  table.Post();
  {
    TPlixDBQuery drop(&dm->VxOrg());
    drop.SetDatabaseName(dm->VxOrg().DatabaseName());
    drop.GetSQL().SetText(u"DELETE FROM Contacts;");
    drop.ExecSQL();
  }
  RunInOneTransaction(dm->VxOrg(), [&] {
    for (long i = 0; i < contacts; ++i) {
      const WideString n = UTF8Decode(std::to_string(i));
      table.Append();
      table.SetInteger("Folder", top);
      table.SetWideString("FileAs", u"Person " + n);
      table.SetWideString("LastName", u"Person");
      table.SetWideString("FirstName", u"Given" + n);
      table.SetWideString("FullName", u"Given" + n + u" Person");
      table.SetWideString("JobTitle", u"Engineer");
      table.SetWideString("CompanyName", u"Company " + UTF8Decode(std::to_string(i % 211)));
      table.SetWideString("PrimaryEmailAddress", u"person" + n + u"@example.org");
      table.SetWideString("PrimaryTelephoneNumber", u"555-" + n);
      table.SetWideString("BusinessAddressStreet", u"Hauptstraße " + n);
      table.SetWideString("BusinessAddressCity", u"Springfield");
      table.SetWideString("BusinessAddressPostalCode", u"12345");
      table.SetDateTime("Birthday", EncodeDate(1950, 1, 1) + static_cast<double>(i % 20000));
      table.Post();
    }
  });
  dm->Settings.CurrentContactListViewMode = 1;
  auto* form = new TContactsForm(nullptr);
  form->SetBounds(0, 0, 1000, 700);
  dm->SectionForms[static_cast<size_t>(SectionContacts)] = form;
  form->Show();
  VclTest::RunPostedMessages();
  dm->SelectNodeById(form->vstContactsTree, top);
  VclTest::RunPostedMessages();
  TVirtualStringTree& list = *form->vstContactsList;
  // Every row selected without the list's change handler, which brings the
  // cards along one selection at a time (untimed set-up).
  const auto onChange = list.OnChange;
  list.OnChange = nullptr;
  for (TVirtualNode* n = list.GetFirst(); n != nullptr; n = list.GetNext(n)) list.SetSelected(n, true);
  list.OnChange = onChange;
  const long selected = static_cast<long>(list.SelectedCount());

  dialogs.BusyOn = dialogs.Messages = 0;
  auto start = importbench::Clock::now();
  form->ExportVCard();
  const double exportSeconds = importbench::SecondsSince(start);
  const long cards = CountCards(dir / "contacts.vcf");
  const auto bytes = std::filesystem::exists(dir / "contacts.vcf") ? std::filesystem::file_size(dir / "contacts.vcf") : 0;
  // Closing frees the window.
  form->Close();
  VclTest::RunPostedMessages();
  dm->SectionForms[static_cast<size_t>(SectionContacts)] = nullptr;
  dm->Dialogs = nullptr;
  for (const auto& t : dm->Tables()) t->SetActive(false);
  dm->VxOrg().SetConnected(false);

  const std::string script =
      "import sys, datetime, vobject\n"
      "n = int(sys.argv[2])\n"
      "out = []\n"
      "for i in range(n):\n"
      "    c = vobject.vCard()\n"
      "    c.add('n').value = vobject.vcard.Name(family='Person', given='Given%d' % i)\n"
      "    c.add('fn').value = 'Given%d Person' % i\n"
      "    c.add('org').value = ['Company %d' % (i % 211)]\n"
      "    c.add('title').value = 'Engineer'\n"
      "    t = c.add('tel'); t.value = '555-%d' % i; t.type_param = 'WORK'\n"
      "    a = c.add('adr'); a.value = vobject.vcard.Address(street='Hauptstra\\u00dfe %d' % i,\n"
      "        city='Springfield', code='12345'); a.type_param = 'WORK'\n"
      "    c.add('bday').value = (datetime.date(1950, 1, 1) + datetime.timedelta(days=i % 20000)).strftime('%Y%m%d')\n"
      "    e = c.add('email'); e.value = 'person%d@example.org' % i; e.type_param = 'INTERNET'\n"
      "    out.append(c.serialize())\n"
      "with open(sys.argv[1], 'w', encoding='utf-8', newline='') as f:\n"
      "    f.write(''.join(out))\n"
      "print(len(out))\n";
  start = importbench::Clock::now();
  const long peer =
      importbench::RunPython(dir, script, "'" + (dir / "peer.vcf").string() + "' " + std::to_string(contacts));
  const double peerSeconds = importbench::SecondsSince(start);

  std::printf("Exporting %ld selected contacts to a vCard file\n", contacts);
  std::printf("  ours (TContactsForm::ExportVCard):            %8.2f s  (%ld selected, %ld cards, %ld bytes)\n",
              exportSeconds, selected, cards, static_cast<long>(bytes));
  std::printf("  peer (python3-vobject, with its start):       %8.2f s  (%ld cards)\n", peerSeconds, peer);
  std::printf("  figure to reach: under 2 s (hourglass shown %d time(s), %d message(s))\n", dialogs.BusyOn,
              dialogs.Messages);
  delete module;
  dm = nullptr;
  VclTest::End();
  const bool ok = selected == contacts && cards == contacts && peer == contacts && dialogs.BusyOn == 1 &&
                  dialogs.Messages == 0;
  return ok ? 0 : 1;
}
