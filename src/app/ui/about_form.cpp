// The about box in Qt Widgets.
#include "app/ui/about_form.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/instance_info.h"

namespace {

const char* const kDescription =
    "Telvoro is a real-time audio spectrum analyser and signal-processing workbench for radio "
    "amateurs and experimenters: reception of very-low- and low-frequency signals, weak-signal "
    "and slow telegraphy modes, time signals and GPS-disciplined timing, sample-rate calibration, "
    "direction finding and general audio measurement.\n\n"
    "It takes samples from sound cards (ALSA), JACK servers, serial ports, receivers, audio "
    "files and network streams, runs them through its processing chain and shows them as "
    "spectrum graph and waterfall.\n\n"
    "Built with Qt, FFTW, ALSA, JACK, libogg, libvorbis, libjpeg-turbo and libpng; "
    "thanks to their authors.";

TAbtForm* g_shown = nullptr;

}  // namespace

TAbtForm::TAbtForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("AbtForm");
    setWindowTitle("About...");
    QLabel* name = new QLabel("<b>Telvoro</b> - audio spectrum analyser", this);
    name->setObjectName("Lab_Name");
    Lab_Compiled = new QLabel(this);
    Lab_Compiled->setObjectName("Lab_Compiled");
    Mem_Info = new QPlainTextEdit(kDescription, this);
    Mem_Info->setObjectName("Mem_Info");
    Mem_Info->setReadOnly(true);
    MemoPaths = new QPlainTextEdit(this);
    MemoPaths->setObjectName("MemoPaths");
    MemoPaths->setReadOnly(true);
    MemoPaths->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoPaths->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MemoPaths->setFixedHeight(MemoPaths->fontMetrics().lineSpacing() * 3 + 12);
    Btn_Ok = new QPushButton("Ok", this);
    Btn_Ok->setObjectName("Btn_Ok");
    Btn_Ok->setDefault(true);
    connect(Btn_Ok, &QPushButton::clicked, this, &QDialog::accept);

    QVBoxLayout* column = new QVBoxLayout(this);
    column->addWidget(name);
    QHBoxLayout* compiled = new QHBoxLayout;
    compiled->addWidget(new QLabel("Compiled:", this));
    compiled->addWidget(Lab_Compiled, 1);
    column->addLayout(compiled);
    column->addWidget(Mem_Info, 1);
    column->addWidget(MemoPaths);
    QHBoxLayout* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_Ok);
    buttons->addStretch(1);
    column->addLayout(buttons);
    resize(480, 360);
}

void TAbtForm::FormActivate()
{
    // The compiler's date text: three-letter English month, day, year.
    Lab_Compiled->setText(__DATE__);
    MemoPaths->setPlainText(QString("Exec: %1\nData: %2")
                                .arg(QCoreApplication::applicationFilePath(),
                                     QString::fromStdString(APP_DataFilesDirectory())));
}

void TAbtForm::showEvent(QShowEvent* event)
{
    FormActivate();
    QDialog::showEvent(event);
}

void ABOUT_ShowModal(QWidget* owner)
{
    if (g_shown != nullptr) return;
    TAbtForm form(owner);
    g_shown = &form;
    form.exec();
    g_shown = nullptr;
}
