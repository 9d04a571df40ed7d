/*
 * Speaks the client side of IMAP4: a command goes out under a fresh tag, and answers are read
 * until the line bearing that tag. Command is the common path: it sends texts and literals,
 * gathers untagged responses through ReadResponse and returns the status, which its callers test
 * for "OK". UIDRetrieveRaw then walks the gathered responses with TTokens. Connect must come
 * first, and a mailbox must be selected before a search or a fetch. An answer that cannot be
 * placed closes the connection, since the dialogue has lost its place.
 */
#include "platform/net/IdIMAP4.h"

#include <cstdio>

#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"

// One server response: its text, line after line, with each literal's
// "{n}" mark left where it stood, and the literals' bytes in order.
struct TIdIMAP4::TResponse {
  AnsiString Line;
  std::vector<AnsiString> Literals;
};

namespace {

// A search result for a large mailbox is one long line.
constexpr std::size_t kResponseLineLimit = 16u << 20;

// Command parts alternate: text, literal, text, ... and end with a text.
// An argument joins the last text as a quoted string where it can be one,
// else it becomes a literal.
void AddAString(std::vector<AnsiString>& Parts, const AnsiString& Value) {
  bool quotable = true;
  for (const char c : Value) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7e || c == '"' || c == '\\') quotable = false;
  }
  // An empty value is quotable too and goes out as "", so an argument never vanishes from the
  // command.
  if (quotable) {
    Parts.back() += "\"" + Value + "\"";
  } else {
    Parts.push_back(Value);
    // The empty text behind the literal keeps the alternation and gives callers a Parts.back() to
    // append to.
    Parts.emplace_back();
  }
}

bool StartsWith(const AnsiString& Text, const char* Prefix) { return Text.rfind(Prefix, 0) == 0; }

// Reads the tokens of a response from a position on: atoms, strings
// (quoted or literal), NIL and parentheses.
class TTokens {
public:
  enum TKind { tkEnd, tkOpen, tkClose, tkAtom, tkString };

  TTokens(const TIdIMAP4::TResponse& Response, std::size_t Start) : FResponse(Response), FPos(Start) {}

  // Returns the kind of the next token and puts its text in Value, which stays empty for
  // parentheses. Short of the end, each call moves FPos forward, so loops over Next come to a
  // stop.
  TKind Next(AnsiString& Value) {
    const AnsiString& s = FResponse.Line;
    while (FPos < s.size() && s[FPos] == ' ') ++FPos;
    Value.clear();
    if (FPos >= s.size()) return tkEnd;
    const char c = s[FPos];
    if (c == '(') {
      ++FPos;
      return tkOpen;
    }
    if (c == ')') {
      ++FPos;
      return tkClose;
    }
    if (c == '"') {
      ++FPos;
      while (FPos < s.size() && s[FPos] != '"') {
        // The backslash is dropped and the byte after it taken as it stands, so an escaped quote
        // does not end the string.
        if (s[FPos] == '\\' && FPos + 1 < s.size()) ++FPos;
        Value += s[FPos++];
      }
      ++FPos;
      return tkString;
    }
    if (c == '{') {
      const std::size_t close = s.find('}', FPos);
      FPos = close == AnsiString::npos ? s.size() : close + 1;
      // Marks and literals are paired by order alone, so Start must not lie behind a mark; a mark
      // without its literal ends the reading.
      if (FLiteral >= FResponse.Literals.size()) return tkEnd;
      Value = FResponse.Literals[FLiteral++];
      return tkString;
    }
    // An atom; a section in brackets ("BODY[HEADER.FIELDS (FROM)]") belongs
    // to it, blanks and parentheses too.
    int depth = 0;
    while (FPos < s.size()) {
      const char a = s[FPos];
      if (depth == 0 && (a == ' ' || a == '(' || a == ')' || a == '{' || a == '"')) break;
      if (a == '[') ++depth;
      if (a == ']' && depth > 0) --depth;
      Value += a;
      ++FPos;
    }
    return tkAtom;
  }

  // Passes over one value, a parenthesised list with everything inside it.
  void Skip(TKind Kind) {
    // An atom or a string was consumed by the Next call that gave Kind; only an open parenthesis
    // leaves something to pass over.
    if (Kind != tkOpen) return;
    AnsiString ignored;
    for (int depth = 1; depth > 0;) {
      const TKind k = Next(ignored);
      if (k == tkEnd) return;
      if (k == tkOpen) ++depth;
      if (k == tkClose) --depth;
    }
  }

private:
  const TIdIMAP4::TResponse& FResponse;
  std::size_t FPos;
  std::size_t FLiteral = 0;
};

}  // namespace

TIdIMAP4::TIdIMAP4() { Port = 143; }

TIdIMAP4::~TIdIMAP4() = default;

