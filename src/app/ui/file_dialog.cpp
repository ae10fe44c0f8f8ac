// The open and save dialogs of the core's file-dialog requests.
#include "app/ui/file_dialog.h"

#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include "analysis/input/analysis_input.h"
#include "app/help_menu.h"

namespace {

// Runs two modal Qt file dialogs: one fills a request struct, the other serves as the
// plain-pointer callback of the analysis input. Both turn a pipe-separated filter string into Qt's
// form through QtFilter and store results only after an accepted, non-empty selection, so a cancel
// leaves the caller's values as they were. The callback has no owner parameter, so the window set
// by APPUI_InstallInputFileChooser is kept here; as a QPointer it becomes null when that window is
// destroyed, and the dialog then opens without a parent.
QPointer<QWidget> g_inputChooserOwner;

// "User Profiles (*.usr)|*.USR|INI Files (*.ini)|*.INI" as Qt writes filters; patterns match
// in either case.
QString QtFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    // Fields are taken in pairs of description and pattern; an odd last field has no partner and
    // is dropped. "WAV (*.wav)|*.wav" loses its bracket and becomes "WAV (*.wav *.WAV)".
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
    // A name with '*' is a pattern rather than a file, so nothing is preselected for it.
    if (!request.FileName.empty() && request.FileName.find('*') == std::string::npos) {
        dialog.selectFile(QString::fromStdString(request.FileName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    request.FileName = dialog.selectedFiles().first().toStdString();
    return true;
}


void APPUI_InstallInputFileChooser(QWidget* owner)
{
    g_inputChooserOwner = owner;
    // With no owner the callback is withdrawn as well, so the core no longer reaches this dialog.
    SetInputFileChooser(owner != nullptr ? APPUI_ChooseInputFiles : nullptr);
}

bool APPUI_ChooseInputFiles(const char* title, const char* filter, int filterIndex, const char* initialName,
                            std::vector<std::string>* names, int* chosenFilter)
{
    const std::string initial = initialName != nullptr ? initialName : "";
    QFileDialog dialog(g_inputChooserOwner, QString::fromUtf8(title != nullptr ? title : ""),
                       QString::fromStdString(GetDirectoryOrDataDir(initial)));
    dialog.setObjectName("OpenDialog1");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix("WAV");
    const QStringList filters = QtFilter(filter != nullptr ? filter : "").split(";;");
    dialog.setNameFilters(filters);
    // filterIndex counts from 1: 2 selects filters[1]. Zero or a value past the end leaves the
    // dialog's default filter.
    if (filterIndex >= 1 && filterIndex <= filters.size()) dialog.selectNameFilter(filters[filterIndex - 1]);
    // A pattern preset ("*.wav") is what the filter already shows; a file name is preselected.
    const size_t slash = initial.find_last_of('/');
    const std::string base = slash == std::string::npos ? initial : initial.substr(slash + 1);
    if (!base.empty() && base.find('*') == std::string::npos) dialog.selectFile(QString::fromStdString(base));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // Earlier names are replaced, not added to. The filter goes back counted from 1 too, and a
    // text that is not in the list gives 0.
    names->clear();
    for (const QString& name : dialog.selectedFiles()) names->push_back(name.toStdString());
    *chosenFilter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}
