// The one filter: building it, and one message through it.
#include "masking/filter.h"

#include <algorithm>
#include <new>

#include "list/ownlist.h"

namespace filter {

// Builds the list's matcher, the allow lines and the Latin spellings from one set of settings,
// then takes each message through them in turn. The list's maskings come first, with those the
// allow lines cover undone; the spellings are then searched in the original message, not in the
// masked text, and their stars are laid over the first result. Both stages share one Workspace,
// and the returned view may point into it. The characters up to the limit decide the text handed
// back, while the returned flag also covers what lies past them.
Filter::Filter(const search::EachEntry& list, const search::EachEntry* allow,
               const Settings& settings, const FoldTable& fold, std::optional<simd::Level> level,
               const OwnExceptions* own, const Spellings* spellings)
    : settings_(settings),
      matcher_(list, {search::Form::Auto, Automaton::Table::Auto, level, settings.disguises},
               fold) {
  if (spellings)
    translit_ = Translit(spellings->spellings, spellings->exceptions, spellings->fromEntry);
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
  // Must run before addSpellings, which copies this result and returns this flag when no
  // spelling's masking stays.
  const bool masked = runList(work, message, limit, result, trace);
  if (translit_.empty()) return masked;
  return addSpellings(work, message, limit, result, trace, masked);
}

// Which of the spellings' maskings allow.txt undoes; memory running out for it undoes none
// (allow.txt only ever unmasks), as for the list's maskings.
template <class Steps>
void Filter::undoneBySpelled(Workspace& work, std::string_view message, const Steps& steps) const {
  try {
    allow_.undoneBy(
        work.allow, message, steps,
        [](const Translit::Step& t) -> const MaskStep& { return t.step; }, work.undoneBy);
  } catch (const std::bad_alloc&) {
    // One kNone for each step, since the callers read undoneBy by the step's index.
    work.undoneBy.assign(steps.size(), search::kNone);
  }
}

bool Filter::addSpellings(Workspace& work, std::string_view message, std::size_t limit,
                          std::string_view& result, std::vector<Traced>* trace, bool masked) const {
  const std::size_t shown = std::min(limit, message.size());
  std::vector<Translit::Step>& spelled = work.spelled;
  spelled.clear();
  translit_.find(work.translit, message, 0, shown, spelled, trace != nullptr);
  work.allow.newMessage();
  undoneBySpelled(work, message, spelled);
  bool kept = false;
  for (std::size_t k = 0; k < spelled.size(); ++k) {
    const Translit::Step& t = spelled[k];
    const uint32_t line = t.exception ? search::kNone : work.undoneBy[k];
    if (trace) trace->push_back({t.step, line == search::kNone ? 0 : line + 1, t.exception});
    if (t.exception || line != search::kNone) continue;
    // The result may view the message itself, so the stars go into a copy, made once at the first
    // masking that stays.
    if (!kept) work.spelledResult.assign(result), kept = true;
    // A masking can start before the limit and run past it: at 8 with length 5 in a result of 10
    // characters, only 8 and 9 are starred.
    const std::size_t to = std::min(work.spelledResult.size(), t.step.pos + t.step.length);
    for (std::size_t k = t.step.pos; k < to; ++k) work.spelledResult[k] = '*';
  }
  if (kept) result = work.spelledResult;
  // Past the handed part only the notice is in question, due already when anything was masked.
  return kept || masked || (shown < message.size() && spelledPast(work, message, shown));
}

// Stops at the first masking no allow line undoes, so a long message is often not searched to its
// end. From 100 in a message of 70000 the pieces are 100 to 65636 and 65636 to 70000.
bool Filter::spelledPast(Workspace& work, std::string_view message, std::size_t from) const {
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  for (std::size_t a = from; a < message.size(); a += kPiece) {
    work.spelled.clear();
    translit_.find(work.translit, message, a, std::min(message.size(), a + kPiece), work.spelled);
    undoneBySpelled(work, message, work.spelled);
    for (const uint32_t line : work.undoneBy)
      if (line == search::kNone) return true;
  }
  return false;
}

bool Filter::runList(Workspace& work, std::string_view message, std::size_t limit,
                     std::string_view& result, std::vector<Traced>* trace) const {
  if (!trace) {
    if (allow_.empty()) return matcher_.maskInPlace(work.matcher, message, limit, result);
    try {
      return allow_.maskInPlace(matcher_, work.allow, message, limit, result);
    } catch (const std::bad_alloc&) {
      // Starts again from the message with the matcher's own workspace; a second failure of memory
      // here goes to the caller.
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
    // Moved into the workspace because result is only a view and r ends with this block.
    work.allow.result = std::move(r.text);
    result = work.allow.result;
    masked = r.masked;
  }
  // The steps in the order performed: the undone ones know their place among all, the kept
  // ones fill the others in order.
  trace->clear();
  // The trace's size is the place of the next step. With A and B kept and one undone at order 1,
  // the trace becomes A, the undone one, B. Once the kept ones run out the undone ones follow
  // whatever their order, so kept is never read past its end.
  std::size_t k = 0, u = 0;
  while (k < kept.size() || u < undone.size())
    if (u < undone.size() && (k == kept.size() || undone[u].order == trace->size()))
      trace->push_back({undone[u].step, undone[u].allowEntry + 1}), ++u;
    else
      trace->push_back({kept[k++], 0});
  return masked;
}

Filter::Spellings moduleSpellings(bool extended, std::size_t fromEntry) {
  const auto both = [extended](auto part) {
    // Captures by value, as the returned visitor outlives this call. The built-in lines come
    // first, so their numbers are the same with or without the extended list.
    return [extended, part](const search::EntryVisitor& visit) {
      forEachLine(part(translitList()), visit);
      if (extended) forEachLine(part(translitExtendedList()), visit);
    };
  };
  return {both([](const OwnList& l) -> std::string_view { return l.roots; }),
          both([](const OwnList& l) -> std::string_view { return l.exceptions; }), fromEntry};
}

}  // namespace filter
