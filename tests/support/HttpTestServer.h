// The HTTP test server that scripts/http-test-server started for this test
// run (the CTest fixture "httpserver"), read from the env file it wrote,
// whose path $HTTP_TEST_ENV gives.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/net/IdTCPServer.h"

class THttpTestServer {
public:
  static const THttpTestServer& Get() {
    static const THttpTestServer server;
    return server;
  }

  std::string Value(const std::string& Key) const {
    auto it = FValues.find(Key);
    if (it == FValues.end()) throw std::runtime_error("httpserver.env has no " + Key);
    return it->second;
  }
  int Port() const { return std::stoi(Value("HTTP_PORT")); }
  // http://127.0.0.1:PORT + Path (Path starts with "/").
  std::string Url(const std::string& Path) const { return "http://127.0.0.1:" + Value("HTTP_PORT") + Path; }
  std::string TlsUrl(const std::string& Path) const {
    return "https://127.0.0.1:" + Value("HTTPS_PORT") + Path;
  }
  std::string CA() const { return Value("HTTP_CA"); }

  // A loopback port nothing listens on (one the system just gave out and
  // took back).
  static int ClosedPort() {
    TIdTCPServer server;
    server.Bindings = {TIdSocketHandle{"127.0.0.1", 0}};
    server.SetActive(true);
    const int port = server.Bindings[0].Port;
    server.SetActive(false);
    return port;
  }

private:
  THttpTestServer() {
    const char* path = std::getenv("HTTP_TEST_ENV");
    std::ifstream in(path != nullptr ? path : "");
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) FValues[line.substr(0, equals)] = line.substr(equals + 1);
    }
    if (FValues.empty()) {
      throw std::runtime_error(std::string("the HTTP test server does not run: start it with "
                                           "scripts/http-test-server start DIR and set HTTP_TEST_ENV to "
                                           "DIR/httpserver.env (read: ") +
                               (path != nullptr ? path : "nothing") + ")");
    }
  }
  std::map<std::string, std::string> FValues;
};
