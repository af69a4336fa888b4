#include "output_files.h"

#include <fcntl.h>
// Linux's inode flags (chattr); a platform without them (WebAssembly, where
// nothing is written) has no folder that holds any.
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The folder's inode flags (chattr): 0 where the file system keeps none.
#ifdef FS_IOC_GETFLAGS
int FolderAttributes(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int attributes = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &attributes) != 0)
        attributes = 0;
    close(fd);
    return attributes;
}
#endif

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
    // An append-only folder takes the temporary but lets it be neither
    // renamed nor removed again; an immutable one takes nothing.
#ifdef FS_IOC_GETFLAGS
    const int attributes = FolderAttributes(folder);
    if (attributes & FS_APPEND_FL)
        Fail(name, "der Ordner erlaubt nur das Hinzufügen von Dateien");
    if (attributes & FS_IMMUTABLE_FL)
        Fail(name, "der Ordner ist unveränderlich");
#endif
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

// Six characters for a name of its own, as mkstemp makes them.
std::string RandomSuffix() {
    constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != sizeof random)
        for (unsigned char& byte : random)
            byte = static_cast<unsigned char>(std::rand());
    std::string suffix;
    for (const unsigned char byte : random)
        suffix += kLetters[byte % kLetters.size()];
    return suffix;
}

std::string ReadOldFile(const Target& target) {
    const int fd = open(target.Path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        Fail(target.Name, errno);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            close(fd);
            Fail(target.Name, error);
        }
        bytes.append(buffer, std::size_t(got));
    }
    close(fd);
    return bytes;
}

// A second name for the file at `target`, made before it is replaced, so
// that the replacement can be undone: a hard link (".NAME.XXXXXX" beside it)
// brings back the very file, its other links and owner included; where the
// file system has no hard links for it (vfat, an immutable file), a copy of
// its bytes with its permission bits. Returns "" when no file is there any
// more. Raises OutputFailure, having made nothing, when neither can be made.
std::string KeepOldFile(const Target& target) {
    const std::filesystem::path path(target.Path);
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // appended, not "." + …: GCC 12 warns falsely (-Wrestrict) on that form
    // in the hardened Release build
    std::string hidden(".");
    hidden += path.filename().string().substr(0, 100);
    hidden += '.';
    const std::string prefix = (folder / hidden).string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string kept = prefix + RandomSuffix();
        std::lock_guard lock(g_temporariesLock);
        if (link(target.Path.c_str(), kept.c_str()) == 0) {
            g_temporaries.insert(kept);
            return kept;
        }
        if (errno == ENOENT)
            return {};
        if (errno != EEXIST)
            break;
    }
    return WriteTemporary(target, ReadOldFile(target));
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
    // a file that is there is itself, under any of its names (hard links)
    if (stat(path.c_str(), &status) == 0)
        return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    // a link that leads nowhere names the file it would create
    if (IsLink(path)) {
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

void WriteFilesWhole(const std::vector<OutputFile>& files, std::string_view standardOutput) {
    std::vector<Target> targets;
    for (const OutputFile& file : files)
        targets.push_back(Plan(file.Path));
    const auto renames = std::count_if(targets.begin(), targets.end(),
                                       [](const Target& target) { return !target.Direct; });

    std::vector<std::string> temporaries(files.size());
    std::vector<std::string> kept(files.size());  // the old files, until all renames are done
    const auto forgetAll = [&temporaries, &kept] {
        for (const std::vector<std::string>* names : {&temporaries, &kept})
            for (const std::string& name : *names)
                if (!name.empty())
                    Forget(name);
    };
    try {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!targets[i].Direct)
                temporaries[i] = WriteTemporary(targets[i], files[i].Bytes);
        // A single rename that fails changes nothing; of several, the ones
        // done before a failure must be undone.
        if (renames > 1)
            for (std::size_t i = 0; i < files.size(); ++i)
                if (!targets[i].Direct && targets[i].Exists)
                    kept[i] = KeepOldFile(targets[i]);
        for (std::size_t i = 0; i < files.size(); ++i)
            if (targets[i].Direct)
                WriteDirectly(targets[i], files[i].Bytes);
        // standard output is one of the outputs: a failure there leaves
        // every file as it was
        if (!standardOutput.empty())
            WriteStandardOutput(standardOutput);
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
            // What only shows now (an immutable file, a file mounted over,
            // a disk gone): the files replaced before go back as they were.
            std::string lost;
            for (std::size_t j = i; j-- > 0;) {
                if (targets[j].Direct)
                    continue;
                if (kept[j].empty()) {
                    unlink(targets[j].Path.c_str());
                } else if (rename(kept[j].c_str(), targets[j].Path.c_str()) == 0) {
                    g_temporaries.erase(kept[j]);
                    kept[j].clear();
                } else {
                    // never removed: it is all that is left of the old file
                    g_temporaries.erase(kept[j]);
                    lost += "; die alte Datei " + Quoted(targets[j].Name) + " liegt noch unter " +
                            Quoted(kept[j]);
                    kept[j].clear();
                }
            }
            lock.unlock();
            forgetAll();
            Fail(targets[i].Name, GermanReason(error) + lost);
        }
        g_temporaries.erase(temporaries[i]);
        temporaries[i].clear();
    }
    for (std::string& old : kept)
        if (!old.empty()) {
            unlink(old.c_str());
            g_temporaries.erase(old);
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
