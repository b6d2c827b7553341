// The page view's cursor: busy while the window works for the page, the hand over links,
// and back to the cursor in effect when the mouse leaves a link.
#include "ui/widgets/page_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>

#include "tests/ui/ui_test_app.h"

namespace uitest {
namespace {

TEST(PageViewCursor, LeavingALinkGivesBackTheCursorInEffect) {
    App();
    PageView view;
    view.resize(600, 400);
    view.show();
    view.WritePage(
        u"<p><a href=\"http://zarvindo.invalid/x\">A link to click</a></p>"
        u"<p>Text</p><p>More text</p>");
    QApplication::processEvents();
    const QPoint onLink =
        view.cursorRect(QTextCursor(view.document()->firstBlock())).center() + QPoint(20, 0);
    const QPoint offLink(300, 300);
    const auto move = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
        return view.viewport()->cursor().shape();
    };

    // Busy set with the mouse off a link and on one; busy ended on a link.
    ASSERT_EQ(move(offLink), Qt::ArrowCursor);
    view.SetBusy(true);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(move(onLink), Qt::PointingHandCursor);
    EXPECT_EQ(move(offLink), Qt::BusyCursor);
    view.SetBusy(false);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(move(onLink), Qt::PointingHandCursor);
    view.SetBusy(true);
    EXPECT_EQ(move(offLink), Qt::BusyCursor);
    EXPECT_EQ(move(onLink), Qt::PointingHandCursor);
    view.SetBusy(false);
    EXPECT_EQ(move(offLink), Qt::ArrowCursor);
}

}  // namespace
}  // namespace uitest
