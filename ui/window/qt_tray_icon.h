// The notification-area icon on QSystemTrayIcon: its context menu in English or German
// with a default item, the turning frames while a run works, balloons. Every call may
// come from the run worker; it is carried out on the UI thread.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "core/state/tray_icon.h"

class QtTrayIcon : public QObject, public TrayIcon {
    Q_OBJECT

  public:
    explicit QtTrayIcon(QObject* parent = nullptr);
    ~QtTrayIcon() override;

    bool Create(const std::u16string& tooltip, bool germanMenu) override;
    void SetTooltip(const std::u16string& tooltip) override;
    void SetAnimationFrames(int frameCount) override;
    void StartAnimation(int intervalMs) override;
    void StopAnimation() override;
    void ShowBalloon(const std::u16string& text, const std::u16string& title,
                     int timeoutSeconds) override;
    void Remove() override;

    // Whether a notification area is there to show the icon.
    static bool Available();

    // For the window and tests (UI thread).
    QMenu* menu() const { return menu_.get(); }
    bool present() const { return present_; }
    bool animating() const { return frameTimer_.isActive(); }
    int frame() const { return frame_; }
    QString lastBalloonText() const { return lastBalloonText_; }
    QString lastBalloonTitle() const { return lastBalloonTitle_; }

  signals:
    // A menu item or the default item (double-click): TrayIcon::kCmd...
    void command(int id);

  private:
    void Run(std::function<void()> call);
    void NextFrame();

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QIcon normal_;
    std::vector<QIcon> frames_;
    QTimer frameTimer_;
    int frame_ = 0;
    bool present_ = false;
    QString lastBalloonText_;
    QString lastBalloonTitle_;
};
