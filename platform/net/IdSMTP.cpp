/*
 * Speaks the client side of SMTP one command and one reply at a time: SendCmd writes a line,
 * ReadReply gathers the whole answer, and the steps above them go by its code. Connect comes
 * first, since its Greet fills FCapabilities, which decides both STARTTLS and the login that Send
 * may make. Send checks the addresses and builds the complete text before its first command, so a
 * message it cannot send causes no traffic. That text passes WithCRLF, WithoutBcc and DotStuffed
 * in this order, because the later two find lines by the ends the first one makes.
 */
#include "platform/net/IdSMTP.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>

#include "platform/mime/IdMessage.h"
#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/net/IdSSLIOHandlerSocketOpenSSL.h"
#include "platform/rtl/Strings.h"

namespace {

AnsiString Base64(const AnsiString& Bytes) {
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte, which the resize cuts off
  // again. Five bytes get 4 * ((5 + 2) / 3) + 1 = 9, of which 8 are returned.
  AnsiString out(4 * ((Bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(Bytes.data()), static_cast<int>(Bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool SameTextAscii(const AnsiString& A, const AnsiString& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    char a = A[i], b = B[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

AnsiString LocalHostName() {
  // Zeroed, with the last byte held back from gethostname, so that a name cut short still ends in
  // a NUL.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

// An address as it may stand between angle brackets: no blanks, controls or
// brackets, which would change the command.
bool IsPathAddress(const AnsiString& Address) {
  for (const char c : Address) {
    // Where char is signed, the bytes of a UTF-8 address above 0x7f would be negative and count as
    // controls without the cast.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '<' || c == '>') return false;
  }
  return true;
}

// Every line end (CR LF, a lone LF or a lone CR) becomes CR LF and the text
// ends with one: a lone one would otherwise let a "." line pass unstuffed.
AnsiString WithCRLF(const AnsiString& Text) {
  AnsiString out;
  out.reserve(Text.size() + Text.size() / 32 + 2);
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\r') {
      out += "\r\n";
      // The LF of a CR LF pair is taken together with its CR, so "a\r\nb" keeps one line end while
      // "a\r\rb" gets two.
      if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

// Removes the Bcc header (with its continuation lines) from the header
// block, which ends at the first empty line.
AnsiString WithoutBcc(const AnsiString& Text) {
  AnsiString out;
  out.reserve(Text.size());
  std::size_t p = 0;
  // Lives across lines, so a continuation line shares the fate of the header it belongs to.
  bool skipping = false;
  while (p < Text.size()) {
    std::size_t end = Text.find("\r\n", p);
    end = end == AnsiString::npos ? Text.size() : end + 2;
    const AnsiString line = Text.substr(p, end - p);
    // From the empty line on, the body is copied as it is; a body line beginning with "Bcc:"
    // stays.
    if (line == "\r\n") {
      out += Text.substr(p);
      return out;
    }
    const bool continuation = line[0] == ' ' || line[0] == '\t';
    if (!continuation) {
      const std::size_t colon = line.find(':');
      skipping = colon != AnsiString::npos && SameTextAscii(Trim(line.substr(0, colon)), "Bcc");
    }
    if (!skipping) out += line;
    p = end;
  }
  return out;
}

AnsiString DotStuffed(const AnsiString& Text) {
  AnsiString out;
  out.reserve(Text.size() + 64);
  // True at the start, so a dot that is the very first byte is doubled too: ".a" goes out as
  // "..a", and the receiver takes one dot off.
  bool lineStart = true;
  for (const char c : Text) {
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = c == '\n';
  }
  return out;
}

}  // namespace

TIdSMTP::TIdSMTP() { Port = 25; }

TIdSMTP::~TIdSMTP() = default;

// Joins a multi-line answer: "250-" says that more follows, "250 " or a bare "250" ends it.
// Accepted codes start at 200, so a Code of 0 means that no line has been read yet.
TIdSMTP::TReply TIdSMTP::ReadReply() {
  TIdIOHandlerSocket& io = IO();
  TReply reply;
  for (;;) {
    const AnsiString line = io.ReadLn();
    const bool numbered = line.size() >= 3 && line[0] >= '2' && line[0] <= '5' && line[1] >= '0' && line[1] <= '9' &&
                          line[2] >= '0' && line[2] <= '9' && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    const Integer code = numbered ? (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0') : 0;
    if (!numbered || (reply.Code != 0 && code != reply.Code)) {
      // After a malformed line nobody can tell where the next answer begins, so the connection is
      // given up.
      CloseConnection();
      throw EIdProtocolError(Where() + " sent an answer that is not SMTP: " + line.substr(0, 200));
    }
    reply.Code = code;
    if (!reply.Text.empty()) reply.Text += "\r\n";
    reply.Text += line;
    if (line.size() == 3 || line[3] == ' ') return reply;
  }
}

// Returns whatever code the server gives; judging it is the caller's part. Command goes out as it
// stands, so text from outside has to be checked for line breaks before it gets here.
TIdSMTP::TReply TIdSMTP::SendCmd(const AnsiString& Command) {
  IO().WriteLn(Command);
  return ReadReply();
}

void TIdSMTP::Refused(const TReply& Reply, bool Reset) {
  if (Reset && Connected()) {
    // RSET leaves the connection usable for another Send. If it fails too, that error is dropped,
    // so the caller still sees the refusal that came first.
    try {
      SendCmd("RSET");
    } catch (const EIdException&) {
    }
  }
  throw EIdReplyError(Reply.Text, Reply.Code);
}

// For "AUTH PLAIN LOGIN" and the name "AUTH", Rest becomes "PLAIN LOGIN"; for a bare "STARTTLS" it
// becomes empty. The first matching line wins.
bool TIdSMTP::HasCapability(const AnsiString& Name, AnsiString* Rest) const {
  for (Integer i = 0; i < FCapabilities.Count(); ++i) {
    const AnsiString& line = FCapabilities.Get(i);
    // "AUTH PLAIN LOGIN"; some servers still write "AUTH=PLAIN LOGIN".
    const std::size_t end = line.find_first_of(" =");
    if (SameTextAscii(line.substr(0, end), Name)) {
      if (Rest != nullptr) *Rest = end == AnsiString::npos ? AnsiString() : line.substr(end + 1);
      return true;
    }
  }
  return false;
}

void TIdSMTP::Greet() {
  // Cleared before the command, so that neither a fallback to HELO nor the second greeting under
  // TLS keeps extensions from an earlier answer.
  FCapabilities.Clear();
  const AnsiString name = HeloName.empty() ? LocalHostName() : HeloName;
  TReply reply = SendCmd("EHLO " + name);
  if (reply.Code == 250) {
    // "250-host greets", "250-STARTTLS", ...: every line after the first
    // names an extension.
    std::size_t p = reply.Text.find("\r\n");
    while (p != AnsiString::npos) {
      p += 2;
      const std::size_t end = reply.Text.find("\r\n", p);
      const AnsiString line = reply.Text.substr(p, end == AnsiString::npos ? AnsiString::npos : end - p);
      if (line.size() > 4) FCapabilities.Add(Trim(line.substr(4)));
      p = end;
    }
    return;
  }
  reply = SendCmd("HELO " + name);
  if (reply.Code != 250) {
    CloseConnection();
    throw EIdReplyError(reply.Text, reply.Code);
  }
}

void TIdSMTP::Connect() {
  const AnsiString breaks("\r\n", 2);
  CheckArgument(HeloName, breaks, "greeting name");
  // NUL separates the fields of AUTH PLAIN, so neither name nor password may hold one. The length
  // 3 is needed, as the literal would otherwise end at its NUL.
  CheckArgument(Username, AnsiString("\r\n\0", 3), "user name");
  CheckArgument(Password, AnsiString(1, '\0'), "password");
  FAuthenticated = false;
  TIdTCPClient::Connect();
  try {
    const TReply greeting = ReadReply();
    if (greeting.Code != 220) {
      CloseConnection();
      throw EIdReplyError(greeting.Text, greeting.Code);
    }
    Greet();
    if (UseTLS == utUseRequireTLS || UseTLS == utUseExplicitTLS) {
      if (!HasCapability("STARTTLS")) {
        if (UseTLS == utUseRequireTLS) throw EIdTLSError(Where() + " does not offer STARTTLS");
        if (AuthType != satNone && !AllowPlainLogin) {
          throw EIdTLSError(Where() +
                            " does not offer STARTTLS; the password is not sent unencrypted (AllowPlainLogin is off)");
        }
        return;
      }
      const TReply reply = SendCmd("STARTTLS");
      // A server that offers STARTTLS and then refuses it fails the connection, even under
      // utUseExplicitTLS.
      if (reply.Code != 220) throw EIdReplyError(reply.Text, reply.Code);
      TLSHandler()->StartTLS();
      Greet();  // what is offered may change under TLS
    }
  } catch (...) {
    Disconnect();
    throw;
  }
}

void TIdSMTP::Authenticate() {
  AnsiString mechanisms;
  if (!HasCapability("AUTH", &mechanisms)) return;  // no login on offer: none is made
  // Compares whole words between blanks, so "PLAIN" is not found inside a longer mechanism name.
  auto offers = [&](const char* name) {
    std::size_t p = 0;
    while (p < mechanisms.size()) {
      const std::size_t end = std::min(mechanisms.find(' ', p), mechanisms.size());
      if (SameTextAscii(mechanisms.substr(p, end - p), name)) return true;
      p = end + 1;
    }
    return false;
  };
  TReply reply;
  if (offers("PLAIN")) {
    // The first field, the identity to act as, is left empty: user "a" with password "b" is sent
    // as the four bytes NUL a NUL b, in Base64 "AGEAYg==".
    reply = SendCmd("AUTH PLAIN " + Base64(AnsiString(1, '\0') + Username + AnsiString(1, '\0') + Password));
  } else if (offers("LOGIN")) {
    reply = SendCmd("AUTH LOGIN");
    if (reply.Code == 334) reply = SendCmd(Base64(Username));
    if (reply.Code == 334) reply = SendCmd(Base64(Password));
  } else {
    throw EIdException(Where() + " offers none of the logins PLAIN and LOGIN (AUTH " + mechanisms + ")");
  }
  if (reply.Code == 334) {
    // A server that wants more than it asked for: give the exchange up.
    try {
      SendCmd("*");
    } catch (const EIdException&) {
    }
  }
  if (reply.Code != 235) throw EIdReplyError(reply.Text, reply.Code);
  FAuthenticated = true;
}

AnsiString TIdSMTP::MessageText(TIdMessage& Message) { return WithoutBcc(WithCRLF(Message.SaveToBytes())); }

void TIdSMTP::Send(TIdMessage& Message) {
  const AnsiString sender = UTF8Encode(Message.From.Address);
  std::vector<AnsiString> recipients;
  // All three lists feed one envelope; blind recipients appear only here, as the text loses its
  // Bcc header. An address listed twice gets two RCPT commands.
  for (const TIdEMailAddressList* list : {&Message.Recipients, &Message.CCList, &Message.BccList}) {
    for (Integer i = 0; i < list->Count(); ++i) {
      const AnsiString address = UTF8Encode(list->Items(i)->Address);
      if (!address.empty()) recipients.push_back(address);
    }
  }
  if (recipients.empty()) throw EIdArgumentError(Where() + ": the message has no recipients");
  for (const AnsiString& address : recipients) {
    if (!IsPathAddress(address)) throw EIdArgumentError(Where() + ": \"" + address.substr(0, 80) + "\" is not an address");
  }
  // An empty sender passes and gives "MAIL FROM:<>", SMTP's null sender.
  if (!IsPathAddress(sender)) throw EIdArgumentError(Where() + ": \"" + sender.substr(0, 80) + "\" is not an address");
  // The stuffed text ends with a line end, so this dot stands alone on its line and closes the
  // message.
  const AnsiString data = DotStuffed(MessageText(Message)) + ".";

  if (AuthType == satDefault && !FAuthenticated) Authenticate();
  TReply reply = SendCmd("MAIL FROM:<" + sender + ">");
  if (reply.Code != 250) Refused(reply, true);
  for (const AnsiString& address : recipients) {
    reply = SendCmd("RCPT TO:<" + address + ">");
    // 251 also accepts the recipient: the server will forward. One refused recipient stops the
    // message for all.
    if (reply.Code != 250 && reply.Code != 251) Refused(reply, true);
  }
  reply = SendCmd("DATA");
  if (reply.Code != 354) Refused(reply, true);
  IO().WriteLn(data);
  reply = ReadReply();
  // The answer to the final dot ends the transaction either way, so there is nothing to reset.
  if (reply.Code != 250) Refused(reply, false);
}

void TIdSMTP::Disconnect() {
  if (Connected()) {
    try {
      SendCmd("QUIT");
    } catch (const EIdException&) {
    }
  }
  CloseConnection();
}
