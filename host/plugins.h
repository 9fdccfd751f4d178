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

// An input/output failure (the word file could not be created, or not read, or memory ran
// out), with a code and its message, as filter::IoCode (plugin/boundary/failure.h) names them:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input"; any other code
// c reads "I/O error c": 8 is out of memory; on Windows other codes are the system's error
// codes, elsewhere 1000 plus the errno value (EIO: "I/O error 1005").
// The built-in data missing from the module gives code 1814, "Resource words not found".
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
