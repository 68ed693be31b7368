#include "parallel/parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <istream>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <pthread.h>
#include <ostream>
#include <streambuf>
#include <sys/mman.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "context.h"
#include "translation/translation.h"
#include "encoding/utf8.h"
#include "util/abort.h"

#ifndef QUV_POOL_STACK_KIB
#define QUV_POOL_STACK_KIB 2048
#endif

namespace quv {

long MemorySource::read_at(uint64_t offset, char* buf, std::size_t n) const {
  if (offset >= bytes_.size()) return 0;
  n = static_cast<std::size_t>(std::min<uint64_t>(n, bytes_.size() - offset));
  std::memcpy(buf, bytes_.data() + offset, n);
  return static_cast<long>(n);
}

namespace {

constexpr uint64_t NO_CUT = Scanner::NOT_A_LINE_START;

// Threads that run the tasks of one batch at a time. Where the system
// gives fewer threads than asked for (a limit on processes or on memory),
// the pool has those it got; without any, wait() runs the tasks itself.
class WorkPool {
 public:
  explicit WorkPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned k = 0; k < threads; ++k) {
      Thread t;
      if (!t.start(this)) break;
      threads_.push_back(t);
    }
  }
  ~WorkPool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    wake_.notify_all();
    for (Thread& t : threads_) t.join();
  }
  // The stack of each thread: far more than a translation needs (its
  // nesting is bounded), far less than the system's default of 8 MiB.
  static constexpr std::size_t STACK = std::size_t{QUV_POOL_STACK_KIB} << 10;
  // Starts task(0) to task(count - 1) and returns at once.
  void start(std::size_t count, std::function<void(std::size_t)> task) {
    {
      std::lock_guard<std::mutex> lock(m_);
      task_ = std::move(task);
      next_ = 0;
      count_ = unfinished_ = count;
    }
    wake_.notify_all();
  }
  // Waits until the tasks started have run; rethrows what one of them threw.
  void wait() {
    std::unique_lock<std::mutex> lock(m_);
    if (threads_.empty()) {
      while (next_ < count_) run_next(lock);
    }
    done_.wait(lock, [this] { return unfinished_ == 0; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || next_ < count_; });
      if (quit_) return;
      run_next(lock);
    }
  }
  // Runs the next task of the batch; called and returns with the lock held.
  void run_next(std::unique_lock<std::mutex>& lock) {
    const std::size_t i = next_++;
    lock.unlock();
    std::exception_ptr error;
    try {
      task_(i);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !error_) error_ = error;
    if (--unfinished_ == 0) done_.notify_all();
  }

  // Every field but threads_ is read and written under m_: task_, count_
  // and quit_ by the thread that owns the pool (start, the destructor),
  // next_, unfinished_ and error_ by whichever thread runs a task.
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::function<void(std::size_t)> task_;
  std::size_t next_ = 0, count_ = 0, unfinished_ = 0;
  bool quit_ = false;
  std::exception_ptr error_;

  // A thread on a stack of its own, which join() gives back to the
  // system: the C library keeps the stacks of the threads it made for
  // later ones, and under a limit on the address space (ulimit -v) the
  // translation line after line, after the pool has ended, may need that
  // room.
  struct Thread {
    pthread_t id{};
    void* stack = nullptr;
    bool start(WorkPool* pool) {
      // Below the stack a page that no thread may touch: an overflow
      // ends the program there instead of writing over other memory.
      stack = ::mmap(nullptr, GUARD + STACK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
      if (stack == MAP_FAILED) return false;
      pthread_attr_t attr;
      bool started = ::mprotect(stack, GUARD, PROT_NONE) == 0 && pthread_attr_init(&attr) == 0;
      if (started) {
        started = pthread_attr_setstack(&attr, static_cast<char*>(stack) + GUARD, STACK) == 0 &&
                  pthread_create(&id, &attr, [](void* p) -> void* {
                    static_cast<WorkPool*>(p)->work();
                    return nullptr;
                  }, pool) == 0;
        pthread_attr_destroy(&attr);
      }
      if (!started) ::munmap(stack, GUARD + STACK);
      return started;
    }
    void join() {
      pthread_join(id, nullptr);
      ::munmap(stack, GUARD + STACK);
    }
    static constexpr std::size_t GUARD = 64 << 10;  // a page on every system
  };
  std::vector<Thread> threads_;  // the owner's alone
};

// Where the source cannot be read, as a translation line after line meets
// it: that reads blocks of READ_BLOCK bytes from the start of the file, and
// a read that fails loses its whole block. So from the start of the first
// block that holds a byte that cannot be read, nothing counts as read, for
// every run: the look ahead, which reads every byte, notes it, and so does
// a run whose own read fails. (A run that reads such a block before the
// look ahead got there reads the part of it before the failing byte.)
class Unreadable {
 public:
  // The offset from which nothing counts as read.
  uint64_t from() const { return from_.load(std::memory_order_acquire); }
  // The error number of the failure noted first, once from() is not UINT64_MAX.
  int error() const {
    std::lock_guard<std::mutex> lock(m_);
    return error_;
  }
  void note(uint64_t at, int error) {
    std::lock_guard<std::mutex> lock(m_);
    const uint64_t block = at - at % READ_BLOCK;
    if (block >= from_.load(std::memory_order_relaxed)) return;
    error_ = error != 0 ? error : EIO;
    from_.store(block, std::memory_order_release);
  }

