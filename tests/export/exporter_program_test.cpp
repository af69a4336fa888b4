// The program as a user runs it: its exit statuses and messages, the files
// it leaves (all or none), batches with a failing row, with one and two
// workers, and interrupted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <functional>
#include <sstream>
#include <thread>

#include "../diagrams/diagram_cases.h"
#include "../diagrams/xml_reader.h"
#include "canvas_glyphs.h"
#include "desktop_rasters.h"
#include "draw_command.h"
#include "export_job.h"
#include "german_locale.h"
#include "raster_surface.h"

namespace {

struct ProgramRun {
    int Status = -1;       // the exit status; -1 when a signal ended it
    bool Signalled = false;
    std::string Out;
    std::string Err;
};

// What a run adds to the exporter's surroundings.
struct RunSetting {
    QStringList Environment;      // NAME=VALUE, added to the test's own
    std::function<void()> Child;  // run in the child before the program starts
};

// Runs the exporter in `folder` and waits for it; `input` is its standard
// input, a pipe.
ProgramRun RunExporter(const QStringList& arguments, const QString& folder,
                       const RunSetting& setting = {}, const QByteArray& input = {}) {
    QProcess process;
    process.setProgram(QStringLiteral(FG_EXPORT_PROGRAM));
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : setting.Environment)
        environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(environment);
    if (setting.Child)
        process.setChildProcessModifier(setting.Child);
    process.start();
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    ProgramRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.Signalled = process.exitStatus() == QProcess::CrashExit;
    run.Status = run.Signalled ? -1 : process.exitCode();
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
}

// Every entry of the folder, hidden ones (temporaries), FIFOs and broken links included,
// sorted.
QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct StatusCase {
    const char* Name;
    QStringList Arguments;
    int Status;
    const char* Message;  // a part of standard error; "" for none
    QStringList Files;    // what the folder holds afterwards
};

const StatusCase kStatusCases[] = {
    {"defaults_two_pngs_and_both_csv",
     {"--bode", "b.png", "--nyquist", "n.png", "--csv-bode", "b.csv", "--csv-nyquist", "n.csv"},
     0, "", {"b.csv", "b.png", "n.csv", "n.png"}},
    {"comma_separator_accepts_comma",
     {"--separator", ",", "PT1.T1=0,05", "--bode", "b.png"}, 0, "", {"b.png"}},
    {"comma_separator_rejects_point",
     {"--separator", ",", "pt1.t1=0.05", "--bode", "b.png", "--csv-bode", "b.csv"}, 1,
     "'0.05' ist kein gültiger Fließkommawert", {}},
    {"empty_text_rejected_though_unticked", {"P.P=", "--csv-bode", "b.csv"}, 1,
     "'' ist kein gültiger Fließkommawert", {}},
    {"value_beyond_real48", {"T.T=1E39", "--nyquist", "n.png"}, 1,
     "Überlauf bei Fließkommaoperation", {}},
    {"negative_gain_fails_the_bode_diagram",
     {"--chain", "P", "P.P=-2", "--bode", "b.png", "--nyquist", "n.png"}, 1,
     "Fehler bei Fließkommaoperation", {}},
    {"nyquist_fails_after_the_bode_diagram_was_drawn_and_written",
     {"--chain", "DT1", "DT1.T1=0", "--bode", "b.png", "--nyquist", "n.png", "--csv-bode", "b.csv"},
     1, "Fließkommadivision durch Null", {"b.csv", "b.png"}},
    // the closed loop's pages come from the stored parameters, whatever the
    // Bode diagram's logarithm makes of a negative gain
    {"root_locus_values_of_a_negative_gain",
     {"--chain", "PT1", "PT1.Kp=-3", "--csv-wok", "w.csv"}, 0, "", {"w.csv"}},
    {"negative_gains_whose_product_is_positive",
     {"--chain", "P,PT1", "P.P=-1", "PT1.Kp=-2", "--bode", "b.png", "--wok", "w.png",
      "--csv-step", "s.csv", "--phase", "p.svg"},
     1, "Fehler bei Fließkommaoperation", {"p.svg", "s.csv", "w.png"}},
    {"unknown_field", {"PT1.T3=1", "--bode", "b.png"}, 2, "Unbekanntes Feld 'PT1.T3'", {}},
    {"unknown_element", {"--chain", "PT1,PT3", "--bode", "b.png"}, 2,
     "Unbekanntes Glied 'PT3'", {}},
    {"image_extension_neither_png_nor_svg", {"--bode", "b.jpg"}, 2, "unbekanntes Bildformat", {}},
    {"url_is_a_bad_image_name", {"--bode", "http://example.org/x"}, 2, "unbekanntes Bildformat",
     {}},
    {"size_beyond_8000", {"--bode-size", "8001x10", "--bode", "b.png"}, 2, "8001x10", {}},
    {"nothing_to_do", {"PT1.T1=1"}, 2, "Nichts zu tun", {}},
    {"two_outputs_on_standard_output", {"--csv-bode", "-", "--margins"}, 2,
     "Standardausgabe", {}},
    {"closed_loop_report_beside_a_table_on_standard_output", {"--csv-wok", "-", "--stability"}, 2,
     "Standardausgabe", {}},
    {"root_locus_image_neither_png_nor_svg", {"--wok", "w.jpg"}, 2, "unbekanntes Bildformat", {}},
    {"jobs_without_batch", {"--jobs", "2", "--bode", "b.png"}, 2, "--jobs", {}},
    {"missing_folder_writes_nothing",
     {"--bode", "b.png", "--nyquist", "nowhere/n.png", "--csv-bode", "b.csv"}, 3,
     "'nowhere/n.png' kann nicht geschrieben werden: Ordner nicht vorhanden", {}},
    {"folder_in_the_targets_place_writes_nothing",
     {"--bode", "b.png", "--csv-bode", "sub"}, 3, "'sub' kann nicht geschrieben werden", {"sub"}},
    {"point_is_the_separator_whatever_the_locale",
     {"--chain", "PT2,I", "PT2.T11=0.5", "I.Ki=10", "--csv-bode", "b.csv"}, 0, "", {"b.csv"}},
    {"an_option_is_no_value", {"--csv-bode", "--margins"}, 2,
     "--csv-bode braucht einen Wert, nicht '--margins'", {}},
    {"an_option_is_no_value_after_equals", {"--bode=--nyquist", "--margins"}, 2,
     "braucht einen Wert", {}},
    {"overlay_flags", {"--chain", "PT1,I", "--bode", "b.png", "--einzelglieder", "--asymptoten"},
     0, "", {"b.png"}},
    {"overlay_flag_takes_no_value", {"--asymptoten=ja", "--bode", "b.png"}, 2,
     "--asymptoten nimmt keinen Wert", {}},
    {"separator_of_two_characters", {"--separator", ",,", "--margins"}, 2, "genau ein Zeichen", {}},
    {"empty_separator", {"--separator=", "--margins"}, 2, "genau ein Zeichen", {}},
    // a character of the number grammar would change what a text means
    {"digit_as_separator", {"--separator", "5", "PT1.T1=0525", "--margins"}, 2,
     "'5' ungültig: das Dezimaltrennzeichen ist genau ein Zeichen, . oder ,", {}},
    {"exponent_letter_as_separator", {"--separator", "E", "--margins"}, 2, "'E' ungültig", {}},
    {"plus_as_separator", {"--separator", "+", "--margins"}, 2, "'+' ungültig", {}},
    {"minus_as_separator", {"--separator=-", "--margins"}, 2, "'-' ungültig", {}},
    {"space_as_separator", {"--separator", " ", "--margins"}, 2, "' ' ungültig", {}},
    {"arabic_separator_as_regional_settings_name_it",
     {"--separator", "٫", "PT1.T1=0٫05", "--csv-bode", "b.csv"}, 0, "", {"b.csv"}},
    // beyond ASCII only what a locale names as its decimal separator: not
    // what is invisible, combines, looks like a sign or is a digit
    // a QString of its own: one made from UTF-8 loses a leading byte order mark
    {"byte_order_mark_as_separator", {"--separator", QString(QChar(0xFEFF)), "--margins"}, 2,
     "ungültig: das Dezimaltrennzeichen ist genau ein Zeichen", {}},
    {"combining_accent_as_separator", {"--separator", "\u0301", "--margins"}, 2,
     "(U+0301) ungültig", {}},
    {"minus_sign_as_separator", {"--separator", "\u2212", "--margins"}, 2, "ungültig", {}},
    {"arabic_indic_digit_as_separator", {"--separator", "\u0663", "--margins"}, 2, "ungültig",
     {}},
    {"fullwidth_digit_as_separator", {"--separator", "\uFF15", "--margins"}, 2, "ungültig", {}},
    {"middle_dot_as_separator", {"--separator", "\u00B7", "--margins"}, 2, "ungültig", {}},
    // every name of standard output is standard output
    {"dev_stdout_beside_the_margins", {"--margins", "--csv-step", "/dev/stdout"}, 2,
     "Nur eine Ausgabe kann auf die Standardausgabe gehen", {}},
    {"dev_fd_1_beside_a_table_on_standard_output", {"--csv-bode", "-", "--csv-wok", "/dev/fd/1"},
     2, "Nur eine Ausgabe kann auf die Standardausgabe gehen", {}},
    {"proc_self_fd_1_beside_the_closed_loop_report",
     {"--stability", "--csv-nyquist", "/proc/self/fd/1"}, 2,
     "Nur eine Ausgabe kann auf die Standardausgabe gehen", {}},
    {"one_image_under_two_spellings", {"--bode", "a.png", "--nyquist", "./a.png"}, 2,
     "'./a.png' ist für zwei Ausgaben angegeben", {}},
    {"one_csv_under_two_spellings", {"--csv-bode", "x.csv", "--csv-nyquist", "./sub/../x.csv"}, 2,
     "für zwei Ausgaben", {"sub"}},
    {"too_long_a_name_leaves_the_other_file_alone",
     {"--bode", "sub/../b.png", "--nyquist", QString(300, 'n') + ".png"}, 3, "Name zu lang",
     {"sub"}},
    {"control_bytes_in_a_rejected_text_escaped", {"P.P=1\x1b[2J\x01", "--csv-bode", "b.csv"}, 1,
     "'1\\x1B[2J\\x01' ist kein gültiger Fließkommawert", {}},
    {"phase_and_step_as_png_svg_and_csv",
     {"--chain", "PT2,I", "--phase", "p.png", "--step", "s.svg", "--csv-phase", "p.csv",
      "--csv-step", "s.csv", "--phase-size", "300x200", "--step-size", "200x300"},
     0, "", {"p.csv", "p.png", "s.csv", "s.svg"}},
    {"phase_and_step_written_though_the_bode_diagram_fails",
     {"--chain", "P", "P.P=-2", "--phase", "p.png", "--step", "s.png", "--csv-step", "s.csv"}, 0,
     "", {"p.png", "s.csv", "s.png"}},
    {"phase_and_step_written_though_the_nyquist_diagram_fails",
     {"--chain", "DT1", "DT1.T1=0", "--nyquist", "n.svg", "--step", "s.png", "--csv-phase",
      "p.csv"},
     1, "Fließkommadivision durch Null", {"p.csv", "s.png"}},
    {"phase_and_step_not_written_when_a_text_is_rejected",
     {"DT1.T1=1,5", "--phase", "p.svg", "--csv-phase", "p.csv"}, 1,
     "'1,5' ist kein gültiger Fließkommawert", {}},
    {"step_image_extension_neither_png_nor_svg", {"--step", "s.gif"}, 2, "unbekanntes Bildformat",
     {}},
    {"phase_size_beyond_8000", {"--phase-size", "10x8001", "--phase", "p.png"}, 2, "10x8001", {}},
    {"step_size_malformed", {"--step-size", "450", "--csv-step", "s.csv"}, 2, "'450'", {}},
    {"phase_and_step_csv_on_standard_output", {"--csv-phase", "-", "--csv-step", "-"}, 2,
     "Standardausgabe", {}},
    {"phase_and_step_image_under_two_spellings", {"--phase", "a.svg", "--step", "./a.svg"}, 2,
     "'./a.svg' ist für zwei Ausgaben angegeben", {}},
    {"step_csv_and_bode_csv_one_file", {"--csv-step", "x.csv", "--csv-bode", "sub/../x.csv"}, 2,
     "für zwei Ausgaben", {"sub"}},
    {"csv_phase_takes_no_option_as_value", {"--csv-phase", "--step", "s.png"}, 2,
     "--csv-phase braucht einen Wert, nicht '--step'", {}},
    {"phase_beside_batch", {"--batch", "rows.csv", "--phase", "p.png"}, 2,
     "--phase gilt nicht mit --batch", {}},
    {"step_not_written_when_another_file_cannot_be",
     {"--step", "s.png", "--csv-phase", "nowhere/p.csv"}, 3, "Ordner nicht vorhanden", {}},
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.Name; }

