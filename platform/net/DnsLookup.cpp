/*
 * Asks c-ares for the IPv4 addresses of a name and waits for the answer in the calling thread.
 * ResolveIPv4 sets up a channel of its own, starts the query and runs the socket loop that the
 * library leaves to its user, until HostCallback has marked the shared TLookupResult as done. A
 * failure is not told apart from a name without addresses: both give an empty list.
 */
#include "platform/net/DnsLookup.h"

#include <ares.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>

namespace {

struct TLookupResult {
  bool Done = false;
  std::vector<TIPv4Address> Addresses;
};

// c-ares calls this from within its own functions. Done is set before the status is looked at, so
// a failed look-up ends the waiting too.
void HostCallback(void* Arg, int Status, int, struct hostent* Host) {
  auto* result = static_cast<TLookupResult*>(Arg);
  result->Done = true;
  if (Status != ARES_SUCCESS || Host == nullptr || Host->h_addrtype != AF_INET) return;
  for (char** entry = Host->h_addr_list; *entry != nullptr; ++entry) {
    TIPv4Address address{};
    std::memcpy(address.data(), *entry, 4);
    result->Addresses.push_back(address);
  }
}

// One channel per look-up; the library is set up once per process.
class TChannel {
public:
  TChannel(const AnsiString& Server, Integer TimeoutMs) {
    static std::once_flag once;
    std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
    ares_options options{};
    options.timeout = TimeoutMs > 0 ? TimeoutMs : 5000;
    options.tries = 1;
    options.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES;
    char lookups[] = "b";
    options.lookups = lookups;
    const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_FLAGS | ARES_OPT_LOOKUPS;
    if (ares_init_options(&FChannel, &options, mask) != ARES_SUCCESS) {
      FChannel = nullptr;
      return;
    }
    if (!Server.empty() && ares_set_servers_ports_csv(FChannel, Server.c_str()) != ARES_SUCCESS) {
      ares_destroy(FChannel);
      FChannel = nullptr;
    }
  }
  ~TChannel() {
    if (FChannel != nullptr) ares_destroy(FChannel);
  }
  TChannel(const TChannel&) = delete;
  TChannel& operator=(const TChannel&) = delete;
  ares_channel Get() const { return FChannel; }

private:
  ares_channel FChannel = nullptr;
};

}  // namespace

std::vector<TIPv4Address> ResolveIPv4(const AnsiString& Name, const AnsiString& Server, Integer TimeoutMs) {
  TChannel channel(Server, TimeoutMs);
  if (channel.Get() == nullptr || Name.empty()) return {};
  TLookupResult result;
  ares_gethostbyname(channel.Get(), Name.c_str(), AF_INET, HostCallback, &result);
  // A name that is itself an address is answered within the call above, and the loop is skipped.
  while (!result.Done) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel.Get(), sockets, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> fds;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
      if (events != 0) fds.push_back({sockets[i], events, 0});
    }
    if (fds.empty()) break;
    timeval wait{};
    timeval* left = ares_timeout(channel.Get(), nullptr, &wait);
    // The extra 1 ms makes up for the microseconds cut off, so poll does not wake just before the
    // deadline: 2 s and 500900 us give 2501 ms.
    const int ms = left == nullptr ? 1000 : static_cast<int>(left->tv_sec * 1000 + left->tv_usec / 1000) + 1;
    poll(fds.data(), fds.size(), ms);
    for (const pollfd& fd : fds) {
      // An error or hang-up counts as readable, so that c-ares reads the socket and meets the
      // failure itself.
      const ares_socket_t read = (fd.revents & (POLLIN | POLLERR | POLLHUP)) ? fd.fd : ARES_SOCKET_BAD;
      const ares_socket_t write = (fd.revents & POLLOUT) ? fd.fd : ARES_SOCKET_BAD;
      ares_process_fd(channel.Get(), read, write);
    }
    // Time-outs are handled by a call without sockets.
    ares_process_fd(channel.Get(), ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  }
  return result.Addresses;
}
