#include "batch.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace fg {

namespace {

// One record of the file: its cells and the line it starts on.
struct Record {
    int Line = 0;
    std::vector<std::string> Cells;
};

// Splits CSV text into records; a quoted cell may hold anything.
std::vector<Record> SplitRecords(std::string_view text, char separator) {
    std::vector<Record> records;
    Record record;
    std::string cell;
    int line = 1;
    record.Line = line;
    bool quoted = false;
    bool recordHasText = false;
    const auto endRecord = [&] {
        record.Cells.push_back(std::move(cell));
        cell.clear();
        if (recordHasText)
            records.push_back(std::move(record));
        record = Record();
        recordHasText = false;
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                line += c == '\n';
                cell += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            recordHasText = true;
        } else if (c == separator) {
            // a line of separators alone, as spreadsheets leave below a
            // table, counts as empty
            record.Cells.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endRecord();
            record.Line = ++line;
        } else {
            cell += c;
            recordHasText = true;
        }
    }
    endRecord();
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
enum class Column { Chain, Field, Bode, Nyquist, CsvBode, CsvNyquist, BodeSize, NyquistSize };

struct ColumnInfo {
    Column What;
    ParamStep Step = ParamStep::KP;  // Field only
};

std::optional<ColumnInfo> ColumnOfName(std::string_view name) {
    static const std::map<std::string, Column, std::less<>> kNamed = {
        {"chain", Column::Chain},         {"bode", Column::Bode},
        {"nyquist", Column::Nyquist},     {"csv-bode", Column::CsvBode},
        {"csv-nyquist", Column::CsvNyquist}, {"bode-size", Column::BodeSize},
        {"nyquist-size", Column::NyquistSize},
    };
    const auto named = kNamed.find(Lower(name));
    if (named != kNamed.end())
        return ColumnInfo{named->second};
    if (const std::optional<ParamStep> step = FieldOfName(name))
        return ColumnInfo{Column::Field, *step};
    return std::nullopt;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    if (file)
        contents << file.rdbuf();
    if (!file || file.bad())
        throw UsageError("Die Stapeldatei '" + path + "' kann nicht gelesen werden");
    return contents.str();
}

// An output name of a row: a bare file name in the batch file's folder.
std::string BareOutputName(std::string_view name) {
    if (name == kStandardOutput || name == "." || name == ".." ||
        name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        throw UsageError("'" + std::string(name) +
                         "' ist kein bloßer Dateiname; die Ausgaben einer Stapeldatei liegen "
                         "im Ordner der Stapeldatei");
    return std::string(name);
}

// The columns of a row set into its job; UsageError for the first cell
// that cannot be.
void ApplyCells(const std::vector<ColumnInfo>& columns, const Record& record, ChainJob& job,
                std::vector<std::string*>& outputs) {
    if (record.Cells.size() > columns.size())
        throw UsageError("Die Zeile hat " + std::to_string(record.Cells.size()) +
                         " Zellen, die Kopfzeile nur " + std::to_string(columns.size()) +
                         " Spalten (eine Kette mit Kommas gehört in Anführungszeichen)");
    for (std::size_t i = 0; i < record.Cells.size(); ++i) {
        const std::string& cell = record.Cells[i];
        if (cell.empty())
            continue;
        switch (columns[i].What) {
        case Column::Chain: job.Ticked = ParseChain(cell); break;
        case Column::Field: job.Texts[std::size_t(columns[i].Step)] = cell; break;
        case Column::BodeSize: job.BodeSize = ParseBoxSize(cell); break;
        case Column::NyquistSize: job.NyquistSize = ParseBoxSize(cell); break;
        case Column::Bode:
            job.Bode = BareOutputName(cell);
            ImageFormatOfName(cell);
            outputs.push_back(&job.Bode);
            break;
        case Column::Nyquist:
            job.Nyquist = BareOutputName(cell);
            ImageFormatOfName(cell);
            outputs.push_back(&job.Nyquist);
            break;
        case Column::CsvBode:
            job.CsvBode = BareOutputName(cell);
            outputs.push_back(&job.CsvBode);
            break;
        case Column::CsvNyquist:
            job.CsvNyquist = BareOutputName(cell);
            outputs.push_back(&job.CsvNyquist);
            break;
        }
    }
    if (outputs.empty())
        throw UsageError("Die Zeile nennt keine Ausgabe (bode, nyquist, csv-bode, csv-nyquist)");
}

// The failures as they come, and the progress bar below them on a terminal.
class Progress {
public:
    explicit Progress(std::size_t rows) : m_rows(rows), m_bar(isatty(STDERR_FILENO)) {}

    void RowFailed(int line, const std::string& message) {
        std::lock_guard lock(m_lock);
        if (m_bar)
            std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "frequenzgang-export: Zeile %d: %s\n", line, message.c_str());
        ++m_failed;
        if (m_bar)
            draw();
    }

    void RowDone() {
        std::lock_guard lock(m_lock);
        ++m_done;
        const auto now = std::chrono::steady_clock::now();
        if (m_bar && (m_done == m_rows || now - m_drawn > std::chrono::milliseconds(100))) {
            m_drawn = now;
            draw();
        }
    }

    void Finish() {
        std::lock_guard lock(m_lock);
        if (m_bar)
            std::fputs("\n", stderr);
        if (m_failed > 0)
            std::fprintf(stderr, "frequenzgang-export: %zu von %zu Zeilen fehlgeschlagen\n",
                         m_failed, m_rows);
    }

    std::size_t Failed() const { return m_failed; }

private:
    void draw() {
        constexpr std::size_t kWidth = 40;
        const std::size_t filled = m_rows == 0 ? kWidth : m_done * kWidth / m_rows;
        std::fprintf(stderr, "\r[%s%s] %zu/%zu Zeilen", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), m_done, m_rows);
        std::fflush(stderr);
    }