AnsiString TIdIMAP4::NextTag() {
  char tag[16];
  // Runs from A0001 to A9999, then A0000. Reuse does no harm, as a command waits for its status
  // before the next one is sent.
  std::snprintf(tag, sizeof tag, "A%04d", static_cast<int>(++FTagCounter % 10000));
  return tag;
}

void TIdIMAP4::Refused(const AnsiString& Reply) {
  CloseConnection();
  throw EIdReplyError(Reply, 0);
}

void TIdIMAP4::Unreadable(const AnsiString& What) {
  CloseConnection();
  throw EIdProtocolError(Where() + " sent an answer that is not IMAP4: " + What.substr(0, 200));
}

TIdIMAP4::TResponse TIdIMAP4::ReadResponse() {
  TIdIOHandlerSocket& io = IO();
  TResponse response;
  for (;;) {
    const AnsiString line = io.ReadLn(kResponseLineLimit);
    response.Line += line;
    // ReadLn bounds a single line; this bounds the sum of the lines that literals join. The
    // literals' own bytes are not counted.
    if (response.Line.size() > kResponseLineLimit) Unreadable("a response longer than 16 MiB");
    // A literal: "{n}" ends the line, n bytes follow, then the line goes on.
    if (line.empty() || line.back() != '}') return response;
    const std::size_t open = line.rfind('{');
    // At least one digit must stand between the braces; a line ending in "{}" is plain text and
    // ends the response.
    if (open == AnsiString::npos || open + 2 > line.size() - 1) return response;
    Int64 count = 0;
    for (std::size_t i = open + 1; i + 1 < line.size(); ++i) {
      const char c = line[i];
      if (c < '0' || c > '9') return response;
      count = count * 10 + (c - '0');
      // Tested after each digit, so count cannot overflow however long the number is.
      if (count > 0x7fffffff) Unreadable(line);
    }
    response.Literals.push_back(io.ReadBytes(static_cast<std::size_t>(count)));
  }
}

AnsiString TIdIMAP4::Command(const std::vector<AnsiString>& Parts, std::vector<TResponse>* Untagged) {
  TIdIOHandlerSocket& io = IO();
  FTag = NextTag();
  const AnsiString tagged = FTag + " ";
  // Reads up to the tagged status (answered without the tag) or, when
  // asked, up to a continuation request (answered as false).
  auto readTagged = [&](bool untilContinuation, AnsiString& status) -> bool {
    for (;;) {
      TResponse response = ReadResponse();
      if (StartsWith(response.Line, "* ")) {
        // Untagged responses may come in any number before the status; with no list to hold them
        // they are dropped.
        if (Untagged != nullptr) Untagged->push_back(std::move(response));
        continue;
      }
      if (StartsWith(response.Line, "+")) {
        if (untilContinuation) return false;
        Unreadable(response.Line);
      }
      if (StartsWith(response.Line, tagged.c_str())) {
        status = response.Line.substr(tagged.size());
        return true;
      }
      Unreadable(response.Line);
    }
  };
  // Parts alternate: text, literal, text, ...; a literal is announced and
  // sent once the server has said to go on.
  AnsiString status;
  AnsiString pending = tagged;
  for (std::size_t i = 0; i < Parts.size(); ++i) {
    if (i % 2 == 0) {
      pending += Parts[i];
      continue;
    }
    // With the user bob and the password a"b, this sends A0001 LOGIN "bob" {3}, and the three
    // bytes follow only after the server's "+".
    io.WriteLn(pending + "{" + std::to_string(Parts[i].size()) + "}");
    if (readTagged(true, status)) return status;  // refused before the literal
    // The literal starts the next send and the text part after it is appended directly: a line
    // break between them would end the command early.
    pending = Parts[i];
  }
  io.WriteLn(pending);
  readTagged(false, status);
  return status;
}

AnsiString TIdIMAP4::Command(const AnsiString& Text, std::vector<TResponse>* Untagged) {
  return Command(std::vector<AnsiString>{Text}, Untagged);
}

void TIdIMAP4::Connect(bool AutoLogin) {
  if (UseTLS == utUseRequireTLS || UseTLS == utUseExplicitTLS) {
    throw EIdArgumentError(Where() + ": IMAP4 connects with TLS from the first byte or without it");
  }
  const AnsiString nul(1, '\0');
  // Tested before the connection is opened: a NUL byte cannot be sent even in a literal.
  CheckArgument(Username, nul, "user name");
  CheckArgument(Password, nul, "password");
  TIdTCPClient::Connect();
  try {
    const TResponse greeting = ReadResponse();
    // The server already counts the session as logged in, and LOGIN is not valid in that state.
    if (StartsWith(greeting.Line, "* PREAUTH")) return;
    if (!StartsWith(greeting.Line, "* OK")) {
      // A greeting of "* BYE busy" is reported as "BYE busy".
      Refused(StartsWith(greeting.Line, "* ") ? greeting.Line.substr(2) : greeting.Line);
    }
    if (AutoLogin) Login();
  } catch (...) {
    CloseConnection();
    throw;
  }
}