class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, StatusMessageAndFilesLeft) {
    const StatusCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    if (c.Files.contains("sub")) {
        ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    }

    const ProgramRun run = RunExporter(c.Arguments, folder.path());
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    if (*c.Message)
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    else
        EXPECT_EQ(run.Err, "");
    EXPECT_EQ(EntriesOf(folder.path()), c.Files);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The texts (cell corner and string) and the red curve of an SVG file.
struct SvgContent {
    std::vector<std::pair<fg::Point, std::string>> Texts;
    std::vector<fg::Point> Curve;
};

SvgContent ReadSvg(const QString& path, int ascent) {
    const std::vector<fg::testing::XmlElement> elements =
        fg::testing::ReadXml(ReadBytes(path).toStdString());
    SvgContent content;
    for (const fg::testing::XmlElement& element : elements) {
        if (element.Name == "text")
            content.Texts.push_back({{std::stoi(element.Attribute("x")),
                                      std::stoi(element.Attribute("y")) - ascent},
                                     element.Text});
        if (element.Name == "polyline" && element.Attribute("stroke") == "#ff0000") {
            // the pixel centres of a pen 3 pixels wide
            std::istringstream points(element.Attribute("points"));
            double x, y;
            char comma;
            while (points >> x >> comma >> y)
                content.Curve.push_back({int(x - 0.5), int(y - 0.5)});
        }
    }
    return content;
}

// What the recording of the same draw command painted: its texts, and its
// curve without the repeated points that paint nothing new.
SvgContent Recorded(const fg::RecordingSurface& recording) {
    SvgContent content;
    for (const fg::SurfaceOp& op : recording.Ops())
        if (op.Kind == fg::SurfaceOpKind::TextOut)
            content.Texts.push_back({op.To, std::string(recording.TextOf(op))});
    for (const fg::Point point : fg::testing::curvePoints(recording))
        if (content.Curve.empty() || content.Curve.back() != point)
            content.Curve.push_back(point);
    return content;
}

TEST(ExporterProgram, SvgFilesHoldTheRecordedTextsAndCurves) {
    QTemporaryDir folder;
    const QStringList arguments = {"--chain", "I,PT2", "I.Ki=5", "PT2.T11=0.3", "--bode", "b.svg",
                                   "--bode-size", "500x380", "--nyquist", "n.svg",
                                   "--nyquist-size", "300x320"};
    ASSERT_EQ(RunExporter(arguments, folder.path()).Status, 0);

    fg::ChainJob job;
    job.Ticked = fg::ParseChain("I,PT2");
    job.Texts[std::size_t(fg::ParamStep::Ki)] = "5";
    job.Texts[std::size_t(fg::ParamStep::T11_p)] = "0.3";
    fg::RecordingSurface bode(500, 380), nyquist(300, 320);
    fg::TSystemParams params{};
    fg::RunDrawCommand(params, job.Texts, ".", job.Ticked, bode, nyquist);

    const int ascent = fg::RasterTextMetrics().Ascent;
    const SvgContent bodeSvg = ReadSvg(folder.filePath("b.svg"), ascent);
    const SvgContent bodeRecorded = Recorded(bode);
    EXPECT_EQ(bodeSvg.Texts, bodeRecorded.Texts);
    EXPECT_EQ(bodeSvg.Curve, bodeRecorded.Curve);
    EXPECT_GT(bodeSvg.Curve.size(), 300u);
    const SvgContent nyquistSvg = ReadSvg(folder.filePath("n.svg"), ascent);
    EXPECT_EQ(nyquistSvg.Curve, Recorded(nyquist).Curve);
    EXPECT_TRUE(nyquistSvg.Texts.empty());
}

TEST(ExporterProgram, MarginsOfAKnownChain) {
    QTemporaryDir folder;
    // 4 / (s·(1 + 0.1·s)²): |G| = 1 where ω·(1 + 0.01·ω²) = 4, at 3.55189 rad/s,
    // with the phase −90° − 2·atan(0.355189), 50.891° above −180°; the
    // phase is −180° at 10 rad/s, where |G| = 0.2, 13.979 dB below 1
    const ProgramRun both = RunExporter({"--chain", "PT2,I", "--margins"}, folder.path());
    EXPECT_EQ(both.Status, 0);
    EXPECT_EQ(both.Out, "Durchtrittsfrequenz:   3.5519 rad/s\n"
                        "Phasenreserve:         50.89°\n"
                        "Phasenschnittfrequenz: 10.0000 rad/s\n"
                        "Amplitudenreserve:     13.98 dB\n");
    // PT1 and DT1 turn the phase by no more than 90° either way
    const ProgramRun none = RunExporter({"--margins"}, folder.path());
    EXPECT_EQ(none.Status, 0);
    EXPECT_NE(none.Out.find("\nPhasenschnittfrequenz: keine\nAmplitudenreserve:     keine\n"),
              std::string::npos) << none.Out;
    EXPECT_TRUE(none.Out.starts_with("Durchtrittsfrequenz:   ")) << none.Out;
}

// The closed loop's report: the verdict, the critical gains with their
// frequencies, the poles at V = 1, all with a point.
TEST(ExporterProgram, StabilityOfKnownChains) {
    QTemporaryDir folder;
    // Ki / (s·(1 + s)²): critical at Ki = 2, where the poles are −2 and ±j
    const QStringList lags = {"--chain", "PT2,I", "PT2.Kp=1", "PT2.T11=1", "PT2.T12=1"};
    const ProgramRun at = RunExporter(lags + QStringList{"I.Ki=2", "--stability"}, folder.path());
    EXPECT_EQ(at.Status, 0);
    EXPECT_TRUE(at.Out.starts_with("Geschlossener Regelkreis: grenzstabil\n"
                                   "V_krit = 1 bei \u03C9 = 1 rad/s\n"
                                   "Pol bei V = 1: -2\n"))
        << at.Out;
    EXPECT_EQ(std::count(at.Out.begin(), at.Out.end(), '\n'), 5);
    // twice the gain: the factor halves, two poles cross
    const ProgramRun above =
        RunExporter(lags + QStringList{"I.Ki=4", "--margins", "--stability"}, folder.path());
    EXPECT_EQ(above.Status, 0);
    EXPECT_NE(above.Out.find("Amplitudenreserve:     -6.02 dB\n"
                             "Geschlossener Regelkreis: instabil (2 Pole rechts)\n"
                             "V_krit = 0.5 bei \u03C9 = 1 rad/s\n"),
              std::string::npos)
        << above.Out;
    // DT1 with T1 = −KD: 1 + G(∞) = 0, no poles to list; its Nyquist
    // diagram draws, so does the report
    const ProgramRun undefined =
        RunExporter({"--chain", "DT1", "DT1.KD=0.5", "DT1.T1=-0.5", "--stability"}, folder.path());
    EXPECT_EQ(undefined.Status, 0);
    EXPECT_EQ(undefined.Out, "Geschlossener Regelkreis: nicht definiert (1 + G(\u221E) = 0)\n"
                             "V_krit: keine\n");
    // a failing diagram leaves the report, as it leaves the margins
    const ProgramRun failing = RunExporter(
        {"--chain", "DT1", "DT1.T1=0", "--stability", "--nyquist", "n.png"}, folder.path());
    EXPECT_EQ(failing.Status, 1);
    EXPECT_TRUE(failing.Out.starts_with("Geschlossener Regelkreis: stabil\n")) << failing.Out;
    EXPECT_FALSE(QFile::exists(folder.filePath("n.png")));
}

// The root locus as the window's page draws it: the PNG's pixels are those
// of the draw command's page on a raster image, the CSV the record of the
// window's page, whatever size the picture has (the branches are sampled
// at the picture's scale: 139 rows at 1x1, 3826 at 8000x8000 once).
TEST(ExporterProgram, RootLocusImageAndTableAsTheDrawCommandDrawsThem) {
    QTemporaryDir folder;
    const ProgramRun run = RunExporter({"--chain", "I,PT2", "--wok", "w.png", "--wok-size",
                                        "300x280", "--csv-wok", "w.csv"},
                                       folder.path());
    ASSERT_EQ(run.Status, 0) << run.Err;

    fg::ChainJob job;
    job.Ticked = fg::ParseChain("I,PT2");
    fg::RecordingSurface bode(433, 441), nyquist(450, 441);
    QImage image(300, 280, QImage::Format_RGB32);
    fg::RasterSurface wok(image);
    fg::RootLocusCurve record;
    fg::TSystemParams params{};
    fg::RunDrawCommand(params, job.Texts, ".", job.Ticked, bode, nyquist, nullptr, nullptr,
                       {.RootLocus = &wok});
    fg::NullSurface windowPage(450, 441);
    fg::RunDrawCommand(params, job.Texts, ".", job.Ticked, bode, nyquist, nullptr, nullptr,
                       {.RootLocus = &windowPage, .RootLocusRecord = &record});
    const QImage written(folder.filePath("w.png"));
    ASSERT_EQ(written.size(), QSize(300, 280));
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), image);
    const std::string table = fg::RootLocusCsv(record);
    EXPECT_EQ(ReadBytes(folder.filePath("w.csv")).toStdString(), table);
    EXPECT_GT(record.Locus.Branches.size(), 2u);

    for (const QStringList& picture : {QStringList{}, QStringList{"--wok", "a.svg", "--wok-size", "1x1"},
                                       QStringList{"--wok", "b.svg", "--wok-size", "8000x8000"}}) {
        const ProgramRun alone =
            RunExporter(QStringList{"--chain", "I,PT2", "--csv-wok", "-"} + picture, folder.path());
        ASSERT_EQ(alone.Status, 0) << alone.Err;
        EXPECT_EQ(alone.Out, table) << picture.join(' ').toStdString();
    }
}

