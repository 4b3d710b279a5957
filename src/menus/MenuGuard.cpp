/*
 * Turns caught exceptions into Qt warnings that name only the location, so that Run goes on to
 * return its empty value.
 */
#include "menus/MenuGuard.h"

#include <QtGlobal>

namespace MenuGuard {

void Report(std::exception_ptr error, const char* location)
{
    (void)error;
    qWarning("Error in %s", location);
}

void ReportAtEventBoundary(std::exception_ptr error, const char* location)
{
    try {
        Report(error, location);
    } catch (...) {
        qWarning("Unhandled error in %s", location);
    }
}

} // namespace MenuGuard
