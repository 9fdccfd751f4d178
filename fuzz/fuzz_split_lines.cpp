// Fuzzes cutting text into entries: no entry holds CR, LF or a zero byte, and nothing after the
// first zero byte is read.
#include <cstdlib>
#include <cstring>
#include <string>

#include "list/wordlist.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  const filter::WordList entries = filter::splitLines(block);
  const std::size_t zero = block.find('\0');
  const std::string_view read = block.substr(0, zero);
  std::size_t bytes = 0;
  for (const std::string& e : entries) {
    if (e.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
    bytes += e.size();
  }
  if (bytes > read.size() || entries.size() > read.size()) std::abort();
  // The entries are the block's own bytes, in order: joined with LF they cut the same way.
  std::string joined;
  for (const std::string& e : entries) joined += e + "\n";
  if (filter::splitLines(joined) != entries) std::abort();
  return 0;
}
