// Move mode against the real Dovecot behind a proxy in the test that holds the replies of
// fetches asked for ahead (2 s each): a stop while a message's COPY waits behind them
// leaves the message copied or in the inbox, never in neither folder, whatever the move
// folder holds under the same Message-ID (a resent order, one in other letters, the copy
// of a twin earlier in the run, another mail of the same size and date that another client
// put there during the run), with and without the server naming its copies (UIDPLUS).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/start_up.h"
#include "core/config/config_setup.h"
#include "core/texts/ui_text.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/line_proxy.h"
#include "tests/mail/run_fixture.h"
#include "tests/runsetup/child_process.h"

namespace mailtest {
namespace {

using fixtures::LineAction;
using fixtures::LineProxy;
using namespace std::chrono_literals;

class RunMoveCopies : public MailRunTest {
  protected:
    int ProxiedAccount(const fixtures::MailAccount& box, int port) {
        runsetup::AccountSpec a = runsetup::MailboxAccount(Server(), box, runsetup::kImap);
        a.server = u"127.0.0.1";
        a.port = port;
        return runsetup::AddAccount(state_, a);
    }
    // How many messages of the folder carry exactly this Message-ID.
    int WithId(const fixtures::MailAccount& box, const std::u16string& folder,
               const std::u16string& messageId) {
        const auto messages = ImapMessages(box, folder);
        return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const auto& m) {
            return m.messageId == messageId;
        }));
    }
    std::vector<std::u16string> Orders(const std::u16string& target) const {
        auto v = TargetColumn(target, u"order_no");
        std::sort(v.begin(), v.end());
        return v;
    }
};

// The tag of a command or of its completion.
std::string TagOf(const std::string& line) {
    return line.substr(0, line.find(' '));
}

