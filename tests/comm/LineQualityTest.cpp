/*
 * Checks the line quality text, first from fixed counter sets, then from a live master on a fake
 * drive, whose text goes from closed port to empty to percentages.
 */
#include "comm/LineQuality.h"
#include "comm/KtModbus.h"

#include "FakeDrive.h"

#include <gtest/gtest.h>

namespace
{

TEST(LineQuality, SharesOfTheRequestsWithOneDecimal)
{
    EXPECT_EQ(LineQualityText(TLineCounters { 40, 0, 5, 0, 0 }), "ERR:0.0% TO:12.5% RP:0.0% CRC:0.0% ");
    // The last four counters are each divided by the first: 1/3, 1/3, 2/3 and 3/3.
    EXPECT_EQ(LineQualityText(TLineCounters { 3, 1, 1, 2, 3 }), "ERR:33.3% TO:33.3% RP:66.7% CRC:100.0% ");
    EXPECT_EQ(LineQualityText(TLineCounters {}), ""); // no request yet: the text stays
}

TEST(LineQuality, ClosedPortAndLiveCounters)
{
    TFakeDrive drive(1);
    drive.Line().SetConnectError(2);
    TKtModbus master(drive.Factory());
    master.SetComParam("COM1,115200,N,1");
    EXPECT_EQ(LineQualityText(master), "PORT CLOSED");
    drive.Line().SetConnectError(0);
    master.Open();
    EXPECT_EQ(LineQualityText(master), "");
    drive.Slave().DefineRegister(1, 1);
    uint16_t v = 0;
    master.ReadReg4x(1, 1, v);
    master.ReadReg4x(1, 2, v); // exception 2
    EXPECT_EQ(LineQualityText(master), "ERR:0.0% TO:0.0% RP:50.0% CRC:0.0% ");
}

} // namespace
