// The GPS port list as a combo box.
#include "devices/ui/gps_port_combo.h"

#include <QComboBox>

#include "devices/gps_port.h"

void SERIAL_FillComPortCombo(QComboBox* combo, int portNumber, const char* portText)
{
    int selected = -1;
    const std::vector<std::string> items = SERIAL_GpsPortListItems(portNumber, portText, &selected);
    combo->clear();
    for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
    // Set after the items are in, because the index refers to them; the starting value -1 would
    // leave the box without a selection.
    combo->setCurrentIndex(selected);
}
