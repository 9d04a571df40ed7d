// The file lists of the shell operations on the desktop's clipboard and in
// drags: text/uri-list, and the copied-files list that file managers read
// for the cut mark ("cut" or "copy", then one URI a line).
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/shellviews/ShellNamespace.h"
#include "platform/shellviews/ShellOperations.h"

namespace Shell {

namespace {

const char* const kUriList = "text/uri-list";
const char* const kCopiedFiles = "x-special/gnome-copied-files";

QByteArray UriLines(const std::vector<AnsiString>& Paths, const char* Separator) {
  QByteArray lines;
  for (const AnsiString& p : Paths) {
    if (!lines.isEmpty()) lines += Separator;
    const AnsiString uri = "file://" + EncodeUriPath(NormalPath(p));
    lines += QByteArray(uri.data(), static_cast<qsizetype>(uri.size()));
  }
  return lines;
}

// The caller gets an object without a parent and must hand it on; the clipboard and QDrag both
// take ownership in setMimeData.
QMimeData* FileListData(const std::vector<AnsiString>& Paths, bool Cut) {
  auto* data = new QMimeData;
  QByteArray uris = UriLines(Paths, "\r\n");
  // UriLines only puts separators between entries, while text/uri-list ends its last line as well.
  uris += "\r\n";
  data->setData(kUriList, uris);
  data->setData(kCopiedFiles, QByteArray(Cut ? "cut\n" : "copy\n") + UriLines(Paths, "\n"));
  return data;
}

std::vector<AnsiString> PathsOfUris(const QByteArray& Text) {
  std::vector<AnsiString> result;
  // Splitting at "\n" and trimming reads both lists, as the "\r" of a CRLF ending goes with the
  // trim. The "cut" or "copy" line falls out below because it is no file URI.
  for (QByteArray line : Text.split('\n')) {
    line = line.trimmed();
    if (!line.startsWith("file://")) continue;
    QByteArray rest = line.mid(7);
    // "file://host/path": only local files have meaning here.
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0) continue;
    rest = rest.mid(slash);
    result.push_back(DecodeUriPath(AnsiString(rest.constData(), static_cast<std::size_t>(rest.size()))));
  }
  return result;
}

}  // namespace

void SetClipboardFiles(const std::vector<AnsiString>& Paths, bool Cut) {
  QGuiApplication::clipboard()->setMimeData(FileListData(Paths, Cut));
}

std::vector<AnsiString> ClipboardFiles(bool& Cut) {
  Cut = false;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr) return {};
  // The copied-files list comes first since only it carries the cut mark; with a plain URI list
  // Cut stays false.
  if (data->hasFormat(kCopiedFiles)) {
    const QByteArray text = data->data(kCopiedFiles);
    Cut = text.startsWith("cut\n") || text == "cut";
    return PathsOfUris(text);
  }
  return data->hasFormat(kUriList) ? PathsOfUris(data->data(kUriList)) : std::vector<AnsiString>{};
}

bool ClipboardHasFiles() {
  bool cut = false;
  return !ClipboardFiles(cut).empty();
}

void DragFiles(const std::vector<AnsiString>& Paths) {
  if (Paths.empty()) return;
  auto* drag = new QDrag(QGuiApplication::instance());
  drag->setMimeData(FileListData(Paths, false));
  // Copy is the default action. exec returns only when the drag has ended, so the object is
  // released after it.
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
  drag->deleteLater();
}

}  // namespace Shell
