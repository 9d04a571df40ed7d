// Filling the finance window's transaction list from a bank folder of
// 100 000 transactions, with its totals and running balances, against SQLite
// computing the same sums and running totals with a window function over
// the same rows.
//
// Ours: a database with the rows in one bank folder (made untimed), the
// finance window on it, TFinanceForm::FillTransactionList timed (the query,
// one list row per transaction, the totals, deposits, withdrawals, balance
// and the running gross, tax and net of every row), then the first paint of
// the list's screen (the cell texts are made when first shown). The peer:
// the same rows in an SQLite table (untimed), then one statement with
// SUM(...) OVER (ORDER BY TransDate ROWS UNBOUNDED PRECEDING) for the running
// gross, tax and net and the running deposits and withdrawals, every column
// of every result row read. Both sides' final balances are compared.
// Figure to reach: the fill under 1.5 s for 100 000 transactions, optimised
// build.
//
//   finance_list_bench [transactions]   (default 100000; VX_BENCH_DIR holds the files)
#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/tools/ImportBenchSupport.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/TestSupport.h"
#include "sections/finance/uFinanceForm.h"

namespace {

// The generated rows, the same on both sides: amounts in whole cents, so
// that both sides' sums are exact; one row in three a withdrawal.
struct TBenchRow {
  long Cents;
  long TaxCents;
  double Date;
  std::string Reference;
};

TBenchRow MakeRow(long I, long Count, double FirstDay) {
  TBenchRow r;
  const long magnitude = 100 + (I * 7919) % 250000;
  r.Cents = I % 3 == 2 ? -magnitude : magnitude;
  r.TaxCents = r.Cents / 6;
  // Several rows a day, not in insertion order.
  r.Date = FirstDay + static_cast<double>((I * 104729) % Count) / 8.0;
  r.Reference = "T" + std::to_string(I);
  return r;
}

bool Check(int Code, sqlite3* Db) {
  if (Code == SQLITE_OK || Code == SQLITE_DONE || Code == SQLITE_ROW) return true;
  std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long count = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path dir = importbench::FreshFolder("financelist");
  VclTest::Begin();
  Tdm* module = importbench::OpenBenchDataModule(dir);
  const double firstDay = EncodeDate(2020, 1, 1);
  const TDateTime today = Date();
  Integer top = dm->GetTopFolderId(1700);
  if (top <= 0) top = dm->AddFolderRecord(0, 1700, u"Finance", 17, today, 0, WideString(), false);
  const Integer bank = dm->AddFolderRecord(top, 1780, u"Bench Bank", 17, today, 1, WideString(), false);
  TPlixDBTable& table = dm->Table("FinanceTrans");
  RunInOneTransaction(dm->VxOrg(), [&] {
    for (long i = 0; i < count; ++i) {
      const TBenchRow r = MakeRow(i, count, firstDay);
      table.Append();
      table.SetInteger("FolderId", bank);
      table.SetString("FinanceType", "3");
      table.SetWideString("TransactionRef", UTF8Decode(r.Reference));
      table.SetFloat("GrossAmount", static_cast<double>(r.Cents) / 100.0);
      table.SetFloat("TaxAmount", static_cast<double>(r.TaxCents) / 100.0);
      table.SetFloat("NetAmount", static_cast<double>(r.Cents - r.TaxCents) / 100.0);
      table.SetDateTime("TransDate", r.Date);
      table.Post();
    }
  });
  auto* form = new TFinanceForm(nullptr);
  form->SetBounds(0, 0, 1000, 700);
  form->Show();
  VclTest::RunPostedMessages();
  TFolderNodeData node;
  node.id = bank;
  node.FolderType = 1780;
  node.Name = u"Bench Bank";

  // The CPU time beside the wall time: the machine may be shared.
  std::clock_t cpu = std::clock();
  auto start = importbench::Clock::now();
  form->FillTransactionList(node);
  const double fillSeconds = importbench::SecondsSince(start);
  const double fillCpu = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
  const long rows = static_cast<long>(form->vstFinanceList->RootNodeCount());
  const double ourBalance = form->Totals.Balance.ToDouble();
  const double ourNet = form->Totals.Net.ToDouble();
  TBitmap screen;
  start = importbench::Clock::now();
  const bool painted = VclTest::Grab(form->vstFinanceList, screen);
  const double paintSeconds = importbench::SecondsSince(start);
  delete form;
  for (const auto& t : dm->Tables()) t->SetActive(false);
  dm->VxOrg().SetConnected(false);

  // The peer, on a file in the same folder.
  sqlite3* db = nullptr;
  const std::string peerFile = (dir / "peer.sqlite").string();
  bool ok = Check(sqlite3_open(peerFile.c_str(), &db), db);
  ok = ok && Check(sqlite3_exec(db,
                                "CREATE TABLE FinanceTrans (id INTEGER PRIMARY KEY, FolderId INT, FinanceType TEXT,"
                                " TransactionRef TEXT, GrossAmount REAL, TaxAmount REAL, NetAmount REAL,"
                                " TransDate REAL); BEGIN;",
                                nullptr, nullptr, nullptr),
                   db);
  sqlite3_stmt* insert = nullptr;
  ok = ok && Check(sqlite3_prepare_v2(db, "INSERT INTO FinanceTrans VALUES (?,?,'3',?,?,?,?,?)", -1, &insert, nullptr),
                   db);
  for (long i = 0; ok && i < count; ++i) {
    const TBenchRow r = MakeRow(i, count, firstDay);
    sqlite3_bind_int64(insert, 1, i + 1);
    sqlite3_bind_int(insert, 2, bank);
    sqlite3_bind_text(insert, 3, r.Reference.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 4, static_cast<double>(r.Cents) / 100.0);
    sqlite3_bind_double(insert, 5, static_cast<double>(r.TaxCents) / 100.0);
    sqlite3_bind_double(insert, 6, static_cast<double>(r.Cents - r.TaxCents) / 100.0);
    sqlite3_bind_double(insert, 7, r.Date);
    ok = Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ok = ok && Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);

  cpu = std::clock();
  start = importbench::Clock::now();
  sqlite3_stmt* query = nullptr;
  ok = ok && Check(sqlite3_prepare_v2(db,
                                      "SELECT id, TransactionRef, GrossAmount, TaxAmount, NetAmount, TransDate,"
                                      " SUM(GrossAmount) OVER w, SUM(TaxAmount) OVER w, SUM(NetAmount) OVER w,"
                                      " SUM(CASE WHEN GrossAmount > 0 THEN GrossAmount ELSE 0 END) OVER w,"
                                      " SUM(CASE WHEN GrossAmount > 0 THEN 0 ELSE GrossAmount END) OVER w"
                                      " FROM FinanceTrans WHERE FolderId = ? AND FinanceType = '3'"
                                      " WINDOW w AS (ORDER BY TransDate, id ROWS UNBOUNDED PRECEDING)"
                                      " ORDER BY TransDate, id",
                                      -1, &query, nullptr),
                   db);
  long peerRows = 0;
  double peerBalance = 0, peerNet = 0, checksum = 0;
  if (ok) {
    sqlite3_bind_int(query, 1, bank);
    int step;
    while ((step = sqlite3_step(query)) == SQLITE_ROW) {
      ++peerRows;
      checksum += static_cast<double>(sqlite3_column_int64(query, 0));
      checksum += static_cast<double>(sqlite3_column_bytes(query, 1));
      for (int c = 2; c <= 5; ++c) checksum += sqlite3_column_double(query, c);
      peerBalance = sqlite3_column_double(query, 9) + sqlite3_column_double(query, 10);
      peerNet = sqlite3_column_double(query, 8);
      checksum += sqlite3_column_double(query, 6) + sqlite3_column_double(query, 7);
    }
    ok = Check(step, db);
  }
  sqlite3_finalize(query);
  const double peerSeconds = importbench::SecondsSince(start);
  const double peerCpu = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
  sqlite3_close(db);

  const bool same =
      rows == peerRows && std::fabs(ourBalance - peerBalance) < 0.005 && std::fabs(ourNet - peerNet) < 0.005;
  std::printf("Filling the finance list from a bank folder of %ld transactions, with totals and running sums\n", count);
  std::printf("  ours (TFinanceForm::FillTransactionList):    %8.3f s, %.3f CPU-s  (%ld rows, balance %.2f)\n",
              fillSeconds, fillCpu, rows, ourBalance);
  std::printf("  ours (the first paint of the list's screen): %8.3f s\n", paintSeconds);
  std::printf("  peer (SQLite, SUM() OVER window, rows read):  %8.3f s, %.3f CPU-s  (%ld rows, balance %.2f;"
              " checksum %.0f)\n",
              peerSeconds, peerCpu, peerRows, peerBalance, checksum);
  std::printf("  ratio ours / peer (fill):                    %8.1f\n",
              peerSeconds > 0 ? fillSeconds / peerSeconds : 0);
  std::printf("  figure to reach: the fill under 1.5 s; both sides' balances %s\n", same ? "agree" : "DIFFER");
  delete module;
  dm = nullptr;
  VclTest::End();
  return ok && painted && same && rows > 0 ? 0 : 1;
}
