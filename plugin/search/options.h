// How a list's patterns are to be searched: the form, the automaton's table, the instruction
// sets its kernels may use; and how a list's entries are handed over to be built from.
#ifndef FILTER_PLUGIN_SEARCH_OPTIONS_H
#define FILTER_PLUGIN_SEARCH_OPTIONS_H

#include <functional>
#include <optional>
#include <string_view>

#include "search/automaton.h"
#include "simd/simd.h"

namespace filter::search {

// Calls back with every entry of a list, in list order.
using EntryVisitor = std::function<void(std::string_view)>;
using EachEntry = std::function<void(const EntryVisitor&)>;

// The automaton (fast) or the hashed form (memory proportional to the list). Auto takes the
// automaton whenever Automaton::fits().
enum class Form { Auto, Automaton, Hashed };

struct Options {
  Form form = Form::Auto;
  Automaton::Table table = Automaton::Table::Auto;  // for the automaton
  // The instruction sets the kernels may use (the prefilter's, the four-letter filter's,
  // the disguises' skeleton), chosen once for all of them. None given: the best the
  // processor has, and the prefilter only where it pays. Given (the tests force each): held
  // to what the processor has, and the prefilter on at that level where its table allows
  // one; Off runs every plain loop and no prefilter.
  std::optional<simd::Level> level;
};

}  // namespace filter::search

#endif  // FILTER_PLUGIN_SEARCH_OPTIONS_H
