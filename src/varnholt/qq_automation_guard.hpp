// The automation's one rule for the steps that go on after an error: an ordinary error is that step's own
// business, running out of memory always leaves the lookup, since nothing after it could be trusted.
// Internal to the qq_automation files.
#pragma once

#include <exception>
#include <new>

namespace varnholt {

// Runs `step` and tells whether it returned. On an ordinary error (std::exception) runs `on_error` inside
// the handler, so that it may nest the error in another one it throws, and gives false. std::bad_alloc and
// errors of other types pass unchanged.
template <typename Step, typename OnError>
bool on_ordinary_error(Step&& step, OnError&& on_error) {
  try {
    step();
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    on_error();
    return false;
  }
}

// Runs `step`, swallowing its ordinary errors; true when it returned.
template <typename Step>
bool swallow_ordinary_errors(Step&& step) {
  return on_ordinary_error(step, [] {});
}

}  // namespace varnholt
