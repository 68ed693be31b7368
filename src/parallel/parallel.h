// Translating a large source in pieces on several threads, with the same
// bytes as translating it line after line.
//
// Declarations depend on what came before them only through a little
// state: where the dispatcher stands, how the source is read ("#dos",
// "#iso"), and the names that classes, states, directions and arrays
// registered. So the source is cut at lines that look like the head of a
// declaration, a quick look ahead guesses that state at each cut, and each
// piece is translated from its cut with the state guessed. Pieces are then
// taken in order: a piece counts only if the translation before it stopped
// exactly at its cut, with exactly the state it was given; otherwise the
// translation before it goes on over it, on one thread. A wrong guess costs
// time, never a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quv {

struct Context;

// A source that can be read at any offset, by several threads at once.
class SourceFile {
 public:
  virtual ~SourceFile() = default;
  // The number of bytes the source has when the translation begins.
  virtual uint64_t size() const = 0;
  // Reads up to n bytes at "offset" into "buf": the number read, 0 at the
  // end, -1 on a read error (errno then tells which).
  virtual long read_at(uint64_t offset, char* buf, std::size_t n) const = 0;
  // The name an I/O error report gives.
  std::string name;
};

// A source in memory, for tests and fuzzing.
class MemorySource : public SourceFile {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  long read_at(uint64_t offset, char* buf, std::size_t n) const override;

 private:
  std::string_view bytes_;
};

// Pieces of about this many bytes, unless a test asks for others.
constexpr std::size_t PIECE_SIZE = std::size_t{128} << 10;

// How the pieces went: those begun from a guess, those of them that
// counted, and whether the guesses failed so often that the rest of the
// source was translated line after line.
struct PieceCounts {
  std::size_t started = 0, accepted = 0;
  bool gave_up = false;
};

// Where the stages of a translation in pieces begin: a look ahead of
// region i, the names and the run of piece i (both in one task of the
// pool), window i on the writing thread (i its first piece), the names of
// window i joining the main table (on the writing thread, after its
// pieces were taken), and the end of the windows. A test may make an
// allocation fail there or after it on the same thread, to see that every
// such failure ends as line after line.
enum class PieceStage : uint8_t { LOOK_AHEAD, PIECE, WINDOW, WINDOW_NAMES, END };
using PieceStageHook = std::function<void(PieceStage, std::size_t)>;

// Does what translate(c) does, reading the source from "source" instead of
// c's stream, with up to "jobs" threads translating pieces of about
// "piece_size" bytes. c's files, console and encoding are those of the run.
// Throws Abort as translate does, after writing what came before it.
// "before_writing", if given, runs once before anything is handed to c's
// files (it may throw Abort). "stage", if given, is called as each stage
// begins, on the thread that runs it.
void translate_in_pieces(Context& c, const SourceFile& source, unsigned jobs,
                         std::size_t piece_size = PIECE_SIZE,
                         const std::function<void()>& before_writing = {},
                         PieceCounts* counts = nullptr, const PieceStageHook& stage = {});

}  // namespace quv
