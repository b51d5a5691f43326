#pragma once

#include "platform/dataaccess/NuvroJumper.h"

#include <QString>
#include <memory>

namespace nuvro {

// The program-wide values of one run, set and read on the window thread only.
struct Globals {
    std::shared_ptr<void> gFunc; // start-up's ClsFunc; typed where it is created
    QString gDirAppPath;         // the office application's folder: where the killer is started from
    std::unique_ptr<data::NuvroJumper> gJumper;
    bool gRTL = false;
    QString gUserName;
    QString gDirShared;
};

Globals& globals();

} // namespace nuvro
