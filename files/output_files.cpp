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
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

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

// A file made beside a target: its name in the target's folder, which is
// held open, so that a path of nearly PATH_MAX bytes still leaves room for
// the longer temporary name.
struct FolderEntry {
    int Folder = -1;
    std::string Name;
    bool operator<(const FolderEntry& other) const {
        return std::tie(Folder, Name) < std::tie(other.Folder, other.Name);
    }
};

// The temporaries being written (and old files kept), known to the
// interrupt thread. A rename takes the lock too, so none can happen once
// the interrupt has removed them.
// Recursive: a rename that falls back on keeping the old file makes its
// second name while the lock is held.
std::recursive_mutex g_temporariesLock;
std::set<FolderEntry> g_temporaries;

std::string CannotWrite(const std::string& path, const std::string& reason) {
    return Quoted(path) + " kann nicht geschrieben werden: " + reason;
}

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw OutputFailure(CannotWrite(path, reason));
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

void Forget(const FolderEntry& temporary) {
    std::lock_guard lock(g_temporariesLock);
    unlinkat(temporary.Folder, temporary.Name.c_str(), 0);
    g_temporaries.erase(temporary);
}

// Swaps the two names of `folder` in one step (renameat2 with
// RENAME_EXCHANGE): both stay taken throughout. ENOSYS where the C library
// has no such call (WebAssembly, where nothing is written).
int Exchange(int folder, const std::string& first, const std::string& second) {
#if defined(RENAME_EXCHANGE) && !defined(__EMSCRIPTEN__)
    return renameat2(folder, first.c_str(), folder, second.c_str(), RENAME_EXCHANGE);
#else
    (void)folder, (void)first, (void)second;
    errno = ENOSYS;
    return -1;
#endif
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

// What identifies a file that is there, whatever its name.
std::string KeyOfFile(const struct stat& status) {
    return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// The folder of the process's own descriptors, as realpath gives it:
// /proc/PID/fd, or /proc/PID/task/TID/fd of one of its threads.
bool IsOwnDescriptorFolder(std::string_view folder) {
    const std::string own = "/proc/" + std::to_string(getpid());
    if (!folder.starts_with(own + "/"))
        return false;
    folder.remove_prefix(own.size());
    if (folder == "/fd")
        return true;
    if (!folder.starts_with("/task/") || !folder.ends_with("/fd"))
        return false;
    const std::string_view thread = folder.substr(6, folder.size() - 6 - 3);
    return !thread.empty() && thread.find_first_not_of("0123456789") == std::string_view::npos;
}

// A folder held open for the *at calls, closed with the target.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : m_fd(fd) {}
    FolderHandle(FolderHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~FolderHandle() {
        if (m_fd >= 0)
            close(m_fd);
    }
    int Get() const { return m_fd; }

private:
    int m_fd = -1;
};

// How one output is written.
struct Target {
    enum class Way {
        Replace,         // a temporary renamed onto it
        Direct,          // a device or FIFO: written into, not replaced
        StandardOutput,  // a name of standard output: part of it
        StandardError,   // a name of standard error: written into it
    };
    std::string Name;      // as given, for messages
    std::string Path;      // where the file goes: Name, or where its links lead
    Way How = Way::Replace;
    mode_t Mode = kNewFileMode;
    bool Exists = false;
    FolderHandle Folder;   // Replace: the folder of Path, held open
    std::string File;      // Replace: the last part of Path, in Folder
};

// Everything that can be known about writing `name` before anything is
// written; OutputFailure for what would fail.
Target Plan(const std::string& name) {
    Target target;
    target.Name = target.Path = name;
    switch (StandardStreamOfName(name)) {
    case STDIN_FILENO: Fail(name, "ist die Standardeingabe");
    case STDOUT_FILENO: target.How = Target::Way::StandardOutput; return target;
    case STDERR_FILENO: target.How = Target::Way::StandardError; return target;
    default: break;
    }
    struct stat status {};
    if (stat(name.c_str(), &status) == 0) {
        const bool link = IsLink(name);
        if (S_ISDIR(status.st_mode))
            Fail(name, link ? "ist ein Verweis auf einen Ordner" : GermanReason(EISDIR));
        if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) {
            target.How = Target::Way::Direct;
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
    target.File = path.filename().string();
    if (target.File.empty() || target.File == "." || target.File == "..")
        Fail(name, EISDIR);
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    struct stat folderStatus {};
    if (stat(folder.c_str(), &folderStatus) != 0)
        Fail(name, errno);
    if (!S_ISDIR(folderStatus.st_mode))
        Fail(name, ENOTDIR);
    const long longestName = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longestName > 0 && target.File.size() > std::size_t(longestName))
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
    target.Folder = FolderHandle(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (target.Folder.Get() < 0)
        Fail(name, errno);
    return target;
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

// A new, empty file ".NAME.XXXXXX" beside the target, known to the
// interrupt thread; its descriptor is returned through `fd`. -1 and errno
// when none can be made.
FolderEntry MakeTemporary(const Target& target, int& fd) {
    // appended, not "." + …: GCC 12 warns falsely (-Wrestrict) on that form
    // in the hardened Release build. A long name stays short enough for the
    // folder's limit.
    std::string prefix(".");
    prefix += target.File.substr(0, 100);
    prefix += '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        FolderEntry temporary{target.Folder.Get(), prefix + RandomSuffix()};
        std::lock_guard lock(g_temporariesLock);
        fd = openat(temporary.Folder, temporary.Name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            g_temporaries.insert(temporary);
            return temporary;
        }
        if (errno != EEXIST)
            break;
    }
    fd = -1;
    return {};
}

// Creates the temporary for `target` and writes `bytes` into it with the
// target's permission bits. Raises OutputFailure, having removed it again.
FolderEntry WriteTemporary(const Target& target, std::string_view bytes) {
    int fd = -1;
    const FolderEntry temporary = MakeTemporary(target, fd);
    // the folder exists (Plan saw it), yet some (/proc, /sys) take no new
    // files at all
    if (fd < 0)
        Fail(target.Name, errno == ENOENT ? std::string("der Ordner nimmt keine neuen Dateien auf")
                                          : GermanReason(errno));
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

std::string ReadOldFile(const Target& target) {
    const int fd = openat(target.Folder.Get(), target.File.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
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

// Where the file system cannot exchange two names: a second name for the
// file at `target`, made before it is replaced, so that the replacement can
// be undone: a hard link (".NAME.XXXXXX" beside it) brings back the very
// file, its other links and owner included; where the file system or the
// kernel refuses the link (no hard links on vfat, a file of another user
// under fs.protected_hardlinks), a copy of its bytes with its permission
// bits. An empty name when no file is there any more. Raises OutputFailure,
// having made nothing, when neither can be made.
FolderEntry KeepOldFile(const Target& target) {
    std::string prefix(".");
    prefix += target.File.substr(0, 100);
    prefix += '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        FolderEntry kept{target.Folder.Get(), prefix + RandomSuffix()};
        std::lock_guard lock(g_temporariesLock);
        if (linkat(kept.Folder, target.File.c_str(), kept.Folder, kept.Name.c_str(), 0) == 0) {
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
    if (target.How == Target::Way::StandardError) {
        if (!WriteAll(STDERR_FILENO, bytes))
            Fail(target.Name, errno);
        return;
    }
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
        return KeyOfFile(status);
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
    const auto renames = std::count_if(targets.begin(), targets.end(), [](const Target& target) {
        return target.How == Target::Way::Replace;
    });

    std::vector<FolderEntry> temporaries(files.size());
    // where the file system exchanges no names: the old files, until all
    // renames are done
    std::vector<FolderEntry> kept(files.size());
    const auto forgetAll = [&temporaries, &kept] {
        for (const std::vector<FolderEntry>* names : {&temporaries, &kept})
            for (const FolderEntry& name : *names)
                if (!name.Name.empty())
                    Forget(name);
    };
    std::string toStandardOutput(standardOutput);
    try {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (targets[i].How == Target::Way::Replace)
                temporaries[i] = WriteTemporary(targets[i], files[i].Bytes);
            else if (targets[i].How == Target::Way::StandardOutput)
                toStandardOutput += files[i].Bytes;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (targets[i].How == Target::Way::Direct || targets[i].How == Target::Way::StandardError)
                WriteDirectly(targets[i], files[i].Bytes);
        // standard output is one of the outputs: a failure there leaves
        // every file as it was
        if (!toStandardOutput.empty())
            WriteStandardOutput(toStandardOutput);
    } catch (const OutputFailure&) {
        forgetAll();
        throw;
    }

    // All renames under the lock: an interrupt waits for the last of them,
    // so it finds either every file old or every file new. An old file is
    // exchanged with its temporary, so its name never disappears and the
    // temporary's name holds the very old file (its inode, owner, mode and
    // other links) until every rename is done.
    std::unique_lock lock(g_temporariesLock);
    std::vector<bool> exchanged(files.size(), false);
    const auto undo = [&](std::size_t failed, const std::string& message) {
        // What only shows now (an immutable file, a file mounted over, a
        // disk gone): the files replaced before go back as they were.
        std::string lost;
        for (std::size_t j = failed; j-- > 0;) {
            if (targets[j].How != Target::Way::Replace)
                continue;
            const int folder = targets[j].Folder.Get();
            const char* file = targets[j].File.c_str();
            FolderEntry& old = exchanged[j] ? temporaries[j] : kept[j];
            if (old.Name.empty()) {
                unlinkat(folder, file, 0);
            } else if (renameat(folder, old.Name.c_str(), folder, file) == 0) {
                g_temporaries.erase(old);
                old.Name.clear();
            } else {
                // never removed: it is all that is left of the old file
                g_temporaries.erase(old);
                lost += "; die alte Datei " + Quoted(targets[j].Name) + " liegt noch unter " +
                        Quoted(old.Name);
                old.Name.clear();
            }
        }
        lock.unlock();
        forgetAll();
        throw OutputFailure(message + lost);
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (temporaries[i].Name.empty())
            continue;
        const Target& target = targets[i];
        const int folder = target.Folder.Get();
        if (Exchange(folder, temporaries[i].Name, target.File) == 0) {
            exchanged[i] = true;
            continue;
        }
        // ENOENT: nothing there to keep. EINVAL (or ENOSYS): the file system
        // exchanges no names; the old file is kept under a second name
        // first, where a failing rename would have to be undone
        const int error = errno;
        if (error != ENOENT && error != EINVAL && error != ENOSYS)
            undo(i, CannotWrite(target.Name, GermanReason(error)));
        if (error != ENOENT && renames > 1) {
            try {
                kept[i] = KeepOldFile(target);
            } catch (const OutputFailure& failure) {
                undo(i, failure.what());
            }
        }
        if (renameat(folder, temporaries[i].Name.c_str(), folder, target.File.c_str()) != 0)
            undo(i, CannotWrite(target.Name, GermanReason(errno)));
        g_temporaries.erase(temporaries[i]);
        temporaries[i].Name.clear();
    }
    // the old files, still under the temporaries' names
    for (std::vector<FolderEntry>* names : {&temporaries, &kept})
        for (FolderEntry& old : *names)
            if (!old.Name.empty()) {
                unlinkat(old.Folder, old.Name.c_str(), 0);
                g_temporaries.erase(old);
                old.Name.clear();
            }
}

int StandardStreamOfName(const std::string& name) {
    std::string path = name;
    constexpr int kMostLinks = 40;  // as the kernel follows them
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        const std::filesystem::path parts(path);
        const std::string file = parts.filename().string();
        const std::string folder = parts.has_parent_path() ? parts.parent_path().string() : ".";
        char* resolved = realpath(folder.c_str(), nullptr);
        if (!resolved)
            return -1;
        const bool descriptors = IsOwnDescriptorFolder(resolved);
        std::free(resolved);
        if (descriptors)
            return file == "0" ? STDIN_FILENO
                   : file == "1" ? STDOUT_FILENO
                   : file == "2" ? STDERR_FILENO
                                 : -1;
        // /dev/stdout and every link that leads there, one link at a time:
        // the last one, into /proc, is the kernel's and leads to the file
        // the stream is open on
        if (!IsLink(path))
            return -1;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return -1;
        target.resize(std::size_t(length));
        path = target.starts_with('/') ? target : folder + "/" + target;
    }
    return -1;
}

std::string FileKey(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 ? KeyOfFile(status) : std::string();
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
        for (const FolderEntry& temporary : g_temporaries)
            unlinkat(temporary.Folder, temporary.Name.c_str(), 0);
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