// Gives a Maildir file the time Dovecot takes as its internal date.
void SetInternalDate(const std::string& path) {
    const timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

TEST_F(RunMoveCopies, AStopWhileACopyIsOwedLosesNoMessage) {
    // OtherMail: another mail with the same Message-ID, size and internal date, put there
    // by another client at the stop.
    enum class InDone { Nothing, SameId, OtherCase, OtherMail };
    struct Case {
        const char* name;
        InDone inDone;  // what the move folder holds under the first order's ID
        bool twin;      // the first order comes twice; the stop comes at the second's COPY
        bool copyMade;  // the server gets the COPY the stop cuts short (else a NOOP)
        bool uidPlus;   // the server names its copies
        int copies;     // copies of the first order in the move folder after the stop
        int first;
        bool renewed = false;  // the end steps find the folders made anew (UIDVALIDITY)
        // The stop wakes the run at once, so its connection may be gone before the proxy
        // passes the COPY on: one copy fewer then.
        bool copyMayBeLost = false;
    };
    const Case cases[] = {
        {"resent order, same ID; COPY not made", InDone::SameId, false, false, true, 1, 4301},
        {"resent order, ID in other letters; COPY not made", InDone::OtherCase, false, false, true,
         1, 4321},
        {"resent order, same ID; COPY made", InDone::SameId, false, true, true, 1, 4341},
        {"twin; COPY not made", InDone::Nothing, true, false, true, 2, 4361},
        {"twin; COPY made", InDone::Nothing, true, true, true, 2, 4421},
        {"twin, no UIDPLUS; COPY not made", InDone::Nothing, true, false, false, 2, 4381},
        {"twin, no UIDPLUS; COPY made: a second copy", InDone::Nothing, true, true, false, 3, 4401,
         false, true},
        {"folders made anew before the end steps: nothing touched", InDone::Nothing, false, false,
         true, 0, 4441, true},
        {"another mail, same ID, size and date, during the run; COPY not made", InDone::OtherMail,
         false, false, true, 1, 4461},
        {"another mail, same ID, size and date, during the run; COPY made", InDone::OtherMail,
         false, true, true, 1, 4481},
        {"another mail, same ID, size and date, during the run, no UIDPLUS; COPY not made",
         InDone::OtherMail, false, false, false, 1, 4501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto lock = state_.configDatabase.Lock();
            ASSERT_TRUE(OpenConfigDatabase(state_));
        }
        const auto box = NewMailbox();
        const std::string id = "<order-" + std::to_string(c.first) + "@shop.example>";
        // Under the same ID, as long and as old as the first order, with another subject.
        runsetup::MailOptions otherMail;
        otherMail.subject = "Order " + std::to_string(c.first + 1);
        otherMail.messageId = id;
        const bool sameIdInDone = c.inDone == InDone::SameId || c.inDone == InDone::OtherMail;
        std::atomic<int> child{0};
        std::atomic<int> copies{0};
        std::atomic<bool> signalled{false};
        std::atomic<bool> armed{true};
        std::mutex mutex;
        std::set<std::string> slowTags;  // fetches whose completion is held
        const int stopAt = c.twin ? 2 : 1;
        LineProxy proxy(
            Server().ImapPort(),
            [&](std::string& line) {
                if (c.renewed && signalled && armed.load() == false &&
                    line.find("[UIDVALIDITY ") != std::string::npos) {
                    line = "* OK [UIDVALIDITY 1] UIDs valid";
                }
                if (!c.uidPlus) {
                    for (auto at = line.find(" UIDPLUS"); at != std::string::npos;
                         at = line.find(" UIDPLUS")) {
                        line.erase(at, 8);
                    }
                    if (const auto at = line.find("[COPYUID "); at != std::string::npos) {
                        line.erase(at, line.find("] ", at) + 2 - at);
                    }
                }
                // A whole message asked for ahead comes a second late, so that the stop is
                // seen while its reply is still due.
                if (armed && copies >= stopAt - 1 && line.find(" BODY[] {") != std::string::npos) {
                    return LineAction{1000ms};
                }
                std::lock_guard<std::mutex> hold(mutex);
                return LineAction{slowTags.count(TagOf(line)) > 0 ? 2000ms : 0ms};
            },
            [&](std::string& line) {
                if (!armed) {
                    return LineAction{};
                }
                if (signalled && line.find(" LOGIN ") != std::string::npos) {
                    // The end steps' connection goes at the usual pace (its tags start
                    // again from 1).
                    armed = false;
                    std::lock_guard<std::mutex> hold(mutex);
                    slowTags.clear();
                    return LineAction{};
                }
                if (line.find(" UID FETCH ") != std::string::npos &&
                    line.find("BODY.PEEK[]") != std::string::npos && copies >= stopAt - 1) {
                    std::lock_guard<std::mutex> hold(mutex);
                    slowTags.insert(TagOf(line));
                }
                if (line.find(" UID COPY ") != std::string::npos && ++copies == stopAt) {
                    if (c.inDone == InDone::OtherMail) {
                        SetInternalDate(Server().DropMessage(
                            box, runsetup::OrderMail(runsetup::SampleOrder(c.first), otherMail),
                            ".Done"));
                    }
                    while (child.load() == 0) {
                        std::this_thread::sleep_for(1ms);
                    }
                    if (!signalled.exchange(true)) {
                        ::kill(child.load(), SIGTERM);
                    }
                    if (!c.copyMade) {
                        line = TagOf(line) + " NOOP";
                    }
                    // Its answer comes after the fetches' own, not in one read with them.
                    std::lock_guard<std::mutex> hold(mutex);
                    slowTags.insert(TagOf(line));
                }
                return LineAction{};
            });

        SetInternalDate(
            Server().DropMessage(box, runsetup::OrderMail(runsetup::SampleOrder(c.first))));
        if (c.twin) {
            Drop(box, c.first);
        }
        for (int order = c.first + 1; order < c.first + 12; ++order) {
            Drop(box, order);
        }
        if (c.inDone == InDone::SameId || c.inDone == InDone::OtherCase) {
            runsetup::MailOptions resent;
            resent.subject = "Order " + std::to_string(c.first) + " (sent again)";
            resent.messageId = c.inDone == InDone::SameId
                                   ? id
                                   : "<ORDER-" + std::to_string(c.first) + "@Shop.Example>";
            Drop(box, c.first, resent, ".Done");
        }
        const std::u16string target = SqliteTarget(std::to_string(c.first) + ".db");
        auto spec = MailRunTest::Orders(ProxiedAccount(box, proxy.Port()), target);
        spec.oldMsg = 2;
        spec.oldFolder = u"Done";
        const int conid = AddConnection(spec);
        state_.configDatabase.Close();

        MarkLog();
        const std::vector<std::string> args = {"/silent", "/conid=" + std::to_string(conid)};
        runsetup::Child run(txt::ToUtf8(ProgramPath()), args, Env());
        child = run.pid();
        const auto r = run.Wait();
        std::u16string log = RunLogText();
        ASSERT_TRUE(signalled.load()) << txt::ToUtf8(log);
        EXPECT_EQ(r.exitCode, kExitSignalBase + SIGTERM) << txt::ToUtf8(log);
        EXPECT_TRUE(txt::Contains(log, u"removed over a new connection")) << txt::ToUtf8(log);
        const std::u16string uid = txt::FromUtf8(id);
        const int copiesMade =
            c.copyMayBeLost && WithId(box, u"Done", uid) == c.copies - 1 ? c.copies - 1 : c.copies;
        EXPECT_EQ(WithId(box, u"INBOX", uid), c.renewed ? 1 : 0) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, u"(its UIDVALIDITY changed)"), c.renewed ? 1 : 0)
            << txt::ToUtf8(log);
        EXPECT_EQ(WithId(box, u"Done", uid), copiesMade + (sameIdInDone ? 1 : 0))
            << txt::ToUtf8(log);
        if (c.inDone == InDone::OtherMail && !c.copyMade) {
            EXPECT_EQ(Occurrences(log, UiText(1590) + u" " + uid), 1) << txt::ToUtf8(log);
        }
        EXPECT_EQ(static_cast<int>(ImapMessages(box, u"Done").size()),
                  copiesMade + (c.inDone != InDone::Nothing ? 1 : 0));
        EXPECT_EQ(Orders(target),
                  std::vector<std::u16string>{txt::FromUtf8(std::to_string(c.first))})
            << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, UiText(1413)), c.renewed ? 0 : 1) << txt::ToUtf8(log);

        // The completion run, at the server's usual pace: each order once, all moved.
        signalled = false;
        MarkLog();
        const auto done = runsetup::RunChild(txt::ToUtf8(ProgramPath()), args, Env());
        log = RunLogText();
        EXPECT_EQ(done.exitCode, 0) << txt::ToUtf8(log);
        EXPECT_EQ(TargetCount(target), 12) << txt::ToUtf8(log);
        EXPECT_EQ(ImapCount(box), 0);
        EXPECT_EQ(WithId(box, u"Done", uid), (c.renewed ? 1 : copiesMade) + (sameIdInDone ? 1 : 0));
    }
}

