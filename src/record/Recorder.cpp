/*
 * Lets a game play on through another host while the answers are packed into runs and handed to a
 * sink as bytes. Each question goes to the inner host first, then to Note or NoteKey, which
 * lengthen that question's run or have Emit encode it into pending_. FlushIfDue, Landed and Finish
 * close the open runs before adding a record of their own, and Flush passes pending_ to the sink.
 * Once the sink refuses bytes the recorder writes nothing more but still answers the game.
 * FileSink queues bytes only for pipes, and TeeSink keeps a failing file from stopping the
 * recorder.
 */
#include "record/Recorder.h"

#include "record/StateHash.h"

#include "base/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zirks::record {

namespace {

constexpr std::int64_t FlushEveryMs = 1000;

// Reads errno as it stands, so a caller that must also close the descriptor takes this text first,
// before close can change it.
std::string Why() {
    return std::strerror(errno);
}

} // namespace

FileSink::FileSink(const std::string& path, const std::function<void(const std::string&)>& note)
    : path_(path) {
    // Not truncated on opening: a file that another program is recording into keeps its
    // game until the lock says it is free, and one this run records nothing into keeps
    // what it had. Opened without waiting, so that a FIFO with no reader is told of, not
    // waited on in silence.
    constexpr int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // The plain open comes first so that created_ is set only when this run made the file. If
    // another program makes it between the two opens, O_EXCL fails with EEXIST and the next round
    // opens that file instead.
    for (int attempt = 0; fd_ < 0 && attempt < 10; ++attempt) {
        fd_ = ::open(path.c_str(), flags);
        if (fd_ < 0 && errno == ENOENT) {
            fd_ = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
            created_ = fd_ >= 0;
        }
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    // With O_NONBLOCK, opening a FIFO for writing gives ENXIO while it has no reader. The second
    // open leaves the flag out and so blocks until one comes.
    if (fd_ < 0 && errno == ENXIO) {
        if (note)
            note("waiting for a program to read the FIFO " + path);
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fd_ < 0)
        throw std::runtime_error("cannot write " + path + ": " + Why());
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const std::string why =
            errno == EWOULDBLOCK ? "another program is recording into it" : Why();
        ::close(fd_);
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
    Examine(true);
}

FileSink::FileSink(int fd, std::string name) : path_(std::move(name)), fd_(fd), owned_(false) {
    Examine(false);
}

// Learns what kind of file the descriptor is, which decides how Append and Sync treat it. A
// descriptor handed in from outside keeps its flags and is never marked for emptying.
void FileSink::Examine(bool owned) {
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        return;
    pipe_ = S_ISFIFO(status.st_mode);
    emptyAtStart_ = owned && S_ISREG(status.st_mode);
    if (!owned)
        return;
    // Only a pipe is written without waiting; a file or a device takes what it is given.
    const int flags = ::fcntl(fd_, F_GETFL);
    const int wanted = pipe_ ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    if (flags < 0 || ::fcntl(fd_, F_SETFL, wanted) != 0) {
        // The destructor does not run for an object whose constructor throws, so the descriptor is
        // closed here.
        const std::string why = Why();
        ::close(fd_);
        throw std::runtime_error("cannot write " + path_ + ": " + why);
    }
}

FileSink::~FileSink() {
    // A file made for a game that never began goes again.
    if (created_ && !started_) {
        struct stat opened {};
        struct stat named {};
        // The path may name another file by now. Device and inode must both match the open
        // descriptor before the name is removed, and lstat keeps a symbolic link put in its place
        // from being followed.
        if (::fstat(fd_, &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            ::unlink(path_.c_str());
    }
    if (owned_ && fd_ >= 0)
        ::close(fd_);
}

// Makes the failure permanent: a non-empty error_ turns away every later Append and Sync. The
// queued bytes are dropped, as nothing will send them any more. It returns false so that callers
// can return its result directly.
bool FileSink::Fail(int error) {
    error_ = "cannot write " + path_ + ": " + std::strerror(error);
    if (error == EPIPE)
        error_ += " (the program reading it has closed it)";
    behind_.clear();
    sent_ = 0;
    return false;
}

// Writes from sent_ until the queue is empty or the pipe is full. A full pipe is no error: the
// rest stays queued for the next Append or Sync.
bool FileSink::Drain() {
    while (sent_ < behind_.size()) {
        // Standard output's open file is shared with the programs that started this one:
        // it does not wait only while this program writes.
        const int flags = owned_ ? -1 : ::fcntl(fd_, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        const ssize_t wrote = ::write(fd_, behind_.data() + sent_, behind_.size() - sent_);
        // Taken before the flags are put back, since that fcntl may overwrite errno.
        const int why = errno;
        if (flags >= 0)
            ::fcntl(fd_, F_SETFL, flags);
        if (wrote > 0) {
            sent_ += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && why == EINTR)
            continue;
        if (wrote < 0 && (why == EAGAIN || why == EWOULDBLOCK))
            break;
        // A write that takes nothing yet reports no error would loop for ever, so it is counted as
        // a full disk.
        return Fail(wrote < 0 ? why : ENOSPC);
    }
    if (sent_ == behind_.size()) {
        behind_.clear();
        sent_ = 0;
    } else if (sent_ > behind_.size() / 2) {
        // Erasing moves the remaining bytes, so it waits until more than half are sent. With 100
        // bytes queued, 50 sent moves nothing, while 60 sent drops those and keeps 40.
        behind_.erase(0, sent_);
        sent_ = 0;
    }
    return true;
}

bool FileSink::Append(std::string_view bytes) {
    if (!error_.empty())
        return false;
    // The first append marks the game as begun, which also keeps the destructor from removing a
    // file made here. The file is emptied before any byte is written, and only if it is a regular
    // one this sink opened.
    if (!started_) {
        started_ = true;
        if (emptyAtStart_ && ::ftruncate(fd_, 0) != 0)
            return Fail(errno);
    }
    if (!pipe_) {
        if (const int why = base::WriteAll(fd_, bytes); why != 0)
            return Fail(why);
        return true;
    }
    behind_ += bytes;
    if (!Drain())
        return false;
    // Measured after Drain, so only bytes the pipe would not take count against the limit. Fail
    // clears the queue and sets a general text, which the next line replaces with the real reason.
    if (behind_.size() - sent_ > MostBehind) {
        Fail(EAGAIN);
        error_ = "cannot write " + path_ + ": the program reading it fell more than " +
                 std::to_string(MostBehind >> 20) + " MiB behind";
        return false;
    }
    return true;
}

bool FileSink::Sync() {
    if (!error_.empty())
        return false;
    if (!pipe_) {
        // EINVAL means the descriptor is of a kind that cannot be synced, such as a terminal, and
        // is no failure to write.
        if (::fsync(fd_) != 0 && errno != EINVAL) {
            error_ = "cannot write " + path_ + ": " + Why();
            return false;
        }
        return true;
    }
    // The reader is given the end while it keeps taking: seconds without a byte taken
    // are a reader that has stopped.
    constexpr int StillMs = 5000;
    // Each round polls with a fresh timeout, so the limit is on the silence between two takings,
    // not on the whole wait. A slow reader that takes a little every 4 s is waited for to the end.
    while (sent_ < behind_.size()) {
        pollfd ready{fd_, POLLOUT, 0};
        const int got = ::poll(&ready, 1, StillMs);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0) {
            Fail(EAGAIN);
            error_ = "cannot write " + path_ + ": the program reading it took nothing for " +
                     std::to_string(StillMs / 1000) + " s";
            return false;
        }
        if (!Drain())
            return false;
    }
    return true;
}

// Returns true even when the file fails, because the copy in memory is complete. A Recorder
// writing here therefore does not stop for the file's sake.
bool TeeSink::Append(std::string_view bytes) {
    memory_.Append(bytes);
    if (file_ != nullptr && !file_->Append(bytes))
        FileStopped();
    return true;
}

bool TeeSink::Sync() {
    if (file_ != nullptr && !file_->Sync())
        FileStopped();
    return true;
}

// The error is read before the pointer is dropped. With file_ null, later calls skip the file, so
// this runs at most once.
void TeeSink::FileStopped() {
    if (onFileStop_)
        onFileStop_(file_->Error());
    file_ = nullptr;
}

Recorder::Recorder(platform::Host& inner, Sink& sink, const Header& header,
                   std::function<std::int64_t()> elapsedMs)
    : inner_(inner), sink_(sink), elapsedMs_(std::move(elapsedMs)) {
    // The header goes out with the first answer, once OnStop can be told of a failure.
    pending_ = HeaderBytes(header);
}

// After Finish there is nothing left to write. Otherwise the open runs must be closed first, as
// answers still being counted are not yet in pending_.
Recorder::~Recorder() {
    if (!finished_) {
        CloseRuns();
        Flush();
    }
}

std::string Recorder::PollKey() {
    std::string key = inner_.PollKey();
    NoteKey(key);
    return key;
}

std::int32_t Recorder::ClockHundredths() {
    const std::int32_t hundredths = inner_.ClockHundredths();
    Note(Ask::Clock, hundredths);
    return hundredths;
}

int Recorder::StickAxis(int axis) {
    const int value = inner_.StickAxis(axis);
    Note(axis == 0 ? Ask::StickX : Ask::StickY, value);
    return value;
}

bool Recorder::ButtonPressedSince() {
    const bool pressed = inner_.ButtonPressedSince();
    Note(Ask::Pressed, pressed ? 1 : 0);
    return pressed;
}

bool Recorder::ButtonDown() {
    const bool down = inner_.ButtonDown();
    Note(Ask::Down, down ? 1 : 0);
    return down;
}

bool Recorder::HasStick() {
    const bool present = inner_.HasStick();
    Note(Ask::HasStick, present ? 1 : 0);
    return present;
}

// A different answer closes this question's run only; the other runs stay open. For stick answers
// 5, 5, 7 the second 5 raises Count to 2, then 7 emits "5, twice" and starts a new run with Count
// 1. Emit has to come before the fields are overwritten. On the first answer Count is 0 and it
// writes nothing.
void Recorder::Note(Ask question, std::int64_t value) {
    Run& run = runs_[static_cast<int>(question)];
    if (run.Started && run.Value == value) {
        Grow(question);
        return;
    }
    Emit(question);
    run.Started = true;
    run.Fresh = true;
    run.Value = value;
    run.Count = 1;
    FlushIfDue();
}

void Recorder::NoteKey(const std::string& key) {
    Run& run = runs_[static_cast<int>(Ask::Key)];
    if (run.Started && run.Key == key) {
        Grow(Ask::Key);
        return;
    }
    Emit(Ask::Key);
    run.Started = true;
    run.Fresh = true;
    run.Key = key;
    run.Count = 1;
    FlushIfDue();
}

// At MaxRun the count so far is written and starts again from 0, while the run itself stays open.
// The elapsed time is looked at only when Count is a multiple of 64, which keeps fast polling
// cheap.
void Recorder::Grow(Ask question) {
    Run& run = runs_[static_cast<int>(question)];
    if (++run.Count == MaxRun)
        Emit(question);
    // A wait that answers the same again and again still reaches the disk every second.
    if ((run.Count & 0x3F) == 0)
        FlushIfDue();
}

// Encodes what a run has gathered since it was last written, then leaves it open with Count 0.
// Fresh tells whether its value is still to be written: a run cut by a flush goes on as a bare
// Repeat with a count. A key "a" answered three times gives a Key tag, the byte, then Repeat and
// 2; answered once, it gives no count at all.
void Recorder::Emit(Ask question) {
    Run& run = runs_[static_cast<int>(question)];
    if (run.Count == 0)
        return;
    if (stopped_) {
        run.Count = 0;
        return;
    }
    const auto put = [this](Ask asked, Op op) {
        pending_.push_back(static_cast<char>(AnswerTag(asked, op)));
    };
    std::uint64_t count = run.Count;
    if (!run.Fresh) {
        put(question, Op::Repeat);
    } else if (question == Ask::Key && !run.Key.empty()) {
        // A key is pressed once: the poll after it finds the next key or none.
        put(question, run.Key.size() == 2 ? Op::Extended : Op::Key);
        pending_.push_back(run.Key.back());
        if (--count != 0)
            put(question, Op::Repeat);
    } else if (question == Ask::Clock && run.WroteValue &&
               NextTickHundredths(run.Written) == run.Value) {
        // The short form needs an earlier clock value to count from, hence the test of WroteValue.
        // Written moves along in both forms, so that the next difference starts from the right
        // value.
        put(question, Op::NextTick);
        run.Written = run.Value;
    } else {
        put(question, Op::Value);
        if (question == Ask::Clock) {
            // The first clock value is told from 0, later ones from the last written: 500 and then
            // 620 stores a difference of 120. ZigZag keeps a small step backwards short as well.
            PutVarint(pending_, ZigZag(run.Value - run.Written));
            run.Written = run.Value;
            run.WroteValue = true;
        } else if (question != Ask::Key) {
            pending_.push_back(static_cast<char>(run.Value));
        }
    }
    if (count != 0)
        PutVarint(pending_, count);
    run.Count = 0;
    run.Fresh = false;
}

// Questions are numbered from 1, so slot 0 of runs_ stays unused. A record added after this call
// stands behind every answer given before it.
void Recorder::CloseRuns() {
    for (int question = 1; question <= AskCount; ++question)
        Emit(static_cast<Ask>(question));
}

void Recorder::Mark(std::uint8_t tag, std::int64_t ms) {
    pending_.push_back(static_cast<char>(tag));
    PutVarint(pending_, static_cast<std::uint64_t>(ms > 0 ? ms : 0));
}

// Called after an answer is counted, so that answer is part of what is flushed. With the last
// flush at 3000 ms, 3999 does nothing and 4000 closes the runs and adds a time record.
void Recorder::FlushIfDue() {
    if (stopped_)
        return;
    if (!headerWritten_) {
        headerWritten_ = true;
        Flush();
    }
    const std::int64_t now = elapsedMs_();
    if (now - lastFlushMs_ < FlushEveryMs)
        return;
    lastFlushMs_ = now;
    CloseRuns();
    Mark(TimeTag, now);
    Flush();
}

void Recorder::Landed(const Game& game) {
    CloseRuns();
    const std::int64_t now = elapsedMs_();
    Mark(CheckTag, now);
    const std::uint64_t hash = StateHash(game);
    // The hash goes out lowest byte first, whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i)
        pending_.push_back(static_cast<char>(hash >> (8 * i)));
    // The check record carries the time too, so the wait for the next time record starts again
    // here.
    lastFlushMs_ = now;
    Flush();
}

// Only the first call counts, and finished_ also keeps the destructor from adding anything after
// the end record. Sync is tried only if the last Flush went through, so OnStop is not called
// twice.
void Recorder::Finish(platform::EndReason reason) {
    if (finished_)
        return;
    finished_ = true;
    CloseRuns();
    pending_.push_back(static_cast<char>(EndTag));
    pending_.push_back(static_cast<char>(reason));
    PutVarint(pending_, static_cast<std::uint64_t>(std::max<std::int64_t>(elapsedMs_(), 0)));
    Flush();
    if (!stopped_ && !sink_.Sync()) {
        stopped_ = true;
        if (OnStop)
            OnStop(sink_.Error());
    }
}

// pending_ is emptied whether or not the sink took it, so a stopped recording does not grow in
// memory. stopped_ is set before OnStop is called, and later flushes end at the first test.
void Recorder::Flush() {
    if (stopped_ || pending_.empty()) {
        pending_.clear();
        return;
    }
    const bool written = sink_.Append(pending_);
    pending_.clear();
    if (!written) {
        stopped_ = true;
        if (OnStop)
            OnStop(sink_.Error());
    }
}

} // namespace zirks::record
