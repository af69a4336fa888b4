#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>

#include "batch_file.h"
#include "output_files.h"

namespace fg {

namespace {

// One record of the file: its cells and the line it is on.
struct Record {
    int Line = 0;
    std::vector<std::string> Cells;
    std::string Problem;  // a quote left open
};

// Splits CSV text into records, one per line that holds text. A quoted
// cell ends on its line: a file name or a number never holds a line break,
// and a quote left open would otherwise swallow the rows after it.
std::vector<Record> SplitRecords(std::string_view text, char separator) {
    std::vector<Record> records;
    int line = 0;
    while (!text.empty()) {
        ++line;
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view content = text.substr(0, end);
        if (end == std::string_view::npos)
            text = {};
        else
            text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));

        Record record;
        record.Line = line;
        std::string cell;
        bool quoted = false;
        bool hasText = false;  // a line of separators alone, as spreadsheets
                               // leave below a table, counts as empty
        for (std::size_t i = 0; i < content.size(); ++i) {
            const char c = content[i];
            if (quoted) {
                if (c == '"' && i + 1 < content.size() && content[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    cell += c;
                }
            } else if (c == '"') {
                quoted = hasText = true;
            } else if (c == separator) {
                record.Cells.push_back(std::move(cell));
                cell.clear();
            } else {
                cell += c;
                hasText = true;
            }
        }
        record.Cells.push_back(std::move(cell));
        if (quoted)
            record.Problem = "Anführungszeichen nicht geschlossen: eine Zelle in \"…\" endet "
                             "in ihrer Zeile";
        if (hasText)
            records.push_back(std::move(record));
    }
    return records;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// What a column holds.
enum class Column {
    Chain, Field,
    Bode, Nyquist, Phase, Step, Wok,
    CsvBode, CsvNyquist, CsvPhase, CsvStep, CsvWok,
    BodeSize, NyquistSize, PhaseSize, StepSize, WokSize,
};

struct ColumnInfo {
    Column What;
    ParamStep Step = ParamStep::KP;  // Field only
};

std::optional<ColumnInfo> ColumnOfName(std::string_view name) {
    static const std::map<std::string, Column, std::less<>> kNamed = {
        {"chain", Column::Chain},
        {"bode", Column::Bode},           {"nyquist", Column::Nyquist},
        {"phase", Column::Phase},         {"step", Column::Step},
        {"csv-bode", Column::CsvBode},    {"csv-nyquist", Column::CsvNyquist},
        {"csv-phase", Column::CsvPhase},  {"csv-step", Column::CsvStep},
        {"bode-size", Column::BodeSize},  {"nyquist-size", Column::NyquistSize},
        {"phase-size", Column::PhaseSize}, {"step-size", Column::StepSize},
        {"wok", Column::Wok},             {"csv-wok", Column::CsvWok},
        {"wok-size", Column::WokSize},
    };
    const auto named = kNamed.find(Lower(name));
    if (named != kNamed.end())
        return ColumnInfo{named->second};
    if (const std::optional<ParamStep> step = FieldOfName(name))
        return ColumnInfo{Column::Field, *step};
    return std::nullopt;
}

// A file's text, and what it is.
struct FileText {
    std::string Text;
    bool Regular = false;  // a regular file, not a pipe, a terminal or another special file
    std::string Key;       // its FileKey: what an output must not be
};

// `noun` names the kind of file in messages ("Stapeldatei"). Every name of
// standard input ("-", /dev/stdin, /dev/fd/0, ...) reads standard input
// itself, from where it stands.
FileText ReadWholeFile(const std::string& path, const std::string& noun) {
    const auto unreadable = [&path, &noun](const std::string& reason) {
        return UsageError("Die " + noun + " " + Quoted(path) + " kann nicht gelesen werden: " +
                          reason);
    };
    const bool standardInput = path == "-" || StandardStreamOfName(path) == STDIN_FILENO;
    const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw unreadable(errno == ENOENT ? std::string("nicht vorhanden") : GermanReason(errno));
    const auto done = [fd, standardInput] {
        if (!standardInput)
            close(fd);
    };
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        done();
        throw UsageError("Die " + noun + " " + Quoted(path) + " ist ein Ordner, keine Datei");
    }
    FileText file;
    // standard input has no folder of its own, whatever it is redirected from
    file.Regular = S_ISREG(status.st_mode) && !standardInput;
    file.Key = FileKey(fd);
    std::string& text = file.Text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            done();
            throw unreadable(GermanReason(error));
        }
        text.append(buffer, std::size_t(got));
    }
    done();
    return file;
}

