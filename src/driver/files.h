// The names of the three files of a run on disk.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "parallel/parallel.h"

namespace quv {

struct FileNames {
  std::string source;  // the game, e.g. spiel.adv
  std::string main;    // its translation, e.g. spiel.kmr
  std::string proto;   // the prototype file, proto.kmi
  std::vector<std::string> tried;  // the spellings of the source looked for, in order
  // Several files that are the source's name but for the case of its
  // letters: none of them is read.
  std::vector<std::string> same_but_case;
};

// The files for the game named "arg" (as typed on the command line), with
// both output files in "output_dir" unless it is empty. Looks at the file
// system to choose among the spellings of the source's name; with
// "fold_case" also at every name of its folder (see choose_spelling).
FileNames find_files(const std::string& arg, const std::string& output_dir, bool fold_case = false);

// Whether "path" is, or will be, one of the three files of the run: the
// same file by its identity on disk, or the same name once made absolute.
bool names_a_file_of_the_run(const std::string& path, const FileNames& files);

// Whether "path" names a directory (which cannot be read as a source).
bool is_directory(const std::string& path);

// Emptying a large output file of an earlier run takes the system a while.
// A translation in pieces opens such a file as it is and empties it on a
// thread of its own while it begins; it writes nothing before wait().
class LateTruncation {
 public:
  LateTruncation();
  LateTruncation(const LateTruncation&) = delete;
  LateTruncation& operator=(const LateTruncation&) = delete;
  ~LateTruncation();
  // Opens "file" for writing without emptying it and starts emptying it,
  // if "path" names a regular file that opens so; false otherwise.
  bool open(std::ofstream& file, const std::string& path);
  // Waits until every file opened is empty; throws Abort with the I/O
  // error report for one that could not be emptied.
  void wait();

 private:
  struct Emptying;
  std::vector<std::unique_ptr<Emptying>> files_;
};

// The source for translating in pieces: a regular file, read by offset.
// Null for anything else (a pipe, a device) or a file that cannot be opened.
std::unique_ptr<SourceFile> open_source_file(const std::string& path);

}  // namespace quv
