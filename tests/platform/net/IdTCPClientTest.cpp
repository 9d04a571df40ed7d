// The TCP client and its plain I/O handler against scripted servers: the
// texts of every failure, the time-outs, and lines and bytes however the
// server cuts them.
#include <gtest/gtest.h>

#include <chrono>

#include "NetTestSupport.h"
#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/net/IdPOP3.h"
#include "platform/net/IdTCPClient.h"

using namespace nettest;

namespace {

// A plain client with a handler of its own, through which the test reads and
// writes.
struct TLineClient {
  TIdTCPClient Client;
  TIdIOHandlerSocket Handler;
  explicit TLineClient(Word Port, Integer ReadTimeout = 30000) {
    Client.Host = "127.0.0.1";
    Client.Port = Port;
    Client.ReadTimeout = ReadTimeout;
    // The pointer goes to a member of this same object, so a TLineClient has to stay where it was
    // built.
    Client.IOHandler = &Handler;
  }
};

// Turns the outcome of Call into text, so that one EXPECT_EQ checks both type and wording. An
// exception of another type comes back with a "wrong exception: " prefix and a call that succeeds
// as "no exception"; neither matches an expected text.
template <class E, class F>
std::string MessageOf(F&& Call) {
  try {
    Call();
  } catch (const E& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("wrong exception: ") + e.what();
  }
  return "no exception";
}

}  // namespace

TEST(TcpClientTest, LinesAndBytesArriveWholeHoweverTheServerCutsThem) {
  std::string longLine(TIdIOHandlerSocket::MaxLineLength, 'x');
  // The stream mixes CR LF, a bare LF, an empty line, a line of exactly MaxLineLength bytes and
  // five counted bytes with a line right behind them.
  const std::string stream = "first\r\nbare LF\nempty next\r\n\r\n" + longLine + "\r\n12345tail\r\n";
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TScriptedServer server([&](TPeer& peer) {
      peer.SendChopped(stream, seed);
      std::string line;
      // Returning from the script closes the socket, so this read leaves the end of the connection
      // to the client.
      peer.ReadLine(line);  // until the client goes
    });
    TLineClient c(server.Port());
    c.Client.Connect();
    TIdIOHandlerSocket& io = c.Handler;
    EXPECT_EQ(io.ReadLn(), "first");
    EXPECT_EQ(io.ReadLn(), "bare LF");
    EXPECT_EQ(io.ReadLn(), "empty next");
    EXPECT_EQ(io.ReadLn(), "");
    EXPECT_EQ(io.ReadLn(), longLine);  // just at the limit
    // Must take five bytes and no more: "tail" belongs to the next ReadLn, even when both came in
    // one piece.
    EXPECT_EQ(io.ReadBytes(5), "12345");
    EXPECT_EQ(io.ReadLn(), "tail");
    c.Client.Disconnect();
    EXPECT_FALSE(c.Client.Connected());
  }
}

