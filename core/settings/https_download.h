// A small HTTPS download with time-outs and a size cap (libcurl).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

struct HttpsGetOptions {
    // PEM file of the certificate authorities to trust in place of the system's; empty =
    // the system's store.
    std::string caFile;
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{10000};
    std::size_t maxBytes = 64 * 1024;
};

// The body of a successful answer to a GET of an https address, bypassing caches, with
// the peer's certificate and host name verified; redirects are followed to https
// addresses only. Nothing on any failure: another scheme, no connection, a certificate
// that does not verify, a status of 400 or above, a time-out, a body above maxBytes.
std::optional<std::string> HttpsGet(const std::string& url, const HttpsGetOptions& options);
