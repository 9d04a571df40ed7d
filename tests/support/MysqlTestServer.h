// The MariaDB server that scripts/mysql-test-server started for this test
// run (the CTest fixture "mysqlserver"), read from the env file it wrote,
// whose path $MYSQL_TEST_ENV gives; and the mariadb command-line client, run
// as the server's admin account through its socket, to set up and read back
// what the code under test wrote, independently of that code.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/support/TestServerEnv.h"

class TMysqlTestServer : public TTestServerEnv {
public:
  static const TMysqlTestServer& Get() {
    static const TMysqlTestServer server;
    return server;
  }

  std::string Host() const { return Value("MYSQL_TEST_HOST"); }
  int Port() const { return std::stoi(Value("MYSQL_TEST_PORT")); }
  std::string User() const { return Value("MYSQL_TEST_USER"); }
  std::string Password() const { return Value("MYSQL_TEST_PASSWORD"); }
  // The empty schema the script made; the test user may also make schemas
  // named Database() + "_" + anything.
  std::string Database() const { return Value("MYSQL_TEST_DATABASE"); }

  // Runs SQL (statements separated by ";") with the mariadb client as the
  // admin account, in Schema when one is given, and answers what it
  // printed: one line per row, the columns separated by tabs, no column
  // names. Raises with the client's output when it fails. SQL must hold no
  // NUL; write bytes as hexadecimal literals and read them back with HEX().
  // The session runs in the server's usual sql_mode whatever the global one
  // is (a test may change that for a moment).
  std::string Admin(const std::string& SQL, const std::string& Schema = std::string()) const {
    const std::string statements =
        "SET SESSION sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,"
        "NO_ENGINE_SUBSTITUTION'; " + SQL;
    std::string command = "mariadb --no-defaults --batch --skip-column-names --default-character-set=utf8mb4";
    command += " --socket=" + ShellQuoted(Value("MYSQL_TEST_SOCKET"));
    command += " --user=" + ShellQuoted(Value("MYSQL_TEST_ADMIN"));
    if (!Schema.empty()) command += " --database=" + ShellQuoted(Schema);
    command += " --execute=" + ShellQuoted(statements) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot start the mariadb client");
    std::string output;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    const int status = pclose(pipe);
    if (status != 0) throw std::runtime_error("the mariadb client failed on \"" + SQL + "\": " + output);
    return output;
  }

  // A schema of the test's own, Database() + "_" + Suffix, made anew (an
  // older one of that name is dropped first), so that suites running side
  // by side never see each other's tables.
  std::string FreshSchema(const std::string& Suffix) const {
    const std::string name = Database() + "_" + Suffix;
    Admin("DROP DATABASE IF EXISTS `" + name + "`; CREATE DATABASE `" + name +
          "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    return name;
  }
  void DropSchema(const std::string& Name) const { Admin("DROP DATABASE IF EXISTS `" + Name + "`"); }

  static std::string ShellQuoted(const std::string& Text) {
    std::string quoted = "'";
    for (char c : Text) {
      if (c == '\'') {
        quoted += "'\\''";
      } else {
        quoted += c;
      }
    }
    return quoted + "'";
  }

  // Upper-case hexadecimal, as the server's HEX() writes it.
  static std::string Hex(const std::string& Bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : Bytes) {
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    return hex;
  }

private:
  TMysqlTestServer()
      : TTestServerEnv("MYSQL_TEST_ENV", "mysqlserver.env", "the MariaDB test server", "scripts/mysql-test-server") {}
};
