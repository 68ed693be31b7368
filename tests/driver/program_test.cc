// The program on disk: its command line, base names, files and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver/driver.h"
#include "scratch_folder.h"
#include "support.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using test::crlf_lines;

// The program run in a scratch folder of its own.
class Program : public test::ScratchFolder {
 protected:
  Program() : ScratchFolder("quv-prog-") {}
  bool exists(const std::string& name) { return fs::exists(dir_ / name); }

  // Runs quv with "args" (already shell-quoted) and the locale variables
  // of "locale" alone, through the command "wrapper" if one is given;
  // returns the exit code and leaves the console in console_.
  int run(const std::string& args, const std::string& locale = "LC_ALL=C", const std::string& wrapper = "") {
    const std::string cmd = "cd '" + dir_.string() + "' && env -u LC_ALL -u LC_CTYPE -u LANG " + locale + " " +
                            wrapper + " '" + QUV_BINARY + "' " +
                            args + " > '" + (dir_ / "..console").string() + "' 2>&1";
    int status = std::system(cmd.c_str());
    console_ = get("..console");
    fs::remove(dir_ / "..console");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string console_;
};

const std::string MSG_BANNER = "quv, Version vom 30.09.2004\r\n";
const std::string USAGE = MSG_BANNER + "Syntax: quv [Quelltext]\r\nDie Endungen .adv und .kmr werden angeh\x84ngt.\r\n";

TEST_F(Program, ArgumentCount) {
  put("spiel.adv", "flagge a\r\n");
  // A missing name, a second one or an unknown option: the usage lines.
  // What was wrong comes first, on standard error.
  const struct {
    std::string args, error;
  } cases[] = {
      {"", "kein Quelltext angegeben"},
      {"spiel spiel", "zweiter Name \xAFspiel\xAE (mehrere Spiele \x81" "bersetzt --each)"},
      {"-x spiel", "unbekannte Option \xAF-x\xAE"},
      {"spiel -h", "Option \xAF-h\xAE nach dem Namen (Optionen stehen davor)"},
      {"-o", "Option \xAF-o\xAE braucht ein Argument"},
      {"--strikt spiel", "unbekannte Option \xAF--strikt\xAE (--strict?)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args);
    EXPECT_EQ(run(k.args), 2);
    EXPECT_EQ(console_, "quv: " + k.error + "\r\n" + USAGE);
  }
  EXPECT_FALSE(exists("spiel.kmr"));
  EXPECT_FALSE(exists("proto.kmi"));
}

TEST_F(Program, HelpAndVersion) {
  for (std::string args : {"--help", "-h", "-h spiel"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(console_.substr(0, USAGE.size()), USAGE);
    EXPECT_NE(console_.find("\r\n  -o, --output-dir=ORDNER "), std::string::npos) << console_;
    EXPECT_NE(console_.find("\r\n  -h, --help "), std::string::npos) << console_;
    EXPECT_NE(console_.find("\r\n  -V, --version "), std::string::npos) << console_;
    // The page of the checkout, as the program is not installed.
    EXPECT_TRUE(console_.ends_with("\r\nAusf\x81hrlich: man -l " QUV_SOURCE_DIR "/doc/quv.1\r\n")) << console_;
  }
  for (std::string args : {"--version", "-V"}) {
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(console_, MSG_BANNER + "Programmversion " QUV_VERSION "\r\n");
  }
  EXPECT_FALSE(exists("proto.kmi"));
}

TEST_F(Program, OutputFolderIsCreatedAndTakesBothFiles) {
  fs::create_directory(dir_ / "alt");
  put("alt/hoehle.adv", "flagge x\r\n");
  put("proto.kmi", "alt");
  EXPECT_EQ(run("-o neu/hoehle alt/hoehle"), 0);
  EXPECT_EQ(console_, MSG_BANNER + "\x9A" "bersetze alt/hoehle.adv nach neu/hoehle/hoehle.kmr\r\nFertig.\r\n\r\n");
  EXPECT_EQ(get("neu/hoehle/proto.kmi"), "Variable x;\r\n");
  EXPECT_TRUE(exists("neu/hoehle/hoehle.kmr"));
  EXPECT_FALSE(exists("alt/hoehle.kmr"));
  EXPECT_EQ(get("proto.kmi"), "alt");
  // An existing folder, the long form; a missing source creates no folder.
  EXPECT_EQ(run("--output-dir=neu/hoehle alt/hoehle.adv"), 0);
  EXPECT_EQ(get("neu/hoehle/proto.kmi"), "Variable x;\r\n");
  EXPECT_EQ(run("--output-dir leer fehlt"), 1);
  EXPECT_FALSE(exists("leer"));
}

TEST_F(Program, BaseNames) {
  struct Case {
    std::vector<std::string> files;
    std::string arg, source, out;
  } cases[] = {
      {{"spiel.adv"}, "Spiel", "spiel.adv", "spiel.kmr"},
      {{"spiel.adv"}, "spiel.adv", "spiel.adv", "spiel.kmr"},
      {{"spiel.adv"}, "SPIEL.ADV", "spiel.adv", "spiel.kmr"},
      {{"spiel.adv.adv"}, "spiel.adv.adv", "spiel.adv.adv", "spiel.adv.kmr"},
      {{"\xC4pfel.adv"}, "\xC4PFEL", "\xC4pfel.adv", "\xC4pfel.kmr"},
      // Only the argument's own spelling exists on a case-sensitive file system.
      {{"Spiel.adv"}, "Spiel.ADV", "Spiel.adv", "Spiel.kmr"},
      // Upper-case names from DOS disks: the argument as typed, then with ".ADV".
      {{"HOEHLE.ADV"}, "HOEHLE.ADV", "HOEHLE.ADV", "HOEHLE.kmr"},
      {{"HOEHLE.ADV"}, "HOEHLE", "HOEHLE.ADV", "HOEHLE.kmr"},
      {{"Hoehle.Adv"}, "Hoehle.Adv", "Hoehle.Adv", "Hoehle.kmr"},
      {{"sub/HOEHLE.ADV"}, "sub/HOEHLE", "sub/HOEHLE.ADV", "sub/HOEHLE.kmr"},
      // Wherever the lower-case name exists, it is the one read.
      {{"spiel.adv", "SPIEL.ADV", "Spiel.adv"}, "SPIEL.ADV", "spiel.adv", "spiel.kmr"},
      {{"Spiel.adv", "Spiel.ADV"}, "Spiel", "Spiel.adv", "Spiel.kmr"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.arg);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    for (const std::string& f : k.files) put(f, f == k.source ? "flagge x\r\n" : "flagge falsch\r\n");
    EXPECT_EQ(run("'" + k.arg + "'"), 0);
    EXPECT_EQ(console_, MSG_BANNER + "\x9A" "bersetze " + k.source + " nach " + k.out + "\r\nFertig.\r\n\r\n");
    EXPECT_TRUE(exists(k.out));
    EXPECT_EQ(get("proto.kmi"), "Variable x;\r\n");
  }
  // With the name alone no other spelling is guessed: "hoehle" does not
  // find HOEHLE.ADV, as the DOS program did not.
  EXPECT_EQ(run("hoehle"), 1);
  EXPECT_EQ(console_, MSG_BANNER + "\x9A" "bersetze hoehle.adv nach hoehle.kmr\r\n"
                                "Die Quelldatei hoehle.adv kann nicht ge\x94" "ffnet werden.\r\n");
}

// With an option, a name that differs from one file of its folder only in
// the case of its letters reads that file; several are refused, named;
// none lists the spellings tried.
TEST_F(Program, NamesInAnyCase) {
  fs::create_directories(dir_ / "alt");
  put("alt/HoeHLE.aDv", "flagge x\r\n");
  put("alt/ZWEI.ADV", "flagge x\r\n");
  put("alt/zwei.Adv", "flagge x\r\n");
  fs::create_directories(dir_ / "alt/ORDNER.ADV");
  const std::string banner = MSG_BANNER + "\x9A" "bersetze ";
  const struct {
    std::string arg, console;
    int exit;
  } cases[] = {
      {"alt/hoehle", banner + "alt/HoeHLE.aDv nach alt/HoeHLE.kmr\r\nFertig.\r\n\r\n", 0},
      {"alt/Hoehle.ADV", banner + "alt/HoeHLE.aDv nach alt/HoeHLE.kmr\r\nFertig.\r\n\r\n", 0},
      {"alt/zwei", banner + "alt/zwei.adv nach alt/zwei.kmr\r\n"
                            "Die Quelldatei alt/zwei.adv ist mehrdeutig: alt/ZWEI.ADV, alt/zwei.Adv.\r\n", 1},
      {"alt/ordner", banner + "alt/ordner.adv nach alt/ordner.kmr\r\nDie Quelldatei alt/ordner.adv kann nicht "
                              "ge\x94" "ffnet werden: No such file or directory (versucht: alt/ordner.adv, "
                              "alt/ordner.ADV, in jeder Gro\xE1- und Kleinschreibung).\r\n", 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.arg);
    EXPECT_EQ(run("-j 1 " + k.arg), k.exit);
    EXPECT_EQ(console_, k.console);
  }
  EXPECT_EQ(get("proto.kmi"), "Variable x;\r\n");
  EXPECT_FALSE(exists("alt/zwei.kmr"));
}

TEST_F(Program, MissingSourceCreatesNothing) {
  put("proto.kmi", "alt");
  EXPECT_EQ(run("fehlt"), 1);
  EXPECT_EQ(console_, MSG_BANNER + "\x9A" "bersetze fehlt.adv nach fehlt.kmr\r\n"
                                "Die Quelldatei fehlt.adv kann nicht ge\x94" "ffnet werden.\r\n");
  EXPECT_FALSE(exists("fehlt.kmr"));
  EXPECT_EQ(get("proto.kmi"), "alt");
}

TEST_F(Program, DirectoryAsTheSourceCreatesNothing) {
  put("proto.kmi", "alt");
  fs::create_directory(dir_ / "ordner.adv");
  fs::create_directory(dir_ / "HOEHLE.ADV");
  // The lower-case name is a directory; a directory is no other spelling.
  for (std::string name : {"ordner", "HOEHLE"}) {
    SCOPED_TRACE(name);
    const std::string base = name == "ordner" ? "ordner" : "hoehle";
    EXPECT_EQ(run(name), 1);
    EXPECT_EQ(console_, MSG_BANNER + "\x9A" "bersetze " + base + ".adv nach " + base + ".kmr\r\n"
                                  "Die Quelldatei " + base + ".adv kann nicht ge\x94" "ffnet werden.\r\n");
    EXPECT_FALSE(exists(base + ".kmr"));
  }
  EXPECT_EQ(get("proto.kmi"), "alt");
}

TEST_F(Program, TargetThatCannotBeCreated) {
  put("spiel.adv", "flagge x\r\n");
  fs::create_directory(dir_ / "spiel.kmr");
  EXPECT_EQ(run("spiel"), 1);
  EXPECT_EQ(console_, MSG_BANNER + "\x9A" "bersetze spiel.adv nach spiel.kmr\r\n"
                                "Die Zieldatei spiel.kmr kann nicht ge\x94" "ffnet werden.\r\n");
  EXPECT_FALSE(exists("proto.kmi"));
}

TEST_F(Program, PrototypeFileThatCannotBeCreatedIsAnIoError) {
  put("spiel.adv", "flagge x\r\n");
  fs::create_directory(dir_ / "proto.kmi");
  EXPECT_EQ(run("spiel"), 21);  // EISDIR
  EXPECT_NE(console_.find("\r\nFehler bei der Ein- oder Ausgabe: proto.kmi: Nr. 21 ("), std::string::npos)
      << console_;
}

// Each I/O error report names the file it concerns: a full disk under either
// output file, a source that fails while it is read.
TEST_F(Program, IoErrorsNameTheirFile) {
  if (!fs::exists("/dev/full")) GTEST_SKIP();
  put("spiel.adv", "flagge x\r\nraum halle\r\n");
  struct Case {
    std::string link, target, args, report;
  } cases[] = {
      {"spiel.kmr", "/dev/full", "spiel", "spiel.kmr: Nr. 28"},  // ENOSPC
      {"proto.kmi", "/dev/full", "spiel", "proto.kmi: Nr. 28"},
      {"neu/proto.kmi", "/dev/full", "-o neu spiel", "neu/proto.kmi: Nr. 28"},
      // Reading this process's memory at offset 0 fails with EIO.
      {"mem.adv", "/proc/self/mem", "mem", "mem.adv: Nr. 5"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.report);
    if (!fs::exists(k.target)) continue;
    fs::remove_all(dir_ / "neu");
    fs::remove(dir_ / "spiel.kmr");
    fs::remove(dir_ / "proto.kmi");
    fs::create_directory(dir_ / "neu");
    fs::create_symlink(k.target, dir_ / k.link);
    EXPECT_EQ(run(k.args), std::stoi(k.report.substr(k.report.rfind(' ') + 1)));
    EXPECT_NE(console_.find("\r\nFehler bei der Ein- oder Ausgabe: " + k.report + " ("), std::string::npos)
        << console_;
    EXPECT_EQ(console_.find("Fertig."), std::string::npos);
    fs::remove(dir_ / k.link);
  }
}

TEST_F(Program, Utf8ConsoleWhenTheLocaleSaysSo) {
  put("spiel.adv", "flagge x ?\r\n");
  const std::string utf8 = MSG_BANNER + "Übersetze spiel.adv nach spiel.kmr\r\n"
                           "// Fehler: Nicht erlaubtes Zeichen im Quelltext: ?\r\nFertig.\r\n\r\n";
  const std::string cp437 = MSG_BANNER + "\x9A" "bersetze spiel.adv nach spiel.kmr\r\n"
                            "// Fehler: Nicht erlaubtes Zeichen im Quelltext: ?\r\nFertig.\r\n\r\n";
  // An installed UTF-8 locale, and the name of one that is not installed;
  // LC_ALL before LC_CTYPE before LANG.
  for (std::string locale : {"LC_ALL=C.UTF-8", "LANG=xx_YY.UTF-8", "LC_CTYPE=xx_YY.utf8 LANG=C",
                             "LC_ALL=xx_YY.UTF-8 LC_CTYPE=C"}) {
    SCOPED_TRACE(locale);
    EXPECT_EQ(run("spiel", locale), 0);
    EXPECT_EQ(console_, utf8);
  }
  for (std::string locale : {"", "LC_ALL=C", "LC_ALL=C LANG=xx_YY.UTF-8", "LANG=xx_YY.ISO-8859-1"}) {
    SCOPED_TRACE(locale);
    EXPECT_EQ(run("spiel", locale), 0);
    EXPECT_EQ(console_, cp437);
  }
}

// A source large enough to be translated in pieces: rooms and states.
std::string rooms_and_states() {
  std::string source;
  for (int k = 0; source.size() < 600000; ++k) {
    source += "raum r" + std::to_string(k) + "\r\nname 'Raum " + std::to_string(k) + "'\r\nn r" +
              std::to_string(k + 1) + "\r\n\r\nzustand z" + std::to_string(k) + " 'zu'\r\n\r\n";
  }
  return source;
}

// Threads that the system refuses: run as an unprivileged user allowed a
// single process, the translation in pieces gets no thread at all and
// runs its tasks itself, with the same files and console; the second run
// finds the files of the first, emptied without a thread of their own.
TEST_F(Program, RefusedThreadsChangeNothing) {
  put("spiel.adv", rooms_and_states());
  ASSERT_EQ(run("-j 1 -o eins spiel"), 0);
  const std::string console_one = console_;
  fs::permissions(dir_, fs::perms::all);
  const std::string one_process = "setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1";
  if (run("-j 1 -o probe spiel", "LC_ALL=C", one_process) != 0) {
    GTEST_SKIP() << "no unprivileged user to run the program as: " << console_;
  }
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(run("-j 8 -o vier spiel", "LC_ALL=C", one_process), 0) << console_;
    EXPECT_EQ(console_, console_one.substr(0, console_one.find("eins")) + "vier" +
                            console_one.substr(console_one.find("eins") + 4));
    EXPECT_TRUE(get("vier/spiel.kmr") == get("eins/spiel.kmr"));
    EXPECT_TRUE(get("vier/proto.kmi") == get("eins/proto.kmi"));
  }
}

// Under a limit on the address space (ulimit -v) that leaves a translation
// line after line enough, the translation in pieces ends as it does: the
// stacks of many threads would take more than the whole translation needs.
// (A program built with the sanitizers needs more than any of the limits.)
TEST_F(Program, AnAddressSpaceLimitChangesNothing) {
  put("spiel.adv", rooms_and_states());
  int limits_tried = 0;
  for (int megabytes : {12, 24, 48, 96}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const std::string limit = "prlimit --as=" + std::to_string(megabytes << 20);
    if (run("-j 1 -o eins spiel", "LC_ALL=C", limit) != 0) continue;
    ++limits_tried;
    const std::string console_one = console_;
    EXPECT_EQ(run("-j 16 -o viele spiel", "LC_ALL=C", limit), 0) << console_;
    EXPECT_EQ(console_, console_one.substr(0, console_one.find("eins")) + "viele" +
                            console_one.substr(console_one.find("eins") + 4));
    EXPECT_TRUE(get("viele/spiel.kmr") == get("eins/spiel.kmr"));
    EXPECT_TRUE(get("viele/proto.kmi") == get("eins/proto.kmi"));
  }
  if (limits_tried == 0) GTEST_SKIP() << "no limit leaves this build enough: " << console_;
}

// The in-memory translation, for what needs no files.
// A large source on disk, translated in pieces on four threads and line
// after line: the same files and console. The example game many times
// over, with a character the source language does not allow (a console
// message) and a "#dos" section in each copy.
TEST_F(Program, LargeSourceInPiecesAsLineAfterLine) {
  std::string game = test::read_file(fs::path(QUV_EXAMPLES_DIR) / "schatz.adv");
  game.resize(game.find("#end"));  // the game ends there
  std::string source;
  for (int k = 0; source.size() < (std::size_t{1} << 20); ++k) {
    source += game + "\r\nraum extra_" + std::to_string(k) + "\r\nname 'Extra \x01'\r\n\r\n#dos\r\n" +
              "raum dos_" + std::to_string(k) + "\r\nname 'K\x81" "che'\r\n\r\n#iso\r\n";
  }
  put("spiel.adv", source + source);
  ASSERT_EQ(run("-j 1 -o eins spiel"), 0);
  const std::string console_one = console_;
  ASSERT_EQ(run("-j 4 -o vier spiel"), 0);
  EXPECT_EQ(console_, console_one.substr(0, console_one.find("eins")) + "vier" +
                          console_one.substr(console_one.find("eins") + 4));
  EXPECT_EQ(get("vier/spiel.kmr"), get("eins/spiel.kmr"));
  EXPECT_EQ(get("vier/proto.kmi"), get("eins/proto.kmi"));
  EXPECT_GT(get("eins/spiel.kmr").size(), 2 * source.size());
  // And with the game's end line half way, over the longer files of the
  // run before, which must leave nothing behind.
  const std::size_t longer = get("vier/spiel.kmr").size();
  put("spiel.adv", source + "\r\n#end\r\n" + source);
  ASSERT_EQ(run("-j 1 -o eins spiel"), 0);
  ASSERT_EQ(run("-j 4 -o vier spiel"), 0);
  EXPECT_EQ(get("vier/spiel.kmr"), get("eins/spiel.kmr"));
  EXPECT_EQ(get("vier/proto.kmi"), get("eins/proto.kmi"));
  EXPECT_LT(get("vier/spiel.kmr").size(), longer);
}

TEST(Translation, EmptySourceAndEndLineGiveTheHeadAlone) {
  const std::string head = crlf_lines({"", "Konstante Story = \"Ein K.O.B.-Spiel\";",
                                       "Konstante Headline = \"\\nÜbersetzt aus K.O.B. mit quv\";"_l1, "",
                                       "#ersetze Befehl lesen", "", "#datei \"kstd.kmi\"",
                                       "#datei \"kkob.kmi\"", "#datei \"proto.kmi\"", ""});
  for (std::string_view src : {"", "#end\r\nflagge x\r\n", "#END", "\r\n\r\n! nichts\r\n"}) {
    MemoryResult r = translate_in_memory(src);
    EXPECT_EQ(r.main, head);
    EXPECT_EQ(r.proto, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, MSG_BANNER + "\x9A" "bersetze spiel.adv nach spiel.kmr\r\nFertig.\r\n\r\n");
  }
}

TEST(Translation, DispatchAndSwitches) {
  MemoryResult r = translate_in_memory(
      "name 'x'\r\n( flagge y )\r\n'text' flagge z\r\nFLAGGE a ; konst b 2\r\n"
      "#dos\r\nflagge k\x84se\r\n#win\r\nflagge k\x84se\r\n#dos\r\n#iso\r\nflagge m\x84h\r\n");
  // Without "#dos" the DOS "ä" is no letter: it splits the word.
  EXPECT_EQ(r.proto, crlf_lines({"Variable a;", "Konstante b = 2;", "Variable Kaese;", "Variable k = se;",
                                 "Variable m = hoch;"}));
  EXPECT_EQ(r.console, MSG_BANNER + "\x9A" "bersetze spiel.adv nach spiel.kmr\r\n"
                                 "// Fehler: Nicht erlaubtes Zeichen im Quelltext: \x84\r\n"
                                 "// Fehler: Nicht erlaubtes Zeichen im Quelltext: \x84\r\n"
                                 "Fertig.\r\n\r\n");
}

// Reporting: findings follow the console messages, in the console's code
// page on standard error or in UTF-8 in a file, their lines ended by LF
// (the console's own keep CR LF); the files are the same.
TEST_F(Program, WarningsOnStandardErrorOrInAFile) {
  put("spiel.adv", "flagge a\r\n  rum flur\r\n");
  ASSERT_EQ(run("spiel"), 0);
  const std::string plain_kmr = get("spiel.kmr"), plain_proto = get("proto.kmi");
  const std::string done = MSG_BANNER + "\x9A" "bersetze spiel.adv nach spiel.kmr\r\nFertig.\r\n\r\n";

  EXPECT_EQ(run("-W spiel"), 0);
  EXPECT_EQ(console_, done +
                          "spiel.adv:2:3: Warnung: Zeile \x81" "bergangen: \xAFrum\xAE ist kein Schl\x81sselwort (raum?) "
                          "[zeile-uebergangen]\n"
                          "    2 |   rum flur\n"
                          "      |   ^~~\n"
                          "      |   raum\n"
                          "quv: 1 Warnung (zeile-uebergangen 1)\n");
  EXPECT_EQ(get("spiel.kmr"), plain_kmr);
  EXPECT_EQ(get("proto.kmi"), plain_proto);

  EXPECT_EQ(run("--warnings=w.txt spiel"), 0);
  EXPECT_EQ(console_, done);
  EXPECT_EQ(get("w.txt"),
            "spiel.adv:2:3: Warnung: Zeile übergangen: »rum« ist kein Schlüsselwort (raum?) [zeile-uebergangen]\n"
            "    2 |   rum flur\n"
            "      |   ^~~\n"
            "      |   raum\n"
            "quv: 1 Warnung (zeile-uebergangen 1)\n");
  EXPECT_EQ(run("--warnings= spiel"), 2);
}

// A findings file that is the source or an output file would overwrite
// the game or its translation after a run that says "Fertig.": the run is
// refused before any file is touched, under every spelling of the name.
TEST_F(Program, WarningsFileThatIsAFileOfTheRunIsRefused) {
  put("spiel.adv", "rum flur\r\n");
  put("proto.kmi", "alt");
  fs::create_directories(dir_ / "neu");
  fs::create_symlink("spiel.adv", dir_ / "verweis.txt");
  const struct {
    std::string args, file;
  } cases[] = {
      {"--warnings=spiel.adv spiel", "spiel.adv"},
      {"--warnings=./spiel.adv spiel", "./spiel.adv"},
      {"--warnings=spiel.kmr spiel", "spiel.kmr"},
      {"--warnings=proto.kmi spiel", "proto.kmi"},
      {"--warnings=verweis.txt --check spiel", "verweis.txt"},
      {"-o neu --warnings=neu/../neu/spiel.kmr spiel", "neu/../neu/spiel.kmr"},
      {"-o neu --warnings=neu/proto.kmi spiel", "neu/proto.kmi"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args);
    EXPECT_EQ(run(k.args), 2);
    EXPECT_EQ(console_, MSG_BANNER + "Die Warnungsdatei " + k.file + " ist zugleich Quell- oder Zieldatei.\r\n");
    EXPECT_EQ(get("spiel.adv"), "rum flur\r\n");
    EXPECT_EQ(get("proto.kmi"), "alt");
    EXPECT_FALSE(exists("spiel.kmr"));
    EXPECT_TRUE(fs::is_empty(dir_ / "neu"));
  }
  EXPECT_EQ(run("-o neu --warnings=spiel.kmr spiel"), 0);  // not the file written
}

// An output file that is a link to the source would be truncated before
// the game is read: the run stops before any file is touched.
TEST_F(Program, OutputFileThatIsTheSourceIsRefused) {
  const std::string game = "raum halle\r\n";
  put("spiel.adv", game);
  fs::create_symlink("spiel.adv", dir_ / "spiel.kmr");
  EXPECT_EQ(run("spiel"), 1);
  EXPECT_EQ(console_, MSG_BANNER + "\x9A" "bersetze spiel.adv nach spiel.kmr\r\n"
                                   "Die Zieldatei spiel.kmr ist zugleich die Quelldatei.\r\n");
  EXPECT_EQ(get("spiel.adv"), game);
  EXPECT_FALSE(exists("proto.kmi"));

  fs::remove(dir_ / "spiel.kmr");
  fs::create_directories(dir_ / "neu");
  fs::create_hard_link(dir_ / "spiel.adv", dir_ / "neu" / "proto.kmi");
  EXPECT_EQ(run("-o neu spiel"), 1);
  EXPECT_EQ(get("spiel.adv"), game);
  EXPECT_FALSE(exists("neu/spiel.kmr"));
  // --check writes neither file.
  EXPECT_EQ(run("--check -o neu spiel"), 0);
}

TEST_F(Program, StrictExitsWithThreeOnlyWhenSomethingWasLost) {
  put("spiel.adv", "rum flur\r\n");
  EXPECT_EQ(run("--strict spiel"), 3);
  EXPECT_TRUE(exists("spiel.kmr"));
  EXPECT_TRUE(exists("proto.kmi"));
  // A note on an undeclared name is no warning.
  put("spiel.adv", "aktion a\r\nausf\r\ngehezu flur\r\nendeausf\r\n");
  EXPECT_EQ(run("--strict spiel"), 0);
  EXPECT_NE(console_.find("Hinweis: "), std::string::npos);
  // The example game is clean.
  fs::copy_file(fs::path(QUV_EXAMPLES_DIR) / "schatz.adv", dir_ / "schatz.adv");
  EXPECT_EQ(run("--strict schatz"), 0);
  EXPECT_NE(console_.find("quv: keine Warnungen\n"), std::string::npos);
}

TEST_F(Program, CheckLeavesTheFolderUntouched) {
  put("spiel.adv", "rum flur\r\nraum halle\r\n");
  put("spiel.kmr", "alt");
  put("proto.kmi", "alt");
  auto listing = [&] {
    std::string s;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      s += e.path().filename().string() + "=" + get(fs::relative(e.path(), dir_).string()) + "|";
    return s;
  };
  const std::string before = listing();
  EXPECT_EQ(run("--check --warnings-format=plain spiel"), 3);
  EXPECT_EQ(console_, MSG_BANNER + "Pr\x81" "fe spiel.adv\r\nFertig.\r\n\r\n"
                          "spiel.adv:1:1: Warnung: Zeile \x81" "bergangen: \xAFrum\xAE ist kein Schl\x81sselwort (raum?) "
                          "[zeile-uebergangen]\n"
                          "quv: 1 Warnung (zeile-uebergangen 1)\n");
  EXPECT_EQ(run("--check -o neu spiel"), 3);
  EXPECT_EQ(listing(), before);
  put("sauber.adv", "raum halle\r\n");
  const std::string clean = listing();
  EXPECT_EQ(run("--check sauber"), 0);
  EXPECT_EQ(listing(), clean);
  EXPECT_EQ(run("--check fehlt"), 1);
}

// The other ends of a reporting run: a failed translation keeps its own exit
// code under --strict, and --check writes the warnings file it is given.
TEST_F(Program, ReportingRunsThatEndOtherwise) {
  put("offen.adv", "rum flur\r\nstring s 'offen\r\n");
  EXPECT_EQ(run("--strict offen"), 1);
  const std::size_t overflow = console_.find("Fehler: Speicher\x81" "berlauf\r\n");
  ASSERT_NE(overflow, std::string::npos) << console_;
  EXPECT_NE(console_.find("offen.adv:2:10: Warnung: Text, der hier beginnt", overflow), std::string::npos)
      << console_;

  put("spiel.adv", "rum flur\r\nflagge a\r\n");
  fs::remove(dir_ / "offen.kmr");
  fs::remove(dir_ / "proto.kmi");

  EXPECT_EQ(run("--check --warnings=w.txt --warnings-format=plain spiel"), 3);
  EXPECT_EQ(get("w.txt"),
            "spiel.adv:1:1: Warnung: Zeile übergangen: »rum« ist kein Schlüsselwort (raum?) [zeile-uebergangen]\n"
            "quv: 1 Warnung (zeile-uebergangen 1)\n");
  EXPECT_FALSE(exists("spiel.kmr"));
  EXPECT_FALSE(exists("proto.kmi"));
}

// --no-warn: a kind accepted by the author is neither listed nor a reason
// for exit code 3; the summary still counts it. An unknown kind is a usage
// error that names the nearest one.
TEST_F(Program, NoWarnHidesAKind) {
  put("spiel.adv", "aktion a\r\nausf\r\nsei x pktbasis\r\nsei y invgew\r\nendeausf\r\n");
  EXPECT_EQ(run("--strict --warnings-format=plain spiel"), 3);
  EXPECT_NE(console_.find("[nicht-unterstuetzt]"), std::string::npos) << console_;
  EXPECT_EQ(run("--strict --no-warn=nicht-unterstuetzt spiel"), 0);
  EXPECT_TRUE(console_.ends_with("Fertig.\r\n\r\nquv: keine Warnungen; unterdr\x81" "ckt 2 (nicht-unterstuetzt 2)\n"))
      << console_;
  // Another kind still counts, and the json form says what was suppressed.
  put("spiel.adv", "rum flur\r\naktion a\r\nausf\r\nsei x pktbasis\r\nendeausf\r\n");
  EXPECT_EQ(run("--check --no-warn=nicht-unterstuetzt,text-offen --warnings-format=json spiel"), 3);
  EXPECT_NE(console_.find("\"kind\": \"zeile-uebergangen\""), std::string::npos) << console_;
  EXPECT_EQ(console_.find("\"kind\": \"nicht-unterstuetzt\""), std::string::npos) << console_;
  EXPECT_NE(console_.find("\"suppressed_kinds\": {\n      \"nicht-unterstuetzt\": 1\n    }"), std::string::npos)
      << console_;
  // JSON is UTF-8 whatever the console's code page.
  EXPECT_NE(console_.find("\"message\": \"Zeile übergangen: »rum« ist kein Schlüsselwort (raum?)\""),
            std::string::npos) << console_;
  EXPECT_EQ(run("--strict --no-warn=nicht-unterstuezt spiel"), 2);
  EXPECT_EQ(console_, "quv: ung\x81ltiges Argument \xAFnicht-unterstuezt\xAE f\x81r \xAF--no-warn\xAE "
                      "(\xAFnicht-unterstuezt\xAE ist keine Art von Meldung; nicht-unterstuetzt?)\r\n" + USAGE);
}

// Runs quv with "args" on a pseudo-terminal, with "env" (NAME=VALUE ...)
// for the environment; returns what the terminal received.
std::string run_on_terminal(const fs::path& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(QUV_BINARY)}, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(QUV_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  std::string out;
  if (pid < 0) return out;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has ended
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

// Colour where standard error is a terminal that shows it, or where asked
// for; never in a pipe or a file unless asked, never in the file of
// --warnings=FILE.
TEST_F(Program, ColourOnATerminalOnly) {
  put("spiel.adv", "rum flur\r\n");
  const std::string warning = "\x1b[01;35mWarnung:\x1b[m";
  EXPECT_EQ(run("-W spiel"), 0);
  EXPECT_EQ(console_.find('\x1b'), std::string::npos) << console_;
  EXPECT_EQ(run("-W --color=always spiel"), 0);
  EXPECT_NE(console_.find(warning), std::string::npos) << console_;
  EXPECT_NE(console_.find("\x1b[01mspiel.adv:1:1:\x1b[m"), std::string::npos) << console_;
  EXPECT_NE(console_.find("\x1b[32mraum\x1b[m"), std::string::npos) << console_;
  EXPECT_EQ(run("--color=always --warnings=w.txt spiel"), 0);
  EXPECT_EQ(get("w.txt").find('\x1b'), std::string::npos);
  EXPECT_EQ(run("--color=always --warnings-format=json spiel"), 0);
  EXPECT_EQ(console_.find('\x1b'), std::string::npos) << console_;

  const std::vector<std::string> term = {"TERM=xterm", "LC_ALL=C"};
  EXPECT_NE(run_on_terminal(dir_, {"-W", "spiel"}, term).find(warning), std::string::npos);
  EXPECT_EQ(run_on_terminal(dir_, {"-W", "--color=never", "spiel"}, term).find('\x1b'), std::string::npos);
  EXPECT_EQ(run_on_terminal(dir_, {"-W", "spiel"}, {"TERM=xterm", "NO_COLOR=1"}).find('\x1b'), std::string::npos);
  EXPECT_EQ(run_on_terminal(dir_, {"-W", "spiel"}, {"TERM=dumb"}).find('\x1b'), std::string::npos);
  EXPECT_EQ(run_on_terminal(dir_, {"-W", "spiel"}, {}).find('\x1b'), std::string::npos);
  // A findings file next to a terminal: still no colour in it.
  run_on_terminal(dir_, {"--warnings=w.txt", "spiel"}, term);
  EXPECT_EQ(get("w.txt").find('\x1b'), std::string::npos);
  EXPECT_NE(get("w.txt").find("[zeile-uebergangen]"), std::string::npos);
}

TEST(Translation, EndsOfOddSources) {
  // An unclosed comment, the end inside action code: orderly ends.
  EXPECT_EQ(translate_in_memory("flagge a /* offen\r\nfort").proto, "Variable a;\r\n");
  EXPECT_EQ(translate_in_memory("aktion x\r\nausf\r\nwenn ( a ) dann\r\n").exit_code, 0);
  // The end inside a quoted text fills the text pool: overflow, exit 1.
  MemoryResult r = translate_in_memory("flagge x\r\nstring s 'offen\r\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.proto, "Variable x;\r\n");
  EXPECT_NE(r.console.find("Fehler: Speicher\x81" "berlauf\r\n"), std::string::npos);
  EXPECT_EQ(r.console.find("Fertig."), std::string::npos);
}

TEST(Translation, RandomBytesEndWithWarningsAndNoCrash) {
  uint32_t x = 12345;
  for (int round = 0; round < 20; ++round) {
    std::string src;
    for (int i = 0; i < 4000; ++i) {
      x = x * 1103515245u + 12345u;
      src.push_back(static_cast<char>(x >> 24));
    }
    MemoryResult r = translate_in_memory(src);
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1);
  }
}


namespace on_disk {

// Everything in the scratch folder and below it, with the file's bytes or
// a link's target: what a run must leave as it was.
std::string listing(const fs::path& dir) {
  std::string s;
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(dir)) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    s += fs::relative(p, dir).string();
    if (fs::is_symlink(p)) s.append(" -> ").append(fs::read_symlink(p).string());
    else if (fs::is_regular_file(p)) s.append("=").append(test::read_file(p));
    s += "\n";
  }
  return s;
}

// Names in the folder that begin with a dot: temporaries left behind.
std::vector<std::string> hidden(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.' && name != "..console") names.push_back(name);
  }
  return names;
}

}  // namespace on_disk

