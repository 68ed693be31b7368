/*
 * Pins how source names become target names. A registered name yields its recorded target and
 * kind, while a name without entry is capitalised by rule and has KIND_NONE. The table belongs to
 * the context behind tc, so a test that needs one builds its own: TestContext("", false) starts
 * with an empty table, the default context with the predefined vocabulary. Registration and
 * translation both go by the first 36 characters of the source name. The vocabulary tests also
 * count the entries, so a predefined name added or dropped must be followed up here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "support.h"

namespace quv {
namespace {

using test::TestContext;

// A small letter is raised at the start of a name and after "_", so "a__b" gives "A__B". Names of
// up to two characters stay as they are, and a digit or "#" in front uses up the start: "2tuer"
// does not become "2Tuer".
TEST(NameTable, CapitalisationOfNamesWithoutEntry) {
  TestContext tc("", false);
  struct Case {
    std::string_view name, target;
  } cases[] = {
      {"halle", "Halle"}, {"rote_tuer", "Rote_Tuer"}, {"a__b", "A__B"}, {"_abc", "_Abc"},
      {"2tuer", "2tuer"}, {"#iso", "#iso"},       {"ab", "ab"},       {"x1", "x1"},
      {"abc", "Abc"},     {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(translate_name(*tc, k.name), k.target) << k.name;
}

// The word-at-a-time capitalisation against a plain model, on random names
// of every length up to 40 made of the bytes that matter to it: letters,
// "_", digits, the umlauts and bytes that differ from "_", "a" or "z" only
// in their top bit.
TEST(NameTable, CapitalisationEqualsCharacterByCharacter) {
  // The rule in its simplest form, one character and one flag at a time, as the yardstick for
  // copy_capitalised.
  const auto model = [](std::string s) {
    if (s.size() <= 2) return s;
    bool start = true;
    for (char& ch : s) {
      // The range test leaves umlauts and other high bytes small; 32 is the distance from a small
      // ASCII letter to its capital.
      if (start && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      // Any character but "_" clears the flag, whether or not it was a letter that could be
      // raised.
      start = ch == '_';
    }
    return s;
  };
  // "`" and "{" lie just outside "a" to "z", and E1, FA and DF are "a", "z" and "_" with the top
  // bit set. A word-wise comparison that drops that bit or is off by one at a border gives a wrong
  // result on them.
  const std::string alphabet = "abyzAZ_09#%@`{\xE4\xFC\xDF\xE1\xFA\xDF\x80\xFF";
  std::mt19937 rng(36);
  for (int round = 0; round < 20000; ++round) {
    std::string name(rng() % 41, ' ');
    for (char& ch : name) ch = alphabet[rng() % alphabet.size()];
    // "?" is not in the alphabet, so a byte that copy_capitalised leaves unwritten shows up as a
    // difference. The buffer has exactly the length of the name, the empty name included.
    std::string out(name.size(), '?');
    copy_capitalised(out.data(), name);
    ASSERT_EQ(out, model(name)) << name;
  }
}

// Registering a name again replaces both its target and its kind.
TEST(NameTable, LastRegistrationDecidesAndNamesAreCutTo36) {
  TestContext tc("", false);
  register_name(*tc, "lampe", "Licht", KIND_CLASS);
  register_name(*tc, "lampe", "Leuchte", KIND_STATE);
  EXPECT_EQ(translate_name(*tc, "lampe"), "Leuchte");
  EXPECT_EQ(lookup_kind(*tc, "lampe"), KIND_STATE);
  EXPECT_EQ(lookup_kind(*tc, "nie"), KIND_NONE);

  const std::string base(36, 'k');
  // The key is cut to the 36 letters of base, so "_eins" and "_zwei" fall away and both long names
  // meet in one entry. The target is cut likewise, from 40 to 36 characters.
  register_name(*tc, base + "_eins", std::string(40, 'T'), KIND_CLASS);
  EXPECT_EQ(translate_name(*tc, base + "_zwei"), std::string(36, 'T'));
  EXPECT_EQ(lookup_kind(*tc, base), KIND_CLASS);
}

// The target "nicht_unterstützt" is a marker: translation appends "_" and the source name to it.
// The 36 character cut applies to finding the entry, not to this output, so all 40 letters of
// longname come back.
TEST(NameTable, UnsupportedNamesKeepTheirWholeSourceName) {
  TestContext tc;
  EXPECT_EQ(translate_name(*tc, "pktbasis"), "nicht_unterstützt_pktbasis"_l1);
  EXPECT_EQ(translate_name(*tc, "#tab"), "nicht_unterstützt_#tab"_l1);
  const std::string longname(40, 'z');
  register_name(*tc, longname, "nicht_unterstützt"_l1, KIND_SYSTEM);
  EXPECT_EQ(translate_name(*tc, longname), std::string("nicht_unterstützt_"_l1) + longname);
}

// Enough names to grow the table many times; views of targets taken before
// the growth stay valid, and a name registered anew keeps one entry.
TEST(NameTable, ManyNamesAndRegistrationsAnew) {
  TestContext tc("", false);
  register_name(*tc, "erster", "Erster_Name", KIND_PLACE);
  // This view is held across all the registrations below. Target text must therefore stay where it
  // is when the table grows, or the comparison further down reads freed memory.
  std::string_view early = find_target(*tc, "erster");
  constexpr int N = 100000;
  for (int i = 0; i < N; ++i) register_name(*tc, "name_" + std::to_string(i), "Ziel_" + std::to_string(i), KIND_CLASS);
  // Every seventh name gets a new target and kind, from name_0 on.
  for (int i = 0; i < N; i += 7) register_name(*tc, "name_" + std::to_string(i), "Neu_" + std::to_string(i), KIND_STATE);
  // The N names and "erster"; the second round of registrations must add no entries.
  EXPECT_EQ(tc->names.size(), N + 1u);
  EXPECT_EQ(early, "Erster_Name");
  for (int i = 0; i < N; ++i) {
    const std::string n = "name_" + std::to_string(i);
    const bool anew = i % 7 == 0;
    ASSERT_EQ(translate_name(*tc, n), (anew ? "Neu_" : "Ziel_") + std::to_string(i)) << n;
    ASSERT_EQ(lookup_kind(*tc, n), anew ? KIND_STATE : KIND_CLASS) << n;
    // The "x" makes this a name that was never registered, so a lookup in the crowded table must
    // still end with no match.
    ASSERT_EQ(lookup_kind(*tc, "name_x" + std::to_string(i)), KIND_NONE);
  }
}

// append_name writes what translate_name returns.
TEST(NameTable, AppendNameWritesTheTranslation) {
  TestContext tc;
  // Stored under its first 36 letters, so a longer run of "l" finds the same entry.
  register_name(*tc, std::string(40, 'l'), "Lang", KIND_CLASS);
  const std::string_view names[] = {"halle", "rote_tuer", "ab", "", "ich", "pktbasis", "zz_aa_", "_",
                                    "llllllllllllllllllllllllllllllllllllllllllll"};
  for (std::string_view name : names) {
    // Without the reset the chunk would still hold the names appended in earlier rounds.
    tc.reset_chunks();
    append_name(*tc, name);
    EXPECT_EQ(tc.chunk(), translate_name(*tc, name)) << name;
  }
}

// A target is used exactly as recorded, without capitalisation: "kaputt" stays small, though a
// name without entry would be raised. It need not be a single name either, as "fest, verborgen"
// and "(!dunkel)" show.
TEST(PredefinedNames, SampleOfEveryGroup) {
  TestContext tc;
  struct Case {
    std::string_view source, target;
    NameKind kind;
  } cases[] = {
      {"ich", "Spieler", KIND_ACTOR},
      {"du", "Akteur", KIND_ACTOR},
      {"nirwana", "Nirwana", KIND_PLACE},
      {"kaputt", "kaputt", KIND_STATE},
      {"normal", "normal", KIND_STATE},
      {"verschliessbar", "abschließbar"_l1, KIND_ATTRIBUTE},
      {"fest", "fest, verborgen", KIND_ATTRIBUTE},
      {"raum", "Raum", KIND_CLASS},
      {"libobjekt", "Libobjekt", KIND_CLASS},
      {"lichthier", "(!dunkel)", KIND_SYSTEM},
      {"maxinv", "Spieler.Kapazität"_l1, KIND_SYSTEM},
      {"zuege", "Züge"_l1, KIND_SYSTEM},
      {"selbst", "selbst", KIND_SYSTEM},
      {"s", "Süden"_l1, KIND_DIRECTION},
      {"so", "Südosten"_l1, KIND_DIRECTION},
      {"raus", "raus", KIND_DIRECTION},
      {"gehen", "gehen", KIND_COMMAND},
      {"lage", "Lage", KIND_COMMAND},
      {"druecken", "drücken"_l1, KIND_COMMAND},
      {"huepfen", "springen", KIND_COMMAND},
      {"#ausfuehrlich", "meta__Lage_2", KIND_COMMAND},
      {"#fussnote", "meta__Fußnote"_l1, KIND_COMMAND},
      {"fluchen", "fluchen", KIND_COMMAND},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(translate_name(*tc, k.source), k.target) << k.source;
    EXPECT_EQ(lookup_kind(*tc, k.source), k.kind) << k.source;
  }
  // The size of the whole vocabulary, not of the sample above.
  EXPECT_EQ(tc->names.size(), 184u);
  EXPECT_EQ(translate_name(*tc, "nullen"), "nicht_unterstützt_nullen"_l1);
}

// The kind of every predefined name, by the groups of the vocabulary. Only
// classes and states show their kind in a translation (a condition on them
// is a class test or compares the state); the other kinds are recorded all
// the same, and this pins them. The targets are pinned by the end-to-end
// fixture "tables", which translates every name.
TEST(PredefinedNames, EveryNameHasTheKindOfItsGroup) {
  TestContext tc;
  // Adjacent literals are joined into one string, so a line that continues on the next must end in
  // one blank. Without it two names would fuse; with two blanks an empty name would be looked up.
  const struct {
    NameKind kind;
    std::string_view names;
  } groups[] = {
      {KIND_ACTOR, "ich du"},
      {KIND_PLACE, "nirgendwo nirwana"},
      {KIND_STATE, "normal kaputt"},
      {KIND_ATTRIBUTE, "verschliessbar tuer fest immobil licht dunkel"},
      {KIND_CLASS, "raum deko himmelsrichtung libobjekt"},
      {KIND_SYSTEM,
       "aobj aobj2 aobj3 asitz iobj araum daselbst abef beimir aritg zuege nummer pktzahl "
       "nummer2 pktbasis anzliste minuten stunden maxinv maxgew maxvol inv invgew invvol "
       "lichthier nulltext nullakt fehler zfehler nullbef #absatz #eingabe #raumname #leiste "
       "#meldung #links #mitte #rechts #besch #tab #liste #inv #obj wortlaenge #person bsitz "
       "#gestorben minutentakt nullen selbst still"},
      {KIND_DIRECTION, "n no o so s sw w nw h r rein raus"},
      {KIND_COMMAND,
       "nicht_verst lage inventar oeffnen schliessen aufschliessen abschliessen oeffnen_mit "
       "anmachen ausmachen sitzen_auf liegen_auf stehen_auf steigen_auf steigen_von sagen "
       "sagen_zu daraufschauen schauen #ende #neu #laden #speichern #knapp #ausfuehrlich "
       "#meldungen #punkte #manuskript #rueckgaengig #fussnote gehen_in gehen_zu schieben_nach "
       "fuellen druecken binden loesen zerstoeren wedeln wedeln_mit schuetteln beruehren "
       "riechen_an lauschen zuhoeren aufwecken blaettern erzaehlen kuessen huepfen ja nein "
       "fluchen_ii #i_lang #i_quer empfangen freigeben aufschl_mit abschl_mit gehen nehmen "
       "herausnehmen herunternehmen hinlegen hineinlegen darauflegen untersuchen lesen anziehen "
       "ausziehen betreten aufstehen hineinschauen warten essen trinken verlassen geben zeigen "
       "werfen ziehen schieben drehen benutzen bewegen graben klettern springen verbrennen "
       "schneiden schwimmen reiben putzen spielen kleben riechen schlafen fragen angreifen "
       "schlagen kaufen singen denken beten fluchen"},
  };
  std::size_t names = 0;
  for (const auto& g : groups) {
    for (std::size_t at = 0; at < g.names.size();) {
      // The last name of a group has no blank after it: find returns npos and min turns that into
      // the length. For "ich du" the ends are 3 and 6, and the next start, 7, ends the loop.
      std::size_t end = std::min(g.names.find(' ', at), g.names.size());
      const std::string_view name = g.names.substr(at, end - at);
      EXPECT_EQ(lookup_kind(*tc, name), g.kind) << name;
      ++names;
      at = end + 1;
    }
  }
  // Every registered name is one of these.
  EXPECT_EQ(tc->names.size(), names);
}

// Predefined names are ordinary entries that a later registration replaces; before it, "normal"
// translates to itself in small letters.
TEST(PredefinedNames, ADeclarationOverridesAPredefinedName) {
  TestContext tc;
  register_name(*tc, "normal", "Normal", KIND_STATE);
  EXPECT_EQ(translate_name(*tc, "normal"), "Normal");
}

}  // namespace
}  // namespace quv