// The margins need no diagram: printed for every chain whose texts store,
// also where a diagram fails; its files are then not written and the
// status is 1, unless none of the diagrams asked for failed.
TEST(ExporterProgram, MarginsOfChainsWhoseDiagramsFail) {
    // −4·2 / (s·(1 + 0.1·s)²): |G| = 1 where ω·(1 + 0.01·ω²) = 8, at
    // 5.92256 rad/s, with the phase −270° − 2·atan(0.592256) there, 151.27°
    // below −180°; the phase stays between −450° and −270° and never
    // crosses −180° (mod 360°)
    const std::string negativeGain = "Durchtrittsfrequenz:   5.9226 rad/s\n"
                                     "Phasenreserve:         -151.27°\n"
                                     "Phasenschnittfrequenz: keine\n"
                                     "Amplitudenreserve:     keine\n";
    // 0.05·s: |G| = 1 at 20 rad/s, the phase 90° everywhere, 270° above
    // −180°
    const std::string differentiator = "Durchtrittsfrequenz:   20.0000 rad/s\n"
                                       "Phasenreserve:         270.00°\n"
                                       "Phasenschnittfrequenz: keine\n"
                                       "Amplitudenreserve:     keine\n";
    struct Case {
        QStringList Arguments;
        int Status;
        std::string Out;
        const char* Err;
        QStringList Files;  // written: the pages that could be drawn
    };
    const Case cases[] = {
        {{"--chain", "PT2,I", "PT2.Kp=-4", "--margins"}, 0, negativeGain, "", {}},
        {{"--chain", "PT2,I", "PT2.Kp=-4", "--margins", "--bode", "b.png", "--step", "s.png"}, 1,
         negativeGain, "Fehler bei Fließkommaoperation", {"s.png"}},
        {{"--chain", "DT1", "DT1.T1=0", "--margins", "--nyquist", "n.svg"}, 1, differentiator,
         "Fließkommadivision durch Null", {}},
        // the phase page needs no Ortskurve
        {{"--chain", "DT1", "DT1.T1=0", "--margins", "--phase", "p.svg"}, 0, differentiator, "",
         {"p.svg"}},
        {{"--chain", "DT1", "DT1.T1=0", "--margins"}, 0, differentiator, "", {}},
        // a text that does not store has no margins
        {{"--chain", "DT1", "DT1.T1=0", "PT1.T1=x", "--margins", "--bode", "b.png"}, 1, "",
         "'x' ist kein gültiger Fließkommawert", {}},
        {{"--chain", "PT2,I", "PT2.Kp=-4", "T.T=1E40", "--margins"}, 1, "",
         "Überlauf bei Fließkommaoperation", {}},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const ProgramRun run = RunExporter(c.Arguments, folder.path());
        const std::string arguments = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(run.Status, c.Status) << arguments << "\n" << run.Err;
        EXPECT_EQ(run.Out, c.Out) << arguments;
        if (*c.Err)
            EXPECT_NE(run.Err.find(c.Err), std::string::npos) << arguments << "\n" << run.Err;
        else
            EXPECT_EQ(run.Err, "") << arguments;
        EXPECT_EQ(EntriesOf(folder.path()), c.Files) << arguments;
    }
}

TEST(ExporterProgram, CsvOnStandardOutputAndHelpInGerman) {
    QTemporaryDir folder;
    const ProgramRun csv = RunExporter({"--csv-nyquist", "-"}, folder.path());
    EXPECT_EQ(csv.Status, 0);
    EXPECT_EQ(std::count(csv.Out.begin(), csv.Out.end(), '\n'), 952);
    EXPECT_TRUE(csv.Out.starts_with("omega,magnitude,phase,re,im,x,y\n0.020000000000010232,"));

    const ProgramRun help = RunExporter({"--help"}, folder.path());
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.starts_with("Aufruf: frequenzgang-export"));
    for (const char* example : {"--bode bode.png", "--nyquist ortskurve.svg", "--csv-bode bode.csv",
                                "--csv-nyquist - ", "--margins", "--batch ketten.csv",
                                "--phase phasengang.png", "--step sprung.svg", "--csv-step - ",
                                "--step-size 300x200", "--csv-phase phasengang.csv"})
        EXPECT_NE(help.Out.find(example), std::string::npos) << example;
    EXPECT_TRUE(EntriesOf(folder.path()).isEmpty());
}

TEST(ExporterBatch, FailingRowsNameTheirLineAndTheOthersAreWritten) {
    QTemporaryDir folder;
    WriteText(folder.filePath("rows.csv"),
              "chain;PT1.T1;P.P;bode;csv-nyquist;nyquist-size\n"
              "PT1,DT1;;;a.png;a.csv;\n"
              "\"PT1,P\";;-2;b.png;;\n"   // line 3: the Bode diagram fails
              "PT1;1,5;;c.png;;\n"         // line 4: rejected under '.'
              "PT4;;;d.png;;\n"            // line 5: unknown element
              "I;;;e.png;a.csv;\n"         // line 6: a.csv named in line 2
              "I;;;../f.png;;\n"           // line 7: not a bare name
              ";;;;;\n"                     // a line of separators: skipped
              "D;;;;g.csv;90x80\n");
    const ProgramRun run = RunExporter({"--batch", folder.filePath("rows.csv"), "--separator", "."},
                                QDir::rootPath());
    EXPECT_EQ(run.Status, 1);
    for (const char* failure : {"Zeile 3: Fehler bei Fließkommaoperation",
                                "Zeile 4: '1,5' ist kein gültiger Fließkommawert",
                                "Zeile 5: Unbekanntes Glied 'PT4'",
                                "Zeile 6: 'a.csv' ist schon in Zeile 2 als Ausgabe genannt",
                                "Zeile 7: '../f.png' ist kein bloßer Dateiname",
                                "5 von 7 Zeilen fehlgeschlagen"})
        EXPECT_NE(run.Err.find(failure), std::string::npos) << failure << "\n" << run.Err;
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"a.csv", "a.png", "g.csv", "rows.csv"}));
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).absoluteFilePath("../f.png")));
}

// A batch that is no file of a folder (a pipe on standard input, as
// /dev/stdin; here /proc/self/fd/0, its target, whose folder takes no
// files) writes its outputs into the working folder.
TEST(ExporterBatch, BatchFromStandardInputWritesIntoTheWorkingFolder) {
    QTemporaryDir folder;
    const ProgramRun run =
        RunExporter({"--batch", "/proc/self/fd/0"}, folder.path(),
                    {}, "chain,csv-nyquist,bode\nPT1,a.csv,a.png\nI,b.csv,\n");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"a.csv", "a.png", "b.csv"}));
}

TEST(ExporterBatch, RootLocusColumns) {
    QTemporaryDir folder;
    WriteText(folder.filePath("rows.csv"), "chain,wok,csv-wok,wok-size\nI,a.svg,a.csv,200x150\n"
                                           "\"PT2,I\",b.png,,120x90\n");
    const ProgramRun run = RunExporter({"--batch", "rows.csv"}, folder.path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"a.csv", "a.svg", "b.png", "rows.csv"}));
    EXPECT_EQ(QImage(folder.filePath("b.png")).size(), QSize(120, 90));
    EXPECT_TRUE(ReadBytes(folder.filePath("a.csv")).startsWith("branch,V,re,im\n1,0,0,0\n"));
}

TEST(ExporterBatch, UnknownColumnIsAUsageError) {
    QTemporaryDir folder;
    WriteText(folder.filePath("rows.csv"), "chain,colour\nPT1,red\n");
    const ProgramRun run = RunExporter({"--batch", "rows.csv"}, folder.path());
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("unbekannte Spalte 'colour'"), std::string::npos) << run.Err;
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"rows.csv"}));
}

// A batch of random chains, sizes and texts, PNG and CSV.
QByteArray RandomBatch(int rows, quint32 seed) {
    QRandomGenerator random(seed);
    const char* kinds[] = {"P", "T", "PT1", "PT2", "I", "D", "DT1"};
    QByteArray text = "chain,P.P,PT1.T1,DT1.KD,bode,nyquist,csv-bode,csv-nyquist,nyquist-size\n";
    for (int row = 0; row < rows; ++row) {
        QByteArrayList chain;
        for (const char* kind : kinds)
            if (random.bounded(2))
                chain << kind;
        text += "\"" + chain.join(',') + "\",";
        text += QByteArray::number(random.bounded(21.0) - 1.0, 'g', 6) + ",";
        text += QByteArray::number(random.bounded(1.0) + 0.001, 'g', 6) + ",";
        text += (random.bounded(4) == 0 ? "0" : "5E-2");
        const QByteArray name = "r" + QByteArray::number(row);
        text += "," + name + ".png," + name + "n.png," + name + ".csv," + name + "n.csv,";
        text += QByteArray::number(100 + random.bounded(400)) + "x" +
                QByteArray::number(100 + random.bounded(400)) + "\n";
    }
    return text;
}

