// Provenance, the source maps and the review page. The goldens beside this
// file are rewritten with QUV_UPDATE=1 (review them with git diff);
// tests/report/map_consumer.mjs reads the maps with the npm "source-map"
// library and checks them against the same NAME.origins.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "report/html_report.h"
#include "report/source_map.h"
#include "support.h"
#include "translation/translation.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using test::read_file;

struct TracedRun {
  std::unique_ptr<Provenance> p = std::make_unique<Provenance>();
  std::string main, proto;
  Warnings warnings;
  uint32_t lines_read = 0;
  std::string page(const ReportNames& names) const { return html_report(*p, warnings, names, lines_read); }
};

// Translates "source" in memory as the program does with --report: the
// findings on, the provenance with the texts kept. A run that ends early
// keeps what it wrote, as the program does.
TracedRun traced(std::string_view source, bool keep_text = true) {
  std::istringstream in{std::string(source)};
  std::ostringstream main, proto, console;
  Context c(in, main, proto, console);
  c.warnings.on = true;
  TracedRun r;
  trace_provenance(c, *r.p, keep_text);
  try {
    translate(c);
  } catch (const Abort&) {
    c.main_out.flush();
    c.proto_out.flush();
  }
  r.main = main.str();
  r.proto = proto.str();
  r.warnings = c.warnings;
  r.lines_read = c.scanner.lines_read();
  return r;
}

std::size_t line_ends(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t at = s.find("\r\n"); at != std::string_view::npos; at = s.find("\r\n", at + 2)) ++n;
  return n;
}

std::vector<fs::path> every_fixture() {
  std::vector<fs::path> all = {fs::path(QUV_EXAMPLES_DIR) / "schatz.adv"};
  for (const fs::path& dir : {fs::path(QUV_E2E_DIR), fs::path(QUV_E2E_DIR) / "warnings",
                             fs::path(QUV_E2E_DIR) / "encodings", fs::path(QUV_FUZZ_REGRESSIONS_DIR)})
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".adv") all.push_back(e.path());
  std::sort(all.begin(), all.end());
  return all;
}

// Recording where lines came from changes no byte of either file, and
// every line of both files gets exactly one source, within the source.
TEST(Provenance, ChangesNothingAndCoversEveryLine) {
  for (const fs::path& path : every_fixture()) {
    SCOPED_TRACE(path.string());
    const std::string source = read_file(path);
    const MemoryResult plain = translate_in_memory(source, path.stem().string());
    const TracedRun t = traced(source);
    EXPECT_EQ(t.main, plain.main);
    EXPECT_EQ(t.proto, plain.proto);
    EXPECT_EQ(t.p->main.lines.size(), line_ends(t.main));
    EXPECT_EQ(t.p->proto.lines.size(), line_ends(t.proto));
    for (const auto* lines : {&t.p->main.lines, &t.p->proto.lines})
      for (const SourcePos& pos : *lines) EXPECT_LE(pos.line, t.lines_read);
    EXPECT_GE(t.p->source.lines().size(), t.lines_read);
    // The map alone (no texts kept) records the same.
    const TracedRun m = traced(source, false);
    EXPECT_EQ(m.p->main.lines.size(), t.p->main.lines.size());
    EXPECT_TRUE(m.p->main_text.empty() && m.p->source.raw.empty());
  }
}

std::string origins(const TracedRun& t, std::string_view main_name) {
  std::string s;
  const auto list = [&](const std::vector<SourcePos>& lines, std::string_view file) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
      s.append(file).append(":").append(std::to_string(k + 1)).append(" ");
      if (lines[k].line == 0) s += "-";
      else s.append(std::to_string(lines[k].line)).append(":").append(std::to_string(lines[k].column));
      s += "\n";
    }
  };
  list(t.p->main.lines, main_name);
  list(t.p->proto.lines, "proto.kmi");
  return s;
}

