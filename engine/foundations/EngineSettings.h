// Process-wide engine settings and flags.
//
// They are atomics because the cache thread and every session thread read
// them while tests and start-up code set them.
#pragma once

#include <atomic>

#include "platform/rtl/Types.h"

// Copy block size of every engine stream.
inline std::atomic<Integer> DefaultStreamBlockSize{102400};
inline std::atomic<Integer> FileStreamBlockSize{102400};
inline std::atomic<Integer> TempFileBlockSize{32768};
// A temporary stream moves from memory to a file above this size.
inline std::atomic<Integer> TemporaryStreamMemoryLimit{1048576};
// Internal files larger than this are stored compressed.
inline std::atomic<Integer> InternalFileCompressionThreshold{1433};
inline std::atomic<Integer> MemoryPageSize{4096};
inline std::atomic<Integer> TemporaryPageSize{4096};
// Replaced when the memory manager starts by the 4 KB pages in a tenth of
// the free physical memory.
inline std::atomic<Integer> TemporaryPagesInMemory{1000};
inline std::atomic<Integer> CacheTrimInterval{10000};
inline std::atomic<Integer> CacheThreadSleep{100};
inline std::atomic<Integer> CachePageMaxAge{3600000};
inline std::atomic<Int64> CacheTrimMemory{20971520};
// The most bytes of committed pages one page cache keeps: a read that would
// take it further makes its oldest unused pages leave at once, without
// waiting for the trim pass. 0 sets no limit.
inline std::atomic<Int64> CacheSizeLimit{67108864};
// Longest wait of a readers/writer lock call, in milliseconds.
inline std::atomic<Integer> LockWaitTimeout{10000};

// Set once any encrypted data has passed through the engine. From then on
// freed buffers are wiped and temporary files enciphered. It never turns off
// again: an unencrypted database opened later must not stop the wiping of
// what an encrypted one left in memory or temporary files.
bool EngineEncryptionUsed();
void SetEngineEncryptionUsed();
// Only for tests that need a fresh engine state.
void ResetEngineEncryptionUsedForTesting();