 private:
  // Any thread that reads the source notes a failure, under m_; from_ is
  // read without the lock by every read, and only ever moves down.
  mutable std::mutex m_;
  std::atomic<uint64_t> from_{UINT64_MAX};
  int error_ = 0;  // under m_
};

// The source from an offset on, as the stream a scanner reads.
class SourceBuf : public std::streambuf {
 public:
  SourceBuf(const SourceFile& file, uint64_t at, Unreadable& unreadable)
      : file_(file), at_(at), unreadable_(unreadable) {}
  int error = 0;  // the error number of a failed read
  // A run that guesses reads nothing from "limit" on: it fails there as on
  // a read error, with "overran" set, and does not count.
  uint64_t limit = UINT64_MAX;
  bool overran = false;

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    std::streamsize got = 0;
    while (got < n) {
      if (at_ >= limit) {
        overran = true;
        throw 0;  // the stream turns it into its bad state
      }
      const uint64_t from = unreadable_.from();
      long r = -1;
      if (at_ < from) {
        const uint64_t want =
            std::min({static_cast<uint64_t>(n - got), from - at_, limit - at_});
        r = file_.read_at(at_, s + got, static_cast<std::size_t>(want));
        if (r < 0) unreadable_.note(at_, errno);
      }
      if (r < 0) {
        error = unreadable_.error();
        errno = error;
        throw error;  // the stream turns it into its bad state
      }
      if (r == 0) break;
      at_ += static_cast<uint64_t>(r);
      got += r;
    }
    return got;
  }

 private:
  const SourceFile& file_;
  uint64_t at_;
  Unreadable& unreadable_;
};

// A line of a piece that changes the state the pieces after it begin with,
// as the look ahead reads it.
struct Seen {
  enum What : uint8_t { REGISTERS, READS_DOS, READS_ISO, BYTE_ORDER_MARK } what;
  NameKind kind = KIND_NONE;
  std::string name;  // REGISTERS: the name declared
  uint64_t at;       // where the line begins
};

// A name that the look ahead cannot read as the tokenizer would (a word
// with bytes from 128 up, a missing name): no token is ever this text, so
// the guess it is part of never counts.
constexpr std::string_view LOOK_AHEAD_UNREADABLE = "\x01";

// The identifier characters below 128, which read alike in every
// encoding.
bool is_plain_identifier(unsigned char ch) { return ch < 128 && in_identifier(ch); }

// The word of plain identifier characters at p, in lower case; p moves
// behind it.
std::string plain_word(const unsigned char*& p, const unsigned char* end) {
  std::string w;
  for (; p < end && is_plain_identifier(*p); ++p) w.push_back(static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p));
  return w;
}

// What the look ahead finds in a region of the source: the first line in
// it where a piece may begin, and the lines that register a name or switch
// the reading, by their first word.
struct Region {
  uint64_t cut = NO_CUT;
  std::vector<Seen> seen;
};

bool is_line_stop(unsigned char ch) { return ch == '\r' || ch == '\n' || ch == 0x1A; }

