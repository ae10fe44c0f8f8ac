// The colour direction finder's section [ColorDF] of the user file.
#include "config/color_df_settings.h"

#include "config/setting_limits.h"
#include "config/settings_rows.h"

// The values the direction finder's start-up gives the record, so that it is usable before.
T_ColorDFConfig ColorDFConfig{
    .AntennaSetup = CDF_ANTENNA_LOOPS_AND_E_FIELD,
    .IntensityScaling = CDF_SCALING_LOGARITHMIC,
    .IntensitySource = CDF_SOURCE_BOTH,
    .ColourSchemeNr = CDF_COLOURS_HUE_WHEEL,
    .RotationalDir = CDF_ROTATION_CLOCKWISE,
    .AngleOffset = 0,
    .ExtraColourSat = 0.0f,
    .UseCalib = 0,
    .CalibFile = "",
    .ScaleFactor = 1.0f,
    .NullingCardioid = CDF_NULLING_OFF,
    .NullDirection = {0.0f, 0.0f, 0.0f},
    .Null_H_E_Weight = 1.0f,
    .NullPowerCorr = 0.5f,
};

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr T_ColorDFConfig& c = ColorDFConfig;

// The single-precision fields are written as doubles and stored back as floats.
constexpr auto kRows = Join(
    Rows(Int("AntennaSetup", c.AntennaSetup).Limits(kAnyInteger),
         Int("IntensityScaling", c.IntensityScaling).Limits(kAnyInteger),
         Int("IntensitySource", c.IntensitySource).Limits(kAnyInteger),
         Int("ColourSchemeNr", c.ColourSchemeNr).Limits(kAnyInteger),
         Int("RotationalDir", c.RotationalDir).Limits(kAnyInteger),
         Int("AngleOffset", c.AngleOffset).Limits(Between(-36000, 36000)),
         Float("ExtraColourSat", c.ExtraColourSat).Limits(kAnyNumber).ReadDefault(0.0),
         Text("CalibFile", c.CalibFile),
         Int("UseCalib", c.UseCalib).Limits(kAnyInteger),
         Int("NullingCardioid", c.NullingCardioid).Limits(kAnyInteger)),
    Repeat<CDF_NUM_NULLS>(
        [](int n) { return Float(ChannelKey("NullDirection", n), c.NullDirection[n])
                               .Limits(Between(-36000.0, 36000.0)); }),
    Rows(Float("Null_H_E_Weight", c.Null_H_E_Weight).Limits(kAnyNumber),
         Float("NullPowerCorr", c.NullPowerCorr).Limits(kAnyNumber)));

constexpr T_CFG_Section kSections[] = {{"ColorDF", -1, kRows}};

}  // namespace

T_CFG_SectionList CFG_ColorDFSections()
{
    return kSections;
}
