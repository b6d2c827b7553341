/*
 * Writes time-stamped log lines to a per-day file and, in a window run, to the log list, and shows
 * tray balloons. WriteLog cleans and stamps the text, then hands the same line to the list and to
 * AppendToFile, which a process-wide mutex serializes.
 */
#include "core/texts/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/state/app_state.h"
#include "core/state/tray_icon.h"
#include "core/state/window_ports.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "platform/unique_fd.h"

namespace {

// Once an added line's index passes 200 the first item is deleted, so the list holds at most 201
// lines.
constexpr int kLogListMaxIndex = 200;
constexpr int kBalloonSeconds = 10;

std::mutex& LogFileMutex() {
    static std::mutex m;
    return m;
}

bool IsControl(char16_t c) {
    // C0 controls, DEL, C1 controls and the Unicode line and paragraph separators.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void AppendToFile(const std::u16string& path, const std::u16string& line) {
    std::lock_guard lock(LogFileMutex());
    const UniqueFd fd(::open(txt::ToUtf8(path).c_str(),
                             O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
        return;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return;
    }
    std::string bytes;
    // The byte-order mark goes only at the start of an empty file.
    if (st.st_size == 0) {
        bytes = "\xFF\xFE";
    }
    bytes += txt::ToUtf16LeBytes(line + u"\r\n");
    // One write keeps the line whole even beside another process appending.
    WriteAll(fd.get(), bytes);
}

}  // namespace

void WriteLog(CAppState& state, const std::u16string& text, bool fileOnly) {
    const txt::Time now = txt::Now();
    const txt::LocalTime lt = txt::ToLocal(now);
    std::u16string clean = text;
    for (auto& c : clean) {
        if (IsControl(c)) {
            c = u' ';
        }
    }
    const std::u16string line =
        txt::Format(u"%0.2d:%0.2d:%0.2d %s", lt.hour, lt.minute, lt.second, clean);

    LogList* list = state.logList.load();
    if (!state.unattended && !fileOnly && list != nullptr) {
        int index = list->AddLine(line);
        // AddLine's index is shifted down by one after the first item goes, so EnsureVisible
        // targets the same line.
        if (index > kLogListMaxIndex) {
            list->DeleteFirst();
            --index;
        }
        list->EnsureVisible(index);
    }

    // The file name is the local date in year-month-day form plus ".txt", appended to logFolder as
    // it stands.
    const std::u16string path = state.logFolder + txt::FormatLocal(now, "%Y-%m-%d") + u".txt";
    AppendToFile(path, line);
}

std::u16string NormalizeSpaces(std::u16string text) {
    txt::Replace(text, u"\r\n", u" ");
    txt::Replace(text, u"\n", u" ");
    txt::Replace(text, u"\t", u" ");
    txt::Replace(text, u"    ", u" ");
    txt::Replace(text, u"   ", u" ");
    for (int i = 0; i < 3; ++i) {
        txt::Replace(text, u"  ", u" ");
    }
    return txt::Trim(text);
}

void ShowTrayBalloon(CAppState& state, const std::u16string& text, const std::u16string& title) {
    TrayIcon* tray = state.trayIcon.load();
    // No balloon without a tray icon or with notifications off; the timeout is fixed at 10
    // seconds.
    if (tray == nullptr || !state.trayNotification) {
        return;
    }
    tray->ShowBalloon(text, title, kBalloonSeconds);
}
