#pragma once

#include <stdexcept>

// Failure kinds that the engine raises and the error guard names.
class UnsupportedFormatException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class NilObjectException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class KeyNotFoundException : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};