void compare_golden(const fs::path& golden, const std::string& actual) {
  if (test::update_mode()) {
    std::ofstream(golden, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(read_file(golden), actual) << golden;
}

// The example game, the warnings fixture and one with many wrapped lines:
// the maps as the program writes them beside the files, the source of each
// line readable in NAME.origins, and the page of the warnings fixture.
TEST(SourceMapFixtures, MapsOriginsAndPage) {
  const fs::path here = fs::path(QUV_E2E_DIR).parent_path() / "report";
  for (const fs::path& game : {fs::path(QUV_EXAMPLES_DIR) / "schatz.adv", fs::path(QUV_E2E_DIR) / "warnings/fehler.adv",
                               fs::path(QUV_E2E_DIR) / "texts.adv"}) {
    SCOPED_TRACE(game.string());
    const std::string name = game.stem().string();
    const TracedRun t = traced(read_file(game));
    compare_golden(here / (name + ".kmr.map"), source_map(t.p->main.lines, name + ".kmr", name + ".adv"));
    compare_golden(here / (name + ".kmi.map"), source_map(t.p->proto.lines, "proto.kmi", name + ".adv"));
    compare_golden(here / (name + ".origins"), origins(t, name + ".kmr"));
    if (name == "fehler")
      compare_golden(here / "fehler.html", t.page({"fehler.adv", "fehler.kmr", "proto.kmi"}));
  }
}

// The digits of the mappings: the sign in the lowest bit, five bits a
// digit from the lowest, 32 marking one more digit.
TEST(SourceMap, VlqAndStrings) {
  const struct {
    long long value;
    std::string_view vlq;
  } cases[] = {{0, "A"}, {1, "C"}, {-1, "D"}, {15, "e"}, {-15, "f"}, {16, "gB"}, {-16, "hB"},
               {511, "+f"}, {512, "ggB"}, {123456, "gkxH"}};
  for (const auto& k : cases) {
    std::string s;
    append_vlq(s, k.value);
    EXPECT_EQ(s, k.vlq) << k.value;
  }
  EXPECT_EQ(json_string("a\"b\\c\x01"), "\"a\\\"b\\\\c\\u0001\"");
  EXPECT_EQ(json_string("sp\xE4l.adv"), "\"sp\xC3\xA4l.adv\"");       // Latin-1 bytes of a name
  EXPECT_EQ(json_string("sp\xC3\xA4l.adv"), "\"sp\xC3\xA4l.adv\"");   // a UTF-8 name as it is
  // Lines from no source have an empty group; the line and column of each
  // segment count from the one before.
  EXPECT_EQ(source_map({{}, {3, 1}, {3, 5}, {}, {1, 1}}, "a.kmr", "a.adv"),
            "{\"version\":3,\"file\":\"a.kmr\",\"sources\":[\"a.adv\"],\"names\":[],"
            "\"mappings\":\";AAEA;AAAI;;AAFJ\"}\n");
}

// A line the formatter wraps keeps the source of the line it continues; a
// statement line, a closing line and the lines of a property in the block
// form stand for their own lines.
TEST(Provenance, WhatBeginsALine) {
  const std::string long_text(30, 'x');
  const TracedRun t = traced("raum halle\n"
                             "name 'Halle'\n"
                             "besch '" + long_text + " " + long_text + " " + long_text + "'\n"
                             "vorausf\n"
                             "  text 'a'\n"
                             "  wen ( x ) dann\n"
                             "endeausf\n"
                             "n flur\n");
  const std::vector<std::string> expected = {
      "Raum Halle {", "1:1", "    Name = \"Halle\";", "2:1", "    Beschreibung = \"" + long_text, "3:1",
      "        " + long_text + " " + long_text + "\";", "3:1", "    Vorreaktion = {", "4:1", "        \"a\";", "5:3",
      "        // wen ( x ) dann", "6:3", "    }", "4:1", std::string("    Ausgänge = {"_l1), "1:1",
      "        Norden: antworte Flur;", "8:1", "    }", "1:1", "}", "1:1", "", "1:1"};
  std::string got;
  std::istringstream lines(t.main);
  std::string line;
  std::size_t k = 0;
  while (std::getline(lines, line)) {
    line.pop_back();  // the CR
    ++k;
    if (k <= 10) continue;  // the head of the file
    const SourcePos p = t.p->main.lines[k - 1];
    got.append(line).append("|").append(std::to_string(p.line) + ":" + std::to_string(p.column)).append("\n");
  }
  std::string want;
  for (std::size_t i = 0; i < expected.size(); i += 2)
    want.append(expected[i]).append("|").append(expected[i + 1]).append("\n");
  EXPECT_EQ(got, want);
}

// The page shows every byte as text: markup characters as references,
// controls as their pictures; "//" lines and nicht_unterstützt_ names are
// marked; the texts are UTF-8 whatever the source's reading.
TEST(HtmlReport, TextsAndMarks) {
  const TracedRun t = traced("konst pktbasis 5\n"
                             "raum halle\n"
                             "name '<b>&\x01'\n"
                             "vorausf\n"
                             "wen x\n"
                             "endeausf\n"
                             "#dos\n"
                             "string t '\x84'\n"
                             "#end\n"
                             "nie gelesen\n");
  const std::string page = t.page({"s.adv", "s.kmr", "proto.kmi"});
  EXPECT_NE(page.find("<code>name '&lt;b&gt;&amp;\xE2\x90\x81'</code>"), std::string::npos);
  EXPECT_NE(page.find("<code class=\"c\">        // wen x</code>"), std::string::npos);
  EXPECT_NE(page.find("<mark>nicht_unterstützt_pktbasis</mark>"), std::string::npos);
  EXPECT_NE(page.find("<code>string t '\xC3\xA4'</code>"), std::string::npos);  // code page 850 "ä"
  EXPECT_EQ(page.find("<b>&"), std::string::npos);
  EXPECT_NE(page.find("<tr id=\"z10\" data-q=\"10\" class=\"ungelesen\"><th>10</th><td class=\"q\"><code>nie gelesen</code>"
                      "</td><td class=\"none\">nicht gelesen (nach »#end«)</td>"),
            std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);  // nothing from elsewhere
}

}  // namespace
}  // namespace quv
