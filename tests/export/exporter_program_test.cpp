// The program as a user runs it: its exit statuses and messages, the files
// it leaves (all or none), batches with a failing row, with one and two
// workers, and interrupted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sstream>

#include "../diagrams/diagram_cases.h"
#include "../diagrams/xml_reader.h"
#include "draw_command.h"
#include "export_job.h"
#include "raster_surface.h"

namespace {

struct ProgramRun {
    int Status = -1;       // the exit status; -1 when a signal ended it
    bool Signalled = false;
    std::string Out;
    std::string Err;
};

// Runs the exporter in `folder` and waits for it.
ProgramRun RunExporter(const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setProgram(QStringLiteral(FG_EXPORT_PROGRAM));
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.start();
    ProgramRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.Signalled = process.exitStatus() == QProcess::CrashExit;
    run.Status = run.Signalled ? -1 : process.exitCode();
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
}

// Every entry of the folder, hidden ones (temporaries) included, sorted.
QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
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
    {"nyquist_fails_after_the_bode_diagram_was_drawn",
     {"--chain", "DT1", "DT1.T1=0", "--bode", "b.png", "--nyquist", "n.png", "--csv-bode", "b.csv"},
     1, "Fließkommadivision durch Null", {}},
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
    {"jobs_without_batch", {"--jobs", "2", "--bode", "b.png"}, 2, "--jobs", {}},
    {"missing_folder_writes_nothing",
     {"--bode", "b.png", "--nyquist", "nowhere/n.png", "--csv-bode", "b.csv"}, 3,
     "'nowhere/n.png' kann nicht geschrieben werden: Ordner nicht vorhanden", {}},
    {"folder_in_the_targets_place_writes_nothing",
     {"--bode", "b.png", "--csv-bode", "sub"}, 3, "'sub' kann nicht geschrieben werden", {"sub"}},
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
                                "--csv-nyquist - ", "--margins", "--batch ketten.csv"})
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

}  // namespace
