// The per-thread stop flag behind yieldPoint().
#include "RunControl.h"

namespace vornic::detail {
thread_local const std::atomic<bool>* tStopFlag = nullptr;
}
