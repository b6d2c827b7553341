/*
 * Builds and runs the modal field editor: a two-column tree holds one group per target column, a
 * label below it describes the current row, and a SampleView on the right shows the sample
 * message. BuildGrid turns fields_ into grid_rows_ and tree items and keeps each item in rows_.
 * ApplyGridToFields uses rows_ to move the cell texts back into grid_rows_ and fields_ before each
 * preview and on OK. The sample is taken from samplePage_. When that is empty, a worker thread
 * fetches a message and posts it back to OnSampleFetched, and while fetching_ is set the dialog is
 * disabled and OK, Cancel and closing are ignored. EditConnectionFields loads the data, runs the
 * dialog and stores its result.
 */
#include "ui/dialogs/field_editor/field_editor_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <system_error>

#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "core/texts/ui_text.h"
#include "extract/field_definitions.h"
#include "mail/mail_transport.h"
#include "ui/commands/open_for_user.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/field_editor/editor_fonts.h"
#include "ui/dialogs/sample/sample_info_dialog.h"
#include "ui/dialogs/sample/sample_view.h"
#include "ui/pages/page_template.h"

namespace {

constexpr int kRowRole = Qt::UserRole;  // FieldEditorDialog::Row, -1 for a group
// Text shown by ShowDescription when the row becomes current.
constexpr int kDescriptionRole = Qt::UserRole + 1;
// Ids passed to LoadPageTemplate for the sample page, the loading page and the page shown when no
// sample was found.
constexpr int kSampleTemplate = 189;
constexpr int kLoadingTemplate = 188;
constexpr int kNoSampleTemplate = 190;

// Choice rows edit with a list (the mode only from the list, the end text also typed),
// the text rows with a line; the names in the first column are never edited.
class GridDelegate : public QStyledItemDelegate {
  public:
    // Both lists are built once per delegate: the mode texts in SourceModeChoices order and the
    // end texts for the UI language held in state.
    GridDelegate(const CAppState& state, QObject* parent)
        : QStyledItemDelegate(parent), endTexts_(EndTextChoices(state)) {
        for (const auto& c : SourceModeChoices()) {
            modes_ << Qs(c.text);
        }
    }

    // Column 0 gets no editor, so names stay fixed even with AllEditTriggers. The row kind is read
    // from column 0's kRowRole, which is -1 for group headers and so matches neither choice row.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != 1) {
            return nullptr;
        }
        const int row = index.siblingAtColumn(0).data(kRowRole).toInt();
        if (row == FieldEditorDialog::Mode || row == FieldEditorDialog::EndText) {
            auto* combo = new QComboBox(parent);
            combo->setMaxVisibleItems(20);
            if (row == FieldEditorDialog::Mode) {
                combo->addItems(modes_);
            } else {
                combo->setEditable(true);
                for (const auto& t : endTexts_) {
                    combo->addItem(Qs(t));
                }
            }
            return combo;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    // Selects the entry whose text matches the cell exactly. An unmatched text goes into the edit
    // field of the end-text list, while the mode list is left with no selection (index -1).
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QString value = index.data(Qt::EditRole).toString();
            const int at = combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (at >= 0) {
                combo->setCurrentIndex(at);
            } else if (combo->isEditable()) {
                combo->setEditText(value);
            } else {
                combo->setCurrentIndex(-1);
            }
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // Writes the combo's text only when it is editable or has a selection. A mode cell whose text
    // is in no entry therefore keeps that text instead of becoming empty, and ApplyGridToFields
    // then leaves that field's mode unchanged.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            if (combo->isEditable() || combo->currentIndex() >= 0) {
                model->setData(index, combo->currentText(), Qt::EditRole);
            }
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

  private:
    QStringList modes_;
    std::vector<std::u16string> endTexts_;
};

