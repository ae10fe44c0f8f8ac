// The configuration dialog's "Markers" page (the 40 frequency markers as an editable table) and
// "Freq-Resp" page (the reference spectrum: colour, visibility, subtraction and its sources).
#include <QFileDialog>
#include <QHeaderView>
#include <QTableWidget>

#include <cstring>

#include "app/main_graph.h"
#include "app/help_menu.h"
#include "config/ui/config_dialog.h"
#include "config/ui/config_page_builder.h"
#include "config/data_folders.h"
#include "display/reference_file.h"
#include "display/ui/ostrane_editor.h"
#include "display/display_averaging.h"
#include "analysis/long_term_average.h"
#include "display/reference_spectrum.h"
#include "dsp/spectrum_record.h"
#include "script/interpreter_context.h"
#include "script/scanner.h"
#include "util/help_launcher.h"

using namespace cfgdlg;

namespace {

// Sizes the three header and width arrays, the loops that fill or blank a row, and the table
// itself. ShowMarkerTable and StoreMarkerTable address the columns by literal index, so inserting
// or moving a column means changing both methods as well.
constexpr int kMarkerColumns = 8;
const char* const kMarkerHeaders[kMarkerColumns] = {"Nr",  "Name", "Value", "Type,Color", "RF",
                                                    "Set procedure (x= new position in Hz)", "Read function",
                                                    "Info string (may be an EXPRESSION)"};
// BuildMarkersPage widens these by half in integer arithmetic: 24 becomes 36 pixels and 51 becomes
// 76.
constexpr int kMarkerColumnWidths[kMarkerColumns] = {24, 51, 37, 66, 21, 132, 116, 74};

// A cell that has not been filled yet has no item in a QTableWidget, so a null item reads as empty
// text. StoreMarkerTable can then read a row without checking which cells exist.
QString CellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item != nullptr ? item->text() : QString();
}

// Creates the item on first use and afterwards just replaces its text, so flags set at creation
// survive later refreshes. The table owns the item once setItem has taken it.
void SetCell(QTableWidget* grid, int row, int column, const QString& text)
{
    QTableWidgetItem* item = grid->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        // The "Nr" column is derived from the row index and is not read back by StoreMarkerTable,
        // so it is made read-only.
        if (column == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

}  // namespace

QWidget* TConfigDlg::BuildMarkersPage()
{
    auto* grid = new QTableWidget(CFG_NUM_FREQ_MARKERS, kMarkerColumns);
    // The object name is the key by which ShowMarkerTable and StoreMarkerTable find the table
    // again through Child. It must match in those places.
    grid->setObjectName(QStringLiteral("Sg_Markers"));
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setSectionsMovable(true);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < kMarkerColumns; ++c) {
        grid->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(kMarkerHeaders[c])));
        grid->setColumnWidth(c, kMarkerColumnWidths[c] * 3 / 2);
    }
    // The lambda takes the first signal argument alone, the new current row. Row -1 means no
    // current cell, and a nonzero updating_ means the dialog itself is filling controls; neither
    // should change the selected marker.
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (updating_ == 0 && row >= 0) ShowMarker(row);
    });
    auto* sample = Panel("Pnl_MarkerSample", "<sample>");
    // Works on the marker that ShowMarker last put into selectedMarker_. The range test covers a
    // click made before a row was chosen.
    connect(sample, &QPushButton::clicked, this, [this, sample] {
        if (updating_ > 0 || selectedMarker_ < 0 || selectedMarker_ >= CFG_NUM_FREQ_MARKERS) return;
        T_FreqMarker& marker = UConfig.FreqMarkers.Marker[selectedMarker_];
        ShowPanelColour(sample, marker.Color);
        // The chooser works on a copy, so cancelling returns with the marker's colour unchanged.
        int32_t colour = marker.Color;
        if (!ChooseColour(this, QStringLiteral("Frequency Marker Color"), &colour)) return;
        // The colour acts at once: the main window redraws the marker.
        marker.Color = colour;
        FreqMarkerState[selectedMarker_].ColorChanged = 1;
        // 3 is both part bits together, 1 for the values and 2 for the remaining columns, so the
        // new colour also appears in the "Type,Color" cell. ShowMarker then brings the sample
        // button up to date.
        ShowMarkerTable(3);
        ShowMarker(selectedMarker_);
    });
    auto* help = Button("Btn_HelpMarkers", "&Help");
    connect(help, &QPushButton::clicked, this, [] { HELP_ShowTopic(276); });
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Markers"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(grid, 1);
    layout->addWidget(Label("Marker types: s=show on frequency scale, w=waterfall  grid line, d=disable waterfall line", "Label52"));
    layout->addLayout(Row({Label("<info>", "Lab_MarkerInfo"), sample, help}));
    layout->addLayout(Row({Check("Chk_HideAllMarkers", "hide all markers"), Check("Chk_ShowMarkersInScreenshot", "show  in screenshot")}));
    return page;
}

