// The field editor: a property grid with one group per target column on the left, the
// sample message with the preview on the right. The sample is fetched on a worker thread
// while the dialog is disabled.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "extract/field_context.h"
#include "platform/mailkit/email.h"
#include "ui/dialogs/field_editor/field_editor_data.h"
#include "ui/dialogs/field_editor/field_grid.h"
#include "ui/dialogs/sample/sample_pages.h"

class CAppState;
class MessageBoxPort;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class SampleView;

class FieldEditorDialog : public QDialog {
    Q_OBJECT

  public:
    // The rows of one group, in the order they are shown.
    enum Row { Mode, Label, EndText, Default, Jump, Column, Type, Nullable, kRowCount };

    // `boxes` shows the fetch's failures (from the worker, through the UI thread).
    FieldEditorDialog(CAppState& state, MessageBoxPort& boxes, FieldEditorData editorData,
                      std::u16string focusColumn, QWidget* parent = nullptr);
    ~FieldEditorDialog() override;

    const DBFieldsContext& Fields() const { return fields_; }
    const std::u16string& SamplePageText() const { return samplePage_; }
    bool Fetching() const { return fetching_; }

    // Copies the grid into the field definitions (OK, and before each preview).
    void ApplyGridToFields();
    // Shows the loading page and fetches the sample on a worker.
    void LoadSampleMessage();
    // Shows the sample with the labels and values the grid's settings find.
    void ShowSampleWithFields();

    QTreeWidget* Grid() const { return grid_; }
    SampleView* Browser() const { return browser_; }
    // The item of `row` in group `field`; null for rows an auto-increment column hides.
    QTreeWidgetItem* RowItem(std::size_t field, Row row) const { return rows_[field][row]; }
    QTreeWidgetItem* GroupItem(std::size_t field) const { return groups_[field]; }

    // Shows the hint after a preview; by default the modal information dialog.
    std::function<void(PreviewNote)> showNote;

  signals:
    // After the fetched sample (or the page saying there is none) is shown.
    void sampleShown();

  public slots:
    void accept() override;
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildGrid();
    void PlaceOverParent(QWidget* parent);
    void ShowPage(const std::u16string& html);
    void OnSampleFetched(std::optional<mailkit::Email> message);
    void OnLink(const QString& address);
    void ShowDescription(QTreeWidgetItem* item);

    CAppState& state_;
    MessageBoxPort& boxes_;
    FieldEditorData data_;
    std::u16string focusColumn_;
    DBFieldsContext fields_;
    std::vector<FieldGridGroup> grid_rows_;
    std::u16string samplePage_;
    bool fetching_ = false;
    std::thread worker_;
    std::unique_ptr<MessageBoxPort> workerBoxes_;

    QTreeWidget* grid_ = nullptr;
    QLabel* description_ = nullptr;
    SampleView* browser_ = nullptr;
    QPushButton* reload_ = nullptr;
    QPushButton* preview_ = nullptr;
    std::vector<QTreeWidgetItem*> groups_;
    std::vector<std::array<QTreeWidgetItem*, kRowCount>> rows_;
};

// Opens the editor on the current connection and, on OK, stores its field definitions and
// sample page. False when cancelled or when the connection or its account is missing.
bool EditConnectionFields(CAppState& state, MessageBoxPort& boxes,
                          const std::u16string& focusColumn, QWidget* parent);
