// Case folding: every byte through a byte-to-lower-case table (by default Windows-1251's own,
// cp1251::kFold; on Windows the module passes the system's). One byte in, one byte out, so a
// position in the folded text is the same position in the text.
#ifndef FILTER_PLUGIN_TEXT_FOLD_H
#define FILTER_PLUGIN_TEXT_FOLD_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "text/cp1251.h"

namespace filter {

using FoldTable = std::array<unsigned char, 256>;

// Writes text folded through the table to to (text.size() bytes).
inline void foldInto(std::string_view text, char* to, const FoldTable& fold) {
  for (std::size_t i = 0; i < text.size(); ++i)
    to[i] = static_cast<char>(fold[static_cast<unsigned char>(text[i])]);
}

// Appends text folded through the table to out.
inline void appendFolded(std::string_view text, std::string& out, const FoldTable& fold) {
  const std::size_t at = out.size();
  out.resize(at + text.size());
  foldInto(text, out.data() + at, fold);
}

// The text folded to lower case with the table; same length.
inline std::string lowerCase(std::string_view text, const FoldTable& fold = cp1251::kFold) {
  std::string out;
  appendFolded(text, out, fold);
  return out;
}

}  // namespace filter

#endif  // FILTER_PLUGIN_TEXT_FOLD_H
