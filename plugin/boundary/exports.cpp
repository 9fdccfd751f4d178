// The module filter: the four entry points the host calls. Thin glue over the core.
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "boundary/texts.h"
#include "hoststring.h"
#include "list/ownlist.h"
#include "list/settings.h"
#include "list/wordfile.h"
#include "list/wordlist.h"
#include "masking/filter.h"
#include "platform/platform.h"
#include "plugins.h"

namespace {

#ifdef _WIN32
// The failure as the host is handed it: the code, and the message in static room (a path
// cannot be longer than the system's 32,767 characters, two bytes each in the ANSI code page),
// valid until the next init.
struct HandedFailure {
  int code = 0;
  char message[70000] = {};
};
#endif

// All the module keeps from call to call, in one place: what init builds (nothing masked until
// a good init), the working space of one message, and the state of a notice being posted.
// A host may run the notice through processor too, from inside SayText: that inner call masks
// and copies as usual, but neither beeps nor posts a notice, so it ends there. The outer call's
// result may still lie in the working space, which the inner call reuses: the inner call first
// sets it aside (only then is it copied twice).
struct Module {
  filter::Filter filter;
  filter::Filter::Workspace work;
  bool inNotice = false;
  std::string_view* outerResult = nullptr;
  char setAside[QV_OUT_SIZE] = {};
#ifdef _WIN32
  HandedFailure handed;  // the last failure of init
#endif
};
Module module;

constexpr auto kNotice =
    qv::makeConstantHostString<filter::texts::kNotice.size>(filter::texts::kNotice.view());

#ifdef _WIN32
// Keeps a failure of init for the host: copied into static room, so that nothing allocated is
// left in init's frame, whose destructors the host's unwinding does not run.
void keepForHost(const filter::Failure& failure) {
  module.handed.code = failure.code;
  const std::size_t n = std::min(failure.message.size(), sizeof module.handed.message - 1);
  std::memcpy(module.handed.message, failure.message.data(), n);
  module.handed.message[n] = '\0';
}

// Hands the kept failure to the host as the platform's own exception: a C++ exception cannot
// cross into a host built by another compiler. Allocates nothing.
[[noreturn]] void handToHost() {
  const ULONG_PTR info[2] = {static_cast<ULONG_PTR>(module.handed.code),
                             reinterpret_cast<ULONG_PTR>(module.handed.message)};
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

// Builds the word list, allow.txt and the settings into the filter; the failure that must end
// init, if any.
std::optional<filter::Failure> build() {
  const std::optional<std::string_view> builtin = filter::platform::builtinWords();
  if (!builtin) return filter::resourceNotFound(filter::platform::kBuiltinWordsName);
  filter::WordListBlocks list;
  if (auto failure = filter::buildWordList(list, *builtin, filter::wordFileStep)) return failure;
  std::optional<std::string> allowText;
  if (auto failure = filter::allowFileStep(allowText)) return failure;
  filter::Settings settings;
  if (auto failure = filter::settingsFileStep(settings)) return failure;
  const filter::search::EachEntry allow = [&](const auto& visit) {
    filter::forEachLine(*allowText, visit);
  };
  // The extended list after the built-in roots, its exceptions beside allow.txt's lines.
  std::optional<filter::Filter::OwnExceptions> own;
  const std::size_t ownFrom = settings.extended || settings.translit ? list.ownFrom() : 0;
  if (settings.extended) {
    const filter::OwnList& extended = filter::extendedList();
    list.own = extended.roots;
    own = {[&](const auto& visit) { filter::forEachLine(extended.exceptions, visit); }, ownFrom};
  }
  // The Latin spellings after all of them: the built-in roots', then the extended list's.
  std::optional<filter::Filter::Spellings> spellings;
  if (settings.translit)
    spellings =
        filter::moduleSpellings(settings.extended, ownFrom + filter::splitLines(list.own).size());
  module.filter = filter::Filter(
      [&](const auto& visit) { list.forEach(visit); }, allowText ? &allow : nullptr, settings,
      filter::platform::foldTable(), {}, own ? &*own : nullptr, spellings ? &*spellings : nullptr);
  return std::nullopt;
}

// Nothing masked, until the next good init.
void reset() { module.filter = filter::Filter(); }

// Builds the list; the failure, if any (none of it thrown out of here).
std::optional<filter::Failure> tryBuild() {
  try {
    return build();
  } catch (const std::bad_alloc&) {
    return filter::outOfMemory();
  } catch (const std::length_error&) {
    return filter::listTooLarge();
  } catch (...) {  // nothing else is thrown, but nothing may reach the host
    return filter::unexpectedFailure();
  }
}

}  // namespace

extern "C" {

QV_EXPORT int32_t QV_CALL category(void) { return 0; }

QV_EXPORT const char* QV_CALL about(void) { return filter::texts::kAbout.data; }

QV_EXPORT void QV_CALL init(void) {
  reset();  // until the build succeeds, nothing is masked
#ifdef _WIN32
  bool failed = false;
  {
    // Ends before the failure is raised: its message is heap memory.
    std::optional<filter::Failure> failure = tryBuild();
    if (failure) keepForHost(*failure), failed = true;
  }
  if (failed) {
    reset();
    handToHost();
  }
#else
  if (std::optional<filter::Failure> failure = tryBuild()) {
    reset();
    handToHost(*failure);
  }
#endif
}

QV_EXPORT void QV_CALL processor(const char* text, char* out) {
  const qv::HostStringRef hold(text);
  if (module.outerResult) {
    qv::copyToHostBuffer(*module.outerResult, module.setAside);
    *module.outerResult = std::string_view(module.setAside);
    module.outerResult = nullptr;
  }
  // Only what the host is handed is worked out in full, however long the message.
  const std::string_view message = qv::hostStringView(text);
  try {
    std::string_view result;
    const bool masked = module.filter.run(module.work, message, QV_OUT_CHARS, result);
    if (masked && !module.inNotice) {
      if (module.filter.settings().beep) filter::platform::beep();
      if (module.filter.settings().notice) {
        module.inNotice = true;
        module.outerResult = &result;
        struct Leave {
          ~Leave() { module.inNotice = false, module.outerResult = nullptr; }
        } leave;
        SayText(kNotice.text(), 0, -1);
      }
    }
    qv::copyToHostBuffer(result, out);
  } catch (...) {
    // Out of memory: nothing may reach the host, and nothing unmasked may be handed back
    // either, so out is left empty.
    qv::copyToHostBuffer({}, out);
  }
  if (message.size() > filter::search::kLongMessage) module.work.releaseLarge();
}

}  // extern "C"
