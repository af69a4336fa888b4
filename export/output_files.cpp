#include "output_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace fg {

namespace {

// The mode a plain open() would give a new file under the process's umask,
// read once before any thread could create files.
const mode_t kNewFileMode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mode_t(0666 & ~mask);
}();

// The temporaries being written, known to the interrupt thread. A rename
// takes the lock too, so none can happen once the interrupt has removed
// them.
std::mutex g_temporariesLock;
std::unordered_set<std::string> g_temporaries;

std::string Reason(int error) {
    switch (error) {
    case ENOENT: return "Ordner nicht vorhanden";
    case EACCES:
    case EPERM: return "keine Berechtigung";
    case ENOSPC:
    case EDQUOT: return "kein Platz mehr";
    case EROFS: return "Dateisystem nur lesbar";
    case EISDIR: return "ist ein Ordner";
    case ENOTDIR: return "ein Teil des Pfads ist kein Ordner";
    case ENAMETOOLONG: return "Name zu lang";
    case EMFILE:
    case ENFILE: return "zu viele offene Dateien";
    case EIO: return "Ein-/Ausgabefehler";
    default: {
        char buffer[128];
        return strerror_r(error, buffer, sizeof buffer);
    }
    }
}

[[noreturn]] void Fail(const std::string& path, int error) {
    throw OutputFailure("'" + path + "' kann nicht geschrieben werden: " + Reason(error));
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

void Forget(const std::string& temporary) {
    std::lock_guard lock(g_temporariesLock);
    unlink(temporary.c_str());
    g_temporaries.erase(temporary);
}

// Creates the temporary for `target` and writes `bytes` into it; returns
// its path. Raises OutputFailure, having removed it again.
std::string WriteTemporary(const std::string& target, std::string_view bytes) {
    // A folder in the target's place would only fail the rename, after
    // other files of the call may already be in place.
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        Fail(target, EISDIR);

    const std::filesystem::path path(target);
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // a long name stays short enough for the folder's limit
    const std::string name = path.filename().string().substr(0, 100);
    std::string temporary = (folder / ("." + name + ".XXXXXX")).string();

    int fd;
    {
        std::lock_guard lock(g_temporariesLock);
        fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            Fail(target, errno);
        g_temporaries.insert(temporary);
    }
    if (!WriteAll(fd, bytes) || fchmod(fd, kNewFileMode) != 0) {
        const int error = errno;
        close(fd);
        Forget(temporary);
        Fail(target, error);
    }
    if (close(fd) != 0) {
        const int error = errno;
        Forget(temporary);
        Fail(target, error);
    }
    return temporary;
}

}  // namespace

void WriteFilesWhole(const std::vector<OutputFile>& files) {
    std::vector<std::string> temporaries;
    try {
        for (const OutputFile& file : files)
            temporaries.push_back(WriteTemporary(file.Path, file.Bytes));
    } catch (const OutputFailure&) {
        for (const std::string& temporary : temporaries)
            Forget(temporary);
        throw;
    }

    for (std::size_t i = 0; i < files.size(); ++i) {
        std::unique_lock lock(g_temporariesLock);
        if (rename(temporaries[i].c_str(), files[i].Path.c_str()) != 0) {
            const int error = errno;
            lock.unlock();
            for (std::size_t rest = i; rest < files.size(); ++rest)
                Forget(temporaries[rest]);
            Fail(files[i].Path, error);
        }
        g_temporaries.erase(temporaries[i]);
    }
}

void WriteStandardOutput(std::string_view text) {
    if (!WriteAll(STDOUT_FILENO, text))
        throw OutputFailure("Die Standardausgabe kann nicht geschrieben werden: " + Reason(errno));
}

void RemoveTemporariesOnInterrupt() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&interrupts, signal);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);

    std::thread([interrupts] {
        int received = 0;
        while (sigwait(&interrupts, &received) != 0) {
        }
        // Keeps the lock to the end: no rename may follow the removal.
        g_temporariesLock.lock();
        for (const std::string& temporary : g_temporaries)
            unlink(temporary.c_str());
        // a progress bar may stand in the line
        if (isatty(STDERR_FILENO))
            (void)!write(STDERR_FILENO, "\n", 1);
        const char message[] = "frequenzgang-export: abgebrochen, unfertige Dateien entfernt\n";
        (void)!write(STDERR_FILENO, message, sizeof message - 1);

        // End the way the signal ends a process, so the caller sees it.
        ::signal(received, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, received);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        raise(received);
        _exit(128 + received);
    }).detach();
}

}  // namespace fg
