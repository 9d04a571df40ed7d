// The change notifier: watches folders (by their bytes) and tells the views, on the main
// thread, which watched folder changed (an entry created, renamed or
// deleted). Several watchers of one folder share its watch.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Strings.h"

class TShellNotifier {
public:
  using TChangeEvent = std::function<void(const AnsiString& Folder)>;
  explicit TShellNotifier(TChangeEvent OnChange);
  ~TShellNotifier();
  TShellNotifier(const TShellNotifier&) = delete;
  TShellNotifier& operator=(const TShellNotifier&) = delete;

  // Watches Folder (once per call; Unwatch undoes one call).
  void Watch(const AnsiString& Folder);
  void Unwatch(const AnsiString& Folder);
  void UnwatchAll();
  bool Watching(const AnsiString& Folder) const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
