// The export window "Telvoro  -  File Export Format": edits the live settings of the periodic
// export and the FFT export, tests the column expressions and the command fields, shows the file
// sizes and the next write time, and deletes export files. Cancel restores the text-export
// settings as they were when the window was shown.
#pragma once

#include <QWidget>

#include <cstddef>
#include <cstdint>

#include "config/export_gps_settings.h"
#include "media/server/export.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTabWidget;
class QTableWidget;

// The block of text-export settings that Cancel restores: NrOfColumns up to NextWriteTime.
constexpr size_t EXPORTUI_BACKUP_BYTES = offsetof(T_ExportConfig, NextWriteTime) + sizeof(double);
static_assert(offsetof(T_ExportConfig, NrOfColumns) == 0, "the backup starts at the column count");

class TExportForm : public QWidget {
    Q_OBJECT
public:
    explicit TExportForm(QWidget* parent = nullptr);
    ~TExportForm() override;

    void UpdateControls();
    void ReadControls();
    void ReadFftControls();
    void UpdateStatus();
    void ShowColumnTexts();
    // Shows an export change where this window displays it; true when it did.
    bool ShowExportChange(T_ExportChange what);
    void TestExportLine(int f);
    void RunTestCommands(const QString& text);

    void FormShow();
    void Btn_OkClick();
    void Btn_ApplyClick();
    void Btn_CancelClick();
    void Btn_MenuClick();
    void PopupMenu1Popup();
    void Popup_DeleteExportFileClick();
    void Popup_DeleteFile2Click();
    void Popup_DeleteFile3Click();
    void Popup_ApplyButDontCloseClick();
    void Ed_NrColumnsChange();
    void Chk_Export1ActiveClick();
    void Chk_Export2ActiveClick();
    void Chk_FftExportActiveClick();
    void Lab_FftExportFileSizeClick();
    void Btn_SyncWriteClick();
    void Ed_NextWriteTimeChange();
    void ChooseFileName(QLineEdit* field, const char* title);

    QTabWidget* PageControl1 = nullptr;
    // "File Contents"
    QLineEdit* Ed_SeparatorCode = nullptr;
    QLineEdit* Ed_NrColumns = nullptr;
    QTableWidget* SG_FileFormat = nullptr;
    QPushButton *Btn_Test1 = nullptr, *Btn_Test2 = nullptr;
    QLineEdit* Ed_TestResult = nullptr;
    // "Filename && Activation"
    QLineEdit *Ed_ExportFileName1 = nullptr, *Ed_ExportFileName2 = nullptr;
    QCheckBox *Chk_Export1Active = nullptr, *Chk_Export2Active = nullptr;
    QLabel *Lab_FileSize1 = nullptr, *Lab_FileSize2 = nullptr;
    QLineEdit *Ed_ExecAfterSpectrum = nullptr, *Ed_ExecBeforeWrite = nullptr, *Ed_ExecAfterWrite = nullptr;
    QPushButton *Btn_TestOnSpectrum = nullptr, *Btn_TestBeforeWrite = nullptr, *Btn_TestAfterWrite = nullptr;
    QLineEdit* Ed_TestResult2 = nullptr;
    QCheckBox* Chk_UsePreciseInterval = nullptr;
    QLineEdit *Ed_PreciseInterval = nullptr, *Ed_NextWriteTime = nullptr;
    QPushButton* Btn_SyncWrite = nullptr;
    QCheckBox* Chk_PowerFailSafe = nullptr;
    // "Export of FFT results"
    QLineEdit *Ed_FftExportFileName = nullptr, *Ed_FftExptTimeFormat = nullptr;
    QCheckBox* Chk_FftExportActive = nullptr;
    QLabel* Lab_FftExportFileSize = nullptr;
    QComboBox *CB_FftExptFileFormat = nullptr, *CB_FftExptHeaders = nullptr;
    QLineEdit *Ed_FftExptSeparator = nullptr, *Ed_FftExptMaxBins = nullptr, *Ed_FftExptStartFreqHz = nullptr,
              *Ed_FftExptMaxFileSize = nullptr;
    QCheckBox *Chk_FftExpNewFileWhenFull = nullptr, *Chk_FftExpNewFileOnRestart = nullptr,
              *Chk_FftExpUseIntegersOnly = nullptr, *Chk_FftExpOnCommandOnly = nullptr,
              *Chk_FftExportFirstChannelOnly = nullptr;
    // Buttons and the pop-up menu.
    QPushButton *Btn_Ok = nullptr, *Btn_Cancel = nullptr, *Btn_Help = nullptr, *Btn_Apply = nullptr,
                *Btn_Menu = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction *Popup_DeleteExportFile = nullptr, *Popup_DeleteFile2 = nullptr, *Popup_DeleteFile3 = nullptr,
            *Popup_ApplyButDontClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateFileContentsPage();
    void CreateFilesPage();
    void CreateFftPage();
    void CreateButtons();
    void SetGridRows(int dataRows);
    void DeleteExportFile(int f, QLabel* sizeLabel);

    int updating_ = 0;         // the update lock: change handlers do nothing while above 0
    int nextTimeEdited_ = 0;   // the user typed into the next-write-time field
    unsigned char backup_[EXPORTUI_BACKUP_BYTES] = {};
};

// The window while it exists, else null.
TExportForm* EXPORTUI_Form();
// Registers the window as CHILD_EXPORT (made on demand, owned by the main window) and installs
// the export's window hooks.
void EXPORTUI_Install(QWidget* mainWindow);
void EXPORTUI_Remove();
