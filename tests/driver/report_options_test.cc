// --map and --report on disk: which files they write, where, and what they
// refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/options.h"
#include "scratch_folder.h"
#include "support.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using test::read_file;

TEST(Options, MapAndReport) {
  struct Case {
    std::vector<std::string> args;
    bool ok, map;
    std::string report;
  } cases[] = {
      {{"--map", "spiel"}, true, true, ""},
      {{"--report=s.html", "spiel"}, true, false, "s.html"},
      {{"--report", "s.html", "--map", "spiel"}, true, true, "s.html"},
      {{"--report=", "spiel"}, false, false, ""},
      {{"--report"}, false, false, ""},
      {{"--map=ja", "spiel"}, false, false, ""},
  };
  for (const Case& k : cases) {
    Options o;
    ASSERT_EQ(parse_options(k.args, o), k.ok) << k.args[0];
    if (!k.ok) continue;
    EXPECT_EQ(o.map, k.map);
    EXPECT_EQ(o.report_file, k.report);
  }
}

class ReportRun : public test::ScratchFolder {
 protected:
  ReportRun() : ScratchFolder("quv-report-") {}
  void SetUp() override {
    ScratchFolder::SetUp();
    put("spiel.adv", "rum flur\r\nraum halle\r\nname 'Halle'\r\n");
  }
  int run(const std::string& args) {
    const std::string cmd = "cd '" + dir_.string() + "' && LC_ALL=C '" QUV_BINARY "' " + args + " > .console 2>&1";
    const int status = std::system(cmd.c_str());
    console_ = read_file(dir_ / ".console");
    fs::remove(dir_ / ".console");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The files in the folder, by name.
  std::set<std::string> listing() {
    std::set<std::string> s;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) s.insert(fs::relative(e.path(), dir_).string());
    return s;
  }
  std::string console_;
};

// The maps lie beside the output files and name the source as their reader
// finds it from there; the translation and the console stay as without.
TEST_F(ReportRun, MapsBesideTheOutputsAndThePage) {
  ASSERT_EQ(run("spiel"), 0);
  const std::string plain_console = console_, plain_main = read_file(dir_ / "spiel.kmr");
  ASSERT_EQ(run("--map --report=seite.html spiel"), 0);
  EXPECT_EQ(console_, plain_console);
  EXPECT_EQ(read_file(dir_ / "spiel.kmr"), plain_main);
  EXPECT_EQ(read_file(dir_ / "proto.kmi.map"),
            "{\"version\":3,\"file\":\"proto.kmi\",\"sources\":[\"spiel.adv\"],\"names\":[],\"mappings\":\"AACA\"}\n");
  EXPECT_NE(read_file(dir_ / "seite.html").find("»rum« ist kein Schlüsselwort"), std::string::npos);

  ASSERT_EQ(run("--map -o neu/spiel spiel"), 0);
  EXPECT_EQ(read_file(dir_ / "neu/spiel/spiel.kmr"), plain_main);
  EXPECT_NE(read_file(dir_ / "neu/spiel/spiel.kmr.map").find("\"file\":\"spiel.kmr\",\"sources\":[\"../../spiel.adv\"]"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "neu/spiel/proto.kmi.map"));
}

// Under --check the page is the only file written; the exit code is that
// of the check.
TEST_F(ReportRun, CheckWritesThePageAlone) {
  std::set<std::string> after = listing();
  after.insert("seite.html");
  EXPECT_EQ(run("--check --report=seite.html spiel"), 3);
  EXPECT_EQ(listing(), after);
  EXPECT_NE(read_file(dir_ / "seite.html").find("<tr id=\"z1\" data-q=\"1\" class=\"leer fund\">"), std::string::npos);
}

TEST_F(ReportRun, Refused) {
  const std::set<std::string> before = listing();
  EXPECT_EQ(run("--check --map spiel"), 2);
  EXPECT_NE(console_.find("--map braucht die Ausgabedateien"), std::string::npos) << console_;
  for (const std::string page : {"spiel.adv", "spiel.kmr", "proto.kmi", "w.txt"}) {
    EXPECT_EQ(run("--warnings=w.txt --report=" + page + " spiel"), 2) << page;
    EXPECT_NE(console_.find("Die Berichtsdatei " + page + " ist zugleich"), std::string::npos) << console_;
  }
  EXPECT_EQ(listing(), before);
  // A page that cannot be written fails the run after the translation.
  EXPECT_EQ(run("--report=fehlt/seite.html spiel"), 1);
  EXPECT_NE(console_.find("Fertig.\r\n\r\nDie Datei fehlt/seite.html kann nicht geschrieben werden.\r\n"),
            std::string::npos)
      << console_;
}

}  // namespace
}  // namespace quv