// A finished run gives the same bytes through every kind of target, written
// line after line or in pieces: a regular file (its permissions kept), a
// symbolic link (which stays one), /dev/null, a file with a second name
// (both names see the translation), and no temporary is left beside them.
TEST_F(Program, EveryKindOfTargetGetsTheSameBytes) {
  put("spiel.adv", rooms_and_states());
  ASSERT_EQ(run("-j 1 -o soll spiel"), 0);
  const std::string kmr = get("soll/spiel.kmr"), kmi = get("soll/proto.kmi");
  const std::string console = console_;
  for (std::string jobs : {"-j 1", "-j 4"}) {
    SCOPED_TRACE(jobs);
    for (const std::string kind : {"regular", "large", "link", "devnull", "hardlink", "new"}) {
      SCOPED_TRACE(kind);
      fs::remove_all(dir_ / "neu");
      fs::remove_all(dir_ / "ziel");
      fs::create_directories(dir_ / "neu");
      fs::create_directories(dir_ / "ziel");
      if (kind == "regular") {
        put("neu/spiel.kmr", "alt");
        put("neu/proto.kmi", "alt");
        fs::permissions(dir_ / "neu/spiel.kmr", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      } else if (kind == "large") {
        // Large enough to be let go by a child process.
        put("neu/spiel.kmr", "alt");
        fs::resize_file(dir_ / "neu/spiel.kmr", std::uintmax_t{9} << 20);
      } else if (kind == "link") {
        put("ziel/echt.kmr", "alt");
        fs::create_symlink("../ziel/echt.kmr", dir_ / "neu/spiel.kmr");
        fs::create_symlink("../ziel/echt.kmi", dir_ / "neu/proto.kmi");
      } else if (kind == "devnull") {
        fs::create_symlink("/dev/null", dir_ / "neu/spiel.kmr");
        fs::create_symlink("/dev/null", dir_ / "neu/proto.kmi");
      } else if (kind == "hardlink") {
        put("neu/spiel.kmr", std::string(1 << 20, 'x'));
        fs::create_hard_link(dir_ / "neu/spiel.kmr", dir_ / "ziel/zweiter_name");
      }
      ASSERT_EQ(run(jobs + " -o neu spiel"), 0) << console_;
      EXPECT_EQ(console_, console.substr(0, console.find("soll")) + "neu" + console.substr(console.find("soll") + 4));
      EXPECT_EQ(on_disk::hidden(dir_), std::vector<std::string>{});
      if (kind == "devnull") {
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
        EXPECT_EQ(fs::read_symlink(dir_ / "neu/spiel.kmr"), "/dev/null");
        continue;
      }
      EXPECT_TRUE(get("neu/spiel.kmr") == kmr);
      EXPECT_TRUE(get("neu/proto.kmi") == kmi);
      if (kind == "regular") {
        EXPECT_EQ(fs::status(dir_ / "neu/spiel.kmr").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      } else if (kind == "link") {
        EXPECT_TRUE(fs::is_symlink(dir_ / "neu/spiel.kmr"));
        EXPECT_TRUE(get("ziel/echt.kmr") == kmr);
        EXPECT_TRUE(get("ziel/echt.kmi") == kmi);
      } else if (kind == "hardlink") {
        EXPECT_TRUE(get("ziel/zweiter_name") == kmr);
      }
    }
  }
}

// A file the user may not write is not replaced behind its back: the run
// fails as it always did.
TEST_F(Program, ATargetThatMayNotBeWrittenStaysAsItWas) {
  put("spiel.adv", "flagge x\r\n");
  put("spiel.kmr", "alt");
  fs::permissions(dir_ / "spiel.kmr", fs::perms::owner_read);
  // Root may write every file: the program runs as an unprivileged user
  // who owns the file, in a folder that user may write.
  std::string user;
  if (::geteuid() == 0) {
    fs::permissions(dir_, fs::perms::all);
    ASSERT_EQ(::chown((dir_ / "spiel.kmr").c_str(), 65534, 65534), 0);
    user = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    if (run("--version", "LC_ALL=C", user) != 0) GTEST_SKIP() << "no unprivileged user: " << console_;
  }
  EXPECT_EQ(run("spiel", "LC_ALL=C", user), 1);
  EXPECT_EQ(console_, MSG_BANNER + "\x9A" "bersetze spiel.adv nach spiel.kmr\r\n"
                                "Die Zieldatei spiel.kmr kann nicht ge\x94" "ffnet werden.\r\n");
  EXPECT_EQ(get("spiel.kmr"), "alt");
  EXPECT_EQ(run("-j 1 spiel", "LC_ALL=C", user), 1);
  EXPECT_EQ(console_, MSG_BANNER + "\x9A" "bersetze spiel.adv nach spiel.kmr\r\n"
                                "Die Zieldatei spiel.kmr kann nicht ge\x94" "ffnet werden: Permission denied.\r\n");
  EXPECT_EQ(on_disk::hidden(dir_), std::vector<std::string>{});
}

// A signal while a large source is translated, line after line or in
// pieces: the files of the run before stay byte for byte, no temporary is
// left, one line says so, and the process ends with the signal.
TEST_F(Program, AnInterruptedRunLeavesTheFilesOfTheRunBefore) {
  const std::string block = rooms_and_states();
  std::string source;
  while (source.size() < (std::size_t{48} << 20)) source += block;
  put("spiel.adv", source);
  source.clear();
  struct Case {
    std::vector<std::string> args;
    int sig;
  } cases[] = {{{"spiel"}, SIGINT}, {{"-j", "1", "spiel"}, SIGTERM}, {{"-j", "4", "spiel"}, SIGHUP}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args.size());
    put("spiel.kmr", "alte \xDC" "bersetzung");
    put("proto.kmi", "alte Prototypen");
    const std::string before = on_disk::listing(dir_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The test runner may ignore the signals; the program must not.
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
      if (::chdir(dir_.c_str()) != 0) ::_exit(127);
      const int out = ::open("..console", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::setenv("LC_ALL", "C", 1);
      std::vector<char*> argv{const_cast<char*>(QUV_BINARY)};
      for (const std::string& a : k.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(QUV_BINARY, argv.data());
      ::_exit(127);
    }
    // Once a temporary holds part of the translation, the run is under way.
    bool under_way = false;
    for (int wait = 0; wait < 20000 && !under_way; ++wait) {
      for (const std::string& name : on_disk::hidden(dir_)) {
        std::error_code e;
        if (name != "..console" && fs::file_size(dir_ / name, e) > (1 << 20)) under_way = true;
      }
      if (!under_way) ::usleep(500);
    }
    ::kill(child, k.sig);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(under_way);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), k.sig);
    const std::string console = get("..console");
    fs::remove(dir_ / "..console");
    EXPECT_TRUE(console.ends_with("\r\nabgebrochen; spiel.kmr und proto.kmi sind unver\x84ndert\r\n")) << console;
    EXPECT_TRUE(on_disk::listing(dir_) == before);
    EXPECT_EQ(on_disk::hidden(dir_), std::vector<std::string>{});
  }
}

// The findings file is made before anything else is touched: one that
// cannot be ends the run at once with the reason and changes nothing, not
// even the output folder; one in the output folder of -o is made there.
TEST_F(Program, AFindingsFileThatCannotBeMadeChangesNothing) {
  put("spiel.adv", "rum flur\r\nflagge a\r\n");
  put("proto.kmi", "alt");
  const std::string before = on_disk::listing(dir_);
  const std::string progress = MSG_BANNER + "\x9A" "bersetze spiel.adv nach spiel.kmr\r\n";
  const struct {
    std::string args, console;
  } cases[] = {
      {"--warnings=fehlt/w.txt spiel",
       progress + "Die Warnungsdatei fehlt/w.txt kann nicht angelegt werden: No such file or directory.\r\n"},
      {"--strict -o neu/y --warnings=anders/w.txt spiel",
       MSG_BANNER + "\x9A" "bersetze spiel.adv nach neu/y/spiel.kmr\r\n"
                    "Die Warnungsdatei anders/w.txt kann nicht angelegt werden: No such file or directory.\r\n"},
      {"--check -o neu/y --warnings=neu/y/befund.txt spiel",
       MSG_BANNER + "Pr\x81" "fe spiel.adv\r\n"
                    "Die Warnungsdatei neu/y/befund.txt kann nicht angelegt werden: No such file or directory.\r\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args);
    EXPECT_EQ(run(k.args), 1);
    EXPECT_EQ(console_, k.console);
    EXPECT_EQ(on_disk::listing(dir_), before);
  }
  EXPECT_EQ(run("-o neu/y --warnings=neu/y/befund.txt spiel"), 0);
  EXPECT_EQ(get("neu/y/befund.txt"),
            "spiel.adv:1:1: Warnung: Zeile übergangen: »rum« ist kein Schlüsselwort (raum?) [zeile-uebergangen]\n"
            "    1 | rum flur\n      | ^~~\n      | raum\n"
            "quv: 1 Warnung (zeile-uebergangen 1)\n");
  EXPECT_EQ(get("neu/y/proto.kmi"), "Variable a;\r\n");
  // A findings file that is made but cannot take the findings: the reason.
  if (fs::exists("/dev/full")) {
    fs::create_symlink("/dev/full", dir_ / "voll.txt");
    EXPECT_EQ(run("--warnings=voll.txt spiel"), 1);
    EXPECT_TRUE(console_.ends_with("Fertig.\r\n\r\nDie Warnungsdatei voll.txt kann nicht geschrieben werden: "
                                   "No space left on device.\r\n"))
        << console_;
  }
}

// Every file or folder that fails is named with the system's reason (but
// for the DOS program's messages of a run with the name alone).
TEST_F(Program, FailuresNameTheSystemsReason) {
  put("spiel.adv", "flagge a\r\n");
  put("datei", "");
  fs::create_directories(dir_ / "ordner.adv");
  const std::string banner = MSG_BANNER;
  const struct {
    std::string args, last_line;
  } cases[] = {
      {"-o datei/neu spiel", "Der Ordner datei kann nicht angelegt werden: Not a directory."},
      {"-o /proc/quv-nope spiel", "Der Ordner /proc/quv-nope kann nicht angelegt werden: No such file or directory."},
      {"-j 1 ordner", "Die Quelldatei ordner.adv kann nicht ge\x94" "ffnet werden: Is a directory."},
      {"ordner", "Die Quelldatei ordner.adv kann nicht ge\x94" "ffnet werden."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args);
    EXPECT_EQ(run(k.args), 1);
    EXPECT_TRUE(console_.ends_with("\r\n" + k.last_line + "\r\n")) << console_;
    EXPECT_FALSE(exists("proto.kmi"));
  }
}

// A collection: every game of a folder (in any case of ".adv") and every
// name given, each into a folder of its own, one line each in the order
// given, then the table; the files are those of the games translated one
// by one, and the exit code says whether one failed or had a warning.
TEST_F(Program, EachGameOfACollectionIntoItsOwnFolder) {
  fs::create_directories(dir_ / "alt/unter");
  put("alt/hoehle.adv", "raum halle\r\nname 'Halle'\r\n");
  put("alt/ZWEI.ADV", "rum flur\r\nflagge a\r\n");
  put("alt/Drei.Adv", "aktion a\r\nausf\r\ngehezu flur\r\nendeausf\r\n");
  put("alt/liesmich.txt", "kein Spiel");
  put("alt/unter/tief.adv", "flagge t\r\n");  // not taken: folders are not searched
  put("VIER.ADV", "flagge v\r\n");
  const std::string games = "alt/Drei.Adv nach neu/Drei/Drei.kmr: Fertig.\r\n"
                            "alt/ZWEI.ADV nach neu/ZWEI/ZWEI.kmr: Fertig.\r\n"
                            "alt/hoehle.adv nach neu/hoehle/hoehle.kmr: Fertig.\r\n"
                            "vier nach neu/VIER/VIER.kmr: Fertig.\r\n";
  const std::string table = "\r\nSpiel           Warnungen  Hinweise  Ergebnis\r\n"
                            "alt/Drei.Adv            0         1  \x81" "bersetzt\r\n"
                            "alt/ZWEI.ADV            1         0  \x81" "bersetzt\r\n"
                            "alt/hoehle.adv          0         0  \x81" "bersetzt\r\n"
                            "vier                    0         0  \x81" "bersetzt\r\n"
                            "4 Spiele: 4 \x81" "bersetzt, 0 fehlgeschlagen; 1 Warnung, 1 Hinweis\r\n";
  for (std::string jobs : {"-j 1", "-j 3"}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(dir_ / "neu");
    EXPECT_EQ(run("--each " + jobs + " -o neu alt vier"), 0);
    EXPECT_EQ(console_, MSG_BANNER + games + table);
  }
  EXPECT_EQ(on_disk::hidden(dir_), std::vector<std::string>{});
  EXPECT_EQ(run("--each --strict -o neu alt vier 2>/dev/null"), 3);
  // The findings of every game in one file, in the order of the games.
  EXPECT_EQ(run("--each --check --warnings=w.txt alt"), 3);
  EXPECT_EQ(get("w.txt"), "alt/Drei.Adv:3:8: Hinweis: »flur« wird nirgends deklariert (Ziel von »gehezu«) [nicht-deklariert]\n"
                          "quv: alt/Drei.Adv: keine Warnungen, 1 Hinweis (nicht-deklariert 1)\n"
                          "alt/ZWEI.ADV:1:1: Warnung: Zeile übergangen: »rum« ist kein Schlüsselwort (raum?) [zeile-uebergangen]\n"
                          "quv: alt/ZWEI.ADV: 1 Warnung (zeile-uebergangen 1)\n"
                          "quv: alt/hoehle.adv: keine Warnungen\n");
  // One by one: the same files.
  for (std::string game : {"alt/Drei.Adv", "alt/ZWEI.ADV", "alt/hoehle.adv", "VIER.ADV"}) {
    SCOPED_TRACE(game);
    const std::string base = fs::path(game).stem().string();
    ASSERT_EQ(run("-o eins/" + base + " " + game), 0);
    EXPECT_EQ(get("eins/" + base + "/" + base + ".kmr"), get("neu/" + base + "/" + base + ".kmr"));
    EXPECT_EQ(get("eins/" + base + "/proto.kmi"), get("neu/" + base + "/proto.kmi"));
  }
  EXPECT_FALSE(exists("neu/tief"));
  // A game that fails, a name that is none, an empty folder, two games for
  // one folder: each on its line; the others are translated all the same.
  fs::create_directories(dir_ / "leer");
  put("offen.adv", "string s 'offen\r\n");
  fs::remove_all(dir_ / "neu");
  EXPECT_EQ(run("--each -o neu offen fehlt leer alt/hoehle alt/HOEHLE.adv"), 1);
  EXPECT_EQ(console_, MSG_BANNER +
                          "offen: Fehler: Speicher\x81" "berlauf\r\n"
                          "fehlt: Die Quelldatei fehlt.adv kann nicht ge\x94" "ffnet werden: No such file or "
                          "directory (versucht: fehlt.adv, fehlt.ADV, in jeder Gro\xE1- und Kleinschreibung).\r\n"
                          "leer: keine .adv-Dateien in diesem Ordner\r\n"
                          "alt/hoehle nach neu/hoehle/hoehle.kmr: Fertig.\r\n"
                          "alt/HOEHLE.adv: Ordner neu/hoehle schon von alt/hoehle.adv belegt\r\n"
                          "\r\nSpiel           Warnungen  Hinweise  Ergebnis\r\n"
                          "offen                   1         0  fehlgeschlagen\r\n"
                          "fehlt                   -         -  fehlgeschlagen\r\n"
                          "leer                    -         -  fehlgeschlagen\r\n"
                          "alt/hoehle              0         0  \x81" "bersetzt\r\n"
                          "alt/HOEHLE.adv          -         -  fehlgeschlagen\r\n"
                          "5 Spiele: 1 \x81" "bersetzt, 4 fehlgeschlagen; 1 Warnung, 0 Hinweise\r\n");
  EXPECT_TRUE(exists("neu/offen/offen.kmr"));
  // Without --each a second name stays a usage error.
  EXPECT_EQ(run("alt/hoehle vier"), 2);
}

}  // namespace
}  // namespace quv
