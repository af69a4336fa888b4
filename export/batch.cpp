#include "batch.h"

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <numeric>
#include <thread>

#include "export_job.h"

namespace fg {

namespace {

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
    // The terminal's width at each redraw: it may have been resized.
    void draw() {
        winsize size{};
        const int columns =
            ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        std::fprintf(stderr, "\r%s", ProgressLine(m_done, m_rows, columns).c_str());
        std::fflush(stderr);
    }

    std::mutex m_lock;
    const std::size_t m_rows;
    const bool m_bar;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
    std::chrono::steady_clock::time_point m_drawn{};
};

// What a worker may hold at once: the raster image of each page it keeps
// between rows (4 bytes a pixel), as large as the largest of that page in
// any row, since a worker that drew a root locus row keeps its image while
// it draws a Bode row; and, while one is encoded, the PNG rows and their
// compressed copy (up to 3 and a bit more bytes a pixel each).
std::size_t WorkerMemory(const std::vector<BatchRow>& rows) {
    constexpr std::size_t kPages = 5;
    std::array<std::size_t, kPages> kept{};
    std::size_t encoding = 0;
    for (const BatchRow& row : rows) {
        if (!row.Problem.empty())
            continue;
        const ChainJob& job = row.Job;
        const std::array<std::pair<const std::string*, BoxSize>, kPages> pages = {
            std::pair{&job.Bode, job.BodeSize}, std::pair{&job.Nyquist, job.NyquistSize},
            std::pair{&job.Phase, job.PhaseSize}, std::pair{&job.Step, job.StepSize},
            std::pair{&job.Wok, job.WokSize}};
        for (std::size_t page = 0; page < kPages; ++page) {
            const auto& [output, size] = pages[page];
            if (output->empty() || ImageFormatOfName(*output) != ImageFormat::Png)
                continue;
            const std::size_t pixels = std::size_t(size.Width) * std::size_t(size.Height);
            kept[page] = std::max(kept[page], 4 * pixels);
            encoding = std::max(encoding, 7 * pixels);
        }
    }
    if (encoding == 0)
        return 0;
    constexpr std::size_t kEveryRow = 64u << 20;  // surfaces, locus, texts, a thread's stack
    return std::accumulate(kept.begin(), kept.end(), encoding + kEveryRow);
}

// What the process may still take: the memory the system has available, and
// no more than the address space the limit (ulimit -v) leaves.
std::size_t AvailableMemory() {
    std::size_t available = SIZE_MAX;
    if (std::FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kilobytes = 0;
        while (std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1)
                available = std::size_t(kilobytes) * 1024;
        std::fclose(info);
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        std::size_t used = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            unsigned long long pages = 0;
            if (std::fscanf(statm, "%llu", &pages) == 1)
                used = std::size_t(pages) * std::size_t(sysconf(_SC_PAGESIZE));
            std::fclose(statm);
        }
        const std::size_t left = limit.rlim_cur > used ? std::size_t(limit.rlim_cur - used) : 0;
        available = std::min(available, left);
    }
    return available;
}

}  // namespace

std::string ProgressLine(std::size_t done, std::size_t rows, int columns) {
    // appended piece by piece: GCC 12's hardened Release build sees a false
    // overlap (-Wrestrict) in a chain of string additions here
    std::string count = std::to_string(done);
    count += '/';
    count += std::to_string(rows);
    count += " Zeilen";
    // the line ends a column before the edge: a character in the last one
    // would wrap on some terminals
    const std::size_t room = columns > 1 ? std::size_t(columns - 1) : 0;
    constexpr std::size_t kWidestBar = 40;
    std::string line;
    if (room >= count.size() + 3 + 10) {
        const std::size_t width = std::min(kWidestBar, room - count.size() - 3);
        const std::size_t filled = rows == 0 ? width : done * width / rows;
        line += '[';
        line.append(filled, '#');
        line.append(width - filled, '.');
        line += "] ";
        line += count;
    } else {
        line.append(count, 0, room);
    }
    line += "\033[K";
    return line;
}

int WorkersThatFit(const std::vector<BatchRow>& rows, int jobs) {
    const std::size_t worker = WorkerMemory(rows);
    if (worker == 0)
        return jobs;
    const std::size_t fit = AvailableMemory() / worker;
    return int(std::clamp<std::size_t>(fit, 1, std::size_t(std::max(jobs, 1))));
}

int RunBatch(const std::vector<BatchRow>& rows, std::string_view decimalSeparator, int jobs,
             const std::function<std::unique_ptr<RasterFactory>()>& rasters) {
    Progress progress(rows.size());
    std::atomic<std::size_t> next{0};
    // Each worker has an exporter of its own, so nothing it draws with is
    // shared: its raster surfaces keep their own text caches and fonts, its
    // SVG text measures are taken on its own thread (Qt paints text into
    // QImages on any thread and guards its font database itself), and the
    // draw command puts its own thread's arithmetic unit into the start
    // state.
    const std::size_t workers =
        std::min<std::size_t>(std::size_t(WorkersThatFit(rows, jobs)), rows.size());
    // A row that ran out of memory beside others is run again alone once
    // they are done: the estimate above cannot know every row's need.
    std::mutex againLock;
    std::vector<std::size_t> again;
    const auto work = [&] {
        ChainExporter exporter(rasters());
        for (std::size_t i = next++; i < rows.size(); i = next++) {
            const BatchRow& row = rows[i];
            if (!row.Problem.empty()) {
                progress.RowFailed(row.Line, row.Problem);
            } else {
                const ChainOutcome outcome = ExportChain(exporter, row.Job, decimalSeparator);
                if (outcome.OutOfMemory && workers > 1) {
                    std::lock_guard lock(againLock);
                    again.push_back(i);
                    continue;
                }
                if (outcome.Status != ExitStatus::Done)
                    progress.RowFailed(row.Line, outcome.Message);
            }
            progress.RowDone();
        }
    };

    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();  // the calling thread is a worker too
    for (std::thread& thread : threads)
        thread.join();

    // Every worker's exporter, and its images, are gone now; each row run
    // again gets an exporter of its own, as an exporter keeps the image of
    // every page it drew (a root locus row's beside a Bode row's).
    std::sort(again.begin(), again.end());
    for (const std::size_t i : again) {
        ChainExporter exporter(rasters());
        const ChainOutcome outcome = ExportChain(exporter, rows[i].Job, decimalSeparator);
        if (outcome.Status != ExitStatus::Done)
            progress.RowFailed(rows[i].Line, outcome.Message);
        progress.RowDone();
    }
    progress.Finish();
    return int(progress.Failed());
}

}  // namespace fg
