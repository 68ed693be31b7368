#include "parallel/parallel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <ostream>
#include <streambuf>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "context.h"
#include "translation/translation.h"
#include "encoding/utf8.h"
#include "util/abort.h"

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
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~WorkPool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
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

  std::mutex m_;
  std::condition_variable wake_, done_;
  std::function<void(std::size_t)> task_;
  std::size_t next_ = 0, count_ = 0, unfinished_ = 0;
  bool quit_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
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
  mutable std::mutex m_;
  std::atomic<uint64_t> from_{UINT64_MAX};
  int error_ = 0;
};

// The source from an offset on, as the stream a scanner reads.
class SourceBuf : public std::streambuf {
 public:
  SourceBuf(const SourceFile& file, uint64_t at, Unreadable& unreadable)
      : file_(file), at_(at), unreadable_(unreadable) {}
  int error = 0;  // the error number of a failed read

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    std::streamsize got = 0;
    while (got < n) {
      const uint64_t from = unreadable_.from();
      long r = -1;
      if (at_ < from) {
        const uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(n - got), from - at_);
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

// The first words of the lines the look ahead notes.
struct LookAheadWord {
  std::string_view word;
  Seen::What what;
  NameKind kind;
};
constexpr LookAheadWord LOOK_AHEAD_WORDS[] = {
    {"objklasse", Seen::REGISTERS, KIND_CLASS}, {"raumklasse", Seen::REGISTERS, KIND_CLASS},
    {"feld", Seen::REGISTERS, KIND_ARRAY},      {"zustand", Seen::REGISTERS, KIND_STATE},
    {"richtung", Seen::REGISTERS, KIND_DIRECTION}, {"#dos", Seen::READS_DOS, KIND_NONE},
    {"#iso", Seen::READS_ISO, KIND_NONE},       {"#win", Seen::READS_ISO, KIND_NONE},
};

bool is_separator(unsigned char ch) { return ch == ' ' || ch == '\t' || ch == ',' || ch == 0xA0; }
// The first characters of the words that the look ahead notes, either case.
struct FirstTable {
  bool of[256] = {};
  constexpr FirstTable() {
    for (const LookAheadWord& w : LOOK_AHEAD_WORDS) {
      const unsigned char ch = static_cast<unsigned char>(w.word[0]);
      of[ch] = true;
      if (ch >= 'a' && ch <= 'z') of[ch - 32] = true;
    }
  }
};
constexpr FirstTable LOOK_AHEAD_FIRST_TABLE;
constexpr const bool (&LOOK_AHEAD_FIRST)[256] = LOOK_AHEAD_FIRST_TABLE.of;

// The identifier characters below 128, which read alike in every encoding.
bool is_plain_identifier(unsigned char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '#' ||
         ch == '%' || ch == '_';
}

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

// A piece begins at the start of the file, whatever its first line is.
Region finish_region(Region& region, uint64_t from) {
  if (from == 0) region.cut = 0;
  return std::move(region);
}

// Reads the lines that begin in [from, to). Only a guess: a line inside a
// text or a declaration's code may look like one, and a declaration after
// a ";" is not seen; the pieces check what they were given. A piece begins
// at a line that most likely begins a declaration at the top: it follows
// a line feed and starts in its first column with a keyword that begins a
// declaration.
Region look_ahead(const SourceFile& file, uint64_t from, uint64_t to, Unreadable& unreadable) {
  Region region;
  // The byte before the region too, to know whether a line begins at
  // "from", and some bytes after it, for the words of its last line.
  constexpr std::size_t LOOK_BEYOND = 512;
  const uint64_t read_from = from == 0 ? 0 : from - 1;
  const std::size_t want = static_cast<std::size_t>(to - read_from) + LOOK_BEYOND;
  const auto buffer = std::make_unique_for_overwrite<char[]>(want);
  std::size_t got = 0;
  while (got < want) {
    const long r = file.read_at(read_from + got, buffer.get() + got, want - got);
    if (r < 0) unreadable.note(read_from + got, errno);  // for the translation to report
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  const char* const base = buffer.get();
  const char* const end = base + got;
  const char* const last = base + std::min<uint64_t>(got, to - read_from);  // lines begin before it
  const auto is_stop = [](unsigned char ch) { return ch == '\r' || ch == '\n' || ch == 0x1A; };
  // The line that begins at p; a line stop ends each of its words.
  const auto line_at = [&](const char* p) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = reinterpret_cast<const unsigned char*>(end);
    const uint64_t at = read_from + static_cast<uint64_t>(p - base);
    const bool first_column = q < e && is_plain_identifier(*q);
    while (q < e && (*q == ' ' || *q == '\t' || *q == 0xA0)) ++q;
    // Every word noted begins with one of these; most lines begin otherwise.
    if (q == e || (region.cut != NO_CUT && !LOOK_AHEAD_FIRST[*q])) return;
    char word[16];
    std::size_t n = 0;
    for (; q < e && is_plain_identifier(*q); ++q) {
      if (n == sizeof word) break;
      word[n++] = static_cast<char>(*q >= 'A' && *q <= 'Z' ? *q + 32 : *q);
    }
    if (n == 0 || (q < e && (*q >= 128 || is_plain_identifier(*q)))) return;  // no keyword
    const std::string_view first(word, n);
    if (region.cut == NO_CUT && first_column && at > 0 && base[at - 1 - read_from] == '\n' &&
        (q == e || is_stop(*q) || *q == ' ' || *q == '\t') && starts_declaration(first)) {
      region.cut = at;
    }
    const LookAheadWord* w = nullptr;
    for (const LookAheadWord& k : LOOK_AHEAD_WORDS) {
      if (k.word == first) w = &k;
    }
    if (w == nullptr) return;
    Seen& s = region.seen.emplace_back(Seen{w->what, w->kind, {}, at});
    if (w->what != Seen::REGISTERS) return;
    while (q < e && is_separator(*q)) ++q;
    s.name = plain_word(q, e);
    if (s.name.empty() || (q < e && *q >= 128)) s.name = std::string(LOOK_AHEAD_UNREADABLE);
  };
  const char* p = base;
  if (from > 0) {
    bool high = false;
    p = find_line_stop(base, end, high) + 1;  // the first line that begins in the region
  } else if (starts_with_bom(std::string_view(base, got))) {
    region.seen.push_back({Seen::BYTE_ORDER_MARK, KIND_NONE, {}, 0});
  }
  if (p < last) line_at(p);
  // Every later line, by the line stops 64 bytes at a time.
  for (const char* block = p; block < last; block += 64) {
    uint64_t stops = 0;
    if (end - block >= 64) {
      stops = line_stops_64(block);
    } else {
      for (std::ptrdiff_t k = 0; k < end - block; ++k) {
        if (is_stop(static_cast<unsigned char>(block[k]))) stops |= uint64_t{1} << k;
      }
    }
    for (; stops != 0; stops &= stops - 1) {
      const char* const next = block + std::countr_zero(stops) + 1;
      if (next >= last) return finish_region(region, from);
      line_at(next);
    }
  }
  return finish_region(region, from);
}

// A translation of the source from the start of a piece on, into memory.
struct PieceRun {
  PieceRun(const SourceFile& file, uint64_t start, bool console_utf8, std::size_t piece_size,
           Unreadable& unreadable)
      : in_buf(file, start, unreadable), in(&in_buf), c(in, null_os, null_os, null_os, console_utf8, start) {
    c.names.log = &registered;
    // A piece is read in smaller blocks than a whole source: most of a
    // block past the piece's end would be read for nothing.
    c.scanner.set_read_block(std::size_t{32} << 10);
    // The translation of a piece is about twice as long as the piece.
    c.main_out.keep_in_memory(2 * piece_size);
    c.proto_out.keep_in_memory(piece_size / 4);
    c.console.keep_in_memory(0);
  }
  SourceBuf in_buf;
  std::istream in;
  std::ostream null_os{nullptr};  // the files are kept in memory
  Context c;
  std::vector<NameRegistration> registered;  // by this run
  SourceEncoding start_encoding = SourceEncoding::AUTO, start_iso_encoding = SourceEncoding::AUTO;
  bool ended = false;  // the source ended, or an Abort ended the run
  std::optional<Abort> abort;
};

// Translates on until "stop" (see translate_until). An Abort ends the run
// as it ends a translation; a read error names the source.
void go_on(PieceRun& r, uint64_t stop, const SourceFile& file) {
  try {
    r.ended = translate_until(r.c, stop);
  } catch (const Abort& a) {
    r.ended = true;
    r.abort = r.in_buf.error != 0 ? io_error(r.in_buf.error, file.name) : a;
  }
}

// The bytes of the accepted runs, in order, to be written.
struct Written {
  std::vector<OutFile::Bytes> main, proto, console;
  std::optional<Abort> abort;
};

// What a piece of a window is given to begin with, as the look ahead
// guesses it.
struct PieceGuess {
  SourceEncoding encoding = SourceEncoding::AUTO, iso_encoding = SourceEncoding::AUTO;
  std::vector<Seen> seen;  // what the look ahead saw in the piece
  // The names it registers, over those of the pieces before it; ready once
  // the table is filled and lies over the table of the piece before.
  NameTable names;
  std::vector<NameRegistration> registrations;
  std::atomic<bool> ready{false};
};

constexpr std::size_t WINDOW_PIECES = 8;
// The names a window may guess before it ends, besides its first piece's.
constexpr std::size_t WINDOW_NAMES = 32768;

std::size_t registrations_seen(const std::vector<Seen>& seen) {
  return static_cast<std::size_t>(
      std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.what == Seen::REGISTERS; }));
}

