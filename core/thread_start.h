// StartThread: starts a helper thread where the system gives one. A run that can do the same
// work on its own thread (a second core only makes it sooner) asks here instead of letting
// std::thread's std::system_error end the program when the system's limit on threads or on
// memory refuses the thread's stack.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace ramivo {

// Starts `body` on `thread` (which must not be running) and returns true; returns false, with
// `thread` left as it was, where no thread is to be had.
template <typename Body>
bool StartThread(std::thread& thread, Body&& body) {
  try {
    thread = std::thread(std::forward<Body>(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace ramivo
