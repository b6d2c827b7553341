// The screenshots: each shot shows one page or dialog and names the widget to draw. Every
// shot is taken in English and German; window shots also at the minimum and a wide size.
#pragma once

#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class CAppState;
class CZarvindoDlg;

namespace shots {

// What a shot works with: the main window on a throw-away data folder; on the seeded one
// the configuration database holds two accounts and two connections.
struct Context {
    CZarvindoDlg& window;
    CAppState& state;
    int connectionA = 0;  // a long name (Crowded: a 120-character name)
    int connectionB = 0;
    bool german = false;
    // Widgets a shot makes (dialogs) live here until they are drawn.
    std::vector<std::unique_ptr<QWidget>> keep;
};

// The data a shot is taken on: the seeded folder, a first start (no account, no
// connection), or many rows with long names (60 connections, 40 accounts).
enum class Scene { Seeded, Empty, Crowded };

struct Shot {
    std::string name;  // the PNG's name (without language and size)
    // true: the main window at both sizes; false: the returned widget at its own size.
    bool window = true;
    // Shows the page or makes the dialog (not modal, not run); the widget to draw.
    std::function<QWidget*(Context&)> show;
    Scene scene = Scene::Seeded;
};

// Adds shots to the list; one static object per file of shots.
class Register {
  public:
    Register(std::initializer_list<Shot> list);
};

const std::vector<Shot>& All();

}  // namespace shots
