// Reading a file through a Winamp-style input plug-in.
#include "media/winamp_file_source.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "devices/winamp_host.h"

int WPH_TotalFrames(int lengthMs, double sampleRate)
{
    if (lengthMs <= 0) return 0;
    const double frames = static_cast<double>(lengthMs) * 0.001 * sampleRate;
    // Files of more than about 13.5 hours at 44.1 kHz would overflow: unknown then.
    if (!(frames < static_cast<double>(INT_MAX))) return 0;
    return static_cast<int>(frames);
}

C_WPH_IO_Plugin::~C_WPH_IO_Plugin()
{
    CloseFile();
}

bool C_WPH_IO_Plugin::InOpen(const char* fileName)
{
    m_errorText.clear();
    m_fileName = std::string(fileName != nullptr ? fileName : "").substr(0, 255);
    if (!WPH_IsTableSetUp()) return false;
    const size_t dot = m_fileName.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : m_fileName.substr(dot + 1);
    T_WPH_Plugin* plugin = WPH_FindPluginByExtension(extension.c_str());
    if (plugin == nullptr) plugin = WPH_FindPluginByExtension("mp3");
    if (plugin == nullptr) return false;
    if (plugin->DllHandle == nullptr && WPH_LoadInputPlugin(plugin->DllName, &plugin) != 0) {
        WPH_UnloadPlugin(plugin);
    }
    if (plugin == nullptr || plugin->DllHandle == nullptr || plugin->Module == nullptr) return false;
    m_plugin = plugin;
    In_Module* m = plugin->Module;
    if (m->IsOurFile != nullptr) m->IsOurFile(m_fileName.c_str());
    // The stopped play's decoded bytes may still fill the ring: this play starts empty.
    WPH_ResetRing();
    WPH_Output.Opened.store(0);
    AttachToRing(true);
    const int played = m->Play != nullptr ? m->Play(m_fileName.c_str()) : -1;
    WPH_WaitForOutputOpen(2000);  // a plug-in that never opens the output leaves the last format
    if (WPH_Output.SampleRate.load() > 0.0) m_sampleRate = WPH_Output.SampleRate.load();
    if (WPH_Output.Channels.load() > 0) m_channels = WPH_Output.Channels.load();
    if (WPH_Output.BitsPerSample.load() > 0) m_bitsPerSample = WPH_Output.BitsPerSample.load();
    if (played != 0) {
        char text[81];
        std::snprintf(text, sizeof text, "WPH: Play() failed with result %d ?!", played);
        m_errorText = text;
        AttachToRing(false);
        return false;
    }
    m_openForReading = true;
    m_framesRead = 0;
    m_totalFrames = WPH_TotalFrames(m->GetLength != nullptr ? m->GetLength() : 0, m_sampleRate);
    return true;
}

int C_WPH_IO_Plugin::ReadRawBytes(uint8_t* buffer, int byteCount)
{
    if (!m_openForReading || m_plugin == nullptr || m_plugin->DllHandle == nullptr) return -1;
    In_Module* m = m_plugin->Module;
    if (m != nullptr && m->IsPaused != nullptr && m->UnPause != nullptr && m->IsPaused() != 0) m->UnPause();
    if (!WPH_TakeFromRing(buffer, byteCount)) return -1;
    const int bits = m_channels * m_bitsPerSample;
    const int frameBytes = bits < 8 ? 1 : bits / 8;
    const int frames = byteCount / frameBytes;
    m_framesRead += frames;
    return frames;
}

int64_t C_WPH_IO_Plugin::GetParameterByID(int id) const
{
    switch (id) {
    case 1: return 5;
    case 2:
    case 10:
    case 20:
    case 21: return 0;
    case 3: return m_channels;
    case 4: return m_framesRead;
    case 5: return m_totalFrames;
    case 6: return 2;
    default: return -1;
    }
}

double C_WPH_IO_Plugin::GetParameterDouble(int /*id*/) const
{
    return -1e20;
}

int C_WPH_IO_Plugin::SetParameterByID(int id, int64_t /*value*/)
{
    return id == 3 ? 1 : 0;
}

int C_WPH_IO_Plugin::OutOpen()
{
    CloseFile();
    return 0;
}

void C_WPH_IO_Plugin::GetDataType(int* bytesPerSample, int* flags) const
{
    if (bytesPerSample != nullptr) *bytesPerSample = (m_bitsPerSample + 7) / 8;
    if (flags != nullptr) *flags = 0;
}

double C_WPH_IO_Plugin::GetCurrentPositionInSeconds() const
{
    return m_sampleRate > 0.0 ? static_cast<double>(m_framesRead) / m_sampleRate
                              : static_cast<double>(m_framesRead);
}

void C_WPH_IO_Plugin::GetFileName(char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", m_fileName.c_str());
}

bool C_WPH_IO_Plugin::CloseFile()
{
    const bool wasOpen = m_openForReading || m_openForWriting;
    // Let go of the ring first: a plug-in held for room there stops at once.
    AttachToRing(false);
    if (m_openForReading && m_plugin != nullptr) {
        if (m_plugin->DllHandle != nullptr && m_plugin->Module != nullptr && m_plugin->Module->Stop != nullptr) {
            m_plugin->Module->Stop();
        }
        m_openForReading = false;
    }
    m_openForWriting = false;
    return wasOpen;
}

void C_WPH_IO_Plugin::AttachToRing(bool attach)
{
    if (attach == m_attachedToRing) return;
    if (attach) {
        WPH_AttachRingReader();
    } else {
        WPH_DetachRingReader();
    }
    m_attachedToRing = attach;
}
