// Raw messages for the tests against the real server: CRLF line ends, 8-bit text, lines that
// start with dots (stuffed on the POP3 wire), a long line.
#pragma once

#include <string>

namespace mailkit::testing {

inline std::string SampleHeader(int n) {
    return "Return-Path: <shop@example.com>\r\n"
           "From: \"Sh\xC3\xB6p\" <shop@example.com>\r\n"
           "To: orders@example.org\r\n"
           "Subject: Order " +
           std::to_string(n) +
           "\r\n"
           "Date: Mon, 4 Mar 2024 10:0" +
           std::to_string(n % 10) +
           ":00 +0100\r\n"
           "Message-ID: <order-" +
           std::to_string(n) +
           "@example.com>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n"
           "\r\n";
}

inline std::string SampleBody(int n) {
    return "Order number: " + std::to_string(n) +
           "\r\n"
           ".starts with a dot\r\n"
           "..two dots\r\n"
           ".\r\n"
           "Gr\xC3\xBC\xC3\x9F\x65 " +
           std::string(900, 'x') +
           "\r\n"
           "last line\r\n";
}

inline std::string SampleMessage(int n) {
    return SampleHeader(n) + SampleBody(n);
}

}  // namespace mailkit::testing