// Writes the marker configuration into the table. The argument is a bit mask: 2 fills the
// configured columns and the two checkboxes, 1 fills the "Value" column from the run-time state,
// so a caller can refresh the frequencies without touching the other cells.
void TConfigDlg::ShowMarkerTable(int parts)
{
    // A counter, not a flag, so that nested fill methods can raise and lower it independently. It
    // must be lowered again on the way out, or the handlers that test it stay silent.
    ++updating_;
    auto* grid = Child<QTableWidget>("Sg_Markers");
    grid->setColumnCount(kMarkerColumns);
    grid->setRowCount(CFG_NUM_FREQ_MARKERS);
    const T_FreqMarkersConfig& markers = UConfig.FreqMarkers;
    if ((parts & 2) != 0) {
        for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) {
            const T_FreqMarker& m = markers.Marker[i];
            // An empty name marks an unused entry. Its cells are blanked, the number included, so
            // that nothing remains of a marker that was shown there earlier.
            if (m.Name[0] == '\0') {
                for (int c = 0; c < kMarkerColumns; ++c) SetCell(grid, i, c, QString());
                continue;
            }
            SetCell(grid, i, 0, QString::number(i + 1));
            SetCell(grid, i, 1, QString::fromUtf8(m.Name));
            // Keeps the low 24 bits and pads to six hex digits. For type "s" and colour 255 the
            // digits are "FF", then "0000FF", and the cell reads "s,0x0000FF", the form that
            // StoreMarkerTable splits at the comma.
            const QString colour = QString::number(m.Color & 0xFFFFFF, 16).toUpper().rightJustified(6, QChar('0'));
            SetCell(grid, i, 3, QString::fromUtf8(m.Type) + QStringLiteral(",0x") + colour);
            SetCell(grid, i, 4, QString::number(m.FreqIncludesVFO));
            SetCell(grid, i, 5, QString::fromUtf8(m.SetProc));
            SetCell(grid, i, 6, QString::fromUtf8(m.GetFunc));
            SetCell(grid, i, 7, QString::fromUtf8(m.InfoStr));
        }
        Child<QCheckBox>("Chk_HideAllMarkers")->setChecked(markers.Hidden != 0);
        Child<QCheckBox>("Chk_ShowMarkersInScreenshot")->setChecked(markers.ShowInScreenshot != 0);
    }
    if ((parts & 1) != 0) {
        for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) {
            // Unused rows are skipped, so their value cell keeps the blank written by the other
            // part.
            if (markers.Marker[i].Name[0] == '\0') continue;
            // Fifteen significant digits keep fractions of a hertz even at high frequencies:
            // 10138700.5 appears unchanged, where the default of six digits would give
            // 1.01387e+07.
            SetCell(grid, i, 2, QString::number(FreqMarkerState[i].CurrValue, 'g', 15));
            shownMarkerFreq_[i] = FreqMarkerState[i].CurrValue;
        }
    }
    --updating_;
}

