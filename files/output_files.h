// Files that appear whole or not at all.
//
// Every file is first written to a temporary file in its target's folder
// (".NAME.XXXXXX") and renamed onto the target once it is complete, so a
// reader never sees half a file and a failure leaves the target as it was.
// The name is used as a path and nothing else: no shell, no pipe, no URL.
//
// What stands at the target decides how it is written:
//   nothing, or a regular file   the temporary is renamed onto it; a
//                                replaced file keeps its permission bits
//   a link                       followed (also through several links): the
//                                file it leads to is written as above, and
//                                the link stays; a link that leads nowhere
//                                gets its file created where it points
//   a character device or FIFO   written straight into (/dev/null, a pipe,
//                                /dev/stdout); never renamed over
//   a folder, socket, block device,
//   or a link to one of them     refused, with a German reason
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
// are followed: its folder (device and inode) and its name in it. Two names
// with the same key ("a.png", "./a.png", "../here/a.png") write the same
// file. Where the folder cannot be looked at, the name made absolute.
std::string TargetKey(const std::string& path);

// Checks every target first (its folder exists and takes new files, the
// name fits the folder, a sticky folder lets the file be replaced, no folder
// or socket stands there); then writes every file into its temporary (or,
// for a device or FIFO, nothing yet); then writes the devices and FIFOs;
// then renames all temporaries, holding off an interrupt until the last
// rename is done. On a failure before the renames, every temporary of the
// call is removed and OutputFailure is raised with no target touched (a
// device or FIFO written before a later failure keeps what it got). Only a
// rename that fails after all these checks (the disk removed, say) can
// leave the files renamed before it in place.
void WriteFilesWhole(const std::vector<OutputFile>& files);

// Writes all of `text` to standard output; OutputFailure when it cannot.
void WriteStandardOutput(std::string_view text);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every
// thread started after it, and starts a thread that waits for them. On one,
// it waits for renames under way to finish, removes every temporary file
// still being written, reports the interruption on standard error and ends
// the process by that signal; no rename happens after the removal. Call
// once, from main, before any other thread starts.
void RemoveTemporariesOnInterrupt();

}  // namespace fg
