// Fuzzes masking with disguises caught against the literal procedure: the first byte says which
// disguises are on (its low three bits), whether allow.txt's entries are the list's second
// half (bit 3) and whether the skeleton is searched with chains, as long lists' are (bit 4);
// then an arbitrary list (the bytes before the next zero, cut into lines) and an arbitrary
// text (the rest). Same text, same flag, in every search form. The literal
// procedure is slow, so inputs are kept small.
#include <cstdlib>
#include <string>

#include "literal_disguise.h"
#include "masking/allow.h"
#include "masking/mask.h"
#include "search_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 2 || size > 400) return 0;
  const filter::Disguises d{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
  const bool withAllow = (data[0] & 8) != 0;
  const std::size_t chainedBytes = (data[0] & 16) != 0 ? 0 : filter::disguise::kChainedBytes;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t zero = input.find('\0');
  if (zero == std::string_view::npos) return 0;
  filter::WordList list = filter::splitLines(input.substr(0, zero)), allowed;
  if (list.size() > 12) return 0;
  if (withAllow) {
    allowed.assign(list.begin() + list.size() / 2, list.end());
    list.resize(list.size() / 2);
  }
  const std::string_view text = input.substr(zero + 1);
  const filter::testing::LiteralDisguises literal(d);
  const filter::MaskResult expected =
      withAllow ? literal.maskAllowing(text, list, allowed) : literal.mask(text, list);
  for (const auto& form : filter::testing::searchForms()) {
    filter::Matcher::Options options = form.options;
    options.disguises = d;
    options.chainedBytes = chainedBytes;
    const filter::Matcher m(list, options);
    const filter::MaskResult got =
        withAllow ? filter::AllowList(allowed, filter::cp1251::kFold, filter::AllowList::kPiece, d,
                                      filter::disguise::kWindow, chainedBytes)
                        .mask(m, text)
                  : m.mask(text);
    if (got.text.size() != text.size() || got.text != expected.text ||
        got.masked != expected.masked)
      std::abort();
  }
  return 0;
}
