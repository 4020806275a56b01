#include "db/WalCheckpointer.h"

#include <sqlite3.h>

namespace ovhl7 {

WalCheckpointer::WalCheckpointer(QByteArray databaseFile) : file_(std::move(databaseFile)) {}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void WalCheckpointer::install(sqlite3* db)
{
    sqlite3_wal_hook(db, &WalCheckpointer::onCommit, this);
}

// Called by SQLite after each commit to the log, with the log's size in pages.
int WalCheckpointer::onCommit(void* self, sqlite3* db, const char* schema, int pages)
{
    if (!schema || qstrcmp(schema, "main") != 0)
        return SQLITE_OK;
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    if (pages < checkpointer->requestedAt_)
        checkpointer->requestedAt_ = 0; // the log started again
    if (pages >= LogLimitPages) {
        // Copied here, so that the next write starts the log again.
        sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        checkpointer->requestedAt_ = 0;
    } else if (pages >= checkpointer->requestedAt_ + CheckpointPages) {
        checkpointer->requestedAt_ = pages;
        checkpointer->request();
    }
    return SQLITE_OK;
}

void WalCheckpointer::request()
{
    {
        std::lock_guard lock(mutex_);
        if (stop_)
            return;
        pending_ = true;
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void WalCheckpointer::run()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return pending_ || stop_; });
            if (stop_)
                break;
            pending_ = false;
        }
        checkpoint();
    }
    // The last connection to close copies what is left and removes the log.
    if (handle_)
        sqlite3_close_v2(handle_);
    handle_ = nullptr;
}

void WalCheckpointer::checkpoint()
{
    if (!handle_) {
        if (sqlite3_open_v2(file_.constData(), &handle_, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            sqlite3_close_v2(handle_);
            handle_ = nullptr;
            return;
        }
        // The flushes of a checkpoint as the message connections make them.
        sqlite3_exec(handle_, "pragma synchronous = normal", nullptr, nullptr, nullptr);
    }
    // Passive: copies what no reader still needs and never waits for a lock,
    // so the message connections are not held up; what it cannot copy now
    // is copied by the next one.
    sqlite3_wal_checkpoint_v2(handle_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

} // namespace ovhl7
