// The main window TTelvoro: menus, the spectrum graph, frequency scale, waterfall and time
// scale images, the macro buttons and the status line, and the 10-ms main timer. Its logic
// lives in the core (T_MainWindow and the functions of app/); the form installs the hooks
// through which the core acts on it and calls the core from its events.
#pragma once

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPoint>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "app/main_window.h"

class QPainter;

// A control that shows one of the core's bitmaps and reports its size.
class TImageView : public QWidget {
    Q_OBJECT
public:
    TImageView(QWidget* parent, const char* name, QImage* image);
    QImage* Image() const { return image_; }
    // Drawn over the image on every paint (the buffer overview's marker).
    std::function<void(QPainter&)> Overlay;

signals:
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage* image_;
};

class TColorButton;

class TTelvoro : public QMainWindow {
    Q_OBJECT
public:
    explicit TTelvoro(QWidget* owner = nullptr);
    ~TTelvoro() override;

    T_MainWindow& Core() { return core_; }
    QTimer* Timer1 = nullptr;

    // Event handlers with their designed names.
    void Timer1Timer();
    void FormShow();
    void FormResize();
    // The display panel's size went to the display, which arranged its images; the images
    // are placed where the arrangement put them.
    void ArrangeSpectra();
    void PlaceSpectrumImages();
    void Ed_VFOChange();
    // The splitter between control panel and display moved; the "Freq" page changed its size.
    void HSplit1Moved();
    void TS_FreqResize();

    // Windows' key code of a key event (letters and digits as their characters, F1 112 ..).
    static int WindowsKeyCode(int qtKey);

    // The frequency scale's mouse, its popups, the VFO field's keys and the wheel
    // (app/ui/freq_scale_events.cpp); positions in pixels of Img_FreqScale1.
    void Img_FreqScale1MouseDown(int button, int x, int y);
    // A double click on a frequency marker's glyph: the marker on the settings' markers page.
    void Img_FreqMarkerDblClick(int marker);
    void Img_FreqScale1MouseMove(int x, int y);
    void Img_FreqScale1MouseUp(int button, int x, int y);
    // True when the key was consumed.
    bool Ed_VFOKeyDown(int key, int shift);
    // The pointer in global coordinates; returns the handled flag.
    bool FormMouseWheel(int shift, int delta, QPoint globalPos);
    // Btn_Macro1 + index; any index outside 0..14 gives Btn_Macro16.
    TColorButton* GetMacroButton(int index) const;

public slots:
    // logind's signal before (true) and after (false) the computer sleeps.
    void PrepareForSleep(bool beforeSleep);
    // The mouse on graph and waterfall, the cursor box and the colour controls
    // (app/ui/telvoro_pointer.cpp).
    void Img_SpectrumPlotMouseDown(QMouseEvent* event);
    void Img_SpectrumPlotMouseMove(QMouseEvent* event);
    void Img_SpectrumPlotMouseUp(QMouseEvent* event);
    void Img_WaterfallMouseDown(QMouseEvent* event);
    void Img_WaterfallMouseMove(QMouseEvent* event);
    void Img_WaterfallMouseUp(QMouseEvent* event);
    void Shp_SpectrumMarkerRectMouseDown();
    void Popup_MarkerFramePopup();
    void Grp_CursorClick();
    void PopupCursorPopup();
    void SBR_BrightnessChange(int position);
    void SBR_ContrastChange(int position);
    void Img_ColorLegendClick(QMouseEvent* event);
    void PM_SpectrogramPalettesPopup();
    void PM_ColorCtrlTabPopup();
    void MI_SelectPaletteClick();
    // A mouse button went down on one of the macro buttons (app/ui/macro_button_panel.cpp).
    void Btn_MacroBtnMouseDown(QObject* sender, Qt::MouseButton button);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    // The menu bar and its menus (app/ui/main_menus.cpp).
    void CreateMenus();
    void CreateFileMenu();
    void CreateStartStopMenu();
    void CreateOptionsMenu();
    void CreateQuickSettingsMenu();
    void CreateHelpMenu();
    void CreateRecorderMenu();
    void CreatePopupMenus();
    // The display switches, drawing options, window items and exit commands in the File and
    // View menus and the two popups (app/ui/view_menu_items.cpp).
    void CreateViewCommandItems();
    // Captions, check marks and visibility of a popup's items as the core gives them.
    void ApplyPopupState(QMenu* menu, const struct T_PopupState& state);
    // Adds an item; `needs` names the window it opens (disabled when this version has none).
    QAction* AddItem(QMenu* menu, const char* name, const char* caption, std::function<void()> handler,
                     int needs = -1);
    QAction* Item(const char* name) const;
    void RefreshAvailability(QMenu* menu);
    void InstallDialogHooks();
    // The window procedure's parts (app/ui/telvoro_window_procedure.cpp).
    void InstallWindowProcedureHooks();
    void InstallWindowProcedure();
    bool windowProcedureInstalled_ = false;
    class QSystemTrayIcon* trayIcon_ = nullptr;
    QLabel* captionInfo_ = nullptr;
    void InstallHooks();
    void ShowMenusAndBorder(bool show);
    // The "Freq" page's fields, labels and caption as the core wrote them.
    void ShowFreqControls();
    void CreateControlPages(QWidget* parent);
    QWidget* CreateMacroButtonArea(QWidget* parent);
    // Gives the waterfall, graph and time-scale bitmaps the size of their images.
    void ResizeBitmaps();
    // The control panel's buttons, the bottom bar, panel and lock commands, the Options menu's
    // device items, the Components and View menus and the update check
    // (app/ui/control_panel_ui.cpp).
    void CreateFreqButtons(class QGridLayout* grid, int row);
    QWidget* CreateBottomControls(QWidget* parent);
    void InstallControlPanelHooks();
    void InstallRangeFieldEvents();
    void ApplyWindowLock();
    void CreateOptionsDeviceItems();
    void CreateComponentsAndViewMenus();
    void CreateUpdateCheckItem();
    void InstallFreqScaleHandlers();
    QMenu* Popup_FreqScale = nullptr;
    QMenu* Popup_FilterCtrl = nullptr;

