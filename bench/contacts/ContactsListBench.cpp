// Filling the contacts section's list and cards from one folder of many
// contacts, and sorting the list by a header click, against python3's
// sqlite3 reading and sorting the same rows.
//
// Ours: a database with the contacts in one folder (made untimed), the
// section window on it, TContactsForm::LoadFolderList timed (the query, one
// row record and one card per contact, the sort, the cards' arrangement),
// then one header click on "Full Name" timed. The peer: python3 puts the same
// rows into an SQLite table (untimed), then selects the folder's rows into
// dictionaries and sorts them by FileAs, its interpreter's start counted.
// Figures to reach: the fill under 2 s and the sort under 0.5 s for 100 000
// contacts, optimised build.
//
//   contacts_list_bench [contacts]   (default 100000; VX_BENCH_DIR holds the files)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/tools/ImportBenchSupport.h"
#include "controls/plixContactGrid.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/TestSupport.h"
#include "sections/contacts/uContactsForm.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long contacts = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path dir = importbench::FreshFolder("contactslist");
  VclTest::Begin();
  Tdm* module = importbench::OpenBenchDataModule(dir);
  const TDateTime now = Now();
  Integer top = dm->GetTopFolderId(600);
  if (top <= 0) top = dm->AddFolderRecord(0, 600, u"Contacts", 11, now, 0, WideString(), false);
  const Integer folder = dm->AddFolderRecord(top, 601, u"Everyone", 12, now, 1, WideString(), false);
  TPlixDBTable& table = dm->Table("Contacts");
  RunInOneTransaction(dm->VxOrg(), [&] {
    for (long i = 0; i < contacts; ++i) {
      const WideString n = UTF8Decode(std::to_string((i * 7919) % contacts));
      table.Append();
      table.SetInteger("Folder", folder);
      table.SetWideString("FileAs", u"Person " + n);
      table.SetWideString("FullName", u"Full " + UTF8Decode(std::to_string(i % 1009)) + u" " + n);
      table.SetWideString("JobTitle", u"Engineer");
      table.SetWideString("CompanyName", u"Company " + UTF8Decode(std::to_string(i % 211)));
      table.SetWideString("PrimaryEmailAddress", u"person" + n + u"@example.org");
      table.SetWideString("PrimaryTelephoneNumber", u"555-" + n);
      table.SetWideString("BusinessAddressCity", u"Springfield");
      table.SetDateTime("Birthday", EncodeDate(1950, 1, 1) + static_cast<double>(i % 20000));
      table.SetInteger("flag5", 536870911);
      table.Post();
    }
  });
  dm->Settings.CurrentContactListViewMode = 1;
  auto* form = new TContactsForm(nullptr);
  form->SetBounds(0, 0, 1000, 700);
  TFolderNodeData node;
  node.id = folder;
  node.FolderType = 601;
  node.Name = u"Everyone";

  auto start = importbench::Clock::now();
  form->LoadFolderList(node);
  const double fillSeconds = importbench::SecondsSince(start);
  const long rows = static_cast<long>(form->vstContactsList->RootNodeCount());
  const long cards = form->CardGrid->CellCount();
  start = importbench::Clock::now();
  form->HeaderClick(6);
  const double sortSeconds = importbench::SecondsSince(start);
  delete form;
  for (const auto& t : dm->Tables()) t->SetActive(false);
  dm->VxOrg().SetConnected(false);

  const std::string script =
      "import sqlite3, sys\n"
      "n = int(sys.argv[2])\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "db.execute('CREATE TABLE Contacts (id INTEGER PRIMARY KEY, Folder INT, FileAs TEXT, FullName TEXT,'\n"
      "           ' JobTitle TEXT, CompanyName TEXT, PrimaryEmailAddress TEXT, PrimaryTelephoneNumber TEXT)')\n"
      "db.executemany('INSERT INTO Contacts VALUES (?,?,?,?,?,?,?,?)',\n"
      "    ((i, 5, 'Person %d' % (i * 7919 % n), 'Full %d %d' % (i % 1009, i * 7919 % n), 'Engineer',\n"
      "      'Company %d' % (i % 211), 'person%d@example.org' % (i * 7919 % n), '555-%d' % (i * 7919 % n))\n"
      "     for i in range(n)))\n"
      "db.commit()\n"
      "db.row_factory = sqlite3.Row\n"
      "rows = [dict(r) for r in db.execute('SELECT * FROM Contacts WHERE Folder = 5 ORDER BY FileAs')]\n"
      "rows.sort(key=lambda r: r['FullName'].upper())\n"
      "print(len(rows))\n";
  start = importbench::Clock::now();
  const long peer = importbench::RunPython(dir, script, "'" + (dir / "peer.sqlite").string() + "' " +
                                                            std::to_string(contacts));
  const double peerSeconds = importbench::SecondsSince(start);

  std::printf("Filling the contacts list and cards from a folder of %ld contacts\n", contacts);
  std::printf("  ours (TContactsForm::LoadFolderList):        %8.2f s  (%ld rows, %ld cards)\n", fillSeconds, rows,
              cards);
  std::printf("  ours (header click, sort by Full Name):      %8.2f s\n", sortSeconds);
  std::printf("  peer (python3 sqlite3 rows + sort, with its inserts): %8.2f s  (%ld rows)\n", peerSeconds, peer);
  std::printf("  figures to reach: the fill under 2 s, the sort under 0.5 s\n");
  delete module;
  dm = nullptr;
  VclTest::End();
  return rows == contacts && cards == contacts && peer == contacts ? 0 : 1;
}
