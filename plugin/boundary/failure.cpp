// Messages of init's input/output errors, by code.
#include "boundary/failure.h"

namespace filter {

// Turns an error code into the text that inOutFailure stores beside it; no code is rejected, since
// unlisted ones reach the default.
std::string ioMessage(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kInvalidFilename: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kFileAccessDenied: return "File access denied";
    case kReadBeyondEndOfFile: return "Read beyond end of file";
    case kDiskFull: return "Disk full";
    case kInvalidNumericInput: return "Invalid numeric input";
    case kUnexpected: return "Unexpected error";
    // kOutOfMemory lands here too, so outOfMemory() and listTooLarge() carry the same numbered
    // text.
    default: return "I/O error " + std::to_string(code);
  }
}

}  // namespace filter
