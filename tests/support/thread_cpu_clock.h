#pragma once

#include <QtGlobal>

#include <sys/resource.h>

namespace ov::test {

// The processor time the calling thread has spent in user space so far, in ms. A busy machine
// stretches a step's wall-clock time, not the work a thread does in it: a bound on a thread's own
// work (a parse on the UI thread) reads this. The kernel's share is left out: what it spends
// faulting in fresh pages for the thread grows with the load of the machine.
inline qint64 threadUserCpuMs() {
    rusage spent{};
    getrusage(RUSAGE_THREAD, &spent);
    return qint64(spent.ru_utime.tv_sec) * 1000 + spent.ru_utime.tv_usec / 1000;
}

}  // namespace ov::test
