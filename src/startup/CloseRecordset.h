#pragma once

#include "platform/dataaccess/Recordset.h"

#include <memory>

namespace nuvro {

// Closes an open recordset and clears the reference; a closed one keeps its reference.
void CloseRecordset(std::unique_ptr<data::Recordset>& rs);

} // namespace nuvro