// Reads the lines that begin in [from, to). Only a guess: a line inside a
// text or a declaration's code may look like one, and a declaration after
// a ";" is not seen; the pieces check what they were given. A piece begins
// at a line that most likely begins a declaration at the top: it follows
// a line end and starts in its first column with a keyword that begins a
// declaration. The region's first piece begins at the start of the file,
// whatever its first line is.
class LookAhead {
 public:
  LookAhead(const SourceFile& file, uint64_t from, uint64_t to, Unreadable& unreadable)
      : from_(from), read_from_(from == 0 ? 0 : from - 1) {
    // The byte before the region too, to know whether a line begins at
    // "from", and some bytes after it, for the words of its last line.
    constexpr std::size_t LOOK_BEYOND = 512;
    const std::size_t want = static_cast<std::size_t>(to - read_from_) + LOOK_BEYOND;
    buffer_ = std::make_unique_for_overwrite<char[]>(want);
    std::size_t got = 0;
    while (got < want) {
      const long r = file.read_at(read_from_ + got, buffer_.get() + got, want - got);
      if (r < 0) unreadable.note(read_from_ + got, errno);  // for the translation to report
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    base_ = buffer_.get();
    end_ = base_ + got;
    last_ = base_ + std::min<uint64_t>(got, to - read_from_);
  }

  Region run() {
    const char* p = base_;
    if (from_ > 0) {
      bool high = false;
      p = find_line_stop(base_, end_, high) + 1;  // the first line that begins in the region
    } else if (starts_with_bom(std::string_view(base_, static_cast<std::size_t>(end_ - base_)))) {
      region_.seen.push_back({Seen::BYTE_ORDER_MARK, KIND_NONE, {}, 0});
    }
    if (p < last_) line_at(p);
    // Every later line, by the line stops 64 bytes at a time.
    for (const char* block = p; block < last_; block += 64) {
      uint64_t stops = 0;
      if (end_ - block >= 64) {
        stops = line_stops_64(block);
      } else {
        for (std::ptrdiff_t k = 0; k < end_ - block; ++k) {
          if (is_line_stop(static_cast<unsigned char>(block[k]))) stops |= uint64_t{1} << k;
        }
      }
      for (; stops != 0; stops &= stops - 1) {
        const char* const next = block + std::countr_zero(stops) + 1;
        if (next >= last_) return finish();
        line_at(next);
      }
    }
    return finish();
  }

 private:
  Region finish() {
    if (from_ == 0) region_.cut = 0;
    return std::move(region_);
  }
  // The line that begins at p; a line stop ends each of its words.
  void line_at(const char* p) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = reinterpret_cast<const unsigned char*>(end_);
    const uint64_t at = read_from_ + static_cast<uint64_t>(p - base_);
    const bool first_column = q < e && is_plain_identifier(*q);
    while (q < e && separates_tokens(*q)) ++q;
    // Most lines begin with a word that leaves nothing behind.
    if (q == e || (region_.cut != NO_CUT && !may_have_line_effect(*q))) return;
    char word[16];
    std::size_t n = 0;
    for (; q < e && is_plain_identifier(*q); ++q) {
      if (n == sizeof word) break;
      word[n++] = static_cast<char>(*q >= 'A' && *q <= 'Z' ? *q + 32 : *q);
    }
    if (n == 0 || (q < e && (*q >= 128 || is_plain_identifier(*q)))) return;  // no keyword
    const std::string_view first(word, n);
    // A line that follows an LF, or a CR alone (the byte at p is no LF).
    const auto follows_line_end = [&] {
      const char before = base_[at - 1 - read_from_];
      return before == '\n' || before == '\r';
    };
    if (region_.cut == NO_CUT && first_column && at > 0 && follows_line_end() &&
        (q == e || is_line_stop(*q) || *q == ' ' || *q == '\t') && starts_declaration(first)) {
      region_.cut = at;
    }
    const LineEffect effect = line_effect(first);
    if (effect.reading != LineEffect::NO_SWITCH) {
      region_.seen.push_back({effect.reading == LineEffect::READS_DOS ? Seen::READS_DOS : Seen::READS_ISO,
                              KIND_NONE, {}, at});
      return;
    }
    if (effect.registers == KIND_NONE) return;
    Seen& s = region_.seen.emplace_back(Seen{Seen::REGISTERS, effect.registers, {}, at});
    while (q < e && separates_tokens(*q)) ++q;
    s.name = plain_word(q, e);
    if (s.name.empty() || (q < e && *q >= 128)) s.name = std::string(LOOK_AHEAD_UNREADABLE);
  }

  const uint64_t from_, read_from_;  // read_from_: the byte before the region
  std::unique_ptr<char[]> buffer_;
  const char* base_;  // the byte at read_from_
  const char* end_;   // after the last byte read
  const char* last_;  // lines begin before it
  Region region_;
};

// Thrown where a run that guesses fills one of its files to the bound.
struct Overran {};

// A run that guesses holds at most this many bytes of each of its files.
// A piece's translation is about twice as long as the piece; a routine
// nested to the cap may be written 128 times as wide as it is read, and
// its pieces then do not count.
std::size_t guess_bound(std::size_t piece_size) { return std::max(8 * piece_size, std::size_t{1} << 20); }
// The run the translation goes on with hands its files' bytes on to the
// output files once they reach this many: a flush block, so that its
// buffers are no larger than those of the translation line after line.
constexpr std::size_t WRITE_BOUND = std::size_t{64} << 10;

// A translation of the source from a cut on, into memory.
struct PieceRun {
  PieceRun(const SourceFile& file, uint64_t start, bool console_utf8, Unreadable& unreadable)
      : in_buf(file, start, unreadable), in(&in_buf), c(in, null_os, null_os, null_os, console_utf8, start) {
    c.names.log = &registered;
    c.main_out.keep_in_memory(0);
    c.proto_out.keep_in_memory(0);
    c.console.keep_in_memory(0);
  }
  // Makes this a run that guesses, to stop at "stop": it reads at most
  // about a piece beyond it and holds at most guess_bound bytes of each
  // file; past either it ends, overran, and does not count.
  void guessing(uint64_t stop, std::size_t piece_size) {
    // A piece is read in smaller blocks than a whole source: most of a
    // block past the piece's end would be read for nothing.
    c.scanner.set_read_block(std::size_t{32} << 10);
    c.main_out.keep_in_memory(2 * piece_size);
    c.proto_out.keep_in_memory(piece_size / 4);
    const std::size_t beyond = std::max(piece_size, std::size_t{64} << 10) + (std::size_t{64} << 10);
    in_buf.limit = stop == NO_CUT ? UINT64_MAX : stop + beyond;
    guesses = true;
    const auto past_bound = [](std::string_view) -> std::size_t { throw Overran{}; };
    for (OutFile* f : {&c.main_out, &c.proto_out, &c.console}) f->spill_at(guess_bound(piece_size), past_bound);
  }
  SourceBuf in_buf;
  std::istream in;
  std::ostream null_os{nullptr};  // the files are kept in memory
  Context c;
  std::vector<NameRegistration> registered;  // by this run
  CutState start_state;
  bool guesses = false;  // a run that guesses, on a thread of the pool
  bool ended = false;    // the source ended, or an Abort ended the run
  bool overran = false;  // a run that guesses went past its bounds
  std::optional<Abort> abort;
};