// Takes what run r wrote, but for the messages about the line it stopped
// at: the piece that begins there, if it counts, scans the line again and
// writes them itself; if the run goes on instead, the next take has them.
void take_output(PieceRun& r, Written& w) {
  for (auto [file, parts] : {std::pair{&r.c.main_out, &w.main}, std::pair{&r.c.proto_out, &w.proto}}) {
    if (file->size() > 0) parts->push_back(file->take_front(file->size()));
  }
  OutFile& console = r.c.console;
  const std::size_t line_messages =
      r.ended ? 0 : static_cast<std::size_t>(console.total() - r.c.scanner.console_at_line);
  if (console.size() > line_messages) w.console.push_back(console.take_front(console.size() - line_messages));
  if (r.abort) w.abort = r.abort;
}


// How many of "jobs" threads, and how many pieces a window, the address
// space has room for. A window holds a piece for each thread and at least
// WINDOW_PIECES: between windows the threads wait, and on few processors a
// thread woken may wait for one. Under a limit on the address space
// (ulimit -v) the threads' stacks and the buffers of their pieces may take
// half of it, one piece each, so that the translation itself keeps room:
// the stacks alone may take more than a translation line after line needs.
// No thread at all leaves the tasks to the translating thread.
struct Room {
  unsigned threads;
  std::size_t window;
};
Room room_for(unsigned jobs, std::size_t piece_size) {
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY)
    return {jobs, std::max<std::size_t>(jobs, WINDOW_PIECES)};
  std::size_t stack = std::size_t{8} << 20;
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }
  const uint64_t per_thread = stack + 8 * uint64_t{piece_size};
  const unsigned threads = static_cast<unsigned>(std::min<uint64_t>(jobs, space.rlim_cur / 2 / per_thread));
  return {threads, std::max(threads, 1u)};
}

