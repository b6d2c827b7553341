// The log of one mail session: lines that can repeat once per message (a missing header, a
// failed fetch) are written for the first few of each kind and then only counted, so a
// server that makes every message fail cannot fill the disk; the count follows in one line.
#pragma once

#include <map>
#include <string>

class CAppState;

class SessionLog {
  public:
    static constexpr int kShownPerKind = 5;

    explicit SessionLog(CAppState& state) : state_(state) {}
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;
    ~SessionLog() { Flush(); }

    // Always written.
    void Line(const std::u16string& text);
    // Written while fewer than kShownPerKind lines of `kind` were; counted after that.
    void Repeated(const std::u16string& kind, const std::u16string& text);
    // One line per kind that was counted, then the counts start again.
    void Flush();

  private:
    CAppState& state_;
    std::map<std::u16string, int> seen_;
};
