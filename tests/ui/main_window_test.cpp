// The main window offscreen: layout, tabs, the timed runs, the log list under a flood from
// another thread, hiding, showing and exiting, and the starts of a second program.
#include <signal.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <regex>
#include <thread>

#include "app/start_up.h"
#include "core/config/connection_store.h"
#include "core/desktop/instance_lock.h"
#include "core/desktop/show_ui_request.h"
#include "core/state/tray_icon.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "platform/ini/ini_file.h"
#include "platform/odbc/connection.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/log_lines.h"
#include "tests/fixtures/postgres_fixture.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/runsetup/child_process.h"
#include "tests/runsetup/held_database.h"
#include "tests/ui/page_fixture.h"
#include "tests/ui/window_fixture.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/connection_page.h"
#include "ui/pages/connections_page.h"
#include "ui/pages/page_template.h"
#include "ui/window/qt_message_boxes.h"

namespace uitest {
namespace {

using Tab = CZarvindoDlg::Tab;
using Shown = CStaticMenu::Shown;

bool Contains(const std::vector<std::u16string>& lines, const std::u16string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

long long MonotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::u16string EditConnectLink(int id) {
    return txt::Format(u"%s?%d", LinkTo(u"editconnect"), id);
}

TEST_F(WindowTest, LayoutAtTheMinimumAndWideSizes) {
    Start();
    struct Case {
        int width;
        int height;
        int tabWidth;
    };
    // 1167 is the width at which the four full tabs and the four buttons fit.
    for (const Case c :
         {Case{1000, 570, 60}, Case{1166, 600, 60}, Case{1167, 600, 230}, Case{1600, 900, 230}}) {
        SCOPED_TRACE(c.width);
        window_->resize(c.width, c.height);
        Serve();
        ASSERT_EQ(window_->size(), QSize(c.width, c.height));
        const Tab order[] = {Tab::Connections, Tab::Accounts, Tab::Report, Tab::Start};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(window_->tab(order[i]).geometry(),
                      QRect(i * (c.tabWidth + 1), 0, c.tabWidth, 60));
        }
        EXPECT_EQ(window_->runButton().geometry(), QRect(c.width - 243, 0, 60, 60));
        EXPECT_EQ(window_->stopButton().geometry(), window_->runButton().geometry());
        EXPECT_EQ(window_->timerButton().geometry(), QRect(c.width - 182, 0, 60, 60));
        EXPECT_EQ(window_->helpButton().geometry(), QRect(c.width - 121, 0, 60, 60));
        EXPECT_EQ(window_->exitButton().geometry(), QRect(c.width - 60, 0, 60, 60));
        EXPECT_EQ(window_->pageView().geometry(), QRect(0, 61, c.width, c.height - 211));
        EXPECT_EQ(window_->logList().geometry(), QRect(0, c.height - 149, c.width, 149));
    }
    // Never smaller than the minimum.
    window_->resize(400, 300);
    Serve();
    EXPECT_EQ(window_->size(), QSize(1000, 570));
}

// A frame like a window manager's: its margins are known once the window is shown, or
// only once `framed` is set (the frame comes later, with no event that tells).
class KnownFrame : public WindowFrame {
  public:
    static constexpr FrameMargins kMargins{1, 24, 1, 1};
    explicit KnownFrame(const std::atomic<bool>* framed = nullptr) : framed_(framed) {}
    FrameMargins Margins(const QWidget& window) const override {
        const bool known = framed_ != nullptr ? framed_->load() : window.isVisible();
        return known ? kMargins : FrameMargins{};
    }

