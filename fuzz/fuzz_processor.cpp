// Fuzzes processor() through the module's entry points with arbitrary host strings: any
// length, embedded zeros, counted or constant. out must be zero-terminated within its 15002
// bytes, nothing beyond them written, and the message and its count unchanged.
#include <cstdlib>
#include <cstring>
#include <vector>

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
  std::vector<int32_t> storage((8 + size + 1 + 3) / 4);
  storage[0] = count;
  storage[1] = static_cast<int32_t>(size);
  char* text = reinterpret_cast<char*>(storage.data()) + 8;
  std::memcpy(text, data, size);
  text[size] = '\0';
  std::vector<char> out(QV_OUT_SIZE + 16, '\x55');
  processor(text, out.data());
  if (!std::memchr(out.data(), '\0', QV_OUT_SIZE) || out[QV_OUT_CHARS] != '\0') std::abort();
  for (std::size_t i = QV_OUT_SIZE; i < out.size(); ++i)
    if (out[i] != '\x55') std::abort();
  if (storage[0] != count || storage[1] != static_cast<int32_t>(size) ||
      std::memcmp(text, data, size) != 0)
    std::abort();
  return 0;
}
