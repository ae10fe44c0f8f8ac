// The configuration dialog's "Radio DF" page: the colour direction finder's antenna, intensity,
// colours, nulling pattern, rotation, saturation and calibration file.
#include <QFileDialog>
#include <QSlider>

#include <cmath>

#include "analysis/direction_finder.h"
#include "app/help_menu.h"
#include "config/ui/config_dialog.h"
#include "config/ui/config_page_builder.h"
#include "display/waterfall_state.h"
#include "util/help_launcher.h"

using namespace cfgdlg;

// Builds the page's widgets and the table that ties them to the global ColorDFConfig. The same
// table serves both directions: ShowRadioDfTab() runs it from the settings into the widgets and
// StoreRadioDfTab() runs it back, so this method has to come first. Widgets are found again by
// object name, which means a name used here, in the table and in a handler must stay identical.
// The saturation slider also writes its setting while it moves, without waiting for the store, and
// the nulling pattern decides which direction fields can be edited.
QWidget* TConfigDlg::BuildRadioDfPage()
{
    auto* pattern = Combo("CB_CDF_NullingPattern",
                          {"off (no directional Null)", "single, sharp cardioid", "dual cardioid", "triple cardioid"});
    // The signal comes for a change made by code as well as by the user, but not when the index
    // stays as it was; ShowRadioDfTab() therefore calls the same method itself.
    connect(pattern, &QComboBox::currentIndexChanged, this, [this] { UpdateNullingDirections(); });
    auto* saturation = new QSlider(Qt::Horizontal);
    saturation->setObjectName(QStringLiteral("TB_CDF_ExtraSaturation"));
    saturation->setRange(0, 100);
    saturation->setTickInterval(10);
    saturation->setTickPosition(QSlider::TicksBelow);
    // The colours change while the user drags: stored at once, the waterfall restarted.
    connect(saturation, &QSlider::valueChanged, this, [this](int position) {
        // setValue() emits valueChanged too. While updating_ is above zero, a position set by code
        // is neither written back nor allowed to restart the waterfall.
        if (updating_ > 0) return;
        // Slider steps are hundredths: position 25 is stored as 0.25, and the full range 0 to 100
        // becomes 0.0 to 1.0.
        ColorDFConfig.ExtraColourSat = static_cast<float>(position * 0.01);
        SPECDISP_RequestWaterfallRestart(0);
    });
    auto* select = Button("Btn_SelCdfCalFile", "Select");
    connect(select, &QPushButton::clicked, this, [this] {
        auto* edit = Child<QLineEdit>("Ed_CDF_CalFile");
        // Starts from the path now in the field, which may not have been stored in ColorDFConfig
        // yet.
        const QString dir = QString::fromStdString(GetDirectoryOrDataDir(edit->text().toStdString()));
        QFileDialog dialog(this, QStringLiteral("Select Amplitude + Phase Calibation File"), dir,
                           QStringLiteral("Frequency Response Files (*.fre)"));
        dialog.setObjectName(QStringLiteral("CalFileDialog"));
        // Qt's own dialog is an ordinary widget, so the help button can be added to it. The option
        // is set before the file mode, suffix and selection because Qt wants it chosen ahead of
        // the other properties.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        AddHelpButton(&dialog, 190);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("fre"));
        if (!edit->text().isEmpty()) dialog.selectFile(edit->text());
        // Cancelling leaves both the field and the rebuild flag as they were.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        edit->setText(dialog.selectedFiles().first());
        CDF_RebuildCalibration = 1;
    });
    auto* enable = Button("Btn_EnableCDF", "Enable/Disable...");
    // The button switches nothing by itself. It leads to the FFT settings page, puts the focus on
    // the output type and opens that list, where the user makes the choice.
    connect(enable, &QPushButton::clicked, this, [this] {
        SelectPage(QStringLiteral("TS_FFT_Settings"));
        auto* outType = Child<QComboBox>("CB_FftOutType");
        outType->setFocus();
        if (isVisible()) outType->showPopup();
        MarkUnapplied();
    });
    auto* calFile = Edit("Ed_CDF_CalFile", "Text file to import the frequency response from (amplitude- and phase data)", 300);
    // Same limit as the text entry for this field in rdfTable_; change the two together.
    calFile->setMaxLength(255);
    // The labels #2 and #3 have object names because UpdateNullingDirections() greys them along
    // with their fields. The first direction's label needs none, as it is not touched there.
    auto* group = Group("Colour Direction Finder", {
        Row({Link("Lab_RdfAntSetup", "Antenna setup", [] { HELP_ShowTopic(194); }),
             Combo("CB_CDF_Antenna", {"E-field + 2 combined loops", "2 loops on separate inputs"})}),
        Row({Label("Intensity scaling"), Combo("CB_CDF_IntScaling", {"Linear", "Logarithmic (decibel)", "SQRT", "Lin/Log"})}),
        Row({Label("Intensity source"), Combo("CB_CDF_IntSource", {"E-field antenna (1st input channel)",
                                                                    "H-field antenna (2st input channel)", "both antennas"})}),
        Row({Label("Colour scheme"),
             Combo("CB_CDF_ColorScheme", {"Map of Europe (built-in scheme)", "user-defined colour palette"})}),
        Row({Label("Nulling Pattern"), pattern}),
        Row({Label("Nulling Directions: #1"), Edit("Ed_CDF_NullDir", nullptr, 50), Label("#2", "Lab_CDFNull2"),
             Edit("Ed_CDF_NullDir2", nullptr, 50), Label("#3", "Lab_CDFNull3"), Edit("Ed_CDF_NullDir3", nullptr, 50),
             Label("H/E-wgt"), Edit("Ed_CDF_HEweight", nullptr, 50), Label("PwCorr"), Edit("Ed_CDF_NullPwrCorr", nullptr, 50)}),
        Row({Link("Lab_RdfRotDir", "Rotation of antenna", [] { HELP_ShowTopic(195); }),
             Combo("CB_CDF_RotDir", {"Compass (CW)", "Reversed (CCW)"})}),
        Row({Label("Angle offset, added for display"), Edit("Ed_CDFAngleOffset", nullptr, 50), Label("°"),
             Check("Chk_CDF_PosAngles", "make angles positive on display")}),
        Row({Label("Extra saturation"), Label("Normal"), saturation, Label("Overdose")}),
        Row({Check("Chk_RdfUseCalib", "use amplitude+phase calibration :")}),
        Row({Label("Frequency response file:", "L81"), calFile, select}),
        Row({enable}),
    });

    // Each entry names a widget and knows how to show and how to store it. The number that ends a
    // combo entry equals the items given to that combo above, so a new item means changing both
    // places. The three null directions use lambdas because a pointer to member cannot name a
    // single array element.
    rdfTable_ = {
        CfgComboIndex("CB_CDF_ColorScheme", RdfField<&T_ColorDFConfig::ColourSchemeNr>, 2),
        CfgComboIndex("CB_CDF_Antenna", RdfField<&T_ColorDFConfig::AntennaSetup>, 2),
        CfgComboIndex("CB_CDF_IntScaling", RdfField<&T_ColorDFConfig::IntensityScaling>, 4),
        CfgComboIndex("CB_CDF_IntSource", RdfField<&T_ColorDFConfig::IntensitySource>, 3),
        CfgComboIndex("CB_CDF_NullingPattern", RdfField<&T_ColorDFConfig::NullingCardioid>, 4),
        CfgEditFloat("Ed_CDF_NullDir", [](const T_CfgDlgScope&) -> float& { return ColorDFConfig.NullDirection[0]; }, "##0.#",
                     T_CfgReader::Interpreter, 0),
        CfgEditFloat("Ed_CDF_NullDir2", [](const T_CfgDlgScope&) -> float& { return ColorDFConfig.NullDirection[1]; }, "##0.#",
                     T_CfgReader::Interpreter, 0),
        CfgEditFloat("Ed_CDF_NullDir3", [](const T_CfgDlgScope&) -> float& { return ColorDFConfig.NullDirection[2]; }, "##0.#",
                     T_CfgReader::Interpreter, 0),
        CfgEditFloat("Ed_CDF_HEweight", RdfField<&T_ColorDFConfig::Null_H_E_Weight>, "0.0##", T_CfgReader::Interpreter, 1.0),
        CfgEditFloat("Ed_CDF_NullPwrCorr", RdfField<&T_ColorDFConfig::NullPowerCorr>, "0.0##", T_CfgReader::Interpreter, 0.5),
        CfgComboIndex("CB_CDF_RotDir", RdfField<&T_ColorDFConfig::RotationalDir>, 2),
        {"Ed_CDFAngleOffset",
         [this](QWidget*, const T_CfgDlgScope&) { Child<QLineEdit>("Ed_CDFAngleOffset")->setText(QString::number(ColorDFConfig.AngleOffset)); },
         [this](QWidget*, const T_CfgDlgScope&) {
             ColorDFConfig.AngleOffset = CfgReadInt(Child<QLineEdit>("Ed_CDFAngleOffset")->text(), ColorDFConfig.AngleOffset);
         }},
        {"TB_CDF_ExtraSaturation",
         [this](QWidget*, const T_CfgDlgScope&) {
             // Limits a setting from outside the slider's range: 1.5 gives 150 and is shown as
             // 100, -0.25 gives -25 and is shown as 0, while 0.25 is shown as 25.
             const int position = static_cast<int>(ColorDFConfig.ExtraColourSat * 100.0f);
             Child<QSlider>("TB_CDF_ExtraSaturation")->setValue(position < 0 ? 0 : (position > 100 ? 100 : position));
         },
         [this](QWidget*, const T_CfgDlgScope&) {
             // Uses the same scaling as the drag handler, so storing after a drag writes the same
             // value again.
             ColorDFConfig.ExtraColourSat = static_cast<float>(Child<QSlider>("TB_CDF_ExtraSaturation")->value() * 0.01);
         }},
        CfgEditText("Ed_CDF_CalFile", {[](const T_CfgDlgScope&) { return ColorDFConfig.CalibFile; }, 255}),
        CfgCheck("Chk_RdfUseCalib", RdfField<&T_ColorDFConfig::UseCalib>),
    };
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_CDF"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Label("The colour direction finder principle is described in the manual."));
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

// Enables the second and third direction fields according to the pattern selected in the combo,
// not the one stored in ColorDFConfig, so the fields follow the choice before it is applied.
void TConfigDlg::UpdateNullingDirections()
{
    const int item = Child<QComboBox>("CB_CDF_NullingPattern")->currentIndex();
    // Item 0 means no null, items 2 and 3 mean two and three. Item 1 falls through to one null,
    // and so does -1, the index of a combo without a selection. With item 2, field #2 is enabled
    // and #3 is greyed.
    const int nulls = item == 0 ? 0 : (item == 2 ? 2 : (item == 3 ? 3 : 1));
    for (const char* name : {"Ed_CDF_NullDir2", "Lab_CDFNull2"}) Child<QWidget>(name)->setEnabled(nulls > 1);
    for (const char* name : {"Ed_CDF_NullDir3", "Lab_CDFNull3"}) Child<QWidget>(name)->setEnabled(nulls > 2);
}

void TConfigDlg::ShowRadioDfTab(const T_CfgDlgScope& s)
{
    CfgShowTable(this, rdfTable_, s);
    // Needed even though the combo is connected to this method: if the table sets the index it
    // already had, no signal is sent.
    UpdateNullingDirections();
}

void TConfigDlg::StoreRadioDfTab(const T_CfgDlgScope& s)
{
    CfgStoreTable(this, rdfTable_, s);
    // Raised after the table has been stored, so whoever sees the flag finds the new settings. It
    // is set on every store, whether or not a nulling value changed.
    CDF_NullingChanged = 1;  // the next FFT builds the pattern for what was applied
}
