/*
 * Keeps every memory block in a HandleTable held by g_blocks, which the table create and delete
 * calls make and drop. Each public call first reports a bad handle through the checking macros,
 * then resolves it with Block and gives up quietly on null. Fixed-width access goes through Span,
 * which bounds-checks it, and through PeekBits and PokeBits, which assemble and split
 * little-endian values whatever the host order. Bulk copies are clipped with Fit.
 */
#include "engine/core/memory_blocks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/handle_table.h"
#include "engine/shell/checking.h"

namespace vemtrax {

namespace {

using MemoryBlockTable = HandleTable<MemoryBlock>;

std::unique_ptr<MemoryBlockTable> g_blocks;

MemoryBlock* Block(int handle) {
    return g_blocks ? g_blocks->Get(handle) : nullptr;
}

// For the checking mode: null when the handle names a block.
const char* BlockFault(int handle) {
    if (!g_blocks) return check::kBeforeDevice;
    return g_blocks->IsValid(handle) ? nullptr : "no memory block has this handle";
}

// calloc, so that big blocks come zeroed from the system without being touched. One byte at
// least, so that an empty block still has an address.
std::uint8_t* AllocateZeroed(std::uint32_t size) {
    return static_cast<std::uint8_t*>(std::calloc(std::max<std::uint32_t>(size, 1), 1));
}

// The block's bytes [offset, offset + n) when they all lie inside it, else null.
std::uint8_t* Span(int handle, int offset, std::uint32_t n) {
    MemoryBlock* block = Block(handle);
    if (block == nullptr || offset < 0) return nullptr;
    auto start = static_cast<std::uint32_t>(offset);
    // Compares n with the room left rather than start + n with size, so no sum can wrap: size 8,
    // offset 6, n 4 gives 4 > 2 and null, while offset 8 with n 0 passes.
    if (start > block->size || n > block->size - start) return nullptr;
    return block->data.get() + start;
}

std::uint32_t PeekBits(int handle, int offset, std::uint32_t n) {
    const std::uint8_t* p = Span(handle, offset, n);
    if (p == nullptr) return 0;
    std::uint32_t value = 0;
    // Reads from the highest byte down, shifting each in, so bytes 0x34 0x12 give 0x1234.
    for (std::uint32_t i = n; i-- > 0;) value = (value << 8) | p[i];
    return value;
}

void PokeBits(int handle, int offset, std::uint32_t value, std::uint32_t n) {
    std::uint8_t* p = Span(handle, offset, n);
    if (p == nullptr) return;
    // Byte i gets bits 8i to 8i+7, lowest byte first.
    for (std::uint32_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// How many of count bytes at offset fit in the block (0 when offset is outside it).
std::uint32_t Fit(const MemoryBlock& block, int offset, int count) {
    if (offset < 0 || count <= 0 || static_cast<std::uint32_t>(offset) >= block.size) return 0;
    // Size 10, offset 7, count 5 gives 3 bytes.
    return std::min(static_cast<std::uint32_t>(count),
                    block.size - static_cast<std::uint32_t>(offset));
}

}  // namespace

void CreateMemoryBlockTable() {
    // Dropping the old table frees every block it held before the new one starts empty.
    DeleteMemoryBlockTable();
    g_blocks = std::make_unique<MemoryBlockTable>();
}

void DeleteMemoryBlockTable() {
    g_blocks.reset();
}

int CreateMemoryBlock(int size) {
    VEMTRAX_CHECK_CALL(g_blocks ? nullptr : check::kBeforeDevice);
    if (!g_blocks || size < 0) return 0;
    // The nothrow form lets a failed allocation answer 0 instead of throwing.
    auto* block = new (std::nothrow) MemoryBlock{};
    if (block == nullptr) return 0;
    block->size = static_cast<std::uint32_t>(size);
    block->data.reset(AllocateZeroed(block->size));
    // The block has not reached the table yet, so it is deleted here by hand.
    if (!block->data) {
        delete block;
        return 0;
    }
    return g_blocks->Add(block);
}

void FreeMemoryBlock(int handle) {
    VEMTRAX_CHECK(handle, check::IgnoreZero(handle, BlockFault(handle)));
    if (g_blocks) g_blocks->Remove(handle);
}

int MemoryBlockSize(int handle) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    MemoryBlock* block = Block(handle);
    return block != nullptr ? static_cast<int>(block->size) : 0;
}

void ResizeMemoryBlock(int handle, int newSize) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    MemoryBlock* block = Block(handle);
    if (block == nullptr || newSize < 0) return;
    auto size = static_cast<std::uint32_t>(newSize);
    // The new buffer is made before anything changes, so a failed allocation leaves the old data
    // and size intact; growing from 4 to 8 bytes keeps 4 and leaves 4 zeros.
    std::uint8_t* data = AllocateZeroed(size);
    if (data == nullptr) return;
    std::memcpy(data, block->data.get(), std::min(block->size, size));
    block->data.reset(data);
    block->size = size;
}

void CopyMemoryBlock(int source, int sourceOffset, int destination, int destinationOffset,
                     int count) {
    VEMTRAX_CHECK2(source, BlockFault(source), destination, BlockFault(destination));
    MemoryBlock* from = Block(source);
    MemoryBlock* to = Block(destination);
    if (from == nullptr || to == nullptr) return;
    // Each side limits the count to what fits at its own offset: a source of 10 bytes at offset 8
    // and a destination of 20 at offset 0 with count 5 copy 2 bytes.
    std::uint32_t n = std::min(Fit(*from, sourceOffset, count), Fit(*to, destinationOffset, count));
    if (n == 0) return;
    // memmove, because source and destination can be the same block with overlapping ranges.
    std::memmove(to->data.get() + destinationOffset, from->data.get() + sourceOffset, n);
}

int PeekByte(int handle, int offset) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    return static_cast<int>(PeekBits(handle, offset, 1));
}

