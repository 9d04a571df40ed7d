// The clients against servers of the test's own: replies cut into random
// pieces, messages of random lines (dot lines, literal marks, long lines),
// and replies mutated into garbage, which may fail a call with an
// EIdException but never crash, hang or raise anything else. Fixed seeds in
// CTest; VX_NET_FUZZ_SEED and VX_NET_FUZZ_ROUNDS make the long runs of
// scripts/fuzz.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "NetTestSupport.h"
#include "platform/mime/IdMessage.h"
#include "platform/net/IdException.h"
#include "platform/net/IdIMAP4.h"
#include "platform/net/IdPOP3.h"
#include "platform/net/IdSMTP.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "tests/support/EnvNumber.h"

using namespace nettest;

namespace {

// Fragments that look like protocol: end dots, literal marks, tagged and untagged replies, status
// words. RandomBody uses them as whole lines and Mutate inserts them into replies.
const char* const kLinePieces[] = {".", "..", ". ", ".x", "{12}", "{0}", ")", "A0002 OK done", "* 1 FETCH (",
                                   "250 OK", "+OK", "-ERR", "\t", "\xC3\xA9", "=?UTF-8?B?", "BODY[]", "\"", "\\"};

// Message lines of every kind the transfers have to carry untouched.
std::string RandomBody(std::mt19937& Random) {
  std::string body;
  // Between 0 and 39 lines, so an empty body occurs too.
  const int lines = static_cast<int>(Random() % 40);
  for (int i = 0; i < lines; ++i) {
    std::string line;
    switch (Random() % 5) {
      case 0:
        line = kLinePieces[Random() % (sizeof kLinePieces / sizeof kLinePieces[0])];
        break;
      case 1: {  // a long line, now and then near the reader's limit
        // One long line in eight, on average, has 60000 to 64999 bytes. Even with a dot put before
        // it here and another from dot-stuffing it has 65001 at most, below the reader's limit of
        // 65536.
        const std::size_t n = Random() % 8 == 0 ? 60000 + Random() % 5000 : Random() % 3000;
        line.assign(n, static_cast<char>('a' + Random() % 26));
        break;
      }
      default:
        for (int k = static_cast<int>(Random() % 80); k > 0; --k) {
          // Gives the bytes 0x20 to 0xfe: much that is not ASCII, but no CR or LF, which would
          // break the line apart. DEL is replaced below.
          char c = static_cast<char>(0x20 + Random() % 0xdf);
          if (c == '\x7f') c = '.';
          line += c;
        }
    }
    // Puts a dot before some lines of each kind, so that dot-stuffing has work; an empty line
    // becomes a lone dot.
    if (Random() % 6 == 0) line = "." + line;
    body += line + "\r\n";
  }
  return body;
}

// Doubles a dot at the start of a line, as POP3 and SMTP ask: ".a\r\n.\r\n" becomes
// "..a\r\n..\r\n". A caller that appends the end mark needs Text to be empty or to end in a line
// feed, so that the mark gets a line of its own.
std::string DotStuff(const std::string& Text) {
  std::string out;
  bool start = true;
  for (const char c : Text) {
    if (start && c == '.') out += '.';
    out += c;
    start = c == '\n';
  }
  return out;
}

// Makes one to four random edits on its own copy: a byte replaced, up to 15 bytes removed, a
// protocol fragment or a line end inserted, or the rest cut off.
std::string Mutate(std::string S, std::mt19937& Random) {
  const int edits = 1 + static_cast<int>(Random() % 4);
  for (int e = 0; e < edits; ++e) {
    // May be the position just past the end, which erase, insert and resize accept; the byte
    // replacement wraps it round with the modulo.
    const std::size_t at = S.empty() ? 0 : Random() % (S.size() + 1);
    switch (Random() % 5) {
      case 0:
        if (!S.empty()) S[at % S.size()] = static_cast<char>(Random());
        break;
      case 1:
        S.erase(at, Random() % 16);
        break;
      case 2:
        S.insert(at, kLinePieces[Random() % (sizeof kLinePieces / sizeof kLinePieces[0])]);
        break;
      case 3:
        S.insert(at, "\r\n");
        break;
      default:
        // Cutting may take away the end of a reply, and the client then waits for bytes that do
        // not come until its ReadTimeout.
        S.resize(at);
    }
  }
  return S;
}

// A scripted exchange: what the server says to each command line.
using TResponder = std::function<std::string(const std::string& Line)>;

// Serves one connection: Greeting, then the responder's answer to every
// line (an empty answer reads on), each sent in random pieces, or mutated
// when Garble is set.
TScriptedServer::TScript Exchange(std::string Greeting, TResponder Respond, unsigned Seed, bool Garble) {
  // Copies the arguments into the script, but a responder that captured by reference still points
  // at the test's variables, which therefore must outlive the server. The generator is created per
  // connection, so each connection starts from the same Seed.
  return [=](TPeer& peer) {
    std::mt19937 random(Seed);
    auto say = [&](const std::string& text) {
      // With Garble set about half of the texts are changed, the greeting among them; the others
      // pass whole, so that an exchange can get beyond its first steps.
      return peer.SendChopped(Garble && random() % 2 == 0 ? Mutate(text, random) : text, random());
    };
    if (!say(Greeting)) return;
    std::string line;
    while (peer.ReadLine(line)) {
      const std::string answer = Respond(line);
      if (answer == "<close>") return;
      // Going on after an empty answer lets a client send many lines, as in an SMTP message,
      // without a reply to each.
      if (!answer.empty() && !say(answer)) return;
    }
  };
}

std::string Pop3Responder(const std::string& Line, const std::string& Message, const std::string& Listing) {
  // The messages end in CR LF, so the dot added here stands on a line of its own; dot-stuffing
  // keeps a lone dot within the message from ending it early.
  if (Line.rfind("RETR 1", 0) == 0) return "+OK message follows\r\n" + DotStuff(Message) + ".\r\n";
  if (Line == "UIDL") return "+OK\r\n" + DotStuff(Listing) + ".\r\n";
  // The size is that of the message before dot-stuffing.
  if (Line == "STAT") return "+OK 1 " + std::to_string(Message.size()) + "\r\n";
  if (Line == "QUIT") return "+OK bye\r\n";
  if (Line.rfind("USER", 0) == 0 || Line.rfind("PASS", 0) == 0) return "+OK\r\n";
  return "-ERR no\r\n";
}

std::string ImapResponder(const std::string& Line, const std::string& Message, std::mt19937& Random) {
  // The tag is the text before the first space and has to come back in the closing reply; a line
  // without a space is taken whole.
  const std::string tag = Line.substr(0, Line.find(' '));
  if (Line.find(" LOGIN ") != std::string::npos) return tag + " OK logged in\r\n";
  if (Line.find("UID FETCH") != std::string::npos) {
    // The number counts the bytes that follow the CR LF. The message may itself hold ")" or "A0002
    // OK done", so a client has to go by the count and not look for an end.
    const std::string body = "BODY[] {" + std::to_string(Message.size()) + "}\r\n" + Message;
    std::string items;
    // Puts the UID before or after the body, so that a client cannot rely on the order of the
    // items.
    switch (Random() % 3) {
      case 0:
        items = "UID 7 " + body;
        break;
      case 1:
        items = body + " UID 7";
        break;
      default:
        // Items around it, one with a literal of its own.
        items = "FLAGS (\\Seen \\Recent) UID 7 X-LABELS (\"a\" {3}\r\nb c) RFC822.SIZE " +
                std::to_string(Message.size()) + " " + body;
    }
    // The sequence number 3 differs from the UID 7, so a client that confuses the two does not
    // find its message.
    return "* 3 FETCH (" + items + ")\r\n" + tag + " OK done\r\n";
  }
  if (Line.find(" UID SEARCH ") != std::string::npos) return "* SEARCH 7 9 12\r\n" + tag + " OK done\r\n";
  if (Line.find(" LOGOUT") != std::string::npos) return "* BYE\r\n" + tag + " OK bye\r\n";
  return tag + " BAD what\r\n";
}

}  // namespace

