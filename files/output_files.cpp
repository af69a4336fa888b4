#include "output_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "chain_job.h"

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

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw OutputFailure(Quoted(path) + " kann nicht geschrieben werden: " + reason);
}

[[noreturn]] void Fail(const std::string& path, int error) { Fail(path, GermanReason(error)); }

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

bool IsLink(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Where a chain of links that leads nowhere points in the end; errno ELOOP
// (and "" returned) when it does not end.
std::string EndOfDanglingLinks(std::string path) {
    constexpr int kMostLinks = 40;  // as the kernel follows them
    for (int hop = 0; hop < kMostLinks && IsLink(path); ++hop) {
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return {};
        target.resize(std::size_t(length));
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        path = target.starts_with('/') || folder.empty() ? target : (folder / target).string();
    }
    if (IsLink(path)) {
        errno = ELOOP;
        return {};
    }
    return path;
}

// How one output is written.
struct Target {
    std::string Name;        // as given, for messages
    std::string Path;        // where the file goes: Name, or where its links lead
    bool Direct = false;     // a device or FIFO: written into, not replaced
    mode_t Mode = kNewFileMode;
    bool Exists = false;
};

// Everything that can be known about writing `name` before anything is
// written; OutputFailure for what would fail.
Target Plan(const std::string& name) {
    Target target{name, name};
    struct stat status {};
    if (stat(name.c_str(), &status) == 0) {
        const bool link = IsLink(name);
        if (S_ISDIR(status.st_mode))
            Fail(name, link ? "ist ein Verweis auf einen Ordner" : GermanReason(EISDIR));
        if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) {
            target.Direct = true;
            return target;
        }
        if (S_ISSOCK(status.st_mode))
            Fail(name, "ist ein Socket");
        if (!S_ISREG(status.st_mode))
            Fail(name, "ist weder eine Datei noch ein zeichenorientiertes Gerät");
        if (link) {
            char* resolved = realpath(name.c_str(), nullptr);
            if (!resolved)
                Fail(name, errno);
            target.Path = resolved;
            std::free(resolved);
        }
        target.Exists = true;
        target.Mode = status.st_mode & 0777;
    } else if (errno == ENOENT && IsLink(name)) {
        target.Path = EndOfDanglingLinks(name);
        if (target.Path.empty())
            Fail(name, errno);
    } else if (errno != ENOENT) {
        Fail(name, errno);
    }

    const std::filesystem::path path(target.Path);
    const std::string file = path.filename().string();
    if (file.empty() || file == "." || file == "..")
        Fail(name, EISDIR);
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    struct stat folderStatus {};
    if (stat(folder.c_str(), &folderStatus) != 0)
        Fail(name, errno);
    if (!S_ISDIR(folderStatus.st_mode))
        Fail(name, ENOTDIR);
    const long longestName = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longestName > 0 && file.size() > std::size_t(longestName))
        Fail(name, ENAMETOOLONG);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        Fail(name, errno);
    // In a sticky folder (/tmp) only the owner of a file, or of the folder,
    // may replace it; the rename would fail after others had been done.
    const uid_t user = geteuid();
    if (target.Exists && (folderStatus.st_mode & S_ISVTX) && user != 0 &&
        status.st_uid != user && folderStatus.st_uid != user)
        Fail(name, EPERM);
    return target;
}

// Creates the temporary for `target` and writes `bytes` into it; returns
// its path. Raises OutputFailure, having removed it again.
std::string WriteTemporary(const Target& target, std::string_view bytes) {
    const std::filesystem::path path(target.Path);
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // a long name stays short enough for the folder's limit
    const std::string name = path.filename().string().substr(0, 100);
    std::string temporary = (folder / ("." + name + ".XXXXXX")).string();

    int fd;
    {
        std::lock_guard lock(g_temporariesLock);
        fd = mkostemp(temporary.data(), O_CLOEXEC);
        // the folder exists (Plan saw it), yet some (/proc, /sys) take no
        // new files at all
        if (fd < 0)
            Fail(target.Name, errno == ENOENT ? std::string("der Ordner nimmt keine neuen Dateien auf")
                                              : GermanReason(errno));
        g_temporaries.insert(temporary);
    }
    if (!WriteAll(fd, bytes) || fchmod(fd, target.Mode) != 0) {
        const int error = errno;
        close(fd);
        Forget(temporary);
        Fail(target.Name, error);
    }
    if (close(fd) != 0) {
        const int error = errno;
        Forget(temporary);
        Fail(target.Name, error);
    }
    return temporary;
}

