// The source language's own vocabulary and its target equivalents. A target
// equal to the source name keeps a name lower case that would otherwise be
// capitalised; "nicht_unterstützt" marks a name without equivalent.
#include "context.h"
#include "names/name_table.h"
#include "util/latin1.h"

namespace quv {
namespace {

// Holds a fixed vocabulary of source names with their target texts and kinds, and loads it into a
// fresh name table. The rows are compile-time constants; register_predefined_names walks them in
// order and hands each to register_name, which copies the bytes into the table's own records. From
// then on find_target, lookup_kind and translate_name answer from those records and not from this
// array. Because loading starts by discarding the old table, it has to run before a game's own
// declarations are registered. A later registration of the same name then overrides the row given
// here.
struct Predefined {
  // Compared byte for byte after the cut to NAME_LENGTH, so case matters: "ich" is found, "Ich" is
  // not. The rows spell their names in lower-case ASCII, with "oe" or "ss" where the target has
  // "ö" or "ß".
  std::string_view source;
  // Written out as it stands, never capitalised, so it may be a whole expression such as
  // "Kinder(Spieler)" or several words such as "fest, verborgen". It too is cut to 36 bytes when
  // it is registered, so a longer one would lose its end without any message.
  std::string_view target;  // empty: the source name itself
  // Independent of the target: "ich" and "beimir" both become "Spieler", but lookup_kind gives
  // KIND_ACTOR for one and KIND_SYSTEM for the other. KIND_NONE would not do in a row, since
  // lookup_kind returns it for names that have no entry.
  NameKind kind;
};

// An empty view serves as the mark because an empty target has no use of its own: the translating
// functions treat it as no entry. It is replaced by the source name before it reaches the table.
constexpr std::string_view SAME = {};

// A row can matter even where its target equals the default capitalisation: "raum" would become
// "Raum" anyway, but only the row gives it KIND_CLASS. "ja" does need its target, since
// copy_capitalised leaves names of fewer than three characters alone. Several sources may share
// one target, as "gehen_in" and "gehen_zu" share "betreten", so the mapping cannot be reversed.
// Targets with letters outside ASCII carry the _l1 suffix. A row with UNSUPPORTED keeps its source
// visible: "pktbasis" is written as "nicht_unterstützt_pktbasis".
constexpr Predefined PREDEFINED_NAMES[] = {
    // The player and the actor.
    {"ich", "Spieler", KIND_ACTOR}, {"du", "Akteur", KIND_ACTOR},
    // Special locations.
    {"nirgendwo", "Nirgendwo", KIND_PLACE}, {"nirwana", "Nirwana", KIND_PLACE},
    // States.
    {"normal", SAME, KIND_STATE}, {"kaputt", SAME, KIND_STATE},
    // Object attributes.
    {"verschliessbar", "abschließbar"_l1, KIND_ATTRIBUTE}, {"tuer", "Verbindung", KIND_ATTRIBUTE},
    {"fest", "fest, verborgen", KIND_ATTRIBUTE}, {"immobil", "fest", KIND_ATTRIBUTE},
    {"licht", "Lichtquelle", KIND_ATTRIBUTE}, {"dunkel", "nicht hell", KIND_ATTRIBUTE},
    // Library classes.
    {"raum", "Raum", KIND_CLASS}, {"deko", "Deko", KIND_CLASS},
    {"himmelsrichtung", "Himmelsrichtung", KIND_CLASS}, {"libobjekt", "Libobjekt", KIND_CLASS},
    // System variables, expressions and settings.
    {"aobj", "aObj", KIND_SYSTEM}, {"aobj2", "aObj2", KIND_SYSTEM},
    {"aobj3", "aNummer", KIND_SYSTEM}, {"asitz", "Mutter(Spieler)", KIND_SYSTEM},
    {"iobj", "iObj", KIND_SYSTEM}, {"araum", "aRaum", KIND_SYSTEM},
    {"daselbst", "selbst", KIND_SYSTEM}, {"abef", "aBefehl", KIND_SYSTEM},
    {"beimir", "Spieler", KIND_SYSTEM}, {"aritg", "aObj", KIND_SYSTEM},
    {"zuege", "Züge"_l1, KIND_SYSTEM}, {"nummer", "aNummer", KIND_SYSTEM},
    {"pktzahl", "Punktestand", KIND_SYSTEM}, {"nummer2", "aNummer", KIND_SYSTEM},
    {"pktbasis", UNSUPPORTED, KIND_SYSTEM}, {"anzliste", "Liste.Anzahl", KIND_SYSTEM},
    {"minuten", "Minuten", KIND_SYSTEM}, {"stunden", "Stunden", KIND_SYSTEM},
    {"maxinv", "Spieler.Kapazität"_l1, KIND_SYSTEM}, {"maxgew", "Spieler.Gewicht", KIND_SYSTEM},
    {"maxvol", "Spieler.Volumen", KIND_SYSTEM}, {"inv", "Kinder(Spieler)", KIND_SYSTEM},
    {"invgew", UNSUPPORTED, KIND_SYSTEM}, {"invvol", UNSUPPORTED, KIND_SYSTEM},
    {"lichthier", "(!dunkel)", KIND_SYSTEM}, {"nulltext", UNSUPPORTED, KIND_SYSTEM},
    {"nullakt", UNSUPPORTED, KIND_SYSTEM}, {"fehler", "Fehler", KIND_SYSTEM},
    {"zfehler", "Fehler", KIND_SYSTEM}, {"nullbef", UNSUPPORTED, KIND_SYSTEM},
    {"#absatz", UNSUPPORTED, KIND_SYSTEM}, {"#eingabe", UNSUPPORTED, KIND_SYSTEM},
    {"#raumname", "Lagemodus", KIND_SYSTEM}, {"#leiste", "Statuszeilen", KIND_SYSTEM},
    {"#meldung", "Punktemeldung", KIND_SYSTEM}, {"#links", UNSUPPORTED, KIND_SYSTEM},
    {"#mitte", UNSUPPORTED, KIND_SYSTEM}, {"#rechts", UNSUPPORTED, KIND_SYSTEM},
    {"#besch", UNSUPPORTED, KIND_SYSTEM}, {"#tab", UNSUPPORTED, KIND_SYSTEM},
    {"#liste", "Liste.Stil", KIND_SYSTEM}, {"#inv", "Inventarmodus", KIND_SYSTEM},
    {"#obj", UNSUPPORTED, KIND_SYSTEM}, {"wortlaenge", "wLänge(wn)"_l1, KIND_SYSTEM},
    {"#person", UNSUPPORTED, KIND_SYSTEM}, {"bsitz", "Sitzposition", KIND_SYSTEM},
    {"#gestorben", "Ende", KIND_SYSTEM}, {"minutentakt", UNSUPPORTED, KIND_SYSTEM},
    {"nullen", UNSUPPORTED, KIND_SYSTEM},
    {"selbst", SAME, KIND_SYSTEM}, {"still", SAME, KIND_SYSTEM},
    // The standard directions.
    {"n", "Norden", KIND_DIRECTION}, {"no", "Nordosten", KIND_DIRECTION},
    {"o", "Osten", KIND_DIRECTION}, {"so", "Südosten"_l1, KIND_DIRECTION},
    {"s", "Süden"_l1, KIND_DIRECTION}, {"sw", "Südwesten"_l1, KIND_DIRECTION},
    {"w", "Westen", KIND_DIRECTION}, {"nw", "Nordwesten", KIND_DIRECTION},
    {"h", "hoch", KIND_DIRECTION}, {"r", "runter", KIND_DIRECTION},
    {"rein", SAME, KIND_DIRECTION}, {"raus", SAME, KIND_DIRECTION},
    // The standard commands.
    {"nicht_verst", "nicht_verstanden", KIND_COMMAND}, {"lage", "Lage", KIND_COMMAND},
    {"inventar", "Inventar", KIND_COMMAND}, {"oeffnen", "öffnen"_l1, KIND_COMMAND},
    {"schliessen", "schließen"_l1, KIND_COMMAND}, {"aufschliessen", "aufschließen"_l1, KIND_COMMAND},
    {"abschliessen", "abschließen"_l1, KIND_COMMAND}, {"oeffnen_mit", "öffnen_mit"_l1, KIND_COMMAND},
    {"anmachen", "einschalten", KIND_COMMAND}, {"ausmachen", "ausschalten", KIND_COMMAND},
    {"sitzen_auf", "sitzen", KIND_COMMAND}, {"liegen_auf", "liegen", KIND_COMMAND},
    {"stehen_auf", "stehen", KIND_COMMAND}, {"steigen_auf", "betreten", KIND_COMMAND},
    {"steigen_von", "verlassen", KIND_COMMAND}, {"sagen", "ansprechen", KIND_COMMAND},
    {"sagen_zu", "ansprechen", KIND_COMMAND}, {"daraufschauen", "hineinschauen", KIND_COMMAND},
    {"schauen", "dahinterschauen", KIND_COMMAND}, {"#ende", "meta__Ende", KIND_COMMAND},
    {"#neu", "meta__Neustart", KIND_COMMAND}, {"#laden", "meta__Laden", KIND_COMMAND},
    {"#speichern", "meta__Speichern", KIND_COMMAND}, {"#knapp", "meta__Lage_1", KIND_COMMAND},
    {"#ausfuehrlich", "meta__Lage_2", KIND_COMMAND}, {"#meldungen", "meta__Meldungen", KIND_COMMAND},
    {"#punkte", "meta__Punkte", KIND_COMMAND}, {"#manuskript", "meta__Sktipt_an", KIND_COMMAND},
    {"#rueckgaengig", "meta__Undo", KIND_COMMAND}, {"#fussnote", "meta__Fußnote"_l1, KIND_COMMAND},
    {"gehen_in", "betreten", KIND_COMMAND}, {"gehen_zu", "betreten", KIND_COMMAND},
    {"schieben_nach", "verschieben_nach", KIND_COMMAND}, {"fuellen", "füllen"_l1, KIND_COMMAND},
    {"druecken", "drücken"_l1, KIND_COMMAND}, {"binden", "anbinden", KIND_COMMAND},
    {"loesen", "ablösen"_l1, KIND_COMMAND}, {"zerstoeren", "zerstören"_l1, KIND_COMMAND},
    {"wedeln", "winken", KIND_COMMAND}, {"wedeln_mit", "wedeln", KIND_COMMAND},
    {"schuetteln", "schütteln"_l1, KIND_COMMAND}, {"beruehren", "fühlen"_l1, KIND_COMMAND},
    {"riechen_an", "riechen", KIND_COMMAND}, {"lauschen", "zuhören"_l1, KIND_COMMAND},
    {"zuhoeren", "zuhören"_l1, KIND_COMMAND}, {"aufwecken", "wecken", KIND_COMMAND},
    {"blaettern", "blättern"_l1, KIND_COMMAND}, {"erzaehlen", "erzählen"_l1, KIND_COMMAND},
    {"kuessen", "küssen"_l1, KIND_COMMAND}, {"huepfen", "springen", KIND_COMMAND},
    {"ja", "Ja", KIND_COMMAND}, {"nein", "Nein", KIND_COMMAND},
    {"fluchen_ii", "fluchen", KIND_COMMAND}, {"#i_lang", "Inventar", KIND_COMMAND},
    {"#i_quer", "Inventar", KIND_COMMAND}, {"empfangen", "hineinlegen2", KIND_COMMAND},
    {"freigeben", "herausnehmen2", KIND_COMMAND}, {"aufschl_mit", "aufschliessen2", KIND_COMMAND},
    {"abschl_mit", "abschliessen2", KIND_COMMAND},
    {"gehen", SAME, KIND_COMMAND}, {"nehmen", SAME, KIND_COMMAND},
    {"herausnehmen", SAME, KIND_COMMAND}, {"herunternehmen", SAME, KIND_COMMAND},
    {"hinlegen", SAME, KIND_COMMAND}, {"hineinlegen", SAME, KIND_COMMAND},
    {"darauflegen", SAME, KIND_COMMAND}, {"untersuchen", SAME, KIND_COMMAND},
    {"lesen", SAME, KIND_COMMAND}, {"anziehen", SAME, KIND_COMMAND},
    {"ausziehen", SAME, KIND_COMMAND}, {"betreten", SAME, KIND_COMMAND},
    {"aufstehen", SAME, KIND_COMMAND}, {"hineinschauen", SAME, KIND_COMMAND},
    {"warten", SAME, KIND_COMMAND}, {"essen", SAME, KIND_COMMAND},
    {"trinken", SAME, KIND_COMMAND}, {"verlassen", SAME, KIND_COMMAND},
    {"geben", SAME, KIND_COMMAND}, {"zeigen", SAME, KIND_COMMAND},
    {"werfen", SAME, KIND_COMMAND}, {"ziehen", SAME, KIND_COMMAND},
    {"schieben", SAME, KIND_COMMAND}, {"drehen", SAME, KIND_COMMAND},
    {"benutzen", SAME, KIND_COMMAND}, {"bewegen", SAME, KIND_COMMAND},
    {"graben", SAME, KIND_COMMAND}, {"klettern", SAME, KIND_COMMAND},
    {"springen", SAME, KIND_COMMAND}, {"verbrennen", SAME, KIND_COMMAND},
    {"schneiden", SAME, KIND_COMMAND}, {"schwimmen", SAME, KIND_COMMAND},
    {"reiben", SAME, KIND_COMMAND}, {"putzen", SAME, KIND_COMMAND},
    {"spielen", SAME, KIND_COMMAND}, {"kleben", SAME, KIND_COMMAND},
    {"riechen", SAME, KIND_COMMAND}, {"schlafen", SAME, KIND_COMMAND},
    {"fragen", SAME, KIND_COMMAND}, {"angreifen", SAME, KIND_COMMAND},
    {"schlagen", SAME, KIND_COMMAND}, {"kaufen", SAME, KIND_COMMAND},
    {"singen", SAME, KIND_COMMAND}, {"denken", SAME, KIND_COMMAND},
    {"beten", SAME, KIND_COMMAND}, {"fluchen", SAME, KIND_COMMAND},
};

// Adding or removing a row means changing this number too. It counts rows, not distinct names: a
// source listed twice still compiles, and the later row decides.
static_assert(std::size(PREDEFINED_NAMES) == 184, "the predefined vocabulary has 184 names");

}  // namespace

// Can be called again on the same context, each time leaving just this vocabulary in the table.
void register_predefined_names(Context& c) {
  // Frees the old record blocks, so views obtained earlier from find_target dangle after this. It
  // also sets base and log back to null; a caller that wants either must set it after this call.
  c.names = NameTable{};
  // The first registration finds no slots and makes grow allocate 1024. The 184 rows need at most
  // 368 to stay half full, so the loop causes no further growth; that comes with the 513th
  // distinct name.
  for (const Predefined& p : PREDEFINED_NAMES) {
    // Without the replacement, {"normal", SAME} would be stored with an empty target and
    // translate_in would capitalise it to "Normal"; with it, the result is "normal". Going through
    // register_name, not register_in, lets note_registered see these names too when reporting is
    // on.
    register_name(c, p.source, p.target.empty() ? p.source : p.target, p.kind);
  }
}

}  // namespace quv
