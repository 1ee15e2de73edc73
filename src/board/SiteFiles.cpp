/*
 * Turns a request path into a file of the site held in memory, with its headers' values ready.
 * Find resolves the path under the folder, compares the file's time and size with the kept copy,
 * and on a difference reads, hashes and compresses it and makes its policy anew. The mutex covers
 * the map and its byte total but not that work, so two threads may prepare the same file at once,
 * and the later one's copy replaces the earlier. What Find hands out is shared and const, and
 * outlives its replacement in the map. The header functions keep no state.
 */
#include "board/SiteFiles.h"

#include "board/Digest.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zirks::board {

namespace {

namespace fs = std::filesystem;

// The site is a few files; kept in memory up to this much, with their gzip forms.
constexpr std::size_t MostKeptBytes = 64 << 20;
// A larger file is answered as if it were not there.
constexpr std::uintmax_t LargestFile = 32 << 20;

std::string Base64(std::string_view bytes) {
    // Four characters for each three bytes begun: a 32-byte digest takes 4 * (34 / 3) = 44.
    // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The digests ('sha256-…') of what the elements `tag` hold inline in `html`: scripts with a
// src attribute hold nothing of their own.
std::string InlineDigests(std::string_view html, std::string_view tag) {
    // Tags are looked for in the lowered copy, but the digest is taken from the original bytes,
    // since a browser hashes the text as written. Lowering works byte by byte, so positions agree
    // in both.
    const std::string lower = Lower(html);
    const std::string open = "<" + std::string(tag);
    const std::string close = "</" + std::string(tag);
    std::string digests;
    std::size_t at = 0;
    while ((at = lower.find(open, at)) != std::string::npos) {
        const std::size_t after = at + open.size();
        if (after >= lower.size())
            break;
        // A longer element name that merely starts with the tag, such as "scripts" for "script",
        // is passed over.
        if (lower[after] != '>' && !std::isspace(static_cast<unsigned char>(lower[after]))) {
            at = after;
            continue;
        }
        const std::size_t end = lower.find('>', after);
        if (end == std::string::npos)
            break;
        const std::string_view attributes(lower.data() + after, end - after);
        const std::size_t closing = lower.find(close, end + 1);
        if (closing == std::string::npos)
            break;
        if (attributes.find("src=") == std::string_view::npos && closing > end + 1)
            digests +=
                " 'sha256-" + Base64(Sha256Of(html.substr(end + 1, closing - end - 1))) + "'";
        at = closing + close.size();
    }
    return digests;
}

std::optional<std::string> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool Compressible(const std::string& type) {
    return type.starts_with("text/") || type.starts_with("application/javascript") ||
           type.starts_with("application/json") || type == "application/wasm" ||
           type == "application/manifest+json" || type == "image/svg+xml";
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

std::string SitePolicy(std::string_view html) {
    // The program is WebAssembly, compiled by the page: 'wasm-unsafe-eval' allows that and
    // no eval of script text.
    return "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'" +
           InlineDigests(html, "script") + "; style-src 'self'" + InlineDigests(html, "style") +
           "; img-src 'self' data: blob:; connect-src 'self'; manifest-src 'self'; "
           "worker-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

std::string Gzip(std::string_view bytes) {
    z_stream stream{};
    // 15 bits of window, and 16 more for gzip's wrapping rather than zlib's.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("zlib cannot start compressing");
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // deflateBound made the buffer large enough for one call with Z_FINISH; here it is cut to what
    // was written. The stream is ended before the result is looked at, so the throw below leaks
    // nothing of zlib's.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("zlib cannot compress a file of the site");
    return out;
}

std::string MediaTypeOf(const std::string& name) {
    static const std::map<std::string, std::string> Types = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // The last extension decides, in upper or lower case: "A.HTML" is a page. An unknown or
    // missing one gives the general binary type.
    const auto found = Types.find(Lower(fs::path(name).extension().string()));
    return found == Types.end() ? "application/octet-stream" : found->second;
}

bool AcceptsGzip(std::string_view value) {
    const std::string lower = Lower(value);
    std::size_t at = 0;
    while (at < lower.size()) {
        std::size_t end = lower.find(',', at);
        if (end == std::string::npos)
            end = lower.size();
        std::string_view item(lower.data() + at, end - at);
        at = end + 1;
        const auto semicolon = item.find(';');
        std::string_view name = item.substr(0, semicolon);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        if (name != "gzip" && name != "x-gzip")
            continue;
        if (semicolon == std::string_view::npos)
            return true;
        // "gzip;q=0" refuses it; any other weight takes it.
        std::string weight(item.substr(semicolon + 1));
        weight.erase(std::remove(weight.begin(), weight.end(), ' '), weight.end());
        // After q=0 only zeros and dots may follow for a refusal: "q=0.000" refuses, "q=0.5" has a
        // 5 and is taken. The first gzip entry in the list decides.
        return !(weight.starts_with("q=0") &&
                 weight.find_first_not_of("0.", 2) == std::string::npos);
    }
    return false;
}

bool NoneMatch(std::string_view value, std::string_view etag) {
    std::size_t at = 0;
    while (at < value.size()) {
        std::size_t end = value.find(',', at);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view item = value.substr(at, end - at);
        at = end + 1;
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (item == "*")
            return true;
        // The weak mark is dropped and the rest compared with its quotes, so W/"abc" matches
        // "abc".
        if (item.starts_with("W/"))
            item.remove_prefix(2);
        if (item == etag)
            return true;
    }
    return false;
}

SiteFiles::SiteFiles(const fs::path& folder) : folder_(folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw std::runtime_error("--site: " + folder.string() + " is not a folder");
}

std::shared_ptr<const SiteFile> SiteFiles::Find(std::string_view path) {
    // Only names within the folder: no part may be "." or "..", none may hold a backslash
    // or a NUL, whatever the percent-encoding they came in.
    fs::path relative;
    std::size_t at = 0;
    // The bound is inclusive and the last part sets `at` one past the size, which ends the loop.
    // Empty parts are skipped, so "/" leaves `relative` empty and leads to the folder's own
    // index.html.
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty())
            continue;
        if (part == "." || part == ".." || part.find('\\') != std::string_view::npos ||
            part.find('\0') != std::string_view::npos)
            return nullptr;
        relative /= std::string(part);
    }
    std::error_code error;
    fs::path file = folder_ / relative;
    if (fs::is_directory(file, error))
        file /= "index.html";
    const auto status = fs::status(file, error);
    if (error || !fs::is_regular_file(status))
        return nullptr;
    // Time and size are taken before the bytes are read: if the file is rewritten in between, the
    // copy is kept under the old stamp and the next request reads it again. The other way round,
    // old bytes could be kept under the new stamp.
    const auto changed = fs::last_write_time(file, error);
    const auto size = fs::file_size(file, error);
    if (error || size > LargestFile)
        return nullptr;
    const std::string key = file.string();
    {
        std::lock_guard lock(mutex_);
        const auto found = kept_.find(key);
        if (found != kept_.end() && found->second.Changed == changed && found->second.Size == size)
            return found->second.File;
    }
    auto bytes = ReadAll(file);
    if (!bytes)
        return nullptr;
    auto made = std::make_shared<SiteFile>();
    made->Type = MediaTypeOf(file.filename().string());
    // Half the SHA-256, 32 hex digits; the gzip form adds ".gz" to it, because a strong ETag may
    // not name two different byte sequences.
    const std::string digest = Hex(Sha256Of(*bytes)).substr(0, 32);
    made->ETag = Quoted(digest);
    if (Compressible(made->Type)) {
        std::string gzipped = Gzip(*bytes);
        if (gzipped.size() < bytes->size()) {
            made->Gzipped = std::move(gzipped);
            made->GzippedETag = Quoted(digest + ".gz");
        }
    }
    made->Policy = SitePolicy(made->Type.starts_with("text/html") ? *bytes : std::string());
    // Moved last, as the digest, the gzip form and the policy are all made from these bytes.
    made->Bytes = std::move(*bytes);
    std::lock_guard lock(mutex_);
    Kept& kept = kept_[key];
    // An entry may be here already, stale or just stored by another thread; its bytes leave the
    // total before the new ones are weighed against the limit. A file that does not fit is still
    // returned, but its entry goes and the next request prepares it again.
    if (kept.File)
        keptBytes_ -= kept.File->Bytes.size() + kept.File->Gzipped.size();
    const std::size_t adds = made->Bytes.size() + made->Gzipped.size();
    if (keptBytes_ + adds <= MostKeptBytes) {
        kept = {changed, size, made};
        keptBytes_ += adds;
    } else {
        kept_.erase(key);
    }
    return made;
}

} // namespace zirks::board
