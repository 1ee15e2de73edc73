// Any bytes as a game sent to the board: through the submission route, the store and the
// verifier, as zirks-board serve runs them, without the network. The token is the board's
// own, for the clock and level the bytes' header names (when it names one), so that the
// replay is reached. Every answer is JSON with one of the board's statuses, and every game
// stored gets one verdict.

#include "board/Board.h"
#include "board/Digest.h"
#include "board/Storage.h"
#include "board/Verify.h"
#include "record/Format.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace zirks::board;

// The clock is fixed, so the same bytes meet the same times in every run; the token's issue time
// and the claim's lease are counted from it.
constexpr TimeMs Now = 1800000000000;

// Ends with abort, which the fuzzer reports as a crash and keeps the input for.
[[noreturn]] void Broken(const std::string& what) {
    std::fprintf(stderr, "broken submission handler: %s\n", what.c_str());
    std::abort();
}

struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<Storage> store;
    std::unique_ptr<Board> board;
    Id player = 0;
    std::string secret = std::string(32, 'k');

    Bench() {
        const auto base = std::filesystem::exists("/dev/shm")
                              ? std::filesystem::path("/dev/shm")
                              : std::filesystem::temp_directory_path();
        std::string pattern = (base / "zirks-fuzz-board-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            Broken("no folder for the store");
        folder = pattern;
        store = OpenStorage((folder / "board.sqlite").string(), OpenOptions::Creating());
        BoardSettings settings;
        settings.AddressPerMinute = settings.PlayerPerMinute = 1e12;
        settings.AddressBurst = settings.PlayerBurst = 1e12;
        // Every input is stored as one player's from one address, far past a day's bytes.
        settings.PlayerBytesADay = settings.AddressBytesADay = INT64_MAX / 2;
        settings.Now = [] { return Now; };
        board = std::make_unique<Board>(*store, settings);
        player = *store->AddPlayer("fuzz", "fuzz", Sha256Of(secret), Now);
    }
    ~Bench() {
        board.reset();
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Bench bench;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    Token token;
    token.PlayerNumber = bench.player;
    token.SecretHash = Sha256Of(bench.secret);
    token.Board = "all";
    // Given long enough before to have taken any game a token may, and not run out.
    token.Issued = Now - 5 * 3600000;
    zirks::record::RecordReader reader(bytes);
    try {
        if (reader.ReadHeader()) {
            token.ClockMs = reader.TheHeader().StartMs;
            token.Level = reader.TheHeader().StartingLevel;
        }
    } catch (const zirks::record::FormatError&) {
    }
    const Id number = bench.store->AddToken(token);

    Request request;
    request.ZirksToken = std::to_string(number) + "." + Hex(bench.secret);
    request.ContentType = "application/octet-stream";
    request.Body = bytes;
    request.Peer = "fuzz";
    const Response response = bench.board->Submit(request);
    const auto answer = nlohmann::json::parse(response.Body, nullptr, false);
    if (!answer.is_object())
        Broken("an answer that is no JSON object: " + response.Body);
    switch (response.Status) {
    case 200:
    case 202:
        if (!answer.contains("game"))
            Broken("a game stored without its number");
        break;
    case 400:
    case 413:
        if (!answer.contains("error"))
            Broken("an error without its words");
        return 0;
    default:
        Broken("status " + std::to_string(response.Status) + ": " + response.Body);
    }
    if (response.Status == 200)
        return 0;

    const Id game = answer["game"];
    bool judged = false;
    for (Claimed& claimed : bench.store->Claim(1, "fuzz", Now, Now + 60000)) {
        if (claimed.Number != game)
            Broken("another game claimed");
        const Outcome outcome =
            Verify(claimed.Bytes, claimed.Given, claimed.Received, VerifyLimits{});
        if (outcome.What == Verdict::Refused && outcome.Reason.empty())
            Broken("a refusal without a reason");
        judged = bench.store->Finish(game, "fuzz", Now, outcome).has_value();
    }
    if (!judged)
        Broken("a stored game without a verdict");
    const Response info = bench.board->GameInfo(std::to_string(game));
    const auto verdict = nlohmann::json::parse(info.Body, nullptr, false);
    if (info.Status != 200 || !verdict.is_object() || verdict["verdict"] == "queued")
        Broken("the verdict is not told: " + info.Body);
    return 0;
}
