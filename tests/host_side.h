// The host's side of the interface in tests, fuzzers and the benchmark: SayText recorded as
// the host receives it. A program that acts as the host defines SayText by calling
// recordSayText, on Linux and on Windows alike.
#ifndef FILTER_TESTS_HOST_SIDE_H
#define FILTER_TESTS_HOST_SIDE_H

#include <cstdint>
#include <functional>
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

// How a recorded call differs from the notice as the module must post it: the text, a constant
// host string (count -1) of 21 characters, then 0 and -1. Empty when it does not.
inline std::string noticeMismatch(const SayTextCall& call) {
  std::string why;
  // "Ташвик: Не ругайтесь!" in Windows-1251.
  if (call.text != "\xD2\xE0\xF8\xE2\xE8\xEA: \xCD\xE5 \xF0\xF3\xE3\xE0\xE9\xF2\xE5\xF1\xFC!")
    why += "text '" + call.text + "' ";
  if (call.refCount != -1) why += "count " + std::to_string(call.refCount) + " ";
  if (call.length != 21) why += "length " + std::to_string(call.length) + " ";
  if (call.a != 0 || call.b != -1)
    why += "arguments " + std::to_string(call.a) + ", " + std::to_string(call.b);
  return why;
}

// What the host does with a notice besides recording it (a host that filters every line it
// shows runs the notice through processor too); nothing when empty.
inline std::function<void(const char*)>& onSayText() {
  static std::function<void(const char*)> fn;
  return fn;
}

inline int32_t recordSayText(const char* text, int32_t a, int32_t b) {
  const QvHostStringHeader* header = qv::headerOf(text);
  sayTextCalls().push_back(
      {std::string(qv::hostStringView(text)), header->refCount, header->length, a, b});
  if (onSayText()) onSayText()(text);
  return 0;
}

}  // namespace filter::testing

#endif  // FILTER_TESTS_HOST_SIDE_H
