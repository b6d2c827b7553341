// QtDialogs: the account dialogs, the connection wizard and the dialogs of a connection's
// account, folder, old messages, target and table, and the export and import files.
#include <QFileDialog>

#include "core/config/config_setup.h"
#include "core/config/connection_store.h"
#include "mail/host_check.h"
#include "platform/odbc/data_sources.h"
#include "platform/odbc/installed_drivers.h"
#include "platform/text/text.h"
#include "ui/commands/open_for_user.h"
#include "ui/dialogs/account/account_dialog.h"
#include "ui/dialogs/account/detect_server_dialog.h"
#include "ui/dialogs/connection/connection_account_dialog.h"
#include "ui/dialogs/connection/imap_source_dialog.h"
#include "ui/dialogs/connection/old_messages_dialog.h"
#include "ui/dialogs/export/connection_export.h"
#include "ui/dialogs/qt_dialogs.h"
#include "ui/dialogs/table/table_dialog.h"
#include "ui/dialogs/target/excel_info_dialog.h"
#include "ui/dialogs/target/odbc_chooser_dialog.h"
#include "ui/dialogs/target/target_dialog.h"
#include "ui/dialogs/wizard/connection_wizard.h"
#include "ui/dialogs/wizard/name_dialog.h"
#include "ui/pages/connection_page.h"

namespace {

// The resolver holds state by reference, so it must not outlive it. Each dialog below uses it only
// while running modally.
ResolveFn Resolver(CAppState& state) {
    return [&state](std::u16string_view host) { return HostResolves(host, state); };
}

// A file chosen in the system's file dialog; nothing after Cancel.
std::optional<std::u16string> OpenFile(QWidget* parent, const QString& caption,
                                       const QString& filter) {
    // An empty name is what the Qt dialog returns on Cancel.
    const QString file = QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return Us(file);
}

// The wizard's link to the UI: naming a new connection, showing a connection page and the Excel
// information dialog, each modal over parent_. pages_ is a copy of the PageContext.
class QtWizardHost : public WizardHost {
  public:
    QtWizardHost(const PageContext& pages, QWidget* parent) : pages_(pages), parent_(parent) {}

    // The entered name, or nothing when the user cancels.
    std::optional<std::u16string> CreateConnectionName(const std::u16string& name) override {
        NameDialog dialog(NameDialog::Kind::Create, pages_.state, pages_.boxes, name, parent_);
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return dialog.name();
    }
    void ShowConnectionPage(int connectionId) override {
        ::ShowConnectionPage(pages_, connectionId);
    }
    // Nothing on Cancel; after OK, the dialog's doNotShowAgain() value.
    std::optional<bool> ExcelInfo(int variant) override {
        ExcelInfoDialog dialog(pages_.state, variant, parent_);
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return dialog.doNotShowAgain();
    }

  private:
    PageContext pages_;
    QWidget* parent_;
};

}  // namespace

// Server detection is offered with an empty address.
int QtDialogs::AddAccount() {
    return ::AddAccount(pages_.state, [this] { return DetectMailServer(u""); });
}

// The callback edits account in place. On OK it copies the dialog's fields into it and returns
// true; on Cancel it leaves the account alone and returns false.
bool QtDialogs::EditAccountRecord(int accountId) {
    return ::EditAccountRecord(pages_.state, accountId, [this](AccountFields& account) {
        AccountDialog dialog(pages_.state, pages_.boxes, Resolver(pages_.state), account, parent_);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        account = dialog.fields();
        return true;
    });
}

// The detected server only after OK.
std::optional<DetectedMailServer> QtDialogs::DetectMailServer(const std::u16string& email) {
    DetectServerDialog dialog(pages_.state, pages_.boxes, Resolver(pages_.state), email, parent_);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.detected();
}

// The host lives only for the wizard's run, and the wizard gets this object for its other dialogs.
void QtDialogs::ConnectionWizard() {
    QtWizardHost host(pages_, parent_);
    RunConnectionWizard(pages_.state, *this, host);
}

std::optional<std::u16string> QtDialogs::EditConnectionName(const std::u16string& name) {
    NameDialog dialog(NameDialog::Kind::Rename, pages_.state, pages_.boxes, name, parent_);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.name();
}

// The callback given to the account dialog adds a new account with the same detection and edit
// dialogs as AddAccount and EditAccountRecord. The result is true only when the account dialog
// ends with OK.
bool QtDialogs::EditConnectionAccount(int connectionId) {
    ConnectionAccountDialog dialog(
        pages_.state, pages_.boxes, connectionId,
        [this] {
            return AddAndEditAccount(
                pages_.state, [this] { return DetectMailServer(u""); },
                [this](AccountFields& account) {
                    AccountDialog edit(pages_.state, pages_.boxes, Resolver(pages_.state), account,
                                       parent_);
                    if (edit.exec() != QDialog::Accepted) {
                        return false;
                    }
                    account = edit.fields();
                    return true;
                });
        },
        parent_);
    return dialog.exec() == QDialog::Accepted;
}

std::optional<std::u16string> QtDialogs::EditConnectionImapSource(const std::u16string& folder) {
    ImapSourceDialog dialog(pages_.state, pages_.boxes, folder, parent_);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.folder();
}

// The dialog starts from the stored mode and folder, and its choice is copied out only after OK.
std::optional<OldMessagesChoice> QtDialogs::EditConnectionOldMessages(
    std::int32_t mode, const std::u16string& folder) {
    OldMessagesDialog dialog(pages_.state, {mode, folder}, parent_);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return OldMessagesChoice{dialog.choice().mode, dialog.choice().folder};
}

