// The host's side of the interface in tests, fuzzers and the benchmark: SayText recorded as
// the host receives it. A program that acts as the host defines SayText by calling
// recordSayText, on Linux and on Windows alike.
#ifndef FILTER_TESTS_HOST_SIDE_H
#define FILTER_TESTS_HOST_SIDE_H

#include <cstdint>
#include <string>
#include <vector>

#include "hoststring.h"
#include "plugins.h"

namespace filter::testing {

// One call the module made to the host's SayText.
struct SayTextCall {
  std::string text;
  int32_t refCount;
  int32_t length;
  int32_t a;
  int32_t b;
};

inline std::vector<SayTextCall>& sayTextCalls() {
  static std::vector<SayTextCall> calls;
  return calls;
}

inline int32_t recordSayText(const char* text, int32_t a, int32_t b) {
  const QvHostStringHeader* header = qv::headerOf(text);
  sayTextCalls().push_back(
      {std::string(qv::hostStringView(text)), header->refCount, header->length, a, b});
  return 0;
}

}  // namespace filter::testing

#endif  // FILTER_TESTS_HOST_SIDE_H
