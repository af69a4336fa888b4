/*
 * Turns the program's arguments into a CommandLine, or throws a UsageError with a German message
 * at the first thing it cannot accept. A first pass looks only for a request for help; the second
 * reads fields and options from left to right, and the checks that depend on several options run
 * once everything is known. Two sets, of the options and of the fields already seen, live through
 * the second pass and catch repetitions; the set of options then also serves the final checks.
 */
#include "command_line.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <set>

#include "output_files.h"

namespace fg {

namespace {

// A name listed here needs a branch of its own in ParseCommandLine: that chain has no final else,
// so a name without one would be accepted together with its value and then have no effect.
constexpr std::string_view kValueOptions[] = {
    "--chain",      "--separator",  "--bode",        "--nyquist",   "--phase",
    "--step",       "--bode-size",  "--nyquist-size", "--phase-size", "--step-size",
    "--csv-bode",   "--csv-nyquist", "--csv-phase",  "--csv-step",  "--batch",
    "--jobs",       "--wok",        "--wok-size",    "--csv-wok",
};
// Used both for the range test and for the text of the message, so the two cannot drift apart.
constexpr int kMostJobs = 1024;

// The options without a value, and what each switches on.
struct FlagOption {
    std::string_view Name;
    // A pointer to a member, so the parser sets whichever switch was named with one assignment. A
    // new flag needs only a row in the table below, plus an entry in CheckOutputs' batch list if
    // it asks for an output, as --margins and --stability do.
    bool ChainJob::*Switch;
};
constexpr FlagOption kFlagOptions[] = {
    {"--margins", &ChainJob::Margins},
    {"--stability", &ChainJob::Stability},
    {"--einzelglieder", &ChainJob::Elements},
    {"--asymptoten", &ChainJob::Asymptotes},
};

// Compares whole names, case included, and returns a pointer into the constant table, so the
// caller may keep it; null means the option is not a flag, and the caller then asks TakesValue.
const FlagOption* FlagOptionNamed(std::string_view option) {
    for (const FlagOption& flag : kFlagOptions)
        if (option == flag.Name)
            return &flag;
    return nullptr;
}

// Expects the bare name, already cut off before any '=': "--bode=a.png" would not be found here,
// "--bode" is.
bool TakesValue(std::string_view option) {
    for (const std::string_view known : kValueOptions)
        if (option == known)
            return true;
    return false;
}

// The whole text must be the number. from_chars skips no spaces, takes no plus sign and stops at
// the first character that does not fit, so "4x" is refused because the end is not reached. "-3"
// is read but lies below 1, and a number too large for an int comes back as an error.
int ParseJobs(std::string_view text) {
    int jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || jobs < 1 ||
        jobs > kMostJobs)
        throw UsageError("--jobs " + Quoted(text) + " ungültig: erwartet eine Zahl von 1 bis " +
                         std::to_string(kMostJobs));
    return jobs;
}

// A decimal separator the window can read its texts with: one that some
// locale names, as the C library's locales do: "." and "," and the Arabic
// decimal separator "٫" (U+066B), in UTF-8. Nothing else: a digit, a sign,
// "E" or a space belongs to the number grammar itself, and a character
// that is invisible (U+FEFF), combines with the one before (U+0301), looks
// like a sign (U+2212) or is a digit of another script would make a text
// that reads as something other than it shows.
bool IsDecimalSeparator(std::string_view text) {
    return text == "." || text == "," || text == "\u066B";
}

// The code points of a text beyond ASCII, " (U+FEFF)", so that a message
// names what an invisible or combining character cannot show; "" for ASCII
// and for what is no UTF-8. A separator is one character: the first eight
// are named, and "…" stands for the rest, so that the message stays a line.
std::string CodePoints(std::string_view text) {
    constexpr int kNamed = 8;
    std::string named;
    bool beyondAscii = false;
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        // Tested before a character is decoded, so exactly eight characters are named without an
        // ellipsis and the ninth only adds it.
        if (count == kNamed) {
            named += " …";
            break;
        }
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes the character takes: 0xD9 begins one of two bytes,
        // 0xE2 one of three.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Has to come before the loop over the following bytes, since it makes sure that they lie
        // within the text. It also refuses bytes that cannot begin a character: 0x80 to 0xC1 and
        // those above 0xF4.
        if (lead >= 0x80 && (lead < 0xC2 || lead > 0xF4 || i + length > text.size()))
            return {};
        beyondAscii = beyondAscii || length > 1;
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. For D9 AB that is 0x19; moved up by six bits and joined with 0x2B
        // it gives 0x66B, written as "U+066B".
        char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", unsigned(codePoint));
        named += (named.empty() ? "" : " ") + std::string(hex);
        i += length;
    }
    // Pure ASCII gets no addition because the quoted text already shows it. Once one character
    // lies beyond ASCII, the ASCII ones among those named are listed as well: a point followed by
    // a combining acute becomes " (U+002E U+0301)".
    return beyondAscii ? " (" + named + ")" : std::string();
}

