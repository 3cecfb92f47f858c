// IgnoreFileSizeSignal (see FileSizeLimit.h).
#include "base/FileSizeLimit.h"

#include <signal.h>

namespace vornic {

void IgnoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Setting a disposition to SIG_IGN for a valid signal cannot fail.
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace vornic
