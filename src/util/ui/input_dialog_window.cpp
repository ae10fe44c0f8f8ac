// The input box, the colour chooser and the folder browser as Qt dialogs.
#include "util/ui/input_dialog_window.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <cstring>

#include "util/colour_conversion.h"
#include "util/help_launcher.h"
#include "util/input_dialog.h"

namespace {

// Puts up the modal input box, colour chooser and folder browser that other code reaches through
// the pointers in WIN_DialogHooks, which WIN_InstallDialogs fills or clears. Each WIN_Show
// function checks its buffer, builds its dialog on the stack, runs it with exec() and writes the
// caller's value after the user accepted, so a cancelled dialog leaves that value as it was. Text
// passes in and out as UTF-8, through Text() and CopyOut().
constexpr int kWidth = 400;
constexpr int kHeight = 200;
constexpr int kButtonWidth = 64;
constexpr int kControlHeight = 24;

// Only one input box at a time: a timer that fires during the box's own event loop gets Cancel.
bool g_inputRunning = false;

// The void pointer must have been made from a QWidget*, as the cast cannot check it. Null falls
// back to the active window, and the dialog has no parent when there is none.
QWidget* OwnerWidget(void* owner)
{
    return owner != nullptr ? static_cast<QWidget*>(owner) : QApplication::activeWindow();
}

QString Text(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

// Copies the text as UTF-8 into the destination, at most size - 1 bytes, never splitting a
// character, terminated.
void CopyOut(const QString& text, char* destination, int size)
{
    QByteArray bytes = text.toUtf8();
    // size must be at least 1, which both callers check first. Example: "aä" is 3 bytes; with size
    // 3, n starts at 2, byte 2 is the second half of the "ä", so n drops to 1 and just "a" is
    // copied. When everything fits, n equals bytes.size() and the loop does not start.
    qsizetype n = bytes.size() < size - 1 ? bytes.size() : size - 1;
    while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
    std::memcpy(destination, bytes.constData(), static_cast<size_t>(n));
    destination[n] = '\0';
}

class TQzkInputDialog : public QDialog {
public:
    TQzkInputDialog(QWidget* owner, const char* caption, const char* label1, const char* label2,
                    const char* initialText, int flags, int helpContext)
        : QDialog(owner), label1_(Text(label1)), label2_(Text(label2)), helpContext_(helpContext)
    {
        setObjectName(QStringLiteral("QzkDlgWindow"));
        if (helpContext != 0) setProperty("helpContext", helpContext);
        setWindowTitle(Text(caption));
        setFixedSize(kWidth, kHeight);
        const int buttons = helpContext != 0 ? 3 : 2;
        // a is the margin left and right of the button row. With Help it is (400 - 192 - 64) / 2 =
        // 72, giving buttons at x = 72, 168 and 264; without Help it is 104, giving 104 and 232.
        const int a = (kWidth - kButtonWidth * buttons - kButtonWidth) / 2;
        const int y = kHeight - 80;
        auto* ok = AddButton("Ok", "Btn_Ok", a, y);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, [this] { Finish(1); });
        const int cancelX = helpContext != 0 ? (kWidth - kButtonWidth) / 2 : kWidth - kButtonWidth - a;
        connect(AddButton("Cancel", "Btn_Cancel", cancelX, y), &QPushButton::clicked, this, [this] { Finish(2); });
        if (helpContext != 0) {
            connect(AddButton("Help", "Btn_Help", kWidth - kButtonWidth - a, y), &QPushButton::clicked, this,
                    [this] { HELP_ShowTopic(helpContext_); });
        }
        edit_ = new QLineEdit(this);
        edit_->setObjectName(QStringLiteral("Ed_Input"));
        edit_->setGeometry(16, kHeight - 112, kWidth - 40, kControlHeight);
        edit_->setMaxLength(WIN_INPUT_TEXT_MAX);
        if ((flags & WIN_INPUT_DIGITS_ONLY) != 0) {
            edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit_));
        }
        edit_->setText(Text(initialText).left(WIN_INPUT_TEXT_MAX));
        edit_->setFocus();
    }

    int Result() const { return result_; }
    QString EnteredText() const { return edit_->text().left(WIN_INPUT_TEXT_MAX); }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        if (width() <= 50 || height() <= 50) return;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(224, 224, 240));
        painter.setPen(Qt::black);
        const int lineHeight = painter.fontMetrics().height();
        painter.drawText(QRect(16, 8, width() - 32, lineHeight), Qt::AlignLeft | Qt::AlignTop, label1_);
        painter.drawText(QRect(16, 32, width() - 32, lineHeight), Qt::AlignLeft | Qt::AlignTop, label2_);
    }

    // QDialog's own handling of Escape would call reject() and leave result_ at 0, the code for a
    // closed window.
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape is the Cancel button; closing the window by its frame is neither OK nor Cancel.
        if (event->key() == Qt::Key_Escape) {
            Finish(2);
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    QPushButton* AddButton(const char* caption, const char* name, int x, int y)
    {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(x, y, kButtonWidth, kControlHeight);
        // Keeps a button from becoming the default when it gets the focus; the constructor makes
        // Ok the default.
        button->setAutoDefault(false);
        return button;
    }

    // Stores the code before done() ends exec(). Closing by the frame does not come through here,
    // so result_ keeps its initial 0.
    void Finish(int result)
    {
        result_ = result;
        done(result);
    }

    QString label1_;
    QString label2_;
    int helpContext_;
    QLineEdit* edit_ = nullptr;
    int result_ = 0;
};

}  // namespace

