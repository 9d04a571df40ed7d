// A recorder of the open-progress window, for tests that follow an open's
// steps without showing a window.
#pragma once

#include <vector>

#include "datamodule/OpenProgress.h"
#include "platform/rtl/Types.h"

// What the data module asked of its progress window.
struct TProgressLog {
  std::vector<WideString> Steps;
  Integer Shows = 0;
  Integer Closes = 0;
};

class TRecordingProgress : public TOpenProgressWindow {
public:
  explicit TRecordingProgress(TProgressLog& Log) : FLog(Log) {}
  void Show(const WideString&, Integer, Integer) override { ++FLog.Shows; }
  void Step(const WideString& Text) override { FLog.Steps.push_back(Text); }
  void Close() override { ++FLog.Closes; }

private:
  TProgressLog& FLog;
};