TEST(ExporterBatch, OneAndTwoWorkersWriteTheSameBytes) {
    QTemporaryDir one, two;
    const QByteArray batch = RandomBatch(40, 7);
    WriteText(one.filePath("rows.csv"), batch);
    WriteText(two.filePath("rows.csv"), batch);
    const ProgramRun serial = RunExporter({"--batch", "rows.csv", "--jobs", "1"}, one.path());
    const ProgramRun parallel = RunExporter({"--batch", "rows.csv", "--jobs", "2"}, two.path());
    EXPECT_EQ(serial.Status, parallel.Status);
    ASSERT_EQ(EntriesOf(one.path()), EntriesOf(two.path()));
    ASSERT_GT(EntriesOf(one.path()).size(), 40);  // some rows fail on a negative gain
    for (const QString& name : EntriesOf(one.path()))
        EXPECT_EQ(ReadBytes(one.filePath(name)), ReadBytes(two.filePath(name))) << name.toStdString();
}

TEST(ExporterBatch, InterruptedBatchLeavesOnlyWholeFiles) {
    QTemporaryDir folder;
    QByteArray batch = "chain,csv-bode,csv-nyquist\n";
    for (int row = 0; row < 20000; ++row)
        batch += "\"PT1,DT1,I\",b" + QByteArray::number(row) + ".csv,n" + QByteArray::number(row) +
                 ".csv\n";
    WriteText(folder.filePath("rows.csv"), batch);

    QProcess process;
    process.setProgram(QStringLiteral(FG_EXPORT_PROGRAM));
    process.setArguments({"--batch", "rows.csv", "--jobs", "2"});
    process.setWorkingDirectory(folder.path());
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    // until some rows are done, and the workers are in the middle of others
    for (int wait = 0; wait < 600 && EntriesOf(folder.path()).size() < 50; ++wait)
        QThread::msleep(20);
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_NE(process.readAllStandardError().indexOf("abgebrochen"), -1);

    const QStringList entries = EntriesOf(folder.path());
    EXPECT_GT(entries.size(), 1);
    EXPECT_LT(entries.size(), 40001);
    for (const QString& name : entries) {
        ASSERT_FALSE(name.startsWith('.')) << "temporary left: " << name.toStdString();
        if (name == "rows.csv")
            continue;
        const QByteArray text = ReadBytes(folder.filePath(name));
        EXPECT_EQ(text.count('\n'), name.startsWith('b') ? 3702 : 952) << name.toStdString();
    }
}

// The environment of a run under the German locale, where the C library
// writes a decimal comma once Qt has set it from the environment.
QStringList GermanEnvironment() {
    return {"LOCPATH=" + fg::testing::GermanLocaleFolder(),
            QString("LC_ALL=") + fg::testing::kGermanLocale,
            QString("LANG=") + fg::testing::kGermanLocale};
}

#define SKIP_WITHOUT_GERMAN_LOCALE()                                  \
    if (fg::testing::GermanLocaleFolder().isEmpty())                  \
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here"

TEST(ExporterLocale, FilesAndMarginsWriteAPointUnderAGermanLocale) {
    SKIP_WITHOUT_GERMAN_LOCALE();
    QTemporaryDir folder;
    // the magnitudes of 1E-25 take the library's path for extended values
    const ProgramRun csv = RunExporter(
        {"--chain", "I", "I.Ki=1E-25", "--csv-bode", "b.csv", "--csv-nyquist", "n.csv", "--bode",
         "b.png", "--csv-phase", "p.csv", "--csv-step", "s.csv"},
        folder.path(), {GermanEnvironment(), {}});
    ASSERT_EQ(csv.Status, 0) << csv.Err;
    for (const auto& [name, commas] : {std::pair{"b.csv", 5}, std::pair{"n.csv", 6},
                                       std::pair{"p.csv", 3}, std::pair{"s.csv", 6}}) {
        const QList<QByteArray> lines = ReadBytes(folder.filePath(name)).trimmed().split('\n');
        ASSERT_GT(lines.size(), 300) << name;
        for (const QByteArray& line : lines)
            ASSERT_EQ(line.count(','), commas) << name << ": " << line.toStdString();
    }
    EXPECT_TRUE(ReadBytes(folder.filePath("b.csv")).contains(",1.00000000000006329019e-25,"));
    // h(t) = 1E-25·t; the closed loop's time constant of 1E25 s takes the
    // page to 5E25 s, where it has risen to 1 − e^−5
    EXPECT_TRUE(ReadBytes(folder.filePath("s.csv"))
                    .trimmed()
                    .endsWith("\n5e+25,5.00000000000031645086,426,28,,0.993262053000916665137,"));

    const ProgramRun margins =
        RunExporter({"--chain", "PT2,I", "--margins", "--bode", "m.png"}, folder.path(),
                    {GermanEnvironment(), {}});
    EXPECT_EQ(margins.Status, 0) << margins.Err;
    EXPECT_EQ(margins.Out, "Durchtrittsfrequenz:   3.5519 rad/s\n"
                           "Phasenreserve:         50.89°\n"
                           "Phasenschnittfrequenz: 10.0000 rad/s\n"
                           "Amplitudenreserve:     13.98 dB\n");
}

// The closed loop's report is for programs to read: under a German locale
// the same bytes as under C, every number with a point.
TEST(ExporterLocale, StabilityReportIsTheSameUnderAGermanLocale) {
    SKIP_WITHOUT_GERMAN_LOCALE();
    QTemporaryDir folder;
    const QStringList arguments = {"--chain", "PT2,I,PT1", "--stability"};
    const ProgramRun c = RunExporter(arguments, folder.path(), {{"LC_ALL=C"}, {}});
    ASSERT_EQ(c.Status, 0) << c.Err;
    const ProgramRun german = RunExporter(arguments, folder.path(), {GermanEnvironment(), {}});
    ASSERT_EQ(german.Status, 0) << german.Err;
    EXPECT_EQ(german.Out, c.Out);
    // a critical gain and complex poles, all with decimals
    EXPECT_NE(german.Out.find("\nV_krit = 1.83673469387"), std::string::npos) << german.Out;
    EXPECT_NE(german.Out.find("\nPol bei V = 1: -1.10758445746"), std::string::npos) << german.Out;
    EXPECT_EQ(german.Out.find(','), std::string::npos) << german.Out;
    EXPECT_EQ(std::count(german.Out.begin(), german.Out.end(), '.'), 8) << german.Out;
}

// The phase and step pages label their numbers with the separator the
// texts are read with, as the window does, never with the locale's.
TEST(ExporterLocale, PageLabelsTakeTheSeparatorOfTheTexts) {
    SKIP_WITHOUT_GERMAN_LOCALE();
    QTemporaryDir folder;
    const QStringList pages = {"--chain", "PT2,I", "--phase", "p.svg", "--step", "s.svg"};
    ASSERT_EQ(RunExporter(pages, folder.path()).Status, 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir("de"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("comma"));
    const ProgramRun german = RunExporter(pages, folder.filePath("de"), {GermanEnvironment(), {}});
    ASSERT_EQ(german.Status, 0) << german.Err;
    const ProgramRun comma =
        RunExporter(QStringList{"--separator", ","} + pages, folder.filePath("comma"));
    ASSERT_EQ(comma.Status, 0) << comma.Err;
    for (const char* page : {"p.svg", "s.svg"}) {
        const QByteArray point = ReadBytes(folder.filePath(page));
        EXPECT_EQ(ReadBytes(folder.filePath(QString("de/") + page)), point) << page;
        EXPECT_NE(ReadBytes(folder.filePath(QString("comma/") + page)), point) << page;
    }
    // the margins' texts on the phase page and the step page's time labels
    EXPECT_TRUE(ReadBytes(folder.filePath("p.svg")).contains(">Durchtrittsfrequenz: 3.5519 rad/s<"));
    EXPECT_TRUE(ReadBytes(folder.filePath("comma/p.svg")).contains(">Durchtrittsfrequenz: 3,5519 rad/s<"));
    EXPECT_TRUE(ReadBytes(folder.filePath("s.svg")).contains(">0.5<"));
    EXPECT_TRUE(ReadBytes(folder.filePath("comma/s.svg")).contains(">0,5<"));
    EXPECT_TRUE(ReadBytes(folder.filePath("comma/s.svg")).contains(">Anregelzeit: 0,5189 s<"));
}

TEST(ExporterLocale, InputTextsTakeThePointUnlessTheCommaIsAskedFor) {
    SKIP_WITHOUT_GERMAN_LOCALE();
    QTemporaryDir folder;
    const ProgramRun point = RunExporter(
        {"--chain", "PT2,I", "PT2.T11=0.5", "--bode", "b.png"}, folder.path(), {GermanEnvironment(), {}});
    EXPECT_EQ(point.Status, 0) << point.Err;
    const ProgramRun comma = RunExporter({"PT1.T1=0,5", "--bode", "c.png"}, folder.path(),
                                         {GermanEnvironment(), {}});
    EXPECT_EQ(comma.Status, 1);
    EXPECT_NE(comma.Err.find("'0,5' ist kein gültiger Fließkommawert"), std::string::npos)
        << comma.Err;
    const ProgramRun asked = RunExporter({"--separator", ",", "PT1.T1=0,5", "--bode", "c.png"},
                                         folder.path(), {GermanEnvironment(), {}});
    EXPECT_EQ(asked.Status, 0) << asked.Err;
}

TEST(ExporterBatch, SemicolonHeaderReadsNumbersWithAComma) {
    QTemporaryDir folder;
    WriteText(folder.filePath("semi.csv"), "chain;PT1.T1;csv-bode\nPT1;0,5;a.csv\nPT1;0.5;b.csv\n");
    const ProgramRun run = RunExporter({"--batch", "semi.csv"}, folder.path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("Zeile 3: '0.5' ist kein gültiger Fließkommawert"), std::string::npos)
        << run.Err;
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"a.csv", "semi.csv"}));
    WriteText(folder.filePath("comma.csv"), "chain,PT1.T1,csv-bode\nPT1,0.5,c.csv\n");
    EXPECT_EQ(RunExporter({"--batch", "comma.csv"}, folder.path()).Status, 0);
}

