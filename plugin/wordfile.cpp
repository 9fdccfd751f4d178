// The word file step of init.
#include "wordfile.h"

#include "platform.h"
#include "texts.h"

namespace filter {

std::string wordFilePath(std::string_view moduleFileName, std::string_view separators) {
  const std::size_t cut = moduleFileName.find_last_of(separators);
  std::string path(cut == std::string_view::npos ? std::string_view()
                                                 : moduleFileName.substr(0, cut + 1));
  return path + "words.txt";
}

std::optional<Failure> readWordFile(const std::string& path, std::string& content) {
  content.clear();
  // The list ends at the first zero byte: nothing after it is read, however large the file.
  return platform::readFile(path, [&](std::string_view chunk) {
    const std::size_t zero = chunk.find('\0');
    content.append(chunk.substr(0, zero));
    return zero == std::string_view::npos;
  });
}

std::optional<Failure> wordFileStep(std::string& fileText) {
  const std::string module = platform::moduleFileName();
  // Without a folder the path would fall back on the current directory, which plays no part.
  if (module.find_last_of(platform::kFolderSeparators) == std::string::npos)
    return inOutFailure(kInvalidFilename);
  const std::string path = wordFilePath(module, platform::kFolderSeparators);
  if (platform::isFile(path)) return readWordFile(path, fileText);
  if (auto failure = platform::createEmptyFile(path)) return failure;
  platform::showAbout(texts::kAbout.view());
  return std::nullopt;
}

}  // namespace filter
