// Messages of init's input/output errors, by code.
#include "failure.h"

namespace filter {

// Supplies the text that inOutFailure() stores beside the code in a Failure, using fixed wording
// for listed codes.
std::string ioMessage(int code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    // Keeps unlisted codes distinguishable: 7 gives "I/O error 7".
    default: return "I/O error " + std::to_string(code);
  }
}

}  // namespace filter
