// A failure of init, carried as a value up to the one place (init itself) that hands it to the
// host the way the platform expects; the codes of its input/output errors.
#ifndef FILTER_PLUGIN_BOUNDARY_FAILURE_H
#define FILTER_PLUGIN_BOUNDARY_FAILURE_H

#include <string>
#include <string_view>

#include "plugins.h"

namespace filter {

// Codes of init's input/output errors that have a message of their own; every other code c
// reads "I/O error c". On Windows any other code is the system's error code; on POSIX systems
// it is kSystemCodeBase plus the errno value, so that it never reads as one of these.
// (The codes are the host interface's, host/plugins.h.)
enum IoCode : int {
  kFileNotFound = QV_ERR_FILE_NOT_FOUND,                  // "File not found"
  kInvalidFilename = QV_ERR_INVALID_FILENAME,             // "Invalid filename"
  kTooManyOpenFiles = QV_ERR_TOO_MANY_OPEN_FILES,         // "Too many open files"
  kFileAccessDenied = QV_ERR_FILE_ACCESS_DENIED,          // "File access denied"
  kOutOfMemory = QV_ERR_OUT_OF_MEMORY,                    // no message of its own: "I/O error 8"
  kReadBeyondEndOfFile = QV_ERR_READ_BEYOND_END_OF_FILE,  // "Read beyond end of file"
  kDiskFull = QV_ERR_DISK_FULL,                           // "Disk full"
  kInvalidNumericInput = QV_ERR_INVALID_NUMERIC_INPUT,    // "Invalid numeric input"
  kUnexpected = static_cast<int>(QV_ERR_UNEXPECTED),      // "Unexpected error"
};
inline constexpr int kSystemCodeBase = QV_ERR_SYSTEM_BASE;

// Code of the failure "Resource <name> not found" (the built-in data missing from the module):
// the system's own code for a resource name that is not found.
inline constexpr int kResourceNotFound = QV_ERR_RESOURCE_NOT_FOUND;

struct Failure {
  enum class Kind {
    FileOpen,  // the word file is there but cannot be opened: "Cannot open file <path>"
    InOut,     // an input/output error: a code and its message, ioMessage(code)
    Resource,  // the built-in data is missing from the module: "Resource <name> not found"
  };
  Kind kind;
  int code;
  std::string message;
};

// Message of the input/output error with the given code (see IoCode).
std::string ioMessage(int code);

// The message of a FileOpen failure is this, then the path.
inline constexpr std::string_view kCannotOpenFile = "Cannot open file ";

inline Failure fileOpenFailure(int code, const std::string& path) {
  return {Failure::Kind::FileOpen, code, std::string(kCannotOpenFile) + path};
}

inline Failure inOutFailure(int code) { return {Failure::Kind::InOut, code, ioMessage(code)}; }

inline Failure resourceNotFound(const std::string& name) {
  return {Failure::Kind::Resource, kResourceNotFound, "Resource " + name + " not found"};
}

// Memory ran out while the list was read or its matcher built.
inline Failure outOfMemory() { return inOutFailure(kOutOfMemory); }

// The list is too large for the matcher's 32-bit indices (billions of entries or bytes): the
// host is told the same as for memory running out, which is what it amounts to.
inline Failure listTooLarge() { return inOutFailure(kOutOfMemory); }

// A failure inside the module none of the others names.
inline Failure unexpectedFailure() { return inOutFailure(kUnexpected); }

}  // namespace filter

#endif  // FILTER_PLUGIN_BOUNDARY_FAILURE_H
