/*
 * Sorts raw bytes into native form, RTF, UTF-16, UTF-8 or 8-bit text and loads them into a
 * document, and turns a document's text back into file bytes. The loader runs its tests from the
 * most specific to the least, and the first match decides, so their order matters. The helpers
 * only inspect or convert bytes; the document is changed by the loader alone.
 */
#include "platform/richview/RVTextFiles.h"

#include <algorithm>

#include "platform/richview/RVFStream.h"
#include "platform/richview/RVRtf.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

// Named, not anonymous: the test build joins the pack's files into one unit.
namespace rvtextfiles {

bool LooksUtf16(const AnsiString& Bytes) {
  if (Bytes.size() % 2 != 0 || Bytes.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(Bytes[0]), b1 = static_cast<unsigned char>(Bytes[1]);
  if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) return true;
  // Bytes 3 to 500, counted from 1.
  const size_t end = std::min<size_t>(Bytes.size(), 500);
  for (size_t i = 2; i < end; ++i)
    if (Bytes[i] == '\0') return true;
  return false;
}

// Needs at least two bytes, as the first two are read unchecked; LooksUtf16 ensures this for the
// loader. Without a mark the text is taken as little-endian.
WideString Utf16Text(const AnsiString& Bytes) {
  size_t start = 0;
  bool bigEndian = false;
  const auto b0 = static_cast<unsigned char>(Bytes[0]), b1 = static_cast<unsigned char>(Bytes[1]);
  if (b0 == 0xFF && b1 == 0xFE) start = 2;
  if (b0 == 0xFE && b1 == 0xFF) start = 2, bigEndian = true;
  WideString text;
  text.reserve((Bytes.size() - start) / 2);
  for (size_t i = start; i + 1 < Bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(Bytes[i]), hi = static_cast<unsigned char>(Bytes[i + 1]);
    // Here lo and hi mean first and second byte: 41 00 little-endian and 00 41 big-endian both
    // give U+0041.
    text += bigEndian ? static_cast<char16_t>(lo << 8 | hi) : static_cast<char16_t>(hi << 8 | lo);
  }
  return text;
}

}  // namespace rvtextfiles

using namespace rvtextfiles;

bool RVIsValidUtf8(const AnsiString& Bytes) {
  size_t i = 0;
  const size_t n = Bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(Bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned cp;
    // C0 and C1 could only start overlong forms, so two-byte sequences need no range check below.
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(Bytes[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = cp << 6 | (t & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

TRVLoadedKind RVLoadAuto(TRVDocument& Document, const AnsiString& Bytes, TRVAutoTextMode Mode, Integer StyleNo,
                         Integer ParaNo) {
  Document.Clear();
  {
    TMemoryStream s;
    if (!Bytes.empty()) s.Write(Bytes.data(), static_cast<Integer>(Bytes.size()));
    s.SetPosition(0);
    if (IsRVFStream(s)) {
      LoadRVFFromStream(Document, s);
      return rvlkNative;
    }
  }
  if (Bytes.size() > 5 && Bytes.compare(0, 5, "{\\rtf") == 0) {
    TRtfDocumentReader().Read(Document, Bytes);
    return rvlkRtf;
  }
  // Also true for empty input. It must precede the UTF-16 test, which would take four zero bytes
  // for two NUL characters.
  if (std::all_of(Bytes.begin(), Bytes.end(), [](char c) { return c == '\0'; })) return rvlkText;
  if (LooksUtf16(Bytes)) {
    Document.LoadTextW(Utf16Text(Bytes), StyleNo, ParaNo);
    return rvlkUnicodeText;
  }
  // Plain ASCII passes too, so in this mode it is reported as rvlkUtf8Text.
  if (Mode == rvatDetectUtf8 && RVIsValidUtf8(Bytes)) {
    Document.LoadTextW(UTF8Decode(Bytes), StyleNo, ParaNo);
    return rvlkUtf8Text;
  }
  Document.LoadTextA(Bytes, StyleNo, ParaNo);
  return rvlkText;
}

AnsiString RVTextFileBytes(const TRVDocument& Document, bool Unicode) {
  if (!Unicode) return Document.SaveTextA(80);
  const WideString text = Document.SaveTextW(80);
  AnsiString out = "\xFF\xFE";
  out.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    // Low byte first whatever the machine's byte order: U+20AC becomes AC 20.
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}
