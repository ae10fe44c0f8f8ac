// The guided switch-on of the sample-rate calibration.
#include "app/sr_calibration_question.h"

#include "app/main_window.h"
#include "app/window_registry.h"
#include "config/user_config.h"
#include "engine/circuit_nodes.h"
#include "references/freq_calibrator.h"

namespace {

constexpr int kAnswerYes = 1;

constexpr const char* kQuestion =
    "Turn on the sample rate 'calibration'\r\nusing a VLF MSK transmitter, GPS, OCXO,\r\nor a similar reference "
    "signal ?\r\n\r\n (select a suitable reference in the following step,\r\n  then click 'OK' to close the SR "
    "calibration dialog)";

// What a first calibration starts from: the first input, a low reference level, the measured
// rate in use, nothing added to or taken from the input.
void PresetFirstCalibration()
{
    UConfig.SrCalEnabled = 1;
    UConfig.SrCalConnectTo = NODE_L1;
    UConfig.SrCalMinRefAmpl = -80;
    UConfig.MeasureOnly = 0;
    UConfig.TestPulseOutput = 0;
    UConfig.SubtractPulseFromInput = 0;
    UConfig.MaxOffset_ppm = 50.0;
}

}  // namespace

int AskSrCalibration(T_MainWindow& form)
{
    if (!form.Hooks.AskYesNoCancel || form.Hooks.AskYesNoCancel("Telvoro", kQuestion) != kAnswerYes) {
        UConfig.SrCalEnabled = 0;
        return 0;
    }
    const T_ChildFormHooks& window = APP_ChildFormHooks(CHILD_SR_CALIBRATOR);
    const bool exists = window.Create && window.Create();
    // Closed first, so that it comes back as the modal step with these settings in its fields.
    if (exists && window.Visible && window.Visible() && window.Close) window.Close();
    PresetFirstCalibration();
    if (!exists || !window.RunModal || !window.RunModal()) return 0;
    SRCalibrator.ReinitRequest.store(1);
    return 1;
}