// Makes the marker the selected one, which is what the colour button later acts on, and shows its
// name, frequency and colour below the table. An index out of range leaves the previous selection
// in place.
void TConfigDlg::ShowMarker(int marker)
{
    if (marker < 0 || marker >= CFG_NUM_FREQ_MARKERS) return;
    ++updating_;
    selectedMarker_ = marker;
    const T_FreqMarker& m = UConfig.FreqMarkers.Marker[marker];
    auto* sample = Child<TColorButton>("Pnl_MarkerSample");
    // Indices count from 0 but the user sees 1-based numbers, as in the "Nr" column: index 0 reads
    // "Marker1".
    sample->setText(QStringLiteral("Marker%1").arg(marker + 1));
    ShowPanelColour(sample, m.Color);
    // Both texts go into one arg call, which replaces the two placeholders in a single pass. With
    // chained calls, a marker name that itself contains "%2" would be taken for a placeholder.
    Child<QLabel>("Lab_MarkerInfo")
        ->setText(QStringLiteral("%1: %2 Hz").arg(QString::fromUtf8(m.Name), CfgFormatFloat(FreqMarkerState[marker].CurrValue, "####0.0####")));
    --updating_;
}

// Reads the table back into the configuration and the run-time marker state, the counterpart of
// ShowMarkerTable. Texts are copied as they are, while the value and the type with colour go
// through the script interpreter. Clearing a name makes the entry unused for the next display.
void TConfigDlg::StoreMarkerTable()
{
    auto* grid = Child<QTableWidget>("Sg_Markers");
    // Takes the smaller of both counts, so neither the table nor the marker array is read past its
    // end.
    const int rows = grid->rowCount() < CFG_NUM_FREQ_MARKERS ? grid->rowCount() : CFG_NUM_FREQ_MARKERS;
    for (int i = 0; i < rows; ++i) {
        T_FreqMarker& m = UConfig.FreqMarkers.Marker[i];
        CfgCopyText(m.Name, CellText(grid, i, 1), 255);
        // The bytes are held in a named local because the interpreter context is given a pointer
        // into them. The array has to outlive the context.
        const QByteArray value = CellText(grid, i, 2).trimmed().toUtf8();
        // A blank value leaves the marker's frequency as it is, which is also the case for unused
        // rows.
        if (!value.isEmpty()) {
            T_CLI_Context* context = CLI_GetContext(8, value.constData());
            if (context != nullptr) {
                // The cell is evaluated as an expression, not just parsed as a number, with the
                // marker's present frequency and its row index handed in as arguments.
                const double f = CLI_EvalDoubleXYZ(context, FreqMarkerState[i].CurrValue, i, 0.0);
                CLI_ReleaseContext(context);
                // 1e300 stands for "no usable result" here. The marker then keeps its frequency
                // and is not flagged as changed. The context has already been released, so both
                // outcomes free it.
                if (f != 1e300) {
                    FreqMarkerState[i].CurrValue = f;
                    FreqMarkerState[i].NewValue = f;
                    // The flag is raised for each row whose value could be evaluated, even when
                    // the frequency is the same as before.
                    FreqMarkerState[i].MarkerChanged = 1;
                }
            }
        }
        // Takes apart the text composed by ShowMarkerTable: "s,0x0000FF" yields the type "s", then
        // the comma and spaces are skipped, and the rest is parsed as the colour.
        const QByteArray typeColour = CellText(grid, i, 3).toUtf8();
        if (!typeColour.isEmpty()) {
            T_CLI_Context* context = CLI_GetContext(8, typeColour.constData());
            if (context != nullptr) {
                char type[256] = "";
                CLI_ParseStringOrIdentifier(context, type, 255);
                std::strcpy(m.Type, type);
                CLI_SkipChar(context, ',');
                CLI_SkipSpaces(context);
                const char* start = context->pszCursor;
                const char* cursor = start;
                int32_t colour = m.Color;
                CLI_ParseInt(&cursor, &colour);
                // The colour is replaced when the parser has moved its cursor. With just "s" in
                // the cell there is no number to read, and the marker keeps its old colour.
                if (cursor != start) m.Color = colour;
                // Released after the last use of the cursor, since start and cursor were taken
                // from this context.
                CLI_ReleaseContext(context);
            }
        }
        m.FreqIncludesVFO = CfgReadInt(CellText(grid, i, 4), 0);
        CfgCopyText(m.SetProc, CellText(grid, i, 5), 255);
        CfgCopyText(m.GetFunc, CellText(grid, i, 6), 255);
        CfgCopyText(m.InfoStr, CellText(grid, i, 7), 255);
    }
    UConfig.FreqMarkers.Hidden = Child<QCheckBox>("Chk_HideAllMarkers")->isChecked() ? 1 : 0;
    UConfig.FreqMarkers.ShowInScreenshot = Child<QCheckBox>("Chk_ShowMarkersInScreenshot")->isChecked() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Freq-Resp

QWidget* TConfigDlg::BuildFreqRespPage()
{
    auto* colour = Panel("Pnl_SpectrumRef", "Color", "change color for reference display");
    // Unlike the marker colour, the choice changes just the panel at first. The panel's entry in
    // freqRespTable_ ties it to UConfig.SpectrumRef.Color for showing and storing.
    connect(colour, &QPushButton::clicked, this, [this, colour] {
        if (updating_ > 0) return;
        int32_t c = colour->BackColor();
        if (ChooseColour(this, QStringLiteral("Spectrum Reference Color"), &c)) ShowPanelColour(colour, c);
    });
    // The copy buttons act at once on the reference spectrum.
    auto* fromCurrent = Button("Btn_DefineRef", "Copy from current spectrum", "use current spectrum as new reference");
    connect(fromCurrent, &QPushButton::clicked, this, [] {
        // Without a current spectrum the pointer is null, and the click leaves the reference as it
        // was. The two buttons below follow the same rule for their sources.
        if (NewestSpectra[0] != nullptr) CopySpectrum(NewestSpectra[0], &ReferenceSpectrum);
    });
    auto* fromLta = Button("Btn_DefineRefFromLTA", "Copy from long-term average", "use the long-term average spectrum  as new reference");
    connect(fromLta, &QPushButton::clicked, this, [] {
        if (CLI_LongTermAverageSpectra[0] != nullptr) CopySpectrum(CLI_LongTermAverageSpectra[0], &ReferenceSpectrum);
    });
    auto* fromPeak = Button("Btn_DefineRefFromPeakSpectrum", "Copy from peak-holding graph", "use the peak spectrum  as new reference");
    connect(fromPeak, &QPushButton::clicked, this, [] {
        if (PeakHoldSpectra[0][0] != nullptr) CopySpectrum(PeakHoldSpectra[0][0], &ReferenceSpectrum);
    });
    auto* load = Button("Btn_LoadSpectrumRef", "Load reference from file");
    connect(load, &QPushButton::clicked, this, [this] {
        T_SpectrumRefConfig& ref = UConfig.SpectrumRef;
        QFileDialog dialog(this, QStringLiteral("Load Reference Spectrum"),
                           QString::fromStdString(GetDirectoryOrDataDir(ref.FileName)),
                           QStringLiteral("Spectrum Reference Files (*.ref *.REF)"));
        dialog.setObjectName(QStringLiteral("LoadRefDialog"));
        // Makes Qt build the dialog from its own widgets instead of opening the platform's file
        // dialog.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        AddHelpButton(&dialog, 284);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("REF"));
        if (ref.FileName[0] != '\0') dialog.selectFile(QString::fromUtf8(ref.FileName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        // The name is stored before loading is attempted, so the configuration and the link show
        // the chosen file even if it cannot be loaded. The graph is switched to visible after a
        // successful load alone.
        CfgCopyText(ref.FileName, dialog.selectedFiles().first(), 255);
        // The label holds rich text, so the file name is escaped. Otherwise an ampersand or angle
        // bracket in it would be read as markup.
        Child<QLabel>("Lab_SpecRefFilename")->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(QString::fromUtf8(ref.FileName).toHtmlEscaped()));
        if (LoadSpectrumFromRefFile(ref.FileName, &ReferenceSpectrum)) {
            ref.Visible = 1;
            // The checkbox has to follow the configuration here, because storing the page writes
            // the box back into the same field.
            Child<QCheckBox>("Chk_RefVisible")->setChecked(true);
        }
    });
    auto* save = Button("Btn_SaveSpectrumRef", "Save reference as file");
    connect(save, &QPushButton::clicked, this, [this] {
        T_SpectrumRefConfig& ref = UConfig.SpectrumRef;
        // An empty name is passed for the starting folder; the stored reference file, if there is
        // one, is then preselected below.
        QFileDialog dialog(this, QStringLiteral("Save Reference Spectrum"), QString::fromStdString(GetDirectoryOrDataDir("")),
                           QStringLiteral("Spectrum Reference Files (*.ref *.REF)"));
        dialog.setObjectName(QStringLiteral("SaveRefDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        AddHelpButton(&dialog, 284);  // after the mode, which sets the dialog's buttons anew
        dialog.setDefaultSuffix(QStringLiteral("REF"));
        if (ref.FileName[0] != '\0') dialog.selectFile(QString::fromUtf8(ref.FileName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        CfgCopyText(ref.FileName, dialog.selectedFiles().first(), 255);
        Child<QLabel>("Lab_SpecRefFilename")->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(QString::fromUtf8(ref.FileName).toHtmlEscaped()));
        SaveSpectrumToRefFile(ref.FileName, ReferenceSpectrum);
    });
    auto* edit = Button("Btn_EditRefCurve", "Edit reference curve");
    connect(edit, &QPushButton::clicked, this, [this] {
        // The editor works on a file of its own; the reference file changes only on "Save".
        const std::string scratch = CFG_GetDataSubfolder("") + "edit_reference.ref";
        // The result tells whether the edit was taken over. If not, the visibility setting stays
        // as it was.
        if (EditSpectrumInOstrane(this, scratch.c_str(), &ReferenceSpectrum)) UConfig.SpectrumRef.Visible = 1;
    });
    auto* group = Group("Spectrum Reference", {
        Row({Link("Lab_SpecRefFilename", "_", [this] {
            // The link leads to the page where the file name can be typed. The page name must
            // match the object name set in BuildFilenamesPage.
            SelectPage(QStringLiteral("TS_Directories"));
            Child<QLineEdit>("Ed_SpecRefFilename")->setFocus();
        })}),
        Row({Check("Chk_RefVisible", "Visible graph", "show reference in the spectrum graph"),
             Check("Chk_RefSubtract", "Subtract (for display only)", "subtract ref from the displayed spectrum"), colour}),
        Row({fromCurrent, fromLta, fromPeak}),
        Row({load, save, edit}),
    });
    // One table serves both directions: ShowFreqRespTab walks it to fill the controls and
    // StoreFreqRespTab to read them. The file name has no store function, since the load and save
    // dialogs and the "Filenames" page write that field themselves.
    freqRespTable_ = {
        CfgCheck("Chk_RefVisible", [](const T_CfgDlgScope&) -> int32_t& { return UConfig.SpectrumRef.Visible; }),
        CfgCheck("Chk_RefSubtract", [](const T_CfgDlgScope&) -> int32_t& { return UConfig.SpectrumRef.Subtract; }),
        CfgColourPanel("Pnl_SpectrumRef", [](const T_CfgDlgScope&) -> int32_t& { return UConfig.SpectrumRef.Color; }),
        {"Lab_SpecRefFilename",
         [this](QWidget*, const T_CfgDlgScope&) {
             // An underscore stands in for a missing name, because a link with empty text would
             // leave nothing to click.
             const QString name = UConfig.SpectrumRef.FileName[0] != '\0' ? QString::fromUtf8(UConfig.SpectrumRef.FileName)
                                                                           : QStringLiteral("_");
             Child<QLabel>("Lab_SpecRefFilename")->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(name.toHtmlEscaped()));
         },
         nullptr},
    };
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_FreqResp"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

// The functions in this table ignore their scope argument, so a default-constructed one is enough
// for showing and storing.
void TConfigDlg::ShowFreqRespTab() { CfgShowTable(this, freqRespTable_, T_CfgDlgScope{}); }

void TConfigDlg::StoreFreqRespTab() { CfgStoreTable(this, freqRespTable_, T_CfgDlgScope{}); }
