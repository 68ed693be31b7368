// A collection (--each): every game named a run of its own, several at
// once, with one line each and a table at the end.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/files.h"
#include "driver/options.h"
#include "output/outfile.h"

namespace quv {

// One game of a collection, as the collection runs it: prepare (on the
// main thread, which alone makes temporaries), translate (on any thread),
// put_in_place (on the main thread again).
class GameRun {
 public:
  virtual ~GameRun() = default;
  // The steps up to the translation; an exit code if one of them ended it.
  virtual std::optional<int> prepare() = 0;
  // The translation and its findings; its exit code.
  virtual int translate() = 0;
  // Gives the output files their names; the game's exit code, given that
  // of its translation.
  virtual int put_in_place(int code) = 0;
  virtual const FileNames& files() const = 0;
  // The findings (UTF-8 lines, the summary last) and their numbers.
  virtual const std::vector<std::string>& findings() const = 0;
  virtual std::size_t warnings() const = 0;
  virtual std::size_t notes() const = 0;
};

// A game with the collection's "options" (its output folder in
// options.output_dir), the files "files" and its console into "console".
std::unique_ptr<GameRun> make_game_run(const Options& options, const FileNames& files, bool utf8,
                                       std::ostream& console);

// Runs the collection of options.name and options.more_names, on up to
// "jobs" threads, writing to "console"; returns the exit code.
int run_collection(const Options& options, bool utf8, OutFile& console, unsigned jobs);

}  // namespace quv
