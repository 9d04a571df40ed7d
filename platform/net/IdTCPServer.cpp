/*
 * Accepts TCP connections on a set of listening sockets and serves each one on its own thread.
 * SetActive(true) opens the listeners and starts AcceptLoop, which wraps an accepted socket in a
 * TIdContext, lists it and hands it to Serve on a detached thread. SetActive(false) undoes this in
 * a fixed order: join the acceptor, close the listeners, shut down the listed connections, then
 * wait until the list is empty. TState holds what these threads share.
 */
#include "platform/net/IdTCPServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/IdException.h"

namespace {

// How often the listening thread looks whether the server is stopping.
constexpr int kAcceptPollMs = 50;

}  // namespace

struct TIdTCPServer::TState {
  // Guards the connection list, Stopping and the closing of every
  // connection's socket (so that a shutdown from SetActive(false) never
  // reaches a socket number the system has given out again).
  mutable std::mutex Lock;
  // The connection threads are detached and cannot be joined; waiting on this until Connections is
  // empty is what keeps the state alive for them.
  std::condition_variable AllGone;
  std::list<TIdContext*> Connections;
  std::vector<int> Listeners;
  std::thread Acceptor;
  // Atomic because AcceptLoop and Serve read it without holding Lock.
  std::atomic<bool> Stopping{false};
  bool Active = false;
};

namespace {

// The connection of a context: its Close takes the server's lock.
class TServerConnection : public TIdIOHandlerSocket {
public:
  // The connection thread closes it before the context goes, so the base's
  // destructor has nothing left to close and takes no lock.
  explicit TServerConnection(std::mutex& Lock) : FLock(Lock) {}
  // Must not be called with the server's lock held: the mutex is not recursive, and the thread
  // would wait for itself.
  void Close() override {
    std::lock_guard<std::mutex> guard(FLock);
    TIdIOHandlerSocket::Close();
  }

private:
  std::mutex& FLock;
};

AnsiString AddressText(const sockaddr_storage& Address, Word& Port) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (Address.ss_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6&>(Address);
    ::inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
    Port = ntohs(a6.sin6_port);
  } else {
    const auto& a4 = reinterpret_cast<const sockaddr_in&>(Address);
    ::inet_ntop(AF_INET, &a4.sin_addr, text, sizeof text);
    Port = ntohs(a4.sin_port);
  }
  return text;
}

int Listen(TIdSocketHandle& Binding) {
  const AnsiString ip = Binding.IP.empty() ? AnsiString("0.0.0.0") : Binding.IP;
  const AnsiString where = TIdIOHandlerSocket::HostPort(ip, Binding.Port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Only numeric addresses are taken, so starting the server never waits for a name lookup.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(Binding.Port);
  const int resolved = ::getaddrinfo(ip.c_str(), service.c_str(), &hints, &found);
  if (resolved != 0 || found == nullptr) {
    throw EIdSocketError("Could not bind socket to " + where + ": " + ::gai_strerror(resolved));
  }
  const int s = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    ::freeaddrinfo(found);
    throw EIdSocketError("Could not bind socket to " + where + ": " + std::strerror(errno));
  }
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (found->ai_family == AF_INET6) ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (::bind(s, found->ai_addr, found->ai_addrlen) != 0 || ::listen(s, SOMAXCONN) != 0) {
    // Saved first, since the cleanup calls may change errno before the text is made.
    const int error = errno;
    ::close(s);
    ::freeaddrinfo(found);
    throw EIdSocketError("Could not bind socket to " + where + ": " + std::strerror(error));
  }
  ::freeaddrinfo(found);
  // With port 0 the system picks a free one; it is written back to the binding, where the caller
  // can read it.
  if (Binding.Port == 0) {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) == 0) AddressText(bound, Binding.Port);
  }
  return s;
}

}  // namespace

void TIdContext::Disconnect() { FConnection->Close(); }

TIdTCPServer::TIdTCPServer() : FState(std::make_unique<TState>()) {}

TIdTCPServer::~TIdTCPServer() { SetActive(false); }

bool TIdTCPServer::Active() const {
  std::lock_guard<std::mutex> guard(FState->Lock);
  return FState->Active;
}

