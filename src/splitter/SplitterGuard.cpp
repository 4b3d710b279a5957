/*
 * Raises a guarded error again, so Run passes it on to its caller and RunEvent ends it with a
 * logged warning.
 */
#include "splitter/SplitterGuard.h"

#include <QtGlobal>

namespace SplitterGuard {

void Handle(const char* location)
{
    (void)location;
    // A bare throw needs an exception that is being handled, so call this only from within a catch
    // block; anywhere else it ends the program.
    throw;
}

void HandleUnhandled()
{
    qWarning("SmartSplitter: unhandled error");
}

void ThrowNilObject()
{
    throw std::logic_error("NIL object assignment");
}

}  // namespace SplitterGuard
