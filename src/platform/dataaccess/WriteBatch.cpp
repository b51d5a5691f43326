/*
 * Runs row writes on a shared connection inside one transaction; a single open flag tells commit,
 * rollback and the destructor whether there is still something to end.
 */
#include "platform/dataaccess/WriteBatch.h"

#include "platform/dataaccess/AdoErrors.h"
#include "platform/dataaccess/Connection.h"
#include "platform/error/Error.h"

#include <QSqlError>
#include <QSqlQuery>

namespace nuvro::data {

WriteBatch::WriteBatch(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {
    m_connection->holdCheckpoints(true);
    m_connection->preferFastCompression(); // outside the transaction: a refusal leaves it whole
    m_open = m_connection->db().transaction();
}

WriteBatch::~WriteBatch() {
    // The result is dropped here, so only an explicit commit() reports a refusal.
    commitOpen();
    m_connection->holdCheckpoints(false);
}

bool WriteBatch::commitOpen() {
    if (!m_open) {
        return true;
    }
    // Cleared before the attempt, so after a refused commit neither rollback() nor the destructor
    // acts on the transaction again.
    m_open = false;
    return m_connection->db().commit();
}

void WriteBatch::rollback() {
    if (m_open) {
        m_open = false;
        m_connection->db().rollback();
    }
}

void WriteBatch::commit() {
    if (!commitOpen()) {
        throw Error(errnum::DatabaseError, kJumperSource, m_connection->db().lastError().text());
    }
}

} // namespace nuvro::data
