// SPDX-License-Identifier: MIT
// Counts the allocations of a process that two_copies.py runs with this library in LD_PRELOAD:
// every call to malloc, calloc, realloc and the aligned allocators (operator new and its aligned
// forms land in malloc and aligned_alloc in glibc's libstdc++), for all threads and for the main
// thread. The counts live in a file under /dev/shm mapped shared, so the benchmark reads them from
// outside as it reads /proc, and counting adds no system call and no wake-up to the process.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

// glibc's own allocator under its exported internal names, so that no dlsym is needed, which
// would itself allocate before the counter could forward the call.
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

// The file's layout, read by bench/two_copies.py: all threads' count, then the main thread's.
struct Counts {
    _Atomic uint64_t all;
    _Atomic uint64_t main;
};

// Counted here until the file is mapped, and added to it then.
static struct Counts early;
static struct Counts* counts = &early;
static pthread_t mainThread;
static _Atomic int started;

static void Count(void) {
    atomic_fetch_add_explicit(&counts->all, 1, memory_order_relaxed);
    if (atomic_load_explicit(&started, memory_order_relaxed) &&
        pthread_equal(pthread_self(), mainThread)) {
        atomic_fetch_add_explicit(&counts->main, 1, memory_order_relaxed);
    }
}

__attribute__((constructor)) static void OpenCounts(void) {
    mainThread = pthread_self();
    char path[64];
    snprintf(path, sizeof path, "/dev/shm/bixo-allocs-%d", (int)getpid());
    const int file = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return;
    void* shared = MAP_FAILED;
    if (ftruncate(file, sizeof(struct Counts)) == 0) {
        shared = mmap(NULL, sizeof(struct Counts), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    }
    close(file);
    if (shared == MAP_FAILED) return;
    struct Counts* mapped = shared;
    atomic_store(&mapped->all, atomic_load(&early.all));
    atomic_store(&mapped->main, atomic_load(&early.main));
    counts = mapped;
    atomic_store(&started, 1);
}

void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    Count();
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** pointer, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    Count();
    void* memory = __libc_memalign(alignment, size);
    if (!memory) return ENOMEM;
    *pointer = memory;
    return 0;
}
