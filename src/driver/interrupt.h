// Runs that are interrupted (SIGINT, SIGTERM, SIGHUP) leave the files of
// the run before them as they were: the output files are written to
// temporaries beside them, and the handler removes every temporary still
// listed, writes one line to standard output and ends the process with
// the signal, so that the caller sees the status it expects (130 for
// SIGINT in a shell).
//
// Only the main thread lists and unlists temporaries; a signal that
// another thread receives is passed on to the main thread, so the handler
// never runs while the list changes under it.
#pragma once

#include <csignal>
#include <string>

namespace quv {

// Installs the handler for the three signals, unless the caller ignores
// them (a job started with "nohup" or in the background of a script).
// Call from the main thread before any other thread starts.
void install_interrupt_handler();

// Lists "path" as a temporary to remove on a signal; returns its slot, or
// -1 when the list is full (the caller then writes through instead).
int list_temporary(const std::string& path);
// Takes a temporary off the list once it is renamed or removed.
void unlist_temporary(int slot);

// The line the handler writes (console encoding, CR LF included); "*line"
// must remain live while it is set. Null: none.
void set_interrupt_line(const std::string* line);

// Runs "f" with the three signals held back, so that a temporary made and
// listed by it is never left behind by a signal in between.
template <typename F>
auto with_signals_held(F&& f);

namespace detail {
struct HeldSignals {
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_;
};
}  // namespace detail

template <typename F>
auto with_signals_held(F&& f) {
  detail::HeldSignals held;
  return f();
}

}  // namespace quv
