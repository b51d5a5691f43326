#pragma once

#include <memory>

namespace nuvro {

namespace data {
class Recordset;
}

// Closes an open recordset and clears the reference; a closed one keeps its reference.
void CloseRecordset(std::unique_ptr<data::Recordset>& rs);

} // namespace nuvro
