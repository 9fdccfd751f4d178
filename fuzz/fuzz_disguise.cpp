// Fuzzes masking with disguises caught against the literal procedure: the first byte says which
// disguises are on (its low three bits) and whether allow.txt's entries are the list's second
// half; then an arbitrary list (the bytes before the next zero, cut into lines) and an arbitrary
// text (the rest). Same text, same flag, in every search form of the skeleton. The literal
// procedure is slow, so inputs are kept small.
#include <cstdlib>
#include <string>

#include "disguise/matcher.h"
#include "literal_disguise.h"
#include "search_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 2 || size > 400) return 0;
  const filter::Disguises d{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
  const bool withAllow = (data[0] & 8) != 0;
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
  const auto build = [&](const filter::WordList& l, const filter::Matcher::Options& options,
                         bool allowList = false) {
    return filter::DisguisedMatcher(
        [&](const auto& visit) {
          for (const std::string& e : l) visit(e);
        },
        d, options, filter::cp1251::kFold, allowList);
  };
  for (const auto& form : filter::testing::searchForms()) {
    const filter::DisguisedMatcher m = build(list, form.options);
    filter::DisguisedMatcher::Workspace work, allowWork;
    std::string_view result;
    const bool masked = withAllow ? m.maskAllowing(build(allowed, form.options, true), work,
                                                   allowWork, text, result)
                                  : m.maskInPlace(work, text, result);
    if (result.size() != text.size() || result != expected.text || masked != expected.masked)
      std::abort();
  }
  return 0;
}
