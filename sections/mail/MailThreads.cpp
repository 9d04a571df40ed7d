/*
 * Makes the receive and send threads and their progress window for the data module. One factory
 * object serves the whole program: it enters itself in the registry at start-up, and
 * RegisterMailThreads hands the same object to a data module directly. Both threads use the
 * helpers at the end to reach the open messages window and to run SQL.
 */
#include "sections/mail/MailThreads.h"

#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "sections/mail/MailProgressForm.h"
#include "sections/mail/ReadMailConnectionThread.h"
#include "sections/mail/SendMailConnectionThread.h"

std::unique_ptr<TMailThread> TMailThreads::CreateReadThread(Tdm& Dm) {
  return std::make_unique<TReadMailConnectionThread>(Dm);
}

std::unique_ptr<TMailThread> TMailThreads::CreateSendThread(Tdm& Dm, Integer AccountIndex, Integer MessageId) {
  return std::make_unique<TSendMailConnectionThread>(Dm, AccountIndex, MessageId);
}

std::unique_ptr<TMailProgressWindow> TMailThreads::CreateProgressWindow(Tdm& Dm) {
  return std::make_unique<TMailProgressFormWindow>(Dm);
}

namespace {

TMailThreads& ProgramMailThreads() {
  // Built on the first call, so it is ready even when that call comes from the initialiser below,
  // before main runs.
  static TMailThreads threads;
  return threads;
}

// The program's data module finds the threads through the data module's
// registry; the program links this library whole, so this runs at start.
const bool Registered = (RegisterMailThreadFactory(&ProgramMailThreads()), true);

}  // namespace

void RegisterMailThreads(Tdm& Dm) {
  (void)Registered;
  Dm.MailThreads = &ProgramMailThreads();
}

TMailsSectionWindow* MailsSectionWindow(Tdm& Dm) {
  return dynamic_cast<TMailsSectionWindow*>(Dm.SectionForms[static_cast<size_t>(SectionMessages)]);
}

void RunMailStatement(Tdm& Dm, const WideString& SQL) {
  TPlixDBQuery query(&Dm.VxOrg());
  query.SetDatabaseName(Dm.VxOrg().DatabaseName());
  query.GetSQL().SetText(SQL);
  query.ExecSQL();
}
