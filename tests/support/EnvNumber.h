// A test's size or seed from the environment: the number in variable Name,
// or Default when it is unset or empty. scripts/fuzz sets them for long runs.
#pragma once

#include <cstdlib>

inline unsigned EnvNumber(const char* Name, unsigned Default) {
  const char* value = std::getenv(Name);
  return value != nullptr && *value != '\0' ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : Default;
}