    std::mutex m_lock;
    const std::size_t m_rows;
    const bool m_bar;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
    std::chrono::steady_clock::time_point m_drawn{};
};

}  // namespace

std::vector<BatchRow> ReadBatch(const std::string& path, const ChainJob& defaults) {
    std::string text = ReadWholeFile(path);
    if (text.starts_with("\xEF\xBB\xBF"))  // the byte order mark spreadsheets write
        text.erase(0, 3);
    const std::string_view header = std::string_view(text).substr(0, text.find_first_of("\r\n"));
    const char separator = header.find(';') != std::string_view::npos ? ';' : ',';
    std::vector<Record> records = SplitRecords(text, separator);
    if (records.empty())
        throw UsageError("Die Stapeldatei '" + path + "' hat keine Kopfzeile");

    std::vector<ColumnInfo> columns;
    std::map<std::string, std::string> seen;  // lower-case name → as written
    for (const std::string& cell : records.front().Cells) {
        const std::string_view name = Trimmed(cell);
        const std::optional<ColumnInfo> column = ColumnOfName(name);
        if (!column)
            throw UsageError("Stapeldatei '" + path + "': unbekannte Spalte '" + std::string(name) +
                             "'; bekannt sind chain, bode, nyquist, csv-bode, csv-nyquist, "
                             "bode-size, nyquist-size und die Felder wie PT1.T1");
        const std::string key = column->What == Column::Field
                                    ? QualifiedFieldName(column->Step)
                                    : Lower(name);
        if (!seen.emplace(key, std::string(name)).second)
            throw UsageError("Stapeldatei '" + path + "': die Spalte '" + std::string(name) +
                             "' steht doppelt");
        columns.push_back(*column);
    }

    const std::filesystem::path batchPath(path);
    std::string folder = batchPath.parent_path().string();
    if (folder.empty())
        folder = ".";
    std::map<std::string, int> namedOnLine{{batchPath.filename().string(), 0}};

    std::vector<BatchRow> rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
        BatchRow& row = rows.emplace_back();
        row.Line = records[r].Line;
        row.Job = defaults;
        std::vector<std::string*> outputs;
        try {
            ApplyCells(columns, records[r], row.Job, outputs);
            for (const std::string* output : outputs) {
                const auto [earlier, added] = namedOnLine.emplace(*output, row.Line);
                if (added)
                    continue;
                if (earlier->second == 0)
                    throw UsageError("'" + *output + "' ist die Stapeldatei selbst");
                throw UsageError("'" + *output + "' ist schon in Zeile " +
                                 std::to_string(earlier->second) + " als Ausgabe genannt");
            }
            for (std::string* output : outputs)
                *output = folder + "/" + *output;
        } catch (const UsageError& problem) {
            row.Problem = problem.what();
        }
    }
    return rows;
}

int RunBatch(const std::vector<BatchRow>& rows, std::string_view decimalSeparator, int jobs) {
    Progress progress(rows.size());
    std::atomic<std::size_t> next{0};
    // Each worker has an exporter of its own, so nothing it draws with is
    // shared: its raster surfaces keep their own text caches and fonts, its
    // SVG text measures are taken on its own thread (Qt paints text into
    // QImages on any thread and guards its font database itself), and the
    // draw command puts its own thread's arithmetic unit into the start
    // state.
    const auto work = [&] {
        ChainExporter exporter;
        for (std::size_t i = next++; i < rows.size(); i = next++) {
            const BatchRow& row = rows[i];
            if (!row.Problem.empty()) {
                progress.RowFailed(row.Line, row.Problem);
            } else {
                const ChainOutcome outcome = ExportChain(exporter, row.Job, decimalSeparator);
                if (outcome.Status != ExitStatus::Done)
                    progress.RowFailed(row.Line, outcome.Message);
            }
            progress.RowDone();
        }
    };

    const std::size_t workers = std::min<std::size_t>(std::size_t(std::max(jobs, 1)), rows.size());
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();  // the calling thread is a worker too
    for (std::thread& thread : threads)
        thread.join();
    progress.Finish();
    return int(progress.Failed());
}

}  // namespace fg