void WriteDirectly(const Target& target, std::string_view bytes) {
    const int fd = open(target.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        Fail(target.Name, errno);
    const bool written = WriteAll(fd, bytes);
    const int error = errno;
    if (close(fd) != 0 && written)
        Fail(target.Name, errno);
    if (!written)
        Fail(target.Name, error);
}

}  // namespace

std::string GermanReason(int error) {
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
    case EBADF: return "die Ausgabe ist nicht geöffnet";
    case EPIPE: return "der Empfänger hat die Verbindung geschlossen";
    case ELOOP: return "zu viele Verweise in Folge";
    case EFBIG: return "Datei zu groß";
    case ENOMEM: return "zu wenig Arbeitsspeicher";
    case ENXIO:
    case ENODEV: return "Gerät nicht vorhanden";
    case EBUSY:
    case ETXTBSY: return "Datei oder Gerät belegt";
    case EAGAIN: return "vorübergehend nicht verfügbar";
    case EINVAL: return "ungültiger Vorgang für dieses Ziel";
    case EEXIST: return "schon vorhanden";
    case EXDEV: return "liegt auf einem anderen Dateisystem";
    case EMLINK: return "zu viele Verweise auf den Ordner";
    case ENOTEMPTY: return "Ordner nicht leer";
    case ECONNRESET: return "Verbindung zurückgesetzt";
    case ESTALE: return "Netzwerkdatei nicht mehr gültig";
    default: return "Systemfehler Nr. " + std::to_string(error);
    }
}

std::string TargetKey(const std::string& path) {
    std::string resolved = path;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && IsLink(path)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            resolved = real;
            std::free(real);
        }
    } else if (IsLink(path)) {
        const std::string end = EndOfDanglingLinks(path);
        if (!end.empty())
            resolved = end;
    }
    const std::filesystem::path name(resolved);
    const std::string folder = name.has_parent_path() ? name.parent_path().string() : ".";
    struct stat folderStatus {};
    if (stat(folder.c_str(), &folderStatus) == 0)
        return std::to_string(folderStatus.st_dev) + ":" + std::to_string(folderStatus.st_ino) +
               "/" + name.filename().string();
    std::error_code error;
    return std::filesystem::absolute(name, error).lexically_normal().string();
}

void WriteFilesWhole(const std::vector<OutputFile>& files) {
    std::vector<Target> targets;
    for (const OutputFile& file : files)
        targets.push_back(Plan(file.Path));

    std::vector<std::string> temporaries(files.size());
    const auto forgetAll = [&temporaries] {
        for (const std::string& temporary : temporaries)
            if (!temporary.empty())
                Forget(temporary);
    };
    try {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!targets[i].Direct)
                temporaries[i] = WriteTemporary(targets[i], files[i].Bytes);
        for (std::size_t i = 0; i < files.size(); ++i)
            if (targets[i].Direct)
                WriteDirectly(targets[i], files[i].Bytes);
    } catch (const OutputFailure&) {
        forgetAll();
        throw;
    }

    // All renames under the lock: an interrupt waits for the last of them,
    // so it finds either every file old or every file new.
    std::unique_lock lock(g_temporariesLock);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (temporaries[i].empty())
            continue;
        if (rename(temporaries[i].c_str(), targets[i].Path.c_str()) != 0) {
            const int error = errno;
            lock.unlock();
            forgetAll();
            Fail(targets[i].Name, error);
        }
        g_temporaries.erase(temporaries[i]);
        temporaries[i].clear();
    }
}

void WriteStandardOutput(std::string_view text) {
    if (!WriteAll(STDOUT_FILENO, text))
        throw OutputFailure("Die Standardausgabe kann nicht geschrieben werden: " +
                            GermanReason(errno));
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
