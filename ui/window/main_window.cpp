/*
 * The main window holds a header of tab buttons and action buttons, a page view and a log list.
 * After construction, Init loads the settings, locks the data folder, sets up the tray icon and
 * buttons, and publishes the log, browser, tray, run and stop ports in CAppState. The destructor
 * clears each of those ports only while the state still points at this window's own one. Runs
 * start from the buttons, the tray, RequestRun or the timer, each time through
 * HoldDataFolderForRun and then StartRun. Closing the window and pressing Escape both go to
 * OnCancel, which hides the window while a timer is set and otherwise calls OnExitApp. OnExitApp
 * ends any run and emits finished.
 */
#include "ui/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cstdio>

#include "core/desktop/data_folder_policy.h"
#include "core/desktop/instance_lock.h"
#include "core/settings/window_placement.h"
#include "core/state/message_box.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "mail/run_controller.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "ui/commands/open_for_user.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/qt_dialogs.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/connections_page.h"
#include "ui/pages/report_page.h"
#include "ui/pages/start_page.h"
#include "ui/widgets/ui_font.h"
#include "ui/window/pictures.h"
#include "ui/window/qt_translations.h"

namespace {

constexpr int kVersionMajor = 6;
constexpr int kVersionMinor = 4;
constexpr int kVersionBuild = 0;
// The number of animation frames given to the tray icon.
constexpr int kTrayFrames = 4;
// How often WaitForRunEnd checks whether the run has ended.
constexpr int kExitPollMs = 20;
// How long after the first show the window manager's frame may still arrive, and how
// often its margins are looked at meanwhile (its arrival need not move or resize the
// window, so no event may tell).
constexpr int kFrameWaitMs = 3000;
// With these values the frame timer gives the frame 3000 / 100 = 30 checks before it gives up.
constexpr int kFrameCheckMs = 100;
// In SetLabel's argument order, the disabled and normal labels are white and the hover label is
// black.
const QColor kLabelLight(255, 255, 255);
const QColor kLabelDark(0, 0, 0);

const char16_t* const kProduct = u"Plovex Zarvindo";
const char16_t* const kProductVersion = u"Plovex Zarvindo 6.4";

}  // namespace

