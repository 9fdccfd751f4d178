// filter.ini: the optional settings beside the module. Absent (or a link to nothing), every
// setting has its default and the module behaves exactly as without the file.
//
// The format: one "key = value" a line (spaces and tabs around keys and values ignored); a line
// whose first character other than a space or a tab is ";" or "#" is a comment; a "[filter]"
// header may stand anywhere; keys and values ignore case; values are on/off, yes/no,
// true/false or 1/0; a later line for a key wins. Read in the encodings and with the line
// breaks of words.txt, up to a zero character. An unknown key or a bad value leaves its line
// out (a typo must not switch the filter off); blank lines are fine. --check names each.
//
// The settings (all but beep and notice off by default):
//   lookalikes = on  Latin letters and digits that look like Cyrillic ones count as those,
//                    inside words holding a Cyrillic letter (disguise/rules.h)
//   repeats = on     a letter of a root also matches a longer run of it
//   spaced = on      a root also matches spelled out, its letters standing alone
//   extended = on    the module's extended list of roots follows the built-in ones, with its
//                    own exceptions (list/ownlist.h)
//   translit = on    the Latin chat spellings of the roots follow every other entry
//                    (masking/translit.h)
//   beep = off       masks without the beep
//   notice = off     masks without posting the notice (SayText is not called)
#ifndef FILTER_PLUGIN_LIST_SETTINGS_H
#define FILTER_PLUGIN_LIST_SETTINGS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace filter {

// Which disguises are caught.
struct Disguises {
  bool lookalikes = false;
  bool repeats = false;
  bool spaced = false;
  bool any() const { return lookalikes || repeats || spaced; }
};

struct Settings {
  Disguises disguises;
  bool extended = false;
  bool translit = false;
  bool beep = true;
  bool notice = true;
};

// A line of filter.ini that was left out or overridden, for --check.
struct SettingsProblem {
  enum class Kind { UnknownKey, BadValue, NotASetting, Repeated };
  std::size_t line;  // from 1
  Kind kind;
  std::string key;          // as written (folded to lower case)
  std::string value;        // as written
  std::size_t earlier = 0;  // Repeated: the line it overrides
};

// Reads filter.ini a line at a time (Windows-1251), as the file is read: nothing but the line
// at hand is held, however large the file.
class SettingsReader {
 public:
  // At most this much of a line is looked at: no setting is longer.
  static constexpr std::size_t kMaxLine = 4096;
  explicit SettingsReader(std::vector<SettingsProblem>* problems = nullptr) : problems_(problems) {}
  // The next line; longer: it went on past kMaxLine bytes with more than spaces and tabs (a
  // line that is no comment is then left out).
  void line(std::string_view text, bool longer = false);
  const Settings& settings() const { return settings_; }

 private:
  Settings settings_;
  std::vector<SettingsProblem>* problems_;
  std::vector<std::pair<std::string, std::size_t>> seen_;  // key, line it was set on
  std::size_t line_ = 0;
};

// The settings of a filter.ini's text (Windows-1251), and what was left out when problems is
// given.
Settings parseSettings(std::string_view text, std::vector<SettingsProblem>* problems = nullptr);

// The keys filter.ini knows, in the order the README lists them.
const std::vector<std::string_view>& settingKeys();

}  // namespace filter

#endif  // FILTER_PLUGIN_LIST_SETTINGS_H
