// The module filter: the four entry points the host calls. Thin glue over the core.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "allow.h"
#include "hoststring.h"
#include "mask.h"
#include "platform.h"
#include "plugins.h"
#include "texts.h"
#include "wordfile.h"
#include "wordlist.h"

namespace {

// The module's one matcher, built from the word list by every init; the list itself lives only
// while init builds it (the matcher keeps what masking needs). The allow list, from allow.txt
// if there is one, is empty otherwise, and then costs nothing.
filter::Matcher matcher;
filter::AllowList allow;

constexpr auto kNotice =
    qv::makeConstantHostString<filter::texts::kNotice.size>(filter::texts::kNotice.view());

#ifdef _WIN32
// Hands a failure of init to the host as the platform's own exception: a C++ exception cannot
// cross into a host built by another compiler. The message stays valid until the next init.
[[noreturn]] void handToHost(const filter::Failure& failure) {
  static std::string message;
  message = failure.message;  // short messages (out of memory) need no allocation
  const ULONG_PTR info[2] = {static_cast<ULONG_PTR>(failure.code),
                             reinterpret_cast<ULONG_PTR>(message.c_str())};
  RaiseException(QV_INIT_FAILURE, EXCEPTION_NONCONTINUABLE, 2, info);
  std::abort();  // not reached: the exception cannot be continued
}
#else
// Hands a failure of init to the host: here, where host and module share the C++ runtime, as
// the exception type declared in the host interface.
[[noreturn]] void handToHost(const filter::Failure& failure) {
  if (failure.kind == filter::Failure::Kind::FileOpen)
    throw qv::FileOpenError(failure.code, failure.message);
  throw qv::InOutError(failure.code, failure.message);
}
#endif

// Builds the word list and its matcher; the failure that must end init, if any.
std::optional<filter::Failure> build() {
  const std::optional<std::string_view> builtin = filter::platform::builtinWords();
  if (!builtin) return filter::resourceNotFound(filter::platform::kBuiltinWordsName);
  filter::WordListBlocks list;
  if (auto failure = filter::buildWordList(list, *builtin, filter::wordFileStep)) return failure;
  std::optional<std::string> allowText;
  if (auto failure = filter::allowFileStep(allowText)) return failure;
  matcher = filter::Matcher([&](const auto& visit) { list.forEach(visit); }, {},
                            filter::platform::foldTable());
  if (allowText)
    allow = filter::AllowList([&](const auto& visit) { filter::forEachLine(*allowText, visit); },
                              filter::platform::foldTable());
  return std::nullopt;
}

}  // namespace

extern "C" {

QV_EXPORT int32_t QV_CALL category(void) { return 0; }

QV_EXPORT const char* QV_CALL about(void) { return filter::texts::kAbout.data; }

QV_EXPORT void QV_CALL init(void) {
  matcher = filter::Matcher();  // until the build succeeds, nothing is masked
  allow = filter::AllowList();
  std::optional<filter::Failure> failure;
  try {
    failure = build();
  } catch (const std::bad_alloc&) {
    failure = filter::outOfMemory();
  } catch (const std::length_error&) {
    failure = filter::listTooLarge();
  } catch (const std::exception&) {  // nothing else is thrown; nothing may reach the host
    failure = filter::outOfMemory();
  }
  if (failure) {
    matcher = filter::Matcher();
    allow = filter::AllowList();
    handToHost(*failure);
  }
}

QV_EXPORT void QV_CALL processor(const char* text, char* out) {
  const qv::HostStringRef hold(text);
  try {
    // Only what the host is handed is worked out in full, however long the message.
    const std::string_view message = qv::hostStringView(text);
    std::string_view result;
    bool masked = false;
    filter::MaskResult allowed;  // holds the text when allow.txt had a say
    if (allow.empty()) {
      masked = matcher.maskInPlace(message, QV_OUT_CHARS, result);
    } else {
      allowed = allow.mask(matcher, message, QV_OUT_CHARS);
      result = allowed.text;
      masked = allowed.masked;
    }
    if (masked) {
      filter::platform::beep();
      SayText(kNotice.text(), 0, -1);
    }
    qv::copyToHostBuffer(result, out);
  } catch (...) {
    // Out of memory: nothing may reach the host, and nothing unmasked may be handed back
    // either, so out is left empty.
    qv::copyToHostBuffer({}, out);
  }
}

}  // extern "C"