// An empty name stands for "not asked for" in the job, so "--bode=" would otherwise pass as if the
// option had not been given. The batch file's name goes through here too.
std::string OutputName(std::string_view option, std::string_view value) {
    if (value.empty())
        throw UsageError(std::string(option) + ": der Dateiname fehlt");
    return std::string(value);
}

// The caller has made sure that there is a '='. The split is at the first one, so the text may
// contain more of them, and "P.P=" stores an empty text. Whether the text is a valid number is not
// judged here.
void SetField(ChainJob& job, std::string_view assignment, std::set<ParamStep>& given) {
    const std::size_t equals = assignment.find('=');
    const std::string_view name = assignment.substr(0, equals);
    const std::optional<ParamStep> step = FieldOfName(name);
    // The list in the message is built from kFields, so it names the fields that exist without
    // being kept by hand.
    if (!step) {
        std::string known;
        for (const FieldInfo& field : kFields)
            known += (known.empty() ? "" : ", ") + QualifiedFieldName(field.Step);
        throw UsageError("Unbekanntes Feld " + Quoted(name) + "; bekannt sind " + known);
    }
    // The set holds the resolved step and not the spelling, so two spellings that resolve to the
    // same field count as a repetition.
    if (!given.insert(*step).second)
        throw UsageError("Feld " + QualifiedFieldName(*step) + " ist doppelt angegeben");
    job.Texts[std::size_t(*step)] = std::string(assignment.substr(equals + 1));
}

// The checks that need the whole line.
void CheckOutputs(const CommandLine& line, const std::set<std::string_view>& options) {
    const ChainJob& job = line.Job;
    // With a batch, outputs belong to its rows, so naming one here is an error. The sizes,
    // --chain, --separator, the fields, --einzelglieder and --asymptoten are let through. The
    // early return also skips the demand for at least one output, which a batch line could never
    // meet.
    if (line.What == CommandLine::Action::Batch) {
        for (const std::string_view output :
             {"--bode", "--nyquist", "--phase", "--step", "--wok", "--csv-bode", "--csv-nyquist",
              "--csv-phase", "--csv-step", "--csv-wok", "--margins", "--stability"})
            if (options.count(output))
                throw UsageError(std::string(output) +
                                 " gilt nicht mit --batch: die Ausgaben stehen in der Stapeldatei");
        return;
    }
    // Batch lines have returned above, so --jobs here means that --batch is nowhere on the line,
    // whichever order the options came in.
    if (options.count("--jobs"))
        throw UsageError("--jobs gilt nur mit --batch");
    if (!job.WantsAnything())
        throw UsageError("Nichts zu tun: keine Ausgabe angegeben (--bode, --nyquist, --phase, "
                         "--step, --wok, --csv-bode, --csv-nyquist, --csv-phase, --csv-step, "
                         "--csv-wok, --margins oder --stability)");

    // The returned format is discarded: the call serves only as a check of the name, made here
    // before any drawing starts.
    for (const std::string* image : {&job.Bode, &job.Nyquist, &job.Phase, &job.Step, &job.Wok})
        if (!image->empty())
            ImageFormatOfName(*image);

    // "a.png" and "./a.png", or a link and its file, are one file too
    std::set<std::string> named;
    // the two reports follow each other; a CSV table beside them would mix
    int onStandardOutput = int(job.WantsReports());
    // Outputs that were not asked for are empty names; they must be passed over, or two of them
    // would look like the same file. Names that mean standard output are counted and never enter
    // the set, so two of them get the message about standard output and not the one about a file
    // named twice.
    for (const std::string* file : job.OutputNames()) {
        // /dev/stdout is standard output too, also where it is redirected
        // into a file
        if (*file == kStandardOutput || StandardStreamOfName(*file) == STDOUT_FILENO)
            ++onStandardOutput;
        else if (!file->empty() && !named.insert(TargetKey(*file)).second)
            throw UsageError("Die Datei " + Quoted(*file) + " ist für zwei Ausgaben angegeben");
    }
    if (onStandardOutput > 1)
        throw UsageError("Nur eine Ausgabe kann auf die Standardausgabe gehen: --csv-bode -, "
                         "--csv-nyquist -, --csv-phase -, --csv-step -, --csv-wok - oder "
                         "--margins und --stability (/dev/stdout, /dev/fd/1 und "
                         "/proc/self/fd/1 sind die Standardausgabe wie -)");
}

}  // namespace

