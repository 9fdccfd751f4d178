// The word tools' --explain, and the message as the module hands it on: the module's own
// masking code, with allow.txt and the disguises filter.ini asks for.
#include <algorithm>
#include <utility>

#include "list/settings.h"
#include "plugins.h"
#include "wordcheck.h"

namespace quorv {

Filter filterOf(const SourcedList& s) {
  Filter f{matcherOf(s), allowOf(s), {}, {}, {}};
  if (s.hasSettings) f.disguises = filter::parseSettings(s.settings.text).disguises;
  if (f.disguises.any()) {
    f.words =
        filter::DisguisedMatcher([&](const auto& visit) { s.blocks.forEach(visit); }, f.disguises);
    if (s.hasAllow)
      f.allowed = filter::DisguisedMatcher(
          [&](const auto& visit) { filter::forEachLine(s.allow.text, visit); }, f.disguises, {},
          filter::cp1251::kFold, true);
  }
  return f;
}

namespace {

// The message masked with disguises caught, as the module does it: the maskings (those
// allow.txt undoes among them) and whether any stays.
bool maskDisguised(const Filter& f, std::string_view message, std::string& text,
                   std::vector<filter::MaskStep>* steps) {
  filter::DisguisedMatcher::Workspace work, allowWork;
  std::string_view result;
  const bool masked =
      f.words.maskMessage(f.allowed, work, allowWork, message, result, [&](std::string_view rest) {
        return (f.allow.empty() ? f.matcher.mask(rest, nullptr, 0)
                                : f.allow.mask(f.matcher, rest, 0))
            .masked;
      });
  text.assign(result);
  // Every masking of the window, those allow.txt undoes among them.
  if (steps)
    f.words.maskInPlace(work, message.substr(0, filter::DisguisedMatcher::kWindow), result, steps);
  return masked;
}

// "lookalikes, repeats" and the like: the disguises a masking needed, or "".
std::string namesOf(const filter::Disguises& d) {
  std::string names;
  for (const auto& [on, name] : {std::pair{d.lookalikes, "lookalikes"},
                                 std::pair{d.repeats, "repeats"}, std::pair{d.spaced, "spaced"}})
    if (on) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

// For each masking of a disguised run: the allow.txt line that undoes it (+1, or 0), and the
// disguises it needed.
void explainDisguised(const SourcedList& s, const Filter& f, std::string_view message,
                      const std::vector<filter::MaskStep>& steps,
                      std::vector<std::size_t>& undoneBy, std::vector<std::string>& needs) {
  const std::string_view window = message.substr(0, filter::DisguisedMatcher::kWindow);
  std::vector<std::pair<std::size_t, std::size_t>> allowed;  // per allow line: its occurrences
  std::vector<std::size_t> allowLine;
  filter::DisguisedMatcher::Workspace work;
  f.allowed.forEachOccurrence(work, window, [&](std::size_t line, std::size_t a, std::size_t b) {
    allowed.emplace_back(a, b);
    allowLine.push_back(line);
  });
  std::string text(window);  // as the earlier maskings left it
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const filter::MaskStep& st = steps[k];
    for (std::size_t j = 0; j < allowed.size(); ++j)
      if (allowed[j].first <= st.pos && st.pos + st.length <= allowed[j].second &&
          (undoneBy[k] == 0 || allowLine[j] + 1 < undoneBy[k]))
        undoneBy[k] = allowLine[j] + 1;
    needs[k] = namesOf(f.words.neededFor(text, s.entry(st.entry), st.pos, st.pos + st.length));
    text.replace(st.pos, st.length, st.length, '*');
  }
}

}  // namespace

std::string filtered(const Filter& f, std::string_view message) {
  std::string text;
  if (f.disguises.any()) {
    maskDisguised(f, message, text, nullptr);
    text.resize(std::min(text.size(), std::size_t{QV_OUT_CHARS}));
  } else {
    text = (f.allow.empty() ? f.matcher.mask(message, nullptr, QV_OUT_CHARS)
                            : f.allow.mask(f.matcher, message, QV_OUT_CHARS))
               .text;
  }
  return text.substr(0, text.find('\0'));
}

void explain(const SourcedList& s, const Filter& f, std::string_view message, std::ostream& out) {
  // Every step in the order performed; those allow.txt undid say by which line.
  std::vector<filter::MaskStep> steps;
  std::vector<std::size_t> undoneBy;  // allow line + 1, or 0
  std::vector<std::string> needs;     // the disguises each needed
  bool masked = false;
  if (f.disguises.any()) {
    std::string text;
    masked = maskDisguised(f, message, text, &steps);
    undoneBy.assign(steps.size(), 0);
    needs.assign(steps.size(), "");
    explainDisguised(s, f, message, steps, undoneBy, needs);
  } else {
    const filter::MaskResult r = f.matcher.mask(message, &steps, QV_OUT_CHARS);
    std::vector<filter::AllowList::Undone> undone;
    masked = f.allow.empty()
                 ? r.masked
                 : f.allow.mask(f.matcher, message, QV_OUT_CHARS, nullptr, &undone).masked;
    undoneBy.assign(steps.size(), 0);
    needs.assign(steps.size(), "");
    for (const auto& u : undone) undoneBy[u.order] = u.allowEntry + 1;
  }
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const filter::MaskStep& st = steps[k];
    if (st.pos >= QV_OUT_CHARS) continue;
    out << "  " << describe(s, st.entry) << " at " << st.pos + 1 << ": "
        << readable(message.substr(st.pos, st.length));
    if (!needs[k].empty()) out << " (" << needs[k] << ")";
    if (undoneBy[k])
      out << ", undone by allow.txt line " << undoneBy[k] << " "
          << readable(s.allow.line(undoneBy[k] - 1));
    out << "\n";
  }
  if (message.size() > QV_OUT_CHARS)
    out << "  (the message is " << message.size() << " characters long; the host is handed the "
        << "first " << QV_OUT_CHARS << ", and maskings after them are not listed"
        << (masked ? ")" : "; nothing was masked)") << "\n";
}

}  // namespace quorv
