// The colour direction finder's section [ColorDF] of the user file. The single-precision
// fields are written as doubles and stored back as floats.
#include "config/color_df_settings.h"

#include <string>

#include "config/config_store.h"
#include "config/section_io.h"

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

using cfg_io::ReadInt;
using cfg_io::ReadText;

constexpr const char* kSection = "ColorDF";

void ReadFloat(const CIniFile& ini, const char* key, float* field)
{
    *field = static_cast<float>(CFG_ReadDouble(ini, kSection, key, *field));
}

std::string NullDirectionKey(int n)
{
    return CFG_ChannelKeyName("NullDirection", n);  // "NullDirection", "NullDirection2", ..
}

}  // namespace

void CFG_LoadColorDFSection(const CIniFile& ini)
{
    T_ColorDFConfig& c = ColorDFConfig;
    const char* s = kSection;
    ReadInt(ini, s, "AntennaSetup", &c.AntennaSetup);
    ReadInt(ini, s, "IntensityScaling", &c.IntensityScaling);
    ReadInt(ini, s, "IntensitySource", &c.IntensitySource);
    ReadInt(ini, s, "ColourSchemeNr", &c.ColourSchemeNr);
    ReadInt(ini, s, "RotationalDir", &c.RotationalDir);
    ReadInt(ini, s, "AngleOffset", &c.AngleOffset);
    c.ExtraColourSat = static_cast<float>(CFG_ReadDouble(ini, s, "ExtraColourSat", 0.0));
    ReadText(ini, s, "CalibFile", c.CalibFile, sizeof c.CalibFile);
    ReadInt(ini, s, "UseCalib", &c.UseCalib);
    ReadInt(ini, s, "NullingCardioid", &c.NullingCardioid);
    for (int n = 0; n < CDF_NUM_NULLS; ++n) {
        ReadFloat(ini, NullDirectionKey(n).c_str(), &c.NullDirection[n]);
    }
    ReadFloat(ini, "Null_H_E_Weight", &c.Null_H_E_Weight);
    ReadFloat(ini, "NullPowerCorr", &c.NullPowerCorr);
}

void CFG_SaveColorDFSection(CIniFile& ini)
{
    const T_ColorDFConfig& c = ColorDFConfig;
    const char* s = kSection;
    CFG_WriteInteger(ini, s, "AntennaSetup", c.AntennaSetup);
    CFG_WriteInteger(ini, s, "IntensityScaling", c.IntensityScaling);
    CFG_WriteInteger(ini, s, "IntensitySource", c.IntensitySource);
    CFG_WriteInteger(ini, s, "ColourSchemeNr", c.ColourSchemeNr);
    CFG_WriteInteger(ini, s, "RotationalDir", c.RotationalDir);
    CFG_WriteInteger(ini, s, "AngleOffset", c.AngleOffset);
    CFG_WriteDouble(ini, s, "ExtraColourSat", c.ExtraColourSat);
    CFG_WriteString(ini, s, "CalibFile", c.CalibFile);
    CFG_WriteInteger(ini, s, "UseCalib", c.UseCalib);
    CFG_WriteInteger(ini, s, "NullingCardioid", c.NullingCardioid);
    for (int n = 0; n < CDF_NUM_NULLS; ++n) {
        CFG_WriteDouble(ini, s, NullDirectionKey(n).c_str(), c.NullDirection[n]);
    }
    CFG_WriteDouble(ini, s, "Null_H_E_Weight", c.Null_H_E_Weight);
    CFG_WriteDouble(ini, s, "NullPowerCorr", c.NullPowerCorr);
}
