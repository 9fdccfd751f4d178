// The paths of the files beside the module (words.txt, allow.txt, filter.ini): plain string
// work on the module's own file name, free of any platform call.
#ifndef FILTER_PLUGIN_LIST_FILEPATH_H
#define FILTER_PLUGIN_LIST_FILEPATH_H

#include <optional>
#include <string>
#include <string_view>

namespace filter {

// The folder part of moduleFileName (everything up to and including its last separator)
// followed by name ("words.txt" by default).
std::string wordFilePath(std::string_view moduleFileName, std::string_view separators,
                         std::string_view name = "words.txt");

// The same for the files init reads, which stand beside the module only: nothing when the
// module's name has no folder (an empty one included), where the path would fall back on the
// current directory, which plays no part.
std::optional<std::string> pathBesideModule(std::string_view moduleFileName,
                                            std::string_view separators, std::string_view name);

}  // namespace filter

#endif  // FILTER_PLUGIN_LIST_FILEPATH_H
