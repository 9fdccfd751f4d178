// Host strings as the module handles them: reading the message, holding a reference to it for
// the length of a call, the constant notice, and copying a text into the host's buffer.
#ifndef FILTER_HOST_HOSTSTRING_H
#define FILTER_HOST_HOSTSTRING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "plugins.h"

namespace qv {

inline const QvHostStringHeader* headerOf(const char* text) {
  return reinterpret_cast<const QvHostStringHeader*>(text - sizeof(QvHostStringHeader));
}

// The characters of a host string; a null pointer (or a negative length) is the empty string.
inline std::string_view hostStringView(const char* text) {
  if (!text) return {};
  const int32_t length = headerOf(text)->length;
  return length > 0 ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view();
}

// Holds one reference to a host string while it lives: counts up on construction and down on
// destruction, atomically; constants (count -1) and the null string are left alone.
class HostStringRef {
 public:
  explicit HostStringRef(const char* text)
      : count_(text ? const_cast<int32_t*>(&headerOf(text)->refCount) : nullptr) {
    if (count_ && __atomic_load_n(count_, __ATOMIC_RELAXED) == QV_CONSTANT_REFCOUNT)
      count_ = nullptr;
    if (count_) __atomic_add_fetch(count_, 1, __ATOMIC_ACQ_REL);
  }
  ~HostStringRef() {
    if (count_) __atomic_sub_fetch(count_, 1, __ATOMIC_ACQ_REL);
  }
  HostStringRef(const HostStringRef&) = delete;
  HostStringRef& operator=(const HostStringRef&) = delete;

 private:
  int32_t* count_;
};

// A constant host string laid out in static storage: count -1, length, characters, zero.
template <std::size_t N>
struct ConstantHostString {
  int32_t refCount;
  int32_t length;
  char chars[N + 1];
  const char* text() const { return chars; }
};

template <std::size_t N>
constexpr ConstantHostString<N> makeConstantHostString(std::string_view s) {
  ConstantHostString<N> h{QV_CONSTANT_REFCOUNT, static_cast<int32_t>(N), {}};
  for (std::size_t i = 0; i < N; ++i) h.chars[i] = s[i];
  return h;
}

// A host string owned by the host side (a host, or a test acting as one): count, length,
// characters and a zero byte, the count aligned as the atomic operations on it need.
class HostStringBuffer {
 public:
  explicit HostStringBuffer(std::string_view text, int32_t refCount = 1)
      : storage_((sizeof(QvHostStringHeader) + text.size() + 1 + 3) / 4) {
    header()->refCount = refCount;
    header()->length = static_cast<int32_t>(text.size());
    if (!text.empty()) std::memcpy(chars(), text.data(), text.size());
    chars()[text.size()] = '\0';
  }
  QvHostStringHeader* header() { return reinterpret_cast<QvHostStringHeader*>(storage_.data()); }
  char* chars() { return reinterpret_cast<char*>(storage_.data()) + sizeof(QvHostStringHeader); }
  std::string_view view() { return {chars(), static_cast<std::size_t>(header()->length)}; }

 private:
  std::vector<int32_t> storage_;
};

// Copies text into the host's buffer of QV_OUT_SIZE bytes: up to its first zero byte and at
// most QV_OUT_CHARS characters, then a terminating zero; out[QV_OUT_CHARS] is always zero.
// (Defined beside the module's vector code: one pass that also stops at a zero byte.)
void copyToHostBuffer(std::string_view text, char* out);

}  // namespace qv

#endif  // FILTER_HOST_HOSTSTRING_H
