#pragma once
// Games on their way to a board, kept as files so that none is lost to a board that is
// down, a network that is away or a program that is closed: each waits in the outbox
// folder, with its token, until the board acknowledges it (200 or 202); one the board
// refuses (a 4xx) goes aside into refused/, with the board's reason, never away; one
// acknowledged waits in sent/ until its verdict is known. Every file is written whole
// (base/ReplaceFile.h) and readable by its owner only, as it holds the game's token.
//
// A parcel's file is one line of JSON (what the outbox knows of it) and the recording's
// bytes after it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zirks::board {

struct Parcel {
    std::filesystem::path File;
    std::string Board;
    std::string Token;
    std::string Recording;
    // What the player saw: "1,200 at level 3".
    std::string Summary;
    // Seconds since 1970.
    std::int64_t Made = 0;
    int Tries = 0;
    std::int64_t NextTry = 0;
    // Once sent: the game's number on the board. Once refused: the board's words.
    std::int64_t Game = 0;
    std::string Refusal;
};

class Outbox {
public:
    // `warn` hears of files that cannot be read (they stay where they are) and of damaged
    // ones (each set aside beside itself as NAME.damaged, once).
    Outbox(std::filesystem::path folder, std::function<void(const std::string&)> warn);

    const std::filesystem::path& Folder() const { return folder_; }

    // Keeps a game to send; throws base::FileError when it cannot be kept.
    Parcel Add(const std::string& board, const std::string& token, const std::string& recording,
               const std::string& summary, std::int64_t now);
    // The games waiting to be sent, oldest first.
    std::vector<Parcel> Waiting() const;
    // The games sent whose verdict is not known yet.
    std::vector<Parcel> AwaitingVerdict() const;
    // The games the board refused.
    std::vector<Parcel> Refused() const;

    // Not sent this time: tried again after a wait that doubles with every try, or after
    // `retryAfter` seconds if the board asked for longer (boardclient/RetryWait.h).
    void Later(Parcel& parcel, std::int64_t now, std::int64_t retryAfter);
    // Acknowledged: kept in sent/ with the game's number until its verdict is read.
    void Sent(Parcel& parcel, std::int64_t game);
    // Counted, and told: the board keeps it now.
    void Judged(const Parcel& parcel);
    // Refused by the board (when sent, or by its verdict): kept aside with the reason.
    void SetAside(Parcel& parcel, const std::string& why);

private:
    std::vector<Parcel> Read(const std::filesystem::path& folder) const;
    void Write(const Parcel& parcel) const;
    void Move(Parcel& parcel, const std::filesystem::path& folder) const;

    std::filesystem::path folder_;
    std::function<void(const std::string&)> warn_;
};

} // namespace zirks::board
