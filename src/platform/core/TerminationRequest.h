#pragma once

// A request from outside to end the program (SIGTERM) that the window's thread
// has not answered yet. The signal's handler raises it and writes to the pipe
// the event loop watches; the quit clears it as it starts.
//
// The quit saves the session, so it runs on the window's thread, between two
// events: work there that can take long on a large text (the layout of a very
// long line) looks at the request between its steps and cuts itself short,
// so that the quit follows within moments whatever the window was doing.
namespace TerminationRequest {

// Safe in a signal handler.
void Raise() noexcept;
void Clear() noexcept;
bool Pending() noexcept;

} // namespace TerminationRequest
