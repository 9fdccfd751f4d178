// The paths of the files beside the module.
#include "list/filepath.h"

namespace filter {

// Cuts the module's file name just after its last separator and appends a name. A module name
// without a folder gives the bare name from wordFilePath, while pathBesideModule tests for that
// case first and returns nothing.
std::string wordFilePath(std::string_view moduleFileName, std::string_view separators,
                         std::string_view name) {
  const std::size_t cut = moduleFileName.find_last_of(separators);
  // With "/" as separator, "a/b.so" keeps "a/".
  std::string path(cut == std::string_view::npos ? std::string_view()
                                                 : moduleFileName.substr(0, cut + 1));
  return path.append(name);
}

std::optional<std::string> pathBesideModule(std::string_view moduleFileName,
                                            std::string_view separators, std::string_view name) {
  if (moduleFileName.find_last_of(separators) == std::string_view::npos) return std::nullopt;
  return wordFilePath(moduleFileName, separators, name);
}

}  // namespace filter
