#pragma once

#include <string>

// Whether the program already runs in this session: asked of the user's
// session bus before the start builds anything, so that a second start
// (from a terminal without a display among others) hands its request over
// without needing what only the program's windows need.
namespace RunningInstance {

enum class Answer
{
    Running,    // another process owns the program's name
    NotRunning, // nobody owns it: this start is the program
    NoBus,      // there is no session bus
    // The bus did not answer within the patience given (it hangs), or the
    // process was asked to end meanwhile.
    NoAnswer,
};

// Asks the bus at `address` whether `name` has an owner, on a connection and
// a thread of its own, waiting `patienceMs` at most, less when the process is
// asked to end meanwhile (Lifecycle::EndRequested). A bus that hangs holds
// only that thread, which is left behind.
Answer Ask(const std::string& address, const std::string& name, int patienceMs);

} // namespace RunningInstance
