#pragma once

// How long a test waits for a state that a healthy program reaches in a
// moment (a window exposed or active, a box up or gone, a timer's work
// done, a display or a bus started): long enough that only a real failure
// reaches it, also with the sanitizers on a machine whose load average is
// above 10, where the tests run beside other builds and tests. The process
// tests' SETTLE_TIMEOUT (tests/app/sivlo_process.py) is the same.
inline constexpr int kSettleTimeoutMs = 30000;
