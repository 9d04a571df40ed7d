// Header and body codings of the MIME layer, shared by its units. Internal
// to platform/mime (the feed reader reads its RFC 822 dates with
// ParseMailDate); GMime stays in the sources.
#pragma once

#include "platform/rtl/Types.h"

class TIdEMailAddressList;

namespace vxmime {

// Initialises GMime once for the process; safe from any thread.
void EnsureGMime();

// RFC 2047 encoded words decoded (B and Q, any charset the converters know);
// a word in a charset nobody knows stays as it is. Bytes outside encoded
// words are UTF-8 when they are valid UTF-8, else ISO-8859-1.
WideString DecodeHeaderText(const AnsiString& Raw);

// Fills List from an address header's text (raw header bytes or UTF-8).
void ParseAddressList(const AnsiString& Raw, TIdEMailAddressList& List);

// A mail date ("Tue, 1 Jul 2003 10:52:37 +0200" and the forms around it) in
// local time; 0 when it cannot be read.
TDateTime ParseMailDate(const AnsiString& Raw);
// A local time in RFC 5322 form with English names and the local offset.
AnsiString FormatMailDate(TDateTime Local);

struct TContentTypeInfo {
  AnsiString MediaType;  // "type/subtype" in lower case; empty when unreadable
  AnsiString Params;     // "; name=value" for each other parameter but name
  AnsiString CharSet;
  AnsiString Boundary;
  AnsiString Name;       // a file part's name, decoded to UTF-8
  AnsiString Text() const { return MediaType + Params; }
};
TContentTypeInfo ParseContentType(const AnsiString& Raw);

// A parameter "; name=value" for a header: quoted when needed, and in the
// RFC 2231 form (name*=UTF-8''...) when the value is not ASCII.
AnsiString FormatParameter(const AnsiString& Name, const WideString& Value);

// Transfer encodings, lines joined by CR LF, no line end after the last.
AnsiString EncodeBase64Lines(const AnsiString& Bytes);
AnsiString EncodeQuotedPrintableLines(const AnsiString& Text);

// Text as encoded words, each at most 75 characters, never splitting a
// character, joined by CR LF and a blank (a folded header value).
AnsiString EncodeHeaderWords(const WideString& Text, AnsiChar Encoding, const AnsiString& CharSet);

// True when every byte is 7-bit ASCII.
bool IsAscii(const AnsiString& Bytes);
bool IsAscii(const WideString& Text);

}  // namespace vxmime

namespace vxmime {
// A display name as it stands before an address: as it is when it is made of
// words of letters, digits and the characters allowed in atoms, else quoted.
WideString QuotePhrase(const WideString& Name);
}  // namespace vxmime
