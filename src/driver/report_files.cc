#include "driver/report_files.h"

#include <filesystem>
#include <fstream>

#include "context.h"
#include "driver/console.h"
#include "report/html_report.h"
#include "report/source_map.h"

namespace quv {
namespace {

bool write_file(const std::string& path, const std::string& text, OutFile& console, bool utf8) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (out) return true;
  console_line(console, utf8, "Die Datei " + path + " kann nicht geschrieben werden.");
  console.flush();
  return false;
}

// "target" as a reader of a map in the folder of "map_file" finds it: a
// path relative to that folder. Without -o and with the game in the
// current folder that is the name as given ("spiel.adv").
std::string relative_to_map(const std::string& target, const std::string& map_file) {
  namespace fs = std::filesystem;
  std::error_code e;
  const fs::path from = fs::absolute(fs::path(map_file), e).parent_path().lexically_normal();
  const fs::path to = fs::absolute(fs::path(target), e).lexically_normal();
  if (e) return target;
  const fs::path r = to.lexically_relative(from);
  return r.empty() ? target : r.generic_string();
}

bool write_map(const std::vector<SourcePos>& lines, const std::string& output, const std::string& source,
               OutFile& console, bool utf8) {
  const std::string map_file = output + ".map";
  const std::string file = std::filesystem::path(output).filename().string();
  return write_file(map_file, source_map(lines, file, relative_to_map(source, map_file)), console, utf8);
}

}  // namespace

bool write_report_files(const Context& c, const Provenance& p, const FileNames& files, bool map,
                        const std::string& report_file, OutFile& console, bool utf8) {
  if (map && (!write_map(p.main.lines, files.main, files.source, console, utf8) ||
              !write_map(p.proto.lines, files.proto, files.source, console, utf8)))
    return false;
  if (report_file.empty()) return true;
  const ReportNames names{files.source, files.main, files.proto};
  return write_file(report_file, html_report(p, c.warnings, names, c.scanner.lines_read()), console, utf8);
}

}  // namespace quv
