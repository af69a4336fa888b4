// Files that appear whole or not at all.
//
// Every file is first written to a temporary file in its target's folder
// (".NAME.XXXXXX") and renamed onto the target once it is complete, so a
// reader never sees half a file and a failure leaves the target as it was.
// The name is used as a path and nothing else: no shell, no pipe, no URL;
// an existing target is replaced, a link at the target is replaced by the
// file rather than written through.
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

// Writes every file into its temporary, then renames them all. When one
// cannot be written, every temporary of the call is removed and
// OutputFailure is raised before any target has been touched (only a
// failing rename, which comes after all the writing, can leave the files
// renamed before it in place).
void WriteFilesWhole(const std::vector<OutputFile>& files);

// Writes all of `text` to standard output; OutputFailure when it cannot.
void WriteStandardOutput(std::string_view text);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every
// thread started after it, and starts a thread that waits for them. On one,
// it removes every temporary file still being written, reports the
// interruption on standard error and ends the process by that signal; no
// rename happens after the removal. Call once, from main, before any other
// thread starts.
void RemoveTemporariesOnInterrupt();

}  // namespace fg
