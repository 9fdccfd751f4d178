// The thin layer between the filter and the system it runs on. One implementation per
// platform; everything above it is the same everywhere.
#ifndef FILTER_PLUGIN_PLATFORM_PLATFORM_H
#define FILTER_PLUGIN_PLATFORM_PLATFORM_H

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "boundary/failure.h"

namespace filter::platform {

// Characters that end the folder part of a file name.
#ifdef _WIN32
inline constexpr std::string_view kFolderSeparators = "\\/:";
#else
inline constexpr std::string_view kFolderSeparators = "/";
#endif

// The built-in word data carried inside the module, asked for by this name; nothing if the
// module lacks it (a damaged or altered file).
inline constexpr const char* kBuiltinWordsName = "words";
std::optional<std::string_view> builtinWords();

// The full file name of this module (not of the host executable); empty if it cannot be had,
// and then, where a system failure was the cause (no free descriptor, say), code gets the
// input/output code of that failure. On Windows it may start with \\?\ (a path longer than
// MAX_PATH).
std::string moduleFileName(int* code = nullptr);

// Paths are the system's file names as this layer holds them: bytes on POSIX systems, UTF-8
// on Windows. shownPath gives a path as messages to the host show it (on Windows in the ANSI
// code page, "?" for what it cannot hold).
std::string shownPath(const std::string& path);

// Whether anything stands at path (a link is followed: one to nothing is nothing).
bool exists(const std::string& path);

// Whether a file (not a folder) exists at path.
bool isFile(const std::string& path);

// Opens path for reading (others may read it meanwhile, but not write it), hands its bytes to
// consume piece by piece until the end or until consume returns false, and closes it.
std::optional<Failure> readFile(const std::string& path,
                                const std::function<bool(std::string_view)>& consume);

// Creates path with no content, replacing nothing (fails if anything stands there), and closes it.
std::optional<Failure> createEmptyFile(const std::string& path);

// Shows the about text (lines separated by CR) in a box captioned "About"; returns when the
// user has closed it.
void showAbout(std::string_view text);

// The system's byte-to-lower-case table for its active 8-bit code page.
const std::array<unsigned char, 256>& foldTable();

// Sounds the system's default beep.
void beep();

}  // namespace filter::platform

#endif  // FILTER_PLUGIN_PLATFORM_PLATFORM_H
