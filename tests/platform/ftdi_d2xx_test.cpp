// The FTDI layer over libftdi1 on a machine without the receiver: opening by either
// description fails with a driver status, and a device that is not open refuses every call.
#include "platform/ftdi_d2xx.h"

#include <gtest/gtest.h>

namespace ftdi_d2xx_test {

namespace {

TEST(FtdiD2xx, OpeningWithoutTheReceiverFails)
{
    auto dev = FTDI_CreateDevice();
    ASSERT_NE(dev, nullptr);
    EXPECT_NE(dev->OpenByDescription("SDR-14"), FT_OK);
    EXPECT_NE(dev->OpenByDescription("SDR-IQ"), FT_OK);
}

TEST(FtdiD2xx, ClosedDeviceRefusesEveryCall)
{
    auto dev = FTDI_CreateDevice();
    uint8_t bytes[8] = {};
    uint32_t n = 99;
    EXPECT_EQ(dev->Write(bytes, sizeof bytes, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(n, 0u);
    n = 99;
    EXPECT_EQ(dev->Read(bytes, sizeof bytes, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(dev->GetQueueStatus(&n), FT_INVALID_HANDLE);
    EXPECT_EQ(dev->Purge(FT_PURGE_RX | FT_PURGE_TX), FT_INVALID_HANDLE);
    EXPECT_EQ(dev->SetLatencyTimer(100), FT_IO_ERROR);
    EXPECT_EQ(dev->Close(), FT_INVALID_HANDLE);
}

}  // namespace

}  // namespace ftdi_d2xx_test
