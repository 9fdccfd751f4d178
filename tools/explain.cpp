// The word tools' --explain, and the message as the module hands it on: the module's own
// filter, with allow.txt and the disguises filter.ini asks for.
#include <algorithm>
#include <utility>

#include "disguise/entry_search.h"
#include "disguise/index.h"
#include "plugins.h"
#include "texts.h"
#include "wordcheck.h"

namespace quorv {

filter::Filter filterOf(const SourcedList& s) {
  filter::Settings settings;
  if (s.hasSettings) settings = filter::parseSettings(s.settings.text);
  const filter::search::EachEntry allow = [&](const auto& visit) {
    filter::forEachLine(s.allow.text, visit);
  };
  const auto own = ownExceptionsOf(s);
  std::optional<filter::Filter::Spellings> spellings;
  if (!s.translit.empty())
    spellings = filter::moduleSpellings(!s.extended.empty(), s.translitFrom());
  return filter::Filter([&](const auto& visit) { s.blocks.forEach(visit); },
                        s.hasAllow ? &allow : nullptr, settings, filter::cp1251::kFold, {},
                        own ? &*own : nullptr, spellings ? &*spellings : nullptr);
}

namespace {

// "lookalikes, repeats" and the like: the disguises a masking needed, or "".
std::string namesOf(const filter::Disguises& d) {
  std::string names;
  for (const auto& [on, name] : {std::pair{d.lookalikes, "lookalikes"},
                                 std::pair{d.repeats, "repeats"}, std::pair{d.spaced, "spaced"}})
    if (on) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

// Which of the disguises caught an occurrence of entry over [pos, end) of text (as the
// earlier maskings left it) needs: the fewest that give it, none when the text there is the
// entry itself.
filter::Disguises neededFor(const filter::Disguises& caught, std::string_view text,
                            std::string_view entry, std::size_t pos, std::size_t end) {
  // The sets of disguises, fewest first.
  constexpr filter::Disguises kSets[] = {
      {false, false, false}, {true, false, false}, {false, true, false}, {false, false, true},
      {true, true, false},   {true, false, true},  {false, true, true},  {true, true, true}};
  for (const filter::Disguises& d : kSets) {
    if ((d.lookalikes && !caught.lookalikes) || (d.repeats && !caught.repeats) ||
        (d.spaced && !caught.spaced))
      continue;
    const filter::DisguiseIndex one([&](const auto& visit) { visit(entry); }, d, {},
                                    filter::cp1251::kFold, true);
    if (one.empty()) continue;
    filter::disguise::TextState state;
    state.read(text, filter::cp1251::kFold, filter::simd::Level::Off);
    const filter::disguise::EntryText e = one.textOf(0);
    bool found = false;
    filter::disguise::EntrySearch(d, e, state).eachAt(pos, [&](std::size_t to) {
      found |= to == end;
    });
    if (found) return d;
  }
  return caught;
}

}  // namespace

std::string filtered(const filter::Filter& f, std::string_view message) {
  filter::Filter::Workspace work;
  std::string_view result;
  f.run(work, message, QV_OUT_CHARS, result);
  return std::string(result.substr(0, result.find('\0')));
}

void explain(const SourcedList& s, const filter::Filter& f, std::string_view message,
             std::ostream& out) {
  // Every step in the order performed; those allow.txt undid say by which line.
  filter::Filter::Workspace work;
  std::string_view result;
  std::vector<filter::Filter::Traced> trace;
  const bool masked = f.run(work, message, QV_OUT_CHARS, result, &trace);
  const filter::Disguises& caught = f.settings().disguises;
  std::string text(message.substr(0, filter::disguise::kWindow));  // as the maskings left it
  for (const filter::Filter::Traced& t : trace) {
    const filter::MaskStep& st = t.step;
    std::string needs;
    if (caught.any() && st.pos + st.length <= text.size() && st.entry < s.translitFrom())
      needs = namesOf(neededFor(caught, text, s.entry(st.entry), st.pos, st.pos + st.length));
    if (st.pos + st.length <= text.size()) text.replace(st.pos, st.length, st.length, '*');
    if (st.pos >= QV_OUT_CHARS) continue;
    out << "  "
        << say(Text::MaskedAt, {describe(s, st.entry), std::to_string(st.pos + 1),
                                readable(message.substr(st.pos, st.length))});
    if (!needs.empty()) out << " (" << needs << ")";
    if (t.undoneBy || t.spellingException) out << undoneBy(s, t.undoneBy, t.spellingException);
    out << "\n";
  }
  if (message.size() > QV_OUT_CHARS)
    out << "  "
        << say(Text::LongMessage, {std::to_string(message.size()), std::to_string(QV_OUT_CHARS),
                                   masked ? "" : say(Text::NothingMasked)})
        << "\n";
}

}  // namespace quorv