  private:
    const std::atomic<bool>* framed_;
};

// The saved rectangle is the frame's: it comes back exactly, start after start, and the
// window's own size is what the frame leaves of it.
TEST_F(WindowTest, ASavedSizeComesBackExactlyUnderAFrame) {
    makeFrame_ = [] { return std::make_unique<KnownFrame>(); };
    const Rect saved{100, 50, 1230, 700};
    Start({"[WINDOW]", "LEFT=100", "TOP=50", "RIGHT=1230", "BOTTOM=700"});
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE(start);
        EXPECT_EQ(window_->FrameRect(), saved);
        EXPECT_EQ(window_->geometry(), QRect(101, 74, 1128, 625));
        Restart();
        EXPECT_EQ(ini::ReadInt(state_.settingsFile, u"WINDOW", u"LEFT", 0), saved.left);
        EXPECT_EQ(ini::ReadInt(state_.settingsFile, u"WINDOW", u"TOP", 0), saved.top);
        EXPECT_EQ(ini::ReadInt(state_.settingsFile, u"WINDOW", u"RIGHT", 0), saved.right);
        EXPECT_EQ(ini::ReadInt(state_.settingsFile, u"WINDOW", u"BOTTOM", 0), saved.bottom);
    }

    // A frame that comes a moment after the show.
    std::atomic<bool> framed{false};
    makeFrame_ = [&framed] { return std::make_unique<KnownFrame>(&framed); };
    Restart();
    framed = true;
    ASSERT_TRUE(ServeUntil([&] { return window_->geometry() == QRect(101, 74, 1128, 625); }));
    EXPECT_EQ(window_->FrameRect(), saved);
    state_.timerMinutes = 0;
    window_->OnExitApp();
    EXPECT_EQ(ini::ReadInt(state_.settingsFile, u"WINDOW", u"BOTTOM", 0), saved.bottom);
    window_.reset();  // its frame looks at `framed`
}

// Qt's own texts follow the UI language: the Yes and No of the delete confirmation and
// the buttons of the folder dialog.
TEST_F(WindowTest, QtsOwnButtonsSpeakTheUiLanguage) {
    struct Case {
        const char* language;
        const char* yes;
        const char* no;
        const char* cancel;
    };
    for (const Case& c : {Case{"deutsch.lang", "&Ja", "&Nein", "Abbrechen"},
                          Case{"english.lang", "&Yes", "&No", "Cancel"}}) {
        SCOPED_TRACE(c.language);
        if (window_) {
            // The language changes at the next start.
            state_.timerMinutes = 0;
            window_->OnExitApp();
            Serve();
            window_.reset();
        }
        Start({std::string("LANGFILE=") + c.language});
        const auto box = MakeMessageBox(UiText(146) + u" Orders", UiText(147), MsgIcon::Exclamation,
                                        MsgButtons::YesNo, window_.get());
        EXPECT_EQ(box->button(QMessageBox::Yes)->text().toStdString(), c.yes);
        EXPECT_EQ(box->button(QMessageBox::No)->text().toStdString(), c.no);
        QFileDialog folders(window_.get());
        folders.setOption(QFileDialog::DontUseNativeDialog);
        folders.setFileMode(QFileDialog::Directory);
        const auto* buttons = folders.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().toStdString(), c.cancel);
        EXPECT_FALSE(Contains(LogFile(), UiText(1587)));
    }
}

TEST_F(WindowTest, NarrowTabsShowOnlyTheirPictogram) {
    Start();
    window_->resize(1000, 600);
    Serve();
    CStaticMenu& accounts = window_->tab(Tab::Accounts);
    const QImage shown = accounts.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture =
        accounts.picture(Shown::Normal).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(230, 60));
    EXPECT_EQ(shown, picture.copy(0, 0, 60, 60));
    // The label lies right of 27 % of the full width, in white on the normal picture.
    bool labelLeft = false;
    bool labelRight = false;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 230; ++x) {
            if (picture.pixel(x, y) == qRgb(255, 255, 255)) {
                (x < 62 ? labelLeft : labelRight) |= x >= 61;
            }
        }
    }
    EXPECT_TRUE(labelRight);
    EXPECT_FALSE(labelLeft);
}

