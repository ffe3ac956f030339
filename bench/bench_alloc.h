// Counts the program's heap allocations, so a benchmark can show that a frame makes none.
// Include it in exactly one source of a benchmark program: it replaces the global operator new.
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<bool> g_counting{false};  // count only while set
inline std::atomic<long> g_allocations{0};
}  // namespace bench

void* operator new(std::size_t n) {
  if (bench::g_counting.load(std::memory_order_relaxed)) bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
