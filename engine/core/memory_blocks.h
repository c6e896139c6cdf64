/// \file
/// Memory blocks: zero-filled byte buffers addressed by 1-based handles, with little-endian peeks
/// and pokes at byte offsets, copies and resizing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vemtrax {

/// \addtogroup core
/// @{

/// One block of the memory-block table.
struct MemoryBlock {
    /// Frees the data with std::free (it comes from std::calloc).
    struct FreeData {
        /// Frees p.
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], FreeData> data;  ///< zero-filled on creation
    std::uint32_t size;                              ///< in bytes
};

/// Makes the table. The device set-up creates it and the shutdown deletes it with every block;
/// creating it while one exists deletes the old one first. Without a table every operation below
/// does nothing and answers 0 or null.
void CreateMemoryBlockTable();
/// Deletes the table and every block in it. Harmless without a table.
void DeleteMemoryBlockTable();

// Every operation checks its handles; one that names no block does nothing and answers 0.
// Offsets and sizes are in bytes. Accesses are checked against the block: a peek that does not
// fit answers 0, a poke that does not fit changes nothing, and copies are cut to what lies
// inside the blocks.

/// A new zero-filled block of size bytes in the lowest free slot; its handle, or 0 for a negative
/// size, without a table, or when the memory cannot be had.
int CreateMemoryBlock(int size);
/// Frees the block; its handle names nothing afterwards.
void FreeMemoryBlock(int handle);
/// The block's size in bytes.
int MemoryBlockSize(int handle);
/// Keeps min(old, new) bytes and zero-fills a grown tail. A negative size, or memory that cannot
/// be had, leaves the block as it was.
void ResizeMemoryBlock(int handle, int newSize);
/// Copies min(count, source size - so, destination size - do) bytes; overlapping ranges of one
/// block copy as if through a temporary buffer. Nothing is copied for an offset outside a block.
void CopyMemoryBlock(int source, int sourceOffset, int destination, int destinationOffset,
                     int count);

/// The byte at offset, 0 to 255.
int PeekByte(int handle, int offset);
/// Two bytes at offset, little-endian, 0 to 65535 (not sign-extended).
int PeekShort(int handle, int offset);
/// Four bytes at offset, little-endian, as a signed value.
std::int32_t PeekInt(int handle, int offset);
/// Four bytes at offset, little-endian, as a float.
float PeekFloat(int handle, int offset);
/// Writes the low 8 bits of value at offset.
void PokeByte(int handle, int offset, int value);
/// Writes the low 16 bits of value at offset, little-endian.
void PokeShort(int handle, int offset, int value);
/// Writes the 32-bit value at offset, little-endian.
void PokeInt(int handle, int offset, std::int32_t value);
/// Writes the float's 32 bits at offset, little-endian.
void PokeFloat(int handle, int offset, float value);

/// Copies count bytes of memory into the block at offset, limited to size - offset; a null
/// pointer copies nothing.
void CopyToMemoryBlock(int handle, int offset, const void* memory, int count);
/// Copies count bytes of the block at offset to memory, limited to size - offset; a null pointer
/// copies nothing.
void CopyFromMemoryBlock(int handle, int offset, void* memory, int count);
/// The block's data, valid until it is freed or resized; null for a handle that names nothing.
void* MemoryBlockAddress(int handle);

/// @}

}  // namespace vemtrax
