// The filter control window's response files and plug-in page: load and save ".frs", the plug-in
// with its parameter grid, slider and message console.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "app/help_menu.h"
#include "app/main_window.h"
#include "app/ui/file_dialog.h"
#include "config/user_config.h"
#include "engine/fft_filter_graph.h"
#include "engine/fft_filter_setup.h"
#include "engine/ui/filter_control_window.h"

namespace {

// Upper limit of text blocks in the plug-in console; TrimConsole removes the oldest ones beyond
// it.
constexpr int kConsoleLines = 500;
const QColor kSliderRow(0xC0, 0xC0, 0xFF);  // 0xFFC0C0 as a Windows colour: light blue

// Clears the whole array and copies at most 255 bytes, so the result is terminated and no rest of
// a longer old name stays behind it. A name of 300 bytes is cut to its first 255.
void CopyName(char (&dst)[256], const std::string& name)
{
    std::memset(dst, 0, sizeof dst);
    std::memcpy(dst, name.data(), std::min(name.size(), sizeof dst - 1));
}

// strnlen stops at the array's end, so an array filled to its last byte without a terminator still
// gives a string of 256 characters rather than a read past it.
std::string NameOf(const char (&src)[256])
{
    return std::string(src, strnlen(src, sizeof src));
}

// The dialog request of a file named in the settings: opened in its folder.
T_FileDialogRequest Request(const char* title, const char (&current)[256], const char* extension,
                            std::string fileName, const char* filter, bool mustExist)
{
    T_FileDialogRequest request;
    request.Title = title;
    request.InitialDirectory = GetDirectoryOrDataDir(NameOf(current));
    request.DefaultExtension = extension;
    request.FileName = std::move(fileName);
    request.Filter = filter;
    request.MustExist = mustExist;
    return request;
}

constexpr const char* kResponseFiles = "Frequency Response Files (*.frs)|*.FRS";

}  // namespace

QWidget* TFilterControlForm::BuildPluginPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    Ed_FFPluginName = new QLineEdit(page);
    Ed_FFPluginName->setObjectName("Ed_FFPluginName");
    Ed_FFPluginName->setReadOnly(true);
    Btn_LoadFFPlugin = new QPushButton("Load", page);
    Btn_LoadFFPlugin->setObjectName("Btn_LoadFFPlugin");
    CB_FFPCallWhen = new QComboBox(page);
    CB_FFPCallWhen->setObjectName("CB_FFPCallWhen");
    // The index is stored directly as When2CallPlugin and as the block's CallMode; the numbers in
    // the captions are these values.
    CB_FFPCallWhen->addItems({"[0] don't call plugin at all (bypass)", "[1] call plugin as FIRST processing step",
                              "[2] call plugin as LAST processing step"});
    top->addWidget(Ed_FFPluginName, 1);
    top->addWidget(Btn_LoadFFPlugin);
    layout->addLayout(top);
    layout->addWidget(CB_FFPCallWhen);
    Spl_Plugin = new QSplitter(Qt::Vertical, page);
    Spl_Plugin->setObjectName("Spl_Plugin");
    auto* upper = new QWidget(Spl_Plugin);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    // Five columns, the count that FillPluginParamGrid writes and ReadPluginParamGrid reads with
    // fixed loops. All three must change together.
    SG_FFPParams = new QTableWidget(1, 5, upper);
    SG_FFPParams->setObjectName("SG_FFPParams");
    // The form's eventFilter takes the Enter key from this grid to read the edited parameters; the
    // message console below gets the same filter to run typed commands.
    SG_FFPParams->installEventFilter(this);
    TB_PluginParamSlider = new QSlider(Qt::Horizontal, upper);
    TB_PluginParamSlider->setObjectName("TB_PluginParamSlider");
    TB_PluginParamSlider->setRange(0, 10000);
    upperLayout->addWidget(SG_FFPParams);
    upperLayout->addWidget(TB_PluginParamSlider);
    Mem_FFPMessages = new QPlainTextEdit(Spl_Plugin);
    Mem_FFPMessages->setObjectName("Mem_FFPMessages");
    Mem_FFPMessages->installEventFilter(this);
    layout->addWidget(Spl_Plugin, 1);
    connect(Btn_LoadFFPlugin, &QPushButton::clicked, this, &TFilterControlForm::Btn_LoadFFPluginClick);
    connect(CB_FFPCallWhen, &QComboBox::currentIndexChanged, this, &TFilterControlForm::CB_FFPCallWhenClick);
    connect(SG_FFPParams, &QTableWidget::cellClicked, [this](int row, int) { SG_FFPParamsClick(row); });
    connect(TB_PluginParamSlider, &QSlider::valueChanged, this, &TFilterControlForm::TB_PluginParamSliderChange);
    return page;
}