// An output name of a row: a bare file name in the batch file's folder.
std::string BareOutputName(std::string_view name) {
    if (name == kStandardOutput || name == "." || name == ".." ||
        name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        throw UsageError(Quoted(name) +
                         " ist kein bloßer Dateiname; die Ausgaben einer Stapeldatei liegen "
                         "im Ordner der Stapeldatei");
    return std::string(name);
}

// How the rows of a file are read.
struct RowRules {
    std::string Noun;                // the kind of file, for messages
    bool OutputRequired = true;      // a batch row names an output; a chain file's need not
    bool EmptyFieldIsText = false;   // an empty field cell is the empty text, not the default
};

// The columns of a row set into its job; UsageError for the first cell
// that cannot be.
void ApplyCells(const std::vector<ColumnInfo>& columns, const Record& record, ChainJob& job,
                std::vector<std::string*>& outputs, const RowRules& rules) {
    if (record.Cells.size() > columns.size())
        throw UsageError("Die Zeile hat " + std::to_string(record.Cells.size()) +
                         " Zellen, die Kopfzeile nur " + std::to_string(columns.size()) +
                         " Spalten (eine Kette mit Kommas gehört in Anführungszeichen)");
    for (std::size_t i = 0; i < record.Cells.size(); ++i) {
        const std::string& cell = record.Cells[i];
        const auto setOutput = [&cell, &outputs](std::string& output) {
            output = BareOutputName(cell);
            outputs.push_back(&output);
        };
        const auto setImage = [&cell, &setOutput](std::string& output) {
            setOutput(output);
            ImageFormatOfName(cell);
        };
        // the chain column as --chain: empty ticks none; never the default
        if (cell.empty() && columns[i].What != Column::Chain &&
            !(rules.EmptyFieldIsText && columns[i].What == Column::Field))
            continue;
        switch (columns[i].What) {
        case Column::Chain: job.Ticked = ParseChain(cell); break;
        case Column::Field: job.Texts[std::size_t(columns[i].Step)] = cell; break;
        case Column::BodeSize: job.BodeSize = ParseBoxSize(cell); break;
        case Column::NyquistSize: job.NyquistSize = ParseBoxSize(cell); break;
        case Column::PhaseSize: job.PhaseSize = ParseBoxSize(cell); break;
        case Column::StepSize: job.StepSize = ParseBoxSize(cell); break;
        case Column::WokSize: job.WokSize = ParseBoxSize(cell); break;
        case Column::Bode: setImage(job.Bode); break;
        case Column::Nyquist: setImage(job.Nyquist); break;
        case Column::Phase: setImage(job.Phase); break;
        case Column::Step: setImage(job.Step); break;
        case Column::Wok: setImage(job.Wok); break;
        case Column::CsvBode: setOutput(job.CsvBode); break;
        case Column::CsvNyquist: setOutput(job.CsvNyquist); break;
        case Column::CsvPhase: setOutput(job.CsvPhase); break;
        case Column::CsvStep: setOutput(job.CsvStep); break;
        case Column::CsvWok: setOutput(job.CsvWok); break;
        }
    }
    if (outputs.empty() && rules.OutputRequired)
        throw UsageError("Die Zeile nennt keine Ausgabe (bode, nyquist, phase, step, wok, "
                         "csv-bode, csv-nyquist, csv-phase, csv-step, csv-wok)");
}

// `besideFile`: the outputs go into the folder of the file at `path`, else
// into the working folder. `fileKey`: the file's own TargetKey, which no
// output may have.
Batch ReadRows(std::string text, const std::string& path, bool besideFile,
              const std::string& fileKey, const ChainJob& defaults, const RowRules& rules) {
    const std::string& noun = rules.Noun;
    if (text.starts_with("\xEF\xBB\xBF"))  // the byte order mark spreadsheets write
        text.erase(0, 3);
    const std::string_view header = std::string_view(text).substr(0, text.find_first_of("\r\n"));
    const char separator = header.find(';') != std::string_view::npos ? ';' : ',';
    std::vector<Record> records = SplitRecords(text, separator);
    if (records.empty())
        throw UsageError("Die " + noun + " " + Quoted(path) + " hat keine Kopfzeile");

    if (!records.front().Problem.empty())
        throw UsageError(noun + " " + Quoted(path) + ", Kopfzeile: " + records.front().Problem);

    std::vector<ColumnInfo> columns;
    std::map<std::string, std::string> seen;  // lower-case name → as written
    for (const std::string& cell : records.front().Cells) {
        const std::string_view name = Trimmed(cell);
        const std::optional<ColumnInfo> column = ColumnOfName(name);
        if (!column)
            throw UsageError(noun + " " + Quoted(path) + ": unbekannte Spalte " + Quoted(name) +
                             "; bekannt sind chain, bode, nyquist, phase, step, wok, "
                             "csv-bode, csv-nyquist, csv-phase, csv-step, csv-wok, bode-size, "
                             "nyquist-size, phase-size, step-size, wok-size und die Felder wie "
                             "PT1.T1");
        const std::string key = column->What == Column::Field
                                    ? QualifiedFieldName(column->Step)
                                    : Lower(name);
        if (!seen.emplace(key, std::string(name)).second)
            throw UsageError(noun + " " + Quoted(path) + ": die Spalte " + Quoted(name) +
                             " steht doppelt");
        columns.push_back(*column);
    }

    const std::filesystem::path batchPath(path);
    std::string folder = besideFile ? batchPath.parent_path().string() : std::string();
    if (folder.empty())
        folder = ".";
    // Every output by the file it writes (TargetKey: two spellings, a
    // symbolic or hard link, a link that leads nowhere and the file it
    // would make are one), with its name and line; line 0 is the batch
    // file itself, wherever it lies
    struct Named {
        std::string Name;
        int Line;
    };
    std::map<std::string, Named> namedOnLine;
    if (!fileKey.empty())
        namedOnLine.emplace(fileKey, Named{batchPath.filename().string(), 0});

    Batch batch;
    batch.DecimalSeparator = separator == ';' ? "," : std::string(kExportDecimalSeparator);
    std::vector<BatchRow>& rows = batch.Rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
        BatchRow& row = rows.emplace_back();
        row.Line = records[r].Line;
        row.Job = defaults;
        std::vector<std::string*> outputs;
        try {
            if (!records[r].Problem.empty())
                throw UsageError(records[r].Problem);
            ApplyCells(columns, records[r], row.Job, outputs, rules);
            for (std::string* output : outputs)
                *output = folder + "/" + *output;
            for (const std::string* output : outputs) {
                const std::string name = output->substr(folder.size() + 1);
                const auto [earlier, added] =
                    namedOnLine.emplace(TargetKey(*output), Named{name, row.Line});
                if (added)
                    continue;
                if (earlier->second.Line == 0)
                    throw UsageError(Quoted(name) + " ist die " + noun + " selbst");
                if (earlier->second.Name != name)
                    throw UsageError(Quoted(name) + " ist dieselbe Datei wie " +
                                     Quoted(earlier->second.Name) + " in Zeile " +
                                     std::to_string(earlier->second.Line));
                throw UsageError(Quoted(name) + " ist schon in Zeile " +
                                 std::to_string(earlier->second.Line) + " als Ausgabe genannt");
            }
        } catch (const UsageError& problem) {
            row.Problem = problem.what();
        }
    }
    return batch;
}

}  // namespace

