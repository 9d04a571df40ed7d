// The MiniBar's balloon as the calendar's windows reach it: what was shown,
// how often it was hidden, and the node id it holds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "datamodule/SectionWindows.h"
#include "platform/rtl/Strings.h"

class TRecordingBalloon : public TNavigatorMiniBar {
public:
  void ShowBalloon(Integer, Integer, const WideString& Title, const WideString& Text, Byte, Integer Seconds,
                   Byte) override {
    Shown.push_back({UTF8Encode(Title), UTF8Encode(Text)});
    LastSeconds = Seconds;
  }
  void HideBalloon() override { ++Hidden; }
  Integer BalloonClientWidth() override { return 200; }
  WideString BalloonNodeId() override { return NodeId; }
  void SetBalloonNodeId(const WideString& Id) override { NodeId = Id; }
  bool TreeActionBusy() override { return false; }
  void SetTreeActionBusy(bool) override {}
  void SetPendingNode(TBaseVirtualTree*, TVirtualNode*) override {}
  void PostTreeAction(Cardinal) override {}
  std::vector<std::pair<std::string, std::string>> Shown;
  Integer Hidden = 0;
  Integer LastSeconds = 0;
  WideString NodeId;
};
