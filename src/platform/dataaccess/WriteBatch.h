#pragma once

#include <memory>

namespace nuvro::data {

class Connection;

// Rows written as one batch: one transaction, durable at once on commit, so that a batch costs
// one sync instead of one per row. On the embedded database the journal is not copied back into
// the database file during the batch or at its commit: that copy starts on a thread of its own
// when the batch is destroyed, so that the caller's next steps run beside it (the connection
// waits for it before it closes). A caller that has more to make durable first (files) keeps the
// batch until then, so the two do not compete for the disk.
class WriteBatch {
public:
    explicit WriteBatch(std::shared_ptr<Connection> connection);
    // An uncommitted batch is committed: what was stored before an error stays stored, as rows
    // saved one by one would.
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // Makes the batch durable. Throws nuvro::Error when the database refuses.
    void commit();
    // Undoes every write of the batch (when it is not committed yet). Never throws.
    void rollback();

private:
    bool commitOpen();

    std::shared_ptr<Connection> m_connection;
    bool m_open = false;
};

} // namespace nuvro::data