TEST(ExporterBatch, OpenQuoteFailsItsRowAlone) {
    QTemporaryDir folder;
    WriteText(folder.filePath("rows.csv"),
              "chain,csv-bode\n"
              "PT1,a.csv\n"
              "\"PT1,b.csv\n"  // line 3: the quote never closes
              "I,c.csv\n"
              "D,\"d.csv\"\n");
    const ProgramRun run = RunExporter({"--batch", "rows.csv"}, folder.path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("Zeile 3: Anführungszeichen nicht geschlossen"), std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("1 von 4 Zeilen fehlgeschlagen"), std::string::npos) << run.Err;
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"a.csv", "c.csv", "d.csv", "rows.csv"}));
}

TEST(ExporterBatch, EmptyChainCellTicksNone) {
    QTemporaryDir folder;
    // no element: the Bode curve is the constant 1, log 0; PT1 would fall
    WriteText(folder.filePath("rows.csv"), "chain,csv-bode\n,a.csv\n\"\",b.csv\n-,c.csv\nPT1,d.csv\n");
    const ProgramRun run = RunExporter({"--batch", "rows.csv", "--chain", "PT1"}, folder.path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    const QByteArray none = ReadBytes(folder.filePath("a.csv"));
    EXPECT_TRUE(none.split('\n').at(1000).startsWith("1000,1,0,")) << none.split('\n').at(1000).toStdString();
    EXPECT_EQ(ReadBytes(folder.filePath("b.csv")), none);
    EXPECT_EQ(ReadBytes(folder.filePath("c.csv")), none);
    EXPECT_NE(ReadBytes(folder.filePath("d.csv")), none);
}

TEST(ExporterBatch, FolderAsBatchFileSaysSo) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("stapel"));
    const ProgramRun run = RunExporter({"--batch", "stapel"}, folder.path());
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("'stapel' ist ein Ordner"), std::string::npos) << run.Err;
    const ProgramRun missing = RunExporter({"--batch", "fehlt.csv"}, folder.path());
    EXPECT_EQ(missing.Status, 2);
    EXPECT_NE(missing.Err.find("'fehlt.csv' kann nicht gelesen werden: nicht vorhanden"),
              std::string::npos) << missing.Err;
}

// Stand-ins in the test's own folder, never the machine's /dev/null and
// /dev/stdout: a program that replaced them would break the machine.
TEST(ExporterFiles, DevicesAndFifosAreWrittenIntoNotReplaced) {
    QTemporaryDir folder;
    QStringList expected = {"b.png", "fifo", "stdout"};
    struct stat status {};
    const QByteArray null = folder.filePath("null").toLocal8Bit();
    if (mknod(null.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {  // as root only
        expected << "null";
        const ProgramRun run = RunExporter({"--csv-bode", "null", "--bode", "b.png"}, folder.path());
        EXPECT_EQ(run.Status, 0) << run.Err;
        ASSERT_EQ(stat(null.constData(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
    } else {
        ASSERT_EQ(RunExporter({"--bode", "b.png"}, folder.path()).Status, 0);
    }

    // as /dev/stdout: a link to the process's standard output, a pipe here
    ASSERT_TRUE(QFile::link("/proc/self/fd/1", folder.filePath("stdout")));
    const ProgramRun out = RunExporter({"--csv-nyquist", "stdout"}, folder.path());
    EXPECT_EQ(out.Status, 0) << out.Err;
    EXPECT_EQ(std::count(out.Out.begin(), out.Out.end(), '\n'), 952);
    EXPECT_TRUE(QFileInfo(folder.filePath("stdout")).isSymLink());

    const QString fifo = folder.filePath("fifo");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Opened for reading and writing, the FIFO never blocks the test: the
    // reader drains it while the program runs, and stops after it ended,
    // whether or not the program wrote into the FIFO.
    const int fd = open(fifo.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    QByteArray received;
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        char buffer[65536];
        for (;;) {
            const bool last = ended;
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0)
                received.append(buffer, int(got));
            else if (last)
                return;
            else
                QThread::msleep(5);
        }
    });
    const ProgramRun piped = RunExporter({"--csv-nyquist", "fifo"}, folder.path());
    ended = true;
    reader.join();
    close(fd);
    EXPECT_EQ(piped.Status, 0) << piped.Err;
    EXPECT_EQ(received.count('\n'), 952);
    ASSERT_EQ(stat(fifo.toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    expected.sort();
    EXPECT_EQ(EntriesOf(folder.path()), expected);
}

TEST(ExporterFiles, ReplacedFileKeepsItsModeAndLinksAreFollowed) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    WriteText(folder.filePath("private.csv"), "old\n");
    ASSERT_TRUE(QFile::setPermissions(folder.filePath("private.csv"),
                                      QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(dir.mkdir("real"));
    ASSERT_TRUE(QFile::link("real/n.csv", folder.filePath("link.csv")));  // leads nowhere yet
    ASSERT_TRUE(QFile::link("real", folder.filePath("folder.csv")));
    const ProgramRun run =
        RunExporter({"--csv-bode", "private.csv", "--csv-nyquist", "link.csv"}, folder.path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    struct stat status {};
    ASSERT_EQ(stat(folder.filePath("private.csv").toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadBytes(folder.filePath("private.csv")).count('\n'), 3702);
    EXPECT_TRUE(QFileInfo(folder.filePath("link.csv")).isSymLink());
    EXPECT_EQ(ReadBytes(folder.filePath("real/n.csv")).count('\n'), 952);

    // written again through the link, which now leads to a file
    const ProgramRun again = RunExporter({"--csv-bode", "link.csv"}, folder.path());
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(ReadBytes(folder.filePath("real/n.csv")).count('\n'), 3702);
    EXPECT_TRUE(QFileInfo(folder.filePath("link.csv")).isSymLink());

    // the link and its file are one output; a link to a folder is refused
    const ProgramRun twice =
        RunExporter({"--csv-bode", "link.csv", "--csv-nyquist", "real/n.csv"}, folder.path());
    EXPECT_EQ(twice.Status, 2);
    const ProgramRun toFolder = RunExporter({"--csv-bode", "folder.csv"}, folder.path());
    EXPECT_EQ(toFolder.Status, 3);
    EXPECT_NE(toFolder.Err.find("'folder.csv' kann nicht geschrieben werden: ist ein Verweis auf "
                                "einen Ordner"),
              std::string::npos) << toFolder.Err;
}

TEST(ExporterFiles, NoFileIsReplacedWhenAnotherCannotBeWritten) {
    QTemporaryDir folder;
    WriteText(folder.filePath("old.png"), "OLD");
    WriteText(folder.filePath("old.csv"), "OLD");
    ASSERT_TRUE(QDir(folder.path()).mkdir("locked"));
    ASSERT_TRUE(QFile::link("loop2", folder.filePath("loop1")));
    ASSERT_TRUE(QFile::link("loop1", folder.filePath("loop2")));
    const QString longName = QString(300, 'n') + ".png";
    struct Case {
        QStringList Arguments;
        const char* Reason;
    };
    const Case cases[] = {
        {{"--bode", "old.png", "--nyquist", longName}, "Name zu lang"},
        {{"--bode", "old.png", "--csv-nyquist", "old.png/x.csv"}, "ein Teil des Pfads ist kein Ordner"},
        {{"--csv-bode", "old.csv", "--csv-nyquist", "loop1"}, "zu viele Verweise in Folge"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunExporter(c.Arguments, folder.path());
        EXPECT_EQ(run.Status, 3) << run.Err;
        EXPECT_NE(run.Err.find(c.Reason), std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find(QString(61, 'n').toStdString()), std::string::npos) << run.Err;
    }
    EXPECT_EQ(ReadBytes(folder.filePath("old.png")), "OLD");
    EXPECT_EQ(ReadBytes(folder.filePath("old.csv")), "OLD");
    EXPECT_EQ(EntriesOf(folder.path()),
              QStringList({"locked", "loop1", "loop2", "old.csv", "old.png"}));
}

// Run in the child: the program as user and group 65534, who owns nothing
// of the tests'.
void AsNobody() {
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
        _exit(125);
}

// Whether the program can run as that user from where it was built (the
// tests run as root to try it).
bool CanRunAsNobody(const QString& folder) {
    return geteuid() == 0 && RunExporter({"--help"}, folder, {{}, AsNobody}).Status == 0;
}

TEST(ExporterFiles, StickyFolderOfOthersIsCheckedBeforeTheFirstRename) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    const QString exporter = QStringLiteral(FG_EXPORT_PROGRAM);
    if (access(exporter.toLocal8Bit().constData(), X_OK) != 0)
        GTEST_SKIP();
    QTemporaryDir folder;
    // a folder like /tmp: everyone may create files, only their owners replace them
    ASSERT_EQ(chmod(folder.path().toLocal8Bit().constData(), 01777), 0);
    WriteText(folder.filePath("roots.csv"), "OLD");
    if (!CanRunAsNobody(folder.path()))
        GTEST_SKIP() << "the program cannot run as user 65534 from its build folder";
    const ProgramRun run = RunExporter({"--csv-bode", "mine.csv", "--csv-nyquist", "roots.csv"},
                                       folder.path(), {{}, AsNobody});
    EXPECT_EQ(run.Status, 3) << run.Err;
    EXPECT_NE(run.Err.find("'roots.csv' kann nicht geschrieben werden: keine Berechtigung"),
              std::string::npos) << run.Err;
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"roots.csv"}));
    EXPECT_EQ(ReadBytes(folder.filePath("roots.csv")), "OLD");
}

// Standard output is one of the outputs: when it cannot be written, no
// file is replaced. The full device is a stand-in in the test's own folder.
TEST(ExporterFiles, StandardOutputFailingLeavesEveryFileAsItWas) {
    QTemporaryDir folder;
    const QByteArray full = folder.filePath("full").toLocal8Bit();
    const bool haveFull = mknod(full.constData(), S_IFCHR | 0666, makedev(1, 7)) == 0;  // root
    struct Sink {
        const char* Name;
        std::function<void()> Child;
        const char* Reason;
    };
    std::vector<Sink> sinks = {
        {"closed", [] { close(STDOUT_FILENO); }, "die Ausgabe ist nicht geöffnet"}};
    if (haveFull)
        sinks.push_back({"full device",
                         [full] {
                             const int fd = open(full.constData(), O_WRONLY);
                             if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
                                 _exit(125);
                         },
                         "kein Platz mehr"});
    const QStringList before = EntriesOf(folder.path()) + QStringList{"p.png"};
    for (const Sink& sink : sinks)
        for (const QStringList& toStandardOutput :
             {QStringList{"--csv-phase", "-"}, QStringList{"--csv-bode", "-"},
              QStringList{"--csv-nyquist", "-"}, QStringList{"--csv-step", "-"},
              QStringList{"--margins"}}) {
            WriteText(folder.filePath("p.png"), "OLD");
            const ProgramRun run = RunExporter(toStandardOutput + QStringList{"--phase", "p.png"},
                                               folder.path(), {{}, sink.Child});
            const std::string what = std::string(sink.Name) + " " +
                                     toStandardOutput.join(' ').toStdString();
            EXPECT_EQ(run.Status, 3) << what << ": " << run.Err;
            EXPECT_NE(run.Err.find(std::string("Die Standardausgabe kann nicht geschrieben "
                                               "werden: ") + sink.Reason),
                      std::string::npos) << what << ": " << run.Err;
            EXPECT_EQ(ReadBytes(folder.filePath("p.png")), "OLD") << what;
            EXPECT_EQ(EntriesOf(folder.path()), before) << what;
        }
    if (!haveFull)
        GTEST_SKIP() << "the full device needs root for mknod; only the closed output was tried";
}

// Sets or clears an inode flag, as chattr +i or +a does; false where the
// file system keeps none or the test may not set it.
bool SetInodeFlag(const QString& path, int flag, bool on) {
    const int fd = open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | flag : flags & ~flag;
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

// Clears the flag again when the test ends, however it ends, so that the
// folder can be removed.
struct InodeFlagSet {
    QString Path;
    int Flag;
    ~InodeFlagSet() { SetInodeFlag(Path, Flag, false); }
};

ino_t InodeOf(const QString& path) {
    struct stat status {};
    return stat(path.toLocal8Bit().constData(), &status) == 0 ? status.st_ino : 0;
}

// A folder with an old file under two names (the hard link shows that the
// very file comes back, not a copy) and blocked.png, whose rename will fail
// after old.png and new.png were renamed.
class RenameFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        WriteText(Path("old.png"), "OLD");
        ASSERT_EQ(link(Path("old.png").toLocal8Bit().constData(),
                       Path("old-link.png").toLocal8Bit().constData()),
                  0);
        WriteText(Path("blocked.png"), "BLOCKED");
    }

    QString Path(const char* name) const { return m_folder.filePath(name); }
    QString FolderPath() const { return m_folder.path(); }

    ProgramRun Run(const RunSetting& setting = {}) const {
        return RunExporter({"--bode", "old.png", "--nyquist", "new.png", "--phase", "blocked.png"},
                           m_folder.path(), setting);
    }

    void ExpectNothingChanged(const ProgramRun& run, const char* reason) const {
        EXPECT_EQ(run.Status, 3) << run.Err;
        EXPECT_NE(run.Err.find(std::string("'blocked.png' kann nicht geschrieben werden: ") +
                               reason),
                  std::string::npos) << run.Err;
        EXPECT_EQ(ReadBytes(Path("old.png")), "OLD");
        EXPECT_EQ(InodeOf(Path("old.png")), InodeOf(Path("old-link.png")));
        EXPECT_EQ(ReadBytes(Path("blocked.png")), "BLOCKED");
        // new.png gone again, and no temporary left
        EXPECT_EQ(EntriesOf(m_folder.path()),
                  QStringList({"blocked.png", "old-link.png", "old.png"}));
    }

private:
    QTemporaryDir m_folder;
};

// Run in the child: renameat2 with RENAME_EXCHANGE fails with EINVAL, as on
// a file system that exchanges no names.
void WithoutExchange() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
        // the flags' low half, on a little-endian machine
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{sizeof filter / sizeof filter[0], filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(125);
}

TEST_F(RenameFailure, ImmutableTargetPutsBackTheFilesReplacedBefore) {
    if (!SetInodeFlag(Path("blocked.png"), FS_IMMUTABLE_FL, true))
        GTEST_SKIP() << "the file system or the user cannot make a file immutable (chattr +i)";
    const InodeFlagSet immutable{Path("blocked.png"), FS_IMMUTABLE_FL};
    ExpectNothingChanged(Run(), "keine Berechtigung");
}

TEST_F(RenameFailure, FileMountedOverPutsBackTheFilesReplacedBefore) {
    QTemporaryDir elsewhere;
    const QByteArray source = elsewhere.filePath("source").toLocal8Bit();
    const QByteArray target = Path("blocked.png").toLocal8Bit();
    WriteText(elsewhere.filePath("source"), "MOUNTED");
    // mounted in the program's own mount namespace, gone with it
    const auto mountOver = [source, target] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
            _exit(125);
    };
    const ProgramRun run = Run({{}, mountOver});
    if (run.Status == 125)
        GTEST_SKIP() << "no mount namespace of its own for the program here (needs root)";
    ExpectNothingChanged(run, "Datei oder Gerät belegt");
}

TEST(ExporterFiles, AppendOnlyFolderIsRefusedBeforeAnythingIsWritten) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    WriteText(folder.filePath("sub/a.png"), "OLD");
    WriteText(folder.filePath("b.png"), "OLD");
    if (!SetInodeFlag(folder.filePath("sub"), FS_APPEND_FL, true))
        GTEST_SKIP() << "the file system or the user cannot make a folder append-only (chattr +a)";
    const InodeFlagSet appendOnly{folder.filePath("sub"), FS_APPEND_FL};
    const ProgramRun run = RunExporter({"--bode", "b.png", "--nyquist", "sub/a.png"}, folder.path());
    EXPECT_EQ(run.Status, 3) << run.Err;
    EXPECT_NE(run.Err.find("'sub/a.png' kann nicht geschrieben werden: der Ordner erlaubt nur das "
                           "Hinzufügen von Dateien"),
              std::string::npos) << run.Err;
    EXPECT_EQ(ReadBytes(folder.filePath("b.png")), "OLD");
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"b.png", "sub"}));
    EXPECT_EQ(EntriesOf(folder.filePath("sub")), QStringList({"a.png"}));
}

