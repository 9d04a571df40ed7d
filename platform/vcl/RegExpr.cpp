/*
 * Compiles and runs a pattern once per call through Qt's regular expression engine.
 */
#include "platform/vcl/RegExpr.h"

#include <QRegularExpression>

#include "platform/vcl/Private.h"

Integer FindRegExpr(const WideString& Expression, const WideString& Text, WideString& Error) {
  const QRegularExpression expression(vcl::ToQString(Expression), QRegularExpression::CaseInsensitiveOption);
  if (!expression.isValid()) {
    Error = vcl::FromQString(expression.errorString());
    return -1;
  }
  // Comes after the syntax check, so a bad expression yields -1 even for empty text.
  if (Text.empty()) return 0;
  const QRegularExpressionMatch match = expression.match(vcl::ToQString(Text));
  return match.hasMatch() ? static_cast<Integer>(match.capturedStart()) + 1 : 0;
}