// Translates on until "stop" (see translate_until). An Abort ends the run
// as it ends a translation; a read error names the source. A run that
// guesses and finds no memory ends as overran; any other run lets the
// failure through.
void go_on(PieceRun& r, uint64_t stop, const SourceFile& file) {
  try {
    r.ended = translate_until(r.c, stop);
  } catch (const Abort& a) {
    r.ended = true;
    if (r.in_buf.overran) {
      r.overran = true;
    } else {
      r.abort = r.in_buf.error != 0 ? io_error(r.in_buf.error, file.name) : a;
    }
  } catch (const Overran&) {
    r.ended = r.overran = true;
  } catch (const std::bad_alloc&) {
    if (!r.guesses) throw;
    r.ended = r.overran = true;
  }
}

// The bytes of the accepted runs, in the order they were translated, to
// be written.
struct Written {
  struct Part {
    OutFile* to;
    OutFile::Bytes bytes;
  };
  std::vector<Part> parts;
  std::optional<Abort> abort;
};

// What a piece of a window is given to begin with, as the look ahead
// guesses it.
struct PieceGuess {
  CutState state;
  std::vector<Seen> seen;  // what the look ahead saw in the piece
  // The names it registers, over those of the pieces before it; ready once
  // the table is filled and lies over the table of the piece before.
  // Written by the piece's own task only, read by the later pieces' tasks
  // once "ready" is set, and by the writing thread after the window ran.
  NameTable names;
  std::vector<NameRegistration> registrations;
  std::atomic<bool> ready{false};
};

// The names registered since a window began, in the order the runs taken
// register them (the run the translation goes on with, then each piece
// that counts), checked against the names guessed for its pieces: those
// before piece k must be exactly the names guessed for pieces 0 to k - 1,
// and a name registered otherwise than guessed ends every later guess of
// the window. The names lie in the runs' own lists, which may grow.
class WindowNames {
 public:
  explicit WindowNames(const std::vector<PieceGuess>& guesses) : guesses_(guesses), before_(guesses.size() + 1, 0) {
    for (std::size_t p = 0; p < guesses.size(); ++p) before_[p + 1] = before_[p] + guesses[p].registrations.size();
  }
  // Takes the names that r registered since the last take; r is the run
  // taken last, or the one that follow() named.
  void take(const PieceRun& r) {
    for (; taken_ < r.registered.size(); ++taken_) registered_.push_back({&r.registered, taken_});
  }
  // The translation goes on with r, a piece that counts.
  void follow(const PieceRun&) { taken_ = 0; }
  // Whether the names registered so far are exactly those guessed for
  // the pieces before piece k.
  bool as_guessed_before(std::size_t k) {
    for (; !diverged_ && matched_ < registered_.size(); ++matched_, ++gi_) {
      while (gp_ < guesses_.size() && gi_ == guesses_[gp_].registrations.size()) gp_++, gi_ = 0;
      diverged_ = gp_ == guesses_.size() || !(registered_[matched_].get() == guesses_[gp_].registrations[gi_]);
    }
    return !diverged_ && registered_.size() == before_[k];
  }
  void register_all(NameTable& t) const {
    for (const Registered& r : registered_) register_in(t, r.get().source, r.get().target, r.get().kind);
  }

 private:
  struct Registered {
    const std::vector<NameRegistration>* list;
    std::size_t i;
    const NameRegistration& get() const { return (*list)[i]; }
  };
  const std::vector<PieceGuess>& guesses_;
  std::vector<std::size_t> before_;  // the names guessed for the pieces before each
  std::vector<Registered> registered_;
  std::size_t taken_ = 0;  // of the last run's own
  // "matched_" of the names registered are known to be those guessed, up
  // to registration gi_ of piece gp_, unless they diverged.
  std::size_t matched_ = 0, gp_ = 0, gi_ = 0;
  bool diverged_ = false;
};

constexpr std::size_t WINDOW_PIECES = 8;
// The names a window may guess before it ends, besides its first piece's.
constexpr std::size_t WINDOW_NAMES = 32768;

std::size_t registrations_seen(const std::vector<Seen>& seen) {
  return static_cast<std::size_t>(
      std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.what == Seen::REGISTERS; }));
}