// Another program holds zarvindo.db (exclusive locking mode): the start waits for it once
// and says so in one box, and the window stands right after without reading it again. Its
// pages say in their own words that it is held, each at once, and read it again once the
// other program has let it go.
TEST_F(WindowTest, ADatabaseHeldByAnotherProgramIsWaitedForOnce) {
    constexpr int kWait = 3;
    Start({"CONFIGLOCKWAIT=" + std::to_string(kWait)});
    runsetup::AccountSpec account;
    account.email = u"held@shop.example";
    ASSERT_GT(runsetup::AddAccount(state_, account), 0);
    state_.configDatabase.Close();
    runsetup::HeldDatabase holder(data_->Data() / "zarvindo.db");

    boxes_.shown.clear();
    auto started = std::chrono::steady_clock::now();
    Restart();
    const std::chrono::duration<double> opened = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_TRUE(txt::Contains(boxes_.shown[0].text, UiText(1540)))
        << txt::ToUtf8(boxes_.shown[0].text);
    EXPECT_LT(opened.count(), 2.0 * kWait);
    EXPECT_TRUE(state_.configHeld);
    const auto page = [&] { return window_->pageView().toPlainText().toStdU16String(); };
    EXPECT_TRUE(txt::Contains(page(), UiText(1556))) << txt::ToUtf8(page());

    struct Case {
        Tab tab;
        int text;
    };
    for (const Case& c : {Case{Tab::Accounts, 1556}, Case{Tab::Report, 1556},
                          Case{Tab::Start, 1557}, Case{Tab::Connections, 1556}}) {
        SCOPED_TRACE(static_cast<int>(c.tab));
        started = std::chrono::steady_clock::now();
        emit window_->tab(c.tab).clicked();
        Serve();
        const std::chrono::duration<double> shown = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(txt::Contains(page(), UiText(c.text))) << txt::ToUtf8(page());
        // A short try, never the lock wait.
        EXPECT_LT(shown.count(), kWait);
    }
    EXPECT_EQ(boxes_.shown.size(), 1u);

    // Run pressed, then timer ticks: each says that the database is held, in its own words
    // and not as one that cannot be opened; the timed runs only once.
    const std::u16string heldLine =
        UiText(1563) + u" " + state_.dataFolder + u"zarvindo.db. " + UiText(1541);
    std::u16string unopened = UiText(69);
    txt::Replace(unopened, u"\n", u" ");
    const auto logged = [&](const std::u16string& line) {
        Serve();
        const auto lines = LogListLines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::u16string& l) { return l.ends_with(line); });
    };
    window_->OnRunButton();
    ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
    EXPECT_EQ(logged(heldLine), 1);
    state_.timerMinutes = 5;
    for (int tick = 1; tick <= 3; ++tick) {
        state_.timerReference = noon_;
        SetClock(noon_ + tick * 600);
        window_->OnTimer();
        ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
    }
    EXPECT_EQ(logged(UiText(1435)), 3);
    EXPECT_EQ(logged(heldLine), 1);
    EXPECT_EQ(logged(unopened), 0);
    state_.timerMinutes = 0;
    EXPECT_EQ(boxes_.shown.size(), 1u);

    holder.Release();
    emit window_->tab(Tab::Accounts).clicked();
    Serve();
    EXPECT_TRUE(txt::Contains(page(), u"held@shop.example")) << txt::ToUtf8(page());
    EXPECT_FALSE(txt::Contains(page(), UiText(1556)));
    EXPECT_FALSE(state_.configHeld);
    emit window_->tab(Tab::Start).clicked();
    Serve();
    EXPECT_FALSE(txt::Contains(page(), UiText(1557)));
    EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(WindowTest, TheTabOfThePageShownIsDisabled) {
    Start();
    window_->show();
    Serve();
    const auto states = [&] {
        return std::vector<bool>{
            window_->tab(Tab::Connections).isEnabled(), window_->tab(Tab::Accounts).isEnabled(),
            window_->tab(Tab::Report).isEnabled(), window_->tab(Tab::Start).isEnabled()};
    };
    EXPECT_EQ(states(), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(window_->tab(Tab::Connections).shown(), Shown::Disabled);

    CStaticMenu& accounts = window_->tab(Tab::Accounts);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&accounts, &enter);
    EXPECT_EQ(accounts.shown(), Shown::Hover);
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, accounts.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(&accounts, &press);
    EXPECT_EQ(accounts.shown(), Shown::Normal);
    QMouseEvent release(QEvent::MouseButtonRelease, at, accounts.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(&accounts, &release);
    Serve();
    EXPECT_EQ(states(), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(accounts.shown(), Shown::Disabled);
    EXPECT_EQ(window_->tab(Tab::Connections).shown(), Shown::Normal);

    // A connection page enables every tab.
    ShowConnectionPage(window_->pages(), 1);
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true}));
    // A disabled action button shows its drawing faded on the header colour.
    CStaticMenu& timer = window_->timerButton();
    timer.setEnabled(false);
    EXPECT_EQ(timer.shown(), Shown::Disabled);
    const QImage normal =
        timer.picture(Shown::Normal).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage faded =
        timer.picture(Shown::Disabled).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(faded.size(), normal.size());
    EXPECT_EQ(faded.pixel(0, 0), normal.pixel(0, 0));
    int white = 0;
    int changed = 0;
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            white += faded.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
            changed += faded.pixel(x, y) != normal.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(white, 0);
    EXPECT_GT(changed, 100);
    timer.setEnabled(true);
    EXPECT_EQ(timer.shown(), Shown::Normal);
}

