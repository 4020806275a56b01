#pragma once

#include <QByteArray>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace ovhl7 {

// Copies an SQLite write-ahead log back into its database file on a thread
// of its own, through a connection of its own, once the log has grown past
// CheckpointPages, instead of in the commit that crossed that size (SQLite's
// automatic checkpoint): the message whose commit it was no longer waits for
// the checkpoint's flushes to disk. What is synced, and when, is unchanged:
// commits append to the log as before, and the checkpoint flushes the log
// before and the database file after copying, as SQLite's own does.
//
// A checkpoint is asked for each time the log has grown by CheckpointPages
// since the last one was asked for, not at every commit past that size: the
// pages a stream of messages keeps changing (indexes, the last page of the
// log table) are then copied and flushed once for many messages. The log
// starts again from its beginning at the first write after a checkpoint
// that copied all of it; should a stream never leave it that moment, the
// commit that finds the log past LogLimitPages copies it itself, so the log
// file cannot grow without end. By then the thread has copied nearly all of
// it, so that commit has little left to do; a small limit keeps the log file
// reused from its beginning instead of lengthened at every commit, and a
// sync that must also record a longer file costs more than one that need not.
// Large enough that fewer than one message in a hundred makes that copy (an
// admission writes a few dozen pages), so it stays out of the 99th percentile.
//
// install() replaces the automatic checkpoint of one connection; the object
// must outlive that connection's handle. The destructor waits for a
// checkpoint that is running.
class WalCheckpointer
{
  public:
    static constexpr int CheckpointPages = 1000; // SQLite's own default
    static constexpr int LogLimitPages = 4 * CheckpointPages;

    explicit WalCheckpointer(QByteArray databaseFile);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    void install(sqlite3* db);

  private:
    static int onCommit(void* self, sqlite3* db, const char* schema, int pages);
    void request();
    void run();
    void checkpoint();

    const QByteArray file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    int requestedAt_ = 0; // the log's size in pages at the last request (commit side only)
    bool stop_ = false;
    std::thread thread_;        // started by the first request
    sqlite3* handle_ = nullptr; // the thread's own connection
};

} // namespace ovhl7
