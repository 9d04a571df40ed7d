// The TCP server: connection threads with their context, the line calls,
// several peers at once, deactivation with peers still connected, failures
// of one connection, and bindings that cannot be had.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/net/IdTCPServer.h"

namespace {

// A line server: greets, answers each line with "echo " and the line, ends
// the connection on "QUIT" and fails on "FAIL". Counts the contexts' data.
struct TLineServer {
  TIdTCPServer Server;
  std::atomic<int> Connects{0};
  std::atomic<int> Disconnects{0};
  std::mutex Lock;
  std::set<std::thread::id> Threads;

  TLineServer() {
    Server.Bindings = {TIdSocketHandle{"127.0.0.1", 0}};
    Server.OnConnect = [this](TIdContext& C) {
      ++Connects;
      C.Data = new int(0);
      {
        std::lock_guard<std::mutex> g(Lock);
        Threads.insert(std::this_thread::get_id());
      }
      C.Connection().WriteLn("hello " + C.Connection().Host);
    };
    Server.OnExecute = [](TIdContext& C) {
      const AnsiString line = C.Connection().ReadLn();
      int& lines = *static_cast<int*>(C.Data);
      ++lines;
      if (line == "QUIT") {
        C.Connection().WriteLn("bye after " + std::to_string(lines));
        C.Disconnect();
      } else if (line == "FAIL") {
        throw std::runtime_error("the handler failed");
      } else {
        C.Connection().WriteLn("echo " + line);
      }
    };
    Server.OnDisconnect = [this](TIdContext& C) {
      delete static_cast<int*>(C.Data);
      C.Data = nullptr;
      ++Disconnects;
    };
    Server.SetActive(true);
  }
  // The server's threads count into the members below: they must end before
  // those members are destroyed.
  ~TLineServer() { Server.SetActive(false); }
  Word Port() const { return Server.Bindings[0].Port; }
};

std::unique_ptr<TIdIOHandlerSocket> Connect(Word Port) {
  auto c = std::make_unique<TIdIOHandlerSocket>();
  c->Host = "127.0.0.1";
  c->Port = Port;
  c->ReadTimeout = 20000;
  c->Open();
  return c;
}

TEST(IdTCPServer, RunsEachConnectionThroughItsEventsWithItsOwnData) {
  TLineServer s;
  ASSERT_TRUE(s.Server.Active());
  ASSERT_NE(s.Port(), 0);
  auto c = Connect(s.Port());
  EXPECT_EQ(c->ReadLn(), "hello 127.0.0.1");
  c->WriteLn("one");
  EXPECT_EQ(c->ReadLn(), "echo one");
  c->WriteLn("two");
  EXPECT_EQ(c->ReadLn(), "echo two");
  c->WriteLn("QUIT");
  EXPECT_EQ(c->ReadLn(), "bye after 3");
  EXPECT_THROW(c->ReadLn(), EIdConnClosedGracefully);
  s.Server.SetActive(false);
  EXPECT_EQ(s.Connects, 1);
  EXPECT_EQ(s.Disconnects, 1);
}

TEST(IdTCPServer, ServesPeersAtOnceEachOnAThreadOfItsOwn) {
  TLineServer s;
  constexpr int kPeers = 8;
  std::vector<std::unique_ptr<TIdIOHandlerSocket>> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(Connect(s.Port()));
    EXPECT_EQ(peers.back()->ReadLn(), "hello 127.0.0.1");
  }
  // All are connected at the same time, every one is answered.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < kPeers; ++i) {
      const std::string line = "peer " + std::to_string(i) + " round " + std::to_string(round);
      peers[i]->WriteLn(line);
      EXPECT_EQ(peers[i]->ReadLn(), "echo " + line);
    }
  EXPECT_EQ(s.Server.ConnectionCount(), kPeers);
  {
    std::lock_guard<std::mutex> g(s.Lock);
    EXPECT_EQ(s.Threads.size(), static_cast<std::size_t>(kPeers));
  }
}

