// The KEY=VALUE lines (the value up to the end of the line) of the env file
// that a test-server script (scripts/http-test-server,
// scripts/mysql-test-server) wrote when it started its server, read from
// the path in an environment variable.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

class TTestServerEnv {
public:
  std::string Value(const std::string& Key) const {
    auto it = FValues.find(Key);
    if (it == FValues.end()) throw std::runtime_error(FFileName + " has no " + Key);
    return it->second;
  }

protected:
  // Raises, naming the script that starts the server, when the file cannot
  // be read or is empty: no test runs against a server that is not there.
  TTestServerEnv(const char* Variable, const std::string& FileName, const std::string& What,
                 const std::string& Script)
      : FFileName(FileName) {
    const char* path = std::getenv(Variable);
    std::ifstream in(path != nullptr ? path : "");
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) FValues[line.substr(0, equals)] = line.substr(equals + 1);
    }
    if (FValues.empty()) {
      throw std::runtime_error(What + " does not run: start it with " + Script + " start DIR and set " + Variable +
                               " to DIR/" + FileName + " (read: " + (path != nullptr ? path : "nothing") + ")");
    }
  }

private:
  std::string FFileName;
  std::map<std::string, std::string> FValues;
};
