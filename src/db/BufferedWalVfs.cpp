/*
 * Registers an SQLite VFS that wraps the default one and changes only write-ahead log files. A log
 * file's writes are gathered in memory while each continues where the last ended. They go to the
 * file as one run when a write does not follow on, when the run would pass MaxHeld, or before a
 * read, truncate, sync, size query, file control, fetch or close. Every other file, and every call
 * that is not file I/O, goes straight to the wrapped VFS kept in pAppData. bufferedWalVfsName
 * registers the VFS once, without making it the default, and returns the name to open databases
 * with.
 */
#include "db/BufferedWalVfs.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <sqlite3.h>
#include <vector>

namespace ovhl7 {

namespace {

// The name under which the VFS is registered and by which callers ask for it.
constexpr char VfsName[] = "ovhl7-buffered-wal";

// Larger transactions (building a database) are written in pieces of this.
constexpr size_t MaxHeld = 1 << 20;

// The platform's file system writes at most this much in one call (it masks
// larger amounts to 17 bits).
constexpr size_t MaxWrite = 0x1ffff;

// A log file: the platform's file object sits right after this one, in the
// room SQLite allocates for both.
struct WalFile
{
    // Must be the first member, so that the sqlite3_file SQLite passes in can be cast to WalFile.
    sqlite3_file base;
    // Points into the same allocation, realOffset bytes after this object.
    sqlite3_file* real;
    // Bytes written but not yet passed on. heldFrom is the file offset of the first held byte.
    std::vector<char> held;
    sqlite3_int64 heldFrom = 0;
};

// Rounds the size of WalFile up to a multiple of the strictest alignment. For example, a size of
// 56 with an alignment of 16 gives 64.
constexpr size_t realOffset()
{
    return (sizeof(WalFile) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
           alignof(std::max_align_t);
}

// Used only on files that vfsOpen wrapped; other files carry the platform's methods and never
// reach these functions.
WalFile* walOf(sqlite3_file* f)
{
    return reinterpret_cast<WalFile*>(f);
}

sqlite3_file* realOf(sqlite3_file* f)
{
    return walOf(f)->real;
}

// Writes the held run in pieces of at most MaxWrite. For example, 300000 held bytes go as 131071,
// 131071 and 37858. It stops at the first failing piece, but the buffer is emptied either way.
int flush(WalFile* w)
{
    int rc = SQLITE_OK;
    for (size_t done = 0; done < w->held.size() && rc == SQLITE_OK; done += MaxWrite) {
        const size_t amount = std::min(MaxWrite, w->held.size() - done);
        rc = w->real->pMethods->xWrite(w->real, w->held.data() + done, int(amount),
                                       w->heldFrom + sqlite3_int64(done));
    }
    w->held.clear();
    return rc;
}

// The destructor is called by hand because vfsOpen built the object with placement new; SQLite
// owns the memory. A flush error is reported ahead of a close error.
int walClose(sqlite3_file* f)
{
    WalFile* w = walOf(f);
    const int flushed = flush(w);
    const int closed = w->real->pMethods->xClose(w->real);
    w->~WalFile();
    return flushed != SQLITE_OK ? flushed : closed;
}

// Flushing first lets a read see bytes that are still held.
int walRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset)
{
    if (const int rc = flush(walOf(f)); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xRead(realOf(f), out, amount, offset);
}

// Appends when the write starts where the held run ends. For example, with 4096 bytes held from
// offset 0, a write at 4096 is appended, while a write at 0 flushes and starts a new run there. A
// single write larger than MaxHeld is still held whole.
int walWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    WalFile* w = walOf(f);
    const bool follows = !w->held.empty() && offset == w->heldFrom + sqlite3_int64(w->held.size());
    if (!follows || w->held.size() + size_t(amount) > MaxHeld) {
        if (const int rc = flush(w); rc != SQLITE_OK)
            return rc;
        w->heldFrom = offset;
    }
    const char* bytes = static_cast<const char*>(data);
    w->held.insert(w->held.end(), bytes, bytes + amount);
    return SQLITE_OK;
}

// The held bytes must land before the size changes, or a later flush would write past the new end.
int walTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (const int rc = flush(walOf(f)); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}

// A sync must cover the held bytes too.
int walSync(sqlite3_file* f, int flags)
{
    if (const int rc = flush(walOf(f)); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}

// Flushing first makes the reported size include the held bytes.
int walFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    if (const int rc = flush(walOf(f)); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}

// Locks and the shared-memory calls below do not touch the log's bytes, so they pass through
// without a flush.
int walLock(sqlite3_file* f, int level)
{
    return realOf(f)->pMethods->xLock(realOf(f), level);
}

int walUnlock(sqlite3_file* f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}

int walCheckReservedLock(sqlite3_file* f, int* out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}

// Every file control flushes first, since the platform may act on the file's contents.
int walFileControl(sqlite3_file* f, int op, void* arg)
{
    if (const int rc = flush(walOf(f)); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}

int walSectorSize(sqlite3_file* f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}

int walDeviceCharacteristics(sqlite3_file* f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}

int walShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}

int walShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}

void walShmBarrier(sqlite3_file* f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}

int walShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}

// A mapped page must show the held bytes, so they are written first.
int walFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    if (const int rc = flush(walOf(f)); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}

int walUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

// Methods for one version of the platform's: only those it has are given.
sqlite3_io_methods walMethods(int version)
{
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = walClose;
    m.xRead = walRead;
    m.xWrite = walWrite;
    m.xTruncate = walTruncate;
    m.xSync = walSync;
    m.xFileSize = walFileSize;
    m.xLock = walLock;
    m.xUnlock = walUnlock;
    m.xCheckReservedLock = walCheckReservedLock;
    m.xFileControl = walFileControl;
    m.xSectorSize = walSectorSize;
    m.xDeviceCharacteristics = walDeviceCharacteristics;
    if (version >= 2) {
        m.xShmMap = walShmMap;
        m.xShmLock = walShmLock;
        m.xShmBarrier = walShmBarrier;
        m.xShmUnmap = walShmUnmap;
    }
    if (version >= 3) {
        m.xFetch = walFetch;
        m.xUnfetch = walUnfetch;
    }
    return m;
}

// Each table is built once and keeps its address, which the files keep using. Versions above 3 get
// v3, and versions below 2 get v1.
const sqlite3_io_methods* methodsFor(int version)
{
    static const sqlite3_io_methods v1 = walMethods(1);
    static const sqlite3_io_methods v2 = walMethods(2);
    static const sqlite3_io_methods v3 = walMethods(3);
    return version >= 3 ? &v3 : version == 2 ? &v2 : &v1;
}

// The platform's file system, kept by this one.
sqlite3_vfs* platformOf(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int vfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* platform = platformOf(vfs);
    // Only the write-ahead log is wrapped; databases, journals and temporary files are opened as
    // the platform's own objects.
    if (!(flags & SQLITE_OPEN_WAL)) // every other file is the platform's own
        return platform->xOpen(platform, name, file, flags, outFlags);
    auto* real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + realOffset());
    // Zeroing lets the check below tell whether the platform set pMethods.
    std::memset(real, 0, size_t(platform->szOsFile));
    const int rc = platform->xOpen(platform, name, real, flags, outFlags);
    if (rc != SQLITE_OK || !real->pMethods) {
        if (real->pMethods) // an opened file must still be closed
            real->pMethods->xClose(real);
        // A null pMethods keeps SQLite from calling walClose on an object that was never built.
        file->pMethods = nullptr;
        // A successful open that set no methods is reported as SQLITE_CANTOPEN.
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    WalFile* w = new (file) WalFile{};
    w->real = real;
    // The table matches the real file's version, so the wrapper never offers a method the
    // platform's file lacks.
    w->base.pMethods = methodsFor(real->pMethods->iVersion);
    return SQLITE_OK;
}

// Everything else is the platform's, called with its own object.
int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    sqlite3_vfs* p = platformOf(vfs);
    return p->xDelete(p, name, syncDir);
}
int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    sqlite3_vfs* p = platformOf(vfs);
    return p->xAccess(p, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    sqlite3_vfs* p = platformOf(vfs);
    return p->xFullPathname(p, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs* vfs, const char* name)
{
    sqlite3_vfs* p = platformOf(vfs);
    return p->xDlOpen(p, name);
}
void vfsDlError(sqlite3_vfs* vfs, int size, char* out)
{
    sqlite3_vfs* p = platformOf(vfs);
    p->xDlError(p, size, out);
}
void (*vfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    sqlite3_vfs* p = platformOf(vfs);
    return p->xDlSym(p, handle, symbol);
}
void vfsDlClose(sqlite3_vfs* vfs, void* handle)
{
    sqlite3_vfs* p = platformOf(vfs);
    p->xDlClose(p, handle);
}
int vfsRandomness(sqlite3_vfs* vfs, int size, char* out)
{
    sqlite3_vfs* p = platformOf(vfs);
    return p->xRandomness(p, size, out);
}
int vfsSleep(sqlite3_vfs* vfs, int microseconds)
{
    sqlite3_vfs* p = platformOf(vfs);
    return p->xSleep(p, microseconds);
}
int vfsCurrentTime(sqlite3_vfs* vfs, double* out)
{
    sqlite3_vfs* p = platformOf(vfs);
    return p->xCurrentTime(p, out);
}
int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    sqlite3_vfs* p = platformOf(vfs);
    return p->xGetLastError(p, size, out);
}
int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    sqlite3_vfs* p = platformOf(vfs);
    return p->xCurrentTimeInt64(p, out);
}

