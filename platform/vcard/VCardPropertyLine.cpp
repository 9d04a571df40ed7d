/*
 * Builds one vCard 2.1 property as text. The components are escaped and joined first, and the
 * joined value then decides between a plain ASCII line and folded QUOTED-PRINTABLE in UTF-8.
 */
#include "platform/vcard/VCardPropertyLine.h"

#include "platform/rtl/Strings.h"

namespace {

constexpr std::size_t MaxQuotedPrintableLine = 76;

bool NeedsQuotedPrintable(const WideString& Value) {
  for (const char16_t c : Value)
    if ((c < 32 && c != u'\t') || c > 126) return true;
  return false;
}

}  // namespace

AnsiString VCardPropertyLine(const AnsiString& Name, const std::vector<AnsiString>& Parameters,
                             const std::vector<WideString>& Components) {
  WideString value;
  for (std::size_t i = 0; i < Components.size(); ++i) {
    if (i > 0) value += u';';
    for (const char16_t c : Components[i]) {
      // Escaping comes before joining, so separators stay bare: "a;b" and "c" give "a\;b;c".
      if (c == u'\\' || c == u';') value += u'\\';
      value += c;
    }
  }
  AnsiString head = Name;
  for (const AnsiString& p : Parameters) head += ";" + p;
  if (!NeedsQuotedPrintable(value)) return head + ":" + WideToAnsi(value);

  head += ";ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:";
  const AnsiString bytes = UTF8Encode(value);
  AnsiString out = head;
  std::size_t lineLength = head.size();
  static const char hex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const bool last = i + 1 == bytes.size();
    AnsiString piece;
    // A blank is encoded only as the value's last byte. An "=" becomes "=3D", since a bare one
    // would start a code.
    if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last)) {
      piece = static_cast<char>(b);
    } else {
      piece = {'=', hex[b >> 4], hex[b & 15]};
    }
    // Room is kept for the soft break's "=" unless this is the value's end.
    const std::size_t room = last ? MaxQuotedPrintableLine : MaxQuotedPrintableLine - 1;
    // A piece is never split. At length 73 a three-character code would reach 76, over the 75
    // allowed, so the break comes first.
    if (lineLength + piece.size() > room) {
      out += "=\r\n";
      lineLength = 0;
    }
    out += piece;
    lineLength += piece.size();
  }
  return out;
}
