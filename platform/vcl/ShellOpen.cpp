#include "platform/vcl/ShellOpen.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

bool ShellOpen(const WideString& Target) {
  if (Target.empty()) return false;
  const QString text = QString::fromUtf16(Target.data(), static_cast<qsizetype>(Target.size()));
  // "x:..." of one letter is a drive path of a link stored elsewhere, not
  // a scheme.
  const QUrl asUrl(text, QUrl::StrictMode);
  const bool address = asUrl.isValid() && asUrl.scheme().size() > 1 && !asUrl.isLocalFile();
  return QDesktopServices::openUrl(address ? asUrl : QUrl::fromLocalFile(text));
}
