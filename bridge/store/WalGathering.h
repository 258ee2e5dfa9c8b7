// An SQLite file system layer over the default one that hands a write-ahead log's frames to the file in
// one write per commit.
#pragma once

namespace zelvo::store {

// The name of the layer, registered on the first call (not as the default). SQLite writes each frame of
// the log as two writes, its header and its page, each a system call; this layer keeps the writes that
// follow on from each other and writes them at once with a commit's last frame, so that a failed write
// fails the commit, and before anything can depend on them: the log's sync, any read, size or truncation
// of it, and any use of the shared index or the locks of its database (where another connection could
// learn of the frames). What reaches the file, and when it is synced, is unchanged.
const char* walGatheringVfs();

}  // namespace zelvo::store
