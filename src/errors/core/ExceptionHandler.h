#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string_view>

// The error guard. Every guarded routine catches whatever leaves its body and
// hands it here with the quit flag and its location (see Guarded.h).
//
// HandleException, in this order:
//   1. stores `quit` in quitRequested;
//   2. a missing exception (null) raises a new ErrorException "Unknown exception";
//   3. EndException and ThreadEndException return at once: they only unwind;
//   4. a kind of the table below raises a new ErrorException with the row's
//      message and the history line "Error occurred on: " + location; the
//      caught exception's own message is dropped;
//   5. an ErrorException gets the bare location added to its history and the
//      same object is raised again;
//   6. anything else (IOException, AbortCleaningException, std::system_error,
//      std::invalid_argument, a thrown int, ...) is absorbed: HandleException
//      returns and the routine ends with its default result.
//
// The table is tested row by row; a row matches the kind and everything derived
// from it, so RegExSearchPatternException (derived from RegExException) and
// TulmScriptAlreadyRunningException (derived from TulmScriptException) come
// first and keep their own messages. Standard library exceptions are placed on
// the row that names the same failure:
//
//   #  our kind                           standard kinds              message
//   1  InvalidParentException                                         "Invalid parent"
//   2  OLEException                                                   "OLE Runtime error"
//   3  RegExSearchPatternException                                    "Invalid search pattern in regular expression"
//   4  RegExException                     std::regex_error            "Syntax error in regular expression"
//   5  ServiceNotAvailableException                                   "Service not available"
//   6  ShellNotRunningException                                       "No running shell found"
//   7  SpotlightException                                             "Error in Spotlight query"
//   8  ThreadAlreadyRunningException                                  "Thread already running"
//   9  KeyNotFoundException                                           "Dictionary key not found"
//  10  NilObjectException                 std::bad_optional_access,   "NIL object assignment"
//                                         std::bad_function_call,
//                                         std::bad_weak_ptr
//  11  OutOfBoundsException               std::out_of_range           "Out of bounds"
//  12  OutOfMemoryException               std::bad_alloc,             "Out of memory"
//                                         std::length_error
//  13  StackOverflowException                                         "Stack overflow"
//  14  TypeMismatchException              std::bad_variant_access     "Invalid type assignment"
//  15  IllegalCastException               std::bad_cast (bad_any_cast) "Illegal cast"
//  16  FunctionNotFoundException                                      "Function not found"
//  17  KeyChainException                                              "Error accessing Keychain"
//  18  RegistryAccessErrorException                                   "Invalid registry path"
//  19  UnsupportedFormatException                                     "Unsupported format"
//  20  HTMLViewerException                                            "HTML viewer error"
//  21  IllegalLockingException                                        "Illegal locking error"
//  22  TulmScriptAlreadyRunningException                              "TulmScript already running"
//  23  TulmScriptException                                            "Error in TulmScript"
//  24  SOAPException                                                  "SOAP error"
//  25  XmlException                                                   "XML error"
//  26  XmlDomException                                                "XML DOM error"
//  27  XmlReaderException                                             "XML reader error"
//
// std::out_of_range also comes from std::map::at; code that looks up a key
// throws KeyNotFoundException itself so that the report names the failure.
// std::length_error is a request for more than a container can ever hold,
// which is exhausted memory to the user.
namespace ExceptionHandler
{
// Whether the error of the most recent HandleException call ends the
// program (its `quit`); never reset. The report window reads it for its
// button, and HandlePostException to quit once the report is over. It is
// the error's verdict, not the program's state: the quit itself runs through
// the quit handler (the application's one quit).
inline std::atomic<bool> quitRequested{false};

void HandleException(std::exception_ptr exception, bool quit, std::string_view location);

// The message that the table gives `exception`, or null when no row matches.
const char* ConversionMessage(const std::exception_ptr& exception);

// Quits the application with exit code 0 when quitRequested is set.
void HandlePostException();

// How HandlePostException quits. The default ends the process with
// std::exit; the application installs one that leaves its event loop in
// order. Returns the previous handler.
using QuitHandler = std::function<void(int exitCode)>;
QuitHandler SetQuitHandler(QuitHandler handler);
} // namespace ExceptionHandler
