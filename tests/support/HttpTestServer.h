// The HTTP test server that scripts/http-test-server started for this test
// run (the CTest fixture "httpserver"), read from the env file it wrote,
// whose path $HTTP_TEST_ENV gives.
#pragma once

#include <string>

#include "platform/net/IdTCPServer.h"
#include "tests/support/TestServerEnv.h"

class THttpTestServer : public TTestServerEnv {
public:
  static const THttpTestServer& Get() {
    static const THttpTestServer server;
    return server;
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
  THttpTestServer()
      : TTestServerEnv("HTTP_TEST_ENV", "httpserver.env", "the HTTP test server", "scripts/http-test-server") {}
};
