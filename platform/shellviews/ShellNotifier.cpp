// Over inotify directly, on the path's bytes: the toolkit's own folder
// watcher takes paths as text, and a folder whose name is not valid UTF-8
// cannot be named to it. The toolkit only wakes the main thread when the
// notification descriptor has events.
#include "platform/shellviews/ShellNotifier.h"

#include <map>
#include <set>

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

struct TShellNotifier::TImpl {
  int Fd = -1;
  std::unique_ptr<QSocketNotifier> Reader;
  std::map<AnsiString, int> Counts;       // watch calls per folder
  std::map<AnsiString, int> Descriptors;  // folder -> watch descriptor
  std::map<int, std::set<AnsiString>> Folders;  // one descriptor may serve several names of a folder
  TChangeEvent OnChange;

  void Drop(const AnsiString& Folder) {
    auto d = Descriptors.find(Folder);
    if (d == Descriptors.end()) return;
    auto& names = Folders[d->second];
    names.erase(Folder);
    if (names.empty()) {
      ::inotify_rm_watch(Fd, d->second);
      Folders.erase(d->second);
    }
    Descriptors.erase(d);
  }

  void ReadEvents() {
    alignas(inotify_event) char buffer[16384];
    std::set<AnsiString> changed;
    for (;;) {
      const ssize_t n = ::read(Fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        auto it = Folders.find(e->wd);
        if (it == Folders.end()) continue;
        const std::set<AnsiString> names = it->second;
        changed.insert(names.begin(), names.end());
        if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          // The folder went from under its name: a later watch of the name
          // must watch what stands there then.
          for (const AnsiString& name : names) {
            Counts.erase(name);
            Drop(name);
          }
        }
      }
    }
    for (const AnsiString& folder : changed)
      if (OnChange) OnChange(folder);
  }
};

TShellNotifier::TShellNotifier(TChangeEvent OnChange) : FImpl(std::make_unique<TImpl>()) {
  FImpl->OnChange = std::move(OnChange);
  FImpl->Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FImpl->Fd >= 0) {
    FImpl->Reader = std::make_unique<QSocketNotifier>(FImpl->Fd, QSocketNotifier::Read);
    TImpl* impl = FImpl.get();
    QObject::connect(FImpl->Reader.get(), &QSocketNotifier::activated, [impl] { impl->ReadEvents(); });
  }
}

TShellNotifier::~TShellNotifier() {
  FImpl->Reader.reset();
  if (FImpl->Fd >= 0) ::close(FImpl->Fd);
}

void TShellNotifier::Watch(const AnsiString& Folder) {
  if (FImpl->Fd < 0) return;
  int& count = FImpl->Counts[Folder];
  if (count++ != 0) return;
  const int wd = ::inotify_add_watch(FImpl->Fd, Folder.c_str(), kEvents);
  if (wd < 0) return;  // not a folder (any more), or no watches left: nothing to tell
  FImpl->Descriptors[Folder] = wd;
  FImpl->Folders[wd].insert(Folder);
}

void TShellNotifier::Unwatch(const AnsiString& Folder) {
  auto it = FImpl->Counts.find(Folder);
  if (it == FImpl->Counts.end()) return;
  if (--it->second == 0) {
    FImpl->Counts.erase(it);
    FImpl->Drop(Folder);
  }
}

void TShellNotifier::UnwatchAll() {
  while (!FImpl->Descriptors.empty()) FImpl->Drop(FImpl->Descriptors.begin()->first);
  FImpl->Counts.clear();
}

bool TShellNotifier::Watching(const AnsiString& Folder) const { return FImpl->Counts.count(Folder) != 0; }