sqlite3_vfs bufferedOver(sqlite3_vfs* platform)
{
    sqlite3_vfs buffered{};
    // Capped at version 2, so only the calls up to xCurrentTimeInt64 are offered.
    buffered.iVersion = platform->iVersion >= 2 ? 2 : 1;
    // Each file allocation has room for the WalFile header and, after it, the platform's own file
    // object.
    buffered.szOsFile = int(realOffset()) + platform->szOsFile;
    buffered.mxPathname = platform->mxPathname;
    buffered.zName = VfsName;
    // Every forwarding function finds the wrapped VFS here.
    buffered.pAppData = platform;
    buffered.xOpen = vfsOpen;
    buffered.xDelete = vfsDelete;
    buffered.xAccess = vfsAccess;
    buffered.xFullPathname = vfsFullPathname;
    buffered.xDlOpen = vfsDlOpen;
    buffered.xDlError = vfsDlError;
    buffered.xDlSym = vfsDlSym;
    buffered.xDlClose = vfsDlClose;
    buffered.xRandomness = vfsRandomness;
    buffered.xSleep = vfsSleep;
    buffered.xCurrentTime = vfsCurrentTime;
    buffered.xGetLastError = vfsGetLastError;
    if (buffered.iVersion >= 2)
        buffered.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    return buffered;
}

} // namespace

// The local statics are set up once, and the registered object lives as long as the process.
// Registering with 0 leaves the default VFS unchanged, so only connections that name this VFS use
// it.
const char* bufferedWalVfsName()
{
    // SQLite keeps the address: the object lives as long as the process.
    static sqlite3_vfs buffered = bufferedOver(sqlite3_vfs_find(nullptr));
    static const int registered = sqlite3_vfs_register(&buffered, 0);
    (void)registered;
    return VfsName;
}

} // namespace ovhl7
