#include "core/desktop/autostart.h"

#include <unistd.h>

#include <fstream>

#include "core/settings/system_folders.h"
#include "platform/ini/ini_file.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace {

constexpr std::u16string_view kEntrySection = u"Desktop Entry";

}  // namespace

std::u16string AutostartFile() {
    return XdgConfigHome() + u"autostart/zarvindo.desktop";
}

std::u16string AutostartExec(std::u16string_view programFile) {
    // Inside a quoted argument ", `, $ and \ take a backslash; the value as a whole is a
    // string value, whose escapes double every backslash; % starts a field code.
    std::u16string arg;
    for (const char16_t c : programFile) {
        if (c < u' ' || c == 0x7F) {
            return {};
        }
        switch (c) {
            case u'"':
            case u'`':
            case u'$':
                arg += u"\\\\";
                arg += c;
                break;
            case u'\\':
                arg += u"\\\\\\\\";
                break;
            case u'%':
                arg += u"%%";
                break;
            default:
                arg += c;
        }
    }
    return u"\"" + arg + u"\" /auto";
}

void SetAutostart(const CAppState& state, bool on) {
    const std::u16string file = AutostartFile();
    if (!on) {
        ::unlink(txt::ToUtf8(file).c_str());
        return;
    }
    const std::u16string exec = AutostartExec(state.programFolder + u"zarvindo");
    if (state.programFolder.empty() || exec.empty()) {
        return;
    }
    MakeFolderPath(XdgConfigHome(), true);
    MakeFolder(XdgConfigHome() + u"autostart/");
    ini::WriteString(file, kEntrySection, u"Type", u"Application");
    ini::WriteString(file, kEntrySection, u"Name", u"Plovex Zarvindo");
    ini::WriteString(file, kEntrySection, u"Exec", exec);
    ini::WriteString(file, kEntrySection, u"Terminal", u"false");
    ini::WriteString(file, kEntrySection, u"Hidden", u"false");
}

bool IsAutostart() {
    const std::u16string file = AutostartFile();
    if (!std::ifstream(txt::ToUtf8(file))) {
        return false;
    }
    return txt::ToLower(ini::ReadString(file, kEntrySection, u"Hidden", u"false")) != u"true";
}