TEST_F(WindowTest, ATimedRunStartsOnceTheMinutesHavePassed) {
    Start({"TIMER=5"});
    ASSERT_EQ(state_.timerMinutes, 5);
    const std::u16string started = UiText(1435);
    const auto timedRuns = [&] {
        const auto lines = LogFile();
        return std::count(lines.begin(), lines.end(), started);
    };
    state_.timerReference = noon_;
    struct Tick {
        txt::Time at;
        long runsAfter;
    };
    // 4:59 is not yet 5 minutes; a clock set back makes the time negative.
    for (const Tick t : {Tick{noon_ + 299, 0}, Tick{noon_ - 3600, 0}, Tick{noon_ + 300, 1}}) {
        SetClock(t.at);
        window_->OnTimer();
        EXPECT_EQ(timedRuns(), t.runsAfter) << t.at - noon_;
    }
    // The run's end sets the reference time; the next run is due 5 minutes later.
    ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
    EXPECT_EQ(state_.timerReference.load(), noon_ + 300);
    EXPECT_TRUE(Contains(LogFile(), UiText(1403)));
    SetClock(noon_ + 599);
    window_->OnTimer();
    EXPECT_EQ(timedRuns(), 1);
    SetClock(noon_ + 600);
    window_->OnTimer();
    EXPECT_EQ(timedRuns(), 2);
    ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));

    // Timer minutes 0: never.
    state_.timerMinutes = 0;
    SetClock(noon_ + 3600);
    window_->OnTimer();
    EXPECT_EQ(timedRuns(), 2);
}

TEST_F(WindowTest, AFloodOfLogLinesWhilePagesAreRebuilt) {
    Start();
    const std::size_t before = LogListLines().size();
    std::atomic<int> pagesBuilt{0};
    std::atomic<bool> timedOut{false};
    constexpr int kLines = 300;
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            WriteLog(state_, txt::Format(u"flood %d", i));
            if (i % 30 == 29) {
                // Goes on only once the UI thread has built another page: it is never
                // held up by the lines.
                const int seen = pagesBuilt;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (pagesBuilt == seen && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                timedOut = timedOut || pagesBuilt == seen;
            }
        }
    });
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        worker.join();
        done = true;
    });
    while (!done) {
        if (pagesBuilt % 2 == 0) {
            ShowAccountsPage(window_->pages());
        } else {
            ShowConnectionsPage(window_->pages());
        }
        ++pagesBuilt;
        QApplication::processEvents();
    }
    watcher.join();
    Serve();
    EXPECT_FALSE(timedOut);

    const auto list = LogListLines();
    ASSERT_EQ(list.size(), 201u);
    EXPECT_TRUE(list.back().ends_with(u"flood 299"));
    const std::size_t firstKept = before + kLines - 201;
    EXPECT_TRUE(
        list.front().ends_with(txt::Format(u"flood %d", static_cast<int>(firstKept - before))))
        << txt::ToUtf8(list.front());
    const auto file = LogFile();
    for (int i = 0; i < kLines; ++i) {
        ASSERT_TRUE(Contains(file, txt::Format(u"flood %d", i))) << i;
    }
}

