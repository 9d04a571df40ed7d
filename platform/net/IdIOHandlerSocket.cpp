/*
 * Opens a TCP connection and moves bytes through it. Reading goes from ReadLn or ReadBytes to
 * Fill, which appends what ReceiveSome delivers to FInput; FInputPos marks how much has been
 * handed out, so bytes behind a line stay for the next read. Writing goes from Write to SendAll.
 * These two virtual steps rest on SocketReceive and SocketSend, which try the system call first
 * and poll only when the socket would block. Open or Attach must come before any transfer, and a
 * failed transfer closes the connection before it raises.
 */
#include "platform/net/IdIOHandlerSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/net/IdException.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits for Events on Socket until Deadline (none when Unlimited); false on
// time-out. Signals that interrupt the wait do not shorten it.
bool WaitFor(int Socket, short Events, Clock::time_point Deadline, bool Unlimited) {
  for (;;) {
    int timeout = -1;
    if (!Unlimited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
      // The rest is cut to whole milliseconds, so less than one left counts as timed out.
      if (left <= 0) return false;
      timeout = left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
    }
    pollfd entry{Socket, Events, 0};
    const int n = ::poll(&entry, 1, timeout);
    // Also true when poll reports an error or a hang-up; the next call on the socket tells which.
    if (n > 0) return true;
    if (n == 0) {
      if (Unlimited) continue;
      return false;
    }
    if (errno != EINTR) return true;  // the call that follows reports the error
  }
}

Clock::time_point DeadlineAfter(Integer Milliseconds) {
  // For an unlimited wait the result is just the present moment; callers pass Unlimited as well,
  // so it is not looked at.
  return Clock::now() + std::chrono::milliseconds(Milliseconds > 0 ? Milliseconds : 0);
}

bool IsIPv6Literal(const AnsiString& Host) { return Host.find(':') != AnsiString::npos; }

}  // namespace

TIdIOHandlerSocket::~TIdIOHandlerSocket() {
  if (FSocket >= 0) ::close(FSocket);
}

AnsiString TIdIOHandlerSocket::HostPort(const AnsiString& Host, Word Port) {
  const AnsiString host = IsIPv6Literal(Host) ? "[" + Host + "]" : Host;
  return host + ":" + std::to_string(Port);
}

void TIdIOHandlerSocket::Open() {
  Close();
  const AnsiString where = Where();
  if (Host.empty()) throw EIdSocketError("Unable to connect to " + where + ": no host name given");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(Port);
  const int resolved = ::getaddrinfo(Host.c_str(), service.c_str(), &hints, &found);
  if (resolved != 0) {
    // For EAI_SYSTEM the reason lies in errno, which another library call could overwrite.
    const AnsiString reason = resolved == EAI_SYSTEM ? AnsiString(std::strerror(errno)) : AnsiString(::gai_strerror(resolved));
    throw EIdHostNotFound("Unable to connect to " + where + ": " + reason);
  }

  AnsiString lastReason = "no address found";
  bool timedOut = false;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) {
      lastReason = std::strerror(errno);
      continue;
    }
    int error = 0;
    if (::connect(s, a->ai_addr, a->ai_addrlen) != 0) {
      error = errno;
      // A non-blocking connect goes on in the background, after an interrupting signal too, so its
      // end is awaited rather than the call repeated.
      if (error == EINPROGRESS || error == EINTR) {
        // Each address gets the whole ConnectTimeout: three silent addresses at 10000 ms take
        // about 30 seconds.
        if (!WaitFor(s, POLLOUT, DeadlineAfter(ConnectTimeout), ConnectTimeout <= 0)) {
          ::close(s);
          timedOut = true;
          continue;
        }
        socklen_t length = sizeof error;
        // Writable only means that the attempt is over; SO_ERROR tells how it ended, with 0 for
        // success.
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      }
    }
    if (error != 0) {
      lastReason = std::strerror(error);
      // A refusal after an earlier time-out decides the report: the caller sees this reason, not
      // EIdConnectTimeout.
      timedOut = false;
      ::close(s);
      continue;
    }
    // Commands go out as whole lines; waiting to fill a segment only adds
    // the peer's delayed acknowledgement to every exchange.
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    FSocket = s;
    break;
  }
  ::freeaddrinfo(found);
  if (FSocket >= 0) return;
  if (timedOut) throw EIdConnectTimeout(where + " did not answer within " + std::to_string(ConnectTimeout) + " ms");
  throw EIdSocketError("Unable to connect to " + where + ": " + lastReason);
}

void TIdIOHandlerSocket::Attach(int Socket, const AnsiString& PeerHost, Word PeerPort) {
  Close();
  // Ownership passes here: Close or the destructor closes the socket from now on.
  FSocket = Socket;
  Host = PeerHost;
  Port = PeerPort;
}

void TIdIOHandlerSocket::Shutdown() const {
  // FSocket keeps its value, so closing the descriptor is left to the thread that uses the
  // connection.
  if (FSocket >= 0) ::shutdown(FSocket, SHUT_RDWR);
}

void TIdIOHandlerSocket::Close() {
  if (FSocket >= 0) {
    ::close(FSocket);
    FSocket = -1;
  }
  // Unread bytes belong to the old connection and must not be taken for the next server's
  // greeting.
  FInput.clear();
  FInputPos = 0;
}

