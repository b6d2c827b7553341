/*
 * Implements a header button that paints one of three stored pixmaps, chosen by the `shown_`
 * state. SetPictures must come before SetLabel, because SetLabel draws the label permanently into
 * the stored pixmaps at the widget's current size. Calling SetLabel a second time draws over the
 * first label. Entering and leaving the widget switch to and from the hover picture. A left press
 * followed by a release inside the widget emits clicked. A change of the enabled state swaps in
 * the disabled picture when one exists and then emits enabledChanged.
 */
#include "ui/widgets/image_button.h"

#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

CStaticMenu::CStaticMenu(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    // paintEvent fills the whole rectangle itself, so Qt does not need to clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CStaticMenu::SetPictures(const QPixmap& normal, const QPixmap& hover,
                              const QPixmap& disabled) {
    normal_ = normal;
    hover_ = hover;
    disabled_ = disabled;
    // Without a disabled picture, disabling the button leaves whatever picture is showing.
    hasDisabled_ = !disabled.isNull();
    Show(isEnabled() || !hasDisabled_ ? Shown::Normal : Shown::Disabled);
}

QString CStaticMenu::LabelFace() {
    // The font database is asked only once, on the first call, and the answer is kept for the
    // whole process.
    static const bool segoe = QFontDatabase::families().contains(QStringLiteral("Segoe UI"));
    return segoe ? QStringLiteral("Segoe UI") : QStringLiteral("Arial");
}

void CStaticMenu::SetLabel(const QString& label, const QColor& disabledColor,
                           const QColor& normalColor, const QColor& hoverColor) {
    const QRect r = rect();
    // The text starts at 27 % of the width. A 200-pixel button gives the text a rectangle starting
    // at x 54 and 146 pixels wide.
    const QRect textRect(r.left() + r.width() * 27 / 100, r.top(), r.width() - r.width() * 27 / 100,
                         r.height());
    // The height is the font's cell height (ascent and descent), as fonts are asked for by
    // height on other systems; Qt sizes by the em, so scale to it.
    const int cell = std::max(1, r.height() * 55 / 100);
    QFont font(LabelFace());
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setPixelSize(cell);
    const int measured = QFontMetrics(font).height();
    // For example, a cell of 22 with a measured height of 26 becomes 22*22/26 = 18 pixels.
    if (measured > cell) {
        font.setPixelSize(std::max(1, cell * cell / measured));
    }
    // A face wider than the one the pictures were laid out for would cut long labels:
    // those get a smaller size that fits.
    const int room = textRect.width() - 4;
    const int advance = QFontMetrics(font).horizontalAdvance(label);
    // The guard room > 0 keeps a tiny button from shrinking the font to nothing. With room 100,
    // advance 125 and size 18, the new size is 18*100/125 = 14.
    if (advance > room && room > 0) {
        font.setPixelSize(std::max(1, font.pixelSize() * room / advance));
    }
    // Null pictures are skipped. Drawing changes the member pixmaps themselves, so the label stays
    // in them.
    const auto draw = [&](QPixmap& picture, const QColor& color) {
        if (picture.isNull()) {
            return;
        }
        QPainter p(&picture);
        p.setFont(font);
        p.setPen(color);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    };
    draw(normal_, normalColor);
    draw(hover_, hoverColor);
    draw(disabled_, disabledColor);
    // Shows the pictures again so that the repaint includes the new label.
    Show(isEnabled() || !hasDisabled_ ? Shown::Normal : Shown::Disabled);
}

const QPixmap& CStaticMenu::picture(Shown which) const {
    switch (which) {
        case Shown::Hover:
            return hover_;
        case Shown::Disabled:
            return disabled_;
        // Normal breaks out of the switch and falls through to return normal_.
        case Shown::Normal:
            break;
    }
    return normal_;
}

void CStaticMenu::Show(Shown which) {
    shown_ = which;
    update();
}

void CStaticMenu::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    const QPixmap& pic = picture(shown_);
    // A narrower button shows the picture's left part; a wider one the picture at its left.
    p.fillRect(rect(), palette().window());
    p.drawPixmap(0, 0, pic);
}

void CStaticMenu::enterEvent(QEnterEvent* /*event*/) {
    if (isEnabled()) {
        Show(Shown::Hover);
    }
}

void CStaticMenu::leaveEvent(QEvent* /*event*/) {
    if (shown_ == Shown::Hover) {
        Show(Shown::Normal);
    }
}

void CStaticMenu::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        // While pressed, the button shows the normal picture instead of the hover one.
        Show(Shown::Normal);
    }
}

void CStaticMenu::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press on this widget and a left release inside it. Releasing outside
    // cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        emit clicked();
    }
}

void CStaticMenu::changeEvent(QEvent* event) {
    // The base class runs first. Then the picture is changed and the signal is sent only for
    // enabled-state changes.
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) {
        return;
    }
    if (hasDisabled_) {
        Show(isEnabled() ? Shown::Normal : Shown::Disabled);
    }
    emit enabledChanged(isEnabled());
}
