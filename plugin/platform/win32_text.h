// Windows only: text between the system's UTF-16 and the 8-bit code pages, the one conversion
// the module and its Windows tool share (platform/win32.cpp).
#ifndef FILTER_PLUGIN_PLATFORM_WIN32_TEXT_H
#define FILTER_PLUGIN_PLATFORM_WIN32_TEXT_H

#include <string>
#include <string_view>

namespace filter::platform {

inline constexpr unsigned kUtf8CodePage = 65001;  // CP_UTF8

// text, in the code page given, as UTF-16.
std::wstring wide(std::string_view text, unsigned codePage = kUtf8CodePage);

// UTF-16 text in the code page given; in an 8-bit one a character it lacks becomes "?",
// never a look-alike.
std::string narrow(std::wstring_view text, unsigned codePage);

}  // namespace filter::platform

#endif  // FILTER_PLUGIN_PLATFORM_WIN32_TEXT_H