TEST(ScriptedExchangeTest, RandomMessagesCutAtRandomComeThroughEveryClientIntact) {
  const unsigned long seed = EnvNumber("VX_NET_FUZZ_SEED", 20240611);
  const unsigned long rounds = EnvNumber("VX_NET_FUZZ_ROUNDS", 12);
  // Printed so that a failing run can be repeated by setting the two variables to these numbers.
  std::printf("network exchange seed %lu, %lu rounds\n", seed, rounds);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  for (unsigned long round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(seed));
    const std::string message = "Subject: round " + std::to_string(round) + "\r\n\r\n" + RandomBody(random);

    {  // POP3: RETR and UIDL
      std::string listing;
      // The limit is drawn anew on each pass, so the list has 0 to 4 lines and short lists are the
      // more likely ones.
      for (int i = 1; i <= static_cast<int>(random() % 5); ++i) {
        // The dot before some ids stands inside the line, behind the number, so it must arrive as
        // it is and is not stuffed.
        listing += std::to_string(i) + " " + (random() % 3 == 0 ? "." : "") + "uid" + std::to_string(random()) + "\r\n";
      }
      // The responder refers to message and listing; both are declared earlier and so outlive the
      // server's thread.
      TScriptedServer server(Exchange("+OK ready\r\n",
                                      [&](const std::string& line) { return Pop3Responder(line, message, listing); },
                                      random(), false));
      TIdPOP3 pop3;
      pop3.Host = "127.0.0.1";
      pop3.Port = server.Port();
      pop3.ReadTimeout = 30000;
      pop3.Connect();
      TMemoryStream stream;
      ASSERT_TRUE(pop3.RetrieveRaw(1, stream));
      // Compares by size, because the stream holds raw bytes without a closing zero.
      EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())), message);
      TStringList lines;
      ASSERT_TRUE(pop3.UIDL(lines));
      std::string joined;
      // Puts back the line ends that the list does not hold; an empty listing gives an empty
      // string on both sides.
      for (Integer i = 0; i < lines.Count(); ++i) joined += lines.Get(i) + "\r\n";
      EXPECT_EQ(joined, listing);
      pop3.Disconnect();
    }
    {  // IMAP4: a FETCH whose literal holds what looks like the protocol
      // The responder draws from this on the server's thread. A generator of its own keeps it from
      // racing with the test, which goes on using random.
      std::mt19937 order(static_cast<unsigned>(random()));
      TScriptedServer server(Exchange("* OK ready\r\n",
                                      [&](const std::string& line) { return ImapResponder(line, message, order); },
                                      random(), false));
      TIdIMAP4 imap;
      imap.Host = "127.0.0.1";
      imap.Port = server.Port();
      imap.ReadTimeout = 30000;
      imap.Connect();
      std::vector<AnsiString> uids;
      ASSERT_TRUE(imap.UIDSearchSince(1.0, uids));
      // The responder gives these three to any search, so the check concerns the reading of the
      // reply and not the date.
      EXPECT_EQ(uids, (std::vector<AnsiString>{"7", "9", "12"}));
      TMemoryStream stream;
      ASSERT_TRUE(imap.UIDRetrieveRaw("7", stream));
      EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())), message);
      imap.Disconnect();
    }
    {  // SMTP: DATA carries the text, unstuffed by the server
      // Has CR LF throughout and no Bcc header, the two things MessageText would change, so it can
      // be compared with what arrives byte for byte.
      const std::string sent = "From: a@example.test\r\nTo: b@example.test\r\nSubject: round " +
                               std::to_string(round) + "\r\nMIME-Version: 1.0\r\n\r\n" + RandomBody(random);
      // These three are written by the server's thread alone and read by the test once that
      // connection has been served.
      std::string received;
      bool inData = false;
      bool pipelined = false;
      TScriptedServer server([&](TPeer& peer) {
        peer.Send("220 ready\r\n");
        std::string line;
        while (peer.ReadLine(line)) {
          if (inData) {
            if (line == ".") {
              inData = false;
              peer.SendChopped("250 queued\r\n", 3);
              continue;
            }
            // Undoes the dot-stuffing by dropping one leading dot, and puts back the line end that
            // ReadLine removed: "..x" is kept as ".x".
            received += (line.rfind(".", 0) == 0 ? line.substr(1) : line) + "\r\n";
            continue;
          }
          // One command at a time: nothing may follow before the answer.
          if (peer.HasMore(30)) pipelined = true;
          if (line.rfind("EHLO", 0) == 0) {
            peer.SendChopped("250-hello\r\n250-PIPELINING\r\n250 8BITMIME\r\n", 5);
          } else if (line == "DATA") {
            inData = true;
            peer.Send("354 go\r\n");
          } else if (line == "QUIT") {
            peer.Send("221 bye\r\n");
          } else {
            peer.Send("250 OK\r\n");
          }
        }
      });
      TIdSMTP smtp;
      smtp.Host = "127.0.0.1";
      smtp.Port = server.Port();
      smtp.ReadTimeout = 30000;
      smtp.Connect();
      TIdMessage m;
      // With both flags set the loaded text is expected to go out as it is, without being taken
      // apart and built anew.
      m.NoDecode = true;
      m.NoEncode = true;
      m.LoadFromBytes(sent);
      smtp.Send(m);
      smtp.Disconnect();
      while (server.Served() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // The wait above lets the script finish with received before it is read here.
      EXPECT_EQ(received, sent);
      EXPECT_FALSE(pipelined);
    }
  }
}

