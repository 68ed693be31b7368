#include "parallel/parallel.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <thread>
#include <utility>
#include <vector>

#include "context.h"
#include "driver/driver.h"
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

// Threads that run the tasks of one batch at a time.
class WorkPool {
 public:
  explicit WorkPool(unsigned threads) {
    for (unsigned k = 0; k < threads; ++k) threads_.emplace_back([this] { work(); });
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
    done_.wait(lock, [this] { return unfinished_ == 0; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || next_ < count_; });
      if (quit_) return;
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
  }

  std::mutex m_;
  std::condition_variable wake_, done_;
  std::function<void(std::size_t)> task_;
  std::size_t next_ = 0, count_ = 0, unfinished_ = 0;
  bool quit_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

// The source from an offset on, as the stream a scanner reads.
class SourceBuf : public std::streambuf {
 public:
  SourceBuf(const SourceFile& file, uint64_t at) : file_(file), at_(at) {}
  int error = 0;  // the error number of a failed read

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    std::streamsize got = 0;
    while (got < n) {
      const long r = file_.read_at(at_, s + got, static_cast<std::size_t>(n - got));
      if (r < 0) {
        error = errno != 0 ? errno : EIO;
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
};

// What a stream writes, kept in memory.
class StringSink : public std::streambuf {
 public:
  std::string bytes;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    bytes.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) bytes.push_back(traits_type::to_char_type(ch));
    return traits_type::not_eof(ch);
  }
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

// Reads the lines that begin in [from, to). Only a guess: a line inside a
// text or a declaration's code may look like one, and a declaration after
// a ";" is not seen; the pieces check what they were given. A piece begins
// at a line that most likely begins a declaration at the top: it follows
// a line feed and starts in its first column with a keyword that begins a
// declaration.
Region look_ahead(const SourceFile& file, uint64_t from, uint64_t to) {
  Region region;
  // The byte before the region too, to know whether a line begins at "from".
  const uint64_t read_from = from == 0 ? 0 : from - 1;
  const std::size_t want = static_cast<std::size_t>(to - read_from);
  const auto buffer = std::make_unique_for_overwrite<char[]>(want);
  std::size_t got = 0;
  while (got < want) {
    const long r = file.read_at(read_from + got, buffer.get() + got, want - got);
    if (r <= 0) break;  // a failing read is the translation's to report
    got += static_cast<std::size_t>(r);
  }
  const char* const base = buffer.get();
  const char* const end = base + got;
  const char* p = base;
  if (from > 0) {
    bool high = false;
    p = find_line_stop(base, end, high) + 1;  // the first line that begins in the region
  } else if (starts_with_bom(std::string_view(base, got))) {
    region.seen.push_back({Seen::BYTE_ORDER_MARK, KIND_NONE, {}, 0});
  }
  while (p < end) {
    bool high = false;
    const char* const line_end = find_line_stop(p, end, high);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = reinterpret_cast<const unsigned char*>(line_end);
    const uint64_t at = read_from + static_cast<uint64_t>(p - base);
    p = line_end + 1;
    const bool first_column = q < e && is_plain_identifier(*q);
    while (q < e && (*q == ' ' || *q == '\t' || *q == 0xA0)) ++q;
    // Every word noted begins with one of these; most lines begin otherwise.
    if (q == e || (region.cut != NO_CUT && !LOOK_AHEAD_FIRST[*q])) continue;
    char word[16];
    std::size_t n = 0;
    for (; q < e && is_plain_identifier(*q); ++q) {
      if (n == sizeof word) break;
      word[n++] = static_cast<char>(*q >= 'A' && *q <= 'Z' ? *q + 32 : *q);
    }
    if (n == 0 || (q < e && (*q >= 128 || is_plain_identifier(*q)))) continue;  // no keyword
    const std::string_view first(word, n);
    if (region.cut == NO_CUT && first_column && at > 0 && base[at - 1 - read_from] == '\n' &&
        (q == e || *q == ' ' || *q == '\t') && starts_declaration(first)) {
      region.cut = at;
    }
    const LookAheadWord* w = nullptr;
    for (const LookAheadWord& k : LOOK_AHEAD_WORDS) {
      if (k.word == first) w = &k;
    }
    if (w == nullptr) continue;
    Seen& s = region.seen.emplace_back(Seen{w->what, w->kind, {}, at});
    if (w->what != Seen::REGISTERS) continue;
    while (q < e && is_separator(*q)) ++q;
    s.name = plain_word(q, e);
    if (s.name.empty() || (q < e && *q >= 128)) s.name = std::string(LOOK_AHEAD_UNREADABLE);
  }
  if (from == 0) region.cut = 0;
  return region;
}

// A translation of the source from the start of a piece on, into memory.
struct PieceRun {
  PieceRun(const SourceFile& file, uint64_t start, bool console_utf8)
      : in_buf(file, start), in(&in_buf), main_os(&main_sink), proto_os(&proto_sink),
        console_os(&console_sink), c(in, main_os, proto_os, console_os, console_utf8, start) {
    c.names.log = &registered;
  }
  SourceBuf in_buf;
  std::istream in;
  StringSink main_sink, proto_sink, console_sink;
  std::ostream main_os, proto_os, console_os;
  Context c;
  std::vector<NameRegistration> registered;  // by this run
  std::size_t guessed = 0;  // how many registrations of the window the run was given
  SourceEncoding start_encoding = SourceEncoding::AUTO, start_iso_encoding = SourceEncoding::AUTO;
  bool ended = false;  // the source ended, or an Abort ended the run
  std::optional<Abort> abort;
};

// Translates on until "stop" (see translate_until), and moves what was
// written out of the buffers, as an orderly end or an Abort would.
void go_on(PieceRun& r, uint64_t stop, const SourceFile& file) {
  try {
    r.ended = translate_until(r.c, stop);
  } catch (const Abort& a) {
    r.ended = true;
    r.abort = r.in_buf.error != 0 ? io_error(r.in_buf.error, file.name) : a;
  }
  r.c.main_out.flush();
  r.c.proto_out.flush();
  r.c.console.flush();
}

// The bytes of the accepted runs, in order, to be written.
struct Written {
  std::vector<std::string> main, proto, console;
  std::optional<Abort> abort;
};

// Takes what run r wrote, but for the messages about the line it stopped
// at: the piece that begins there, if it counts, scans the line again and
// writes them itself; if the run goes on instead, the next take has them.
void take_output(PieceRun& r, Written& w) {
  for (auto [sink, parts] : {std::pair{&r.main_sink, &w.main}, std::pair{&r.proto_sink, &w.proto}}) {
    if (!sink->bytes.empty()) parts->push_back(std::exchange(sink->bytes, {}));
  }
  std::string& console = r.console_sink.bytes;
  const std::size_t line_messages = r.ended ? 0 : static_cast<std::size_t>(r.c.console.total() - r.c.scanner.console_at_line);
  if (console.size() > line_messages) {
    w.console.emplace_back(console, 0, console.size() - line_messages);
    console.erase(0, console.size() - line_messages);
  }
  if (r.abort) w.abort = r.abort;
}

void write_out(Context& c, Written& w) {
  for (const std::string& s : w.main) c.main_out.write_block(s);
  for (const std::string& s : w.proto) c.proto_out.write_block(s);
  for (const std::string& s : w.console) c.console.write(s);
  w.main.clear();
  w.proto.clear();
  w.console.clear();
}

}  // namespace

void translate_in_pieces(Context& c, const SourceFile& source, unsigned jobs, std::size_t piece_size) {
  begin_translation(c);
  jobs = std::max(jobs, 1u);
  piece_size = std::max<std::size_t>(piece_size, 1);
  const uint64_t size = source.size();
  auto T0 = std::chrono::steady_clock::now();
  auto ms = [&]{ return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count(); };
  double t_write = 0, t_wait = 0;
  WorkPool pool(jobs);
  if (getenv("QUV_DEBUG")) fprintf(stderr, "pool %.1f ms\n", ms());
  // The look ahead, a region of piece_size bytes each; a piece begins at
  // the first cut of each region that has one.
  std::vector<Region> regions(static_cast<std::size_t>(std::max<uint64_t>(1, (size + piece_size - 1) / piece_size)));
  pool.start(regions.size(), [&](std::size_t i) {
    regions[i] = look_ahead(source, i * piece_size, std::min<uint64_t>(size, (i + 1) * uint64_t{piece_size}));
  });
  pool.wait();
  if (getenv("QUV_DEBUG")) fprintf(stderr, "lookahead %.1f ms\n", ms());
  std::vector<uint64_t> cuts;
  std::vector<std::vector<Seen>> seen;
  for (Region& r : regions) {
    if (r.cut != NO_CUT) {
      cuts.push_back(r.cut);
      seen.emplace_back();
    }
    for (Seen& s : r.seen) {
      // A line before the region's cut belongs to the piece before.
      std::size_t k = seen.size() - 1;
      if (s.at < cuts[k]) --k;
      seen[k].push_back(std::move(s));
    }
  }
  regions.clear();
  const std::size_t n = cuts.size();
  const auto cut_after = [&](uint64_t at) {  // the first cut beyond "at", or NO_CUT
    const auto k = std::upper_bound(cuts.begin(), cuts.end(), at);
    return k == cuts.end() ? NO_CUT : *k;
  };
  if (getenv("QUV_DEBUG")) fprintf(stderr, "cuts+lookahead %.1f ms\n", ms());

  // A window of pieces at a time: all translated at once, over the names
  // registered before the window, which stay unchanged meanwhile.
  SourceEncoding encoding = c.scanner.encoding, iso_encoding = c.scanner.iso_encoding;
  Written written;
  int dbg_accepted = 0, dbg_continued = 0;
  std::size_t lo = 0;
  for (;;) {
    const std::size_t hi = std::min(n, lo + jobs);
    // What each piece begins with: the state the window begins with, as
    // the look ahead changes it. The names it guesses a piece registers
    // form a table of their own over those of the pieces before it.
    struct Guess {
      SourceEncoding encoding, iso_encoding;
      std::size_t registrations;  // how many of "guessed" come before the piece
      const NameTable* names;     // the names it begins with
    };
    std::vector<Guess> guesses;
    std::vector<NameRegistration> guessed;
    std::vector<std::unique_ptr<NameTable>> layers;
    const NameTable* names = &c.names;
    for (std::size_t k = lo; k < hi; ++k) {
      guesses.push_back({encoding, iso_encoding, guessed.size(), names});
      auto layer = std::make_unique<NameTable>();
      layer->base = names;
      for (const Seen& s : seen[k]) {
        if (s.what == Seen::REGISTERS) {
          std::string target = translate_in(*layer, s.name);
          register_in(*layer, s.name, target, s.kind);
          guessed.push_back({s.name, std::move(target), s.kind});
        }
        if (s.what == Seen::READS_DOS) encoding = SourceEncoding::DOS;
        if (s.what == Seen::READS_ISO) encoding = iso_encoding;
        if (s.what == Seen::BYTE_ORDER_MARK && encoding != SourceEncoding::LATIN1) {
          iso_encoding = SourceEncoding::UTF8;
          if (encoding != SourceEncoding::DOS) encoding = SourceEncoding::UTF8;
        }
      }
      if (layer->size() > 0) names = layers.emplace_back(std::move(layer)).get();
    }
    std::vector<std::unique_ptr<PieceRun>> runs(hi - lo);
    pool.start(hi - lo, [&](std::size_t k) {
      auto r = std::make_unique<PieceRun>(source, cuts[lo + k], c.console_utf8);
      const Guess& g = guesses[k];
      r->c.names.base = g.names;
      r->c.scanner.encoding = r->start_encoding = g.encoding;
      r->c.scanner.iso_encoding = r->start_iso_encoding = g.iso_encoding;
      r->guessed = g.registrations;
      go_on(*r, lo + k + 1 < n ? cuts[lo + k + 1] : NO_CUT, source);
      runs[k] = std::move(r);
    });
    // The window before is written while this one is translated.
    std::exception_ptr failed;
    double a = ms();
    try {
      write_out(c, written);
    } catch (...) {
      failed = std::current_exception();
    }
    double b = ms();
    pool.wait();
    t_write += b - a; t_wait += ms() - b;
    if (failed) std::rethrow_exception(failed);

    // The first piece began where the translation stands, with its state;
    // each later one counts only if the run before it stopped at its start
    // in the state it was given. Otherwise that run goes on over it.
    PieceRun* truth = runs[0].get();
    std::vector<NameRegistration> registered;  // since the window began
    std::size_t taken = 0;                      // of truth's own
    const auto take = [&] {
      take_output(*truth, written);
      for (; taken < truth->registered.size(); ++taken) registered.push_back(truth->registered[taken]);
    };
    take();
    bool ended = false;
    for (;;) {
      if (truth->ended) {
        ended = true;
        break;
      }
      const uint64_t at = truth->c.scanner.line_offset();
      const auto k = std::lower_bound(cuts.begin(), cuts.end(), at);
      const std::size_t i = static_cast<std::size_t>(k - cuts.begin());
      if (k != cuts.end() && *k == at) {
        if (i >= hi) {
          lo = i;
          break;
        }
        const PieceRun& r = *runs[i - lo];
        if (r.start_encoding == truth->c.scanner.encoding &&
            r.start_iso_encoding == truth->c.scanner.iso_encoding && r.guessed == registered.size() &&
            std::equal(registered.begin(), registered.end(), guessed.begin())) {
          ++dbg_accepted;
          truth = runs[i - lo].get();
          taken = 0;
          take();
          continue;
        }
      }
      ++dbg_continued;
      if (getenv("QUV_DEBUG")) fprintf(stderr, "continue at %lu (cut %d)\n", (unsigned long)at, (int)(k != cuts.end() && *k == at));
      go_on(*truth, cut_after(at), source);
      take();
    }
    if (ended) break;
    // The names of the window join the names below every later piece.
    for (const NameRegistration& r : registered) register_in(c.names, r.source, r.target, r.kind);
    encoding = truth->c.scanner.encoding;
    iso_encoding = truth->c.scanner.iso_encoding;
  }
  write_out(c, written);
  if (getenv("QUV_DEBUG")) fprintf(stderr, "write %.1f wait %.1f total %.1f\n", t_write, t_wait, ms());
  if (getenv("QUV_DEBUG")) fprintf(stderr, "pieces %zu accepted %d continued %d\n", n, dbg_accepted, dbg_continued);
  if (written.abort) throw *written.abort;
  c.proto_out.flush();
  c.main_out.flush();
}

}  // namespace quv
