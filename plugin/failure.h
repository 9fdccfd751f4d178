// A failure of init's file operations, carried as a value up to the one place (init itself)
// that hands it to the host the way the platform expects.
#ifndef FILTER_PLUGIN_FAILURE_H
#define FILTER_PLUGIN_FAILURE_H

#include <string>

namespace filter {

struct Failure {
  enum class Kind {
    FileOpen,  // the word file is there but cannot be opened: "Cannot open file <path>"
    InOut,     // an input/output error with a code of the table in ioMessage()
  };
  Kind kind;
  int code;
  std::string message;
};

// Message of the input/output error with the given code: 2 "File not found",
// 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input",
// any other code c: "I/O error c".
std::string ioMessage(int code);

inline Failure fileOpenFailure(int code, const std::string& path) {
  return {Failure::Kind::FileOpen, code, "Cannot open file " + path};
}

inline Failure inOutFailure(int code) { return {Failure::Kind::InOut, code, ioMessage(code)}; }

}  // namespace filter

#endif  // FILTER_PLUGIN_FAILURE_H