CZarvindoDlg::CZarvindoDlg(CAppState& state, MessageBoxPort& boxes, SettingsHost host,
                           Dialogs* dialogs)
    : state_(state),
      boxes_(boxes),
      host_(std::move(host)),
      pages_{state, boxes, this},
      dialogs_(dialogs),
      run_(new CStaticMenu(this)),
      stop_(new CStaticMenu(this)),
      timer_(new CStaticMenu(this)),
      help_(new CStaticMenu(this)),
      exit_(new CStaticMenu(this)),
      page_(new PageView(this)),
      log_(new LogListView(this)),
      tray_(std::make_unique<QtTrayIcon>()),
      frame_(std::make_unique<SystemFrame>()) {
    // Without injected dialogs, the window creates its own and owns them. Injected dialogs are not
    // owned by the window.
    if (dialogs_ == nullptr) {
        ownDialogs_ = std::make_unique<QtDialogs>(pages_, this);
        dialogs_ = ownDialogs_.get();
    }
    // This is built after dialogs_ is settled, because the context keeps a reference to *dialogs_.
    links_ = std::make_unique<LinkContext>(LinkContext{pages_, *this, *dialogs_});
    for (auto& t : tabs_) {
        t = new CStaticMenu(this);
    }
    setWindowIcon(pictures::AppIcon());
    setMinimumSize(state_.minWindowWidth, state_.minWindowHeight);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pictures::kHeader);
    setPalette(pal);
    log_->setPalette(log_->palette());  // keeps its own colours against the window's

    // Each tab shows its page, and the report tab goes through OnReportButton, which first resets
    // the date range.
    connect(&tab(Tab::Connections), &CStaticMenu::clicked, this,
            [this] { ShowConnectionsPage(pages_); });
    connect(&tab(Tab::Accounts), &CStaticMenu::clicked, this, [this] { ShowAccountsPage(pages_); });
    connect(&tab(Tab::Start), &CStaticMenu::clicked, this, [this] { ShowStartPage(pages_); });
    connect(&tab(Tab::Report), &CStaticMenu::clicked, this, &CZarvindoDlg::OnReportButton);
    connect(run_, &CStaticMenu::clicked, this, &CZarvindoDlg::OnRunButton);
    connect(stop_, &CStaticMenu::clicked, this, &CZarvindoDlg::OnStopButton);
    connect(timer_, &CStaticMenu::clicked, this, &CZarvindoDlg::OnTimerButton);
    connect(help_, &CStaticMenu::clicked, this, &CZarvindoDlg::OnHelpButton);
    connect(exit_, &CStaticMenu::clicked, this, &CZarvindoDlg::OnExitApp);
    connect(log_, &LogListView::doubleClicked, this, &CZarvindoDlg::OnLogDblClk);
    // Queued: a command may write a new page, which must not happen inside the click.
    connect(
        page_, &PageView::linkClicked, this,
        [this](const QString& address) { DispatchLink(*links_, address.toStdU16String()); },
        Qt::QueuedConnection);
    // Tray commands map onto the same handlers as the buttons. Unknown ids are ignored.
    connect(tray_.get(), &QtTrayIcon::command, this, [this](int id) {
        switch (id) {
            case TrayIcon::kCmdRun:
                OnRunButton();
                break;
            case TrayIcon::kCmdShow:
                OnShowUI();
                break;
            case TrayIcon::kCmdHide:
                OnHideUI();
                break;
            case TrayIcon::kCmdExit:
                OnExitApp();
                break;
            default:
                break;
        }
    });
    connect(&runTimer_, &QTimer::timeout, this, &CZarvindoDlg::OnTimer);
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        SettleFrame();
        // Stops once the placement no longer waits for a frame, or after the 30th check. Either
        // way the pending placement is dropped.
        if (!placement_.pending() || ++frameChecks_ >= kFrameWaitMs / kFrameCheckMs) {
            placement_.Drop();
            frameTimer_.stop();
        }
    });
    // Places the child widgets for the initial size.
    Relayout();
}

CZarvindoDlg::~CZarvindoDlg() {
    // The ports die with the window: nothing may reach them afterwards.
    if (state_.logList.load() == logPort_.get()) {
        state_.logList = nullptr;
    }
    if (state_.browser.load() == page_) {
        state_.browser = nullptr;
    }
    if (state_.trayIcon.load() == tray_.get()) {
        state_.trayIcon = nullptr;
    }
    if (state_.runControl.load() == runPort_.get()) {
        state_.runControl = nullptr;
    }
    if (state_.stopControl.load() == stopPort_.get()) {
        state_.stopControl = nullptr;
    }
}

// The data folder is this window's while it has it open: a run or a window of another
// configuration that uses it keeps this start from opening, as one of its own configuration
// does. A folder that cannot be reached, or whose lock file cannot be used, opens without
// the lock, so that another one can be chosen; the first run takes it then.
std::optional<int> CZarvindoDlg::LockDataFolder() {
    // Drops any earlier lock before asking for the folder again.
    state_.dataFolderLock.reset();
    DataFolderHold hold =
        HoldDataFolder(state_, state_.dataFolder, DataFolderUse::WindowStart, &boxes_);
    if (!hold.go) {
        // The window does not start. It uses the hold's own exit code, or kExitNoLockFolder when
        // the hold gives none.
        return hold.exitCode.value_or(kExitNoLockFolder);
    }
    state_.dataFolderLock = std::move(hold.lock);
    return std::nullopt;
}

// A window without the lock of its data folder takes it before a run: the folder may have
// appeared since (a share mounted after the logon), and another configuration may use it.
// A run it cannot be had for is refused and said in the log, in a box too when `asked`.
bool CZarvindoDlg::HoldDataFolderForRun(bool asked) {
    if (state_.dataFolderLock || state_.runInProgress) {
        return true;  // a run under way is refused by StartRun itself
    }
    DataFolderHold hold = HoldDataFolder(state_, state_.dataFolder, DataFolderUse::WindowRun,
                                         asked ? &boxes_ : nullptr);
    // The lock is stored even when the run is refused.
    state_.dataFolderLock = std::move(hold.lock);
    return hold.go;
}

