#pragma once

#include "errors/core/Guarded.h"
#include "errors/GuardedApplication.h"

#include <cxxabi.h>
#include <exception>
#include <type_traits>

// The guard of a handler that Qt calls (an event, a slot, a timer, a
// thread's run): like Guarded, but an error that the guard raises goes
// straight to the last-resort handler, which reports it, and the handler
// returns `defaultValue`. So no exception ever unwinds through Qt:
//
//     void MainWindow::keyPressEvent(QKeyEvent* event)
//     {
//         GuardedHandler("MainWindow.KeyDown", [&] { ... });
//     }
template <class F>
    requires std::is_void_v<std::invoke_result_t<F&>>
void GuardedHandler(const char* location, F&& body)
{
    std::exception_ptr escaped;
    try {
        Guarded(location, body);
        return;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        escaped = std::current_exception();
    }
    GuardedApplication::RouteUnhandled(escaped);
}

template <class F, class R = std::invoke_result_t<F&>>
    requires(!std::is_void_v<R>)
R GuardedHandler(const char* location, F&& body, std::type_identity_t<R> defaultValue = R())
{
    std::exception_ptr escaped;
    try {
        return Guarded(location, body, defaultValue);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        escaped = std::current_exception();
    }
    GuardedApplication::RouteUnhandled(escaped);
    return defaultValue;
}
