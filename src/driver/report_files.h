// The files of --map and --report, written by the driver once the
// translation has ended.
#pragma once

#include <string>

#include "driver/files.h"

namespace quv {

struct Context;
struct Provenance;
class OutFile;

// Writes NAME.kmr.map and proto.kmi.map beside the output files when
// "map", and the review page into "report_file" unless it is empty, from
// what "p" recorded of the translation in "c". False if a file cannot be
// written; the message is then on the console.
bool write_report_files(const Context& c, const Provenance& p, const FileNames& files, bool map,
                        const std::string& report_file, OutFile& console, bool utf8);

}  // namespace quv
