// Replaces the program's operator new and delete with ones that count the allocations of the
// thread that asks for it (set g_countAllocations on that thread, read g_allocations). Include it
// in exactly one source file of a test program: the replacements are definitions. Every plain
// form is replaced, so that whatever new hands out, whichever delete takes back. Under
// AddressSanitizer nothing is replaced (the sanitizer's own new and delete check every pairing,
// and libraries mix forms it pairs only with its own): kCountsAllocations is false there and the
// counting tests skip.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool g_countAllocations = false;
std::atomic<long> g_allocations{0};
#ifdef __SANITIZE_ADDRESS__
constexpr bool kCountsAllocations = false;
}  // namespace
#else
constexpr bool kCountsAllocations = true;

void* CountedAllocation(std::size_t size) noexcept {
    if (g_countAllocations) ++g_allocations;
    return std::malloc(size != 0 ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = CountedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = CountedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
// Not inlined, so that the compiler does not see free() meet a pointer from new.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#endif
