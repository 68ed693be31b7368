// An output file of a run that is never left half written: the translation
// goes to a temporary beside the target ("spiel.kmr" -> ".spiel.kmr.XXXXXX"
// in the same folder), which takes the target's name only when the run
// ends. A run that is interrupted leaves the target as it was; one that
// finishes gives the target the same bytes as writing it directly.
//
// Where a temporary cannot stand in for the target, the target is written
// through as it is, as before: a symbolic link (whose target is another
// file), anything but a regular file (/dev/null, a FIFO, a device), a file
// with a second hard link (which would keep the old bytes), a file the
// user may not write (which renaming would replace all the same), a file
// whose owner a new file could not keep, or a folder where no temporary can
// be made.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace quv {

class LateTruncation;

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes a temporary that was not put in place.
  ~OutputFile();

  // Opens "path" for writing: a temporary beside it, or the file itself,
  // emptied (by "emptying", if given and it takes the file). Returns 0, or
  // the system's error number when neither opens.
  int open(const std::string& path, LateTruncation* emptying = nullptr);
  std::ofstream& stream() { return stream_; }
  const std::string& path() const { return path_; }
  // Whether the bytes go to a temporary (and the target stays as it was
  // until commit).
  bool replaces() const { return !temporary_.empty(); }
  // Gives a temporary the target's name, after closing it; a file written
  // through is only flushed. Returns 0 or the system's error number.
  int commit();
  // Removes the temporary, leaving the target as it was.
  void discard();

 private:
  bool open_temporary();

  std::string path_;
  std::string temporary_;
  int slot_ = -1;  // its slot in the list of the interrupt handler
  std::ofstream stream_;
};

// A folder that could not be made: the first one of the path that failed,
// and the system's reason.
struct FolderError {
  std::string folder;
  int error_number = 0;
  explicit operator bool() const { return error_number != 0; }
};

// The folders a run makes, so that a run that fails before it writes
// anything can remove them again.
class MadeFolders {
 public:
  // Makes "path" and every folder above it that is missing.
  FolderError make(const std::string& path);
  // Removes the folders made, the last first, as far as they are empty.
  void remove();

 private:
  std::vector<std::string> made_;
};

}  // namespace quv