// How many of "jobs" threads, and how many pieces a window, the address
// space has room for. A window holds a piece for each thread and at least
// WINDOW_PIECES: between windows the threads wait, and on few processors a
// thread woken may wait for one. Under a limit on the address space
// (ulimit -v) the threads' stacks and the most that their pieces may hold
// may take half of it, one piece each, so that the translation itself
// keeps room.
// No thread at all leaves the tasks to the translating thread.
struct ThreadBudget {
  unsigned threads;
  std::size_t window_pieces;
};
ThreadBudget thread_budget(unsigned jobs, std::size_t piece_size) {
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY)
    return {jobs, std::max<std::size_t>(jobs, WINDOW_PIECES)};
  const uint64_t per_thread = WorkPool::STACK + 3 * uint64_t{guess_bound(piece_size)};
  const unsigned threads = static_cast<unsigned>(std::min<uint64_t>(jobs, space.rlim_cur / 2 / per_thread));
  return {threads, std::max(threads, 1u)};
}

// Waits for the tasks of a pool on the way out of a scope, whatever they
// threw: they use what the scope holds. A pool ended meanwhile has no
// tasks left.
struct AwaitTasks {
  const std::unique_ptr<WorkPool>& pool;
  ~AwaitTasks() {
    try {
      if (pool) pool->wait();
    } catch (...) {
    }
  }
};

// One translation in pieces. The look ahead reads regions of piece_size
// bytes, each in a task of its own, a window ahead of the translation; a
// piece begins at the first cut of each region that has one, and is known
// once the region of the cut after it is read (or the last region is).
class PieceTranslation {
 public:
  PieceTranslation(Context& c, const SourceFile& source, ThreadBudget budget, std::size_t piece_size,
                   const std::function<void()>& before_writing, PieceCounts& counts, const PieceStageHook& stage)
      : c_(c), source_(source), before_writing_(before_writing), stage_(stage), window_pieces_(budget.window_pieces),
        piece_size_(piece_size), size_(source.size()),
        regions_(static_cast<std::size_t>(std::max<uint64_t>(1, (size_ + piece_size_ - 1) / piece_size_))),
        pool_(std::make_unique<WorkPool>(budget.threads)), state_(cut_state(c)), counts_(counts) {}

  void run() {
    std::size_t lo = 0;
    for (bool more = true; more;) {
      // Where the window begins, for a translation line after line from
      // there when memory runs out on the way.
      const std::size_t first = lo;
      const CutState state = state_;
      const Totals totals = totals_to_write();
      try {
        if (stage_) stage_(PieceStage::WINDOW, lo);
        if (lo == 0) look_more();
        while (known_pieces() <= lo) look_more();
        if (line_after_line_) {
          alone(cuts_[lo], state, {});
          break;
        }
        more = run_window(lo);
      } catch (const std::bad_alloc&) {
        end_pool();
        const uint64_t from = first < cuts_.size() ? cuts_[first] : 0;
        write_out();
        Totals skip = totals_to_write();
        for (std::size_t f = 0; f < 3; ++f) skip[f] -= totals[f];
        alone(from, state, skip);
        break;
      }
    }
    if (stage_) stage_(PieceStage::END, 0);
    // What is handed on now is what the translation line after line has
    // written by the time it ends: the blocks full by then (a write that
    // fails among them is the report, as it came first there); the rest
    // stays in the files' buffers for the end of the run. After a failed
    // write, that write's report stands, whatever else fails.
    if (written_.abort && write_failed_) {
      try {
        write_out();
      } catch (const Abort&) {
      }
    } else {
      write_out();
    }
    if (written_.abort) throw *written_.abort;
  }

 private:
  // The pieces [lo, hi) translated at once, over the names registered
  // before them, which stay unchanged meanwhile, and the regions
  // [ahead_from, ahead_to) read ahead at the same time.
  struct PieceWindow {
    PieceWindow(std::size_t first, std::size_t end, CutState state)
        : lo(first), hi(end), start(state), guesses(end - first), runs(end - first) {}
    std::size_t lo, hi;
    CutState start;  // the state at cut lo, known
    std::vector<PieceGuess> guesses;
    // Each set by its piece's task; read by the writing thread after the
    // window ran.
    std::vector<std::unique_ptr<PieceRun>> runs;
    std::size_t ahead_from = 0, ahead_to = 0;
  };
  // The bytes of the main output file, the prototype file and the console
  // that the translation has handed on to be written.
  using Totals = std::array<uint64_t, 3>;
  Totals totals_to_write() const {
    Totals t{c_.main_out.total(), c_.proto_out.total(), c_.console.total()};
    for (const Written::Part& p : written_.parts) t[file_index(p.to)] += p.bytes.size;
    return t;
  }
  std::size_t file_index(const OutFile* f) const { return f == &c_.main_out ? 0 : f == &c_.proto_out ? 1 : 2; }

  // One window: translated, and its output taken in order. False at the
  // end of the translation; else "lo" is the piece of the next window.
  bool run_window(std::size_t& lo) {
    PieceWindow w(lo, window_end(lo), state_);
    AwaitTasks await{pool_};
    guess(w);
    start(w);
    // The window before is written while this one is translated.
    write_out();
    pool_->wait();
    take_regions(w.ahead_to);
    return merge(w, lo);
  }

