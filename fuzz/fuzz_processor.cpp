// Fuzzes processor() through the module's entry points with arbitrary host strings: any
// length, embedded zeros, counted or constant. out must be zero-terminated within its 15002
// bytes, nothing beyond them written, and the message and its count unchanged.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hoststring.h"
#include "plugins.h"

extern "C" int32_t QV_CALL SayText(const char*, int32_t, int32_t) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  const int32_t count = data[0] & 1 ? -1 : 1;
  ++data, --size;
  qv::HostStringBuffer message(std::string_view(reinterpret_cast<const char*>(data), size), count);
  std::vector<char> out(QV_OUT_SIZE + 16, '\x55');
  processor(message.chars(), out.data());
  if (!std::memchr(out.data(), '\0', QV_OUT_SIZE) || out[QV_OUT_CHARS] != '\0') std::abort();
  for (std::size_t i = QV_OUT_SIZE; i < out.size(); ++i)
    if (out[i] != '\x55') std::abort();
  if (message.header()->refCount != count ||
      message.header()->length != static_cast<int32_t>(size) ||
      std::memcmp(message.chars(), data, size) != 0)
    std::abort();
  return 0;
}
