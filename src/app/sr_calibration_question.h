// The guided switch-on of the sample-rate calibration: a question, then the calibrator window
// as a modal set-up step with the settings a first calibration needs. Main thread only.
#pragma once

struct T_MainWindow;

// 1 when the user turned the calibration on and closed the calibrator window with Ok (its
// re-initialisation is then requested), else 0; any answer but Yes turns the calibration off.
int AskSrCalibration(T_MainWindow& form);
