// The plain I/O handler of the TCP clients: one socket, lines and bytes of
// 8-bit text, every wait bounded by a time-out. The TLS handler derives from
// it and replaces the transport below the line reader.
//
// Any failure of the connection (the server closing it, a time-out, a line
// over the limit) closes the socket before it raises: a conversation that
// lost its place cannot go on, and Connected() then answers false.
#pragma once

#include <cstddef>

#include "platform/rtl/Types.h"

class TIdIOHandlerSocket {
public:
  TIdIOHandlerSocket() = default;
  virtual ~TIdIOHandlerSocket();
  TIdIOHandlerSocket(const TIdIOHandlerSocket&) = delete;
  TIdIOHandlerSocket& operator=(const TIdIOHandlerSocket&) = delete;

  // Where to connect. The client copies its own Host, Port and time-outs in
  // before it opens the handler.
  AnsiString Host;
  Word Port = 0;
  // "host:port" as the mail threads set it; informational, the connection
  // uses Host and Port.
  AnsiString Destination;
  // Milliseconds; 0 or less waits without a limit.
  Integer ConnectTimeout = 10000;
  Integer ReadTimeout = 60000;

  // The longest line ReadLn takes, without its line end.
  static constexpr std::size_t MaxLineLength = 65536;

  // Resolves Host and tries every address (IPv4 and IPv6) in turn, each for
  // up to ConnectTimeout. Raises EIdSocketError ("Unable to connect to
  // HOST:PORT: " and the system's reason) or EIdConnectTimeout.
  void Open();
  // Takes over a connected socket (one a server accepted) in place of Open;
  // a connection already open is closed first.
  void Attach(int Socket, const AnsiString& PeerHost, Word PeerPort);
  // Ends the connection in both directions without closing the socket, from
  // any thread: a read blocked on it returns as closed by the peer.
  void Shutdown() const;
  // Closes the connection; never raises.
  virtual void Close();
  bool Connected() const { return FSocket >= 0; }

  void Write(const AnsiString& Bytes);
  // The line and CR LF.
  void WriteLn(const AnsiString& Line);
  // The next line without its line end (LF, or CR LF). Raises EIdReadTimeout,
  // EIdConnClosedGracefully, or EIdProtocolError for a line over
  // MaxLineLength (or over Limit, for the few replies that may be longer).
  AnsiString ReadLn() { return ReadLn(MaxLineLength); }
  AnsiString ReadLn(std::size_t Limit);
  // Exactly Count bytes.
  AnsiString ReadBytes(std::size_t Count);

  // "HOST:PORT" as the texts name the server ("[::1]:993" for an IPv6
  // address).
  AnsiString Where() const { return HostPort(Host, Port); }
  static AnsiString HostPort(const AnsiString& Host, Word Port);

protected:
  // The transport below the reader: the socket itself here, TLS records in
  // the derived handler. ReceiveSome answers at least one byte or raises.
  virtual std::size_t ReceiveSome(char* Buffer, std::size_t Size);
  virtual void SendAll(const char* Data, std::size_t Size);

  // The socket, for the transports: a wait for data bounded by ReadTimeout,
  // then at least one byte, or a raise; and a send of every byte.
  std::size_t SocketReceive(char* Buffer, std::size_t Size);
  void SocketSend(const char* Data, std::size_t Size);
  // True when bytes have arrived that the reader has not handed out yet.
  bool HasPendingInput() const { return FInputPos < FInput.size(); }

  // Closes the connection and raises E with Text.
  template <class E>
  [[noreturn]] void Fail(const AnsiString& Text) {
    Close();
    throw E(Text);
  }
  [[noreturn]] void FailTimeout();
  [[noreturn]] void FailClosed();

private:
  void Fill();

  int FSocket = -1;
  AnsiString FInput;
  std::size_t FInputPos = 0;
};