  void look(std::size_t r) {
    const uint64_t from = r * uint64_t{piece_size_};
    try {
      if (stage_) stage_(PieceStage::LOOK_AHEAD, r);
      regions_[r] = LookAhead(source_, from, std::min<uint64_t>(size_, from + piece_size_), unreadable_).run();
    } catch (const std::bad_alloc&) {
      // Nothing seen: the pieces check what they were given.
      regions_[r] = Region();
      if (from == 0) regions_[r].cut = 0;
    }
  }
  // Takes the regions read up to "upto" into the cuts and the pieces.
  void take_regions(std::size_t upto) {
    for (; looked_ < upto; ++looked_) {
      Region& r = regions_[looked_];
      if (r.cut != NO_CUT) {
        cuts_.push_back(r.cut);
        seen_.emplace_back();
      }
      for (Seen& s : r.seen) {
        // A line before the region's cut belongs to the piece before.
        std::size_t k = seen_.size() - 1;
        if (s.at < cuts_[k]) --k;
        seen_[k].push_back(std::move(s));
      }
      r = Region();
    }
  }
  // Regions read with each window: enough for the next one.
  std::size_t ahead() const { return std::max(window_pieces_ + 1, (std::size_t{1} << 20) / piece_size_); }
  void look_more() {
    const std::size_t from = looked_, to = std::min(regions_.size(), looked_ + ahead());
    pool_->start(to - from, [this, from](std::size_t k) { look(from + k); });
    pool_->wait();
    take_regions(to);
  }
  std::size_t known_pieces() const { return looked_ == regions_.size() ? cuts_.size() : cuts_.size() - 1; }
  // The first cut beyond "at", or NO_CUT; reads on until it is known.
  uint64_t cut_after(uint64_t at) {
    for (;;) {
      const auto k = std::upper_bound(cuts_.begin(), cuts_.end(), at);
      if (k != cuts_.end() && static_cast<std::size_t>(k - cuts_.begin()) < known_pieces()) return *k;
      if (looked_ == regions_.size()) return k == cuts_.end() ? NO_CUT : *k;
      look_more();
    }
  }
  // A window holds up to window_pieces_ pieces, fewer where they register
  // many names: each name guessed is held several times while the window
  // runs.
  std::size_t window_end(std::size_t lo) const {
    std::size_t hi = lo + 1, names = registrations_seen(seen_[lo]);
    for (; hi < std::min(known_pieces(), lo + window_pieces_); ++hi) {
      names += registrations_seen(seen_[hi]);
      if (names > WINDOW_NAMES) break;
    }
    return hi;
  }

  // What each piece begins with: the state the window begins with, as the
  // look ahead of the pieces before it changes it.
  void guess(PieceWindow& w) {
    CutState s = w.start;
    for (std::size_t k = w.lo; k < w.hi; ++k) {
      PieceGuess& g = w.guesses[k - w.lo];
      g.state = s;
      g.seen = std::move(seen_[k]);
      for (const Seen& line : g.seen) {
        if (line.what == Seen::READS_DOS) read_after_dos(s.encoding);
        if (line.what == Seen::READS_ISO) read_after_iso(s.encoding, s.iso_encoding);
        if (line.what == Seen::BYTE_ORDER_MARK) read_after_byte_order_mark(s.encoding, s.iso_encoding);
      }
    }
  }

  // Starts the pieces of the window and the look ahead after it. The
  // translations come first, so that every piece has begun before a piece
  // waits for the names of those before it.
  void start(PieceWindow& w) {
    const std::size_t pieces = w.hi - w.lo;
    w.ahead_from = looked_;
    w.ahead_to = std::min(regions_.size(), looked_ + ahead());
    counts_.started += pieces - 1;
    pool_->start(pieces + (w.ahead_to - w.ahead_from), [this, &w, pieces](std::size_t k) {
      if (k < pieces) {
        translate_piece(w, k);
      } else {
        look(w.ahead_from + k - pieces);
      }
    });
  }

  void translate_piece(PieceWindow& w, std::size_t k) {
    // The names the piece registers, as the look ahead guesses them, form
    // a table over those of the pieces before it in the window. Their
    // targets are guessed against the names before the window: a name
    // registered twice in one window may be guessed wrong, which the
    // check of the piece after it finds.
    PieceGuess& g = w.guesses[k];
    {
      struct Publish {  // even if filling the table fails
        PieceGuess& g;
        ~Publish() {
          g.ready.store(true, std::memory_order_release);
          g.ready.notify_all();
        }
      } publish{g};
      try {
        if (stage_) stage_(PieceStage::PIECE, w.lo + k);
        g.names.base = &c_.names;
        g.names.log = &g.registrations;
        for (const Seen& s : g.seen) {
          if (s.what == Seen::REGISTERS) register_in(g.names, s.name, translate_in(g.names, s.name), s.kind);
        }
      } catch (const std::bad_alloc&) {
        // Fewer names than guessed: the check of the pieces after it
        // finds that the names differ.
      }
      g.names.log = nullptr;
      g.names.base = k == 0 ? &c_.names : &w.guesses[k - 1].names;
    }
    // The names below the piece: the nearest table of guesses with a name.
    const NameTable* below = &c_.names;
    for (std::size_t m = 0; m < k; ++m) {
      w.guesses[m].ready.wait(false, std::memory_order_acquire);
      if (w.guesses[m].names.size() > 0) below = &w.guesses[m].names;
    }
    try {
      const uint64_t stop = w.lo + k + 1 < cuts_.size() ? cuts_[w.lo + k + 1] : NO_CUT;
      auto r = std::make_unique<PieceRun>(source_, cuts_[w.lo + k], c_.console_utf8, unreadable_);
      r->guessing(stop, piece_size_);
      r->c.names.base = below;
      set_cut_state(r->c, r->start_state = g.state);
      go_on(*r, stop, source_);
      w.runs[k] = std::move(r);
    } catch (const std::bad_alloc&) {
      w.runs[k] = nullptr;  // the piece does not count
    }
  }

