// Where the circuit window's wires run. The channels' centre lines are y 78 (left, upper row)
// and y 174 (right, lower row); the blocks' places are fixed by the window.
#include "engine/ui/circuit_wires.h"

#include <QRegion>

#include <vector>

namespace {

struct T_Segment {
    int X, Y, W, H;
};

struct T_WirePlace {
    const char* Name;
    int Switchable;  // its T_DiagramWire, -1 for a fixed wire
    const char* Hint;
    std::vector<T_Segment> Segments;
};

const T_WirePlace kWires[] = {
    // Input to the preprocessor, through it or around it, into the input adders.
    {"Shp_InputL", -1, "", {{30, 78, 2, 18}, {30, 78, 46, 2}}},
    {"Shp_SecondInput", WIRE_SECOND_INPUT, "", {{30, 157, 2, 19}, {30, 174, 46, 2}}},
    {"Shp_PreProcInL", WIRE_PREPROC_IN_L, "", {{74, 78, 2, 18}}},
    {"Shp_PreProcOutL", WIRE_PREPROC_OUT_L, "", {{120, 90, 2, 6}}},
    {"Shp_PreProcBypassL", WIRE_PREPROC_BYPASS_L, "", {{76, 78, 36, 2}}},
    {"Shp_PreProcInR", WIRE_PREPROC_IN_R, "", {{74, 157, 2, 19}}},
    {"Shp_PreProcOutR", WIRE_PREPROC_OUT_R, "", {{120, 157, 2, 7}}},
    {"Shp_PreProcBypassR", WIRE_PREPROC_BYPASS_R, "", {{76, 174, 36, 2}}},
    // Both channels from the input adders to the output adders.
    {"Shp_ChainL", -1, "",
     {{134, 78, 22, 2}, {177, 78, 15, 2}, {225, 78, 15, 2}, {305, 78, 27, 2}, {353, 78, 7, 2}, {382, 78, 2, 2}}},
    {"Shp_ChainR", -1, "",
     {{134, 174, 22, 2}, {177, 174, 15, 2}, {225, 174, 15, 2}, {305, 174, 27, 2}, {353, 174, 7, 2}, {382, 174, 2, 2}}},
    // L5 and R5 to both output switches, the switches to the outputs, chain mode L5 -> R1.
    {"Shp_L5", -1, "", {{406, 78, 4, 2}, {408, 78, 2, 60}, {408, 103, 8, 2}, {408, 135, 8, 2}}},
    {"Shp_R5", -1, "", {{406, 174, 8, 2}, {412, 117, 2, 59}, {412, 117, 4, 2}, {412, 149, 4, 2}}},
    {"Shp_Outputs", -1, "", {{438, 110, 22, 2}, {438, 142, 22, 2}}},
    {"Shp_ChainL5R1", WIRE_CHAIN_L5_R1, "", {{410, 78, 26, 2}}},
    // The cross amplifiers: L4 to the right output adder, R4 to the left one.
    {"Shp_LeftToRight", -1, "", {{354, 80, 2, 64}, {354, 142, 6, 2}, {382, 142, 14, 2}, {394, 142, 2, 22}}},
    {"Shp_RightToLeft", -1, "", {{358, 114, 2, 62}, {382, 114, 14, 2}, {394, 93, 2, 23}}},
    // The generator to its switches, the switches to the input adders and to the output adders.
    {"Shp_GeneratorFeed", -1, "",
     {{125, 20, 28, 2}, {151, 20, 2, 12}, {137, 20, 2, 164}, {137, 182, 12, 2}, {147, 182, 2, 6}}},
    {"Shp_GeneratorToInputL", -1, "", {{123, 49, 17, 2}, {123, 49, 2, 19}}},
    {"Shp_GeneratorToInputR", -1, "", {{123, 205, 13, 2}, {123, 186, 2, 21}}},
    {"Shp_GeneratorToOutput", -1, "", {{162, 49, 198, 2}, {382, 49, 14, 2}, {394, 49, 2, 19}}},
    {"Shape16", -1, "", {{158, 205, 194, 2}, {374, 205, 22, 2}, {394, 189, 2, 18}}},
    // The local oscillators to the mixers.
    {"Shp_LO1ToMixer1", -1, "", {{196, 95, 2, 9}}},
    {"Shp_LO1ToMixer2I", WIRE_LO1_TO_MIXER2_I, "", {{190, 149, 2, 4}, {190, 151, 19, 2}}},
    {"Shp_LO1ToMixer2Q", WIRE_LO1_TO_MIXER2_Q, "LO 1 shifted by 90\u00b0 (I/Q)", {{170, 149, 2, 8}, {170, 155, 39, 2}}},
    {"Shp_LO2ToMixer2", WIRE_LO2_TO_MIXER2, "", {{222, 149, 2, 4}, {207, 151, 17, 2}}},
    {"Shp_LOToMixer2", WIRE_LO_TO_MIXER2, "", {{207, 151, 2, 7}}},
    // The filters' bypasses (across the panels) and the first filter's I/Q wires.
    {"Shp_Filt1Bypass", WIRE_FILTER_BYPASS_L, "", {{234, 78, 77, 2}}},
    {"Shp_Filt2Bypass", WIRE_FILTER_BYPASS_R, "", {{234, 174, 77, 2}}},
    {"Shp_Filt1Qin", WIRE_FILTER_QIN, "quadrature filter input", {{234, 152, 2, 22}, {234, 152, 51, 2}, {283, 101, 2, 53}}},
    {"Shp_FiltQout", WIRE_FILTER_QOUT, "quadrature filter output", {{305, 94, 15, 2}, {318, 94, 2, 80}}},
    // The output black boxes' Q inputs from the other channel.
    {"Shp_LeftBlackBox2Qin", WIRE_BB2_QIN_L, "", {{337, 89, 2, 31}, {326, 118, 13, 2}, {326, 118, 2, 56}}},
    {"Shp_RightBlackBox2Qin", WIRE_BB2_QIN_R, "", {{322, 80, 2, 62}, {322, 140, 27, 2}, {347, 140, 2, 24}}},
    // The digimode modulator and the recorder; the instruments below hang on their selectors.
    {"Shp_Modulator", -1, "", {{253, 22, 7, 2}, {282, 22, 30, 2}}},
    {"Shp_Recorder", -1, "", {{421, 22, 7, 2}}},
    {"Shp_Monitors", -1, "", {{26, 253, 2, 27}, {78, 253, 2, 27}, {130, 253, 2, 27}}},
    {"Shp_Analyser1", -1, "", {{170, 269, 2, 11}, {215, 269, 2, 11}, {193, 230, 2, 50}, {190, 230, 6, 2}}},
    {"Shp_Analyser2Counter", -1, "", {{262, 241, 2, 39}, {318, 241, 2, 39}}},
    {"Shp_ScopeTriggerVox", -1, "", {{437, 206, 11, 2}, {437, 230, 11, 2}, {437, 254, 11, 2}, {469, 182, 11, 2}}},
};

QFrame* MakeWire(QWidget* form, const T_WirePlace& place)
{
    QRegion region;
    for (const T_Segment& s : place.Segments) region += QRect(s.X, s.Y, s.W, s.H);
    const QRect bounds = region.boundingRect();
    auto* wire = new QFrame(form);
    wire->setObjectName(place.Switchable >= 0 ? CIRCUIT_DiagramWireName(place.Switchable) : place.Name);
    wire->setAutoFillBackground(true);
    QPalette palette = wire->palette();
    palette.setColor(QPalette::Window, Qt::black);
    wire->setPalette(palette);
    wire->setGeometry(bounds);
    wire->setMask(region.translated(-bounds.topLeft()));
    if (place.Hint[0] != '\0') wire->setToolTip(QString::fromUtf8(place.Hint));
    return wire;
}

}  // namespace

void CIRCUITUI_BuildWires(QWidget* form, QObject* filter, QFrame* switchable[DIAG_NUM_WIRES])
{
    for (const T_WirePlace& place : kWires) {
        QFrame* wire = MakeWire(form, place);
        wire->installEventFilter(filter);
        if (place.Switchable >= 0) switchable[place.Switchable] = wire;
    }
}