// The target dialog gets four choosers: an Excel file, an SQLite file, an ODBC data source, and
// opening an address for the user. Data sources and installed drivers are listed again each time
// the chooser opens.
std::optional<OdbcTargetChoice> QtDialogs::EditConnectionOdbc(const std::u16string& connectString) {
    TargetDialog::Choosers choosers;
    choosers.excelFile = [this] {
        return OpenFile(parent_, Tx(234), QStringLiteral("MS Excel (*.xls *.xlsx)"));
    };
    choosers.sqliteFile = [this] {
        return OpenFile(parent_, Tx(1522),
                        Tx(1523) + QStringLiteral(" (*.db *.sqlite *.sqlite3 *.db3);;* (*)"));
    };
    choosers.dataSource = [this]() -> std::optional<DataSourceChoice> {
        OdbcChooserDialog chooser(pages_.state, pages_.boxes, odbc::DataSources(),
                                  odbc::InstalledDrivers(), parent_);
        if (chooser.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return chooser.choice();
    };
    choosers.openAddress = [this](const std::u16string& address) {
        OpenAddressForUser(*parent_, pages_.state, pages_.boxes, address);
    };
    TargetDialog dialog(pages_.state, pages_.boxes, connectString, std::move(choosers), parent_);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return OdbcTargetChoice{dialog.connectString(), dialog.keepTable()};
}

// exec() has three outcomes. OK gives the chosen table and fields, and the dialog's kTablesUnread
// result code reports that tables could not be read. Any other result, such as Cancel, returns a
// default TableOutcome.
TableOutcome QtDialogs::EditConnectionTable(const std::u16string& connectString,
                                            const std::u16string& table,
                                            const std::u16string& storedFields) {
    TableDialog dialog(
        pages_.state, pages_.boxes, connectString, table, storedFields,
        [this] {
            ExcelInfoDialog info(pages_.state, 0, parent_);
            info.exec();
        },
        parent_);
    switch (dialog.exec()) {
        case QDialog::Accepted:
            return {TableOutcome::End::Chosen, {dialog.table(), dialog.fields()}};
        case TableDialog::kTablesUnread:
            return {TableOutcome::End::TablesUnread, {}};
        default:
            return {};
    }
}

// The save dialog proposes a name from text 530 and kExportSuffix, and adds the quib.db suffix
// when none is typed. Cancel, or no selected file, ends without exporting.
bool QtDialogs::ExportConnection(int connectionId) {
    QFileDialog files(parent_, Tx(531), QString(), Tx(1533) + QStringLiteral(" (*.quib.db)"));
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setDefaultSuffix(QStringLiteral("quib.db"));
    files.selectFile(Tx(530) + Qs(std::u16string(kExportSuffix)));
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) {
        return false;
    }
    const std::u16string path = Us(files.selectedFiles().front());
    switch (::ExportConnection(pages_.state, connectionId, path)) {
        case ExportResult::Written:
            return true;
        // Three results are explained in a box; the others return false without a box from here.
        case ExportResult::ConfigFileName:
            pages_.boxes.Show(UiText(536), UiText(531), MsgIcon::Exclamation, MsgButtons::Ok);
            return false;
        case ExportResult::UnusablePath:
            pages_.boxes.Show(UiText(1521), UiText(531), MsgIcon::Exclamation, MsgButtons::Ok);
            return false;
        case ExportResult::TableNotCreated:
            pages_.boxes.Show(UiText(533), UiText(531), MsgIcon::Exclamation, MsgButtons::Ok);
            return false;
        case ExportResult::CannotCreate:
        case ExportResult::NoConfigDatabase:
        case ExportResult::CopyFailed:
            return false;
    }
    // Reached only for a value outside the listed results.
    return false;
}

bool QtDialogs::ImportConnection() {
    const auto path = OpenFile(parent_, Tx(534), Tx(1533) + QStringLiteral(" (*quib.db)"));
    if (!path) {
        return false;
    }
    // The file must pass IsConnectStringPath before it is read.
    if (!IsConnectStringPath(*path)) {
        pages_.boxes.Show(UiText(1521), UiText(534), MsgIcon::Exclamation, MsgButtons::Ok);
        return false;
    }
    const ImportResult result = ::ImportConnection(pages_.state, *path);
    switch (result.status) {
        case ImportStatus::NotRead:
            return false;
        // An empty import still counts as done after the warning and returns true, like a
        // successful import.
        case ImportStatus::Empty:
            pages_.boxes.Show(UiText(535), UiText(534), MsgIcon::Exclamation, MsgButtons::Ok);
            return true;
        case ImportStatus::NotPlain:
            pages_.boxes.Show(UiText(1547), UiText(534), MsgIcon::Exclamation, MsgButtons::Ok);
            return false;
        case ImportStatus::TextTooLong:
            pages_.boxes.Show(UiText(1538), UiText(534), MsgIcon::Exclamation, MsgButtons::Ok);
            return false;
        case ImportStatus::Refused:
            // The reason reported by the import is shown below the standard text.
            pages_.boxes.Show(UiText(1548) + u"\n\n" + result.reason, UiText(534),
                              MsgIcon::Exclamation, MsgButtons::Ok);
            return false;
        case ImportStatus::Imported:
            // An import whose connect string was cleared is done but warns the user.
            if (result.connectStringCleared) {
                pages_.boxes.Show(UiText(1532), UiText(534), MsgIcon::Exclamation, MsgButtons::Ok);
            }
            return true;
    }
    // Reached only for a status outside the listed ones.
    return false;
}