// The fetch's message boxes, shown on the UI thread while the worker waits for them.
class UiThreadBoxes : public MessageBoxPort {
  public:
    UiThreadBoxes(QObject* context, MessageBoxPort& target) : context_(context), target_(target) {}
    // Runs the real Show on context_'s thread and blocks the caller until it returns, so the
    // worker gets the user's answer through the reference capture. BlockingQueuedConnection
    // requires the caller to be on a thread other than context_'s; Ok is returned if the call
    // cannot be delivered.
    MsgAnswer Show(const std::u16string& text, const std::u16string& caption, MsgIcon icon,
                   MsgButtons buttons) override {
        MsgAnswer answer = MsgAnswer::Ok;
        QMetaObject::invokeMethod(
            context_, [&] { answer = target_.Show(text, caption, icon, buttons); },
            Qt::BlockingQueuedConnection);
        return answer;
    }

  private:
    QObject* context_;
    MessageBoxPort& target_;
};

}  // namespace

// samplePage_ is initialized from data_.samplePage, which works because data_ is declared before
// samplePage_ and is already moved in.
FieldEditorDialog::FieldEditorDialog(CAppState& state, MessageBoxPort& boxes,
                                     FieldEditorData editorData, std::u16string focusColumn,
                                     QWidget* parent)
    : QDialog(parent),
      state_(state),
      boxes_(boxes),
      data_(std::move(editorData)),
      focusColumn_(std::move(focusColumn)),
      samplePage_(data_.samplePage),
      workerBoxes_(std::make_unique<UiThreadBoxes>(this, boxes)) {
    setObjectName(QStringLiteral("fieldEditor"));
    setWindowTitle(Tx(305));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    // Fills fields_ from the stored FIELDS text before BuildGrid reads it.
    ReadFieldDefinitions(fields_, data_.fields, state_);
    // Default note handler: nothing for PreviewNote::None, otherwise a modal SampleInfoDialog of
    // kind LabelsGuessed for that note and NoLabels for any other. A caller may replace showNote.
    showNote = [this](PreviewNote note) {
        if (note == PreviewNote::None) {
            return;
        }
        SampleInfoDialog info(note == PreviewNote::LabelsGuessed
                                  ? SampleInfoDialog::Kind::LabelsGuessed
                                  : SampleInfoDialog::Kind::NoLabels,
                              state_, boxes_, this);
        info.exec();
    };

    const QFont dialogFont = UiFont(state_.dialogFont, font());
    setFont(dialogFont);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(Tx(306));
    heading->setFont(UiFont(state_.headingFont, HeadingFallback(dialogFont)));
    layout->addWidget(heading);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    grid_ = new QTreeWidget;
    grid_->setObjectName(QStringLiteral("fieldGrid"));
    grid_->setColumnCount(2);
    grid_->setHeaderLabels({Tx(321), Tx(322)});
    grid_->setItemDelegate(new GridDelegate(state_, grid_));
    grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid_->setAlternatingRowColors(true);
    grid_->setUniformRowHeights(true);
    grid_->header()->setSectionResizeMode(QHeaderView::Interactive);
    grid_->header()->setStretchLastSection(true);
    left->addWidget(grid_, 1);
    description_ = new QLabel;
    description_->setObjectName(QStringLiteral("fieldDescription"));
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    description_->setFrameShape(QFrame::StyledPanel);
    description_->setMargin(4);
    // Fixed at four lines of the dialog font plus 12 pixels, so long descriptions do not resize
    // the layout.
    description_->setFixedHeight(QFontMetrics(dialogFont).lineSpacing() * 4 + 12);
    left->addWidget(description_);
    middle->addLayout(left, 1);
    browser_ = new SampleView(Qs(state_.programFolder + u"res/"));
    browser_->setObjectName(QStringLiteral("sampleView"));
    middle->addWidget(browser_, 1);
    layout->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(Tx(560));
    reload_ = new QPushButton(Tx(317));
    reload_->setObjectName(QStringLiteral("reloadSample"));
    preview_ = new QPushButton(Tx(336));
    preview_->setObjectName(QStringLiteral("preview"));
    auto* ok = new QPushButton(Tx(307));
    ok->setObjectName(QStringLiteral("ok"));
    auto* cancel = new QPushButton(Tx(308));
    // No button becomes the default, so Enter, for instance when finishing a grid edit, does not
    // press OK or any other button.
    for (QPushButton* b : {help, reload_, preview_, ok, cancel}) {
        b->setAutoDefault(false);
    }
    buttons->addWidget(help);
    buttons->addWidget(reload_);
    buttons->addWidget(preview_);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(help, &QPushButton::clicked, this,
            [this] { OpenAddressForUser(*this, state_, boxes_, UiText(561)); });
    // Reload and Preview both rely on the fetching_ guards inside their slots.
    connect(reload_, &QPushButton::clicked, this, &FieldEditorDialog::LoadSampleMessage);
    connect(preview_, &QPushButton::clicked, this, &FieldEditorDialog::ShowSampleWithFields);
    connect(ok, &QPushButton::clicked, this, &FieldEditorDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &FieldEditorDialog::reject);
    // Links in the sample page; OnLink reacts only to the reload link.
    connect(browser_, &SampleView::linkClicked, this, &FieldEditorDialog::OnLink);
    connect(grid_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ShowDescription(item); });

    // The dialog starts at 1100 x 640, cut down to the primary screen's available area, and
    // without a primary screen the full size is used. That size is also the minimum, e.g. 1100 x
    // 600 on a screen whose available height is 600.
    const QSize initial(1100, 640);
    const QRect screen = QApplication::primaryScreen() != nullptr
                             ? QApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, initial.width(), initial.height());
    setMinimumSize(initial.boundedTo(screen.size()));
    resize(minimumSize());
    BuildGrid();
    // Column 0 is set to 190 pixels after the grid is filled, leaving the rest to the stretched
    // value column.
    grid_->setColumnWidth(0, 190);
    PlaceOverParent(parent);

    // Deferred with a zero timer so the page appears once exec() runs the event loop. A stored
    // sample page is previewed directly; otherwise a fetch starts.
    if (!samplePage_.empty()) {
        QTimer::singleShot(0, this, &FieldEditorDialog::ShowSampleWithFields);
    } else {
        QTimer::singleShot(0, this, &FieldEditorDialog::LoadSampleMessage);
    }
}

