#pragma once

#include "errors/core/RuntimeException.h"

// Stops a whole preset run; its message is the complete text shown to the
// user, and the document keeps its text. To the error guard it is an ordinary
// failure that it absorbs, so it never produces an error report.
class AbortCleaningException : public RuntimeException
{
public:
    explicit AbortCleaningException(const std::string& message) : RuntimeException(message) {}
};
