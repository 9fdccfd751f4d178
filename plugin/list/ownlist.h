// The module's own lists beside the built-in roots, each switched on in filter.ini: their
// roots, masked after the built-in ones, and their exceptions, which spare ordinary words from
// those roots' maskings only (applied as allow.txt lines are).
//
// The data form (data/extended.txt): UTF-8, one root a line; a line starting with "#" is a
// comment and a blank line is skipped; after a line "[exceptions]", one exception a line.
#ifndef FILTER_PLUGIN_LIST_OWNLIST_H
#define FILTER_PLUGIN_LIST_OWNLIST_H

#include <string>
#include <string_view>

namespace filter {

struct OwnList {
  std::string roots;       // Windows-1251, a line each (LF after each)
  std::string exceptions;  // the same
};

// The list in the data form; throws std::invalid_argument on a line Windows-1251 cannot hold.
OwnList parseOwnList(std::string_view utf8);

// The extended list (filter.ini's "extended = on"), read once from the module's own data.
const OwnList& extendedList();

// The Latin chat spellings ("translit = on"): those of the built-in roots, and those of the
// extended list's roots (with "extended = on" as well); read once from the module's own data.
const OwnList& translitList();
const OwnList& translitExtendedList();

}  // namespace filter

#endif  // FILTER_PLUGIN_LIST_OWNLIST_H