// The calls a run makes into the window, from its own thread, until asked to stop.
void PretendRun(CAppState& state) {
    state.runInProgress = true;
    state.trayIcon.load()->StartAnimation(500);
    state.runControl.load()->Show(false);
    state.stopControl.load()->Show(true);
    while (!state.stopRequest) {
        WriteLog(state, u"working");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WriteLog(state, UiText(1404));
    state.stopControl.load()->Show(false);
    state.runControl.load()->Show(true);
    state.trayIcon.load()->StopAnimation();
    WriteLog(state, UiText(1403));
    state.runInProgress = false;
}

TEST_F(WindowTest, ExitDuringARunWaitsForItWithoutDeadlock) {
    Start();
    window_->show();
    QSignalSpy finished(window_.get(), &CZarvindoDlg::finished);
    state_.runWorker = std::thread([this] { PretendRun(state_); });
    ASSERT_TRUE(ServeUntil([&] { return window_->stopButton().isVisible(); }));
    EXPECT_FALSE(window_->runButton().isVisible());
    EXPECT_TRUE(window_->trayIcon().animating());

    window_->OnExitApp();
    EXPECT_TRUE(window_->exited());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(state_.runInProgress);
    EXPECT_FALSE(state_.runWorker.joinable());
    EXPECT_FALSE(window_->trayIcon().present());
    const auto file = LogFile();
    const auto stopped = std::find(file.begin(), file.end(), UiText(1404));
    const auto ended = std::find(file.begin(), file.end(), UiText(1405));
    ASSERT_NE(stopped, file.end());
    ASSERT_NE(ended, file.end());
    EXPECT_LT(stopped, ended);
}

// The end of a run rebuilds the report page when it is shown, and no other page.
TEST_F(WindowTest, TheEndOfARunRebuildsOnlyTheReportPage) {
    Start();
    struct Case {
        bool report;
        int rebuilt;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.report);
        if (c.report) {
            window_->OnReportButton();
        } else {
            ShowAccountsPage(window_->pages());
        }
        Serve();
        const int before = window_->pageView().pagesWritten();
        state_.runWorker = std::thread([this] { PretendRun(state_); });
        ASSERT_TRUE(ServeUntil([&] { return window_->stopButton().isVisible(); }));
        state_.stopRequest = true;
        ASSERT_TRUE(ServeUntil([&] { return window_->runButton().isVisible(); }));
        state_.runWorker.join();
        state_.stopRequest = false;
        Serve();
        EXPECT_EQ(window_->pageView().pagesWritten(), before + c.rebuilt);
    }
}

TEST_F(WindowTest, ClosingHidesWithTimedRunsAndExitsWithout) {
    Start({"TIMER=5"});
    window_->show();
    Serve();
    window_->close();
    Serve();
    EXPECT_FALSE(window_->exited());
    // No notification area offscreen: hidden means minimised.
    EXPECT_TRUE(window_->isMinimized());
    EXPECT_EQ(window_->trayIcon().lastBalloonText().toStdU16String(), UiText(1303));

    window_->OnShowUI();
    Serve();
    EXPECT_FALSE(window_->isMinimized());
    state_.timerMinutes = 0;
    window_->close();
    Serve();
    EXPECT_TRUE(window_->exited());
    EXPECT_TRUE(Contains(LogFile(), UiText(1405)));
}