// Waits for a running worker. Close, OK and Cancel are refused while fetching_ is set, so in
// normal use the worker has ended by now.
FieldEditorDialog::~FieldEditorDialog() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

// Rebuilds grid_rows_, groups_ and rows_ from fields_. rows_ starts with every entry null, so rows
// that are not created stay null. Updates are off while the items are added.
void FieldEditorDialog::BuildGrid() {
    grid_->setUpdatesEnabled(false);
    grid_rows_ = BuildFieldGrid(fields_, state_);
    groups_.clear();
    rows_.assign(grid_rows_.size(), {});
    QTreeWidgetItem* focusGroup = nullptr;
    std::size_t focusIndex = 0;
    QFont bold = grid_->font();
    bold.setBold(true);
    for (std::size_t i = 0; i < grid_rows_.size(); ++i) {
        const FieldGridGroup& g = grid_rows_[i];
        auto* group = new QTreeWidgetItem(grid_);
        group->setText(0, Qs(g.column));
        group->setFont(0, bold);
        group->setFirstColumnSpanned(true);
        // -1 marks a group header for GridDelegate.
        group->setData(0, kRowRole, -1);
        group->setData(0, kDescriptionRole, Tx(323) + QStringLiteral(" ") + Qs(g.column));
        group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        groups_.push_back(group);

        struct Spec {
            Row row;
            int name;
            int description;
            std::u16string value;
            bool editable;
        };
        // Rows in Row order: the first five are the editable texts, the last three are read-only
        // descriptions of the column.
        const Spec specs[] = {
            {Mode, 349, 350, g.mode, true},       {Label, 324, 325, g.label, true},
            {EndText, 339, 340, g.endText, true}, {Default, 337, 338, g.defaultValue, true},
            {Jump, 609, 610, g.jumpText, true},   {Column, 326, 327, g.column, false},
            {Type, 330, 331, g.type, false},      {Nullable, 328, 329, g.nullable, false},
        };
        for (const Spec& s : specs) {
            // An auto-increment column shows only Column, Type and Nullable. Its editable rows
            // stay null in rows_, and every user of rows_ checks for that.
            if (s.editable && g.autoIncrement) {
                continue;  // kept in grid_rows_, not shown
            }
            auto* item = new QTreeWidgetItem(group);
            item->setText(0, Tx(s.name));
            item->setText(1, Qs(s.value));
            item->setData(0, kRowRole, static_cast<int>(s.row));
            item->setData(0, kDescriptionRole, Tx(s.description));
            // Read-only rows lack ItemIsEnabled, so they are shown greyed and cannot be edited.
            item->setFlags(s.editable
                               ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                               : Qt::ItemIsSelectable);
            rows_[i][s.row] = item;
        }
        group->setExpanded(true);
        // With a focus column, every other group is collapsed. If several groups carry that name,
        // the last one is focused.
        if (!focusColumn_.empty()) {
            if (g.column == focusColumn_) {
                focusGroup = group;
                focusIndex = i;
            } else {
                group->setExpanded(false);
            }
        }
    }
    grid_->setUpdatesEnabled(true);
    if (focusGroup != nullptr) {
        // Scrolling to the Nullable row, which is always created, brings the whole group into view
        // before its header is made current.
        grid_->scrollToItem(rows_[focusIndex][Nullable]);
        grid_->setCurrentItem(focusGroup);
    }
}

