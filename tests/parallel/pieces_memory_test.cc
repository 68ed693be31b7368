// Where memory runs out in a translation in pieces, the run ends with the
// files, console and exit code of the translation line after line: the
// n-th allocation after a stage begins fails, for every stage of the run
// and many n, on the thread of the stage.
#include <gtest/gtest.h>

#include <atomic>
#include <array>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "context.h"
#include "parallel/parallel.h"
#include "translation/translation.h"
#include "util/abort.h"
#include "util/latin1.h"

namespace {

// The allocations on this thread that still succeed before one fails;
// below 0 none fails. Only the hooks of these tests set it.
thread_local long allocations_left = -1;
std::atomic<int> allocations_failed{0};

}  // namespace

// Every form of new and delete but the aligned ones, so that a sanitizer's
// own forms never meet these.
void* operator new(std::size_t n) {
  if (allocations_left >= 0 && allocations_left-- == 0) {
    allocations_failed.fetch_add(1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace quv {
namespace {

// An output file that never runs out of memory itself, as a file on disk.
class File : public std::streambuf {
 public:
  std::string bytes;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const long left = std::exchange(allocations_left, -1);
    bytes.append(s, static_cast<std::size_t>(n));
    allocations_left = left;
    return n;
  }
  int overflow(int ch) override {
    if (ch == traits_type::eof()) return traits_type::not_eof(ch);
    const char c = static_cast<char>(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
  }
};

struct Outcome {
  std::string main, proto, console, report;
  int exit_code = 0;
  bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "exit code " << o.exit_code << ", " << o.main.size() << " + " << o.proto.size() << " bytes, console "
      << testing::PrintToString(o.console) << ", report " << testing::PrintToString(o.report);
}

// Translates line after line (jobs 0) or in pieces of 1 KiB, and ends as
// the program does: the buffers flushed, the report and exit code those
// of the Abort.
Outcome translate_with(const std::string& source, unsigned jobs, const PieceStageHook& stage = {}) {
  File main_file, proto_file, console_file;
  std::istringstream in(source);
  std::ostream main(&main_file), proto(&proto_file), console(&console_file);
  Outcome o;
  {
    Context c(in, main, proto, console);
    try {
      if (jobs == 0) translate(c);
      else translate_in_pieces(c, MemorySource(source), jobs, 1024, {}, nullptr, stage);
    } catch (const Abort& a) {
      o.exit_code = a.exit_code;
      o.report = a.report;
    }
    allocations_left = -1;
    try { c.main_out.flush(); } catch (const Abort&) {}
    try { c.proto_out.flush(); } catch (const Abort&) {}
    try { c.console.flush(); } catch (const Abort&) {}
  }
  o.main = main_file.bytes;
  o.proto = proto_file.bytes;
  o.console = console_file.bytes;
  return o;
}

struct Stage {
  PieceStage stage;
  std::size_t at;
};

// A room that leaves by a direction declared after it: translated over a
// main table that already holds the declarations after it, the room
// would have that exit.
std::string declarations(int from, int to) {
  std::string s;
  for (int k = from; k < to; ++k) {
    const std::string q = std::string(1, 'q').append(std::to_string(k));
    s.append("raum r").append(std::to_string(k)).append("\nname 'R'\n").append(q).append(" halle\n\n");
    s.append("richtung ").append(q).append(" 'Q' 'Qs'\n\n");
  }
  return s;
}

const std::string HALL = "raum halle\nname 'Die Halle'\nbesch 'Hoch.'\n\n";

struct Case {
  const char* what;
  std::string source;
};

TEST(InPieces, AFailedAllocationEndsTheRunAsLineAfterLine) {
  const Case cases[] = {
      // Enough names that the main table grows while a window's names
      // join it.
      {"pieces that count, registering many names", HALL + declarations(0, 1500)},
      {"a text over every cut, and switches of the reading",
       HALL + "#dos\nobj brief\nname 'Brief' m\nbesch 'Es steht\n" + std::string(3000, ' ') + "\nraum darin\n" +
           declarations(0, 40) + "'\n\n#iso\n" + declarations(40, 120) + "raum k\nname 'K'\n\n"},
      {"console messages, and a full text pool at the end",
       HALL + declarations(0, 60) + "raum a\nname 'A' \x01\n\n" + declarations(60, 120) + "raum z\nname '" +
           std::string(5000, 'x') + "'\n\n" + declarations(120, 140)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome whole = translate_with(c.source, 0);
    // The stages of the run, in the order they begin.
    std::vector<Stage> stages;
    std::mutex m;
    EXPECT_EQ(translate_with(c.source, 3,
                             [&](PieceStage s, std::size_t at) {
                               std::lock_guard<std::mutex> lock(m);
                               if (s != PieceStage::END) stages.push_back({s, at});
                             }),
              whole);
    // How many runs failed in each kind of stage.
    std::array<int, 5> failed{};
    for (const Stage& s : stages) {
      // n = 0, 1, 3, 6, ... until no allocation of the stage is left.
      for (long n = 0, step = 1;; n += step++) {
        allocations_failed = 0;
        const Outcome pieces = translate_with(c.source, 3, [&](PieceStage stage, std::size_t at) {
          allocations_left = stage == s.stage && at == s.at ? n : -1;
        });
        if (allocations_failed == 0) break;
        ++failed[static_cast<std::size_t>(s.stage)];
        ASSERT_EQ(pieces, whole) << "stage " << static_cast<int>(s.stage) << " " << s.at << ", allocation " << n;
      }
    }
    for (PieceStage s : {PieceStage::LOOK_AHEAD, PieceStage::PIECE, PieceStage::WINDOW}) {
      EXPECT_GT(failed[static_cast<std::size_t>(s)], 0);
    }
    if (c.what == cases[0].what) {
      EXPECT_GT(failed[static_cast<std::size_t>(PieceStage::WINDOW_NAMES)], 0);
    }
  }
}

}  // namespace
}  // namespace quv
