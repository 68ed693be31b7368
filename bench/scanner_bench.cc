// Stage benchmark of the scanner: scan_line over a whole game in memory,
// beside the plain splits of the same bytes into lines that show what this
// machine can do at best. Not a test.
//
//   build/quv_scanner_bench [--benchmark_filter=...]
//
// The game is QUV_BENCH_GAME if that names a file, otherwise a game of
// QUV_BENCH_MB megabytes (default 20) of the default shape, written by
// bench/gen_game.py into a temporary file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "context.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& game() {
  static const std::string bytes = [] {
    if (const char* path = std::getenv("QUV_BENCH_GAME")) return read_file(path);
    const char* mb = std::getenv("QUV_BENCH_MB");
    const std::string out = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                            "/quv_scanner_bench.adv";
    const std::string cmd = std::string("python3 ") + QUV_BENCH_DIR + "/gen_game.py " +
                            (mb ? mb : "20") + " " + out + " > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      std::cerr << "cannot generate the game: " << cmd << "\n";
      std::exit(1);
    }
    std::string g = read_file(out);
    std::remove(out.c_str());
    return g;
  }();
  return bytes;
}

// A read-only stream over bytes in memory, without a copy of them.
struct MemoryBuf : std::streambuf {
  explicit MemoryBuf(const std::string& s) {
    char* p = const_cast<char*>(s.data());
    setg(p, p, p + s.size());
  }
};

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(game().size()));
}

// The floor: the lines of the game found by memchr alone.
void BM_MemchrLineSplit(benchmark::State& state) {
  const std::string& g = game();
  for (auto _ : state) {
    std::size_t lines = 0;
    const char* p = g.data();
    const char* const end = p + g.size();
    while (p < end) {
      const void* q = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      if (q == nullptr) break;
      p = static_cast<const char*>(q) + 1;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  set_bytes(state);
}
BENCHMARK(BM_MemchrLineSplit)->Unit(benchmark::kMillisecond);

// The line reader alone: physical lines from the stream, as views.
void BM_LineReader(benchmark::State& state) {
  const std::string& g = game();
  for (auto _ : state) {
    MemoryBuf buf(g);
    std::istream in(&buf);
    quv::LineReader reader(&in);
    std::string_view line;
    std::size_t bytes = 0;
    while (reader.next(line)) bytes += line.size();
    benchmark::DoNotOptimize(bytes);
  }
  set_bytes(state);
}
BENCHMARK(BM_LineReader)->Unit(benchmark::kMillisecond);

// The scanner: every logical line of the game into tokens, with the
// encoding switched by "#dos", "#iso" and "#win" as the dispatcher does.
// "auto" is the default reading, which recognises UTF-8 lines; "latin1"
// reads Latin-1 only (--encoding=latin1): side by side they show what the
// recognition costs.
void BM_ScanLine(benchmark::State& state, quv::SourceEncoding chosen) {
  const std::string& g = game();
  std::size_t tokens = 0;
  for (auto _ : state) {
    MemoryBuf buf(g);
    std::istream in(&buf);
    std::ostringstream main, proto, console;
    quv::Context c(in, main, proto, console);
    c.scanner.choose_encoding(chosen);
    for (;;) {
      quv::scan_line(c);
      if (c.scanner.at_end_of_file) break;
      tokens += static_cast<std::size_t>(quv::token_count(c));
      const std::string_view w = quv::token_text(c, 1);
      if (w == "#dos") c.scanner.encoding = quv::SourceEncoding::DOS;
      else if (w == "#iso" || w == "#win") c.scanner.encoding = c.scanner.iso_encoding;
    }
  }
  benchmark::DoNotOptimize(tokens);
  set_bytes(state);
}
BENCHMARK_CAPTURE(BM_ScanLine, auto, quv::SourceEncoding::AUTO)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanLine, latin1, quv::SourceEncoding::LATIN1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