void TFilterControlForm::Btn_FftFilterLoadClick()
{
    const int k = Channel();
    T_FftFilterConfig& s = UConfig.FftFilters.Filter[k];
    T_FileDialogRequest request =
        Request("Load FFT filter parameters", s.FftFilterResponse, "FRS", "*.frs", kResponseFiles, true);
    if (!APPUI_RunFileDialog(this, request, false)) return;
    CopyName(s.FftFilterResponse, request.FileName);
    // Only a successful read (result 1) carries the file's header values into the settings. After
    // a failure the chosen name stays set, but the other settings are not taken from the file.
    if (FFTFILT_ReadResponseFile(s.FftFilterResponse, &FftFilterResponses[k]) == 1) FFTFILT_CopyResponseHeaderToConfig(k);
    // The fields are filled before the rebuild, from settings that already hold the loaded header.
    SettingsToControls();
    FFTFILT_RebuildFilter(k);
    NoteResponsesSeen();
}

void TFilterControlForm::Btn_FftFilterSaveClick()
{
    const int k = Channel();
    T_FftFilterConfig& s = UConfig.FftFilters.Filter[k];
    T_FileDialogRequest request = Request("Save FFT filter parameters", s.FftFilterResponse, "FRS",
                                          NameOf(s.FftFilterResponse), kResponseFiles, false);
    if (!APPUI_RunFileDialog(this, request, true)) return;
    T_FftFilterResponse& r = FftFilterResponses[k];
    // Type and options live in the settings while the curve lives in the response, so they are
    // copied into the response before it is written.
    r.FilterType = s.FftFilterType;
    r.Options = static_cast<uint32_t>(s.FftFilterOptions);
    // Cleared first, so that a value left by some earlier call is not reported as the reason; if
    // it is still 0 afterwards, the message says "unknown error".
    errno = 0;
    if (FFTFILT_WriteResponseFile(request.FileName.c_str(), &r) != 1) {
        // The setting keeps naming the file that still holds the curve.
        const int error = errno;
        // The error number was copied at once above, because the calls that build this message may
        // change errno.
        Lab_DesignerOrPluginMsg->setText(QString("Response file not written: %1 (%2)")
                                             .arg(QString::fromStdString(request.FileName),
                                                  QString::fromLocal8Bit(error != 0 ? std::strerror(error) : "unknown error")));
        return;
    }
    CopyName(s.FftFilterResponse, request.FileName);
    SettingsToControls();
}

void TFilterControlForm::Btn_LoadFFPluginClick()
{
    const int k = Channel();
    T_FftFilterConfig& s = UConfig.FftFilters.Filter[k];
    T_FileDialogRequest request =
        Request("Load FFT filter plugin", s.FftFilterPlugin, "so", "*.so",
                "Frequency Filter Plugins (*.so)|*.SO|Frequency Filter Plugins (*.dll)|*.DLL", true);
    if (!APPUI_RunFileDialog(this, request, false)) return;
    CopyName(s.FftFilterPlugin, request.FileName);
    CFftFilter& f = FftFilters[k];
    // A plug-in other than the loaded one fills in its own default parameters.
    if (std::strcmp(s.FftFilterPlugin, f.PluginFileName) != 0) f.PluginBlock.Flags |= FFP_FLAG_SET_DEFAULTS;
    SettingsToControls();
    FFTFILT_RebuildFilter(k);
}

