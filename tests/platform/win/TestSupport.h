// Test helpers of the platform/win tests: a private folder for test files and
// a forked child process that the test drives over pipes (platform/win/Process.h).
#pragma once

#include "platform/win/Process.h"
#include "tests/support/TestFolder.h"