  // A run from the cut at "at" in the state given, over the names
  // registered before the window, to go on with on the writing thread.
  std::unique_ptr<PieceRun> run_from(uint64_t at, const CutState& state) {
    auto r = std::make_unique<PieceRun>(source_, at, c_.console_utf8, unreadable_);
    r->c.names.base = &c_.names;
    set_cut_state(r->c, r->start_state = state);
    return r;
  }
  // Makes r the run that the translation goes on with on the writing
  // thread: it reads without bound and hands its files' bytes on to the
  // output files as they grow, but for the first skip[f] bytes of each
  // (written already), and for the console messages of the line it
  // stands at, which a run begun there writes itself.
  void go_on_with(PieceRun& r, const Totals& skip = {}) {
    r.guesses = false;
    r.in_buf.limit = UINT64_MAX;
    OutFile* const files[] = {&r.c.main_out, &r.c.proto_out, &r.c.console};
    for (std::size_t f = 0; f < 3; ++f) {
      files[f]->spill_at(WRITE_BOUND, [this, &r, f, left = skip[f]](std::string_view bytes) mutable {
        std::size_t n = bytes.size();
        if (f == 2) {
          const uint64_t held = r.c.console.total() - r.c.scanner.console_at_line;
          if (!r.ended) n = held >= r.c.console.size() ? 0 : r.c.console.size() - static_cast<std::size_t>(held);
          n = std::min(n, bytes.size());
        }
        write_out();
        std::string_view out = bytes.substr(0, n);
        const std::size_t skipped = static_cast<std::size_t>(std::min<uint64_t>(left, out.size()));
        left -= skipped;
        out.remove_prefix(skipped);
        ready_to_write();
        try {
          if (f == 0) c_.main_out.write_block(out);
          if (f == 1) c_.proto_out.write_block(out);
          if (f == 2) c_.console.write(out);
        } catch (const Abort&) {
          write_failed_ = true;
          throw;
        }
        return n;
      });
    }
  }
  // The rest of the source line after line from the cut at "at", on the
  // writing thread, but for the bytes "skip" of each file already written.
  void alone(uint64_t at, const CutState& state, const Totals& skip) {
    std::unique_ptr<PieceRun> r = run_from(at, state);
    go_on_with(*r, skip);
    to_the_end(*r);
  }
  // Translates on with r, made the run to go on with, to the end of the
  // source.
  void to_the_end(PieceRun& r) {
    go_on(r, NO_CUT, source_);
    if (r.abort) written_.abort = r.abort;
    try {
      for (OutFile* f : {&r.c.main_out, &r.c.proto_out, &r.c.console}) f->flush();
    } catch (const Abort& a) {
      if (!written_.abort) written_.abort = a;
    }
  }
  // Gives the threads back, with their stacks: the translation line after
  // line may need all the room there is.
  void end_pool() {
    pool_.reset();
#ifdef __GLIBC__
    malloc_trim(0);  // and the heap that the window's runs left
#endif
  }

  // Takes what run r wrote, but for the messages about the line it stopped
  // at: the piece that begins there, if it counts, scans the line again and
  // writes them itself; if the run goes on instead, the next take has them.
  void take_output(PieceRun& r) {
    for (auto [from, to] : {std::pair{&r.c.main_out, &c_.main_out}, std::pair{&r.c.proto_out, &c_.proto_out}}) {
      if (from->size() > 0) written_.parts.push_back({to, from->take_front(from->size())});
    }
    OutFile& console = r.c.console;
    const std::size_t line_messages =
        r.ended ? 0 : static_cast<std::size_t>(console.total() - r.c.scanner.console_at_line);
    if (console.size() > line_messages)
      written_.parts.push_back({&c_.console, console.take_front(console.size() - line_messages)});
    if (r.abort) written_.abort = r.abort;
  }