void TIdIMAP4::Login() {
  std::vector<AnsiString> parts{"LOGIN "};
  AddAString(parts, Username);
  // After a quoted name this extends the same text; after a literal it fills the empty text behind
  // it. Either way one blank separates name and password.
  parts.back() += " ";
  AddAString(parts, Password);
  const AnsiString reply = Command(parts, nullptr);
  if (!StartsWith(reply, "OK")) Refused(reply);
}

bool TIdIMAP4::SelectMailBox(const AnsiString& Name) {
  CheckArgument(Name, AnsiString(1, '\0'), "mailbox name");
  std::vector<AnsiString> parts{"SELECT "};
  AddAString(parts, Name);
  // A refusal answers false and leaves the connection open, unlike a refused login.
  return StartsWith(Command(parts, nullptr), "OK");
}

AnsiString TIdIMAP4::SearchDate(TDateTime Date) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  Word year = 0, month = 0, day = 0;
  DecodeDate(Date, year, month, day);
  // kMonths is indexed with month - 1, so a month outside 1 to 12 must not get through; such a
  // date becomes 1-Jan-0001.
  if (month < 1 || month > 12) {
    year = 1;
    month = 1;
    day = 1;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%d-%s-%04d", static_cast<int>(day), kMonths[month - 1], static_cast<int>(year));
  return text;
}

bool TIdIMAP4::UIDSearchSince(TDateTime Since, std::vector<AnsiString>& UIDs) {
  UIDs.clear();
  std::vector<TResponse> untagged;
  if (!StartsWith(Command("UID SEARCH SINCE " + SearchDate(Since), &untagged), "OK")) return false;
  for (const TResponse& response : untagged) {
    if (!StartsWith(response.Line, "* SEARCH")) continue;
    const AnsiString& s = response.Line;
    // 8 is the length of "* SEARCH". From "* SEARCH 2 84" the loop takes "2" and "84"; a bare "*
    // SEARCH" adds nothing, and several such lines add up.
    std::size_t p = 8;
    while (p < s.size()) {
      while (p < s.size() && s[p] == ' ') ++p;
      std::size_t end = p;
      while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
      if (end == p) break;  // a modifier such as "(MODSEQ n)" ends the list
      UIDs.push_back(s.substr(p, end - p));
      p = end;
    }
  }
  return true;
}

bool TIdIMAP4::UIDRetrieveRaw(const AnsiString& UID, TStream& Dest) {
  // UID is pasted into the command text without quoting, so only digits may pass.
  if (UID.empty() || UID.find_first_not_of("0123456789") != AnsiString::npos) {
    throw EIdArgumentError(Where() + ": \"" + UID.substr(0, 40) + "\" is not a UID");
  }
  std::vector<TResponse> untagged;
  if (!StartsWith(Command("UID FETCH " + UID + " (BODY.PEEK[])", &untagged), "OK")) return false;
  for (const TResponse& response : untagged) {
    // "* 12 FETCH (UID 5 BODY[] {40}" ... ")"
    const std::size_t fetch = response.Line.find(" FETCH (");
    if (fetch == AnsiString::npos) continue;
    // 7 leads from the blank before FETCH to the parenthesis, which the first Next must return as
    // tkOpen.
    TTokens tokens(response, fetch + 7);
    AnsiString value;
    if (tokens.Next(value) != TTokens::tkOpen) continue;
    AnsiString uid;
    AnsiString body;
    bool hasBody = false;
    // Reads pairs of name and value up to the closing parenthesis. The server chooses their order,
    // so UID and body are only judged after the loop.
    for (;;) {
      AnsiString name;
      const TTokens::TKind nameKind = tokens.Next(name);
      if (nameKind != TTokens::tkAtom) break;
      const TTokens::TKind kind = tokens.Next(value);
      if (name == "UID" && kind == TTokens::tkAtom) {
        uid = value;
      } else if (StartsWith(name, "BODY[") && name.back() == ']') {
        // NIL arrives as an atom and does not count as a body, whereas an empty string does and
        // yields a message of no bytes.
        if (kind == TTokens::tkString) {
          body = value;
          hasBody = true;
        }
      } else {
        tokens.Skip(kind);
      }
    }
    // A server may mix in FETCH responses about other messages or mere flag changes, so both the
    // UID and a body are required.
    if (uid == UID && hasBody) {
      Dest.WriteBuffer(body.data(), static_cast<Int64>(body.size()));
      return true;
    }
  }
  return false;
}

void TIdIMAP4::Disconnect() {
  if (Connected()) {
    try {
      // LOGOUT is a courtesy: if the server is gone or silent, the connection is closed below all
      // the same.
      Command("LOGOUT");
    } catch (const EIdException&) {
    }
  }
  CloseConnection();
}
