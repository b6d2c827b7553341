// Small helpers for MIME test messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/mailkit/email.h"

namespace mailkit_test {

// The test's message text with every bare "\n" written as "\r\n".
inline std::string Crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out.push_back('\r');
        }
        out.push_back(text[i]);
    }
    return out;
}

inline mailkit::Email Parse(const std::string& mime) {
    std::string error;
    auto email = mailkit::Email::FromMime(mime, {}, &error);
    if (!email) {
        ADD_FAILURE() << "not parsed: " << error;
        return *mailkit::Email::FromMime("Subject: \r\n\r\n");
    }
    return *email;
}

}  // namespace mailkit_test
