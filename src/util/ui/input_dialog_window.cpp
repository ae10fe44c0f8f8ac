// The one-line input dialog as a QInputDialog.
#include "util/ui/input_dialog_window.h"

#include <QApplication>
#include <QInputDialog>

#include <cstring>

int WIN_ShowInputDialog(const char* caption, const char* label1, const char* label2, char* text, int size)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("InputDialog"));
    dialog.setWindowTitle(QString::fromUtf8(caption != nullptr ? caption : ""));
    QString label = QString::fromUtf8(label1 != nullptr ? label1 : "");
    if (label2 != nullptr && label2[0] != '\0') label += QLatin1Char('\n') + QString::fromUtf8(label2);
    dialog.setLabelText(label);
    dialog.setTextValue(QString::fromUtf8(text));
    if (dialog.exec() != QDialog::Accepted) return 0;
    // At most 80 characters come back, as the dialog always handed back.
    QByteArray bytes = dialog.textValue().left(80).toUtf8();
    if (bytes.size() > size - 1) bytes.truncate(size - 1);
    std::memcpy(text, bytes.constData(), static_cast<size_t>(bytes.size()));
    text[bytes.size()] = '\0';
    return 1;
}
