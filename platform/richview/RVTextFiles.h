// Documents to and from files of other forms: the automatic loader, which
// tells the native form, RTF and text apart by their first bytes, and the
// text exports (8-bit text in the system code page, or UTF-16 little-endian
// with a byte-order mark; lines of 80 characters).
#pragma once

#include "platform/richview/RVDocument.h"

// How text that is neither the native form nor RTF is taken: 8-bit text in
// the system code page, or UTF-8 where the bytes are valid UTF-8 (else 8-bit).
enum TRVAutoTextMode : Byte { rvatSystemCodePage, rvatDetectUtf8 };

enum TRVLoadedKind : Byte { rvlkNative, rvlkRtf, rvlkText, rvlkUnicodeText, rvlkUtf8Text };

// Empties the document and loads Bytes: the native form by its magic; "{\rtf"
// with more than 5 bytes as RTF; otherwise text, one paragraph per line (text
// style StyleNo, paragraph style ParaNo): all bytes 0 give an empty text,
// UTF-16 little-endian when the length is even and the first two bytes are
// FF FE or FE FF or a 0 byte stands among bytes 3 to 500, else 8-bit text.
// Raises ERichViewError for a damaged native form or RTF (the document is
// then empty). Returns what the bytes were taken as.
TRVLoadedKind RVLoadAuto(TRVDocument& Document, const AnsiString& Bytes, TRVAutoTextMode Mode = rvatSystemCodePage,
                         Integer StyleNo = 0, Integer ParaNo = 0);

// Whether Bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values beyond U+10FFFF).
bool RVIsValidUtf8(const AnsiString& Bytes);

// The document's text as a file: 8-bit text in the system code page, or
// UTF-16 little-endian after the byte-order mark FF FE; lines wrapped at 80.
AnsiString RVTextFileBytes(const TRVDocument& Document, bool Unicode);
