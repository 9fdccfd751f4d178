// Copying the result into the host's buffer (declared in the host interface).
#include "hoststring.h"
#include "simd/simd.h"

namespace qv {

void copyToHostBuffer(std::string_view text, char* out) {
  if (!out) return;
  const std::size_t n = filter::simd::copyUntilZero(
      text.data(), out, text.size() < QV_OUT_CHARS ? text.size() : QV_OUT_CHARS);
  out[n] = '\0';
  out[QV_OUT_CHARS] = '\0';
}

}  // namespace qv
