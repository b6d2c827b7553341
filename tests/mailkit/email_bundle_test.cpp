/*
 * Tests that EmailBundle orders messages by their Date header and hands out bounds-checked copies.
 * Sample builds six messages: one undated, one with an unparsable date, two stating the same
 * moment in different zones, and three others. A second group parses one message on four threads
 * at once while each thread also reads its own copy of a message parsed beforehand.
 */
#include "platform/mailkit/email_bundle.h"

#include <atomic>
#include <thread>

#include "mime_fixture.h"

namespace {

// The Date line is left out when date is empty. Both this case and an unparsable date must sort as
// undated.
mailkit::Email Message(const std::string& subject, const std::string& date) {
    std::string mime = "Subject: " + subject + "\r\n";
    if (!date.empty()) {
        mime += "Date: " + date + "\r\n";
    }
    return mailkit_test::Parse(mime + "\r\nbody\r\n");
}

std::vector<std::u16string> Subjects(const mailkit::EmailBundle& bundle) {
    std::vector<std::u16string> out;
    for (int i = 0; i < bundle.MessageCount(); ++i) {
        out.push_back(bundle.GetEmail(i)->Subject());
    }
    return out;
}

mailkit::EmailBundle Sample() {
    mailkit::EmailBundle bundle;
    bundle.Add(Message("undated-1", ""));
    bundle.Add(Message("mar", "Tue, 1 Mar 2022 10:00:00 +0000"));
    // Same moment as "mar", written in another zone.
    bundle.Add(Message("mar-same", "Tue, 1 Mar 2022 11:00:00 +0100"));
    bundle.Add(Message("jan", "Sat, 1 Jan 2022 10:00:00 +0000"));
    bundle.Add(Message("unreadable", "not a date"));
    bundle.Add(Message("dec", "Sat, 31 Dec 2022 10:00:00 +0000"));
    return bundle;
}

TEST(EmailBundle, SortsNewestFirstStablyWithUndatedLast) {
    auto bundle = Sample();
    // Sorted newest first, "mar" stays before "mar-same" although both are the same instant, so
    // ties keep insertion order. The undated messages follow at the end, also in insertion order.
    bundle.SortByDate();
    EXPECT_EQ(Subjects(bundle), (std::vector<std::u16string>{u"dec", u"mar", u"mar-same", u"jan",
                                                             u"undated-1", u"unreadable"}));
}

TEST(EmailBundle, SortsAscendingWithUndatedFirst) {
    auto bundle = Sample();
    // In ascending order the undated messages come first, in insertion order, then the dated ones
    // from oldest to newest.
    bundle.SortByDate(true);
    EXPECT_EQ(Subjects(bundle), (std::vector<std::u16string>{u"undated-1", u"unreadable", u"jan",
                                                             u"mar", u"mar-same", u"dec"}));
}

TEST(EmailBundle, GetEmailReturnsCopies) {
    auto bundle = Sample();
    EXPECT_EQ(bundle.MessageCount(), 6);
    EXPECT_FALSE(bundle.GetEmail(-1).has_value());
    EXPECT_FALSE(bundle.GetEmail(6).has_value());
    auto first = bundle.GetEmail(0);
    ASSERT_TRUE(first.has_value());
    // GetEmail hands out a copy, so setting the UIDL on it must leave the stored message
    // unchanged. Indices -1 and 6 give no value.
    first->SetUidl("changed");
    EXPECT_EQ(bundle.GetEmail(0)->Uidl(), "");
    EXPECT_EQ(mailkit::EmailBundle().MessageCount(), 0);
}

}  // namespace

namespace {

// Messages are parsed on the run worker and on dialog workers at the same time; copies
// of one parsed message go from one thread to another.
TEST(EmailThreads, ParseAndReadOnSeveralThreads) {
    const std::string mime = mailkit_test::Crlf(
        "From: =?koi8-r?B?8NLJ18XU?= <a@example.com>\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\n"
        "Content-Type: multipart/mixed; boundary=b\n\n"
        "--b\nContent-Type: text/html; charset=koi8-r\n\n<p>\xF0\xD2\xC9\xD7\xC5\xD4</p>\n"
        "--b\nContent-Type: application/octet-stream; name=a.bin\n"
        "Content-Transfer-Encoding: base64\n\nAAECAw==\n--b--\n");
    const auto shared = mailkit_test::Parse(mime);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // The init-capture gives each thread its own copy of the shared message, made before the
        // thread starts.
        threads.emplace_back([&, copy = shared] {
            for (int i = 0; i < 200; ++i) {
                const auto email = mailkit::Email::FromMime(mime);
                // Each run checks decoded header words, koi8-r HTML and base64 attachment bytes. A
                // mismatch is counted instead of asserted, so gtest is not called inside the
                // worker threads.
                if (!email || email->FromName() != u"Привет" || email->Subject() != u"Grüße" ||
                    email->GetHtmlBody() != u"<p>Привет</p>" ||
                    email->GetAttachmentData(0) != std::string("\0\1\2\3", 4) ||
                    copy.GetAttachmentSize(0) != 4 || copy.Subject() != u"Grüße") {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
