// The command line of the stand-in hosts (Linux and Windows): one parser for both.
#ifndef FILTER_TOOLS_HOST_OPTIONS_H
#define FILTER_TOOLS_HOST_OPTIONS_H

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "texts.h"

namespace quorv {

struct HostOptions {
  std::string plugin;  // --plugin PATH; empty: the default beside the host
  bool help = false, about = false, explain = false, check = false;
  bool notes = false;                            // --notes: every note on the built-in roots
  std::string checkFile;                         // --check FILE; empty: the module's own words.txt
  std::string error;                             // the argument that was not understood, if any
  std::pair<std::string, std::string> conflict;  // two options given that do not go together
};

// Parses the arguments after the program name. Without wordTools, --explain and --check are
// not known.
inline HostOptions parseHostOptions(int argc, char** argv, bool wordTools) {
  HostOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--about") {
      o.about = true;
    } else if (arg == "--explain" && wordTools) {
      o.explain = true;
    } else if (arg == "--check" && wordTools) {
      o.check = true;
      if (i + 1 < argc && argv[i + 1][0] != '-') o.checkFile = argv[++i];
    } else if (arg == "--notes" && wordTools) {
      o.notes = true;
    } else if (arg == "--plugin" && i + 1 < argc) {
      o.plugin = argv[++i];
    } else {
      o.error = std::string(arg);
      return o;
    }
  }
  if (o.check && o.explain) o.conflict = {"--check", "--explain"};
  return o;
}

// What the stand-in hosts do before anything else: print the usage for --help (status 0), or
// complain of an argument not understood or of options that do not go together (status 2).
// Nothing when neither applies.
inline std::optional<int> helpOrComplaint(const HostOptions& o, std::string_view usage) {
  const std::string u(usage);
  if (!o.error.empty()) {
    std::fprintf(stderr, "%s\n\n%s", say(Text::UnknownArgument, {"quorv", o.error}).c_str(),
                 u.c_str());
    return 2;
  }
  if (!o.conflict.first.empty()) {
    std::fprintf(stderr, "%s\n\n%s",
                 say(Text::DoNotGoTogether, {"quorv", o.conflict.first, o.conflict.second}).c_str(),
                 u.c_str());
    return 2;
  }
  if (o.help) {
    std::fputs(u.c_str(), stdout);
    return 0;
  }
  return std::nullopt;
}

}  // namespace quorv

#endif  // FILTER_TOOLS_HOST_OPTIONS_H
