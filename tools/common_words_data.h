// The sample of common word forms that quorv --check masks, embedded from common_words.txt.
#ifndef FILTER_TOOLS_COMMON_WORDS_DATA_H
#define FILTER_TOOLS_COMMON_WORDS_DATA_H

#include <cstddef>

namespace filter::data {

extern const unsigned char kCommonWords[];
extern const std::size_t kCommonWordsSize;

}  // namespace filter::data

#endif  // FILTER_TOOLS_COMMON_WORDS_DATA_H
