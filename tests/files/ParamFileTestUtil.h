// A small device type for the parameter file tests: a scaled parameter with
// units, a plain one, a list, and a title with characters HTML escapes.
#pragma once

#include "model/ModelTestUtil.h"

#include "files/ParamList.h"

#include <string>

inline const char* ParamFileTestDescription()
{
    return "DEVICE=PF drive\n"
           "GROUP=G0\nTITLE=Main\n"
           "PARAM=P0.01\nTITLE=Speed <ref>\nADDR=4096\nMODE=FLOAT\nDECIMAL=2\nA=0.01\nUNITS=Hz\nDEFAULT=0\n"
           "PARAM=P0.02\nTITLE=Acc time\nADDR=100\nDEFAULT=10\nUNITS=s & more\n"
           "PARAM=P0.03\nTITLE=Mode\nADDR=101\nMODE=SLIST\nLIST=Mode\nSUBITEM=0:Off\nSUBITEM=1:On\nDEFAULT="
           "1\n";
}

inline std::unique_ptr<TKtDevice> ParamFileTestDevice()
{
    auto d = ParseDescription(ParamFileTestDescription());
    d->Name = "PFDRIVE";
    return d;
}

// The entries as "E,A,V,C" lines joined with '|'.
inline std::string EntriesText(const TParamFile& f)
{
    std::string r;
    for (int i = 0; i < f.Entries.Count(); ++i)
        r += (i ? "|" : "") + f.EntryToText(i);
    return r;
}
