// Memory blocks: zero-filled byte buffers addressed by 1-based handles, with little-endian peeks
// and pokes at byte offsets, copies and resizing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vemtrax {

struct MemoryBlock {
    struct FreeData {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], FreeData> data;  // zero-filled on creation
    std::uint32_t size;
};

// The device set-up creates the table and the shutdown deletes it with every block. Creating it
// while one exists deletes the old one first. Without a table every operation below does nothing
// and answers 0 or null.
void CreateMemoryBlockTable();
void DeleteMemoryBlockTable();

// Every operation checks its handles; one that names no block does nothing and answers 0.
// Accesses are checked against the block: a peek that does not fit answers 0, a poke that does
// not fit changes nothing, and copies are cut to what lies inside the blocks.

// A new zero-filled block in the lowest free slot; 0 for a negative size or when the memory
// cannot be had.
int CreateMemoryBlock(int size);
void FreeMemoryBlock(int handle);
int MemoryBlockSize(int handle);
// Keeps min(old, new) bytes and zero-fills a grown tail. A negative size, or memory that cannot
// be had, leaves the block as it was.
void ResizeMemoryBlock(int handle, int newSize);
// Copies min(count, source size - so, destination size - do) bytes; overlapping ranges of one
// block copy as if through a temporary buffer. Nothing is copied for an offset outside a block.
void CopyMemoryBlock(int source, int sourceOffset, int destination, int destinationOffset,
                     int count);

// PeekByte gives 0..255 and PeekShort 0..65535: neither sign-extends.
int PeekByte(int handle, int offset);
int PeekShort(int handle, int offset);
std::int32_t PeekInt(int handle, int offset);
float PeekFloat(int handle, int offset);
void PokeByte(int handle, int offset, int value);   // the low 8 bits
void PokeShort(int handle, int offset, int value);  // the low 16 bits
void PokeInt(int handle, int offset, std::int32_t value);
void PokeFloat(int handle, int offset, float value);  // the float's 32 bits

// Memory to block and block to memory, count limited to size - offset.
void CopyToMemoryBlock(int handle, int offset, const void* memory, int count);
void CopyFromMemoryBlock(int handle, int offset, void* memory, int count);
// The block's data, valid until it is freed or resized; null for a handle that names nothing.
void* MemoryBlockAddress(int handle);

}  // namespace vemtrax
