// A library with a block of thread-local storage of the size the GL
// driver's LLVM has (24 bytes). Loaded with dlopen, as the driver loads
// LLVM, its block is made by glibc with malloc at its first use on a
// thread.
namespace {
thread_local char gBlock[24];
}

extern "C" __attribute__((visibility("default"))) char* vornic_thread_local_block() {
    gBlock[0] = 1;
    return gBlock;
}