TEST_F(WindowTest, TheRunButtonRunsThePageShown) {
    Start();
    window_->OnRunButton();
    EXPECT_EQ(window_->trayIcon().lastBalloonText().toStdU16String(), UiText(1306));
    ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
    ShowConnectionPage(window_->pages(), 42);
    window_->OnRunButton();
    EXPECT_EQ(window_->trayIcon().lastBalloonText().toStdU16String(), UiText(1307));
    ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
}

TEST_F(WindowTest, TimerButtonStoresAndRebuildsOnlyAfterOk) {
    Start();
    const int pages = window_->pageView().pagesWritten();
    dialogs_.timerSetup = false;
    window_->OnTimerButton();
    EXPECT_EQ(window_->pageView().pagesWritten(), pages);
    dialogs_.timerSetup = true;
    state_.timerMinutes = 7;
    SetClock(noon_ + 42);
    window_->OnTimerButton();
    EXPECT_EQ(dialogs_.Names(), (std::vector<std::string>{"TimerSetup", "TimerSetup"}));
    EXPECT_EQ(state_.timerReference.load(), noon_ + 42);
    EXPECT_EQ(window_->pageView().pagesWritten(), pages + 1);  // the connections page
    EXPECT_TRUE(Contains(LogFile(), UiText(1433) + u" 7 " + UiText(1434)));
}

// A hidden start shows neither the window nor the start balloon; another start of the
// program (a window start or an unattended one) brings the window to the front and runs
// nothing itself.
TEST_F(WindowTest, OtherStartsBringTheWindowToTheFront) {
    state_.hiddenStart = true;
    const auto appLock = InstanceLock::TryAcquire(Locks(), kApplicationLock);
    ASSERT_TRUE(appLock);
    Start();
    auto listener = ShowUiListener::Open(Locks());
    ASSERT_TRUE(listener);
    window_->Listen(std::move(*listener));
    EXPECT_NE(window_->trayIcon().lastBalloonText().toStdU16String(), UiText(1301));
    // Without a notification area the hidden start is a minimised one.
    EXPECT_TRUE(window_->isMinimized());

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"/silent"}}) {
        window_->showMinimized();
        Serve();
        const auto r = runsetup::RunChild(txt::ToUtf8(ProgramPath()), args, ChildEnvironment());
        // An unattended start that finds the window says so in its exit code.
        EXPECT_EQ(r.exitCode, args.empty() ? 0 : kExitInstanceActive) << r.output;
        ASSERT_TRUE(ServeUntil([&] { return window_->isVisible() && !window_->isMinimized(); }));
        EXPECT_FALSE(state_.hiddenStart);
        EXPECT_EQ(window_->trayIcon().lastBalloonText().toStdU16String(), UiText(1304));
    }
    EXPECT_FALSE(txt::Contains(fixtures::JoinLines(LogFile()), u"/silent"));
}

TEST_F(WindowTest, ANormalStartShowsTheWindowAndTheStartBalloon) {
    Start();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Plovex Zarvindo 6.4"));
    EXPECT_EQ(window_->trayIcon().lastBalloonText().toStdU16String(), UiText(1301));
    const auto list = LogListLines();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].ends_with(UiText(1400) + u" Plovex Zarvindo 6.4.0"));
    EXPECT_TRUE(list[1].ends_with(UiText(1436)));
    EXPECT_EQ(window_->pageView().pagesWritten(), 1);
}