// Fields and options may come in any order and mixed. The views in the two sets and in the loop
// point into the caller's arguments, which must outlive the call; output names and field texts are
// copied into strings.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
    CommandLine line;
    // A pass of its own, so that help wins wherever it stands and whatever else is wrong: "--bogus
    // --help" gives the help and no error, and "--bode --help" does not take it as a file name.
    // The final checks are skipped as well.
    for (const std::string_view argument : arguments)
        if (argument == "--help" || argument == "-h") {
            line.What = CommandLine::Action::Help;
            return line;
        }

    std::set<std::string_view> options;
    std::set<ParamStep> fields;
    // Counts with an index because an option whose value stands in the next argument moves past it
    // inside the loop.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Arguments with a single dash end up here too, so "-x" is reported as an unexpected
        // argument and not as an unknown option.
        if (!argument.starts_with("--")) {
            if (argument.find('=') == std::string_view::npos)
                throw UsageError("Unerwartetes Argument " + Quoted(argument) +
                                 "; Feldwerte werden als ELEMENT.FELD=TEXT angegeben");
            SetField(line.Job, argument, fields);
            continue;
        }

        // "--bode=a.png" splits into "--bode" and "a.png". Without a '=' the position is npos and
        // substr returns the whole argument, so both ways of writing an option go through the same
        // tests.
        const std::size_t equals = argument.find('=');
        const std::string_view option = argument.substr(0, equals);
        const FlagOption* const flag = FlagOptionNamed(option);
        if (!flag && !TakesValue(option))
            throw UsageError("Unbekannte Option " + Quoted(option));
        // Only the bare name is kept, so "--bode=a.png --bode b.png" is a repetition although the
        // arguments differ. CheckOutputs looks options up by these same bare names.
        if (!options.insert(option).second)
            throw UsageError("Option " + std::string(option) + " ist doppelt angegeben");
        if (flag) {
            // "--margins=" is refused as well: the '=' alone counts, even with nothing after it.
            if (equals != std::string_view::npos)
                throw UsageError(std::string(option) + " nimmt keinen Wert");
            line.Job.*flag->Switch = true;
            continue;
        }
        // A '=' settles where the value is, even when nothing follows: "--chain=" passes an empty
        // list on and leaves the next argument alone. Only without a '=' is the next argument used
        // up, and at the end of the line there is none to take.
        std::string_view value;
        if (equals != std::string_view::npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            throw UsageError("Option " + std::string(option) + " braucht einen Wert");
        // a forgotten value must not take the next option as a file name
        if (value.starts_with("--"))
            throw UsageError("Option " + std::string(option) + " braucht einen Wert, nicht " +
                             Quoted(value) + " (eine Datei, deren Name mit -- beginnt, als ./--NAME)");

        // A lone "-" gets this far because only two dashes are refused above. The name is known to
        // be in kValueOptions by now, so each comparison is with the bare option, and each branch
        // stores its value without looking at other options.
        if (option == "--chain")
            line.Job.Ticked = ParseChain(value);
        else if (option == "--separator") {
            // The code points are added to the message because the quoted text alone may look
            // right: a separator with an invisible character behind it would be shown like a plain
            // one.
            if (!IsDecimalSeparator(value))
                throw UsageError("--separator " + Quoted(value) + CodePoints(value) +
                                 " ungültig: das Dezimaltrennzeichen ist genau ein Zeichen, "
                                 ". oder , (oder ٫, das arabische, wie es "
                                 "Ländereinstellungen nennen)");
            line.DecimalSeparator = std::string(value);
        } else if (option == "--bode")
            line.Job.Bode = OutputName(option, value);
        else if (option == "--nyquist")
            line.Job.Nyquist = OutputName(option, value);
        else if (option == "--phase")
            line.Job.Phase = OutputName(option, value);
        else if (option == "--step")
            line.Job.Step = OutputName(option, value);
        else if (option == "--bode-size")
            line.Job.BodeSize = ParseBoxSize(value);
        else if (option == "--nyquist-size")
            line.Job.NyquistSize = ParseBoxSize(value);
        else if (option == "--phase-size")
            line.Job.PhaseSize = ParseBoxSize(value);
        else if (option == "--step-size")
            line.Job.StepSize = ParseBoxSize(value);
        else if (option == "--wok")
            line.Job.Wok = OutputName(option, value);
        else if (option == "--wok-size")
            line.Job.WokSize = ParseBoxSize(value);
        else if (option == "--csv-wok")
            line.Job.CsvWok = OutputName(option, value);
        else if (option == "--csv-bode")
            line.Job.CsvBode = OutputName(option, value);
        else if (option == "--csv-nyquist")
            line.Job.CsvNyquist = OutputName(option, value);
        else if (option == "--csv-phase")
            line.Job.CsvPhase = OutputName(option, value);
        else if (option == "--csv-step")
            line.Job.CsvStep = OutputName(option, value);
        else if (option == "--batch") {
            // Only notes the action; options that do not go with it may still follow, so conflicts
            // are left to CheckOutputs.
            line.What = CommandLine::Action::Batch;
            line.BatchFile = OutputName(option, value);
        } else if (option == "--jobs")
            line.Jobs = ParseJobs(value);
    }
    // Has to wait until the loop is through: "--jobs 2 --batch ketten.csv" is valid, yet after its
    // first option it would look like --jobs without a batch.
    CheckOutputs(line, options);
    return line;
}