void TIdIOHandlerSocket::FailTimeout() {
  Fail<EIdReadTimeout>(Where() + " did not answer within " + std::to_string(ReadTimeout) + " ms");
}

void TIdIOHandlerSocket::FailClosed() { Fail<EIdConnClosedGracefully>(Where() + " closed the connection"); }

std::size_t TIdIOHandlerSocket::SocketReceive(char* Buffer, std::size_t Size) {
  if (FSocket < 0) FailClosed();
  // Set once per call, so interrupted or fruitless waits do not extend the limit.
  const auto deadline = DeadlineAfter(ReadTimeout);
  for (;;) {
    const ssize_t n = ::recv(FSocket, Buffer, Size, 0);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) FailClosed();
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (!WaitFor(FSocket, POLLIN, deadline, ReadTimeout <= 0)) FailTimeout();
      continue;
    }
    if (error == ECONNRESET || error == EPIPE) FailClosed();
    Fail<EIdSocketError>("Connection to " + Where() + " failed: " + std::strerror(error));
  }
}

void TIdIOHandlerSocket::SocketSend(const char* Data, std::size_t Size) {
  if (FSocket < 0) FailClosed();
  // The time-out counts from the last progress: a large message on a slow
  // line is not a silent server.
  auto deadline = DeadlineAfter(ReadTimeout);
  while (Size > 0) {
    // MSG_NOSIGNAL: a peer that has gone raises here instead of ending the
    // whole program with SIGPIPE.
    const ssize_t n = ::send(FSocket, Data, Size, MSG_NOSIGNAL);
    if (n > 0) {
      Data += n;
      Size -= static_cast<std::size_t>(n);
      deadline = DeadlineAfter(ReadTimeout);
      continue;
    }
    // A send that took nothing without an error is treated like a full buffer: wait, then try
    // again.
    const int error = n < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (!WaitFor(FSocket, POLLOUT, deadline, ReadTimeout <= 0)) FailTimeout();
      continue;
    }
    if (error == ECONNRESET || error == EPIPE) FailClosed();
    Fail<EIdSocketError>("Connection to " + Where() + " failed: " + std::strerror(error));
  }
}

std::size_t TIdIOHandlerSocket::ReceiveSome(char* Buffer, std::size_t Size) { return SocketReceive(Buffer, Size); }

void TIdIOHandlerSocket::SendAll(const char* Data, std::size_t Size) { SocketSend(Data, Size); }

void TIdIOHandlerSocket::Write(const AnsiString& Bytes) {
  // Tested before the length, so even an empty write raises on a closed connection.
  if (!Connected()) FailClosed();
  if (!Bytes.empty()) SendAll(Bytes.data(), Bytes.size());
}

void TIdIOHandlerSocket::WriteLn(const AnsiString& Line) { Write(Line + "\r\n"); }

void TIdIOHandlerSocket::Fill() {
  // Moves the unread bytes only when at least half is used up, so no more are moved than were
  // consumed: at position 60 of 100, 40 move; at 40 of 100, none do.
  if (FInputPos > 0 && FInputPos * 2 >= FInput.size()) {
    FInput.erase(0, FInputPos);
    FInputPos = 0;
  }
  char buffer[16384];
  const std::size_t n = ReceiveSome(buffer, sizeof buffer);
  FInput.append(buffer, n);
}

AnsiString TIdIOHandlerSocket::ReadLn(std::size_t Limit) {
  if (!Connected()) FailClosed();
  // An index into FInput from which no line feed has been looked for yet, so a long line is not
  // scanned afresh after each Fill.
  std::size_t searched = FInputPos;
  for (;;) {
    const std::size_t lf = FInput.find('\n', searched);
    if (lf != AnsiString::npos) {
      std::size_t end = lf;
      if (end > FInputPos && FInput[end - 1] == '\r') --end;
      // The limit counts the text without its line end, even when the whole line is already
      // buffered.
      if (end - FInputPos > Limit) break;
      AnsiString line = FInput.substr(FInputPos, end - FInputPos);
      FInputPos = lf + 1;
      return line;
    }
    // One more byte than the limit may be the CR of a line just at it.
    if (FInput.size() - FInputPos > Limit + 1) break;
    const std::size_t before = FInputPos;
    searched = FInput.size();
    Fill();
    // With 100 bytes buffered and 60 of them used, Fill moves the unread 40 to the front; searched
    // then goes from 100 to 40, the first new byte.
    searched -= before - FInputPos;  // Fill may have moved the unread bytes
  }
  Fail<EIdProtocolError>(Where() + " sent a line longer than " + std::to_string(Limit) + " bytes");
}

AnsiString TIdIOHandlerSocket::ReadBytes(std::size_t Count) {
  if (!Connected()) FailClosed();
  AnsiString result;
  // The count comes from the server: memory grows with what really arrives.
  result.reserve(std::min<std::size_t>(Count, 1 << 20));
  while (result.size() < Count) {
    // Bytes left over from earlier line reads are used up before the socket is asked for more.
    if (FInputPos == FInput.size()) {
      FInput.clear();
      FInputPos = 0;
      Fill();
    }
    // Never takes more than is still wanted; what follows the counted bytes stays buffered for the
    // next ReadLn.
    const std::size_t take = std::min(Count - result.size(), FInput.size() - FInputPos);
    result.append(FInput, FInputPos, take);
    FInputPos += take;
  }
  return result;
}
