#pragma once

// A running program's processor time and memory, read from /proc.

#include <cstdint>
#include <map>

// The processor time of every thread the process has now, in nanoseconds
// (fine-grained; a thread that has ended is no longer in it); -1 once the
// process has gone.
std::int64_t ThreadsCpuNs(long pid);
// The same, thread by thread (thread id, nanoseconds); empty once the
// process is gone.
std::map<long, std::int64_t> ThreadCpuNs(long pid);
// The processor time of the whole process, ended threads too, in seconds
// (in clock ticks of 10 ms or so); -1 once it has gone.
double ProcessCpuSeconds(long pid);
// Its resident memory (VmRSS) in kB; -1 once it has gone.
long ResidentKb(long pid);
// Its peak resident memory since it started or since ResetPeak (VmHWM), in
// kB, and at least its resident memory now (the kernel brings the peak up
// to date lazily); -1 once it has gone.
long PeakKb(long pid);
// Starts the peak again from the resident memory now; false when the kernel
// does not let it.
bool ResetPeak(long pid);
