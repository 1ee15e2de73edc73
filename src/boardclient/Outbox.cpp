/*
 * Keeps each game to send as a file whose folder tells its state, with no index in memory: every
 * listing goes back to the disk, so games left by an earlier run turn up like new ones. A Parcel
 * is tied to its file by its File field; a failed try rewrites that file in place, while an
 * acknowledgement or a refusal writes it into another folder and changes File. Callers must
 * therefore go on with the same Parcel object after each step. Nothing here takes a lock, so
 * keeping two threads off one parcel is up to the caller.
 */
#include "boardclient/Outbox.h"

#include "base/Quote.h"
#include "base/ReadFile.h"
#include "base/ReplaceFile.h"
#include "boardclient/BoardClient.h"
#include "boardclient/RetryWait.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <random>
#include <system_error>
#include <type_traits>

namespace zirks::board {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr unsigned OwnerOnly = 0600;
// Read takes just the names with this ending, which is why adding .damaged to a name takes the
// file out of every later listing.
constexpr std::string_view Ending = ".zsend";
// Far beyond a recording of hours of play.
constexpr std::size_t LargestParcel = std::size_t{64} << 20;

// A field of a parcel's head, or nothing when it is missing or of another kind.
template <typename T>
std::optional<T> HeadField(const json& head, const char* name, bool required) {
    const auto at = head.find(name);
    // A missing optional field reads as an empty string or 0, which lets the caller take an empty
    // result for it as a sign of the wrong kind.
    if (at == head.end())
        return required ? std::nullopt : std::optional<T>(T{});
    if constexpr (std::is_same_v<T, std::string>) {
        if (!at->is_string())
            return std::nullopt;
    } else {
        if (!at->is_number_integer())
            return std::nullopt;
    }
    try {
        return at->get<T>();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// What a parcel's file holds, or why it is no parcel this program wrote.
std::string ReadParcel(const std::string& bytes, Parcel& parcel) {
    // The first newline ends the head: dump() escapes newlines inside strings, so the head has
    // none of its own, and the recording after it may hold any bytes, newlines included.
    const auto line = bytes.find('\n');
    if (line == std::string::npos)
        return "it has no head line";
    const json head = json::parse(bytes.substr(0, line), nullptr, false);
    if (!head.is_object())
        return "its head line is not a JSON object";
    const auto board = HeadField<std::string>(head, "board", true);
    const auto token = HeadField<std::string>(head, "token", true);
    const auto summary = HeadField<std::string>(head, "summary", false);
    const auto made = HeadField<std::int64_t>(head, "made", false);
    const auto tries = HeadField<int>(head, "tries", false);
    const auto nextTry = HeadField<std::int64_t>(head, "next-try", false);
    const auto game = HeadField<std::int64_t>(head, "game", false);
    const auto refusal = HeadField<std::string>(head, "refusal", false);
    if (!board)
        return "it names no board";
    if (const std::string why = WhyNotBoardAddress(*board); !why.empty())
        return "its board " + base::Quoted(*board) + " is no address: " + why;
    if (!token || token->empty())
        return "it holds no token";
    if (!summary || !made || !tries || !nextTry || !game || !refusal)
        return "a field of its head line is of the wrong kind";
    // Filled only after every check has passed, so a parcel turned down keeps its fields as they
    // were; File is the caller's to set.
    parcel.Board = *board;
    parcel.Token = *token;
    parcel.Summary = *summary;
    parcel.Made = *made;
    parcel.Tries = *tries;
    parcel.NextTry = *nextTry;
    parcel.Game = *game;
    parcel.Refusal = *refusal;
    parcel.Recording = bytes.substr(line + 1);
    return {};
}

// Gives names such as 1000-42.zsend for second 1000; the random part, below 1,000,000,000, makes a
// clash between games of the same second unlikely.
std::string NewName(std::int64_t now) {
    std::random_device random;
    return std::to_string(now) + "-" + std::to_string(random() % 1000000000) + std::string(Ending);
}

} // namespace

Outbox::Outbox(fs::path folder, std::function<void(const std::string&)> warn)
    : folder_(std::move(folder)), warn_(std::move(warn)) {}

void Outbox::Write(const Parcel& parcel) const {
    const json head = {{"board", parcel.Board},     {"token", parcel.Token},
                       {"summary", parcel.Summary}, {"made", parcel.Made},
                       {"tries", parcel.Tries},     {"next-try", parcel.NextTry},
                       {"game", parcel.Game},       {"refusal", parcel.Refusal}};
    // Without an indent dump() puts the head on one line, which ReadParcel relies on to find the
    // recording.
    base::ReplaceWholeFile(parcel.File, head.dump() + "\n" + parcel.Recording, OwnerOnly);
    // A file that was there before keeps its mode: this one holds a token.
    std::error_code ignored;
    fs::permissions(parcel.File, fs::perms::owner_read | fs::perms::owner_write, ignored);
}

// The game is due at once, as NextTry is the moment it was made, and it is on disk before the
// parcel is returned.
Parcel Outbox::Add(const std::string& board, const std::string& token, const std::string& recording,
                   const std::string& summary, std::int64_t now) {
    base::CreateFolders(folder_);
    Parcel parcel;
    parcel.File = folder_ / NewName(now);
    parcel.Board = board;
    parcel.Token = token;
    parcel.Recording = recording;
    parcel.Summary = summary;
    parcel.Made = now;
    parcel.NextTry = now;
    Write(parcel);
    return parcel;
}

std::vector<Parcel> Outbox::Read(const fs::path& folder) const {
    std::vector<Parcel> parcels;
    std::error_code error;
    // A folder that is missing or cannot be opened gives an error here and so an empty list; an
    // error on the way ends the walk with what was found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path file = it->path();
        const std::string name = file.filename().string();
        // Temporary files of a write in progress begin with a dot.
        if (name.starts_with(".") || !name.ends_with(Ending))
            continue;
        std::optional<std::string> bytes;
        try {
            bytes = base::ReadWholeFile(file, LargestParcel);
        } catch (const std::exception& why) {
            // One that cannot be read now (its mode, a full memory): left where it is.
            warn_(why.what());
            continue;
        }
        if (!bytes)
            continue;
        Parcel parcel;
        parcel.File = file;
        if (const std::string why = ReadParcel(*bytes, parcel); !why.empty()) {
            // A file damaged, or one this program did not write: set aside, never lost, so
            // that it holds up neither this start nor the next.
            const fs::path aside = file.string() + ".damaged";
            std::error_code moved;
            fs::rename(file, aside, moved);
            warn_(moved ? file.string() + " is not a game to send (" + why +
                              "), and cannot be set aside: " + moved.message()
                        : file.string() + " is not a game to send (" + why + "); it is kept as " +
                              aside.string());
            continue;
        }
        parcels.push_back(std::move(parcel));
    }
    // Equal times fall back to the path, which gives the same order on each reading: games made at
    // 5, 3 and 5 come out as 3, then the two of 5 by name.
    std::sort(parcels.begin(), parcels.end(), [](const Parcel& a, const Parcel& b) {
        return a.Made != b.Made ? a.Made < b.Made : a.File < b.File;
    });
    return parcels;
}

std::vector<Parcel> Outbox::Waiting() const {
    return Read(folder_);
}

std::vector<Parcel> Outbox::AwaitingVerdict() const {
    return Read(folder_ / "sent");
}

std::vector<Parcel> Outbox::Refused() const {
    return Read(folder_ / "refused");
}

void Outbox::Later(Parcel& parcel, std::int64_t now, std::int64_t retryAfter) {
    // Counted before the wait is worked out, so the first failure asks RetryWait for try 1; both
    // numbers are saved and outlive a restart.
    ++parcel.Tries;
    parcel.NextTry = now + RetryWait(parcel.Tries, retryAfter);
    Write(parcel);
}

void Outbox::Move(Parcel& parcel, const fs::path& folder) const {
    const fs::path from = parcel.File;
    base::CreateFolders(folder);
    // Write goes by parcel.File, so the new place is set first; callers can also name it to the
    // player once the move returns.
    parcel.File = folder / from.filename();
    // Written there before it goes from here: a crash between the two sends it again,
    // which the board takes as the same game.
    Write(parcel);
    std::error_code error;
    if (!fs::remove(from, error) && error)
        throw base::FileError("cannot remove " + from.string() + ": " + error.message());
}

void Outbox::Sent(Parcel& parcel, std::int64_t game) {
    // Set before the move, so that the number is in the file's head and the verdict can be asked
    // for after a restart.
    parcel.Game = game;
    Move(parcel, folder_ / "sent");
}

void Outbox::Judged(const Parcel& parcel) {
    std::error_code error;
    if (!fs::remove(parcel.File, error) && error)
        throw base::FileError("cannot remove " + parcel.File.string() + ": " + error.message());
}

void Outbox::SetAside(Parcel& parcel, const std::string& why) {
    parcel.Refusal = why;
    Move(parcel, folder_ / "refused");
}

} // namespace zirks::board