std::optional<int> CZarvindoDlg::Init() {
    // A copy of host_ is used, so host_ itself stays unchanged. The copy gets the message boxes,
    // and gets this window's opener unless the host already has one.
    SettingsHost host = host_;
    host.boxes = &boxes_;
    if (!host.openUrl) {
        host.openUrl = [this](std::u16string_view url) { return OpenAddress(url); };
    }
    // Any exit code from the settings ends Init. The settings come before the lock because the
    // data folder is one of them.
    if (const auto code = LoadSettings(state_, host)) {
        return code;
    }
    if (const auto code = LockDataFolder()) {
        return code;
    }
    // The result is kept and reported in the log after the version line.
    const bool qtTexts = UseQtTranslations(state_.germanUi != 0);
    UpdateCaption();
    state_.narrowLayoutWidth = header_.narrowBelow();

    const bool german = state_.germanUi != 0;
    tray_->Create(UiText(1300), german);
    state_.trayIcon = tray_.get();
    tray_->SetTooltip(kProductVersion);
    // The start balloon appears only for a start that is not hidden.
    if (!state_.hiddenStart) {
        ShowTrayBalloon(state_, UiText(1301), UiText(1300));
    }
    tray_->SetAnimationFrames(kTrayFrames);

    struct TabSpec {
        Tab tab;
        const char* drawing;
        int label;
    };
    const TabSpec tabs[] = {{Tab::Connections, "tab_connections", 10},
                            {Tab::Accounts, "tab_accounts", 11},
                            {Tab::Start, "tab_start", 12},
                            {Tab::Report, "tab_report", 13}};
    for (const auto& spec : tabs) {
        CStaticMenu& button = tab(spec.tab);
        const auto pics = pictures::TabPictures(QString::fromLatin1(spec.drawing));
        button.SetPictures(pics.normal, pics.hover, pics.disabled);
        // The resize must come before SetLabel, which takes the text area and font size from the
        // current widget size.
        button.resize(pictures::kTabWidth, pictures::kButtonHeight);
        button.SetLabel(QString::fromStdU16String(UiText(spec.label)), kLabelLight, kLabelLight,
                        kLabelDark);
    }
    const std::pair<CStaticMenu*, const char*> actions[] = {{run_, "action_run"},
                                                            {stop_, "action_stop"},
                                                            {timer_, "action_timer"},
                                                            {help_, "action_help"},
                                                            {exit_, "action_exit"}};
    // Action buttons get pictures only and no label.
    for (const auto& [button, drawing] : actions) {
        const auto pics = pictures::ActionPictures(QString::fromLatin1(drawing));
        button->SetPictures(pics.normal, pics.hover, pics.disabled);
    }
    // Run and stop use fixed German or English tooltips, while timer and help take theirs from
    // UiText.
    run_->setToolTip(QString::fromStdU16String(german ? u"Synchronisieren" : u"Synchronize"));
    stop_->setToolTip(QString::fromStdU16String(german ? u"Anhalten" : u"Stop"));
    timer_->setToolTip(QString::fromStdU16String(UiText(194)));
    help_->setToolTip(QString::fromStdU16String(UiText(745)));

    log_->setFont(UiFont(state_.logListFont, log_->font()));
    logPort_ = std::make_unique<QueuedLogList>(*log_);
    // Published only after the port exists. From here on, log lines also reach the window's list.
    state_.logList = logPort_.get();

    WriteLog(state_, txt::Format(u"%s Plovex Zarvindo %d.%d.%d", UiText(1400), kVersionMajor,
                                 kVersionMinor, kVersionBuild));
    if (!qtTexts) {
        WriteLog(state_, UiText(1587));
    }

    page_->ShowLoadPage(QString::fromStdU16String(state_.programFolder + u"res/"));
    // Registered before the first page is written so that page reaches this view and ends the load
    // page.
    state_.browser = page_;
    // A configuration database that the start found held is not waited for again here.
    PageContext first = pages_;
    first.tryHeldDatabase = false;
    ShowConnectionsPage(first);

    // Run and stop share one slot (see Relayout), so only one of them is visible at a time.
    run_->show();
    stop_->hide();
    runPort_ = std::make_unique<QueuedRunControl>(*run_);
    // This callback runs whenever the stop button's visibility changes. Hiding means the run has
    // ended.
    stopPort_ = std::make_unique<QueuedRunControl>(*stop_, [this](bool visible) {
        if (!visible) {
            stop_->setEnabled(true);  // for the next run
        }
        // The end of a run: a report page shown is rebuilt with what the run wrote.
        if (!visible && !tab(Tab::Report).isEnabled()) {
            ShowReportPage(pages_);
        }
    });
    state_.runControl = runPort_.get();
    state_.stopControl = stopPort_.get();

    RestoreWindowPlacement(state_, *this);
    if (state_.hiddenStart && !QtTrayIcon::Available()) {
        // Without a notification area a hidden window could never be reached again.
        state_.hiddenStart = false;
        showMinimized();
    }
    LogTimerState();
    // The run timer starts only after Init has completed without an exit code.
    runTimer_.start(kTimerPeriodMs);
    return std::nullopt;
}

