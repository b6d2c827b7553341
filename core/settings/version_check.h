// The online version check: the version file of the update endpoint, its five numbers,
// and the offer to download a newer version.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/desktop/open_url.h"
#include "core/settings/https_download.h"
#include "core/state/app_state.h"

class MessageBoxPort;

// This program's version 6.4.0 as V * 10000 + M * 100 + B.
inline constexpr int kProgramVersionNumber = 60400;
inline constexpr std::u16string_view kProductCode = u"QUIB";

// config.ini [CONFIG] keys of the check: the endpoint ("https://host[:port]", empty = no
// check) and a PEM file of authorities to trust in place of the system's.
inline constexpr std::u16string_view kUpdateUrlKey = u"UPDATEURL";
inline constexpr std::u16string_view kUpdateCaFileKey = u"UPDATECAFILE";

struct VersionCheckSettings {
    std::u16string endpoint;
    HttpsGetOptions http;
};

VersionCheckSettings ReadVersionCheckSettings(const std::u16string& settingsFile);

// endpoint + "/download/online-update-<code>.txt"; empty unless the endpoint is an https
// address without blanks or control characters.
std::string VersionFileUrl(std::u16string_view endpoint, std::u16string_view code);

// The numbers of a version file's text: the leading integer between the first "<V>" and
// the first "</V>" (tags in any case) and so on for M, B, R, Y. All five -1 when any is
// missing, empty or -1.
VersionInfo ParseVersionText(std::u16string_view text);

// Downloads the version file (its bytes taken as UTF-16LE) and stores its numbers. False
// when there is no endpoint or the download fails (the numbers stay as they were), or
// when the file lacks a number (all five become -1).
bool FetchVersionInfo(VersionInfo& info, std::u16string_view code,
                      const VersionCheckSettings& settings);

// V, M and B known and V * 10000 + M * 100 + B above this program's version.
bool IsNewerVersion(const VersionInfo& info);

using UrlOpener = std::function<bool(std::u16string_view url)>;

// For a newer version asks UI text #61 (caption #58, Yes/No) and on Yes opens the address
// of UI text #62. True when the question was asked, whatever the answer.
bool OfferUpdate(
    const CAppState& state, MessageBoxPort& boxes,
    const UrlOpener& open = [](std::u16string_view url) { return OpenUrl(url); });
