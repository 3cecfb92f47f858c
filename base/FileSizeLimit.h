// What a process of the program does at a file-size limit (RLIMIT_FSIZE,
// "ulimit -f"). By default the kernel ends a process whose write goes past
// the limit (SIGXFSZ): every window and its unsaved text go with it, and a
// temporary file being written stays behind. With the signal ignored the
// write fails with EFBIG ("File too large") instead, which every writer of
// the program reports as a failed write, the old file kept.
#pragma once

namespace vornic {

// Ignores SIGXFSZ in this process. Both programs call it first thing in
// main, before any thread or file exists. The processes it starts inherit
// the setting across exec: the web engine's helpers get EFBIG as well.
void IgnoreFileSizeSignal();

}  // namespace vornic
