#include "killer/KillerStart.h"

#include "killer/KillerNames.h"
#include "killer/ProcessWalk.h"

namespace nuvro::killer {

void KillNamesOnCommandLine(std::string_view commandLine) noexcept {
    try {
        const auto names = NamesOnCommandLine(commandLine);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) {
                ProcessPendingMessages();
            }
            KillProcessByName(names[i]);
        }
    } catch (...) {
        // The killer reports nothing to anybody; a failure only ends its work.
    }
}

} // namespace nuvro::killer
