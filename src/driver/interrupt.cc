#include "driver/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace quv {
namespace {

constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Process state, not translation state: a signal handler can reach nothing
// but statics, and what it must know is which files of this process to
// remove. Each slot holds a path (from strdup) or null. The main thread
// alone fills and empties slots, and the handler runs on the main thread
// alone, so the handler never sees a slot half written or a path freed.
// 2 files for each of up to 64 games at once, and the findings file.
constexpr int TEMPORARY_SLOTS = 160;
std::atomic<char*> temporaries[TEMPORARY_SLOTS];
std::atomic<const std::string*> interrupt_line{nullptr};
pthread_t main_thread;

extern "C" void on_interrupt(int sig) {
  // Another thread caught it: the main thread does the work.
  if (!pthread_equal(pthread_self(), main_thread)) {
    pthread_kill(main_thread, sig);
    return;
  }
  const int saved_errno = errno;
  for (std::atomic<char*>& t : temporaries) {
    if (const char* path = t.load()) ::unlink(path);
  }
  if (const std::string* line = interrupt_line.load()) {
    const char* p = line->data();
    std::size_t n = line->size();
    while (n > 0) {
      const ssize_t w = ::write(STDOUT_FILENO, p, n);
      if (w <= 0) break;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  // The default action, once the handler returns: the process ends with
  // the signal.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  errno = saved_errno;
}

}  // namespace

void install_interrupt_handler() {
  main_thread = pthread_self();
  for (int sig : INTERRUPT_SIGNALS) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    for (int other : INTERRUPT_SIGNALS) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  }
}

int list_temporary(const std::string& path) {
  for (int k = 0; k < TEMPORARY_SLOTS; ++k) {
    if (temporaries[k].load() != nullptr) continue;
    char* copy = ::strdup(path.c_str());
    if (copy == nullptr) return -1;
    temporaries[k].store(copy);
    return k;
  }
  return -1;
}

void unlist_temporary(int slot) {
  if (slot < 0 || slot >= TEMPORARY_SLOTS) return;
  std::free(temporaries[slot].exchange(nullptr));
}

void set_interrupt_line(const std::string* line) { interrupt_line.store(line); }

namespace detail {

HeldSignals::HeldSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : INTERRUPT_SIGNALS) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &before_);
}

// The mask as it was: held ones nest.
HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace detail
}  // namespace quv
