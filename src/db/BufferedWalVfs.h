#pragma once

namespace ovhl7 {

// The name of an SQLite file system, registered on first use, that is the
// platform's own except for write-ahead logs: the frames a commit appends to
// its log (each one a header and a page, two writes) are collected and
// written to the file in one call when the log is synced, instead of one
// system call each. A message's commit writes some twenty pages, and on a
// virtual disk forty small writes take several times as long as one.
//
// Nothing is lost or reordered by it: collected bytes are written, in the
// order they came, before the log is synced, read, truncated, measured or
// closed, and before a write that does not follow them. A write refused
// then is reported by the call that caused it, so a commit whose frames
// cannot be written fails as it would have.
//
// The log's new frames become visible to other connections only after the
// sync that ends a commit, so a connection using this file system must keep
// `synchronous = full` (as every connection of this program does): without
// a sync at each commit, other connections could read frames still held.
const char* bufferedWalVfsName();

} // namespace ovhl7
