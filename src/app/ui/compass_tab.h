// The "RDF" page of the control panel: the direction finder's compass image Img_CDF_Compass.
#pragma once

class QWidget;
struct T_MainWindow;

// Fills the page with the compass image and connects its size and mouse to the window's core.
void COMPASSTAB_Build(QWidget* owner, QWidget* page, T_MainWindow& core);
