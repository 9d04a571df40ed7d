// Notes for the outside sticky-notes program: the "#sticky " message it
// reads on its TCP port, and the sender that delivers one over a fresh
// connection without reading anything back.
#pragma once

#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

class TFont;

// The port the sticky-notes program listens on.
inline constexpr Word StickiesPort = 52673;
// The longest message body the 16-bit length prefix can announce.
inline constexpr Integer MaxStickyMessageLength = 65535;

// The message: the length prefix (one byte up to 254, else 255 and the
// length low byte first), "#sticky ", the form line with the font (or the
// defaults when Font is nullptr) and the background (Color -1: the default
// yellow), the width line when Width is not 0, the option line when OSS is
// set, and the text line ("RTF=" or "TEXT=") with every CR LF as "^M".
// Raises Exception when the body is longer than MaxStickyMessageLength: a cut
// note would arrive damaged.
AnsiString BuildStickyMessage(const AnsiString& Text, Integer Color, Integer Width, bool OSS, const TFont* Font,
                              bool Rtf);

// Builds the message and sends it to Host on Port in one block. Raises
// Exception with "SendSticky: Unknown host ..." when the name does not
// resolve, "SendSticky: Error on socket connection. ..." when nothing takes
// the connection, and the length error before connecting.
void SendStickyNote(const AnsiString& Text, const AnsiString& Host, Integer Color, Integer Width, bool OSS,
                    const TFont* Font, bool Rtf, Word Port = StickiesPort);

// What a trial connection (the send dialog's "&Test It") came to.
enum TStickyConnectResult { scrConnected, scrUnknownHost, scrNotConnected };
// Opens a connection to Host on Port and closes it again; nothing is sent.
TStickyConnectResult TryStickyConnection(const AnsiString& Host, Word Port);