Batch ReadBatch(const std::string& path, const ChainJob& defaults) {
    FileText file = ReadWholeFile(path, "Stapeldatei");
    return ReadRows(std::move(file.Text), path, file.Regular, file.Key, defaults,
                    {.Noun = "Stapeldatei"});
}

Batch ReadBatchText(std::string text, const std::string& path, const ChainJob& defaults) {
    return ReadRows(std::move(text), path, true, TargetKey(path), defaults,
                    {.Noun = "Stapeldatei"});
}

std::string ChainFileText(const FieldTexts& texts, TSystemSet ticked,
                          std::string_view decimalSeparator) {
    const char separator = decimalSeparator == "," ? ';' : ',';
    const auto quoted = [](std::string_view cell) {
        std::string out = "\"";
        for (const char c : cell)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + '"';
    };
    std::string chain;
    for (int kind = 0; kind < kSystemKindCount; ++kind) {
        if (!ticked.Contains(TSystemKind(kind)))
            continue;
        if (!chain.empty())
            chain += '+';
        chain += SystemKindName(TSystemKind(kind));
    }
    std::string header = quoted("chain");
    std::string row = quoted(chain.empty() ? "-" : chain);
    for (int step = 0; step < kParamCount; ++step) {
        header += separator + quoted(QualifiedFieldName(ParamStep(step)));
        row += separator + quoted(texts[std::size_t(step)]);
    }
    return header + "\n" + row + "\n";
}

namespace {

// Whether `text` is well-formed UTF-8: no stray or missing continuation
// byte, no overlong form, no surrogate, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t codePoint = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, codePoint = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, codePoint = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, codePoint = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i < std::size_t(length))
            return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < least || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += std::size_t(length);
    }
    return true;
}

ChainFile ChainFileOfText(std::string text, const std::string& path) {
    const std::string noun = "Kettendatei";
    ChainJob defaults;
    const Batch batch = ReadRows(std::move(text), path, true, TargetKey(path), defaults,
                                 {.Noun = noun, .OutputRequired = false, .EmptyFieldIsText = true});
    if (batch.Rows.size() != 1)
        throw UsageError("Die " + noun + " " + Quoted(path) + " enthält " +
                         (batch.Rows.empty() ? std::string("keine Kette")
                                             : std::to_string(batch.Rows.size()) +
                                                   " Ketten; geöffnet wird genau eine"));
    const BatchRow& row = batch.Rows.front();
    if (!row.Problem.empty())
        throw UsageError(noun + " " + Quoted(path) + ", Zeile " + std::to_string(row.Line) + ": " +
                         row.Problem);
    // A field shows its text as typed: what is no text cannot be shown.
    for (const std::string& fieldText : row.Job.Texts)
        if (!IsUtf8(fieldText))
            throw UsageError("Die " + noun + " " + Quoted(path) + " ist keine Textdatei in UTF-8");
    return {row.Job.Texts, row.Job.Ticked};
}

}  // namespace

ChainFile ReadChainFile(const std::string& path) {
    return ChainFileOfText(ReadWholeFile(path, "Kettendatei").Text, path);
}

ChainFile ReadChainFileText(std::string text, const std::string& path) {
    return ChainFileOfText(std::move(text), path);
}

}  // namespace fg
