// The program's operator new, which a test can make fail: the module loaded into the program
// allocates through it too (the program exports it, as it exports SayText), so a test can run
// out of memory at any allocation inside a call of the module.
#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace filter::testing {
namespace {

long countdown = -1;  // allocations left before one fails; -1: none fails, -2: one did

void* allocate(std::size_t n) {
  if (countdown == 0) {
    countdown = -2;  // one failure, then every allocation succeeds again
    throw std::bad_alloc();
  }
  if (countdown > 0) --countdown;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void failAllocationAfter(long allocations) { countdown = allocations; }
void stopFailingAllocations() { countdown = -1; }
bool allocationFailed() { return countdown == -2; }

}  // namespace filter::testing

// Exported (the build hides symbols by default), so that the module binds to these. Every
// form of new and delete goes through malloc and free, so that they always pair up.
#define FILTER_TEST_EXPORT __attribute__((visibility("default")))
FILTER_TEST_EXPORT void* operator new(std::size_t n) { return filter::testing::allocate(n); }
FILTER_TEST_EXPORT void* operator new[](std::size_t n) { return filter::testing::allocate(n); }
FILTER_TEST_EXPORT void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return filter::testing::allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
FILTER_TEST_EXPORT void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return operator new(n, t);
}
FILTER_TEST_EXPORT void operator delete(void* p) noexcept { std::free(p); }
FILTER_TEST_EXPORT void operator delete[](void* p) noexcept { std::free(p); }
FILTER_TEST_EXPORT void operator delete(void* p, std::size_t) noexcept { std::free(p); }
FILTER_TEST_EXPORT void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
FILTER_TEST_EXPORT void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
FILTER_TEST_EXPORT void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
