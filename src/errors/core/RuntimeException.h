#pragma once

#include <stdexcept>
#include <string>

// The base of every run-time failure that the error guard knows by kind. It
// carries a message; the copy of std::runtime_error's message never throws,
// so an exception in flight can always be copied.
class RuntimeException : public std::runtime_error
{
public:
    explicit RuntimeException(const std::string& message = {}) : std::runtime_error(message) {}

    std::string Message() const { return what(); }
};

// The failure kinds that the guard turns into an error report, each with its
// own message (ExceptionHandler.h has the table). Our code throws the kind that
// names its failure: a missing dictionary key is a KeyNotFoundException, never
// an out-of-range index, so that the report tells the two apart. Kinds that
// this platform never meets (OLE, Spotlight, the keychain, the registry, the
// HTML viewer, the script engine, SOAP, XML) exist so that the table stays whole.

class InvalidParentException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class OLEException : public RuntimeException { public: using RuntimeException::RuntimeException; };
// A regular-expression failure; a pattern that does not compile is the more
// specific RegExSearchPatternException.
class RegExException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class RegExSearchPatternException : public RegExException { public: using RegExException::RegExException; };
class ServiceNotAvailableException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class ShellNotRunningException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class SpotlightException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class ThreadAlreadyRunningException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class KeyNotFoundException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class NilObjectException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class OutOfBoundsException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class OutOfMemoryException : public RuntimeException { public: using RuntimeException::RuntimeException; };
// C++ has no exception for an exhausted stack; code with deep recursion
// limits its depth and throws this when the limit is reached.
class StackOverflowException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class TypeMismatchException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class IllegalCastException : public RuntimeException { public: using RuntimeException::RuntimeException; };
// A function looked up by name in a shared library (dlsym) is missing.
class FunctionNotFoundException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class KeyChainException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class RegistryAccessErrorException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class UnsupportedFormatException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class HTMLViewerException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class IllegalLockingException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class TulmScriptException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class TulmScriptAlreadyRunningException : public TulmScriptException { public: using TulmScriptException::TulmScriptException; };
class SOAPException : public RuntimeException { public: using RuntimeException::RuntimeException; };
// The three XML kinds are unrelated: a document-model or reader failure keeps
// its own message although the general XML kind is tested before them.
class XmlException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class XmlDomException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class XmlReaderException : public RuntimeException { public: using RuntimeException::RuntimeException; };

// Thrown to unwind running code when the application ends or when a worker is
// stopped; the guard lets them pass without a trace.
class EndException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class ThreadEndException : public RuntimeException { public: using RuntimeException::RuntimeException; };

// Failures that the guard absorbs: the routine ends with its default result.
class IOException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class UnsupportedOperationException : public RuntimeException { public: using RuntimeException::RuntimeException; };
class PlatformNotSupportedException : public RuntimeException { public: using RuntimeException::RuntimeException; };
