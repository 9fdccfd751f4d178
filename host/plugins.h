// The host interface of the word filter, as both sides see it: the four entry points the chat
// host calls in the module, the host's SayText that the module calls back, the host-string
// layout, and the failures that init hands to the host.
//
// Calling order: load; category() and about() any number of times; init(); processor() once per
// message; unload. All calls come from one host thread, never two at once.
#ifndef FILTER_HOST_PLUGINS_H
#define FILTER_HOST_PLUGINS_H

#include <stdint.h>

#ifdef __cplusplus
#include <stdexcept>
#include <string>
#endif

// Calling convention of every function across the boundary (the entry points and SayText).
#if defined(_WIN32) && !defined(_WIN64)
#define QV_CALL __stdcall
#else
#define QV_CALL
#endif

// Export marker for the entry points; the exported set is also pinned by the link step.
#if defined(_WIN32)
#define QV_EXPORT
#elif defined(__GNUC__)
#define QV_EXPORT __attribute__((visibility("default")))
#else
#define QV_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Host string: the message handed to processor() and the notice handed to SayText() are passed
// as a pointer to their first character; a null pointer is the empty string. Before the first
// character stand two 32-bit integers, and a zero byte follows the last character:
//   text - 8: reference count (-1 marks a constant, never counted and never released)
//   text - 4: length in bytes
struct QvHostStringHeader {
  int32_t refCount;
  int32_t length;
};
#define QV_CONSTANT_REFCOUNT (-1)

// Returns the category code of the module: always 0. Callable at any time.
QV_EXPORT int32_t QV_CALL category(void);

// Returns the about text: zero-terminated Windows-1251, lines separated by a single CR. The
// pointer is the same on every call and stays valid while the module is loaded; the host must
// neither change nor free it. Callable at any time.
QV_EXPORT const char* QV_CALL about(void);

// Builds the module's word list anew: the roots of words.txt beside the module, then the
// built-in roots. On the first start (no words.txt) creates the file empty and shows the about
// text once. On failure the list stays empty and the failure reaches the host (see below).
QV_EXPORT void QV_CALL init(void);

// Masks every listed root in the host string text (read only; the caller keeps ownership) and
// writes the result, at most 15001 characters and a terminating zero, into out, which must have
// room for 15002 bytes; out[15001] is always set to zero. When anything was masked the module
// beeps and calls SayText(notice, 0, -1) once, before writing out.
QV_EXPORT void QV_CALL processor(const char* text, char* out);

// Exported by the host executable: posts a text (a constant host string) to the chat. The
// module calls it only from processor(), only with the notice, 0 and -1.
int32_t QV_CALL SayText(const char* text, int32_t a, int32_t b);

// The codes of init's failures, each with its message (what the host is told, with the code):
#define QV_ERR_FILE_NOT_FOUND 2       // "File not found"
#define QV_ERR_INVALID_FILENAME 3     // "Invalid filename"
#define QV_ERR_TOO_MANY_OPEN_FILES 4  // "Too many open files"
#define QV_ERR_FILE_ACCESS_DENIED \
  5                                         // "File access denied", or with a path: the file is
                                            // there but cannot be read, "Cannot open file <path>"
#define QV_ERR_OUT_OF_MEMORY 8              // "I/O error 8": memory ran out building the list
#define QV_ERR_READ_BEYOND_END_OF_FILE 100  // "Read beyond end of file"
#define QV_ERR_DISK_FULL 101                // "Disk full"
#define QV_ERR_INVALID_NUMERIC_INPUT 106    // "Invalid numeric input"
#define QV_ERR_RESOURCE_NOT_FOUND 1814  // "Resource words not found": the module lacks its roots
// Any other code c reads "I/O error c": on Windows the system's error code; elsewhere
// QV_ERR_SYSTEM_BASE plus the errno value (EIO: "I/O error 1005"), so that it never reads as one
// of the codes above.
#define QV_ERR_SYSTEM_BASE 1000
// A failure inside the module that none of the above names (a fault of the module itself, not
// of the files): "Unexpected error". Bit 29 set, as for codes a program defines, so that it is
// never a system's error code.
#define QV_ERR_UNEXPECTED 0x20000001

// On Windows, init() hands a failure to the host as a non-continuable structured exception
// with this code (RaiseException); its two parameters are the error code (see qv::InOutError
// below) and a pointer to the zero-terminated message, valid until the next init(); see
// seh_init.h for a host that catches it. Elsewhere init() throws qv::FileOpenError or
// qv::InOutError.
#define QV_INIT_FAILURE 0xE0515600u

// Typed pointers for a host that resolves the entry points by name (dlsym/GetProcAddress).
typedef int32_t(QV_CALL* QvCategoryFn)(void);
typedef const char*(QV_CALL* QvAboutFn)(void);
typedef void(QV_CALL* QvInitFn)(void);
typedef void(QV_CALL* QvProcessorFn)(const char* text, char* out);

#ifdef __cplusplus
}  // extern "C"
#endif

// Size of processor()'s output buffer: 15001 characters and a terminating zero.
#define QV_OUT_CHARS 15001
#define QV_OUT_SIZE (QV_OUT_CHARS + 1)

#ifdef __cplusplus
namespace qv {

// Failures of init(), thrown to the host on platforms where the module and the host share one
// C++ runtime. Both carry the error code; what() is the message text.

// The word file exists but cannot be opened for reading: "Cannot open file <path>".
class FileOpenError : public std::runtime_error {
 public:
  FileOpenError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// Every other failure of init (the word file could not be created or read, memory ran out, the
// built-in data is missing, an unexpected fault), with a code and its message as the QV_ERR_
// codes above name them.
class InOutError : public std::runtime_error {
 public:
  InOutError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

}  // namespace qv
#endif

#endif  // FILTER_HOST_PLUGINS_H
