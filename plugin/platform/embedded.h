// The data embedded in the programs at build time, each as its bytes and their count
// (cmake/Embed.cmake writes the source of each one).
#ifndef FILTER_PLUGIN_PLATFORM_EMBEDDED_H
#define FILTER_PLUGIN_PLATFORM_EMBEDDED_H

#include <cstddef>

namespace filter::data {

// data/words.bin, the built-in roots, in the module (on Windows they are its resource WORDS
// instead).
extern const unsigned char kWords[];
extern const std::size_t kWordsSize;

// data/extended.txt, the extended list's roots and exceptions (list/ownlist.h), in every
// build of the module.
extern const unsigned char kExtended[];
extern const std::size_t kExtendedSize;

// data/translit.txt and data/translit-extended.txt, the Latin chat spellings.
extern const unsigned char kTranslit[];
extern const std::size_t kTranslitSize;
extern const unsigned char kTranslitExtended[];
extern const std::size_t kTranslitExtendedSize;

// tools/common_words.txt, the sample of common word forms --check tries every root on (the
// tools only).
extern const unsigned char kCommonWords[];
extern const std::size_t kCommonWordsSize;

}  // namespace filter::data

#endif  // FILTER_PLUGIN_PLATFORM_EMBEDDED_H