TEST(ExporterFiles, OneFileThroughAHardLinkIsOneOutput) {
    QTemporaryDir folder;
    WriteText(folder.filePath("a.png"), "OLD");
    ASSERT_EQ(link(folder.filePath("a.png").toLocal8Bit().constData(),
                   folder.filePath("h.png").toLocal8Bit().constData()),
              0);
    const ProgramRun run = RunExporter({"--bode", "a.png", "--nyquist", "h.png"}, folder.path());
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("'h.png' ist für zwei Ausgaben angegeben"), std::string::npos) << run.Err;
    EXPECT_EQ(InodeOf(folder.filePath("a.png")), InodeOf(folder.filePath("h.png")));
    EXPECT_EQ(ReadBytes(folder.filePath("h.png")), "OLD");
}

// The new file is the writer's: set-user-ID and set-group-ID of the old
// one would hand its owner's rights to whatever the writer put there.
TEST(ExporterFiles, ReplacedFileDropsItsSetIdBits) {
    QTemporaryDir folder;
    const QByteArray file = folder.filePath("b.csv").toLocal8Bit();
    for (const mode_t mode : {04755u, 02750u, 06711u}) {
        WriteText(folder.filePath("b.csv"), "OLD");
        ASSERT_EQ(chmod(file.constData(), mode), 0);
        const ProgramRun run = RunExporter({"--csv-bode", "b.csv"}, folder.path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        struct stat status {};
        ASSERT_EQ(stat(file.constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode & 0777) << std::oct << mode;
    }
}

TEST(ExporterMessages, GermanReasonsAndShortQuotes) {
    QTemporaryDir folder;
    // standard output closed
    const ProgramRun closed =
        RunExporter({"--margins"}, folder.path(), {{}, [] { close(STDOUT_FILENO); }});
    EXPECT_EQ(closed.Status, 3);
    EXPECT_NE(closed.Err.find("Die Standardausgabe kann nicht geschrieben werden: die Ausgabe ist "
                              "nicht geöffnet"),
              std::string::npos) << closed.Err;

    // a text of 100,000 characters is quoted in a line of readable length
    const ProgramRun huge = RunExporter({"P.P=" + QString(100000, '7') + "x", "--margins"},
                                        folder.path());
    EXPECT_EQ(huge.Status, 1);
    EXPECT_LT(huge.Err.size(), 200u) << huge.Err.substr(0, 300);
    EXPECT_NE(huge.Err.find("…' ist kein gültiger Fließkommawert"), std::string::npos) << huge.Err;
    const ProgramRun field = RunExporter({QString(100000, 'F') + "=1", "--margins"}, folder.path());
    EXPECT_EQ(field.Status, 2);
    EXPECT_LT(field.Err.size(), 400u);
}

TEST(ExporterPlatform, HeadlessWhateverTheEnvironmentNames) {
    QTemporaryDir folder;
    for (const char* platform : {"xcb", "wayland", "nonsense"}) {
        const ProgramRun run =
            RunExporter({"--bode", "b.png"}, folder.path(),
                        {{QString("QT_QPA_PLATFORM=") + platform, "DISPLAY=", "WAYLAND_DISPLAY="}, {}});
        EXPECT_EQ(run.Status, 0) << platform << ": " << run.Err;
        EXPECT_EQ(run.Err, "") << platform;
        EXPECT_EQ(EntriesOf(folder.path()), QStringList({"b.png"}));
    }
}

// The exporter paints its files on plain pixels with the carried glyphs and
// loads no Qt, whose libraries and platform set-up took most of its start.
TEST(ExporterPlatform, LoadsNoQt) {
    QTemporaryDir folder;
    // the dynamic loader lists what the program loads, and stops
    const ProgramRun run =
        RunExporter({"--bode", "b.png"}, folder.path(), {{"LD_TRACE_LOADED_OBJECTS=1"}, {}});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("libc.so"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("libQt"), std::string::npos) << run.Out;
}

// Every separator the exporter accepts is among the carried glyphs, so its
// plain pixels are the desktop surfaces' byte for byte, headless whatever
// the environment names; a character they lack is no separator it takes.
TEST(ExporterPlatform, EveryAcceptedSeparatorDrawsAsOnTheDesktop) {
    for (const std::string separator : {".", ",", "\u066B"}) {
        SCOPED_TRACE(separator);
        EXPECT_TRUE(fg::IsCarriedText(separator));
        fg::ChainJob job;
        job.Phase = "p.png";
        job.Step = "s.svg";
        fg::ChainExporter desktop(fg::DesktopRasterFactory());
        const fg::ChainProducts expected = desktop.Render(job, separator);
        ASSERT_EQ(expected.Files.size(), 2u);

        QTemporaryDir folder;
        const ProgramRun run = RunExporter(
            {"--separator", QString::fromStdString(separator), "--phase", "p.png", "--step", "s.svg"},
            folder.path(), {{"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="}, {}});
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        for (const fg::OutputFile& file : expected.Files)
            EXPECT_TRUE(ReadBytes(folder.filePath(QString::fromStdString(file.Path))).toStdString() ==
                        file.Bytes)
                << file.Path;
    }
    EXPECT_FALSE(fg::IsCarriedText("\u3001"));
    QTemporaryDir folder;
    EXPECT_EQ(RunExporter({"--separator", "\u3001", "--phase", "p.png"}, folder.path()).Status, 2);
}

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ADDRESS_SANITIZER() GTEST_SKIP() << "the sanitizer reserves the address space"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER()
#endif

// Limits the child's address space, as ulimit -v does.
std::function<void()> AddressSpaceLimit(rlim_t bytes) {
    return [bytes] {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    };
}

// The width and height a PNG file's header gives.
std::pair<int, int> PngSize(const QByteArray& png) {
    if (png.size() < 24)
        return {0, 0};
    const auto at = [&png](int i) {
        return int(quint8(png[i])) << 24 | int(quint8(png[i + 1])) << 16 |
               int(quint8(png[i + 2])) << 8 | int(quint8(png[i + 3]));
    };
    return {at(16), at(20)};
}

TEST(ExporterMemory, ImageTooLargeForMemoryFailsAndWritesNothing) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    QTemporaryDir folder;
    const ProgramRun run = RunExporter({"--bode", "big.png", "--bode-size", "8000x8000"},
                                       folder.path(), {{}, AddressSpaceLimit(300ull << 20)});
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_NE(run.Err.find("Zu wenig Arbeitsspeicher"), std::string::npos) << run.Err;
    EXPECT_TRUE(EntriesOf(folder.path()).isEmpty());
}

TEST(ExporterMemory, BatchRunsNoMoreLargeRowsAtOnceThanFit) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    QTemporaryDir folder;
    WriteText(folder.filePath("big.csv"),
              "bode,bode-size\na.png,8000x8000\nb.png,8000x8000\nc.png,8000x8000\n");
    const ProgramRun run = RunExporter({"--batch", "big.csv", "--jobs", "3"}, folder.path(),
                                       {{}, AddressSpaceLimit(1000ull << 20)});
    EXPECT_EQ(run.Status, 0) << run.Err;
    for (const char* name : {"a.png", "b.png", "c.png"})
        EXPECT_EQ(PngSize(ReadBytes(folder.filePath(name))), std::make_pair(8000, 8000)) << name;
}