void CZarvindoDlg::Listen(ShowUiListener listener) {
    listener_.emplace(std::move(listener));
    // Wakes on data at the listener's descriptor. A show request is acted on only when
    // TakeRequests counts at least one.
    notifier_ = std::make_unique<QSocketNotifier>(listener_->fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (listener_->TakeRequests() > 0) {
            OnShowUIMessage();
        }
    });
}

void CZarvindoDlg::UpdateCaption() {
    setWindowTitle(QString::fromStdU16String(kProductVersion));
}

void CZarvindoDlg::LogTimerState() {
    if (state_.timerMinutes == 0) {
        WriteLog(state_, UiText(1436));
    } else {
        WriteLog(state_, txt::Format(u"%s %d %s", UiText(1433), state_.timerMinutes, UiText(1434)));
    }
}

void CZarvindoDlg::Relayout() {
    layout_ = ComputeWindowLayout(width(), height(), header_);
    // layout_.tabs holds the slots from left to right, so the start tab takes the last one.
    const Tab order[] = {Tab::Connections, Tab::Accounts, Tab::Report, Tab::Start};
    for (std::size_t i = 0; i < 4; ++i) {
        tab(order[i]).setGeometry(layout_.tabs[i]);
    }
    run_->setGeometry(layout_.runSlot);
    // Both buttons get the same rectangle.
    stop_->setGeometry(layout_.runSlot);
    timer_->setGeometry(layout_.timer);
    help_->setGeometry(layout_.help);
    exit_->setGeometry(layout_.exit);
    page_->setGeometry(layout_.page);
    log_->setGeometry(layout_.log);

    const HeaderSizes& h = header_;
    // The wide and narrow layouts, one pixel apart at the narrow threshold, are computed whatever
    // the window's width. state_.layoutRects receives the wide tabs, then the narrow tabs, then
    // the run slot twice, and then timer, help, exit, page and log.
    const WindowLayout wide = ComputeWindowLayout(h.narrowBelow(), height(), h);
    const WindowLayout narrow = ComputeWindowLayout(h.narrowBelow() - 1, height(), h);
    const auto toRect = [](const QRect& r) {
        // Rect uses an exclusive right and bottom. A QRect at left 10 with width 100 becomes right
        // 110, where QRect::right() would give 109.
        return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    };
    std::size_t n = 0;
    for (const auto& r : wide.tabs) {
        state_.layoutRects[n++] = toRect(r);
    }
    for (const auto& r : narrow.tabs) {
        state_.layoutRects[n++] = toRect(r);
    }
    for (const QRect& r : {layout_.runSlot, layout_.runSlot, layout_.timer, layout_.help,
                           layout_.exit, layout_.page, layout_.log}) {
        state_.layoutRects[n++] = toRect(r);
    }
    update();
}

bool CZarvindoDlg::event(QEvent* event) {
    // The base class handles the event first, and its result is returned unchanged.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
            // The frame wait starts only once, at the first show that happens while a placement is
            // pending.
            if (placement_.pending() && !frameWaitStarted_) {
                frameWaitStarted_ = true;
                frameTimer_.start(kFrameCheckMs);
            }
            SettleFrame();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::WindowStateChange:
            SettleFrame();
            break;
        default:
            break;
    }
    return handled;
}

void CZarvindoDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void CZarvindoDlg::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    const int wc = width();
    const int hc = height();
    const int bh = header_.height;
    p.fillRect(0, 0, wc, bh, pictures::kHeader);
    p.setPen(pictures::kSeparator);
    for (const QRect& t : layout_.tabs) {
        // Each separator takes the first column after a tab.
        p.drawLine(t.right() + 1, 0, t.right() + 1, bh - 1);
    }
    p.drawLine(layout_.runSlot.left() - 1, 0, layout_.runSlot.left() - 1, bh - 1);
    for (const QRect& r : {layout_.runSlot, layout_.timer, layout_.help}) {
        p.drawLine(r.right() + 1, 0, r.right() + 1, bh - 1);
    }
    p.drawLine(0, bh, wc - 1, bh);
    // The line just above the log list, kLogListHeight pixels from the bottom.
    p.drawLine(0, hc - kLogListHeight - 1, wc - 1, hc - kLogListHeight - 1);
}

void CZarvindoDlg::PageShown(PageKind kind) {
    const bool connectionPage = kind == PageKind::Connection;
    // The tab of the page being shown is disabled, so it reads as the current one. For example,
    // kind Accounts disables only the Accounts tab. A connection page leaves all four tabs
    // enabled.
    tab(Tab::Connections).setEnabled(connectionPage || kind != PageKind::Connections);
    tab(Tab::Accounts).setEnabled(connectionPage || kind != PageKind::Accounts);
    tab(Tab::Start).setEnabled(connectionPage || kind != PageKind::Start);
    tab(Tab::Report).setEnabled(connectionPage || kind != PageKind::Report);
    // Repaints at once instead of waiting for the queued update.
    repaint();
}

void CZarvindoDlg::OnReportButton() {
    txt::LocalTime today = txt::ToLocal(txt::Now());
    // The range runs from 00:00:00 to 23:59:59 of the current local day, and no single connection
    // is chosen.
    today.hour = 0;
    today.minute = 0;
    today.second = 0;
    state_.reportConnection = -1;
    state_.reportFrom = txt::FromLocal(today);
    today.hour = 23;
    today.minute = 59;
    today.second = 59;
    state_.reportTo = txt::FromLocal(today);
    ShowReportPage(pages_);
}

void CZarvindoDlg::OnRunButton() {
    if (!HoldDataFolderForRun(true)) {
        return;
    }
    // On the start page, or any other page that has set currentConnection to -1, the run starts
    // with -1. Any other value starts a run for that connection, with a different balloon.
    if (state_.currentConnection == -1) {
        ShowTrayBalloon(state_, UiText(1306), UiText(1300));
        StartRun(-1, state_, &boxes_);
    } else {
        ShowTrayBalloon(state_, UiText(1307), UiText(1300));
        StartRun(state_.currentConnection, state_, &boxes_);
    }
}

void CZarvindoDlg::OnStopButton() {
    AskRunToStop();
}

void CZarvindoDlg::AskRunToStop() {
    // exchange gives the previous flag, so only the first request logs a line. The wake event is
    // set on every call, even when no run is in progress.
    const bool first = !state_.stopRequest.exchange(true);
    state_.stopWake.Set();
    if (!state_.runInProgress) {
        return;
    }
    if (first) {
        WriteLog(state_, UiText(1418));
    }
    // Greyed until the run has ended.
    stop_->setEnabled(false);
}

void CZarvindoDlg::OnHelpButton() {
    OpenAddress(UiText(29));
}

void CZarvindoDlg::OnTimerButton() {
    // A cancelled dialog changes nothing.
    if (!dialogs_->TimerSetup()) {
        return;
    }
    // The new period counts from now.
    state_.timerReference = txt::Now();
    LogTimerState();
    // Rebuilds the start or connections page if it is the one showing, so the page shows the new
    // timer.
    if (!tab(Tab::Start).isEnabled()) {
        ShowStartPage(pages_);
    }
    if (!tab(Tab::Connections).isEnabled()) {
        ShowConnectionsPage(pages_);
    }
}