  // Takes the pieces of the window in order. The first began where the
  // translation stands, with its state; each later one counts only if the
  // run before it stopped at its start in the state it was given;
  // otherwise that run goes on over it. Returns false at the end of the
  // translation, else sets "lo" to the piece that begins the next window.
  bool merge(PieceWindow& w, std::size_t& lo) {
    if (w.runs[0] == nullptr || w.runs[0]->overran) {
      // The first piece went past its bounds: translated again here.
      w.runs[0] = run_from(cuts_[w.lo], w.start);
      go_on_with(*w.runs[0]);
      go_on(*w.runs[0], w.lo + 1 < cuts_.size() ? cuts_[w.lo + 1] : NO_CUT, source_);
    }
    PieceRun* truth = w.runs[0].get();
    WindowNames names(w.guesses);
    std::size_t accepted = 0;
    const auto take = [&] {
      take_output(*truth);
      names.take(*truth);
    };
    take();
    for (;;) {
      if (truth->ended) return false;
      const uint64_t at = truth->c.scanner.line_offset();
      const auto k = std::lower_bound(cuts_.begin(), cuts_.end(), at);
      const std::size_t i = static_cast<std::size_t>(k - cuts_.begin());
      if (k != cuts_.end() && *k == at) {
        if (i >= w.hi) {
          lo = i;
          break;
        }
        const PieceRun* r = w.runs[i - w.lo].get();
        if (r != nullptr && !r->overran && r->start_state == cut_state(truth->c) &&
            names.as_guessed_before(i - w.lo)) {
          truth = w.runs[i - w.lo].get();
          ++accepted;
          names.follow(*truth);
          take();
          continue;
        }
      }
      go_on_with(*truth);
      go_on(*truth, cut_after(at), source_);
      take();
    }
    // The names of the window join the names below every later piece.
    // Where memory runs out on the way, the table holds some of them (each
    // registration is whole or not at all), and the window cannot be
    // translated again over it; but the run taken last finds every name
    // of the window in the tables it lies over, above the main table, and
    // goes on line after line from where it stands.
    try {
      if (stage_) stage_(PieceStage::WINDOW_NAMES, w.lo);
      names.register_all(c_.names);
    } catch (const std::bad_alloc&) {
      end_pool();
      go_on_with(*truth);
      to_the_end(*truth);
      return false;
    }
    state_ = cut_state(truth->c);
    counts_.accepted += accepted;
    // Where nearly every guess fails, the pieces cost more than they give:
    // after two windows in a row in which fewer than a quarter counted,
    // the rest is translated line after line. (Where half of them count,
    // the pieces still gain.)
    const std::size_t guessed = w.hi - w.lo - 1;
    failing_windows_ = guessed >= 2 && 4 * accepted < guessed ? failing_windows_ + 1 : 0;
    if (failing_windows_ >= 2) line_after_line_ = counts_.gave_up = true;
    return true;
  }

  void ready_to_write() {
    if (before_writing_) std::exchange(before_writing_, {})();
  }
  void write_out() {
    if (written_.parts.empty()) return;
    ready_to_write();
    // Each part leaves the list as it is written, so that a write that
    // fails leaves the rest. A part whose write fails stays with them if
    // memory ran out: nothing of it was written, as the buffers of the
    // files are made before the first window, and of the console before
    // a byte is copied.
    std::size_t k = 0;
    struct Drop {
      std::vector<Written::Part>& parts;
      std::size_t& k;
      ~Drop() { parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(k)); }
    } drop{written_.parts, k};
    for (; k < written_.parts.size(); ++k) {
      Written::Part& p = written_.parts[k];
      try {
        if (p.to == &c_.console) {
          p.to->write(p.bytes.view());
        } else {
          p.to->write_block(p.bytes.view());
        }
      } catch (const Abort&) {
        ++k;
        write_failed_ = true;
        throw;
      }
    }
  }

  // The writing thread alone changes these, between the batches of the
  // pool; the tasks of a batch read c_.names (the names registered before
  // the window), cuts_ and source_, which stay as they are meanwhile.
  Context& c_;
  const SourceFile& source_;
  std::function<void()> before_writing_;
  const PieceStageHook& stage_;
  const std::size_t window_pieces_;  // pieces a window holds at most
  const std::size_t piece_size_;
  const uint64_t size_;
  std::vector<Region> regions_;  // each written by its look ahead's task
  std::size_t looked_ = 0;       // regions read and taken into cuts_ and seen_
  std::vector<uint64_t> cuts_;            // where each piece begins
  std::vector<std::vector<Seen>> seen_;   // what the look ahead saw in each piece
  Unreadable unreadable_;
  std::unique_ptr<WorkPool> pool_;  // gone once memory ran out
  CutState state_;  // the state the next window begins with
  Written written_;  // what the windows taken have translated, not yet written
  PieceCounts& counts_;
  std::size_t failing_windows_ = 0;  // in a row
  bool line_after_line_ = false;     // no more guesses
  bool write_failed_ = false;        // a write to an output file or the console
};

}  // namespace

void translate_in_pieces(Context& c, const SourceFile& source, unsigned jobs, std::size_t piece_size,
                         const std::function<void()>& before_writing, PieceCounts* counts,
                         const PieceStageHook& stage) {
  begin_translation(c);
  // The buffers of the files, as their first write would make them: a
  // write of the pieces' bytes then never runs out of memory half way.
  for (OutFile* f : {&c.main_out, &c.proto_out, &c.console}) f->room(1);
  piece_size = std::max<std::size_t>(piece_size, 1);
  PieceCounts ignored;
  PieceTranslation(c, source, thread_budget(std::max(jobs, 1u), piece_size), piece_size, before_writing,
                   counts != nullptr ? *counts : ignored, stage)
      .run();
  c.proto_out.flush();
  c.main_out.flush();
}

}  // namespace quv
