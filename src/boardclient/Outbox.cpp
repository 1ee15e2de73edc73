#include "boardclient/Outbox.h"

#include "base/ReadFile.h"
#include "base/ReplaceFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <system_error>

namespace zirks::board {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr unsigned OwnerOnly = 0600;
constexpr std::string_view Ending = ".zsend";
// Far beyond a recording of hours of play.
constexpr std::size_t LargestParcel = std::size_t{64} << 20;
constexpr std::int64_t FirstWait = 60;
constexpr std::int64_t LongestWait = 6 * 3600;

std::string NewName(std::int64_t now) {
    std::random_device random;
    return std::to_string(now) + "-" + std::to_string(random() % 1000000000) + std::string(Ending);
}

} // namespace

Outbox::Outbox(fs::path folder, std::function<void(const std::string&)> warn)
    : folder_(std::move(folder)), warn_(std::move(warn)) {}

std::int64_t Outbox::WaitAfter(int tries) {
    std::int64_t wait = FirstWait;
    for (int i = 1; i < tries && wait < LongestWait; ++i)
        wait *= 2;
    return std::min(wait, LongestWait);
}

void Outbox::Write(const Parcel& parcel) const {
    const json head = {{"board", parcel.Board},     {"token", parcel.Token},
                       {"summary", parcel.Summary}, {"made", parcel.Made},
                       {"tries", parcel.Tries},     {"next-try", parcel.NextTry},
                       {"game", parcel.Game},       {"refusal", parcel.Refusal}};
    base::ReplaceWholeFile(parcel.File, head.dump() + "\n" + parcel.Recording, OwnerOnly);
    // A file that was there before keeps its mode: this one holds a token.
    std::error_code ignored;
    fs::permissions(parcel.File, fs::perms::owner_read | fs::perms::owner_write, ignored);
}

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
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path file = it->path();
        const std::string name = file.filename().string();
        // Temporary files of a write in progress begin with a dot.
        if (name.starts_with(".") || !name.ends_with(Ending))
            continue;
        try {
            const auto bytes = base::ReadWholeFile(file, LargestParcel);
            if (!bytes)
                continue;
            const auto line = bytes->find('\n');
            const json head = json::parse(bytes->substr(0, line), nullptr, false);
            if (line == std::string::npos || !head.is_object())
                throw base::FileError(file.string() + " is not a game to send");
            Parcel parcel;
            parcel.File = file;
            parcel.Board = head.value("board", "");
            parcel.Token = head.value("token", "");
            parcel.Summary = head.value("summary", "");
            parcel.Made = head.value("made", std::int64_t{0});
            parcel.Tries = head.value("tries", 0);
            parcel.NextTry = head.value("next-try", std::int64_t{0});
            parcel.Game = head.value("game", std::int64_t{0});
            parcel.Refusal = head.value("refusal", "");
            parcel.Recording = bytes->substr(line + 1);
            parcels.push_back(std::move(parcel));
        } catch (const std::exception& why) {
            // A file this program did not write, or one damaged: left where it is.
            warn_(why.what());
        }
    }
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
    ++parcel.Tries;
    parcel.NextTry = now + std::max(WaitAfter(parcel.Tries), std::min(retryAfter, LongestWait));
    Write(parcel);
}

void Outbox::Move(Parcel& parcel, const fs::path& folder) const {
    const fs::path from = parcel.File;
    base::CreateFolders(folder);
    parcel.File = folder / from.filename();
    // Written there before it goes from here: a crash between the two sends it again,
    // which the board takes as the same game.
    Write(parcel);
    std::error_code error;
    if (!fs::remove(from, error) && error)
        throw base::FileError("cannot remove " + from.string() + ": " + error.message());
}

void Outbox::Sent(Parcel& parcel, std::int64_t game) {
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