    T_MainWindow core_;
    bool shown_ = false;
    QMenu* MI_File = nullptr;
    QMenu* MI_StartStop = nullptr;
    QMenu* MI_Options = nullptr;
    QMenu* MI_QSet = nullptr;
    QMenu* MI_Components = nullptr;
    QMenu* MI_View = nullptr;
    QMenu* MI_Help = nullptr;
    QMenu* MI_TrigAudioRec = nullptr;
    QWidget* Pnl_Controls = nullptr;
    class QSplitter* HSplit1 = nullptr;
    QWidget* Grp_Spectra = nullptr;
    TImageView* Img_SpectrumPlot = nullptr;
    TImageView* Img_FreqScale1 = nullptr;
    TImageView* Img_Waterfall = nullptr;
    TImageView* Img_Timescale = nullptr;
    QPushButton* ProgressButton = nullptr;
    QLabel* Lab_TimeNow = nullptr;
    QLabel* Lab_TimeView = nullptr;
    QTabWidget* PC_Controls = nullptr;
    QWidget* TS_Freq = nullptr;
    QWidget* TS_Compass = nullptr;
    QLineEdit* Ed_VFO = nullptr;
    QLineEdit* Ed_DispFc = nullptr;
    QLineEdit* Ed_DispSpan = nullptr;
    QLabel* Lab_fc_or_f1 = nullptr;
    QLabel* Lab_sp_or_f2 = nullptr;
    TColorButton* Btn_Macro[APP_NUM_MACRO_BUTTONS] = {};
    QWidget* BottomControls = nullptr;
    QPushButton* Btn_ZoomIn = nullptr;
    QPushButton* Btn_ZoomOut = nullptr;
    QPushButton* Btn_FreqOptions = nullptr;
    QMenu* Pop_BufferPreview = nullptr;
    QMenu* Popup_VFO_Options = nullptr;
    // Cursor box, colour controls, the text beside the pointer and the marker shape.
    void CreatePointerControls(class QBoxLayout* controls);
    void ShowPointerControls();
    void ShowColourControls();
    class QGroupBox* Grp_Cursor = nullptr;
    class QPlainTextEdit* Mem_Cursor = nullptr;
    class QGroupBox* Grp_Color = nullptr;
    TImageView* Img_ColorLegend = nullptr;
    class QScrollBar* SBR_Brightness = nullptr;
    class QScrollBar* SBR_Contrast = nullptr;
    QLabel* Lab_ColorPalBrightness = nullptr;
    QLabel* Label_ContrastOrSaturation = nullptr;
    QLabel* MovingCursorText = nullptr;
    class QFrame* Shp_SpectrumMarkerRect = nullptr;
    QMenu* Popup_MarkerFrame = nullptr;
    QMenu* PopupCursor = nullptr;
    QMenu* PM_SpectrogramPalettes = nullptr;
    QMenu* PM_ColorCtrlTab = nullptr;
};
