// A process-wide engine setting changed for one test and put back when the
// test ends.
#pragma once

#include <atomic>

template <class T>
class TSettingScope {
public:
  TSettingScope(std::atomic<T>& setting, T value) : FSetting(setting), FOld(setting.load()) { setting = value; }
  ~TSettingScope() { FSetting = FOld; }
  TSettingScope(const TSettingScope&) = delete;
  TSettingScope& operator=(const TSettingScope&) = delete;

private:
  std::atomic<T>& FSetting;
  T FOld;
};
