// Message boxes that record what they were asked to show and answer as told.
#pragma once

#include <string>
#include <vector>

#include "core/message_box.h"

class FakeMessageBoxes : public MessageBoxPort {
  public:
    struct Shown {
        std::u16string text;
        std::u16string caption;
        MsgIcon icon;
        MsgButtons buttons;
    };

    MsgAnswer Show(const std::u16string& text, const std::u16string& caption, MsgIcon icon,
                   MsgButtons buttons) override {
        shown.push_back({text, caption, icon, buttons});
        return buttons == MsgButtons::YesNo ? answer : MsgAnswer::Ok;
    }

    MsgAnswer answer = MsgAnswer::No;
    std::vector<Shown> shown;
};
