// The notification-area icon as the rest of the program uses it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class TrayIcon {
  public:
    // Menu commands the icon delivers to the main window.
    static constexpr int kCmdShow = 32772;
    static constexpr int kCmdHide = 32773;
    static constexpr int kCmdExit = 32774;
    static constexpr int kCmdRun = 32775;
    static constexpr std::size_t kBalloonTextMax = 255;
    static constexpr std::size_t kBalloonTitleMax = 63;

    virtual ~TrayIcon() = default;
    virtual bool Create(const std::u16string& tooltip, bool germanMenu) = 0;
    virtual void SetTooltip(const std::u16string& tooltip) = 0;
    virtual void SetAnimationFrames(int frameCount) = 0;
    virtual void StartAnimation(int intervalMs) = 0;
    virtual void StopAnimation() = 0;
    // Text is cut to 255 units and the title to 63; shown only while the icon exists.
    virtual void ShowBalloon(const std::u16string& text, const std::u16string& title,
                             int timeoutSeconds) = 0;
    virtual void Remove() = 0;
};

// A tray icon without a notification area: it keeps its state and the balloons it
// was asked to show, for unattended use and tests.
class HeadlessTrayIcon : public TrayIcon {
  public:
    struct Balloon {
        std::u16string text;
        std::u16string title;
        int timeoutSeconds = 0;
    };

    bool Create(const std::u16string& tooltip, bool germanMenu) override;
    void SetTooltip(const std::u16string& tooltip) override;
    void SetAnimationFrames(int frameCount) override;
    void StartAnimation(int intervalMs) override;
    void StopAnimation() override;
    void ShowBalloon(const std::u16string& text, const std::u16string& title,
                     int timeoutSeconds) override;
    void Remove() override;

    bool present() const;
    bool animating() const;
    std::u16string tooltip() const;
    std::vector<Balloon> balloons() const;

  private:
    mutable std::mutex mutex_;
    bool present_ = false;
    bool animating_ = false;
    int frames_ = 0;
    std::u16string tooltip_;
    std::vector<Balloon> balloons_;
};
