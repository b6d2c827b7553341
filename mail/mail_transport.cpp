#include "mail/mail_transport.h"

#include "core/state/app_state.h"
#include "platform/ini/ini_file.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace {

constexpr int kTimeoutSeconds = 30;
constexpr int kDefaultBatch = 100;

}  // namespace

mailkit::TransportSettings MailTransport(const CAppState& state) {
    mailkit::TransportSettings t;
    t.connectTimeoutSec = kTimeoutSeconds;
    t.readTimeoutSec = kTimeoutSeconds;
    if (!state.settingsFile.empty()) {
        t.extraCaFile = txt::ToUtf8(
            txt::Trim(ini::ReadString(state.settingsFile, u"CONFIG", kMailCaFileKey, u"")));
    }
    return t;
}

int BatchSize(int maxMsg) {
    return maxMsg > 0 ? maxMsg : kDefaultBatch;
}
