/*
 * Sorts an exception caught by a guarded routine into one of three outcomes: a plain return, a new
 * ErrorException with a fixed message, or the same ErrorException raised again with one more
 * history entry. HandleException settles the quit flag and the special cases, then asks
 * ConversionMessage for a text and leaves the raising to RaiseNew. Quitting is a separate step, in
 * which HandlePostException reads the flag and runs the handler that SetQuitHandler installed.
 */
#include "errors/core/ExceptionHandler.h"

#include "errors/core/ErrorException.h"
#include "errors/core/RuntimeException.h"

#include <any>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <variant>

namespace ExceptionHandler
{
namespace
{
// Held for each access to the stored handler, since one thread may replace it while another copies
// it.
std::mutex quitHandlerMutex;

// Gives out a reference to the one stored handler, so the caller must hold quitHandlerMutex for as
// long as it uses it.
QuitHandler& CurrentQuitHandler()
{
    static QuitHandler handler = [](int exitCode) { std::exit(exitCode); };
    return handler;
}

[[noreturn]] void RaiseNew(const char* message, std::string_view location)
{
    ErrorException error(message);
    std::string line = "Error occurred on: ";
    line.append(location);
    error.AddHistory(line);
    throw error;
}

// Finds the kind by rethrowing and catching, as an exception_ptr gives no direct view of its type.
// The pointer must not be null, because std::rethrow_exception is undefined then; HandleException
// tests for that first.
bool IsIgnored(const std::exception_ptr& exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const EndException&) {
        return true;
    } catch (const ThreadEndException&) {
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

// C++ tests catch clauses in order and a clause matches derived classes too,
// which is exactly the table's rule: the first row whose kind the exception
// is, or derives from, wins.
const char* ConversionMessage(const std::exception_ptr& exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const InvalidParentException&) {
        return "Invalid parent";
    } catch (const OLEException&) {
        return "OLE Runtime error";
    } catch (const RegExSearchPatternException&) {
        return "Invalid search pattern in regular expression";
    } catch (const RegExException&) {
        return "Syntax error in regular expression";
    } catch (const std::regex_error&) {
        return "Syntax error in regular expression";
    } catch (const ServiceNotAvailableException&) {
        return "Service not available";
    } catch (const ShellNotRunningException&) {
        return "No running shell found";
    } catch (const SpotlightException&) {
        return "Error in Spotlight query";
    } catch (const ThreadAlreadyRunningException&) {
        return "Thread already running";
    } catch (const KeyNotFoundException&) {
        return "Dictionary key not found";
    } catch (const NilObjectException&) {
        return "NIL object assignment";
    } catch (const std::bad_optional_access&) {
        return "NIL object assignment";
    } catch (const std::bad_function_call&) {
        return "NIL object assignment";
    } catch (const std::bad_weak_ptr&) {
        return "NIL object assignment";
    } catch (const OutOfBoundsException&) {
        return "Out of bounds";
    } catch (const std::out_of_range&) {
        // OutOfBoundsException derives from std::runtime_error and std::out_of_range from
        // std::logic_error, so neither clause covers the other.
        return "Out of bounds";
    } catch (const OutOfMemoryException&) {
        return "Out of memory";
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::length_error&) {
        return "Out of memory";
    } catch (const StackOverflowException&) {
        return "Stack overflow";
    } catch (const TypeMismatchException&) {
        return "Invalid type assignment";
    } catch (const std::bad_variant_access&) {
        return "Invalid type assignment";
    } catch (const IllegalCastException&) {
        return "Illegal cast";
    } catch (const std::bad_cast&) {
        return "Illegal cast";
    } catch (const FunctionNotFoundException&) {
        return "Function not found";
    } catch (const KeyChainException&) {
        return "Error accessing Keychain";
    } catch (const RegistryAccessErrorException&) {
        return "Invalid registry path";
    } catch (const UnsupportedFormatException&) {
        return "Unsupported format";
    } catch (const HTMLViewerException&) {
        return "HTML viewer error";
    } catch (const IllegalLockingException&) {
        return "Illegal locking error";
    } catch (const TulmScriptAlreadyRunningException&) {
        return "TulmScript already running";
    } catch (const TulmScriptException&) {
        return "Error in TulmScript";
    } catch (const SOAPException&) {
        return "SOAP error";
    } catch (const XmlException&) {
        return "XML error";
    } catch (const XmlDomException&) {
        return "XML DOM error";
    } catch (const XmlReaderException&) {
        return "XML reader error";
    } catch (...) {
        return nullptr;
    }
}

void HandleException(std::exception_ptr exception, bool quit, std::string_view location)
{
    // Stored before any return or throw below, so an ignored or absorbed exception sets the flag
    // too.
    quitRequested = quit;
    if (!exception)
        RaiseNew("Unknown exception", location);
    if (IsIgnored(exception))
        return;
    if (const char* message = ConversionMessage(exception))
        RaiseNew(message, location);
    try {
        std::rethrow_exception(exception);
    } catch (ErrorException& error) {
        // With nested guards, a KeyNotFoundException leaves inner routine A with the history line
        // "Error occurred on: A", and outer routine B then adds just "B". Catching by reference
        // and the bare throw keep that entry on the object in flight.
        error.AddHistory(location);
        throw;
    } catch (...) {
        // Absorbed: the guarded routine returns its default result.
    }
}

void HandlePostException()
{
    if (!quitRequested)
        return;
    // Copied under the lock but called after its release: a handler that itself calls
    // SetQuitHandler would otherwise lock the non-recursive mutex twice.
    QuitHandler handler;
    {
        std::lock_guard lock(quitHandlerMutex);
        handler = CurrentQuitHandler();
    }
    // Calling an empty std::function throws std::bad_function_call, so with an empty handler
    // installed this returns without quitting.
    if (handler)
        handler(0);
}

QuitHandler SetQuitHandler(QuitHandler handler)
{
    std::lock_guard lock(quitHandlerMutex);
    // The swap happens under one lock, so the caller gets exactly the handler it replaced and can
    // pass it back to restore it.
    return std::exchange(CurrentQuitHandler(), std::move(handler));
}
} // namespace ExceptionHandler
