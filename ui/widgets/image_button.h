// The image buttons of the main window's header: one of three pictures (normal, hover,
// disabled), the hover picture while the pointer is over it, the hand cursor, a click
// signal. A label can be drawn once into the pictures.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class CStaticMenu : public QWidget {
    Q_OBJECT

  public:
    enum class Shown { Normal, Hover, Disabled };

    explicit CStaticMenu(QWidget* parent = nullptr);

    // A null `disabled` picture: the button keeps its current picture when disabled.
    void SetPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& disabled);
    // Draws `label` into the three pictures, right of the pictogram (27 % of the width), in
    // a font of 55 % of the height.
    void SetLabel(const QString& label, const QColor& disabledColor, const QColor& normalColor,
                  const QColor& hoverColor);

    Shown shown() const { return shown_; }
    const QPixmap& picture(Shown which) const;

    // "Segoe UI" when installed, else "Arial".
    static QString LabelFace();

  signals:
    void clicked();
    // Emitted after the enabled state changed.
    void enabledChanged(bool enabled);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Show(Shown which);

    QPixmap normal_;
    QPixmap hover_;
    QPixmap disabled_;
    bool hasDisabled_ = false;
    bool pressed_ = false;
    Shown shown_ = Shown::Normal;
};
