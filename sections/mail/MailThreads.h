// The mail section's threads as the data module makes them.
#pragma once

#include "datamodule/MailData.h"

class TMailsSectionWindow;

class TMailThreads : public TMailThreadFactory {
public:
  std::unique_ptr<TMailThread> CreateReadThread(Tdm& Dm) override;
  std::unique_ptr<TMailThread> CreateSendThread(Tdm& Dm, Integer AccountIndex, Integer MessageId) override;
  // The "Mail Progress" window of that data module.
  std::unique_ptr<TMailProgressWindow> CreateProgressWindow(Tdm& Dm) override;
};

// The program's one factory, handed to a data module (the program's own
// takes it from the registry when it is made).
void RegisterMailThreads(Tdm& Dm);

// The messages window while it is open, else nullptr.
TMailsSectionWindow* MailsSectionWindow(Tdm& Dm);
// Runs a statement of a mail thread on the data module's connection.
void RunMailStatement(Tdm& Dm, const WideString& SQL);
