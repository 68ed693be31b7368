// How a translation ends before its end: a failed file or console operation
// or a full text pool throws an Abort, and the driver alone turns it into
// the console report and the exit code. Nothing below the driver reports
// such an end itself or goes on after it.
#pragma once

#include <string>
#include <string_view>

namespace quv {

struct Abort {
  int exit_code;
  std::string report;  // console line to write (UTF-8 source text), or empty
};

// The Abort for a failed file or console operation with the system's error
// number (EIO when the system gave none); the report names "file" unless it
// is empty.
Abort io_error(int error_number, std::string_view file = {});

}  // namespace quv