TEST(TcpClientTest, WhatTheClientWritesArrivesAsWritten) {
  // Declared before the server, whose destructor joins the thread that appends here.
  std::string received;
  TScriptedServer server([&](TPeer& peer) {
    std::string line;
    while (peer.ReadLine(line)) received += line + "|";
  });
  {
    TLineClient c(server.Port());
    c.Client.Connect();
    c.Handler.WriteLn("HELLO");
    c.Handler.Write("part");
    // Write adds no line end, so "part" and the 100000 bytes reach the server as one line.
    c.Handler.Write(std::string(100000, 'b') + "\r\n");
    c.Handler.WriteLn("");
    c.Client.Disconnect();
  }
  while (server.Served() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Served() rises after the script has returned, so the server thread no longer touches the
  // string. Of the last two bars, one ends the long line and the other is the empty line.
  EXPECT_EQ(received, "HELLO|part" + std::string(100000, 'b') + "||");
}

TEST(TcpClientTest, ALineOverTheLimitIsAnErrorAndEndsTheConnection) {
  TScriptedServer server([](TPeer& peer) {
    peer.Send(std::string(TIdIOHandlerSocket::MaxLineLength + 1, 'y') + "\r\nnext\r\n");
    std::string line;
    peer.ReadLine(line);
  });
  TLineClient c(server.Port());
  c.Client.Connect();
  EXPECT_EQ(MessageOf<EIdProtocolError>([&] { c.Handler.ReadLn(); }),
            "127.0.0.1:" + std::to_string(server.Port()) + " sent a line longer than 65536 bytes");
  // The rest of the long line and "next" are still under way; with the connection ended they
  // cannot be taken for later replies.
  EXPECT_FALSE(c.Client.Connected());
}

TEST(TcpClientTest, AServerThatClosesIsNamedInTheText) {
  TScriptedServer server([](TPeer& peer) { peer.Send("only this\r\npart"); });
  TLineClient c(server.Port());
  c.Client.Connect();
  EXPECT_EQ(c.Handler.ReadLn(), "only this");
  const std::string where = "127.0.0.1:" + std::to_string(server.Port());
  // "part" came without a line end, so the close is reported and the fragment is not passed off as
  // a line.
  EXPECT_EQ(MessageOf<EIdConnClosedGracefully>([&] { c.Handler.ReadLn(); }), where + " closed the connection");
  EXPECT_FALSE(c.Client.Connected());
  // Writing after the loss gives the same type and text as the read that noticed it.
  EXPECT_EQ(MessageOf<EIdConnClosedGracefully>([&] { c.Handler.WriteLn("more"); }), where + " closed the connection");
}

TEST(TcpClientTest, ASilentListenerEndsAReadWithTheTimeOutText) {
  // Without an accepting thread the system still completes the handshake, so Connect succeeds and
  // the read is what times out.
  TScriptedServer server([](TPeer&) {}, 16, false);  // connections wait in the backlog
  TLineClient c(server.Port(), 300);
  c.Client.Connect();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MessageOf<EIdReadTimeout>([&] { c.Handler.ReadLn(); }),
            "127.0.0.1:" + std::to_string(server.Port()) + " did not answer within 300 ms");
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the call really waited, with 10 ms of slack for the clock; the wide
  // upper bound leaves room for a busy machine.
  EXPECT_GE(waited, std::chrono::milliseconds(290));
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_FALSE(c.Client.Connected());
}

TEST(TcpClientTest, AFullBacklogEndsAConnectAfterConnectTimeout) {
  TFullBacklog listener;
  TIdPOP3 pop3;
  // The defaults are checked here, before the test shortens the connect time-out.
  EXPECT_EQ(pop3.ConnectTimeout, 10000);
  EXPECT_EQ(pop3.ReadTimeout, 60000);
  pop3.Host = "127.0.0.1";
  pop3.Port = listener.Port();
  pop3.ConnectTimeout = 400;
  const auto start = std::chrono::steady_clock::now();
  // The wording equals that of a read time-out; the exception type tells the two apart.
  EXPECT_EQ(MessageOf<EIdConnectTimeout>([&] { pop3.Connect(); }),
            "127.0.0.1:" + std::to_string(listener.Port()) + " did not answer within 400 ms");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(390));
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_FALSE(pop3.Connected());
}

TEST(TcpClientTest, ConnectFailuresGiveTheSystemsReason) {
  Word port = 0;
  {
    // Lives just long enough to learn a port that was free; after its destructor a connect there
    // is refused.
    TScriptedServer closed([](TPeer&) {});
    port = closed.Port();
  }  // nothing listens there any more
  struct TCase {
    std::string Host;
    Word Port;
    std::string Text;
  };
  // A Text that ends in a space is a prefix. The reason for ::1 depends on whether the machine has
  // IPv6, so it is left open, but it must not be empty.
  const TCase cases[] = {
      {"127.0.0.1", port, "Unable to connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused"},
      {"::1", port, "Unable to connect to [::1]:" + std::to_string(port) + ": "},
      {"", 25, "Unable to connect to :25: no host name given"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Host);
    TIdTCPClient client;
    client.Host = c.Host;
    client.Port = c.Port;
    const std::string text = MessageOf<EIdSocketError>([&] { client.Connect(); });
    if (c.Text.back() == ' ') {  // the system's reason follows
      EXPECT_EQ(text.substr(0, c.Text.size()), c.Text);
      EXPECT_GT(text.size(), c.Text.size());
    } else {
      EXPECT_EQ(text, c.Text);
    }
    EXPECT_FALSE(client.Connected());
  }
}

TEST(TcpClientTest, TLSWithoutATLSHandlerIsRefusedBeforeConnecting) {
  TIdTCPClient client;
  client.Host = "127.0.0.1";
  client.Port = 1;
  client.UseTLS = utUseImplicitTLS;
  // A connection attempt to port 1 would end in a socket error, which MessageOf reports as the
  // wrong exception; the argument error shows that the check comes first.
  EXPECT_EQ(MessageOf<EIdArgumentError>([&] { client.Connect(); }),
            "127.0.0.1:1: TLS needs a TLS I/O handler attached to the client");
}
