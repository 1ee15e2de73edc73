/*
 * Counts answered requests and prints the totals as text for a metrics scraper, and decides
 * whether an address lies in a configured set of ranges. Answered files each request under its
 * route and status, and Text later walks the same map, both under one mutex; the connection and
 * byte counters are atomics that are read without regard to that mutex, so they may be a moment
 * apart from the request figures. AddressRanges parses its ranges once, when built, and Holds then
 * compares bytes through the same AddressBytes that parsed them.
 */
#include "board/HttpMetrics.h"

#include "base/Bounded.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <sstream>
#include <stdexcept>

namespace zirks::board {

// The buckets are cumulative, as the exposition format wants: an answer in 0.03 seconds raises
// each bucket from 0.05 up to 10, seven in all. One that took 12 seconds raises none of them and
// shows only in Count and Sum.
void HttpMetrics::Answered(const std::string& route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    Figures& figures = requests_[{route, status}];
    for (std::size_t i = 0; i < Bounds.size(); ++i)
        if (seconds <= Bounds[i])
            ++figures.Below[i];
    ++figures.Count;
    figures.Sum += seconds;
}

std::string HttpMetrics::Text() const {
    std::ostringstream out;
    out << "# HELP zirks_http_requests_total Requests answered, by route and status.\n"
           "# TYPE zirks_http_requests_total counter\n";
    std::lock_guard lock(mutex_);
    for (const auto& [key, figures] : requests_)
        out << "zirks_http_requests_total{route=\"" << key.first << "\",status=\"" << key.second
            << "\"} " << figures.Count << "\n";
    out << "# HELP zirks_http_request_duration_seconds From a request's first byte to its "
           "answer's last, by route and status.\n"
           "# TYPE zirks_http_request_duration_seconds histogram\n";
    // A second pass over the map, because the format wants all lines of one metric together under
    // its own HELP and TYPE.
    for (const auto& [key, figures] : requests_) {
        const std::string labels =
            "route=\"" + key.first + "\",status=\"" + std::to_string(key.second) + "\"";
        for (std::size_t i = 0; i < Bounds.size(); ++i)
            out << "zirks_http_request_duration_seconds_bucket{" << labels << ",le=\"" << Bounds[i]
                << "\"} " << figures.Below[i] << "\n";
        // The +Inf bucket takes every request, so it is Count itself and needs no slot in Below.
        out << "zirks_http_request_duration_seconds_bucket{" << labels << ",le=\"+Inf\"} "
            << figures.Count << "\n"
            << "zirks_http_request_duration_seconds_sum{" << labels << "} " << figures.Sum << "\n"
            << "zirks_http_request_duration_seconds_count{" << labels << "} " << figures.Count
            << "\n";
    }
    out << "# HELP zirks_http_connections_open Connections open now.\n"
           "# TYPE zirks_http_connections_open gauge\n"
           "zirks_http_connections_open "
        << Open.load() << "\n"
        << "# HELP zirks_http_connections_accepted_total Connections accepted.\n"
           "# TYPE zirks_http_connections_accepted_total counter\n"
           "zirks_http_connections_accepted_total "
        << Accepted.load() << "\n"
        << "# HELP zirks_http_connections_refused_total Connections closed at once, for their "
           "address's share (address) or for the server being full (full).\n"
           "# TYPE zirks_http_connections_refused_total counter\n"
           "zirks_http_connections_refused_total{reason=\"address\"} "
        << RefusedAddress.load() << "\n"
        << "zirks_http_connections_refused_total{reason=\"full\"} " << RefusedFull.load() << "\n"
        << "# HELP zirks_http_connections_closed_idle_total Idle kept-alive connections closed "
           "for new ones.\n"
           "# TYPE zirks_http_connections_closed_idle_total counter\n"
           "zirks_http_connections_closed_idle_total "
        << ClosedIdle.load() << "\n"
        << "# HELP zirks_http_received_bytes_total Bytes of requests read.\n"
           "# TYPE zirks_http_received_bytes_total counter\n"
           "zirks_http_received_bytes_total "
        << BytesIn.load() << "\n"
        << "# HELP zirks_http_sent_bytes_total Bytes of answers sent.\n"
           "# TYPE zirks_http_sent_bytes_total counter\n"
           "zirks_http_sent_bytes_total "
        << BytesOut.load() << "\n";
    return out.str();
}

// The buffer has room for the longer, 16-byte form. The size of the result, 4 or 16, is what tells
// the two families apart later on.
std::optional<std::vector<unsigned char>> AddressBytes(const std::string& text) {
    unsigned char bytes[sizeof(in6_addr)];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return std::vector<unsigned char>(bytes, bytes + 4);
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1)
        return std::vector<unsigned char>(bytes, bytes + 16);
    return std::nullopt;
}

AddressRanges::AddressRanges(const std::vector<std::string>& ranges) {
    for (const std::string& text : ranges) {
        const auto slash = text.find('/');
        // Without a slash, find gives npos and substr takes the whole text.
        auto bytes = AddressBytes(text.substr(0, slash));
        if (!bytes)
            throw std::runtime_error("--metrics-from: \"" + text +
                                     "\" is not ADDRESS or ADDRESS/PREFIX");
        const int most = static_cast<int>(bytes->size() * 8);
        // A range with no prefix keeps all its bits, 32 or 128, and so holds a single address.
        int prefix = most;
        if (slash != std::string::npos) {
            const auto asked = base::ParseBoundedAs<int>(text.substr(slash + 1), 0, most);
            if (!asked)
                throw std::runtime_error("--metrics-from: the prefix of \"" + text + "\" is 0 to " +
                                         std::to_string(most));
            prefix = *asked;
        }
        ranges_.push_back({std::move(*bytes), prefix});
    }
}

// With no ranges, or for text that is not an address, the answer is no.
bool AddressRanges::Holds(const std::string& address) const {
    const auto bytes = AddressBytes(address);
    if (!bytes)
        return false;
    for (const Range& range : ranges_) {
        // Addresses of different families never match, even under a prefix of 0; this also keeps
        // the index below within both arrays.
        if (range.Bytes.size() != bytes->size())
            continue;
        int left = range.Prefix;
        bool same = true;
        // Compares whole bytes while 8 or more bits are left, then the top bits of one more byte.
        // A prefix of 12 checks the first byte under 0xFF and the second under 0xF0, since 4 bits
        // are left. A prefix of 0 skips the loop and matches every address of its family.
        for (std::size_t i = 0; left > 0 && same; ++i, left -= 8) {
            const unsigned mask = left >= 8 ? 0xFFu : (0xFFu << (8 - left)) & 0xFFu;
            same = ((range.Bytes[i] ^ (*bytes)[i]) & mask) == 0;
        }
        if (same)
            return true;
    }
    return false;
}

} // namespace zirks::board
