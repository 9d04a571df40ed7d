// The mail section's threads as the data module makes them.
#pragma once

#include "datamodule/MailData.h"

class TMailThreads : public TMailThreadFactory {
public:
  std::unique_ptr<TMailThread> CreateReadThread(Tdm& Dm) override;
  std::unique_ptr<TMailThread> CreateSendThread(Tdm& Dm, Integer AccountIndex, Integer MessageId) override;
};

// The program's one factory, handed to a data module (the program's own
// takes it from the registry when it is made).
void RegisterMailThreads(Tdm& Dm);
