// The MariaDB test server as the data layer's tests reach it: the server,
// a schema name for the running test, and a client set up to log in.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/mysql/MysqlClient.h"
#include "tests/support/MysqlTestServer.h"

inline const TMysqlTestServer& Server() { return TMysqlTestServer::Get(); }

// A schema name of at most 64 characters, unique to the running test, so
// that binaries running side by side keep apart.
inline std::string TestSchemaSuffix() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>()(name));
  return std::string("t") + hex;
}

inline void ConfigureClient(TMysqlClient& Client) {
  Client.SetHost(Server().Host());
  Client.SetPassword(Server().Password());
  Client.SetUser(Server().User());
  Client.SetPort(Server().Port());
}

