#pragma once

#include <QString>
#include <memory>

namespace nuvro {

namespace data {
class NuvroJumper;
}

// The program-wide values of one run, set on the window thread. The mail work reads gUserName and
// gDirShared on a thread of its own; nothing sets them while it runs.
struct Globals {
    std::shared_ptr<void> gFunc; // start-up's ClsFunc; typed where it is created
    QString gDirAppPath;         // the office application's folder: where the killer is started from
    std::unique_ptr<data::NuvroJumper> gJumper;
    bool gRTL = false;
    QString gUserName;
    QString gDirShared;

    // Out of line, where the data-access component is known: this header only names it.
    Globals();
    ~Globals();
    Globals(Globals&&) noexcept;
    Globals& operator=(Globals&&) noexcept; // globals() = {} starts a run afresh
};

Globals& globals();

} // namespace nuvro
