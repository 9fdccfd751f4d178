// The filter init builds from the files beside the module and every message runs through: the
// list's matcher (with filter.ini's disguises, if any), allow.txt and the settings. The module's
// entry points and the word tools (--check, --explain, filtercheck.exe) all mask through it.
#ifndef FILTER_PLUGIN_MASKING_FILTER_H
#define FILTER_PLUGIN_MASKING_FILTER_H

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "list/settings.h"
#include "masking/allow.h"
#include "masking/mask.h"
#include "masking/translit.h"
#include "search/options.h"
#include "simd/simd.h"
#include "text/cp1251.h"

namespace filter {

class Filter {
 public:
  // The exceptions of the module's own lists at the list's end: stretches spared from the
  // maskings of the list's entries from fromEntry on only (applied after allow.txt's lines,
  // as they are).
  struct OwnExceptions {
    search::EachEntry lines;
    std::size_t fromEntry;
  };

  // The Latin chat spellings after every other entry (masking/translit.h): entries fromEntry
  // on, with their own exceptions.
  struct Spellings {
    search::EachEntry spellings, exceptions;
    std::size_t fromEntry;
  };

  Filter() = default;  // masks nothing
  // From the list's entries and allow.txt's lines (none when allow is null), with settings;
  // level as search::Options says, for every part built.
  Filter(const search::EachEntry& list, const search::EachEntry* allow, const Settings& settings,
         const FoldTable& fold = cp1251::kFold, std::optional<simd::Level> level = {},
         const OwnExceptions* own = nullptr, const Spellings* spellings = nullptr);

  const Settings& settings() const { return settings_; }
  const Matcher& matcher() const { return matcher_; }
  const AllowList& allow() const { return allow_; }
  const Translit& translit() const { return translit_; }

  // Working space of one message, kept by the caller from call to call (one per caller, never
  // used by two calls at once).
  struct Workspace {
    Matcher::Workspace matcher;
    AllowList::Workspace allow;
    Translit::Workspace translit;
    std::vector<Translit::Step> spelled;
    std::string spelledResult;       // the result with the spellings' maskings
    std::vector<uint32_t> undoneBy;  // per spelling's masking: the allow line undoing it
    // Gives back what a long message grew past search::kKeptWorkingSpace.
    void releaseLarge() {
      matcher.releaseLarge(), allow.releaseLarge(), translit.search.releaseLarge();
      search::releaseIfLarge(translit.hits), search::releaseIfLarge(spelled);
      search::releaseIfLarge(spelledResult), search::releaseIfLarge(undoneBy);
    }
  };

  // What the tools ask of a message besides its text: every masking that starts among the
  // first limit characters, in the order performed, each with the allow.txt line (from 1)
  // that undid it, or 0 (past allow.txt's lines: the own exceptions', counted on).
  struct Traced {
    MaskStep step;
    std::size_t undoneBy;
    std::size_t spellingException = 0;  // the Latin spellings' exception (from 1) that undid it
  };

  // Masks message as the host is handed it: result views its first limit characters masked,
  // the maskings allow.txt covers undone (the message itself when nothing changes there, the
  // workspace otherwise, valid until the next call with it). Returns whether a masking stays
  // anywhere in the message: then the beep and the notice are due. Memory running out for
  // allow.txt's part masks the message as if there were no allow.txt (it only ever unmasks);
  // any other failure of memory is thrown.
  bool run(Workspace& work, std::string_view message, std::size_t limit, std::string_view& result,
           std::vector<Traced>* trace = nullptr) const;

 private:
  bool runList(Workspace& work, std::string_view message, std::size_t limit,
               std::string_view& result, std::vector<Traced>* trace) const;
  // The Latin spellings' maskings beside the list's: into result (and trace), and whether one
  // stays anywhere in the message.
  // masked: whether the list's maskings bring the notice already.
  bool addSpellings(Workspace& work, std::string_view message, std::size_t limit,
                    std::string_view& result, std::vector<Traced>* trace, bool masked) const;
  template <class Steps>
  void undoneBySpelled(Workspace& work, std::string_view message, const Steps& steps) const;
  // Whether a spelling's masking stays in message from index from on (a piece at a time).
  bool spelledPast(Workspace& work, std::string_view message, std::size_t from) const;

  Settings settings_;
  Matcher matcher_;
  AllowList allow_;
  Translit translit_;
};

// The module's Latin spellings (translit = on): those of the built-in roots, then with the
// extended list those of its roots, as entries fromEntry on (after every other entry).
Filter::Spellings moduleSpellings(bool extended, std::size_t fromEntry);

}  // namespace filter

#endif  // FILTER_PLUGIN_MASKING_FILTER_H
