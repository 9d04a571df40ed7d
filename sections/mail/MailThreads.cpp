#include "sections/mail/MailThreads.h"

#include "datamodule/uDM.h"
#include "sections/mail/ReadMailConnectionThread.h"
#include "sections/mail/SendMailConnectionThread.h"

std::unique_ptr<TMailThread> TMailThreads::CreateReadThread(Tdm& Dm) {
  return std::make_unique<TReadMailConnectionThread>(Dm);
}

std::unique_ptr<TMailThread> TMailThreads::CreateSendThread(Tdm& Dm, Integer AccountIndex, Integer MessageId) {
  return std::make_unique<TSendMailConnectionThread>(Dm, AccountIndex, MessageId);
}

void RegisterMailThreads(Tdm& Dm) {
  static TMailThreads threads;
  Dm.MailThreads = &threads;
}
