// Host strings as the module handles them: reading the message, holding a reference to it for
// the length of a call, the constant notice, and copying a text into the host's buffer.
#ifndef FILTER_HOST_HOSTSTRING_H
#define FILTER_HOST_HOSTSTRING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Copies the n bytes at from to to, up to the first zero byte among them; returns how many
// were copied (n when there is none). One pass, sixteen bytes at a time where the processor has
// SSE2 (the baseline of both builds), so that it costs the same whatever the C runtime's
// memchr does (some run a byte at a time).
inline std::size_t copyUntilZero(const char* from, char* to, std::size_t n) {
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const auto load = [&](std::size_t k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
  };
  for (; i + 64 <= n; i += 64) {  // four at once: one test and branch for the four
    const __m128i a = load(i), b = load(i + 16), c = load(i + 32), d = load(i + 48);
    const __m128i zeros =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)),
                     _mm_or_si128(_mm_cmpeq_epi8(c, zero), _mm_cmpeq_epi8(d, zero)));
    if (_mm_movemask_epi8(zeros)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 48), d);
  }
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) break;  // a zero among these sixteen
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
  }
#else
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, from + i, 8);
    if ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) break;  // a zero byte in w
    std::memcpy(to + i, &w, 8);
  }
#endif
  for (; i < n && from[i] != '\0'; ++i) to[i] = from[i];
  return i;
}

// Copies text into the host's buffer of QV_OUT_SIZE bytes: up to its first zero byte and at
// most QV_OUT_CHARS characters, then a terminating zero; out[QV_OUT_CHARS] is always zero.
inline void copyToHostBuffer(std::string_view text, char* out) {
  if (!out) return;
  const std::size_t n =
      copyUntilZero(text.data(), out, text.size() < QV_OUT_CHARS ? text.size() : QV_OUT_CHARS);
  out[n] = '\0';
  out[QV_OUT_CHARS] = '\0';
}

}  // namespace qv

#endif  // FILTER_HOST_HOSTSTRING_H