void CZarvindoDlg::OnLogDblClk() {
    // The date is joined directly to logFolder, so the folder path must end with its separator.
    OpenPath(state_.logFolder + txt::FormatLocal(txt::Now(), "%Y-%m-%d") + u".txt");
}

void CZarvindoDlg::OnTimer() {
    // No timed run starts while a run is under way, while the timer is off, or while any
    // HoldTimedRuns(true) has not been released.
    if (state_.runInProgress || state_.timerMinutes == 0 || timedRunsHeld_ > 0) {
        return;
    }
    // The difference is divided by 60 and compared with minutes. A difference of 900 gives 15,
    // which starts a run at a 15-minute setting.
    const txt::Time elapsed = (txt::Now() - state_.timerReference.load()) / 60;
    if (elapsed >= state_.timerMinutes) {
        WriteLog(state_, UiText(1435));
        if (HoldDataFolderForRun(false)) {
            // The final true marks the run as a timed one. No box can appear, because false was
            // passed above.
            StartRun(-1, state_, &boxes_, true);
        } else {
            state_.timerReference = txt::Now();  // tried again after the next period
        }
    }
    // Restarts the full period on every tick that gets past the first check.
    runTimer_.start(kTimerPeriodMs);
}

void CZarvindoDlg::RequestRun(int connectionId) {
    if (HoldDataFolderForRun(true)) {
        StartRun(connectionId, state_, &boxes_);
    }
}

std::u16string CZarvindoDlg::BrowseForFolder(const std::u16string& title) {
    return txt::Trim(dialogs_->ChooseFolder(title));
}

void CZarvindoDlg::HoldTimedRuns(bool hold) {
    // Holds are counted and never go below 0. Two holds need two releases, and a release with no
    // hold is ignored.
    timedRunsHeld_ = std::max(0, timedRunsHeld_ + (hold ? 1 : -1));
}

void CZarvindoDlg::ShowPageBusy(bool busy) {
    page_->SetBusy(busy);
}

bool CZarvindoDlg::OpenAddress(std::u16string_view url) {
    return OpenAddressForUser(*this, state_, boxes_, url);
}

bool CZarvindoDlg::OpenPath(std::u16string_view path) {
    return OpenPathForUser(*this, state_, boxes_, path);
}

bool CZarvindoDlg::RunInBackground(std::function<void()> work, std::function<void()> done) {
    // The QPointer lets `done` notice that the window is gone. A window on its way out also skips
    // `done`.
    QPointer<CZarvindoDlg> self(this);
    const bool started = background_.Start(std::move(work), [self, done = std::move(done)] {
        if (self && !self->leaving_ && done) {
            done();
        }
    });
    if (!started) {
        boxes_.Show(u"Process could not be started!", kProduct, MsgIcon::Error, MsgButtons::Ok);
    }
    return started;
}

void CZarvindoDlg::closeEvent(QCloseEvent* event) {
    // Only OnExitApp sets exited_, so any other close is refused and handed to OnCancel.
    if (exited_) {
        event->accept();
        return;
    }
    event->ignore();
    OnCancel();
}

void CZarvindoDlg::keyPressEvent(QKeyEvent* event) {
    // Escape acts like closing the window.
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CZarvindoDlg::OnCancel() {
    // With a timer set, the window only hides, so the program and its timed runs keep going.
    if (state_.timerMinutes != 0) {
        OnHideUI();
    } else {
        OnExitApp();
    }
}

void CZarvindoDlg::OnHideUI() {
    // The placement is saved only for a window shown in its normal state.
    if (isVisible() && !isMinimized()) {
        SaveWindowPlacement(*this, state_);
    }
    if (QtTrayIcon::Available()) {
        hide();
    } else {
        // Without a notification area the window stays reachable from the task bar.
        showMinimized();
    }
    ShowTrayBalloon(state_, UiText(1303), UiText(1300));
}

void CZarvindoDlg::OnShowUI() {
    // Clears the flag because Show() refuses to show while it is set.
    state_.hiddenStart = false;
    show();
    if (isMinimized()) {
        showNormal();
    }
}

void CZarvindoDlg::OnShowUIMessage() {
    state_.hiddenStart = false;
    if (isMinimized() || !isVisible()) {
        showNormal();
    }
    // Brings the window forward even if it was already visible.
    raise();
    activateWindow();
    ShowTrayBalloon(state_, UiText(1304), UiText(1300));
}

void CZarvindoDlg::WaitForRunEnd() {
    // The worker's calls into the window are queued here: keep serving them (but no user
    // input) until it has cleared its flag.
    QEventLoop loop;
    // Every 20 ms the timer checks the flag and leaves the loop once the run has ended. If the run
    // has already ended, the loop is never entered.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (!state_.runInProgress) {
            loop.quit();
        }
    });
    poll.start(kExitPollMs);
    if (state_.runInProgress) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Reached only after runInProgress is false, so the worker thread is joined as well.
    if (state_.runWorker.joinable()) {
        state_.runWorker.join();
    }
}

