#pragma once
// A file a program writes its results to, written so that nothing is lost silently: every
// write and the close are checked, and a failure names the file, the option that named it
// and the reason. A file is written under a temporary name in its folder and renamed into
// place only once it is whole, so a failed or interrupted run leaves the file that was
// there before. Standard output ("-"), devices and pipes are written straight.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zirks::app {

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutputFile {
public:
    // Opens at once, so that a path that cannot be written is reported before any work is
    // done. `option` is what named the file ("--dump"); "-" is `standardOutput`.
    // Throws OutputError.
    OutputFile(std::string option, std::string path, int standardOutput = 1);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Without Commit, the temporary file is removed and the named file left as it was.
    ~OutputFile();

    // Throws OutputError when not every byte could be written.
    void Write(std::string_view bytes);
    // Everything written reaches the disk: synced and closed. Throws OutputError.
    void Finish();
    // The finished file takes its name (finishing it first if need be). Throws
    // OutputError.
    void Commit();

private:
    [[noreturn]] void Fail(const std::string& what, int error) const;
    void Discard() noexcept;

    std::string option_;
    std::string path_;
    // The file the temporary one replaces (a symbolic link's target); empty when the
    // output is written straight.
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool owned_ = false;
    bool finished_ = false;
};

// What a path names, to tell when two options name one file: the device and inode of a
// file that exists, else the path made absolute with every link resolved. "-" is the
// file open as `standardStream` (or, when that is closed, only "-").
struct FileIdentity {
    bool Exists = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::string Path;
    bool Regular = false;
    // A character device (/dev/null, a terminal): it keeps nothing that two results
    // written into it could spoil.
    bool Sink = false;
};

FileIdentity IdentifyFile(const std::string& path, int standardStream);
// Whether two results would be written into one file; never for a sink.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// A path for messages: "standard output" for "-", else the path quoted when it needs to
// be.
std::string DescribeOutput(const std::string& path);

} // namespace zirks::app
