#include "platform/mailkit/email_bundle.h"

#include "mime_fixture.h"

namespace {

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
    bundle.SortByDate();
    EXPECT_EQ(Subjects(bundle), (std::vector<std::u16string>{u"dec", u"mar", u"mar-same", u"jan",
                                                             u"undated-1", u"unreadable"}));
}

TEST(EmailBundle, SortsAscendingWithUndatedFirst) {
    auto bundle = Sample();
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
    first->SetUidl("changed");
    EXPECT_EQ(bundle.GetEmail(0)->Uidl(), "");
    EXPECT_EQ(mailkit::EmailBundle().MessageCount(), 0);
}

}  // namespace