TEST(GarbledExchangeTest, GarbledRepliesFailWithAnEIdExceptionAtMost) {
  const unsigned long seed = EnvNumber("VX_NET_FUZZ_SEED", 20240612);
  const unsigned long rounds = EnvNumber("VX_NET_FUZZ_ROUNDS", 12);
  std::printf("garbled exchange seed %lu, %lu rounds\n", seed, rounds);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  for (unsigned long round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(seed));
    const std::string message = "Subject: x\r\n\r\n" + RandomBody(random);
    // An EIdException is an accepted outcome and ends the sequence of calls there; another
    // standard exception is recorded as a failure with the client's name, and the round goes on.
    auto guarded = [&](const char* what, const std::function<void()>& body) {
      try {
        body();
      } catch (const EIdException&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << what << " raised " << e.what();
      }
    };
    {
      TScriptedServer server(Exchange("+OK ready\r\n",
                                      [&](const std::string& line) { return Pop3Responder(line, message, "1 a\r\n"); },
                                      random(), true));
      TIdPOP3 pop3;
      pop3.Host = "127.0.0.1";
      pop3.Port = server.Port();
      // A garbled reply often leaves the client waiting for more, so a short time-out keeps the
      // rounds quick.
      pop3.ReadTimeout = 150;
      guarded("POP3", [&] {
        pop3.Connect();
        pop3.CheckMessages();
        TStringList lines;
        pop3.UIDL(lines);
        TMemoryStream stream;
        pop3.RetrieveRaw(1, stream);
      });
      // Outside guarded on purpose of the check: after whatever went wrong before, Disconnect must
      // not raise at all.
      pop3.Disconnect();
    }
    {
      // Again a generator for the server's thread alone.
      std::mt19937 order(static_cast<unsigned>(random()));
      TScriptedServer server(Exchange("* OK ready\r\n",
                                      [&](const std::string& line) { return ImapResponder(line, message, order); },
                                      random(), true));
      TIdIMAP4 imap;
      imap.Host = "127.0.0.1";
      imap.Port = server.Port();
      imap.ReadTimeout = 150;
      guarded("IMAP4", [&] {
        imap.Connect();
        imap.SelectMailBox("INBOX");
        std::vector<AnsiString> uids;
        imap.UIDSearchSince(1.0, uids);
        TMemoryStream stream;
        imap.UIDRetrieveRaw("7", stream);
      });
      imap.Disconnect();
    }
    {
      TScriptedServer server(Exchange("220 ready\r\n",
                                      [](const std::string& line) -> std::string {
                                        // Offers AUTH PLAIN, so that satDefault has a login to try
                                        // and its replies get garbled too.
                                        if (line.rfind("EHLO", 0) == 0) return "250-hi\r\n250-AUTH PLAIN\r\n250 OK\r\n";
                                        if (line == "DATA") return "354 go\r\n";
                                        if (line.rfind("AUTH", 0) == 0) return "235 fine\r\n";
                                        // The responder keeps no state and judges by the text of
                                        // the line. A lone dot is the end of the message, since a
                                        // dot line within it arrives doubled.
                                        if (line == "." || line.rfind("MAIL", 0) == 0 || line.rfind("RCPT", 0) == 0 ||
                                            line == "QUIT" || line == "RSET") {
                                          return "250 OK\r\n";
                                        }
                                        // Exchange sends nothing for an empty answer and reads the
                                        // next line.
                                        return "";  // message lines
                                      },
                                      random(), true));
      TIdSMTP smtp;
      smtp.Host = "127.0.0.1";
      smtp.Port = server.Port();
      smtp.ReadTimeout = 150;
      smtp.AuthType = satDefault;
      smtp.Username = "u";
      smtp.Password = "p";
      guarded("SMTP", [&] {
        smtp.Connect();
        TIdMessage m;
        m.NoDecode = true;
        // The body is drawn on the test's thread, while the script garbles with its own generator,
        // so the two do not meet.
        m.LoadFromBytes("From: a@b.test\r\nTo: c@d.test\r\n\r\n" + RandomBody(random));
        smtp.Send(m);
      });
      smtp.Disconnect();
    }
  }
}

