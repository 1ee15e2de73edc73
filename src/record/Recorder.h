#pragma once
// Recording a game: a host decorator that passes every question the game asks to the
// real host and writes the answer down, as runs of equal answers, with a check record
// after every landing and an end record. It writes as the game goes, at least once a
// second and at every landing, so a game cut short keeps all but its last moments.

#include "game/Game.h"
#include "platform/Host.h"
#include "record/Format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zirks::record {

// Where a recording goes.
class Sink {
public:
    virtual ~Sink() = default;
    // False when the bytes could not all be written; Error() then says why.
    virtual bool Append(std::string_view bytes) = 0;
    // Makes everything appended safe on the disk.
    virtual bool Sync() { return true; }
    virtual std::string Error() const { return {}; }
};

// A recording kept in memory, for a page that offers it as a download at the end.
class MemorySink final : public Sink {
public:
    bool Append(std::string_view bytes) override {
        bytes_ += bytes;
        return true;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// A recording written to a file as it goes. The file is locked while it is written, so a
// second program recording to the same file is refused instead of mixing two games. A
// file is emptied only when the first bytes come, so a run that plays no game leaves it
// as it was (and one it made removed).
//
// A pipe or FIFO is written without ever waiting: what its reader has not taken yet is
// kept, and a reader that falls more than MostBehind bytes behind, or closes its end,
// stops the recording (SIGPIPE must be ignored, the closed end being an error of write).
class FileSink final : public Sink {
public:
    static constexpr std::size_t MostBehind = std::size_t{1} << 20;

    // Throws std::runtime_error naming the file and the reason when it cannot be written.
    // A FIFO that no program reads yet is waited for, once `note` has said so.
    explicit FileSink(const std::string& path,
                      const std::function<void(const std::string&)>& note = {});
    // An open file (standard output), named `name` in the messages; left open at the end.
    FileSink(int fd, std::string name);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool Append(std::string_view bytes) override;
    // For a pipe, waits for its reader to take what is left, while it takes something
    // every few seconds.
    bool Sync() override;
    std::string Error() const override { return error_; }

private:
    void Examine(bool owned);
    bool Fail(int error);
    // Writes what the pipe takes now: false on an error.
    bool Drain();

    std::string path_;
    int fd_ = -1;
    bool owned_ = true;
    bool created_ = false;
    bool emptyAtStart_ = false;
    bool started_ = false;
    bool pipe_ = false;
    // Bytes a pipe's reader has yet to take, from `sent_` on.
    std::string behind_;
    std::size_t sent_ = 0;
    std::string error_;
};

// A game's recording kept whole in memory (for the best scores) and written to a file as
// it goes while that file can be written: a file that fails is told once to `onFileStop`,
// and the copy in memory goes on.
class TeeSink final : public Sink {
public:
    TeeSink(FileSink* file, std::function<void(const std::string&)> onFileStop)
        : file_(file), onFileStop_(std::move(onFileStop)) {}
    bool Append(std::string_view bytes) override;
    bool Sync() override;
    const std::string& Bytes() const { return memory_.Bytes(); }

private:
    void FileStopped();

    MemorySink memory_;
    FileSink* file_;
    std::function<void(const std::string&)> onFileStop_;
};

class Recorder final : public platform::Host {
public:
    // `elapsedMs` tells the milliseconds since the start, as the recording host counts them
    // (the virtual clock, or the real time since the window opened).
    Recorder(platform::Host& inner, Sink& sink, const Header& header,
             std::function<std::int64_t()> elapsedMs);
    // A recording left without Finish() (an error unwinding the game) keeps what was
    // played, without an end record.
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    std::string PollKey() override;
    std::int32_t ClockHundredths() override;
    int StickAxis(int axis) override;
    bool ButtonPressedSince() override;
    bool ButtonDown() override;
    bool HasStick() override;

    // The check record of a landing; call it from the game's after-landing hook.
    void Landed(const Game& game);
    // The end record; the recording is complete.
    void Finish(platform::EndReason reason);

    // Told once, with the reason, when writing fails: the recording stops there and the
    // game goes on.
    std::function<void(const std::string&)> OnStop;

private:
    struct Run {
        bool Started = false;
        bool Fresh = false;
        std::int64_t Value = 0;
        std::string Key;
        std::uint64_t Count = 0;
        // The clock value the reader last saw, which the next one is told from.
        std::int64_t Written = 0;
        bool WroteValue = false;
    };

    void Note(Ask question, std::int64_t value);
    void NoteKey(const std::string& key);
    void Grow(Ask question);
    void Emit(Ask question);
    void CloseRuns();
    void Mark(std::uint8_t tag, std::int64_t ms);
    void FlushIfDue();
    void Flush();

    platform::Host& inner_;
    Sink& sink_;
    std::function<std::int64_t()> elapsedMs_;
    std::array<Run, AskCount + 1> runs_{};
    std::string pending_;
    std::int64_t lastFlushMs_ = 0;
    bool headerWritten_ = false;
    bool stopped_ = false;
    bool finished_ = false;
};

} // namespace zirks::record