// As the man page promises, under ulimit -v: the root locus's images are
// counted too, so that seven rows of 8000x8000 run one at a time, as they
// fit, with two workers asked for and with the default.
TEST(ExporterMemory, LargeRootLocusRowsRunAsTheyFit) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    QByteArray rows = "chain,wok,wok-size\n";
    for (int row = 1; row <= 7; ++row)
        rows += "\"I,PT2\",w" + QByteArray::number(row) + ".png,8000x8000\n";
    for (const QStringList& jobs : {QStringList{"--jobs", "2"}, QStringList{}}) {
        QTemporaryDir folder;
        WriteText(folder.filePath("big.csv"), rows);
        const ProgramRun run = RunExporter(QStringList{"--batch", "big.csv"} + jobs, folder.path(),
                                           {{}, AddressSpaceLimit(700000ull << 10)});
        EXPECT_EQ(run.Status, 0) << jobs.join(' ').toStdString() << ": " << run.Err;
        for (int row = 1; row <= 7; ++row)
            EXPECT_EQ(PngSize(ReadBytes(folder.filePath(QString("w%1.png").arg(row)))),
                      std::make_pair(8000, 8000)) << row;
    }
}

// A limit the estimate does not see (ulimit -d, a control group): a row
// that runs out of memory beside another is run again alone, and succeeds.
TEST(ExporterMemory, RowOutOfMemoryBesideOthersRunsAgainAlone) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    QTemporaryDir folder;
    WriteText(folder.filePath("big.csv"), "bode,wok,bode-size,wok-size\n"
                                          "a.png,,8000x8000,\n"
                                          ",b.png,,8000x8000\n"
                                          "c.png,,8000x8000,\n");
    const auto dataLimit = [] {
        const rlimit limit{500000ull << 10, 500000ull << 10};
        setrlimit(RLIMIT_DATA, &limit);
    };
    const ProgramRun run =
        RunExporter({"--batch", "big.csv", "--jobs", "2"}, folder.path(), {{}, dataLimit});
    EXPECT_EQ(run.Status, 0) << run.Err;
    for (const char* name : {"a.png", "b.png", "c.png"})
        EXPECT_EQ(PngSize(ReadBytes(folder.filePath(name))), std::make_pair(8000, 8000)) << name;
}

// The columns of the further pages: their images and sizes, their CSV
// files, and the labels of a file with ';' written with a comma, as the
// command line writes them with --separator ,.
TEST(ExporterBatch, PhaseAndStepColumns) {
    QTemporaryDir folder;
    WriteText(folder.filePath("rows.csv"),
              "chain;PT2.T11;P.P;phase;step;csv-phase;csv-step;phase-size;step-size\n"
              "PT2,I;0,5;;a.png;a.svg;a.csv;as.csv;300x200;200x300\n"
              "P;;-2;b.png;;;;;\n"  // line 3: the Bode diagram fails, the phase page not
              "D;;;;c.png;;;;\n"
              "P;;;;;;d.csv;;\n"
              "P;;2x;e.png;;;;;\n");  // line 6: a rejected text
    const ProgramRun run = RunExporter({"--batch", "rows.csv"}, folder.path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("Zeile 6: '2x' ist kein gültiger Fließkommawert"), std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Err.find("Zeile 3"), std::string::npos) << run.Err;
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"a.csv", "a.png", "a.svg", "as.csv", "b.png",
                                                     "c.png", "d.csv", "rows.csv"}));
    EXPECT_EQ(PngSize(ReadBytes(folder.filePath("a.png"))), std::make_pair(300, 200));
    EXPECT_EQ(PngSize(ReadBytes(folder.filePath("c.png"))), std::make_pair(450, 441));
    EXPECT_EQ(ReadBytes(folder.filePath("a.csv")).count('\n'), 3702);
    EXPECT_TRUE(ReadBytes(folder.filePath("as.csv")).startsWith("t,h,x,y,impulse,h_closed,impulse_closed\n0,0,"));

    QTemporaryDir single;
    const ProgramRun alone =
        RunExporter({"--separator", ",", "--chain", "PT2,I", "PT2.T11=0,5", "--phase", "a.png",
                     "--phase-size", "300x200", "--step", "a.svg", "--step-size", "200x300",
                     "--csv-step", "as.csv"},
                    single.path());
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    for (const char* name : {"a.png", "a.svg", "as.csv"})
        EXPECT_EQ(ReadBytes(folder.filePath(name)), ReadBytes(single.filePath(name))) << name;
    EXPECT_TRUE(ReadBytes(single.filePath("a.svg")).contains(">Anregelzeit: 0,")) << "labels with a comma";
}

// A reader that goes away (a pipe into `true`, a FIFO whose reader closes)
// is a write error of that output: status 3, nothing changed, no temporary
// left, and the other rows of a batch go on.
TEST(ExporterFiles, ReaderThatGoesAwayIsAWriteError) {
    QTemporaryDir folder;
    WriteText(folder.filePath("OLD.png"), "OLD");
    WriteText(folder.filePath("OLD2.csv"), "OLD");
    const auto readerGone = [] {
        int ends[2];
        if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
            _exit(125);
    };
    const ProgramRun run = RunExporter({"--chain", "PT2,I", "I.Ki=3", "--stability", "--wok",
                                        "OLD.png", "--csv-wok", "OLD2.csv"},
                                       folder.path(), {{}, readerGone});
    EXPECT_FALSE(run.Signalled);
    EXPECT_EQ(run.Status, 3) << run.Err;
    EXPECT_NE(run.Err.find("Die Standardausgabe kann nicht geschrieben werden: der Empfänger hat "
                           "die Verbindung geschlossen"),
              std::string::npos) << run.Err;
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"OLD.png", "OLD2.csv"}));
    EXPECT_EQ(ReadBytes(folder.filePath("OLD.png")), "OLD");
    EXPECT_EQ(ReadBytes(folder.filePath("OLD2.csv")), "OLD");

    // a batch row into a FIFO whose reader opens it and closes it again
    QTemporaryDir batch;
    const QByteArray fifo = batch.filePath("fifo").toLocal8Bit();
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    WriteText(batch.filePath("rows.csv"), "chain,csv-bode\nPT1,a.csv\nI,b.csv\nPT1,fifo\n"
                                          "D,c.csv\nPT2,d.csv\n");
    std::thread reader([&fifo] {
        const int fd = open(fifo.constData(), O_RDONLY);
        if (fd >= 0)
            close(fd);
    });
    const ProgramRun rows = RunExporter({"--batch", "rows.csv", "--jobs", "2"}, batch.path());
    // a program that never opened the FIFO leaves the reader waiting
    const int release = open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    if (release >= 0)
        close(release);
    reader.join();
    EXPECT_FALSE(rows.Signalled);
    EXPECT_EQ(rows.Status, 1) << rows.Err;
    EXPECT_NE(rows.Err.find("Zeile 4: './fifo' kann nicht geschrieben werden: der Empfänger hat "
                            "die Verbindung geschlossen"),
              std::string::npos) << rows.Err;
    EXPECT_NE(rows.Err.find("1 von 5 Zeilen fehlgeschlagen"), std::string::npos) << rows.Err;
    EXPECT_EQ(EntriesOf(batch.path()),
              QStringList({"a.csv", "b.csv", "c.csv", "d.csv", "fifo", "rows.csv"}));
}