void TFilterControlForm::CB_FFPCallWhenClick()
{
    if (UpdatingCount > 0) return;
    const int k = Channel();
    const int mode = CB_FFPCallWhen->currentIndex();
    UConfig.FftFilters.Filter[k].When2CallPlugin = mode;
    // The block is shared with the filter, so the mode is stored atomically, as
    // ServePluginMessages does when it takes the pane request from it.
    std::atomic_ref<int32_t>(FftFilters[k].PluginBlock.CallMode).store(mode);
}

void TFilterControlForm::FillPluginParamGrid()
{
    ++UpdatingCount;
    const T_FFP_Block& block = FftFilters[Channel()].PluginBlock;
    const T_FftGridRows rows = FFTFC_PluginParamRows(block, SliderParam);
    SG_FFPParams->clearContents();
    // Row 0 of the rows is the header, so the table has one row less and row r goes to table row r
    // - 1.
    SG_FFPParams->setRowCount(static_cast<int>(rows.size()) - 1);
    QStringList header;
    for (const std::string& h : rows[0]) header << QString::fromStdString(h);
    SG_FFPParams->setHorizontalHeaderLabels(header);
    for (int r = 1; r < static_cast<int>(rows.size()); ++r) {
        // A number ending in an asterisk, such as "3*", marks the parameter the slider is tied to;
        // its whole row is coloured.
        const bool sliderRow = !rows[r][0].empty() && rows[r][0].back() == '*';
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(rows[r][c]));
            if (sliderRow) item->setBackground(kSliderRow);
            SG_FFPParams->setItem(r - 1, c, item);
        }
    }
    // Remembering the counter and clearing the refresh request tells Timer1Timer that this state
    // is shown. It fills the grid again once either one changes.
    SeenParamSetCounter = block.ParamSetCounter;
    FftFilterPluginGridRefresh.store(0);
    --UpdatingCount;
}

// Collects the texts of all cells, with a missing item as empty text, and lets
// FFTFC_ReadPluginParamRows apply them to the block. The parameters are saved only if that reports
// a change, and the caller refills the grid on the same condition.
bool TFilterControlForm::ReadPluginParamGrid()
{
    T_FftGridRows rows;
    for (int r = 0; r < SG_FFPParams->rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < 5; ++c) {
            const QTableWidgetItem* item = SG_FFPParams->item(r, c);
            row.push_back(item != nullptr ? item->text().toStdString() : std::string());
        }
        rows.push_back(row);
    }
    const int k = Channel();
    const bool changed = FFTFC_ReadPluginParamRows(rows, &FftFilters[k].PluginBlock);
    if (changed) FFTFILT_SavePluginParams(k);
    return changed;
}

void TFilterControlForm::SG_FFPParamsClick(int row)
{
    const QTableWidgetItem* item = row >= 0 ? SG_FFPParams->item(row, 0) : nullptr;
    bool ok = false;
    // The asterisk of the slider row is removed before the conversion: "3*" gives 3. Text that is
    // no number, or a number outside the block's parameters, leaves the slider tied to nothing
    // (-1).
    const int n = item != nullptr ? item->text().remove('*').toInt(&ok) : -1;
    SliderParam = ok && n >= 0 && n < FFP_NUM_PARAMS ? n : -1;
    UpdatePluginParamSlider();
    FillPluginParamGrid();
}

