// Files that appear whole or not at all.
//
// Every file is first written to a temporary file in its target's folder
// (".NAME.XXXXXX") and put in its place once it is complete, so a reader
// never sees half a file and a failure leaves the target as it was. The
// folder is held open and the temporary named relative to it, so a target
// whose path is just short of PATH_MAX takes the longer name too. The name
// is used as a path and nothing else: no shell, no pipe, no URL.
//
// What stands at the target decides how it is written:
//   nothing, or a regular file   the temporary takes its name; a replaced
//                                file keeps its permission bits
//   a link                       followed (also through several links): the
//                                file it leads to is written as above, and
//                                the link stays; a link that leads nowhere
//                                gets its file created where it points
//   a name of standard output    part of standard output (/dev/stdout,
//                                /dev/fd/1, /proc/self/fd/1, a link to one):
//                                never renamed over, also where it is
//                                redirected into a file
//   a name of standard error     written into it (/dev/stderr, /dev/fd/2)
//   a character device or FIFO   written straight into (/dev/null, a pipe);
//                                never renamed over
//   a name of standard input,    refused, with a German reason
//   a folder, socket, block device,
//   or a link to one of them
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fg {

// A file that cannot be written, with its German message.
class OutputFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OutputFile {
    std::string Path;
    std::string Bytes;
};

// The German text of a system error number ("keine Berechtigung"); never
// the C library's English one.
std::string GermanReason(int error);

// What identifies the place a file name writes to, after the links at it
// are followed: a file that is there by its device and inode, so that
// every name of it (two spellings, a symbolic link, a hard link) has the
// same key; a file still to be made by its folder (device and inode) and
// its name in it ("a.png", "./a.png", "../here/a.png"). Where the folder
// cannot be looked at, the name made absolute.
std::string TargetKey(const std::string& path);

// The standard stream a file name stands for: STDIN_FILENO, STDOUT_FILENO
// or STDERR_FILENO for /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N of this process,
// and any link (or chain of links) that leads to one of them; -1 for every
// other name. "-" is no file name here: the options decide what it means.
int StandardStreamOfName(const std::string& name);

// The key TargetKey gives every name of the file open as `fd`; "" when it
// cannot be looked at.
std::string FileKey(int fd);

// Checks every target first (its folder exists and takes new files, is
// neither append-only nor immutable, the name fits the folder, a sticky
// folder lets the file be replaced, no folder or socket stands there); then
// writes every file into its temporary (or, for a device or FIFO, nothing
// yet); then writes the devices and FIFOs, then `standardOutput` followed
// by the files named as standard output; then puts all temporaries in
// place, holding off an interrupt until the last is done. An old file is
// exchanged with its temporary (renameat2 with RENAME_EXCHANGE): its name
// never disappears, and until the end the temporary's name holds the very
// old file, its inode, owner, mode and other links. Where the file system
// exchanges no names (EINVAL), and several files are replaced, the old file
// is kept under a second name before it is renamed over: a hard link, or,
// where even that is refused, a copy of its bytes and permission bits (the
// one case in which a rollback brings back another inode). On a failure
// before the renames, every temporary of the call is removed and
// OutputFailure is raised with no target touched (a device or FIFO written
// before a later failure keeps what it got, and so does standard output).
// A rename that fails after others (an immutable file, a file mounted over)
// puts the old files back, the new ones removed, and raises OutputFailure:
// every target is as it was, and no temporary is left. On success the old
// files are removed.
//
// A replaced file keeps its permission bits (rwx for owner, group and
// others); set-user-ID, set-group-ID and sticky bits are dropped, as cp
// drops them: the new file is the writer's, not the old file's owner's.
void WriteFilesWhole(const std::vector<OutputFile>& files, std::string_view standardOutput = {});

// Writes all of `text` to standard output; OutputFailure when it cannot
// (also for a reader that went away, EPIPE, when SIGPIPE is ignored).
void WriteStandardOutput(std::string_view text);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every
// thread started after it, and starts a thread that waits for them. On one,
// it waits for renames under way to finish, removes every temporary file
// still being written, reports the interruption on standard error and ends
// the process by that signal; no rename happens after the removal. Call
// once, from main, before any other thread starts.
void RemoveTemporariesOnInterrupt();

}  // namespace fg