// The connections page's link to a connection reads its field list from the target first
// (a real PostgreSQL here): the page comes when that is done, unless another page was
// shown meanwhile; a second click meanwhile starts nothing; each worker is joined as it
// ends; a worker that cannot be started is said so, and the next click works.
TEST_F(WindowTest, AConnectionPageComesAfterItsRefreshUnlessAnotherPageCameMeanwhile) {
    auto& pg = fixtures::PostgresServer::Shared();
    {
        odbc::Connection db;
        db.Connect(pg.ConnectString());
        db.Execute(u"DROP TABLE IF EXISTS zv_window_orders");
        db.Execute(u"CREATE TABLE zv_window_orders (order_no VARCHAR(20), customer VARCHAR(80))");
    }
    Start();
    runsetup::ConnectionSpec spec;
    spec.connectString = pg.ConnectString();
    spec.table = u"zv_window_orders";
    spec.fields = {{u"order_no", u"Order number:"}};
    const int id = runsetup::AddConnection(state_, spec);
    const BackgroundWork& work = window_->backgroundWork();

    // Two clicks, then the accounts tab before the refresh has come back.
    DispatchLink(window_->links(), EditConnectLink(id));
    DispatchLink(window_->links(), EditConnectLink(id));
    EXPECT_EQ(work.Held(), 1u);
    emit window_->tab(Tab::Accounts).clicked();
    ASSERT_TRUE(ServeUntil([&] { return work.Held() == 0; }));
    Serve();
    EXPECT_FALSE(window_->tab(Tab::Accounts).isEnabled());
    EXPECT_EQ(state_.currentConnection, -1);
    // The refresh itself was done: the table's second column is in the field list.
    EXPECT_TRUE(txt::Contains(GetConnectionFields(state_, id), u"customer"));

    // Nothing else shown meanwhile: the page comes, and the connection is the current one.
    for (int click = 0; click < 10; ++click) {
        ShowConnectionsPage(window_->pages());
        const int pages = window_->pageView().pagesWritten();
        DispatchLink(window_->links(), EditConnectLink(id));
        ASSERT_TRUE(ServeUntil([&] { return work.Held() == 0; }));
        EXPECT_EQ(state_.currentConnection, id);
        EXPECT_EQ(window_->pageView().pagesWritten(), pages + 1);
    }

    ShowConnectionsPage(window_->pages());
    FailWorkerStartsForTest(1);
    DispatchLink(window_->links(), EditConnectLink(id));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, u"Process could not be started!");
    EXPECT_EQ(work.Held(), 0u);
    DispatchLink(window_->links(), EditConnectLink(id));
    ASSERT_TRUE(ServeUntil([&] { return state_.currentConnection == id; }));
}

