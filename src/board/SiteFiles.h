#pragma once
// The browser edition's site as the board serves it: each file read once (again when it
// changes), compressed once, with a strong ETag for each of its two forms; and the page's
// Content-Security-Policy, which names the digests of the page's own inline script and
// style so that no other inline code runs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zirks::board {

struct SiteFile {
    std::string Type;
    std::string Bytes;
    std::string ETag;
    // The gzip form, when it is smaller; empty otherwise.
    std::string Gzipped;
    std::string GzippedETag;
    std::string Policy;
};

class SiteFiles {
public:
    // Throws std::runtime_error when `folder` is no folder.
    explicit SiteFiles(const std::filesystem::path& folder);

    // The file at `path` (a request's path, decoded: "/", "/zirks.wasm"), nothing when there
    // is none or the path leaves the folder.
    std::shared_ptr<const SiteFile> Find(std::string_view path);

private:
    std::filesystem::path folder_;
    struct Kept {
        std::filesystem::file_time_type Changed;
        std::uintmax_t Size = 0;
        std::shared_ptr<const SiteFile> File;
    };
    std::mutex mutex_;
    std::map<std::string, Kept> kept_;
    std::size_t keptBytes_ = 0;
};

// The policy of a page whose inline scripts and styles are those of `html`, and of any
// other file when `html` is empty.
std::string SitePolicy(std::string_view html);

// The gzip form of `bytes`.
std::string Gzip(std::string_view bytes);

// The media type the site's file `name` is served as.
std::string MediaTypeOf(const std::string& name);

// Whether an Accept-Encoding header's value takes gzip.
bool AcceptsGzip(std::string_view acceptEncoding);

// Whether If-None-Match's value names `etag` (by the weak comparison), or is "*".
bool NoneMatch(std::string_view ifNoneMatch, std::string_view etag);

} // namespace zirks::board
