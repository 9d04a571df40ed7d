// The engine's own context-modelling coder (PPM with information inheritance,
// secondary escape estimation and a carry-less range coder).
//
// Stored form: a 4-byte little-endian header (bits 0-3 order - 1, bits 4-11
// model memory in MB - 1, bits 12-15 the variant 6, the rest 0), then the code
// stream, which ends with a coded end marker; the plain length is not stored.
// Stored blocks stay readable only while the model, its memory layout and the
// coder are left exactly as they are: when the model memory fills up is part of
// the stream.
//
// Neither routine throws. Every call has its own model, so any number of calls
// may run at the same time.
#pragma once

#include "platform/rtl/Types.h"

// Writes the header and the code stream of InSize bytes of InBuf to OutBuf and
// returns the number of bytes written, header included. Returns 0 when Order is
// outside 1..16 or MemoryMB outside 1..256, when the model memory cannot be
// allocated, or when the result would not fit into OutCapacity bytes; nothing
// is ever written past OutCapacity. Callers size OutBuf as InSize + InSize div
// 20 + 50 bytes, which holds every result but pathological ones.
Integer PPMCompress(const void* InBuf, Integer InSize, void* OutBuf, Integer OutCapacity,
                    Integer Order, Integer MemoryMB);

// Decodes the InSize bytes of InBuf into OutBuf up to the end marker and returns
// the number of bytes produced (0 for an empty original). Returns 0 as well when
// the header is not of this variant, when the model memory cannot be allocated,
// or when the data would produce more than OutCapacity bytes (damaged input);
// nothing is ever written past OutCapacity. Code bytes wanted past InSize read
// as all one bits.
Integer PPMDecompress(const void* InBuf, Integer InSize, void* OutBuf, Integer OutCapacity);
