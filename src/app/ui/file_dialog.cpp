// The open and save dialogs of the core's file-dialog requests.
#include "app/ui/file_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace {

// "User Profiles (*.usr)|*.USR|INI Files (*.ini)|*.INI" as Qt writes filters; patterns match
// in either case.
QString QtFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const int bracket = description.indexOf('(');
        if (bracket >= 0) description = description.left(bracket).trimmed();
        const QString pattern = parts[i + 1];
        filters << QString("%1 (%2 %3)").arg(description, pattern.toLower(), pattern.toUpper());
    }
    return filters.join(";;");
}

}  // namespace

bool APPUI_RunFileDialog(QWidget* owner, T_FileDialogRequest& request, bool save)
{
    QFileDialog dialog(owner, QString::fromStdString(request.Title), QString::fromStdString(request.InitialDirectory));
    dialog.setObjectName(save ? "SaveDialog1" : "OpenDialog1");
    // The same dialog on every desktop, and one that tests can answer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExtension));
    dialog.setNameFilter(QtFilter(request.Filter));
    if (!request.FileName.empty() && request.FileName.find('*') == std::string::npos) {
        dialog.selectFile(QString::fromStdString(request.FileName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    request.FileName = dialog.selectedFiles().first().toStdString();
    return true;
}