int WIN_ShowInputDialog(void* owner, const char* caption, const char* label1, const char* label2,
                        const char* initialText, int flags, char* destination, int size,
                        int helpContext)
{
    // A refused call looks like Cancel to the caller, and the destination is not touched.
    if (g_inputRunning || destination == nullptr || size < 1) return 2;
    g_inputRunning = true;
    int result = 0;
    {
        TQzkInputDialog dialog(OwnerWidget(owner), caption, label1, label2, initialText, flags, helpContext);
        dialog.exec();
        result = dialog.Result();
        if (result == 1) CopyOut(dialog.EnteredText(), destination, size);
    }
    // Cleared after the block above has destroyed the dialog, so no second box can start while the
    // first still exists.
    g_inputRunning = false;
    return result;
}

int WIN_ShowColorDialog(void* owner, const char* caption, uint32_t* colour)
{
    if (colour == nullptr) return 0;
    const QColor given = QColor::fromRgb(UTL_ColorRefToQRgb(*colour));
    // QColorDialog keeps its custom colours for the whole application, so each call resets them:
    // the given colour first, white in the rest.
    for (int i = 0; i < QColorDialog::customCount(); ++i) {
        QColorDialog::setCustomColor(i, i == 0 ? given : QColor(Qt::white));
    }
    QColorDialog dialog(given, OwnerWidget(owner));
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setWindowTitle(Text(caption));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return 0;
    *colour = UTL_QRgbToColorRef(dialog.selectedColor().rgb());
    return 1;
}

int WIN_ShowFolderBrowser(void* owner, const char* title, char* folder, int size)
{
    if (folder == nullptr || size < 1) return 0;
    QFileDialog dialog(OwnerWidget(owner), Text(title));
    dialog.setObjectName(QStringLiteral("FolderBrowser"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Qt paths use forward slashes, so "C:\Data" is opened as "C:/Data". The chosen folder goes
    // back with forward slashes as well.
    const QString given = Text(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!given.isEmpty()) dialog.setDirectory(given);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
    CopyOut(dialog.selectedFiles().constFirst(), folder, size);
    return 1;
}

void WIN_InstallDialogs(bool install)
{
    WIN_DialogHooks.RunInputDialog = install ? WIN_ShowInputDialog : nullptr;
    WIN_DialogHooks.ChooseColor = install ? WIN_ShowColorDialog : nullptr;
    WIN_DialogHooks.BrowseForFolder = install ? WIN_ShowFolderBrowser : nullptr;
}
