// The framework tests' in-memory dataset, under the datasets that these
// tests bind to databases.
#include "tests/platform/db/MemDataSet.cpp"  // NOLINT(bugprone-suspicious-include)
