/*
 * Translates the class library's edit mask into a QLineEdit input mask and puts it on the inner
 * widget. The mask is kept in FEditMask and applied both when it is set and when the window is
 * created, so it may be set before there is a window.
 */
#include "platform/vcl/Mask.h"

#include <QLineEdit>

#include "platform/vcl/Private.h"

// Maps the mask character by character and appends the blank. For example "!90/00;1;_" gives
// "09/99;_": "!" is dropped, the two digit codes trade places and "/" passes as a literal.
AnsiString PlatformInputMask(const AnsiString& EditMask) {
  if (EditMask.empty()) return {};
  AnsiString body = EditMask;
  char blank = '_';
  // ";1;_": keep literals (ignored: the text always keeps them here) and the blank.
  const std::size_t semi = EditMask.find(';');
  if (semi != AnsiString::npos) {
    body = EditMask.substr(0, semi);
    const std::size_t second = EditMask.find(';', semi + 1);
    if (second != AnsiString::npos && second + 1 < EditMask.size()) blank = EditMask[second + 1];
  }
  AnsiString out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    switch (c) {
      case '0': out += '9'; break;  // required digit
      case '9': out += '0'; break;  // optional digit
      case '#': out += '#'; break;
      case 'L': out += 'A'; break;  // required letter
      case 'l': out += 'a'; break;
      case 'A': out += 'N'; break;  // required letter or digit
      case 'a': out += 'n'; break;
      case 'C': out += 'X'; break;  // required character
      case 'c': out += 'x'; break;
      case '>': case '<': out += c; break;
      case '!': break;
      case '\\':
        // The escaped character is copied with its backslash and stepped over, so it is not
        // translated; a lone backslash at the end is dropped.
        if (i + 1 < body.size()) {
          out += '\\';
          out += body[++i];
        }
        break;
      default:
        // Literals that the platform reads as mask letters are escaped.
        if (std::string("AaNnXx9D0dHhBb#").find(c) != std::string::npos) out += '\\';
        out += c;
        break;
    }
  }
  out += ';';
  out += blank == ' ' ? ' ' : blank;
  return out;
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
TCustomMaskEdit::~TCustomMaskEdit() { Destroying(); }

void TCustomMaskEdit::CreateWindowHandle(const TCreateParams& Params) {
  // The base call comes first because it makes the inner widget that ApplyMask looks for.
  TCustomEdit::CreateWindowHandle(Params);
  ApplyMask();
}

void TCustomMaskEdit::SetEditMask(const AnsiString& Value) {
  FEditMask = Value;
  ApplyMask();
}

void TCustomMaskEdit::ApplyMask() {
  if (WindowImpl() == nullptr) return;
  if (auto* w = qobject_cast<QLineEdit*>(WindowImpl()->Inner.data()))
    w->setInputMask(QString::fromStdString(PlatformInputMask(FEditMask)));
}

WideString TCustomMaskEdit::EditText() const {
  if (WindowImpl() != nullptr)
    if (auto* w = qobject_cast<QLineEdit*>(WindowImpl()->Inner.data())) return vcl::FromQString(w->displayText());
  return Text();
}
