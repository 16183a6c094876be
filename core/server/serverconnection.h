#pragma once

#include "core/stores/store.h"

#include <QByteArrayView>
#include <QList>

#include <functional>

struct pg_result;

namespace core {

// The rows of a statement run on a server through libpq itself (readOnServer): each
// value as the server's text, with its column's type. Qt's driver makes a QVariant of
// every value, which cost the whole school's roster more than the server's answer.
class ServerRows
{
public:
    ServerRows() = default;
    ~ServerRows();
    ServerRows(const ServerRows &) = delete;
    ServerRows &operator=(const ServerRows &) = delete;

    int rowCount() const;
    // The column of that name, whatever the case of its letters, or -1.
    int column(const char *name) const;
    // The server's number for the column's type (its oid).
    unsigned columnType(int column) const;
    bool isNull(int row, int column) const;
    // The value as the server writes it (UTF-8); empty for Null.
    QByteArrayView text(int row, int column) const;

    // Takes over a result of libpq's (nullptr for none), clearing the one held before.
    void reset(pg_result *result);

private:
    pg_result *m_result = nullptr;
};

// Runs one statement that reads rows on the store's server, with text values for $1,
// $2..., through libpq itself. Unavailable for a store in a file, or while the
// connection is in the middle of another statement: the caller reads through Qt then.
enum class ServerRead { Done, Failed, Unavailable };
ServerRead readOnServer(Store &store, const char *sql, const QList<QByteArray> &values,
                        ServerRows *rows, QString *error);

// True while a transaction of the store's server connection is open; false for a file.
bool inServerTransaction(Store &store);

// For tests: called with the transaction's number and the connection's socket once a
// server's COMMIT has been sent and before its answer is read, so a test can stop the
// server at that very point. Empty for none.
using CommitSentHook = std::function<void(const QString &xid, int socket)>;
void setCommitSentHook(const CommitSentHook &hook);

} // namespace core