// Every name of standard input is standard input, also where it is
// redirected from a regular file in another folder: the outputs go into
// the working folder, never beside the file the shell opened (nor into
// /dev, where /dev/stdin lies).
TEST(ExporterBatch, EveryNameOfStandardInputIsStandardInput) {
    QTemporaryDir elsewhere;
    WriteText(elsewhere.filePath("k.csv"), "chain,csv-nyquist\nPT1,fg-stdin-a.csv\n"
                                           "I,fg-stdin-b.csv\n");
    const QByteArray batch = elsewhere.filePath("k.csv").toLocal8Bit();
    const auto fromFile = [batch] {
        const int fd = open(batch.constData(), O_RDONLY);
        if (fd < 0 || dup2(fd, STDIN_FILENO) < 0)
            _exit(125);
    };
    for (const char* name : {"-", "/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
        QTemporaryDir folder;
        const ProgramRun run = RunExporter({"--batch", name}, folder.path(), {{}, fromFile});
        // what a wrong reading would have left in /dev
        for (const char* stray : {"/dev/fg-stdin-a.csv", "/dev/fg-stdin-b.csv"})
            if (QFile::exists(stray)) {
                ADD_FAILURE() << name << " wrote " << stray;
                QFile::remove(stray);
            }
        EXPECT_EQ(run.Status, 0) << name << ": " << run.Err;
        EXPECT_EQ(EntriesOf(folder.path()), QStringList({"fg-stdin-a.csv", "fg-stdin-b.csv"}))
            << name;
        EXPECT_EQ(EntriesOf(elsewhere.path()), QStringList({"k.csv"})) << name;
    }
}

// Two rows that name one file, under another name, and a row whose output
// is the batch file itself: the later row fails before any row runs, as
// the single command refuses one file for two outputs, with any number of
// workers.
TEST(ExporterBatch, RowsNamingOneFileFailWhateverTheName) {
    const QByteArray batch = "chain,csv-bode,csv-nyquist\n"
                             "PT1,a.csv,\n"          // line 2
                             "I,link.csv,\n"         // line 3: a.csv through a link
                             "PT1,h1.csv,\n"         // line 4
                             "D,,h2.csv\n"           // line 5: h1.csv's hard link
                             "PT2,dangling.csv,\n"   // line 6: makes new.csv
                             "PT1,,new.csv\n"        // line 7
                             "I,self.csv,\n"         // line 8: the batch file
                             "D,rows-hard.csv,\n";   // line 9: the batch file too
    for (const char* jobs : {"1", "2"}) {
        QTemporaryDir folder;
        const auto hardLink = [&folder](const char* file, const char* name) {
            return link(folder.filePath(file).toLocal8Bit().constData(),
                        folder.filePath(name).toLocal8Bit().constData()) == 0;
        };
        WriteText(folder.filePath("h1.csv"), "OLD");
        ASSERT_TRUE(hardLink("h1.csv", "h2.csv"));
        ASSERT_TRUE(QFile::link("a.csv", folder.filePath("link.csv")));  // leads nowhere yet
        ASSERT_TRUE(QFile::link("new.csv", folder.filePath("dangling.csv")));
        ASSERT_TRUE(QFile::link("rows.csv", folder.filePath("self.csv")));
        WriteText(folder.filePath("rows.csv"), batch);
        ASSERT_TRUE(hardLink("rows.csv", "rows-hard.csv"));

        const ProgramRun run = RunExporter({"--batch", "rows.csv", "--jobs", jobs}, folder.path());
        EXPECT_EQ(run.Status, 1) << run.Err;
        for (const char* failure :
             {"Zeile 3: 'link.csv' ist dieselbe Datei wie 'a.csv' in Zeile 2",
              "Zeile 5: 'h2.csv' ist dieselbe Datei wie 'h1.csv' in Zeile 4",
              "Zeile 7: 'new.csv' ist dieselbe Datei wie 'dangling.csv' in Zeile 6",
              "Zeile 8: 'self.csv' ist die Stapeldatei selbst",
              "Zeile 9: 'rows-hard.csv' ist die Stapeldatei selbst",
              "5 von 8 Zeilen fehlgeschlagen"})
            EXPECT_NE(run.Err.find(failure), std::string::npos) << failure << "\n" << run.Err;
        EXPECT_EQ(ReadBytes(folder.filePath("rows.csv")), batch);
        EXPECT_EQ(InodeOf(folder.filePath("rows.csv")), InodeOf(folder.filePath("rows-hard.csv")));
        // each file written once, by the first row that names it
        EXPECT_TRUE(QFileInfo(folder.filePath("link.csv")).isSymLink());
        EXPECT_EQ(ReadBytes(folder.filePath("a.csv")).count('\n'), 3702);
        EXPECT_EQ(ReadBytes(folder.filePath("h1.csv")).count('\n'), 3702);
        EXPECT_EQ(ReadBytes(folder.filePath("h2.csv")), "OLD");
        EXPECT_TRUE(QFileInfo(folder.filePath("dangling.csv")).isSymLink());
        EXPECT_EQ(ReadBytes(folder.filePath("new.csv")).count('\n'), 3702);
    }
}

// A name of standard output is standard output: a redirected file gets
// the table as ">>" asks (appended, the same file), never a new file in
// its place.
TEST(ExporterFiles, NamesOfStandardOutputWriteIntoTheRedirectedFile) {
    QTemporaryDir folder;
    const QByteArray log = folder.filePath("log.txt").toLocal8Bit();
    const auto appendToLog = [log] {
        const int fd = open(log.constData(), O_WRONLY | O_APPEND);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
            _exit(125);
    };
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "out.csv"}) {
        WriteText(folder.filePath("log.txt"), "EARLIER\n");
        ASSERT_TRUE(QFile::link("/dev/stdout", folder.filePath("out.csv")));  // a link to it
        const ino_t before = InodeOf(folder.filePath("log.txt"));
        const ProgramRun run =
            RunExporter({"--chain", "I,PT2", "--csv-wok", name}, folder.path(), {{}, appendToLog});
        EXPECT_EQ(run.Status, 0) << name << ": " << run.Err;
        const QByteArray written = ReadBytes(folder.filePath("log.txt"));
        EXPECT_TRUE(written.startsWith("EARLIER\nbranch,V,re,im\n")) << name;
        EXPECT_GT(written.count('\n'), 100) << name;
        EXPECT_EQ(InodeOf(folder.filePath("log.txt")), before) << name;
        EXPECT_EQ(EntriesOf(folder.path()), QStringList({"log.txt", "out.csv"})) << name;
        ASSERT_TRUE(QFile::remove(folder.filePath("out.csv")));
    }
}

// A target whose path is just short of PATH_MAX (4,096 bytes with its
// end): the temporary beside it has a longer name, made relative to its
// folder.
TEST(ExporterFiles, PathsJustShortOfTheLimitAreWritten) {
    QTemporaryDir folder;
    // the test reads and writes the paths from the folder too: from /tmp
    // they would be too long
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    struct Back {
        QString Folder;
        ~Back() { QDir::setCurrent(Folder); }
    } back{started};
    QString deep;  // folders with names of 200 bytes
    while (deep.size() < 3950) {
        deep += QString(200, 'd') + "/";
        ASSERT_EQ(mkdir(deep.toLocal8Bit().constData(), 0755), 0);
    }
    const auto pathOfLength = [&deep](int length) {
        return deep + QString(length - int(deep.size()) - 4, 'f') + ".csv";
    };
    for (const int length : {4088, 4095}) {
        const QString replaced = pathOfLength(length);
        const QString added = pathOfLength(length - 1);
        ASSERT_EQ(replaced.toLocal8Bit().size(), length);
        WriteText(replaced, "OLD");
        const ProgramRun run =
            RunExporter({"--csv-bode", replaced, "--csv-nyquist", added}, folder.path());
        EXPECT_EQ(run.Status, 0) << length << ": " << run.Err.substr(0, 300);
        EXPECT_EQ(ReadBytes(replaced).count('\n'), 3702) << length;
        EXPECT_EQ(ReadBytes(added).count('\n'), 952) << length;
        EXPECT_EQ(EntriesOf(deep).size(), 2) << length;
        QFile::remove(replaced);
        QFile::remove(added);
    }
}

// The rollback brings back the old file itself, also for a user who owns
// neither it nor the folder and may not link it (fs.protected_hardlinks):
// the very inode, with its owner, its set-user-ID bit and its other name.
TEST_F(RenameFailure, RollbackAsAnotherUserBringsBackTheVeryFile) {
    // a folder where everyone may replace every file, /tmp without its sticky bit
    ASSERT_EQ(chmod(FolderPath().toLocal8Bit().constData(), 0777), 0);
    if (!CanRunAsNobody(FolderPath()))
        GTEST_SKIP() << "the program cannot run as user 65534 here";
    const QByteArray old = Path("old.png").toLocal8Bit();
    ASSERT_EQ(chmod(old.constData(), 04755), 0);
    struct stat before {};
    ASSERT_EQ(stat(old.constData(), &before), 0);
    if (!SetInodeFlag(Path("blocked.png"), FS_IMMUTABLE_FL, true))
        GTEST_SKIP() << "the file system cannot make a file immutable (chattr +i)";
    const InodeFlagSet immutable{Path("blocked.png"), FS_IMMUTABLE_FL};

    ExpectNothingChanged(Run({{}, AsNobody}), "keine Berechtigung");
    struct stat after {};
    ASSERT_EQ(stat(old.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, 04755u);
    EXPECT_EQ(after.st_nlink, 2u);
}

// Where the file system exchanges no names, the old file is kept under a
// hard link before it is renamed over: a rollback still brings back the
// very file, and a command that succeeds leaves no second name behind.
TEST_F(RenameFailure, WithoutExchangeTheOldFileIsKeptUnderAHardLink) {
    if (!SetInodeFlag(Path("blocked.png"), FS_IMMUTABLE_FL, true))
        GTEST_SKIP() << "the file system or the user cannot make a file immutable (chattr +i)";
    {
        const InodeFlagSet immutable{Path("blocked.png"), FS_IMMUTABLE_FL};
        const ino_t before = InodeOf(Path("old.png"));
        const ProgramRun run = Run({{}, WithoutExchange});
        if (run.Status == 125)
            GTEST_SKIP() << "no seccomp filter for the program here";
        ExpectNothingChanged(run, "keine Berechtigung");
        EXPECT_EQ(InodeOf(Path("old.png")), before);
    }
    const ProgramRun run = Run({{}, WithoutExchange});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(EntriesOf(FolderPath()),
              QStringList({"blocked.png", "new.png", "old-link.png", "old.png"}));
    EXPECT_NE(InodeOf(Path("old.png")), InodeOf(Path("old-link.png")));
    EXPECT_EQ(ReadBytes(Path("old-link.png")), "OLD");
}

}  // namespace