TEST(ScriptedExchangeTest, HELOFollowsARefusedEHLO) {
  std::vector<std::string> commands;
  TScriptedServer server([&](TPeer& peer) {
    peer.Send("220 old server\r\n");
    std::string line;
    while (peer.ReadLine(line)) {
      // Four characters name the command and leave out addresses and the host name.
      commands.push_back(line.substr(0, 4));
      if (line.rfind("EHLO", 0) == 0) {
        // Refusing EHLO alone leaves HELO as the way on, which gets the plain 250 below.
        peer.Send("500 what is EHLO\r\n");
      } else if (line == "DATA") {
        peer.Send("354 go\r\n");
        // Reads the message without recording its lines as commands. When the client leaves in the
        // middle, the outer loop ends on its next read.
        while (peer.ReadLine(line) && line != ".") {
        }
        peer.Send("250 queued\r\n");
      } else {
        peer.Send(line == "QUIT" ? "221 bye\r\n" : "250 OK\r\n");
      }
    }
  });
  TIdSMTP smtp;
  smtp.Host = "127.0.0.1";
  smtp.Port = server.Port();
  smtp.HeloName = "client.example.test";
  smtp.AuthType = satDefault;  // nothing on offer after HELO: no login
  smtp.Connect();
  // HELO brings no list of extensions, and nothing from the refused EHLO may remain.
  EXPECT_EQ(smtp.Capabilities().Count(), 0);
  TIdMessage m;
  m.NoDecode = true;
  m.LoadFromBytes("From: a@b.test\r\nTo: c@d.test\r\n\r\nx\r\n");
  smtp.Send(m);
  smtp.Disconnect();
  while (server.Served() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Fixes the order as well as the set: one EHLO, then HELO, and no AUTH before MAIL although a
  // login type is set.
  EXPECT_EQ(commands, (std::vector<std::string>{"EHLO", "HELO", "MAIL", "RCPT", "DATA", "QUIT"}));
}

TEST(ScriptedExchangeTest, TheTextSentHasCRLFLinesAndNoBccHeader) {
  TIdMessage m;
  m.NoDecode = true;
  m.NoEncode = true;
  // The header to be removed is written in capitals and folded over two lines, which must go
  // together. X-Bcc merely ends in the same letters, and the last "Bcc:" stands in the body; both
  // stay.
  m.LoadFromBytes("From: a@b.test\r\nBCC: x@y.test,\r\n z@y.test\r\nTo: c@d.test\r\nX-Bcc: kept\r\n\r\n"
                  "bare\nlone\rBcc: body\r\n");
  // Called without a client or a connection. The bare LF and the lone CR each become CR LF, so
  // "bare", "lone" and "Bcc: body" end up as three lines.
  EXPECT_EQ(TIdSMTP::MessageText(m),
            "From: a@b.test\r\nTo: c@d.test\r\nX-Bcc: kept\r\n\r\nbare\r\nlone\r\nBcc: body\r\n");
}
