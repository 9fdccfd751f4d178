// Allocations that fail on purpose, for the tests of running out of memory (failing_new.cpp).
#ifndef FILTER_TESTS_FAILING_NEW_H
#define FILTER_TESTS_FAILING_NEW_H

namespace filter::testing {

// The allocation after the next `allocations` ones (by operator new, in the program and the
// module it loaded) throws std::bad_alloc; the ones after it succeed again.
void failAllocationAfter(long allocations);
void stopFailingAllocations();
// Whether the allocation set to fail was reached since failAllocationAfter().
bool allocationFailed();

}  // namespace filter::testing

#endif  // FILTER_TESTS_FAILING_NEW_H