int PeekShort(int handle, int offset) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    return static_cast<int>(PeekBits(handle, offset, 2));
}

std::int32_t PeekInt(int handle, int offset) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    // The unsigned bits become signed, so bytes FF FF FF FF give -1.
    return static_cast<std::int32_t>(PeekBits(handle, offset, 4));
}

float PeekFloat(int handle, int offset) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    std::uint32_t bits = PeekBits(handle, offset, 4);
    float value;
    // Copies the bits, reinterpreting them without any numeric conversion.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PokeByte(int handle, int offset, int value) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    PokeBits(handle, offset, static_cast<std::uint32_t>(value), 1);
}

void PokeShort(int handle, int offset, int value) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    PokeBits(handle, offset, static_cast<std::uint32_t>(value), 2);
}

void PokeInt(int handle, int offset, std::int32_t value) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    PokeBits(handle, offset, static_cast<std::uint32_t>(value), 4);
}

void PokeFloat(int handle, int offset, float value) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PokeBits(handle, offset, bits, 4);
}

void CopyToMemoryBlock(int handle, int offset, const void* memory, int count) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    MemoryBlock* block = Block(handle);
    if (block == nullptr || memory == nullptr) return;
    std::uint32_t n = Fit(*block, offset, count);
    // Once Fit returns more than 0, offset is known to be non-negative and inside the block.
    if (n > 0) std::memmove(block->data.get() + offset, memory, n);
}

void CopyFromMemoryBlock(int handle, int offset, void* memory, int count) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    MemoryBlock* block = Block(handle);
    if (block == nullptr || memory == nullptr) return;
    std::uint32_t n = Fit(*block, offset, count);
    if (n > 0) std::memmove(memory, block->data.get() + offset, n);
}

void* MemoryBlockAddress(int handle) {
    VEMTRAX_CHECK(handle, BlockFault(handle));
    MemoryBlock* block = Block(handle);
    return block != nullptr ? block->data.get() : nullptr;
}

}  // namespace vemtrax
