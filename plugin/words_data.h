// The built-in word data, embedded in the module at build time from data/words.bin.
#ifndef FILTER_PLUGIN_WORDS_DATA_H
#define FILTER_PLUGIN_WORDS_DATA_H

#include <cstddef>

namespace filter::data {

extern const unsigned char kWords[];
extern const std::size_t kWordsSize;

}  // namespace filter::data

#endif  // FILTER_PLUGIN_WORDS_DATA_H