// Options, default sizes, point counts and return values are written out by hand here, and nothing
// compares them with the tables above. A change to an option has to be carried over into this
// text.
std::string HelpText() {
    // A raw string: line breaks, indentation and quotation marks are printed as they stand, and
    // the text starts right after the opening parenthesis so that no empty line comes first. A
    // closing parenthesis directly followed by a quotation mark would end the literal, so the text
    // must not contain that pair.
    return R"(Aufruf: frequenzgang-export [OPTIONEN] [ELEMENT.FELD=TEXT ...]

Zeichnet das Bode-Diagramm, die Ortskurve, den Phasengang und die
Sprungantwort einer Reihenschaltung genau wie das Fenster von frequenzgang,
ohne Bildschirm, und schreibt sie als PNG, SVG oder CSV.

Kette und Werte:
  --chain LISTE         die angekreuzten Glieder, durch Kommas getrennt:
                        P, T, PT1, PT2, I, D, DT1; "" für keines.
                        Ohne Angabe PT1,DT1 wie beim Start des Fensters.
  ELEMENT.FELD=TEXT     der Text eines Eingabefelds, wie im Fenster benannt:
                        P.P T.T PT1.Kp PT1.T1 PT2.Kp PT2.T11 PT2.T12 I.Ki
                        D.KD DT1.KD DT1.T1 (Groß- und Kleinschreibung egal).
                        Nicht genannte Felder behalten den Text des Fensters.
  --separator ZEICHEN   das Dezimaltrennzeichen der Texte: "." oder ","
                        (oder "٫", das arabische, wie es
                        Ländereinstellungen nennen; andere Zeichen
                        nicht); ohne Angabe "." unabhängig von der
                        Ländereinstellung (bei einer Stapeldatei mit ";"
                        in der Kopfzeile ","). "--separator ," liest die
                        Texte wie das Fenster unter deutschen Einstellungen.
                        Die Zahlen in den Bildern von Phasengang,
                        Sprungantwort und Wurzelortskurve tragen dasselbe
                        Zeichen, wie im Fenster.

Ausgaben (Dateien und Standardausgabe erscheinen ganz oder gar nicht; ein
Wert beginnt nie mit --):
  --bode DATEI          das Bode-Diagramm, als .png oder .svg
  --nyquist DATEI       die Ortskurve, als .png oder .svg
  --phase DATEI         den Phasengang, als .png oder .svg
  --step DATEI          die Sprungantwort der Kette (offener Kreis) und
                        ihres Regelkreises (geschlossener Kreis, mit Endwert,
                        Überschwingweite, Anregel- und Ausregelzeit), als
                        .png oder .svg
  --wok DATEI           die Wurzelortskurve, als .png oder .svg
  --bode-size BxH       Größe des Bode-Diagramms in Pixeln, je 1 bis 8000
                        (ohne Angabe 433x441 wie im Fenster)
  --nyquist-size BxH    Größe der Ortskurve (ohne Angabe 450x441)
  --phase-size BxH      Größe des Phasengangs (ohne Angabe 433x441)
  --step-size BxH       Größe der Sprungantwort (ohne Angabe 450x441)
  --wok-size BxH        Größe der Wurzelortskurve (ohne Angabe 450x441)
  --csv-bode DATEI      die 3701 Punkte der Bode-Kurve als CSV;
                        "-" schreibt auf die Standardausgabe (wie
                        /dev/stdout, /dev/fd/1, /proc/self/fd/1)
  --csv-nyquist DATEI   die 951 Punkte der Ortskurve als CSV; "-" ebenso
  --csv-phase DATEI     die 3701 Punkte des Phasengangs als CSV (omega,
                        phase_deg, x, y); "-" ebenso
  --csv-step DATEI      die Sprungantwort als CSV, ein Punkt je Pixelspalte
                        (t, h, x, y, impulse, h_closed, impulse_closed:
                        die letzten beiden die des geschlossenen Kreises;
                        leere Zellen, wo h(t) zu groß ist); "-" ebenso
  --csv-wok DATEI       die Punkte der Wurzelortskurve als CSV (branch, V,
                        re, im; V = 0 an den Polen des offenen Kreises);
                        "-" ebenso
  --margins             Durchtrittsfrequenz und Phasenreserve,
                        Phasenschnittfrequenz und Amplitudenreserve; für
                        jede Kette, deren Texte gültig sind, auch wo ein
                        Diagramm scheitert (ist eines verlangt: mit
                        Rückgabewert 1 und ohne seine Dateien)
  --stability           der geschlossene Regelkreis: stabil, grenzstabil,
                        instabil oder nicht definiert, die kritischen
                        Verstärkungen V_krit mit ihrer Frequenz und die
                        Pole bei V = 1; Zahlen mit "." und allen Stellen.
                        Mit --margins zusammen nach den Reserven
  --einzelglieder       im Bode-Diagramm (und Phasengang) zusätzlich die
                        Kurve jedes Glieds in eigener Farbe, mit Legende
  --asymptoten          dort zusätzlich die Asymptoten der Kette: Knick-
                        frequenzen und Steigungen (Dekaden je Dekade)

Stapel:
  --batch DATEI         eine Kette je Zeile einer CSV-Datei; Spalten chain,
                        die Felder (P.P, PT1.T1, ...), bode, nyquist, phase,
                        step, wok, csv-bode, csv-nyquist, csv-phase,
                        csv-step, csv-wok, bode-size, nyquist-size,
                        phase-size, step-size, wok-size.
                        Die Ausgaben sind bloße Dateinamen im Ordner der
                        Stapeldatei (liest sie von der Standardeingabe,
                        - oder /dev/stdin, oder ist sie eine Pipe oder
                        ein Gerät: im Arbeitsordner). Fehlende Spalten und
                        leere Zellen behalten die Vorgabe (Fenster oder
                        Befehlszeile), außer in chain: dort heißt eine
                        leere Zelle, "" oder - kein Glied.
  --jobs N              so viele Zeilen zugleich (ohne Angabe: alle Kerne;
                        weniger, wo der Speicher nicht reicht)

  -h, --help            diese Hilfe

Beispiele:
  frequenzgang-export --bode bode.png --nyquist ortskurve.png
  frequenzgang-export --chain PT2,I PT2.T11=0.5 I.Ki=10 --bode bode.svg
  frequenzgang-export --separator , PT1.T1=0,05 --bode bode.png
  frequenzgang-export --nyquist ortskurve.svg --nyquist-size 800x800
  frequenzgang-export --csv-bode bode.csv --csv-nyquist ortskurve.csv
  frequenzgang-export --chain PT1,I --csv-nyquist - | head
  frequenzgang-export --chain PT2,I --margins
  frequenzgang-export --chain PT2,I I.Ki=3 --stability --wok wok.png
  frequenzgang-export --chain PT2,I --phase phasengang.png --step sprung.svg
  frequenzgang-export --separator , --chain PT1 PT1.T1=0,2 --step sprung.png
  frequenzgang-export --chain D,PT1 --csv-step - --step-size 300x200 | head -3
  frequenzgang-export --chain I,PT2 --csv-phase phasengang.csv
  frequenzgang-export --chain PT1,I --bode bode.png --einzelglieder --asymptoten
  frequenzgang-export --batch ketten.csv --jobs 2

Rückgabewert: 0 fertig; 1 ein Wert abgelehnt, ein Fehler in einem Diagramm,
zu wenig Arbeitsspeicher oder eine Stapelzeile fehlgeschlagen; 2 falscher
Aufruf; 3 eine Datei oder die Standardausgabe nicht schreibbar (dann ist
keine Datei verändert).

Mehr in der Handbuchseite: man frequenzgang-export
)";
}

}  // namespace fg
