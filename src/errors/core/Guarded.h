#pragma once

#include "errors/core/ExceptionHandler.h"

#include <cxxabi.h>
#include <exception>
#include <type_traits>
#include <utility>

// Runs `body` under the error guard of the routine named `location` (a string
// literal such as "TextFilter.getId"), with the quit flag set:
//
//     std::string TFSortLines::Transformation(const std::string& text)
//     {
//         return Guarded("TFSortLines.Transformation", [&] { ... }, std::string());
//     }
//
// A failure of a kind the guard converts leaves as an ErrorException that
// names this location; a failure the guard absorbs makes the routine return
// `defaultValue` (by default a value-initialised result: false, 0, an empty
// string, null). Guarded is for routines that our own code calls; a handler
// that Qt calls uses GuardedHandler (errors/GuardedHandler.h), which hands an
// escaping error to the last-resort handler instead of throwing it into Qt.
template <class F>
    requires std::is_void_v<std::invoke_result_t<F&>>
void Guarded(const char* location, F&& body)
{
    try {
        body();
    } catch (abi::__forced_unwind&) {
        // A thread cancelled by the C library unwinds with this; swallowing
        // it would abort the process.
        throw;
    } catch (...) {
        ExceptionHandler::HandleException(std::current_exception(), true, location);
    }
}

template <class F, class R = std::invoke_result_t<F&>>
    requires(!std::is_void_v<R>)
R Guarded(const char* location, F&& body, std::type_identity_t<R> defaultValue = R())
{
    try {
        return body();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        ExceptionHandler::HandleException(std::current_exception(), true, location);
    }
    return defaultValue;
}