// A stop at the second order's COPY (the first order moved in the session, its expunge
// owed), and the server refuses to send the second order's size, date and Message-ID in the
// end steps, so its copy cannot be looked for: only that order stays in the inbox, with a
// line that says so; the first is expunged. The completion run moves the second order.
TEST_F(RunMoveCopies, ARefusedLookForACopyLeavesOnlyThatMessage) {
    const int first = 4601;
    std::atomic<int> child{0};
    std::atomic<int> copies{0};
    std::atomic<bool> signalled{false};
    std::atomic<bool> armed{true};
    std::atomic<bool> refused{false};
    std::mutex mutex;
    std::set<std::string> slowTags;  // fetches whose completion is held
    std::string refusedTag;          // the end steps' fetch of the message's facts
    LineProxy proxy(
        Server().ImapPort(),
        [&](std::string& line) {
            std::lock_guard<std::mutex> hold(mutex);
            if (!refusedTag.empty() && line.starts_with(refusedTag + " ")) {
                line = refusedTag + " NO Cannot send the message now.";
                refusedTag.clear();
                refused = true;
            }
            if (armed && copies >= 1 && line.find(" BODY[] {") != std::string::npos) {
                return LineAction{1000ms};
            }
            return LineAction{slowTags.count(TagOf(line)) > 0 ? 2000ms : 0ms};
        },
        [&](std::string& line) {
            std::lock_guard<std::mutex> hold(mutex);
            if (!armed) {
                if (!refused && refusedTag.empty() &&
                    line.find("HEADER.FIELDS (MESSAGE-ID)") != std::string::npos) {
                    refusedTag = TagOf(line);
                }
                return LineAction{};
            }
            if (signalled && line.find(" LOGIN ") != std::string::npos) {
                armed = false;  // the end steps' connection, at the usual pace
                slowTags.clear();
                return LineAction{};
            }
            if (line.find(" UID FETCH ") != std::string::npos &&
                line.find("BODY.PEEK[]") != std::string::npos && copies >= 1) {
                slowTags.insert(TagOf(line));
            }
            if (line.find(" UID COPY ") != std::string::npos && ++copies == 2) {
                while (child.load() == 0) {
                    std::this_thread::sleep_for(1ms);
                }
                if (!signalled.exchange(true)) {
                    ::kill(child.load(), SIGTERM);
                }
                line = TagOf(line) + " NOOP";
                slowTags.insert(TagOf(line));
            }
            return LineAction{};
        });
    const auto box = NewMailbox();
    for (int order = first; order < first + 12; ++order) {
        Drop(box, order);
    }
    const std::u16string target = SqliteTarget();
    auto spec = MailRunTest::Orders(ProxiedAccount(box, proxy.Port()), target);
    spec.oldMsg = 2;
    spec.oldFolder = u"Done";
    const int conid = AddConnection(spec);
    state_.configDatabase.Close();

    MarkLog();
    const std::vector<std::string> args = {"/silent", "/conid=" + std::to_string(conid)};
    runsetup::Child run(txt::ToUtf8(ProgramPath()), args, Env());
    child = run.pid();
    const auto r = run.Wait();
    std::u16string log = RunLogText();
    ASSERT_TRUE(signalled.load()) << txt::ToUtf8(log);
    EXPECT_TRUE(refused.load()) << txt::ToUtf8(log);
    EXPECT_EQ(r.exitCode, kExitSignalBase + SIGTERM) << txt::ToUtf8(log);
    const std::u16string second =
        txt::FromUtf8("<order-" + std::to_string(first + 1) + "@shop.example>");
    EXPECT_EQ(Occurrences(log, UiText(1591) + u" " + second + u". E: "), 1) << txt::ToUtf8(log);
    EXPECT_FALSE(txt::Contains(log, u"could not be removed")) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, UiText(1413)), 1) << txt::ToUtf8(log);
    EXPECT_EQ(Orders(target),
              (std::vector<std::u16string>{txt::FromUtf8(std::to_string(first)),
                                           txt::FromUtf8(std::to_string(first + 1))}))
        << txt::ToUtf8(log);
    std::vector<int> rest;
    for (int order = first + 1; order < first + 12; ++order) {
        rest.push_back(order);
    }
    EXPECT_EQ(OrdersIn(box, u"INBOX"), rest) << txt::ToUtf8(log);
    EXPECT_EQ(OrdersIn(box, u"Done"), std::vector<int>{first}) << txt::ToUtf8(log);

    MarkLog();
    const auto done = runsetup::RunChild(txt::ToUtf8(ProgramPath()), args, Env());
    log = RunLogText();
    EXPECT_EQ(done.exitCode, 0) << txt::ToUtf8(log);
    EXPECT_EQ(TargetCount(target), 12) << txt::ToUtf8(log);
    EXPECT_EQ(ImapCount(box), 0);
    auto moved = OrdersIn(box, u"Done");
    std::sort(moved.begin(), moved.end());
    rest.insert(rest.begin(), first);
    EXPECT_EQ(moved, rest);
}

}  // namespace
}  // namespace mailtest
