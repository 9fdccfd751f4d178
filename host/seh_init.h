// Calling the module's init() from a 32-bit Windows host: init hands its failure over as a
// structured exception (QV_INIT_FAILURE), which this catches with a handler frame of its own.
#ifndef FILTER_HOST_SEH_INIT_H
#define FILTER_HOST_SEH_INIT_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "plugins.h"

namespace quorv {

struct InitOutcome {
  bool failed = false;
  uint32_t code = 0;
  std::string message;
};

namespace detail {

// A registration record on the thread's handler chain (fs:[0]), with what the handler needs to
// get back into callInit.
struct InitFrame {
  EXCEPTION_REGISTRATION_RECORD record;
  void* resume[5];  // __builtin_setjmp buffer
  InitOutcome* outcome;
};

inline EXCEPTION_DISPOSITION __cdecl initHandler(EXCEPTION_RECORD* er, void* establisher, CONTEXT*,
                                                 void*) {
  if (er->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
    return ExceptionContinueSearch;
  if (er->ExceptionCode != QV_INIT_FAILURE || er->NumberParameters < 2)
    return ExceptionContinueSearch;
  auto* frame = static_cast<InitFrame*>(establisher);
  frame->outcome->failed = true;
  frame->outcome->code = static_cast<uint32_t>(er->ExceptionInformation[0]);
  frame->outcome->message = reinterpret_cast<const char*>(er->ExceptionInformation[1]);
  __builtin_longjmp(frame->resume, 1);
}

}  // namespace detail

// Calls init; its failure, if any, comes back as the outcome. Any other exception goes on to
// the handlers further up.
inline InitOutcome __attribute__((noinline)) callInit(QvInitFn init) {
  InitOutcome outcome;
  detail::InitFrame frame;
  frame.outcome = &outcome;
  frame.record.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(&detail::initHandler);
  frame.record.Next = reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(__readfsdword(0));
  if (__builtin_setjmp(frame.resume) == 0) {
    __writefsdword(0, reinterpret_cast<DWORD>(&frame.record));
    init();
  }
  // Back from init or from the handler: the frames above are gone, so is their part of the
  // chain.
  __writefsdword(0, reinterpret_cast<DWORD>(frame.record.Next));
  return outcome;
}

}  // namespace quorv

#endif  // FILTER_HOST_SEH_INIT_H