// A maximized parent window makes the dialog maximized. A parent frame smaller than the dialog in
// either direction leaves the dialog as placed. Otherwise the dialog takes the parent window's
// geometry and covers it exactly.
void FieldEditorDialog::PlaceOverParent(QWidget* parent) {
    if (parent == nullptr) {
        return;
    }
    QWidget* window = parent->window();
    if (window->isMaximized()) {
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    const QRect frame = window->frameGeometry();
    if (frame.width() < width() || frame.height() < height()) {
        return;
    }
    setGeometry(window->geometry());
}

// Reads the five editable cells back into grid_rows_, skipping null rows so an auto-increment
// group keeps its built values, then lets the free ApplyGridToFields store them in fields_. The
// trimmed texts are written back to the cells. The mode cell is not rewritten, so an unmatched
// mode text stays visible.
void FieldEditorDialog::ApplyGridToFields() {
    for (std::size_t i = 0; i < grid_rows_.size(); ++i) {
        FieldGridGroup& g = grid_rows_[i];
        const auto text = [&](Row r, std::u16string& value) {
            if (rows_[i][r] != nullptr) {
                value = rows_[i][r]->text(1).toStdU16String();
            }
        };
        text(Mode, g.mode);
        text(Label, g.label);
        text(EndText, g.endText);
        text(Default, g.defaultValue);
        text(Jump, g.jumpText);
    }
    ::ApplyGridToFields(grid_rows_, fields_);
    for (std::size_t i = 0; i < grid_rows_.size(); ++i) {
        const FieldGridGroup& g = grid_rows_[i];
        const auto put = [&](Row r, const std::u16string& value) {
            if (rows_[i][r] != nullptr) {
                rows_[i][r]->setText(1, Qs(value));
            }
        };
        put(Label, g.label);
        put(EndText, g.endText);
        put(Default, g.defaultValue);
        put(Jump, g.jumpText);
    }
}

void FieldEditorDialog::ShowPage(const std::u16string& html) {
    browser_->WritePage(html);
}

// Ignored while a fetch runs. The loading page is shown first, and an earlier, finished worker is
// joined so worker_ can be reassigned. samplePage_ is cleared so that a failed fetch ends on the
// no-sample page.
void FieldEditorDialog::LoadSampleMessage() {
    if (fetching_) {
        return;
    }
    ShowPage(LoadingPage(LoadPageTemplate(kLoadingTemplate), state_));
    if (worker_.joinable()) {
        worker_.join();
    }
    samplePage_.clear();
    const mailkit::TransportSettings transport = MailTransport(state_);
    // fetching_ is set and the whole dialog is disabled before the thread starts. The worker gets
    // copies of data_ and transport and reaches the dialog only through workerBoxes_ and the
    // posted OnSampleFetched call.
    fetching_ = true;
    setEnabled(false);
    try {
        worker_ = NewWorkerThread([this, data = data_, transport] {
            std::optional<mailkit::Email> message =
                FetchSampleMessage(data, transport, *workerBoxes_);
            QMetaObject::invokeMethod(
                this, [this, message] { OnSampleFetched(message); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // Thread creation failed: the dialog is enabled again and the fixed-text error box is
        // shown.
        fetching_ = false;
        setEnabled(true);
        boxes_.Show(u"Process could not be started!", u"Sample Message", MsgIcon::Error,
                    MsgButtons::Ok);
    }
}

// Runs on the UI thread after the worker has posted its last call, so the join waits at most for
// the thread to return. A message becomes samplePage_ through the sample template, and the EML
// copy flag is true only when noEmlCopy is exactly 1.
void FieldEditorDialog::OnSampleFetched(std::optional<mailkit::Email> message) {
    if (worker_.joinable()) {
        worker_.join();
    }
    if (message) {
        samplePage_ = SamplePageOf(LoadPageTemplate(kSampleTemplate), state_, *message,
                                   data_.connection.noEmlCopy == 1);
    }
    fetching_ = false;
    setEnabled(true);
    // A page is previewed with the fields. Without a message, the no-sample page names the
    // account's address and the connection's filter.
    if (!samplePage_.empty()) {
        ShowSampleWithFields();
    } else {
        ShowPage(NoSamplePage(LoadPageTemplate(kNoSampleTemplate), data_.account.email,
                              data_.connection.filter));
    }
    // Emitted for both outcomes, after fetching_ is cleared and the dialog enabled.
    emit sampleShown();
}

// Needs a sample and no running fetch. The grid is applied first so the preview uses the current
// edits. When the preview reports guessed labels, each non-auto field's non-empty label in fields_
// is copied into its Label cell.
void FieldEditorDialog::ShowSampleWithFields() {
    if (samplePage_.empty() || fetching_) {
        return;
    }
    ApplyGridToFields();
    const SamplePreview preview = BuildSamplePreview(samplePage_, fields_);
    if (preview.note == PreviewNote::LabelsGuessed) {
        for (std::size_t i = 0; i < fields_.FieldCount(); ++i) {
            if (fields_.TAUTO[i] == 0 && !fields_.SNAME[i].empty() && rows_[i][Label] != nullptr) {
                rows_[i][Label]->setText(1, Qs(fields_.SNAME[i]));
            }
        }
    }
    ShowPage(preview.page);
    // showNote may have been cleared by a caller.
    if (showNote) {
        showNote(preview.note);
    }
}

// Any address containing the reload link's text starts a new fetch; other links are ignored.
void FieldEditorDialog::OnLink(const QString& address) {
    if (address.contains(Qs(LinkTo(u"reloadsample")))) {
        LoadSampleMessage();
    }
}

// Both parts are HTML-escaped because the label renders rich text. A null item clears the label.
void FieldEditorDialog::ShowDescription(QTreeWidgetItem* item) {
    if (item == nullptr) {
        description_->clear();
        return;
    }
    description_->setText(QStringLiteral("<b>%1</b><br>%2")
                              .arg(item->text(0).toHtmlEscaped(),
                                   item->data(0, kDescriptionRole).toString().toHtmlEscaped()));
}

// Refused while fetching; otherwise the grid is applied so Fields() returns the edited
// definitions.
void FieldEditorDialog::accept() {
    if (fetching_) {
        return;
    }
    ApplyGridToFields();
    QDialog::accept();
}

// Cancel and Escape are ignored while a fetch runs, so the dialog outlives the worker that posts
// to it.
void FieldEditorDialog::reject() {
    if (!fetching_) {
        QDialog::reject();
    }
}

// The window's close button is refused for the same reason as reject().
void FieldEditorDialog::closeEvent(QCloseEvent* event) {
    if (fetching_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Nothing is shown when the data cannot be loaded. The id is kept before data is moved into the
// dialog. After OK, the dialog's fields and sample page are stored and true is returned.
bool EditConnectionFields(CAppState& state, MessageBoxPort& boxes,
                          const std::u16string& focusColumn, QWidget* parent) {
    auto data = LoadFieldEditorData(state, state.currentConnection);
    if (!data) {
        return false;
    }
    const int id = data->connectionId;
    FieldEditorDialog dialog(state, boxes, std::move(*data), focusColumn, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    StoreFieldEditorResult(state, id, dialog.Fields(), dialog.SamplePageText());
    return true;
}