Integer TIdTCPServer::ConnectionCount() const {
  std::lock_guard<std::mutex> guard(FState->Lock);
  return static_cast<Integer>(FState->Connections.size());
}

// Stopping waits for every connection's handlers to return, so a handler that called it would wait
// for itself.
void TIdTCPServer::SetActive(bool Value) {
  TState& st = *FState;
  if (Value) {
    if (Active()) return;
    if (Bindings.empty()) Bindings.push_back(TIdSocketHandle{"", DefaultPort});
    std::vector<int> listeners;
    try {
      for (TIdSocketHandle& b : Bindings) listeners.push_back(Listen(b));
    } catch (...) {
      // One binding that fails undoes those already open: the server listens on all of them or on
      // none.
      for (int s : listeners) ::close(s);
      throw;
    }
    st.Stopping = false;
    st.Listeners = listeners;
    {
      std::lock_guard<std::mutex> guard(st.Lock);
      st.Active = true;
    }
    st.Acceptor = std::thread([this] { AcceptLoop(); });
    return;
  }
  // Not joinable means never started or already stopped, so a repeated stop, or the destructor's
  // call after one, does nothing.
  if (!st.Acceptor.joinable()) return;
  st.Stopping = true;
  // Once the acceptor is joined no context can be added, so the list below can only shrink.
  st.Acceptor.join();
  for (int s : st.Listeners) ::close(s);
  st.Listeners.clear();
  std::unique_lock<std::mutex> guard(st.Lock);
  // Shutdown and not Close, which would ask for the Lock held here. Each Serve thread closes its
  // own socket.
  for (TIdContext* c : st.Connections) c->Connection().Shutdown();
  st.AllGone.wait(guard, [&] { return st.Connections.empty(); });
  st.Active = false;
}

void TIdTCPServer::AcceptLoop() {
  TState& st = *FState;
  std::vector<pollfd> entries;
  for (int s : st.Listeners) entries.push_back(pollfd{s, POLLIN, 0});
  while (!st.Stopping) {
    const int n = ::poll(entries.data(), entries.size(), kAcceptPollMs);
    // A time-out or an interrupted poll leads back to the test of Stopping, so an idle server
    // notices a stop after about 50 ms.
    if (n <= 0) continue;
    for (pollfd& e : entries) {
      if ((e.revents & POLLIN) == 0) continue;
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      const int s = ::accept4(e.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (s < 0) continue;
      Word port = 0;
      const AnsiString host = AddressText(peer, port);
      auto connection = std::make_unique<TServerConnection>(st.Lock);
      connection->ReadTimeout = ReadTimeout;
      connection->Attach(s, host, port);
      auto* context = new TIdContext(std::move(connection));
      {
        // Listed before its thread starts, so that Serve always finds the context to remove and a
        // stop never misses a running connection.
        std::lock_guard<std::mutex> guard(st.Lock);
        st.Connections.push_back(context);
      }
      std::thread([this, context] { Serve(context); }).detach();
    }
  }
}

// Owns Context and deletes it at the end. An exception from OnConnect skips OnExecute, but
// OnDisconnect is still called.
void TIdTCPServer::Serve(TIdContext* Context) {
  TState& st = *FState;
  TIdIOHandlerSocket& io = Context->Connection();
  try {
    if (OnConnect) OnConnect(*Context);
    while (!st.Stopping && io.Connected()) {
      if (OnExecute) {
        OnExecute(*Context);
      } else {
        // Without a handler the connection is only kept until the peer ends it.
        io.ReadBytes(1);
      }
    }
  } catch (...) {
    // The peer went away, a read timed out or the handler failed: this
    // connection ends, the server goes on.
  }
  try {
    if (OnDisconnect) OnDisconnect(*Context);
  } catch (...) {
  }
  // Has to come before the guard below, because closing takes the same lock.
  io.Close();
  std::lock_guard<std::mutex> guard(st.Lock);
  st.Connections.remove(Context);
  delete Context;
  // Notified with Lock still held, so the waiting SetActive cannot return, and the server be
  // destroyed, while this call is using AllGone.
  st.AllGone.notify_all();
}
