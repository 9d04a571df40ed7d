/*
 * Serves one knock over a Unix stream socket: binds, listens, tells the parent, then accepts one
 * client and trades its 'K' for an 'A'.
 */
#include "KnockListener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "platform/win/Process.h"

int AnswerOneKnock(const std::string& Path, TChildProcess& Parent) {
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Path.c_str());
  if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(server, 1) != 0) {
    Parent.Send('F');
    return 1;
  }
  // Sent only after listen has succeeded: from here the kernel queues a connection even before
  // accept runs.
  Parent.Send('L');
  const int client = ::accept(server, nullptr, nullptr);
  char knock = 0;
  if (client < 0 || ::read(client, &knock, 1) != 1 || knock != 'K') return 2;
  const char answer = 'A';
  if (::write(client, &answer, 1) != 1) return 3;
  ::close(client);
  ::close(server);
  return 0;
}
