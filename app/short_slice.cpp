// SPDX-License-Identifier: MIT
// The short slice request on Linux: sched_setattr with the normal policy and a requested run
// time, which the kernel's EEVDF scheduler takes as the thread's slice. Elsewhere it does nothing.
#include "app/short_slice.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#endif

namespace {

#ifdef __linux__
// The kernel's struct sched_attr in its first version; glibc does not offer it everywhere.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime;
    std::uint64_t sched_deadline;
    std::uint64_t sched_period;
};

// Half a millisecond: a tick's work fits in it many times over, and a thread with a short slice
// that wakes is put before the threads that are using up longer ones.
constexpr std::uint64_t SliceNs = 500'000;
#endif

}  // namespace

void AskForShortSlices() {
#ifdef __linux__
    // The call sets the nice value too, so the one that the thread has is kept.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (nice == -1 && errno != 0) return;
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.sched_policy = 0;  // SCHED_OTHER
    attr.sched_nice = nice;
    attr.sched_runtime = SliceNs;
    // A refusal changes nothing, and the game keeps its pace without the request.
    static_cast<void>(::syscall(SYS_sched_setattr, 0, &attr, 0U));
#endif
}
