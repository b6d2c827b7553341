/*
 * Saves a fetched message as a new .eml file under the state's message copy folder, in a folder
 * for the computer and one for the day, named by a stamp of the local time. Up to kStampAttempts
 * stamps are tried, each after a 1 ms wait, until one names a free path that the mail kit writes.
 * A taken path leads to the next stamp. A failed write on a still free path ends the tries.
 */
#include "mail/eml_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "core/settings/system_folders.h"
#include "core/state/app_state.h"
#include "platform/mailkit/email.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"

namespace {

// Seconds between the 1601 and 1970 epochs, to move a Unix time onto the 1601 base.
constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
constexpr int kStampAttempts = 1000;

bool PathTaken(const std::u16string& path) {
    struct stat st {};
    // lstat succeeds for any entry, a dangling symbolic link included, so such a name counts as
    // taken too.
    return ::lstat(txt::ToUtf8(path).c_str(), &st) == 0;
}

}  // namespace

std::u16string EmlStampText(std::uint64_t localFileTime) {
    // Example: 0x0000000100000002 gives low 2 and high 1, written "21".
    const auto low = static_cast<std::uint32_t>(localFileTime & 0xFFFFFFFFULL);
    const auto high = static_cast<std::uint32_t>(localFileTime >> 32);
    return txt::Format(u"%X%X", low, high);
}

std::uint64_t LocalFileTimeNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    const time_t seconds = ts.tv_sec;
    ::localtime_r(&seconds, &local);
    // tm_gmtoff moves UTC onto local time, e.g. 7200 more seconds at UTC+2.
    const auto localSeconds =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(ts.tv_sec) + local.tm_gmtoff);
    // Example: tv_sec 0, offset 0, tv_nsec 500 gives 11644473600 × 10^7 + 5.
    return (localSeconds + kSecondsFrom1601To1970) * 10000000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec) / 100ULL;
}

EmlCopy SaveEmlCopy(const CAppState& state, const mailkit::Email& email) {
    EmlCopy copy;
    for (int attempt = 0; attempt < kStampAttempts; ++attempt) {
        // The wait lets each attempt read a later clock, so a retry gets a new stamp.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::u16string stamp = EmlStampText(LocalFileTimeNow());
        const std::u16string date = txt::FormatLocal(txt::Now(), "%Y-%m-%d");
        const std::u16string computer = ComputerName();
        // Date and folder are taken anew on each attempt, so a save crossing midnight lands in the
        // new day's folder.
        MakeFolderPath(state.emlFolder + computer + u"/" + date + u"/");
        copy.relativePath = txt::Format(u"%s/%s/%s.eml", computer, date, stamp);
        copy.fullPath = state.emlFolder + copy.relativePath;
        if (PathTaken(copy.fullPath)) {
            continue;
        }
        if (email.SaveEml(std::filesystem::path(txt::ToUtf8(copy.fullPath)))) {
            copy.saved = true;
            return copy;
        }
        // Someone else took the name between the test and the write: try the next stamp.
        if (!PathTaken(copy.fullPath)) {
            // The name is still free, so the write failed for another reason and a later stamp
            // would not help.
            break;
        }
    }
    // A failed save leaves no empty day folder behind.
    const std::size_t slash = copy.fullPath.rfind(u'/');
    if (slash != std::u16string::npos) {
        ::rmdir(txt::ToUtf8(copy.fullPath.substr(0, slash)).c_str());
    }
    return copy;
}
