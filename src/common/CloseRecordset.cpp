/*
 * Rewinds a recordset that is not at its end, closes it and destroys it through the caller's own
 * pointer.
 */
#include "common/CloseRecordset.h"

#include "platform/dataaccess/Recordset.h"

namespace nuvro {

void CloseRecordset(std::unique_ptr<data::Recordset>& rs) {
    if (!rs || rs->State() == 0) {
        return;
    }
    if (!rs->Eof()) {
        rs->MoveFirst();
    }
    rs->Close();
    rs.reset();
}

} // namespace nuvro
