// The IMAP client against scripted server transcripts.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/mailkit/imap_client.h"
#include "platform/text/utf.h"
#include "tests/mailkit/scripted_stream.h"

namespace mailkit {
namespace {

using testing::ScriptedConnector;
using testing::Transcript;

// The greeting already carries capabilities, so the scripted dialogue goes straight on to each
// test's first command with no CAPABILITY request.
constexpr const char* kGreeting = "* OK [CAPABILITY IMAP4rev1 LITERAL+] ready\r\n";

// Shared fixture: a scripted transcript, a helper that connects a client over it, and checks that
// the script was played through.
class ImapDialogue : public ::testing::Test {
  protected:
    // Tests with several cases replace t before each Connected call, because the connector is
    // built from t at that moment.
    std::shared_ptr<Transcript> t = std::make_shared<Transcript>();

    // Returns the client even when Connect fails; the failure is recorded with the client's error
    // text.
    std::unique_ptr<ImapClient> Connected(ImapSettings settings = {}) {
        auto c = std::make_unique<ImapClient>(settings, ScriptedConnector(t));
        EXPECT_TRUE(c->Connect(u"mail.example")) << txt::ToUtf8(c->LastErrorText());
        return c;
    }
    void ExpectPlayed() {
        // The streamed message is evaluated only when the expectation fails, so front() is reached
        // only when Errors() is non-empty. Done() requires every scripted line to have been
        // played, so a command that was never sent fails the test as well.
        EXPECT_TRUE(t->Errors().empty()) << t->Errors().front();
        EXPECT_TRUE(t->Done());
    }
    static std::string Error(const ImapClient& c) { return txt::ToUtf8(c.LastErrorText()); }
};

TEST_F(ImapDialogue, LoginQuotesSevenBitTextAndSendsOtherTextAsLiteral) {
    t->Server(kGreeting)
        .Client("a1 LOGIN \"us\\\"er\\\\x\" {9}\r\n")
        .Server("+ go ahead\r\n")
        .Client("p\xC3\xA4sswort\r\n")
        .Server("a1 OK [CAPABILITY IMAP4rev1 MOVE] Logged in\r\n");
    auto c = Connected();
    // The user name is ASCII and goes out as a quoted string with its quote and backslash escaped.
    // The password has non-ASCII text, so it goes out as a synchronising literal whose count is
    // its UTF-8 byte length, 9 for 8 characters, and is sent only after the server's '+'
    // continuation.
    EXPECT_TRUE(c->Login(u"us\"er\\x", u"pässwort")) << Error(*c);
    // The capabilities come from the tagged OK's response code and replace those of the greeting.
    EXPECT_EQ(c->Capabilities(), (std::vector<std::string>{"IMAP4rev1", "MOVE"}));
    ExpectPlayed();
}

TEST_F(ImapDialogue, LoginRefusedBeforeTheLiteralNeverSendsThePassword) {
    t->Server(kGreeting)
        .Client("a1 LOGIN \"user\" {9}\r\n")
        .Server("a1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
    auto c = Connected();
    EXPECT_FALSE(c->Login(u"user", u"pässwort"));
    // The tagged NO arrives in place of the continuation, so the literal is never sent. The error
    // holds the server's line without its tag.
    EXPECT_EQ(Error(*c),
              "Login failed.\r\nloginResponse: NO [AUTHENTICATIONFAILED] "
              "Authentication failed.");
    // A refused login keeps the session open.
    EXPECT_TRUE(c->IsConnected());
    ExpectPlayed();
}

// The error text holds the server's reply, never the command: a password that the server
// quotes back is hidden where it stands as a word, of any length; a short one inside other
// words leaves the reply readable.
TEST_F(ImapDialogue, LoginRefusalIsTheServersReplyWithoutThePassword) {
    // Worked cases: "e" and "on" are hidden only where they stand as whole words, at every such
    // place. "port" is hidden as a word, but "ort" inside "port" is left alone.
    const struct {
        const char* password;
        const char* reply;
        const char* error;
    } cases[] = {
        {"Geheim-Wort-77", "NO [AUTHENTICATIONFAILED] Geheim-Wort-77 is not the password",
         "NO [AUTHENTICATIONFAILED] **** is not the password"},
        {"e", "NO Login refused: user e on port 143", "NO Login refused: user **** on port 143"},
        {"on", "NO Login refused: user on on port 143",
         "NO Login refused: user **** **** port 143"},
        {"port", "NO Login refused on port 143", "NO Login refused on **** 143"},
        {"ort", "NO Login refused on port 143", "NO Login refused on port 143"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.password);
        // A fresh transcript for each case, because the previous one has been played to its end.
        t = std::make_shared<Transcript>();
        t->Server(kGreeting)
            .Client(std::string("a1 LOGIN \"max\" \"") + k.password + "\"\r\n")
            .Server(std::string("a1 ") + k.reply + "\r\n");
        auto c = Connected();
        EXPECT_FALSE(c->Login(u"max", txt::FromUtf8(k.password)));
        EXPECT_EQ(Error(*c), std::string("Login failed.\r\nloginResponse: ") + k.error);
        ExpectPlayed();
    }
}

TEST_F(ImapDialogue, HeaderFetchKeepsItsRangeAmidUnsolicitedResponsesFedByteByByte) {
    // OneByteAtATime delivers every server byte on its own, so partial lines and literals must be
    // held across reads.
    t->OneByteAtATime()
        .Server(kGreeting)
        .Client("a1 SELECT \"Archiv Gr&APwA3w-e\"\r\n")
        .Server(
            "* FLAGS (\\Seen \\Deleted)\r\n* 3 EXISTS\r\n* 0 RECENT\r\n"
            "* OK [UIDVALIDITY 1700] UIDs valid\r\na1 OK [READ-WRITE] Select completed\r\n")
        .Client("a2 FETCH 2:3 (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER])\r\n")
        .Server(
            "* 2 FETCH (UID 12 FLAGS (\\Seen \\Deleted) BODY[HEADER] {8}\r\nA: b\r\n\r\n)\r\n"
            "* 1 FETCH (FLAGS (\\Deleted))\r\n"
            "* 4 EXISTS\r\n"
            "* OK [ALERT] Disk nearly full\r\n"
            "* 3 FETCH (FLAGS () UID 13 BODY[HEADER] \"C: d\")\r\n"
            "a2 OK Fetch completed.\r\n");
    auto c = Connected();
    // The non-ASCII mailbox name goes out in IMAP's modified UTF-7 form.
    ASSERT_TRUE(c->SelectMailbox(u"Archiv Grüße")) << Error(*c);
    EXPECT_EQ(c->MessageCount(), 3u);
    // FetchHeaderRange(2, 2) asks for sequence numbers 2:3, so its arguments are start and count.
    const auto headers = c->FetchHeaderRange(2, 2);
    ASSERT_TRUE(headers) << Error(*c);
    // Of the five untagged lines, only the FETCH replies for 2 and 3 become results. The flag
    // update for message 1 lies outside the range, and the EXISTS and ALERT lines are not results.
    ASSERT_EQ(headers->size(), 2u);
    EXPECT_EQ((*headers)[0].sequence, 2u);
    EXPECT_EQ((*headers)[0].uid, 12u);
    EXPECT_EQ((*headers)[0].header, "A: b\r\n\r\n");
    // HasImapFlag matches with or without the backslash and regardless of case, as "Deleted" and
    // "\\seen" show.
    EXPECT_TRUE(HasImapFlag((*headers)[0].flags, "Deleted"));
    EXPECT_TRUE(HasImapFlag((*headers)[0].flags, "\\seen"));
    EXPECT_EQ((*headers)[1].uid, 13u);
    // Message 3's reply gives FLAGS before UID and its header as a quoted string rather than a
    // literal; the header is taken as it stands.
    EXPECT_EQ((*headers)[1].header, "C: d");
    EXPECT_FALSE(HasImapFlag((*headers)[1].flags, "Deleted"));
    // The EXISTS that arrived among the fetch replies raised the count from 3 to 4.
    EXPECT_EQ(c->MessageCount(), 4u);
    ExpectPlayed();
}

// What tells a copy from another message with its Message-ID: UIDVALIDITY of the selected
// folder, STATUS of another (its name as a literal too), the copy's UID where the server
// names it for this very message, and size, internal date and Message-ID field.
TEST_F(ImapDialogue, WhatTellsACopyApart) {
    t->Server(kGreeting)
        .Client("a1 SELECT \"Inbox\"\r\n")
        .Server("* 2 EXISTS\r\n* OK [UIDVALIDITY 1700] UIDs valid\r\na1 OK Select completed\r\n")
        .Client("a2 STATUS \"Done\" (UIDNEXT UIDVALIDITY)\r\n")
        .Server("* STATUS {4}\r\nDone (UIDVALIDITY 42 MESSAGES 3 UIDNEXT 9)\r\na2 OK\r\n")
        .Client("a3 UID COPY 7 \"Done\"\r\n")
        .Server("a3 OK [COPYUID 42 7 9] Copy completed.\r\n")
        .Client("a4 UID COPY 8 \"Done\"\r\n")
        .Server("a4 OK [COPYUID 42 7 10] Copy completed.\r\n")
        .Client(
            "a5 UID FETCH 7,8 (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER.FIELDS "
            "(MESSAGE-ID)])\r\n")
        .Server(
            "* 1 FETCH (UID 7 RFC822.SIZE 120 INTERNALDATE \"01-Jul-2024 10:00:00 +0000\" "
            "BODY[HEADER.FIELDS (MESSAGE-ID)] {23}\r\nMessage-ID: <a@b.c>\r\n\r\n)\r\n"
            "* 2 FETCH (UID 8 RFC822.SIZE 99)\r\n* 3 FETCH (UID 5 RFC822.SIZE 1)\r\na5 OK\r\n")
        .Client("a6 STATUS \"Gone\" (UIDNEXT UIDVALIDITY)\r\n")
        .Server("a6 NO Mailbox doesn't exist\r\n");
    auto c = Connected();
    ASSERT_TRUE(c->SelectMailbox(u"Inbox")) << Error(*c);
    EXPECT_EQ(c->UidValidity(), std::optional<std::uint32_t>(1700));
    // The STATUS reply names the folder as a 4-byte literal and lists its items in a different
    // order from the one asked.
    const auto status = c->FolderStatus(u"Done");
    ASSERT_TRUE(status) << Error(*c);
    EXPECT_EQ(status->uidValidity, 42u);
    EXPECT_EQ(status->uidNext, 9u);
    std::optional<ImapCopyUid> copy;
    // COPYUID 42 7 9 names source UID 7, the message copied, so copy holds validity 42 and UID 9.
    ASSERT_TRUE(c->Copy(7, u"Done", &copy));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->uidValidity, 42u);
    EXPECT_EQ(copy->uid, 9u);
    // COPYUID 42 7 10 names source 7 while 8 was copied, so copy is reset to empty rather than
    // keeping its earlier value.
    ASSERT_TRUE(c->Copy(8, u"Done", &copy));
    EXPECT_FALSE(copy) << "named for another message";
    // The reply for UID 5 was not asked for and is dropped, which leaves two facts.
    const auto facts = c->FetchFactsByUid({7, 8});
    ASSERT_TRUE(facts && facts->size() == 2) << Error(*c);
    EXPECT_EQ((*facts)[0].uid, 7u);
    EXPECT_EQ((*facts)[0].size, std::optional<std::uint64_t>(120));
    EXPECT_EQ((*facts)[0].internalDate, "01-Jul-2024 10:00:00 +0000");
    EXPECT_EQ((*facts)[0].messageIdField, "Message-ID: <a@b.c>\r\n\r\n");
    EXPECT_EQ((*facts)[1].uid, 8u);
    // UID 8's reply has no INTERNALDATE, so the date reads as empty.
    EXPECT_EQ((*facts)[1].internalDate, "");
    // A tagged NO to STATUS gives no value.
    EXPECT_FALSE(c->FolderStatus(u"Gone"));
    ExpectPlayed();
}

TEST_F(ImapDialogue, FlagsTheServerLeftOutAreUnknown) {
    t->Server(kGreeting)
        .Client("a1 FETCH 1:2 (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER])\r\n")
        .Server(
            "* 1 FETCH (UID 5 FLAGS () BODY[HEADER] \"A: b\")\r\n"
            "* 2 FETCH (UID 6 BODY[HEADER] \"C: d\")\r\n"
            "a1 OK Fetch completed.\r\n")
        .Client("a2 FETCH 1:2 (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER])\r\n")
        .Server(
            "* 1 FETCH (UID 5 FLAGS () BODY[HEADER] \"A: b\")\r\n"
            "* 2 FETCH (UID 6 BODY[HEADER] \"C: d\")\r\n"
            "a2 OK Fetch completed.\r\n");
    auto c = Connected();
    const auto headers = c->FetchHeaderRange(1, 2);
    ASSERT_TRUE(headers && headers->size() == 2) << Error(*c);
    // FLAGS () means the flags are known and empty; a reply without FLAGS leaves flagsKnown false.
    EXPECT_TRUE((*headers)[0].flagsKnown);
    EXPECT_FALSE((*headers)[1].flagsKnown);
    const auto bundle = c->FetchSequenceHeaders(1, 2);
    ASSERT_TRUE(bundle && bundle->MessageCount() == 2) << Error(*c);
    // GetMailFlag gives 0 for a flag known to be unset and -1 when the server sent no flags.
    EXPECT_EQ(c->GetMailFlag(*bundle->GetEmail(0), "Deleted"), 0);
    EXPECT_EQ(c->GetMailFlag(*bundle->GetEmail(1), "Deleted"), -1);
    ExpectPlayed();
}

TEST_F(ImapDialogue, FlagCopyAndExpungeUseUidCommands) {
    t->Server(kGreeting)
        .Client("a1 UID STORE 7 +FLAGS.SILENT (\\Deleted)\r\n")
        .Server("a1 OK Store completed.\r\n")
        .Client("a2 UID STORE 7 -FLAGS.SILENT ($Done)\r\n")
        .Server("a2 OK\r\n")
        .Client("a3 UID COPY 7 \"Done &ZeVnLIqe-\"\r\n")
        .Server("a3 OK [COPYUID 1 7 1] Copy completed.\r\n")
        .Client("a4 UID FETCH 7 (UID FLAGS BODY.PEEK[])\r\n")
        .Server("* 1 FETCH (UID 7 FLAGS (\\Deleted) BODY[] {3}\r\nx\r\n)\r\na4 OK\r\n")
        .Client("a5 EXPUNGE\r\n")
        .Server("* 1 EXPUNGE\r\na5 OK\r\n")
        .Client("a6 CLOSE\r\n")
        .Server("a6 OK\r\n")
        .Client("a7 LOGOUT\r\n")
        .Server("* BYE Logging out\r\na7 OK Logout completed.\r\n");
    auto c = Connected();
    EXPECT_FALSE(c->StoreFlagByUid(7, "two words", true));  // refused before anything is sent
    // A lowercase system flag name is sent as \Deleted. A keyword such as $Done goes out
    // unchanged, and false sends -FLAGS.
    EXPECT_TRUE(c->StoreFlagByUid(7, "deleted", true)) << Error(*c);
    EXPECT_TRUE(c->StoreFlagByUid(7, "$Done", false)) << Error(*c);
    // The destination name with CJK characters is sent in modified UTF-7.
    EXPECT_TRUE(c->Copy(7, u"Done 日本語")) << Error(*c);
    const auto m = c->FetchMessageByUid(7);
    ASSERT_TRUE(m) << Error(*c);
    EXPECT_EQ(m->raw, "x\r\n");
    EXPECT_TRUE(HasImapFlag(m->flags, "Deleted"));
    // ExpungeAndClose sends EXPUNGE and then CLOSE, each one waiting for its tagged OK.
    EXPECT_TRUE(c->ExpungeAndClose()) << Error(*c);
    // Disconnect sends LOGOUT and, as scripted here, reads the BYE and the OK before closing.
    c->Disconnect();
    EXPECT_FALSE(c->IsConnected());
    ExpectPlayed();
}

TEST_F(ImapDialogue, PipelinedFetchesKeepEachReplyWithItsCommand) {
    // Three fetches in flight, then a STORE: the server answers in order, with an unsolicited
    // flag update and a refused fetch among them; each reply goes to the command that asked.
    t->Server(kGreeting)
        .Client("a1 UID FETCH 7 (UID FLAGS BODY.PEEK[])\r\n")
        .Client("a2 UID FETCH 8 (UID FLAGS BODY.PEEK[])\r\n")
        .Client("a3 UID FETCH 9 (UID FLAGS BODY.PEEK[])\r\n")
        .Client("a4 UID STORE 5 +FLAGS.SILENT (\\Deleted)\r\n")
        .Server(
            "* 1 FETCH (UID 7 FLAGS () BODY[] {5}\r\nseven)\r\n"
            "* 3 FETCH (FLAGS (\\Seen))\r\n"
            "a1 OK done\r\n"
            "* 2 FETCH (UID 8 FLAGS (\\Flagged) BODY[] {5}\r\neight)\r\n"
            "a2 OK done\r\n"
            "a3 NO [NONEXISTENT] gone\r\n"
            "a4 OK Store completed.\r\n")
        .Client("a5 UID FETCH 10 (UID FLAGS BODY.PEEK[])\r\n")
        .Server("* 4 FETCH (UID 10 BODY[] {3}\r\nten FLAGS ())\r\na5 OK\r\n");
    auto c = Connected();
    // Each QueueFetchByUid sends its command at once without reading any reply.
    for (std::uint32_t uid : {7u, 8u, 9u}) {
        ASSERT_TRUE(c->QueueFetchByUid(uid)) << Error(*c);
    }
    EXPECT_EQ(c->QueuedFetches(), 3u);
    // The STORE goes out behind three fetches. Reading up to its own OK collects the three fetch
    // replies, which are held for the commands that asked.
    EXPECT_TRUE(c->StoreFlagByUid(5, "Deleted", true)) << Error(*c);
    // Taking 8 before 7 works because held replies are kept per command rather than used up in
    // order of arrival.
    const auto eight = c->TakeFetchedByUid(8);
    ASSERT_TRUE(eight) << Error(*c);
    EXPECT_EQ(eight->raw, "eight");
    EXPECT_TRUE(HasImapFlag(eight->flags, "Flagged"));
    const auto seven = c->TakeFetchedByUid(7);
    ASSERT_TRUE(seven) << Error(*c);
    EXPECT_EQ(seven->raw, "seven");
    // The NO for a3 comes out when UID 9 is taken. The unsolicited FLAGS for message 3 carries no
    // UID and does not satisfy that fetch.
    EXPECT_FALSE(c->TakeFetchedByUid(9));
    EXPECT_EQ(Error(*c), "FetchSingle failed.\r\nserverResponse: NO [NONEXISTENT] gone");
    EXPECT_FALSE(c->TakeFetchedByUid(9));  // taken already
    EXPECT_EQ(c->QueuedFetches(), 0u);
    // In a5's reply FLAGS follows the body literal, and the body is still read by its byte count.
    const auto ten = c->FetchMessageByUid(10);
    ASSERT_TRUE(ten) << Error(*c);
    EXPECT_EQ(ten->raw, "ten");
    ExpectPlayed();
}

// A stop: a fetch's own reply is still read, but a command sent behind fetches asked for
// ahead does not wait for their replies (the connection is dropped unread); logging out
// while replies are owed sends LOGOUT without waiting for anything.
TEST_F(ImapDialogue, AStopEndsTheWaitBehindFetchesAskedForAhead) {
    std::atomic<bool> stop{false};
    ImapSettings s;
    s.stop = &stop;
    {
        t->Server(kGreeting)
            .Client("a1 UID FETCH 7 (UID FLAGS BODY.PEEK[])\r\n")
            .Client("a2 UID FETCH 8 (UID FLAGS BODY.PEEK[])\r\n")
            .Server("* 1 FETCH (UID 7 FLAGS () BODY[] {5}\r\nseven)\r\na1 OK done\r\n")
            .Client("a3 UID STORE 7 +FLAGS.SILENT (\\Deleted)\r\n");
        auto c = Connected(s);
        ASSERT_TRUE(c->QueueFetchByUid(7));
        ASSERT_TRUE(c->QueueFetchByUid(8));
        // Set after both commands are out, so the next wait is a stopped one.
        stop = true;
        // UID 7 is the message at hand, so its reply is still read despite the stop.
        const auto seven = c->TakeFetchedByUid(7);
        ASSERT_TRUE(seven) << Error(*c);
        EXPECT_EQ(seven->raw, "seven");
        EXPECT_FALSE(c->StoppedUnread());
        // The STORE goes out, but the wait behind the owed reply for UID 8 is skipped. The call
        // fails, the connection is closed, and StoppedUnread reports this.
        EXPECT_FALSE(c->StoreFlagByUid(7, "Deleted", true));
        EXPECT_TRUE(c->StoppedUnread());
        EXPECT_FALSE(c->IsConnected());
        EXPECT_TRUE(t->Closed());
        ExpectPlayed();
    }
    stop = false;
    t = std::make_shared<Transcript>();
    t->Server(kGreeting)
        .Client("a1 UID FETCH 7 (UID FLAGS BODY.PEEK[])\r\n")
        .Client("a2 LOGOUT\r\n");
    auto c = Connected(s);
    ASSERT_TRUE(c->QueueFetchByUid(7));
    // RepliesOwed stays true while the fetch for 7 is unanswered. Disconnect then writes LOGOUT
    // and closes without reading anything.
    EXPECT_TRUE(c->RepliesOwed());
    c->Disconnect();
    EXPECT_FALSE(c->IsConnected());
    EXPECT_TRUE(t->Closed());
    ExpectPlayed();
}

// A stop that wakes a wait: a command waiting behind a fetch asked for ahead, the connect
// and a login end at once (the connection dropped, StoppedUnread); the reply of the message
// at hand (its own fetch, its flag) is still read.
TEST_F(ImapDialogue, AStopThatWakesAWaitEndsItButForTheMessageAtHand) {
    std::atomic<bool> stop{false};
    ImapSettings s;
    s.stop = &stop;
    const std::string seven = "* 1 FETCH (UID 7 FLAGS () BODY[] {5}\r\nseven)\r\na1 OK done\r\n";
    struct Case {
        const char* name;
        std::function<void(Transcript&)> script;
        std::function<bool(ImapClient&)> call;
        bool ends;  // the stop ends the wait
    };
    // Wake sets stop while the client waits at that point of the script, so the stop arrives
    // during a wait rather than before the call.
    const std::vector<Case> cases = {
        {"STORE behind a fetch asked for ahead",
         [&](Transcript& script) {
             script.Client("a1 UID FETCH 7 (UID FLAGS BODY.PEEK[])\r\n")
                 .Client("a2 UID STORE 5 +FLAGS.SILENT (\\Deleted)\r\n")
                 .Wake(&stop);
         },
         [](ImapClient& c) { return c.QueueFetchByUid(7) && c.StoreFlagByUid(5, "Deleted", true); },
         true},
        {"the message's own fetch",
         [&](Transcript& script) {
             script.Client("a1 UID FETCH 7 (UID FLAGS BODY.PEEK[])\r\n").Wake(&stop).Server(seven);
         },
         [](ImapClient& c) {
             const auto m = c.FetchMessageByUid(7);
             return m && m->raw == "seven";
         },
         false},
        {"its flag",
         [&](Transcript& script) {
             script.Client("a1 UID STORE 7 +FLAGS.SILENT (\\Deleted)\r\n")
                 .Wake(&stop)
                 .Server("a1 OK Store completed.\r\n");
         },
         [](ImapClient& c) { return c.StoreFlagByUid(7, "Deleted", true); }, false},
        {"a login",
         [&](Transcript& script) { script.Client("a1 LOGIN \"u\" \"p\"\r\n").Wake(&stop); },
         [](ImapClient& c) { return c.Login(u"u", u"p"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop = false;
        t = std::make_shared<Transcript>();
        t->Server(kGreeting);
        c.script(*t);
        auto client = Connected(s);
        // When the stop ends the wait, the call fails, StoppedUnread is set and the client is
        // disconnected; otherwise the call succeeds and the session stays open.
        EXPECT_EQ(c.call(*client), !c.ends) << Error(*client);
        EXPECT_EQ(client->StoppedUnread(), c.ends);
        EXPECT_EQ(client->IsConnected(), !c.ends);
        ExpectPlayed();
    }

    // The greeting.
    stop = false;
    // The greeting case: the stop comes before any server line, so Connect fails without reading.
    t = std::make_shared<Transcript>();
    t->Wake(&stop);
    ImapClient c(s, ScriptedConnector(t));
    EXPECT_FALSE(c.Connect(u"mail.example"));
    EXPECT_TRUE(c.StoppedUnread());
    EXPECT_FALSE(c.IsConnected());
}

// A stop once the message at hand has come whole: it is taken without waiting for its
// fetch's completion, which a server may hold behind other replies (the connection is
// dropped unread). A message still coming is read to its end and completed as usual.
TEST_F(ImapDialogue, AStopTakesTheMessageAtHandOnceItHasComeWhole) {
    std::atomic<bool> stop{false};
    ImapSettings s;
    s.stop = &stop;
    // A complete untagged FETCH without its tagged completion.
    const std::string data = "* 1 FETCH (UID 7 FLAGS (\\Seen) BODY[] {5}\r\nseven)\r\n";
    struct Case {
        const char* name;
        std::function<void(Transcript&)> script;
        bool stopFirst;  // the stop is set before the message is taken
        bool taken;      // taken without its completion
    };
    const std::vector<Case> cases = {
        {"the stop wakes the wait for the completion",
         [&](Transcript& script) { script.Server(data).Wake(&stop); }, false, true},
        {"stopped before, the completion not come",
         [&](Transcript& script) { script.Server(data); }, true, true},
        {"the stop wakes the wait within the message",
         [&](Transcript& script) {
             // Cutting the last 6 bytes, "ven)\r\n", leaves only "se" of the 5-byte literal when
             // the stop arrives. The message is still coming, so it is read to its end and the a1
             // OK completes it as usual.
             script.Server(data.substr(0, data.size() - 6))
                 .Wake(&stop)
                 .Server(data.substr(data.size() - 6) + "a1 OK done\r\n");
         },
         false, false},
        {"stopped before, the completion with the message",
         [&](Transcript& script) { script.Server(data + "a1 OK done\r\n"); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop = false;
        t = std::make_shared<Transcript>();
        t->Server(kGreeting).Client("a1 UID FETCH 7 (UID FLAGS BODY.PEEK[])\r\n");
        c.script(*t);
        auto client = Connected(s);
        // With stopFirst, the stop is set before the fetch is even sent.
        stop = c.stopFirst;
        const auto m = client->FetchMessageByUid(7);
        ASSERT_TRUE(m) << Error(*client);
        EXPECT_EQ(m->raw, "seven");
        EXPECT_EQ(m->flags, std::vector<std::string>{"\\Seen"});
        // A message taken without waiting for its completion closes the connection and sets
        // StoppedUnread.
        EXPECT_EQ(client->StoppedUnread(), c.taken);
        EXPECT_EQ(client->IsConnected(), !c.taken);
        EXPECT_EQ(t->Closed(), c.taken);
        ExpectPlayed();
    }
}

// A search by header: a quoted value, or a literal with the UTF-8 charset.
TEST_F(ImapDialogue, SearchByHeaderGivesTheUids) {
    t->Server(kGreeting)
        .Client("a1 UID SEARCH HEADER Message-ID \"<a\\\"b@example>\"\r\n")
        .Server("* SEARCH 4 17\r\na1 OK Search completed\r\n")
        .Client("a2 UID SEARCH CHARSET UTF-8 HEADER Message-ID {5}\r\n")
        .Server("+ go ahead\r\n")
        .Client("<\xC3\xA4@>\r\n")
        .Server("* SEARCH\r\na2 OK Search completed\r\n");
    auto c = Connected();
    // An ASCII-only value goes out quoted with its quote escaped. A non-ASCII value adds CHARSET
    // UTF-8 and goes out as a 5-byte literal.
    EXPECT_EQ(c->SearchHeader("Message-ID", "<a\"b@example>"),
              (std::optional<std::vector<std::uint32_t>>{{4, 17}}));
    // An untagged SEARCH with no numbers gives an empty list, not a failure.
    EXPECT_EQ(c->SearchHeader("Message-ID", "<\xC3\xA4@>"),
              (std::optional<std::vector<std::uint32_t>>{std::vector<std::uint32_t>{}}));
    // A value with CR LF is refused without being sent; the transcript holds no a3.
    EXPECT_FALSE(c->SearchHeader("Message-ID", "a\r\nb"));
    ExpectPlayed();
}

TEST_F(ImapDialogue, HeldRepliesCountOnlyAgainstTheirOwnCommandAndStayWithinTheHeldBound) {
    // Three 600-byte messages that came when the server announced far less: the NOOP sent
    // behind their fetches collects none of their data, so it is answered although their
    // replies are more than one command may collect. One reply is held; the two beyond the
    // held bound are let go and fetched again when taken. A reply larger than its own
    // command's limit still ends the session.
    const std::string body(600, 'x');
    // Builds one untagged FETCH whose body literal is sized from bytes, followed by its tagged OK.
    auto reply = [&](int uid, const std::string& tag, const std::string& bytes) {
        const std::string n = std::to_string(uid);
        return "* " + n + " FETCH (UID " + n + " FLAGS () BODY[] {" + std::to_string(bytes.size()) +
               "}\r\n" + bytes + ")\r\n" + tag + " OK\r\n";
    };
    t->Server(kGreeting)
        .Client("a1 UID FETCH 1 (UID FLAGS BODY.PEEK[])\r\n")
        .Client("a2 UID FETCH 2 (UID FLAGS BODY.PEEK[])\r\n")
        .Client("a3 UID FETCH 3 (UID FLAGS BODY.PEEK[])\r\n")
        .Client("a4 NOOP\r\n")
        .Server(reply(1, "a1", body) + reply(2, "a2", body) + reply(3, "a3", body) + "a4 OK\r\n")
        .Client("a5 UID FETCH 2 (UID FLAGS BODY.PEEK[])\r\n")
        .Server(reply(2, "a5", body))
        .Client("a6 UID FETCH 3 (UID FLAGS BODY.PEEK[])\r\n")
        .Server(reply(3, "a6", body + body));
    ImapSettings s;
    // Worked numbers: each reply carries 600 body bytes, so holding two would go past 1000. Only
    // UID 1's reply is kept, and UIDs 2 and 3 go out again as a5 and a6 when they are taken.
    s.limits.maxCommandBytes = 1000;
    s.limits.maxHeldBytes = 1000;
    auto c = Connected(s);
    for (std::uint32_t uid : {1u, 2u, 3u}) {
        ASSERT_TRUE(c->QueueFetchByUid(uid)) << Error(*c);
    }
    EXPECT_TRUE(c->SendRawCommand(u"NOOP")) << Error(*c);
    // A value above 600 shows that the held reply counts more than its body; 1000 is the held
    // bound.
    EXPECT_GT(c->HeldBytes(), 600u);
    EXPECT_LE(c->HeldBytes(), 1000u);
    for (std::uint32_t uid : {1u, 2u}) {
        const auto m = c->TakeFetchedByUid(uid);
        ASSERT_TRUE(m) << Error(*c);
        EXPECT_EQ(m->raw, body);
    }
    EXPECT_EQ(c->HeldBytes(), 0u);
    // The refetch of 3 brings 1200 body bytes, more than the 1000 a command may collect, so the
    // session ends.
    EXPECT_FALSE(c->TakeFetchedByUid(3));
    EXPECT_EQ(Error(*c),
              "FetchSingle failed.\r\nThe server sent more data than one command may collect.");
    EXPECT_FALSE(c->IsConnected());
    ExpectPlayed();
}

TEST_F(ImapDialogue, MissingMessageAndRawCommands) {
    t->Server(kGreeting)
        .Client("a1 UID FETCH 99 (UID FLAGS BODY.PEEK[])\r\n")
        .Server("a1 OK Fetch completed.\r\n")
        .Client("a2 ID (\"GUID\" \"1\")\r\n")
        .Server("* ID NIL\r\na2 OK ID completed.\r\n");
    auto c = Connected();
    // A tagged OK without any FETCH for UID 99 fails the call.
    EXPECT_FALSE(c->FetchMessageByUid(99));
    EXPECT_EQ(Error(*c), "FetchSingle failed.\r\nNo message with UID 99.");
    // A command holding a line break is refused unsent, so the next command still gets tag a2.
    EXPECT_FALSE(c->SendRawCommand(u"NOOP\r\na9 DELETE INBOX"));  // one line only
    std::string reply;
    EXPECT_TRUE(c->SendRawCommand(u"ID (\"GUID\" \"1\")", &reply)) << Error(*c);
    // The reply string holds every line read for the command, untagged and tagged.
    EXPECT_EQ(reply, "* ID NIL\r\na2 OK ID completed.\r\n");
    ExpectPlayed();
}

TEST_F(ImapDialogue, ServerThatEndsTheSessionFailsTheCommandAndDisconnects) {
    struct Case {
        const char* name;
        std::string server;
        std::string error;
    };
    // garbage: parsing stops at offset 14, the end of "* 1 FETCH (UID", where a ')' was due.
    // hang-up: the transcript ends, so the server closes the connection.
    const std::vector<Case> cases = {
        {"bye", "* BYE Autologout; idle for too long\r\n",
         "SelectMailbox failed.\r\nserverResponse: BYE Autologout; idle for too long"},
        {"garbage", "* 1 FETCH (UID\r\n",
         "SelectMailbox failed.\r\nProtocol error: Missing ')' at offset 14"},
        {"hang-up", "* 2 EXISTS\r\n", "SelectMailbox failed.\r\nThe server closed the connection."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t = std::make_shared<Transcript>();
        t->Server(kGreeting).Client("a1 SELECT \"INBOX\"\r\n").Server(k.server);
        auto c = Connected();
        EXPECT_FALSE(c->SelectMailbox(u"INBOX"));
        EXPECT_EQ(Error(*c), k.error);
        EXPECT_FALSE(c->IsConnected());
        EXPECT_TRUE(t->Closed());
        // Once disconnected, the command fails at once and nothing is sent.
        EXPECT_FALSE(c->SelectMailbox(u"INBOX"));
        EXPECT_EQ(Error(*c), "SelectMailbox failed.\r\nNot connected.");
        ExpectPlayed();
    }
}

TEST_F(ImapDialogue, StartTlsRereadsCapabilitiesAfterTheHandshake) {
    t->Server("* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready\r\n")
        .Client("a1 STARTTLS\r\n")
        .Server("a1 OK Begin TLS negotiation now.\r\n")
        .StartTls()
        .Client("a2 CAPABILITY\r\n")
        .Server("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\na2 OK\r\n");
    ImapSettings s;
    // LOGINDISABLED from the greeting is dropped: after the handshake the client asks for
    // CAPABILITY again and keeps only that answer.
    s.startTls = true;
    auto c = Connected(s);
    EXPECT_EQ(c->Capabilities(), (std::vector<std::string>{"IMAP4rev1", "AUTH=PLAIN"}));
    ExpectPlayed();
}

TEST_F(ImapDialogue, StartTlsFailuresNeverGoOnInPlainText) {
    struct Case {
        const char* name;
        std::string greeting;
        std::string reply;  // to STARTTLS; empty: not sent
        std::string error;
    };
    // Any byte queued behind the STARTTLS OK, even a partial line, fails the connect, since it
    // arrived before the handshake.
    const std::vector<Case> cases = {
        {"not-offered", "* OK [CAPABILITY IMAP4rev1] ready\r\n", "",
         "STARTTLS is not offered by the server."},
        {"refused", "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n", "a1 NO Not now\r\n",
         "serverResponse: NO Not now"},
        {"data-after-reply", "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n",
         "a1 OK Begin TLS\r\n* OK [CAPABILITY IMAP4rev1] injected\r\n",
         "The server sent data after its STARTTLS reply."},
        {"partial-data-after-reply", "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n",
         "a1 OK Begin TLS\r\n* O", "The server sent data after its STARTTLS reply."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t = std::make_shared<Transcript>();
        t->Server(k.greeting);
        if (!k.reply.empty()) {
            t->Client("a1 STARTTLS\r\n").Server(k.reply);
        }
        ImapSettings s;
        s.startTls = true;
        ImapClient c(s, ScriptedConnector(t));
        EXPECT_FALSE(c.Connect(u"mail.example"));
        // Port 143 in the message comes from the default settings, since only startTls is set.
        EXPECT_EQ(Error(c),
                  "Connect function failed.\r\nhostname: mail.example\r\nport: 143\r\n" + k.error);
        EXPECT_FALSE(c.IsConnected());
        EXPECT_TRUE(t->Closed());
        ExpectPlayed();  // in particular: nothing written after the failure
    }
}

}  // namespace
}  // namespace mailkit