// A negative position, from no selection or from FFTFC_SliderPosition, disables the slider. The
// counter is raised around setValue because the position is an integer step: without it the change
// handler would write the rounded value back into the parameter.
void TFilterControlForm::UpdatePluginParamSlider()
{
    ++UpdatingCount;
    const T_FFP_Block& block = FftFilters[Channel()].PluginBlock;
    const int position = SliderParam >= 0 && SliderParam < FFP_NUM_PARAMS ? FFTFC_SliderPosition(block.Params[SliderParam]) : -1;
    TB_PluginParamSlider->setEnabled(position >= 0);
    if (position >= 0) TB_PluginParamSlider->setValue(position);
    --UpdatingCount;
}

void TFilterControlForm::TB_PluginParamSliderChange(int position)
{
    if (UpdatingCount > 0 || SliderParam < 0 || SliderParam >= FFP_NUM_PARAMS) return;
    T_FFP_Param& p = FftFilters[Channel()].PluginBlock.Params[SliderParam];
    if (!FFTFC_ParamInUse(p)) return;
    p.Value = FFTFC_SliderValue(p, position);
    FillPluginParamGrid();
}

namespace {

// The console keeps its last lines only.
void TrimConsole(QPlainTextEdit* console)
{
    QTextDocument* document = console->document();
    // With 503 blocks the excess is 3: the selection runs from the start of the text to the start
    // of the fourth block, so three whole lines disappear with their line ends.
    const int excess = document->blockCount() - kConsoleLines;
    if (excess <= 0) return;
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
    cursor.removeSelectedText();
}

}  // namespace

void TFilterControlForm::AddConsoleLine(const QString& line)
{
    Mem_FFPMessages->appendPlainText(line);
    TrimConsole(Mem_FFPMessages);
}

void TFilterControlForm::Mem_FFPMessagesEnter()
{
    const int k = FftFilterDisplayedChannel;
    if (UpdatingCount > 0 || (k != 0 && k != 1)) return;
    // Called on the release of Enter, when the editor has already put the cursor into the new
    // line; the command is the line above it.
    const QTextBlock above = Mem_FFPMessages->textCursor().block().previous();
    if (!above.isValid()) return;
    std::string reply;
    // A reply text takes precedence; the error code is shown only when there is none. A result of
    // 0 without a reply adds nothing.
    const int result = FFTFC_RunPluginCommand(FftFilters[k], above.text().toStdString(), &reply);
    if (!reply.empty()) {
        AddConsoleLine(QString::fromStdString(reply));
    } else if (result != 0) {
        AddConsoleLine(QString::asprintf("ExecCmd: ERROR code %d !", result));
    }
}

void TFilterControlForm::ServePluginMessages()
{
    for (int k = 0; k < 2; ++k) {
        // The exchange takes the request so that it is served once. Only request 1 clears the
        // console, but the first one found ends the loop, so a request of the second filter then
        // waits for the next call.
        const int request = std::atomic_ref<int32_t>(FftFilters[k].PluginBlock.PaneRequest).exchange(0);
        if (request == 1) Mem_FFPMessages->clear();
        if (request != 0) break;
    }
    // What the filter module noted while it loaded a plug-in.
    for (const std::string& line : FftFilterPluginMessages) AddConsoleLine(QString::fromStdString(line));
    FftFilterPluginMessages.clear();
    if (!FftFilterDesignerMessage.empty()) {
        Lab_DesignerOrPluginMsg->setText(QString::fromStdString(FftFilterDesignerMessage));
        FftFilterDesignerMessage.clear();
    }
    // Lines the user typed did not pass through AddConsoleLine, so the limit is applied here too.
    TrimConsole(Mem_FFPMessages);
    for (int k = 0; k < 2; ++k) {
        std::string text;
        // Each filter has its own seen counter, so a message of one does not hide one of the
        // other. The label keeps the last text; the console receives them all.
        if (FFTFC_TakePluginMessage(FftFilters[k].PluginBlock, &SeenMessageCounter[k], &text) && !text.empty()) {
            Lab_DesignerOrPluginMsg->setText(QString::fromStdString(text));
            AddConsoleLine(QString::fromStdString(text));
        }
    }
}