// One translation in pieces. The look ahead reads regions of piece_size
// bytes, each in a task of its own, a window ahead of the translation; a
// piece begins at the first cut of each region that has one, and is known
// once the region of the cut after it is read (or the last region is).
class InPieces {
 public:
  InPieces(Context& c, const SourceFile& source, Room room, std::size_t piece_size,
           const std::function<void()>& before_writing)
      : c_(c), source_(source), before_writing_(before_writing), window_(room.window),
        piece_size_(piece_size), size_(source.size()),
        regions_(static_cast<std::size_t>(std::max<uint64_t>(1, (size_ + piece_size_ - 1) / piece_size_))),
        pool_(room.threads), encoding_(c.scanner.encoding), iso_encoding_(c.scanner.iso_encoding) {}

  void run() {
    look_more();
    std::size_t lo = 0;
    for (;;) {
      while (known_pieces() <= lo) look_more();
      Window w(lo, window_end(lo));
      guess(w);
      start(w);
      // The window before is written while this one is translated.
      std::exception_ptr failed;
      try {
        write_out();
      } catch (...) {
        failed = std::current_exception();
      }
      pool_.wait();
      if (failed) std::rethrow_exception(failed);
      take_regions(w.ahead_to);
      if (!merge(w, lo)) break;
    }
    ready_to_write();
    write_out();
    if (written_.abort) throw *written_.abort;
  }

