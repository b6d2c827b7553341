#include "mail/server_error_text.h"

#include "platform/text/text.h"

namespace {

// Where an error log names the mail kit's maker, and the page users are sent to instead.
constexpr std::u16string_view kKitSiteReference = u"http://www.plovex.com";
constexpr std::u16string_view kSupportPage = u"http://www.plovex.com/support.html";

void KeepAfter(std::u16string& text, std::u16string_view marker) {
    const std::size_t at = text.find(marker);
    if (at != std::u16string::npos) {
        text.erase(0, at + marker.size());
    }
}

void KeepFrom(std::u16string& text, std::u16string_view marker) {
    const std::size_t at = text.find(marker);
    if (at != std::u16string::npos) {
        text.erase(0, at);
    }
}

void CutAt(std::u16string& text, std::u16string_view marker) {
    const std::size_t at = text.find(marker);
    if (at != std::u16string::npos) {
        text.erase(at);
    }
}

std::u16string Simplify(std::u16string_view kitError, bool imap) {
    std::u16string text(kitError);
    if (imap) {
        KeepAfter(text, u"loginResponse:");
    }
    KeepAfter(text, u"serverResponse:");
    KeepFrom(text, u"Connect function failed.");
    txt::Replace(text, u"ChilkatLog:", u"");
    txt::Replace(text, u"ChilkatLog", u"");
    txt::Replace(text, u"  ", u"");
    txt::Replace(text, u"\r\n", u"; ");
    txt::Replace(text, u"--;", u"");
    if (const std::size_t at = text.find(kKitSiteReference); at != std::u16string::npos) {
        text.erase(at);
        text += kSupportPage;
    }
    CutAt(text, u"For more information");
    KeepFrom(text, u"hostname:");

    if (txt::Contains(text, u"WSAHOST_NOT_FOUND")) {
        return u"WSAHOST_NOT_FOUND: Hostname not found.";
    }
    if (txt::Contains(text, u"Nothing is listening at the remote host:port")) {
        return u"Invalid hostname or port.";
    }
    if (txt::Contains(text, u"Socket operation timeout.")) {
        return u"Socket operation timeout.";
    }
    if (txt::Contains(text, u"Authentication failed") ||
        txt::Contains(text, u"[AUTHENTICATIONFAILED]")) {
        return u"Authentication failed.";
    }
    if (!imap) {
        KeepAfter(text, u"PopCmdResp:");
    }
    txt::Replace(text, u"Chilkat", u"");
    return txt::Trim(text);
}

}  // namespace

std::u16string SimplifyPop3Error(std::u16string_view kitError) {
    return Simplify(kitError, false);
}

std::u16string SimplifyImapError(std::u16string_view kitError) {
    return Simplify(kitError, true);
}

std::u16string HideSecret(std::u16string text, std::u16string_view secret) {
    if (!secret.empty()) {
        txt::Replace(text, secret, u"****");
    }
    return text;
}