void CZarvindoDlg::OnExitApp() {
    if (exited_ || leaving_) {
        return;
    }
    // Set first, so handlers that run inside WaitForRunEnd's loop return at once, and background
    // `done` calls are dropped.
    leaving_ = true;
    setEnabled(false);
    if (state_.runInProgress) {
        AskRunToStop();
        WaitForRunEnd();
    }
    if (isVisible() && !isMinimized()) {
        SaveWindowPlacement(*this, state_);
    }
    WriteLog(state_, UiText(1405));
    // Only after the run has stopped are the tray icon, the run timer and the background
    // follow-ups shut down. exited_ then lets the close be accepted.
    tray_->Remove();
    runTimer_.stop();
    background_.Stop();
    exited_ = true;
    hide();
    emit finished();
}

ScreenMetrics CZarvindoDlg::Screens() const {
    ScreenMetrics m;
    // Without a primary screen the metrics stay as they were constructed.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        m.primaryWidth = screen->geometry().width();
        m.primaryHeight = screen->geometry().height();
        m.virtualWidth = screen->virtualGeometry().width();
        m.virtualHeight = screen->virtualGeometry().height();
    }
    return m;
}

Rect CZarvindoDlg::FrameRect() const {
    const QRect r = geometry();
    const FrameMargins m = frame_->Margins(*this);
    // The client rectangle is grown by the frame margins, with an exclusive right and bottom as in
    // Relayout.
    return {r.left() - m.left, r.top() - m.top, r.left() + r.width() + m.right,
            r.top() + r.height() + m.bottom};
}

bool CZarvindoDlg::IsMinimized() const {
    return isMinimized();
}

bool CZarvindoDlg::IsMaximized() const {
    return isMaximized();
}

void CZarvindoDlg::MoveTo(const Rect& r) {
    // The frame's margins come off the client size; before the first show they are not
    // known yet, so the rectangle is applied again once the frame has come.
    SetClientRect(placement_.Apply(r, frame_->Margins(*this)));
}

void CZarvindoDlg::SetClientRect(const Rect& r) {
    // The size is clamped to the minimum. A rectangle 300 wide with a minimum width of 640 gets
    // width 640, and the left and top edges stay where they are.
    setGeometry(r.left, r.top, std::max(r.right - r.left, minimumWidth()),
                std::max(r.bottom - r.top, minimumHeight()));
}

void CZarvindoDlg::SettleFrame() {
    // Nothing is done while no placement is pending, or while the window is hidden or minimized.
    if (!placement_.pending() || !isVisible() || isMinimized()) {
        return;
    }
    // A maximized or full-screen window has no client rectangle to correct, so the pending
    // placement is dropped.
    if (isMaximized() || isFullScreen()) {
        placement_.Drop();
        return;
    }
    // Settle returns a rectangle only when the frame's margins call for a new client rectangle.
    if (const auto client = placement_.Settle(frame_->Margins(*this))) {
        SetClientRect(*client);
    }
}

void CZarvindoDlg::Show(bool maximized) {
    // A hidden start does not show the window at all. OnShowUI or OnShowUIMessage clear the flag.
    if (state_.hiddenStart) {
        return;
    }
    if (maximized) {
        showMaximized();
    } else {
        showNormal();
    }
}
