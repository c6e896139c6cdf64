// Replaces the program's operator new and delete with ones that count the allocations of the
// thread that asks for it (set g_countAllocations on that thread, read g_allocations). Include it
// in exactly one source file of a test program: the replacements are definitions.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool g_countAllocations = false;
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (g_countAllocations) ++g_allocations;
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
// Not inlined, so that the compiler does not see free() meet a pointer from new.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
