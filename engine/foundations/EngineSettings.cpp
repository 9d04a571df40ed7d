/*
 * Keeps one process-wide atomic flag, reachable only through three functions.
 */
#include "engine/foundations/EngineSettings.h"

namespace {
std::atomic<bool> GEncryptionUsed{false};
}

// A reader that gets true also sees the setter's earlier writes.
bool EngineEncryptionUsed() { return GEncryptionUsed.load(std::memory_order_acquire); }
void SetEngineEncryptionUsed() { GEncryptionUsed.store(true, std::memory_order_release); }
void ResetEngineEncryptionUsedForTesting() { GEncryptionUsed.store(false, std::memory_order_release); }
