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
      {"ByteTable",
       {.form = Matcher::Form::Automaton, .table = T::Bytes, .level = simd::Level::Off}},
      {"ByteTableSsse3",
       {.form = Matcher::Form::Automaton, .table = T::Bytes, .level = simd::Level::Ssse3}},
      {"ByteTableAvx2",
       {.form = Matcher::Form::Automaton, .table = T::Bytes, .level = simd::Level::Avx2}},
      {"ClassTable",
       {.form = Matcher::Form::Automaton, .table = T::Classes, .level = simd::Level::Off}},
      {"ClassTableSsse3",
       {.form = Matcher::Form::Automaton, .table = T::Classes, .level = simd::Level::Ssse3}},
      {"ClassTableAvx2",
       {.form = Matcher::Form::Automaton, .table = T::Classes, .level = simd::Level::Avx2}},
      {"ClassTableEightParts",
       {.form = Matcher::Form::Automaton,
        .table = T::ClassesEightParts,
        .level = simd::Level::Off}},
      {"GramFilter",
       {.form = Matcher::Form::Automaton, .table = T::Grams, .level = simd::Level::Off}},
      {"GramFilterAvx2",
       {.form = Matcher::Form::Automaton, .table = T::Grams, .level = simd::Level::Avx2}},
      {"Hashed", {.form = Matcher::Form::Hashed, .table = T::Auto, .level = simd::Level::Off}},
  };
  return forms;
}

}  // namespace filter::testing

#endif  // FILTER_TESTS_SEARCH_FORMS_H