// While a connection's field list is read from a target that accepts and never answers
// (a loopback port that stays silent), the page shows a busy cursor; it goes when the
// refresh gives up, whether its page then comes or another page came meanwhile, and when
// the refresh could not be started.
TEST_F(WindowTest, ThePageShowsABusyCursorWhileItsRefreshWaitsOnTheTarget) {
    fixtures::ScriptedServer silent([](fixtures::ServerConnection& c) { c.WaitForClose(); },
                                    std::nullopt, 60000);
    Start({"TARGETCONNECTSECONDS=1"});
    runsetup::ConnectionSpec spec;
    spec.connectString = txt::Format(
        u"DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=%d;Database=orders;Uid=shop;"
        u"Pwd=secret",
        silent.Port());
    spec.table = u"orders";
    spec.fields = {{u"order_no", u"Order number:"}};
    const int id = runsetup::AddConnection(state_, spec);
    const QWidget& page = *window_->pageView().viewport();
    const BackgroundWork& work = window_->backgroundWork();

    struct Case {
        const char* name;
        bool otherPage;  // the accounts tab while the refresh waits
    };
    for (const Case c : {Case{"its page comes", false}, Case{"another page came", true}}) {
        SCOPED_TRACE(c.name);
        ShowConnectionsPage(window_->pages());
        EXPECT_EQ(page.cursor().shape(), Qt::ArrowCursor);
        const int connections = silent.Connections();
        DispatchLink(window_->links(), EditConnectLink(id));
        EXPECT_EQ(page.cursor().shape(), Qt::BusyCursor);
        // The driver is waiting on the target; the window goes on serving meanwhile.
        ASSERT_TRUE(ServeUntil([&] { return silent.Connections() > connections; }));
        if (c.otherPage) {
            emit window_->tab(Tab::Accounts).clicked();
        }
        Serve();
        EXPECT_EQ(page.cursor().shape(), Qt::BusyCursor);
        EXPECT_EQ(work.Running(), 1u);

        ASSERT_TRUE(ServeUntil([&] { return work.Held() == 0; }));
        Serve();
        EXPECT_EQ(page.cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(state_.currentConnection, c.otherPage ? -1 : id);
        EXPECT_EQ(window_->tab(Tab::Accounts).isEnabled(), !c.otherPage);
        // The page that came shows the stored fields.
        EXPECT_EQ(window_->pageView().toPlainText().contains(QStringLiteral("order_no")),
                  !c.otherPage);
    }

    ShowConnectionsPage(window_->pages());
    FailWorkerStartsForTest(1);
    DispatchLink(window_->links(), EditConnectLink(id));
    EXPECT_EQ(page.cursor().shape(), Qt::ArrowCursor);
}

// Exit while a connection's field list is being read from a target that never answers (a
// PostgreSQL port that accepts and stays silent): the process ends within seconds of the
// exit and lets go of the instance lock, and what an exit writes is written.
TEST_F(WindowTest, ExitEndsTheProcessWhileATargetNeverAnswers) {
    fixtures::ScriptedServer silent([](fixtures::ServerConnection& c) { c.WaitForClose(); },
                                    std::nullopt, 300000);
    data_ = std::make_unique<runsetup::DataFolder>(dir_.path());
    int id = 0;
    runsetup::ConnectionSpec spec;
    {
        CAppState setup;
        data_->Load(setup, ProgramPath());
        spec.connectString = txt::Format(
            u"DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=%d;Database=orders;Uid=shop;"
            u"Pwd=secret",
            silent.Port());
        spec.table = u"orders";
        spec.fields = {{u"order_no", u"Order number:"}};
        id = runsetup::AddConnection(setup, spec);
        setup.configDatabase.Close();
    }

    runsetup::Child child(std::string(ZV_BINARY_DIR) + "/tests/ui/zv_window_child",
                          {std::to_string(id), "500"}, ChildEnvironment());
    // A child that does not end is ended after a minute, and the test fails.
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return ended; })) {
            child.Signal(SIGKILL);
        }
    });
    const runsetup::ChildResult result = child.Wait();
    const long long endNs = MonotonicNs();
    {
        const std::lock_guard lock(mutex);
        ended = true;
    }
    cv.notify_all();
    watchdog.join();

    ASSERT_EQ(result.signal, 0) << "the process did not end after the exit\n" << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::smatch exit;
    ASSERT_TRUE(std::regex_search(result.output, exit, std::regex("exit ([0-9]+)")))
        << result.output;
    const double seconds = static_cast<double>(endNs - std::stoll(exit[1].str())) / 1e9;
    std::printf("from the exit to the end of the process: %.2f s\n", seconds);
    EXPECT_LT(seconds, 10.0);
    EXPECT_GE(silent.Connections(), 1);  // the refresh was waiting on the target

    EXPECT_TRUE(InstanceLock::TryAcquire(Locks(), kApplicationLock).has_value());
    data_->Load(state_, ProgramPath());
    const auto log = LogFile();
    EXPECT_TRUE(Contains(log, UiText(1405)));
    EXPECT_TRUE(Contains(log, UiText(1586) + u" 1"));
    // The window's place was saved, and the connection's rows are as they were.
    EXPECT_NE(ini::ReadInt(state_.settingsFile, u"WINDOW", u"RIGHT", -1), -1);
    EXPECT_EQ(GetConnectionFields(state_, id), runsetup::FieldsText(spec.fields));
}

}  // namespace
}  // namespace uitest
