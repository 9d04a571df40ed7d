/*
 * Turns a note into one length-prefixed message and delivers it over a socket. BuildStickyMessage
 * assembles the body from the form line and the optional lines, then measures it for the prefix.
 * SendStickyNote builds first, connects second, writes once and closes. The sender and the trial
 * connection share Connect, which turns socket exceptions into a result, so each caller decides
 * what to report.
 */
#include "sections/notes/Stickies.h"

#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/rtl/FontStyles.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"

namespace {

// A colour's red, green and blue, low byte first as a colour value holds them.
AnsiString ColorFields(Cardinal Rgb) {
  return Format("%d|%d|%d", static_cast<Integer>(Rgb & 0xFF), static_cast<Integer>((Rgb >> 8) & 0xFF),
                static_cast<Integer>((Rgb >> 16) & 0xFF));
}

// Both branches end the font part with "|", so the three background fields can be appended
// directly. A null Font and a Color of -1 are independent of each other.
AnsiString FormLine(Integer Color, const TFont* Font) {
  AnsiString line;
  if (Font != nullptr) {
    const TFontStyles style = Font->Style();
    // A font colour can be a system colour index, so it is resolved to real red, green and blue
    // before being split.
    const Cardinal rgb = static_cast<Cardinal>(ColorToRGB(Font->Color()));
    line = Format("FORM=%d|0|0|0|%d|%d|%d|%d|0|0|0|0|0|%s|%d|%d|%d|", Font->Height(),
                  style.Contains(fsBold) ? 700 : 400, style.Contains(fsItalic) ? 1 : 0,
                  style.Contains(fsUnderline) ? 1 : 0, style.Contains(fsStrikeOut) ? 1 : 0,
                  WideToAnsi(Font->Name()), static_cast<Integer>(rgb & 0xFF),
                  static_cast<Integer>((rgb >> 8) & 0xFF), static_cast<Integer>((rgb >> 16) & 0xFF));
  } else {
    line = Format("FORM=%d|0|0|0|%d|%d|%d|%d|0|0|0|0|0|%s|%d|%d|%d|", -13, 400, 0, 0, 0,
                  AnsiString("Comic Sans MS"), 0, 0, 0);
  }
  // Only -1 picks the default. Any other value is split as it stands, low byte first: 0x0000FF
  // gives "255|0|0".
  line += Color == -1 ? AnsiString("255|255|180") : ColorFields(static_cast<Cardinal>(Color));
  return line;
}

}  // namespace

AnsiString BuildStickyMessage(const AnsiString& Text, Integer Color, Integer Width, bool OSS, const TFont* Font,
                              bool Rtf) {
  AnsiString body = "#sticky ";
  body += FormLine(Color, Font) + "\n";
  if (Width != 0) body += "W=" + IntToStr(Width) + "\n";
  if (OSS) body += "O=O_SS\n";
  // Line feeds separate the fields of the body, so a CR LF left in the text would put one inside
  // the field.
  body += (Rtf ? "RTF=" : "TEXT=") + StringReplace(Text, "\r\n", "^M", rfReplaceAll) + "\n";
  // Counts the body with its last line feed but not the prefix, so it must be taken after the last
  // line is added.
  const std::size_t length = body.size();
  if (length > static_cast<std::size_t>(MaxStickyMessageLength))
    throw Exception(Format("SendSticky: The note is too long to send (%d bytes, at most %d).",
                           static_cast<Int64>(length), MaxStickyMessageLength));
  AnsiString prefix;
  if (length <= 254) {
    prefix.push_back(static_cast<char>(length));
  } else {
    // 255 marks the long form, so a body of exactly 255 bytes needs it too. For example, 300 bytes
    // (0x012C) are announced as FF 2C 01, while 254 is the single byte FE.
    prefix.push_back(static_cast<char>(255));
    prefix.push_back(static_cast<char>(length & 0xFF));
    prefix.push_back(static_cast<char>((length >> 8) & 0xFF));
  }
  return prefix + body;
}

namespace {

// Opens Socket on Host and Port; the result names the step that failed.
TStickyConnectResult Connect(TIdIOHandlerSocket& Socket, const AnsiString& Host, Word Port) {
  Socket.Host = Host;
  Socket.Port = Port;
  try {
    Socket.Open();
  } catch (const EIdHostNotFound&) {
    // Handlers are tried in order, so the specific exception has to stay ahead of the general one.
    return scrUnknownHost;
  } catch (const EIdException&) {
    return scrNotConnected;
  }
  return scrConnected;
}

}  // namespace

void SendStickyNote(const AnsiString& Text, const AnsiString& Host, Integer Color, Integer Width, bool OSS,
                    const TFont* Font, bool Rtf, Word Port) {
  // Built first: a note that cannot be announced is refused before any
  // connection is made.
  const AnsiString message = BuildStickyMessage(Text, Color, Width, OSS, Font, Rtf);
  TIdIOHandlerSocket socket;
  switch (Connect(socket, Host, Port)) {
    case scrUnknownHost:
      throw Exception("SendSticky: Unknown host \"" + Host + "\".");
    case scrNotConnected:
      throw Exception("SendSticky: Error on socket connection. \r\nMake sure that Stickies is running on \"" + Host +
                      "\".");
    case scrConnected:
      break;
  }
  try {
    socket.Write(message);
  } catch (const EIdException& e) {
    // The connection is closed before the socket error goes on as an Exception with the same
    // "SendSticky: " start as the others.
    socket.Close();
    throw Exception(AnsiString("SendSticky: ") + e.what());
  }
  socket.Close();
}

TStickyConnectResult TryStickyConnection(const AnsiString& Host, Word Port) {
  TIdIOHandlerSocket socket;
  const TStickyConnectResult result = Connect(socket, Host, Port);
  // Runs after a failed attempt as well as after a successful one.
  socket.Close();
  return result;
}
