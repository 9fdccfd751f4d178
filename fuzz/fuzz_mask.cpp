// Fuzzes masking against the literal procedure: an arbitrary list (the bytes before the first
// zero, cut into lines) and an arbitrary text (the rest); same text, same flag, same length, in
// every search form and table, also when only the first third of the result is wanted.
#include <cstdlib>
#include <string>

#include "literal_mask.h"
#include "masking/mask.h"
#include "search_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = input.find('\0');
  if (zero == std::string_view::npos) return 0;
  const filter::WordList list = filter::splitLines(input.substr(0, zero));
  const std::string_view text = input.substr(zero + 1);
  const filter::MaskResult expected = filter::testing::literalMask(text, list);
  for (const auto& form : filter::testing::searchForms()) {
    const filter::Matcher m(list, form.options);
    const filter::MaskResult r = m.mask(text);
    if (r.text.size() != text.size() || r.text != expected.text || r.masked != expected.masked)
      std::abort();
    // Only a first part wanted, as processor() wants its 15,001 characters.
    const std::size_t limit = text.size() / 3;
    const filter::MaskResult cut = m.mask(text, nullptr, limit);
    if (cut.text != expected.text.substr(0, limit) || cut.masked != expected.masked) std::abort();
  }
  return 0;
}