 private:
  // The pieces [lo, hi) translated at once, over the names registered
  // before them, which stay unchanged meanwhile, and the regions
  // [ahead_from, ahead_to) read ahead at the same time.
  struct Window {
    Window(std::size_t first, std::size_t end) : lo(first), hi(end), guesses(end - first), runs(end - first) {}
    std::size_t lo, hi;
    std::vector<PieceGuess> guesses;
    std::vector<std::unique_ptr<PieceRun>> runs;
    std::size_t ahead_from = 0, ahead_to = 0;
  };

  void look(std::size_t r) {
    const uint64_t from = r * uint64_t{piece_size_};
    regions_[r] = look_ahead(source_, from, std::min<uint64_t>(size_, from + piece_size_), unreadable_);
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
  std::size_t ahead() const { return std::max(window_ + 1, (std::size_t{1} << 20) / piece_size_); }
  void look_more() {
    const std::size_t from = looked_, to = std::min(regions_.size(), looked_ + ahead());
    pool_.start(to - from, [&](std::size_t k) { look(from + k); });
    pool_.wait();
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
  // A window holds up to window_ pieces, fewer where they register many
  // names: each name guessed is held several times while the window runs.
  std::size_t window_end(std::size_t lo) const {
    std::size_t hi = lo + 1, names = registrations_seen(seen_[lo]);
    for (; hi < std::min(known_pieces(), lo + window_); ++hi) {
      names += registrations_seen(seen_[hi]);
      if (names > WINDOW_NAMES) break;
    }
    return hi;
  }

  // What each piece begins with: the state the window begins with, as the
  // look ahead of the pieces before it changes it.
  void guess(Window& w) {
    for (std::size_t k = w.lo; k < w.hi; ++k) {
      PieceGuess& g = w.guesses[k - w.lo];
      g.encoding = encoding_;
      g.iso_encoding = iso_encoding_;
      g.seen = std::move(seen_[k]);
      for (const Seen& s : g.seen) {
        if (s.what == Seen::READS_DOS) encoding_ = SourceEncoding::DOS;
        if (s.what == Seen::READS_ISO) encoding_ = iso_encoding_;
        if (s.what == Seen::BYTE_ORDER_MARK && encoding_ != SourceEncoding::LATIN1) {
          iso_encoding_ = SourceEncoding::UTF8;
          if (encoding_ != SourceEncoding::DOS) encoding_ = SourceEncoding::UTF8;
        }
      }
    }
  }

  // Starts the pieces of the window and the look ahead after it. The
  // translations come first, so that every piece has begun before a piece
  // waits for the names of those before it.
  void start(Window& w) {
    const std::size_t pieces = w.hi - w.lo;
    w.ahead_from = looked_;
    w.ahead_to = std::min(regions_.size(), looked_ + ahead());
    pool_.start(pieces + (w.ahead_to - w.ahead_from), [this, &w, pieces](std::size_t k) {
      if (k < pieces) {
        translate_piece(w, k);
      } else {
        look(w.ahead_from + k - pieces);
      }
    });
  }

  void translate_piece(Window& w, std::size_t k) {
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
      g.names.base = &c_.names;
      g.names.log = &g.registrations;
      for (const Seen& s : g.seen) {
        if (s.what == Seen::REGISTERS) register_in(g.names, s.name, translate_in(g.names, s.name), s.kind);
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
    auto r = std::make_unique<PieceRun>(source_, cuts_[w.lo + k], c_.console_utf8, piece_size_, unreadable_);
    r->c.names.base = below;
    r->c.scanner.encoding = r->start_encoding = g.encoding;
    r->c.scanner.iso_encoding = r->start_iso_encoding = g.iso_encoding;
    go_on(*r, w.lo + k + 1 < cuts_.size() ? cuts_[w.lo + k + 1] : NO_CUT, source_);
    w.runs[k] = std::move(r);
  }

  // Takes the pieces of the window in order. The first began where the
  // translation stands, with its state; each later one counts only if the
  // run before it stopped at its start in the state it was given;
  // otherwise that run goes on over it. Returns false at the end of the
  // translation, else sets "lo" to the piece that begins the next window.
  bool merge(Window& w, std::size_t& lo) {
    PieceRun* truth = w.runs[0].get();
    // The names registered since the window began, where they lie in the
    // runs' own lists (which may grow), and how many of them are known to
    // be those guessed: "matched" of them, up to registration gi of piece
    // gp. A name registered otherwise than guessed ends every later guess
    // of the window.
    struct Registered {
      const std::vector<NameRegistration>* list;
      std::size_t i;
      const NameRegistration& get() const { return (*list)[i]; }
    };
    std::vector<Registered> registered;
    std::size_t taken = 0;  // of truth's own
    std::size_t matched = 0, gp = 0, gi = 0;
    bool diverged = false;
    std::vector<std::size_t> guessed_before(w.guesses.size() + 1, 0);
    for (std::size_t p = 0; p < w.guesses.size(); ++p)
      guessed_before[p + 1] = guessed_before[p] + w.guesses[p].registrations.size();
    const auto take = [&] {
      take_output(*truth, written_);
      for (; taken < truth->registered.size(); ++taken) registered.push_back({&truth->registered, taken});
    };
    // Whether the names registered so far are exactly those guessed for
    // the pieces before piece lo + k.
    const auto as_guessed = [&](std::size_t k) {
      for (; !diverged && matched < registered.size(); ++matched, ++gi) {
        while (gp < w.guesses.size() && gi == w.guesses[gp].registrations.size()) gp++, gi = 0;
        diverged = gp == w.guesses.size() || !(registered[matched].get() == w.guesses[gp].registrations[gi]);
      }
      return !diverged && registered.size() == guessed_before[k];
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
        const PieceRun& r = *w.runs[i - w.lo];
        if (r.start_encoding == truth->c.scanner.encoding &&
            r.start_iso_encoding == truth->c.scanner.iso_encoding && as_guessed(i - w.lo)) {
          truth = w.runs[i - w.lo].get();
          taken = 0;
          take();
          continue;
        }
      }
      go_on(*truth, cut_after(at), source_);
      take();
    }
    // The names of the window join the names below every later piece.
    for (const Registered& r : registered) register_in(c_.names, r.get().source, r.get().target, r.get().kind);
    encoding_ = truth->c.scanner.encoding;
    iso_encoding_ = truth->c.scanner.iso_encoding;
    return true;
  }

  void ready_to_write() {
    if (before_writing_) std::exchange(before_writing_, {})();
  }
  void write_out() {
    if (written_.main.empty() && written_.proto.empty() && written_.console.empty()) return;
    ready_to_write();
    for (const OutFile::Bytes& b : written_.main) c_.main_out.write_block(b.view());
    for (const OutFile::Bytes& b : written_.proto) c_.proto_out.write_block(b.view());
    for (const OutFile::Bytes& b : written_.console) c_.console.write(b.view());
    written_.main.clear();
    written_.proto.clear();
    written_.console.clear();
  }

  Context& c_;
  const SourceFile& source_;
  std::function<void()> before_writing_;
  const std::size_t window_;  // pieces a window holds at most
  const std::size_t piece_size_;
  const uint64_t size_;
  std::vector<Region> regions_;
  std::size_t looked_ = 0;  // regions read and taken into cuts_ and seen_
  std::vector<uint64_t> cuts_;            // where each piece begins
  std::vector<std::vector<Seen>> seen_;   // what the look ahead saw in each piece
  Unreadable unreadable_;
  WorkPool pool_;
  // The state the next window begins with.
  SourceEncoding encoding_, iso_encoding_;
  Written written_;  // what the windows taken have translated, not yet written
};

}  // namespace

void translate_in_pieces(Context& c, const SourceFile& source, unsigned jobs, std::size_t piece_size,
                         const std::function<void()>& before_writing) {
  begin_translation(c);
  piece_size = std::max<std::size_t>(piece_size, 1);
  InPieces(c, source, room_for(std::max(jobs, 1u), piece_size), piece_size, before_writing).run();
  c.proto_out.flush();
  c.main_out.flush();
}

}  // namespace quv
