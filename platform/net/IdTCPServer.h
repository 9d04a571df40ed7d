// A TCP server: it listens on its bindings and runs every accepted
// connection on a thread of its own, through OnConnect, OnExecute (called
// again for as long as the connection is open) and OnDisconnect. The
// context handed to them carries the connection with the line calls of the
// clients (ReadLn, WriteLn, Write, ReadBytes) and a data pointer for the
// handler's own state.
//
// Any exception out of an event ends that connection (the peer closing it
// or a read time-out is the usual end); the server goes on.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/net/IdIOHandlerSocket.h"
#include "platform/rtl/Types.h"

class TIdTCPServer;

// One address and port to listen on. An empty IP or "0.0.0.0" is every IPv4
// address, "::" every IPv6 address. Port 0 takes a free port; the binding
// then holds the port given while the server is active.
struct TIdSocketHandle {
  AnsiString IP;
  Word Port = 0;
};

class TIdContext {
public:
  TIdContext(const TIdContext&) = delete;
  TIdContext& operator=(const TIdContext&) = delete;

  // The connection: Host and Port are the peer's address and port.
  TIdIOHandlerSocket& Connection() { return *FConnection; }
  // Ends the connection; OnExecute is not called again.
  void Disconnect();
  // Free for the handler (set in OnConnect, freed in OnDisconnect).
  void* Data = nullptr;

private:
  friend class TIdTCPServer;
  explicit TIdContext(std::unique_ptr<TIdIOHandlerSocket> Connection) : FConnection(std::move(Connection)) {}
  std::unique_ptr<TIdIOHandlerSocket> FConnection;
};

using TIdServerThreadEvent = std::function<void(TIdContext& Context)>;

class TIdTCPServer {
public:
  TIdTCPServer();
  // Deactivates: every connection is closed and its thread waited for.
  ~TIdTCPServer();
  TIdTCPServer(const TIdTCPServer&) = delete;
  TIdTCPServer& operator=(const TIdTCPServer&) = delete;

  // The port of a binding list left empty: one binding of every address.
  Word DefaultPort = 0;
  std::vector<TIdSocketHandle> Bindings;
  // Milliseconds a connection's reads wait; 0 or less waits without a limit.
  Integer ReadTimeout = 0;

  // Set before activation; they run on the connection threads, several at a
  // time, so what they share needs a lock of its own.
  TIdServerThreadEvent OnConnect;
  TIdServerThreadEvent OnExecute;
  TIdServerThreadEvent OnDisconnect;

  bool Active() const;
  // On: listens on every binding (raises EIdSocketError "Could not bind
  // socket to IP:PORT: " and the reason, listening on none then). Off: stops
  // listening, ends every connection and waits for every connection thread.
  // Not to be called from a connection thread.
  void SetActive(bool Value);

  // Connections open now.
  Integer ConnectionCount() const;

private:
  struct TState;
  void AcceptLoop();
  void Serve(TIdContext* Context);
  std::unique_ptr<TState> FState;
};
