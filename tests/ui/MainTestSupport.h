// A small device database in the temporary program folder for the main
// window and selection dialog tests.
#pragma once

#include "support/TempDir.h"

#include "app/Settings.h"
#include "model/KtDeviceFactory.h"

#include <gtest/gtest.h>

#include <filesystem>

// TT1: group G0 with a hidden parameter and two parameters on one register,
// G1 whose parameters are all hidden, G2 a hidden group. TT2 in a second
// section.
class TTestDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FactoryMode = false;
        Language = "en";
        const TTempDir& dir = FFolder.Dir();
        std::filesystem::create_directories(dir.File("data"));
        std::filesystem::create_directories(dir.File("images"));
        dir.Write("data/devices.list", "SECTION=Inverters\nDEVICE=TT1\nSECTION=Starters\nDEVICE=TT2\n");
        dir.Write("data/TT1.param",
            "DEVICE=Test type one\n"
            "GROUP=G0\nTITLE=Status\n"
            "PARAM=P_A\nTITLE=Alpha\nADDR=0x10\n"
            "PARAM=P_B\nTITLE=Beta\nADDR=17\n"
            "PARAM=P_C\nTITLE=Gamma\nADDR=17\n"
            "PARAM=P_H\nTITLE=Hidden one\nADDR=20\nHIDDEN\n"
            "GROUP=G1\nTITLE=Service\n"
            "PARAM=Q_A\nTITLE=Quiet\nADDR=30\nHIDDEN\n"
            "GROUP=G2\nHIDDEN\nTITLE=Factory\n"
            "PARAM=R_A\nTITLE=Raw\nADDR=40\n");
        dir.Write(
            "data/TT2.param", "DEVICE=Test type two\nGROUP=S0\nTITLE=Main\nPARAM=S_A\nTITLE=Start\nADDR=5\n");
        LoadDevicesDatabase();
        // The line settings of earlier tests do not carry over.
        LoadConfig();
        Language = "en";
    }
    void TearDown() override
    {
        DeviceSections().Clear();
        FactoryMode = false;
        Language = "en";
    }

    TAppFolderScope FFolder;
};
