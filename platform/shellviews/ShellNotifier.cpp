#include "platform/shellviews/ShellNotifier.h"

#include <map>

#include <QFile>
#include <QFileSystemWatcher>
#include <QObject>

struct TShellNotifier::TImpl {
  QFileSystemWatcher Watcher;
  std::map<AnsiString, int> Counts;
  TChangeEvent OnChange;
};

TShellNotifier::TShellNotifier(TChangeEvent OnChange) : FImpl(std::make_unique<TImpl>()) {
  FImpl->OnChange = std::move(OnChange);
  TImpl* impl = FImpl.get();
  QObject::connect(&impl->Watcher, &QFileSystemWatcher::directoryChanged, [impl](const QString& Path) {
    // The watcher names the folder in the form it was given.
    const QByteArray bytes = QFile::encodeName(Path);
    const AnsiString folder(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // A folder that was deleted or renamed drops out of the watcher; keep
    // the count honest so that a later Watch adds it again.
    if (!impl->Watcher.directories().contains(Path)) impl->Counts.erase(folder);
    if (impl->OnChange) impl->OnChange(folder);
  });
}

TShellNotifier::~TShellNotifier() = default;

void TShellNotifier::Watch(const AnsiString& Folder) {
  int& count = FImpl->Counts[Folder];
  if (count++ == 0) FImpl->Watcher.addPath(QFile::decodeName(QByteArray(Folder.data(), static_cast<qsizetype>(Folder.size()))));
}

void TShellNotifier::Unwatch(const AnsiString& Folder) {
  auto it = FImpl->Counts.find(Folder);
  if (it == FImpl->Counts.end()) return;
  if (--it->second == 0) {
    FImpl->Counts.erase(it);
    FImpl->Watcher.removePath(QFile::decodeName(QByteArray(Folder.data(), static_cast<qsizetype>(Folder.size()))));
  }
}

void TShellNotifier::UnwatchAll() {
  const QStringList dirs = FImpl->Watcher.directories();
  if (!dirs.isEmpty()) FImpl->Watcher.removePaths(dirs);
  FImpl->Counts.clear();
}

bool TShellNotifier::Watching(const AnsiString& Folder) const { return FImpl->Counts.count(Folder) != 0; }
