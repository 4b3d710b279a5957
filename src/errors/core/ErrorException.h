#pragma once

#include "errors/core/RuntimeException.h"

#include <string>
#include <string_view>

// The program's one error type. Only the guard (ExceptionHandler) creates and
// raises it; on its way out each guard it passes adds its location to the
// History, one line each, innermost first, every line ended by a carriage
// return. The message is set once and never changes, however far the error
// climbs.
class ErrorException : public RuntimeException
{
public:
    explicit ErrorException(const std::string& message);

    // Appends `text` and a carriage return to the History.
    void AddHistory(std::string_view text);

    // The locations the error passed. Read-only: only AddHistory writes it.
    const std::string& History() const { return history_; }

private:
    std::string history_;
};