TEST(IdTCPServer, DeactivationEndsEveryConnectionAndWaitsForItsThread) {
  TLineServer s;
  std::vector<std::unique_ptr<TIdIOHandlerSocket>> peers;
  for (int i = 0; i < 4; ++i) {
    peers.push_back(Connect(s.Port()));
    peers.back()->ReadLn();
  }
  s.Server.SetActive(false);
  // Every OnDisconnect has run by now.
  EXPECT_EQ(s.Disconnects, 4);
  EXPECT_EQ(s.Server.ConnectionCount(), 0);
  EXPECT_FALSE(s.Server.Active());
  for (auto& p : peers) EXPECT_THROW(p->ReadLn(), EIdConnClosedGracefully);
  EXPECT_THROW(Connect(s.Port()), EIdSocketError);
  // And it can listen again.
  s.Server.SetActive(true);
  auto again = Connect(s.Port());
  EXPECT_EQ(again->ReadLn(), "hello 127.0.0.1");
}

TEST(IdTCPServer, AFailingHandlerEndsOnlyItsConnection) {
  TLineServer s;
  auto bad = Connect(s.Port());
  auto good = Connect(s.Port());
  bad->ReadLn();
  good->ReadLn();
  bad->WriteLn("FAIL");
  EXPECT_THROW(bad->ReadLn(), EIdConnClosedGracefully);
  good->WriteLn("still here");
  EXPECT_EQ(good->ReadLn(), "echo still here");
  // A peer that leaves in the middle ends its connection too.
  bad = Connect(s.Port());
  bad->ReadLn();
  bad->Write("half a li");
  bad->Close();
  good->WriteLn("QUIT");
  good->ReadLn();
  s.Server.SetActive(false);
  EXPECT_EQ(s.Connects, 3);
  EXPECT_EQ(s.Disconnects, 3);
}

TEST(IdTCPServer, ReadTimeOutEndsASilentPeer) {
  TLineServer s;
  s.Server.SetActive(false);
  s.Server.ReadTimeout = 200;
  s.Server.SetActive(true);
  auto c = Connect(s.Port());
  c->ReadLn();
  EXPECT_THROW(c->ReadLn(), EIdConnClosedGracefully);
  // The socket closes before OnDisconnect runs; deactivation waits for it.
  s.Server.SetActive(false);
  EXPECT_EQ(s.Disconnects, 1);
}

TEST(IdTCPServer, ABindingInUseIsRefusedAndNothingListens) {
  TLineServer s;
  TIdTCPServer other;
  other.Bindings = {TIdSocketHandle{"127.0.0.1", 0}, TIdSocketHandle{"127.0.0.1", s.Port()}};
  try {
    other.SetActive(true);
    FAIL() << "a port in use was bound";
  } catch (const EIdSocketError& E) {
    EXPECT_EQ(std::string(E.what()).rfind("Could not bind socket to 127.0.0.1:" + std::to_string(s.Port()) + ": ", 0), 0u)
        << E.what();
  }
  EXPECT_FALSE(other.Active());
  TIdTCPServer bad;
  bad.Bindings = {TIdSocketHandle{"not an address", 0}};
  EXPECT_THROW(bad.SetActive(true), EIdSocketError);
}

TEST(IdTCPServer, AnEmptyBindingListTakesTheDefaultPortOnEveryAddress) {
  TIdTCPServer server;
  server.DefaultPort = 0;
  server.OnExecute = [](TIdContext& C) { C.Connection().WriteLn(C.Connection().ReadLn()); };
  server.SetActive(true);
  ASSERT_EQ(server.Bindings.size(), 1u);
  EXPECT_EQ(server.Bindings[0].IP, "");
  auto c = Connect(server.Bindings[0].Port);
  c->WriteLn("ping");
  EXPECT_EQ(c->ReadLn(), "ping");
}

}  // namespace
