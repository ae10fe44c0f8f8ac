// The configuration dialog's test fixture: the dialog offscreen with the built-in settings,
// the user's actions on its controls (keys as the keyboard sends them, clicks, picks), the
// settings files saved into a temporary folder and read back by Python's configparser.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/color_df_settings.h"
#include "config/config_hooks.h"
#include "config/config_store.h"
#include "config/machine_config.h"
#include "config/ui/config_dialog.h"
#include "config/user_config.h"
#include "platform/instance_info.h"
#include "startup_defaults.h"
#include "support/modal_dialog.h"
#include "support/test_support.h"
#include "util/ui/color_button.h"
#include "util/ui/input_dialog_window.h"

namespace config_dialog_test {

using test_support::TempDir;
using test_support::WhenModal;

// Key presses as the keyboard sends them (Qt's test library is not linked).
inline void SendKey(QWidget* target, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

template <typename Condition>
inline bool WaitFor(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Brings a page of the dialog to the front by a click on its tab's caption.
inline void ClickTab(QWidget* dialog, const char* caption)
{
    QTabBar* bar = dialog->findChild<QTabWidget*>(QStringLiteral("PC_Config"))->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i) == QLatin1String(caption)) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    }
    QApplication::processEvents();
    EXPECT_EQ(bar->tabText(bar->currentIndex()), QLatin1String(caption));
}

// Every control the dialog's own pages bind, snapshot as text: what a user sees.
inline std::map<std::string, std::string> Snapshot(QWidget* dialog)
{
    static const char* const kPages[] = {"TS_Spectrum1", "TS_Spectrum2", "TS_Spectrum3", "TS_Spectrum4",
                                         "TS_CDF",       "TS_FFT_Settings", "TS_Markers", "TS_FreqResp"};
    std::map<std::string, std::string> shown;
    for (const char* pageName : kPages) {
        QWidget* page = dialog->findChild<QWidget*>(pageName);
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const std::string name = w->objectName().toStdString();
            if (name.empty() || name.rfind("qt_", 0) == 0) continue;
            if (auto* c = qobject_cast<QCheckBox*>(w)) {
                shown[name] = c->isChecked() ? "1" : "0";
            } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
                shown[name] = r->isChecked() ? "1" : "0";
            } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
                shown[name] = e->text().toStdString();
            } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
                shown[name] = cb->currentText().toStdString();
            } else if (auto* b = qobject_cast<TColorButton*>(w)) {
                shown[name] = std::to_string(b->BackColor()) + "/" + std::to_string(b->ForeColor()) + "/" + b->text().toStdString();
            } else if (auto* s = qobject_cast<QSlider*>(w)) {
                shown[name] = std::to_string(s->value());
            } else if (auto* t = qobject_cast<QTableWidget*>(w)) {
                for (int row = 0; row < t->rowCount(); ++row) {
                    for (int col = 0; col < t->columnCount(); ++col) {
                        const QTableWidgetItem* item = t->item(row, col);
                        shown[name + "[" + std::to_string(row) + "," + std::to_string(col) + "]"] =
                            item != nullptr ? item->text().toStdString() : "";
                    }
                }
            }
        }
    }
    return shown;
}

class ConfigDialog : public testing::Test {
protected:
    void SetUp() override
    {
        config_test::StartUpDefaults();
        // Devices that every machine lists, so that the audio page adds no warnings of its own.
        std::strcpy(MConfig.AudioInputDeviceOrDriver, "-1 Default WAVE input");
        std::strcpy(MConfig.AudioOutputDeviceOrDriver, "-1 Default WAVE output");
        ConfigChangeFlags = 0;
        savedRdf_ = ColorDFConfig;
        // The direction finder's record has no defaults of its own here.
        ColorDFConfig.UseCalib = 0;
        ColorDFConfig.NullingCardioid = CDF_NULLING_TRIPLE;  // all three directions editable
        WIN_InstallDialogs(true);
        Open();
    }
    void TearDown() override
    {
        dialog_.reset();
        InstanceInfo.InstanceNr = 0;
        ColorDFConfig = savedRdf_;
        WIN_InstallDialogs(false);
    }

    void Open()
    {
        dialog_ = std::make_unique<TConfigDlg>();
        dialog_->show();
        QApplication::processEvents();
    }

    template <typename T = QWidget>
    T* Find(const char* name)
    {
        T* w = dialog_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The user's actions.
    void Type(const char* name, const char* text)
    {
        auto* edit = Find<QLineEdit>(name);
        edit->setFocus();
        edit->selectAll();
        SendKey(edit, Qt::Key_Delete);
        for (const QChar ch : QString::fromUtf8(text)) SendKey(edit, 0, QString(ch));
    }
    void Click(const char* name) { Find<QAbstractButton>(name)->click(); }
    void Pick(const char* name, int index)
    {
        auto* combo = Find<QComboBox>(name);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    void PickText(const char* name, const char* text)
    {
        auto* combo = Find<QComboBox>(name);
        combo->setEditText(QString::fromUtf8(text));
    }
    void Apply() { Click("Btn_Apply"); }
    void ClickTab(const char* caption) { config_dialog_test::ClickTab(dialog_.get(), caption); }
    // A click on the middle of a link label's caption (the caption starts at the label's left).
    void ClickLink(const char* name)
    {
        auto* label = Find<QLabel>(name);
        const int width = label->fontMetrics().horizontalAdvance(label->property("caption").toString());
        const QRect inside = label->contentsRect();
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(inside.left() + label->margin() + width / 2, inside.center().y()));
        QApplication::processEvents();
    }

    // Saves the user settings to SETTINGS.INI in a temporary folder; its path.
    std::string SaveSettings()
    {
        const std::string path = folder_.path() + "/SETTINGS.INI";
        EXPECT_EQ(CFG_SaveConfig(path.c_str(), CFG_USER_SECTIONS | CFG_WINDOW_LAYOUT), 1);  // as the program saves it
        return path;
    }

    // The same for the machine settings in MCONFIG.INI.
    std::string SaveMachine()
    {
        const std::string path = folder_.path() + "/MCONFIG.INI";
        EXPECT_EQ(CFG_SaveConfig(path.c_str(), CFG_MACHINE_SECTIONS), 1);
        return path;
    }

    std::unique_ptr<TConfigDlg> dialog_;
    TempDir folder_;
    T_ColorDFConfig savedRdf_{};
};

// Python's configparser reads the keys; "section/key" -> value ("<missing>" when absent).
inline std::map<std::string, std::string> ReadWithConfigParser(const std::string& path, const std::vector<std::string>& keys)
{
    std::string script =
        "import configparser,sys\n"
        "p=configparser.ConfigParser(interpolation=None,strict=False)\n"
        "p.optionxform=str\n"
        "p.read(sys.argv[1],encoding='latin-1')\n"
        "for k in sys.argv[2:]:\n"
        "  s,o=k.split('/',1)\n"
        "  print(k+'='+(p.get(s,o) if p.has_option(s,o) else '<missing>'))\n";
    const std::string scriptPath = path + ".py";
    std::ofstream(scriptPath) << script;
    std::string command = "python3 '" + scriptPath + "' '" + path + "'";
    for (const std::string& k : keys) command += " '" + k + "'";
    std::map<std::string, std::string> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return values;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t eq = text.find('=');
        if (eq != std::string::npos) values[text.substr(0, eq)] = text.substr(eq + 1);
    }
    pclose(pipe);
    return values;
}

}  // namespace config_dialog_test
