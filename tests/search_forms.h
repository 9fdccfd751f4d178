// Every search form and table of the matcher, by name, for tests that run the same cases
// through all of them.
#ifndef FILTER_TESTS_SEARCH_FORMS_H
#define FILTER_TESTS_SEARCH_FORMS_H

#include <vector>

#include "masking/mask.h"

namespace filter::testing {

// Every form, and the tables in cache with and without their prefilter, forced to each level
// (a level the processor lacks falls back to the best it has; expectBuilt says which ran).
struct SearchForm {
  const char* name;
  Matcher::Options options;
};

inline const std::vector<SearchForm>& searchForms() {
  using T = Automaton::Table;
  static const std::vector<SearchForm> forms = {
      {"ByteTable", {Matcher::Form::Automaton, T::Bytes, simd::Level::Off}},
      {"ByteTableSsse3", {Matcher::Form::Automaton, T::Bytes, simd::Level::Ssse3}},
      {"ByteTableAvx2", {Matcher::Form::Automaton, T::Bytes, simd::Level::Avx2}},
      {"ClassTable", {Matcher::Form::Automaton, T::Classes, simd::Level::Off}},
      {"ClassTableSsse3", {Matcher::Form::Automaton, T::Classes, simd::Level::Ssse3}},
      {"ClassTableAvx2", {Matcher::Form::Automaton, T::Classes, simd::Level::Avx2}},
      {"ClassTableEightParts", {Matcher::Form::Automaton, T::ClassesEightParts, simd::Level::Off}},
      {"GramFilter", {Matcher::Form::Automaton, T::Grams, simd::Level::Off}},
      {"GramFilterAvx2", {Matcher::Form::Automaton, T::Grams, simd::Level::Avx2}},
      {"Hashed", {Matcher::Form::Hashed, T::Auto, simd::Level::Off}},
  };
  return forms;
}

}  // namespace filter::testing

#endif  // FILTER_TESTS_SEARCH_FORMS_H
