// The one filter: building it, and one message through it.
#include "masking/filter.h"

#include <new>

namespace filter {

Filter::Filter(const search::EachEntry& list, const search::EachEntry* allow,
               const Settings& settings, const FoldTable& fold, std::optional<simd::Level> level,
               const OwnExceptions* own)
    : settings_(settings),
      matcher_(list, {search::Form::Auto, Automaton::Table::Auto, level, settings.disguises},
               fold) {
  const search::Options options{search::Form::Auto, Automaton::Table::Auto, level};
  if (!own) {
    if (allow) allow_ = AllowList(*allow, fold, AllowList::kPiece, settings.disguises, options);
    return;
  }
  // allow.txt's lines, then the exceptions, scoped to the own entries.
  std::size_t allowLines = 0;
  if (allow) (*allow)([&](std::string_view) { ++allowLines; });
  const search::EachEntry both = [&](const search::EntryVisitor& visit) {
    if (allow) (*allow)(visit);
    own->lines(visit);
  };
  allow_ = AllowList(both, fold, AllowList::kPiece, settings.disguises, options, disguise::kWindow,
                     {allowLines, own->fromEntry});
}

bool Filter::run(Workspace& work, std::string_view message, std::size_t limit,
                 std::string_view& result, std::vector<Traced>* trace) const {
  if (!trace) {
    if (allow_.empty()) return matcher_.maskInPlace(work.matcher, message, limit, result);
    try {
      return allow_.maskInPlace(matcher_, work.allow, message, limit, result);
    } catch (const std::bad_alloc&) {
      return matcher_.maskInPlace(work.matcher, message, limit, result);
    }
  }
  std::vector<MaskStep> kept;
  std::vector<AllowList::Undone> undone;
  bool masked = false;
  if (allow_.empty()) {
    masked = matcher_.maskInPlace(work.matcher, message, limit, result, &kept);
  } else {
    MaskResult r = allow_.mask(matcher_, work.allow, message, limit, &kept, &undone);
    work.allow.result = std::move(r.text);
    result = work.allow.result;
    masked = r.masked;
  }
  // The steps in the order performed: the undone ones know their place among all, the kept
  // ones fill the others in order.
  trace->clear();
  std::size_t k = 0, u = 0;
  while (k < kept.size() || u < undone.size())
    if (u < undone.size() && (k == kept.size() || undone[u].order == trace->size()))
      trace->push_back({undone[u].step, undone[u].allowEntry + 1}), ++u;
    else
      trace->push_back({kept[k++], 0});
  return masked;
}

}  // namespace filter
