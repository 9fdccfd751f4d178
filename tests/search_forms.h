// Every search form and table of the matcher, by name, for tests that run the same cases
// through all of them.
#ifndef FILTER_TESTS_SEARCH_FORMS_H
#define FILTER_TESTS_SEARCH_FORMS_H

#include <vector>

#include "mask.h"

namespace filter::testing {

struct SearchForm {
  const char* name;
  Matcher::Options options;
};

inline const std::vector<SearchForm>& searchForms() {
  using T = Automaton::Table;
  static const std::vector<SearchForm> forms = {
      {"ByteTable", {Matcher::Form::Automaton, T::Bytes}},
      {"ClassTable", {Matcher::Form::Automaton, T::Classes}},
      {"ClassTableEightParts", {Matcher::Form::Automaton, T::ClassesEightParts}},
      {"Hashed", {Matcher::Form::Hashed, T::Auto}},
  };
  return forms;
}

}  // namespace filter::testing

#endif  // FILTER_TESTS_SEARCH_FORMS_H
