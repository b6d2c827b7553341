// The field editor as a user drives it: the grid's groups and rows, the focus column,
// edits reaching the definitions, the preview's hints, and the sample fetched from the
// real mail server on a worker.
#include "ui/dialogs/field_editor/field_editor_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include "core/config/blob_text.h"
#include "core/config/connection_store.h"
#include "core/config/connects_recordset.h"
#include "core/texts/ui_text.h"
#include "extract/field_definitions.h"
#include "extract/field_sync.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/ui/editor_fixture.h"
#include "tests/ui/ui_test_app.h"
#include "ui/dialogs/sample/sample_view.h"
#include "ui/pages/page_template.h"

namespace editortest {
namespace {

using Row = FieldEditorDialog::Row;

// Column 1 of a row item holds the value the tests read and set.
std::u16string Text(QTreeWidgetItem* item) {
    return item->text(1).toStdU16String();
}

class FieldEditorDialogTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        uitest::App();
    }
    // A connection on a mailbox holding order 1001, into a fresh orders table whose field
    // list has followed the table (the key column first).
    int Connection(const std::u16string& subjectFilter = u"") {
        box_ = NewMailbox();
        Drop(box_, 1001);
        runsetup::ConnectionSpec c;
        c.accountId = AddAccount(box_);
        // Each call gets its own file (t1.db, t2.db, ...), so two connections in one test never
        // share a table.
        c.connectString = OrdersTarget("t" + std::to_string(++targets_) + ".db");
        c.table = u"orders";
        c.fields = runsetup::OrderFields(false);
        c.subject = subjectFilter;
        const int id = runsetup::AddConnection(state_, c);
        // Marked as the current connection in state_; EditConnectionFields is later called without
        // an id.
        state_.currentConnection = id;
        return id;
    }
    std::unique_ptr<FieldEditorDialog> Open(int id, const std::u16string& focus = u"") {
        auto data = LoadFieldEditorData(state_, id);
        EXPECT_TRUE(data);
        auto dialog = std::make_unique<FieldEditorDialog>(state_, boxes_, std::move(*data), focus);
        // Notes are collected in order, so a test can check the last one or that none came at all.
        dialog->showNote = [this](PreviewNote n) { notes_.push_back(n); };
        return dialog;
    }
    // Lets the worker and the queued hand-back finish, up to 30 seconds.
    bool WaitForSample(FieldEditorDialog& d) {
        // 3000 rounds of about 10 ms make the 30 seconds. The loop also keeps going while the
        // browser is still empty, so it cannot stop before anything was shown.
        for (int i = 0; i < 3000 && (d.Fetching() || !started_(d)); ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        // True only if the fetch ended within the limit.
        return !d.Fetching();
    }
    static bool started_(FieldEditorDialog& d) { return !d.Browser()->toPlainText().isEmpty(); }
    std::u16string Shown(FieldEditorDialog& d) {
        return d.Browser()->toPlainText().toStdU16String();
    }

    fixtures::MailAccount box_;
    int targets_ = 0;
    std::vector<PreviewNote> notes_;
};

TEST_F(FieldEditorDialogTest, GroupsShowEachColumnAndTheFocusColumnAlone) {
    const int id = Connection();
    ASSERT_TRUE(SyncFieldList(state_, id));
    ASSERT_EQ(SetConnectionSampleMessage(state_, id, u"<p>stored</p>"), 1);
    auto d = Open(id, u"product");
    QTreeWidget* grid = d->Grid();
    // There are eight groups, one per column of the synced table, with the key column id first.
    // The focus column product is group 4.
    ASSERT_EQ(grid->topLevelItemCount(), 8);
    // The key column shows its name, type and nullability only.
    EXPECT_EQ(grid->topLevelItem(0)->text(0), QStringLiteral("id"));
    EXPECT_EQ(grid->topLevelItem(0)->childCount(), 3);
    EXPECT_EQ(d->RowItem(0, Row::Label), nullptr);
    // Ordinary columns have eight rows. Their type row is shown but is neither editable nor
    // enabled.
    EXPECT_EQ(grid->topLevelItem(1)->childCount(), 8);
    EXPECT_EQ(Text(d->RowItem(1, Row::Label)), u"Order number:");
    EXPECT_EQ(Text(d->RowItem(1, Row::Mode)), UiText(351));
    EXPECT_EQ(Text(d->RowItem(1, Row::Column)), u"order_no");
    EXPECT_FALSE(d->RowItem(1, Row::Type)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(d->RowItem(1, Row::Type)->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(d->RowItem(1, Row::Label)->flags() & Qt::ItemIsEditable);
    for (int i = 0; i < grid->topLevelItemCount(); ++i) {
        EXPECT_EQ(grid->topLevelItem(i)->isExpanded(), i == 4) << i;
    }
    EXPECT_EQ(grid->currentItem(), d->GroupItem(4));

    // Without a focus column, every group opens expanded.
    auto all = Open(id);
    for (int i = 0; i < all->Grid()->topLevelItemCount(); ++i) {
        EXPECT_TRUE(all->Grid()->topLevelItem(i)->isExpanded()) << i;
    }
}

TEST_F(FieldEditorDialogTest, OkStoresTheGridAndCancelStoresNothing) {
    const int id = Connection();
    ASSERT_EQ(SetConnectionSampleMessage(state_, id, u"<p>stored</p>"), 1);
    const std::u16string before = GetConnectionFields(state_, id);
    const auto run = [&](bool ok) {
        // The single-shot timer fires inside the event loop of the modal dialog that
        // EditConnectionFields opens. The edits and the accept or reject therefore happen while
        // that call is still waiting.
        QTimer::singleShot(0, [ok] {
            auto* d = qobject_cast<FieldEditorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            // Row 0 has a label row here, because this field list was never synced with the table,
            // unlike the grid in the first test.
            d->RowItem(0, Row::Label)->setText(1, QStringLiteral("  No.:  "));
            d->RowItem(6, Row::Label)->setText(1, QStringLiteral("Time:"));
            d->RowItem(1, Row::Mode)->setText(1, QString::fromStdU16String(UiText(354)));
            d->RowItem(2, Row::EndText)->setText(1, QStringLiteral(" "));
            ok ? d->accept() : d->reject();
        });
        return EditConnectionFields(state_, boxes_, u"", nullptr);
    };
    EXPECT_FALSE(run(false));
    // Cancel leaves the stored field text exactly as it was.
    EXPECT_EQ(GetConnectionFields(state_, id), before);

    EXPECT_TRUE(run(true));
    DBFieldsContext stored;
    ReadFieldDefinitions(stored, GetConnectionFields(state_, id), state_);
    // Worked through: "  No.:  " is stored trimmed, and UiText(354) maps to mode 1003. The single
    // blank end is stored empty. Row 6 keeps mode 1001, so "Time:" is dropped.
    EXPECT_EQ(stored.SNAME[0], u"No.:");
    EXPECT_EQ(stored.SMODE[1], 1003);
    EXPECT_EQ(stored.SEND[2], u"[ENDOFLINE]");  // stored empty, read as the default end
    EXPECT_EQ(stored.SMODE[6], 1001);
    EXPECT_EQ(stored.SNAME[6], u"");  // the time of processing takes no label
    CZARVINDO_CONNECTS rs(state_.configDatabase);
    ASSERT_TRUE(OpenById(rs, id) && !rs.IsEOF());
    // The sample message set before opening is still the stored one.
    EXPECT_EQ(ReadBlobText(rs.m_SAMPLEMESSAGE), u"<p>stored</p>");
}

TEST_F(FieldEditorDialogTest, SampleFromTheServerIsPreviewedAndStored) {
    const int id = Connection();
    auto d = Open(id);
    QApplication::processEvents();
    // Right after opening, the fetch has begun: the dialog is disabled and the browser shows
    // UiText(309).
    EXPECT_TRUE(d->Fetching());
    EXPECT_FALSE(d->isEnabled());
    EXPECT_TRUE(txt::Contains(Shown(*d), UiText(309)));
    ASSERT_TRUE(WaitForSample(*d));
    EXPECT_TRUE(d->isEnabled());
    // A successful fetch shows no message box.
    EXPECT_TRUE(boxes_.shown.empty());
    ASSERT_FALSE(d->SamplePageText().empty());
    EXPECT_TRUE(txt::Contains(d->SamplePageText(), u"Order&nbsp;number:"));
    // Exactly one note, None, came from the preview of the fetched sample.
    EXPECT_EQ(notes_, std::vector<PreviewNote>{PreviewNote::None});
    // Labels seagreen, values steelblue.
    const QString html = d->Browser()->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("#2e8b57"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("#4682b4")));
    EXPECT_TRUE(Shown(*d).find(u"1001") != std::u16string::npos);

    // Emptied labels are guessed again from the column names at the next preview.
    for (std::size_t i = 0; i < 6; ++i) {
        // Rows 0 to 5 lose their labels. With no key column, row 1 here is customer, so its label
        // is guessed as "Customer:".
        d->RowItem(i, Row::Label)->setText(1, QString());
    }
    d->ShowSampleWithFields();
    EXPECT_EQ(notes_.back(), PreviewNote::LabelsGuessed);
    EXPECT_EQ(Text(d->RowItem(1, Row::Label)), u"Customer:");
}

TEST_F(FieldEditorDialogTest, NoMatchingMessageShowsTheFilterAndTryAgain) {
    const int id = Connection(u"Invoice");
    auto d = Open(id);
    ASSERT_TRUE(WaitForSample(*d));
    // The only mail, order 1001, does not match the subject filter Invoice, so no sample is kept.
    EXPECT_TRUE(d->SamplePageText().empty());
    EXPECT_TRUE(txt::Contains(Shown(*d), UiText(314)));
    EXPECT_TRUE(txt::Contains(Shown(*d), u"Invoice"));
    // The page carries a reloadsample link for trying again.
    EXPECT_TRUE(d->Browser()->toHtml().contains(QStringLiteral("reloadsample")));
    // Preview without a sample does nothing.
    d->ShowSampleWithFields();
    EXPECT_TRUE(notes_.empty());

    // Try again after a matching message arrived.
    runsetup::MailOptions invoice;
    invoice.subject = "Invoice 7";
    // Order 1002 arrives with subject "Invoice 7", which the filter matches. The click on the link
    // then starts a new fetch in the same dialog.
    Drop(box_, 1002, invoice);
    emit d->Browser()->linkClicked(QString::fromStdU16String(LinkTo(u"reloadsample")));
    EXPECT_TRUE(d->Fetching());
    ASSERT_TRUE(WaitForSample(*d));
    // The subject appears in the page text with its space written as &nbsp;.
    EXPECT_TRUE(txt::Contains(d->SamplePageText(), u"Invoice&nbsp;7"));
}

// A failed login is shown from the worker through the UI thread; the page then tells that
// no sample was found.
TEST_F(FieldEditorDialogTest, LoginFailureIsShownAndNoSampleIsLeft) {
    box_ = NewMailbox();
    runsetup::AccountSpec account = runsetup::MailboxAccount(Server(), box_, runsetup::kImapTls);
    // The account points at the real mailbox but with a wrong password. The connection gets no
    // target, table or fields.
    account.password = u"not-the-password";
    runsetup::ConnectionSpec c;
    c.accountId = runsetup::AddAccount(state_, account);
    const int id = runsetup::AddConnection(state_, c);
    auto d = Open(id);
    ASSERT_TRUE(WaitForSample(*d));
    // Exactly one message box comes up, captioned UiText(410), and the dialog is enabled again
    // after the failure.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, UiText(410));
    EXPECT_TRUE(d->SamplePageText().empty());
    EXPECT_TRUE(txt::Contains(Shown(*d), UiText(314)));
    EXPECT_TRUE(d->isEnabled());
}

}  // namespace
}  // namespace editortest
