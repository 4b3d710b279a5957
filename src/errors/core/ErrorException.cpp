#include "errors/core/ErrorException.h"

ErrorException::ErrorException(const std::string& message) : RuntimeException(message) {}

void ErrorException::AddHistory(std::string_view text)
{
    history_.append(text);
    history_.push_back('\r');
}
