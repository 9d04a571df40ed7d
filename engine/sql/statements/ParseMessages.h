// The error texts that several statement parsers raise, each typed once. The
// texts are the engine's own and stay exactly as they are: callers compare
// them.
#pragma once

inline constexpr const char* kTableNameExpected = "Table name expected, but '%s' found at line %d, column %d";
inline constexpr const char* kFieldNameExpected = "Field name expected, but '%s' found at line %d, column %d";
inline constexpr const char* kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";
inline constexpr const char* kOpenExpected = "'(' symbol expected, but '%s' found at line %d, column %d";
