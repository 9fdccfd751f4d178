// Reading filter.ini's settings.
#include "list/settings.h"

#include <optional>

#include "list/wordlist.h"
#include "text/fold.h"

namespace filter {

namespace {

// Turns "key = value" lines into a Settings object. SettingsReader::line trims a line, splits it,
// finds the field with settingOf and the value with valueOf, and stores only when both are known.
// The line count and the keys already set carry over between calls, so lines must come in file
// order.
std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::optional<bool> valueOf(std::string_view folded) {
  if (folded == "on" || folded == "yes" || folded == "true" || folded == "1") return true;
  if (folded == "off" || folded == "no" || folded == "false" || folded == "0") return false;
  return std::nullopt;
}

// The match is exact, so the key must already be in lower case.
bool* settingOf(Settings& s, std::string_view key) {
  if (key == "beep") return &s.beep;
  if (key == "notice") return &s.notice;
  if (key == "lookalikes") return &s.disguises.lookalikes;
  if (key == "repeats") return &s.disguises.repeats;
  if (key == "spaced") return &s.disguises.spaced;
  if (key == "extended") return &s.extended;
  if (key == "translit") return &s.translit;
  return nullptr;
}

}  // namespace

const std::vector<std::string_view>& settingKeys() {
  static const std::vector<std::string_view> keys = {"lookalikes", "repeats", "spaced", "extended",
                                                     "translit",   "beep",    "notice"};
  return keys;
}

void SettingsReader::line(std::string_view raw, bool longer) {
  // Counted before any return, so comments and blank lines keep the numbers in step with the file.
  ++line_;
  const std::string_view l = trimmed(raw);
  if (l.empty() || l.front() == ';' || l.front() == '#') return;
  const auto problem = [&](SettingsProblem::Kind kind, std::string key, std::string value,
                           std::size_t earlier = 0) {
    if (problems_) problems_->push_back({line_, kind, std::move(key), std::move(value), earlier});
  };
  if (lowerCase(l) == "[filter]" && !longer) return;
  // The first "=" splits: "beep = a=b" has the value "a=b", a BadValue.
  const std::size_t eq = l.find('=');
  if (eq == std::string_view::npos)
    return problem(SettingsProblem::Kind::NotASetting, "", std::string(l));
  const std::string key = lowerCase(trimmed(l.substr(0, eq)));
  const std::string_view value = trimmed(l.substr(eq + 1));
  bool* setting = settingOf(settings_, key);
  if (!setting) return problem(SettingsProblem::Kind::UnknownKey, key, std::string(value));
  // A cut line may show "on" with other text past the limit, so its value is refused unread.
  const std::optional<bool> v = longer ? std::nullopt : valueOf(lowerCase(value));
  if (!v) return problem(SettingsProblem::Kind::BadValue, key, std::string(value));
  for (auto& [k, at] : seen_)
    if (k == key) {
      problem(SettingsProblem::Kind::Repeated, key, std::string(value), at);
      at = line_;
      *setting = *v;
      return;
    }
  // Reached only with a good value, so a refused line never counts as the earlier one.
  seen_.emplace_back(key, line_);
  *setting = *v;
}

Settings parseSettings(std::string_view text, std::vector<SettingsProblem>* problems) {
  SettingsReader reader(problems);
  forEachLine(text, [&](std::string_view l) { reader.line(l); });
  return reader.settings();
}

}  // namespace filter
