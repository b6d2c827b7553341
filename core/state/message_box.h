// Message boxes as the core asks for them. The window implements the port with real
// boxes; an unattended run or a start without a display uses the headless one.
#pragma once

#include <string>

class CAppState;

enum class MsgIcon { Information, Exclamation, Error, Question };
enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No };

class MessageBoxPort {
  public:
    virtual ~MessageBoxPort() = default;
    // Shows the box and waits for the answer.
    virtual MsgAnswer Show(const std::u16string& text, const std::u16string& caption, MsgIcon icon,
                           MsgButtons buttons) = 0;
};

// Never blocks: writes "caption: text" as one line to standard error and to the log
// (the log only once the log folder is known) and answers a question with No.
class HeadlessMessageBoxes : public MessageBoxPort {
  public:
    explicit HeadlessMessageBoxes(CAppState& state) : state_(state) {}
    MsgAnswer Show(const std::u16string& text, const std::u16string& caption, MsgIcon icon,
                   MsgButtons buttons) override;

  private:
    CAppState& state_;
};
