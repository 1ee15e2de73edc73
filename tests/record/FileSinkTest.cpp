// A recording's file: a pipe whose reader stops is never waited on, and one whose reader
// falls too far behind stops the recording with a message.

#include "../base/InChild.h"
#include "record/Recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zirks::record {
namespace {

using zirks::testing::WithinAMinute;

constexpr std::size_t MiB = std::size_t{1} << 20;

TEST(FileSink, APipeWhoseReaderFallsFarBehindStopsTheRecordingWithoutWaiting) {
    for (const bool named : {true, false}) {
        char folder[] = "/tmp/zirks-file-sink.XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        const std::string fifo = std::string(folder) + "/fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The reader's end, held open and never read.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ::fcntl(reader, F_SETPIPE_SZ, 4096);
        const int status = WithinAMinute([&] {
            const int out = named ? -1 : ::open(fifo.c_str(), O_WRONLY);
            FileSink sink = named ? FileSink(fifo) : FileSink(out, "standard output");
            const std::string chunk(64 << 10, 'z');
            std::size_t given = 0;
            while (sink.Append(chunk)) {
                given += chunk.size();
                if (given > 4 * MiB)
                    return 2;
            }
            if (given < MiB)
                return 3;
            const std::string said = sink.Error();
            if (said.find("the program reading it fell more than 1 MiB behind") ==
                std::string::npos)
                return 4;
            // Stopped, it stays so.
            return sink.Append("more") || sink.Sync() ? 5 : 0;
        });
        EXPECT_EQ(status, 0) << (named ? "a FIFO named" : "an open pipe");
        ::close(reader);
        ::unlink(fifo.c_str());
        ::rmdir(folder);
    }
}

} // namespace
} // namespace zirks::record
