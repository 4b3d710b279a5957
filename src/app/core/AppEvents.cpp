/*
 * Turns requests from other programs and from the tray into calls on the ServiceHost's documents
 * and on the request's pasteboard. Incoming text passes through Utf8::Sanitize before a document
 * or the filter sees it. The handlers that need a window take the open one or ask the host for a
 * new one, then let the document's own answer decide the result. ServicePerform picks between the
 * two private services, which run inside its Guarded call and have none of their own.
 */
#include "app/core/AppEvents.h"

#include "app/core/SparkleModule.h"
#include "engine/LineEndRun.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "engine/strings/Utf8.h"
#include "errors/core/Guarded.h"

#include <algorithm>
#include <cctype>

namespace {

// Lengths are compared first because std::equal takes its end from `a` alone and would read past a
// shorter `b`. A 21-character name thus fails against a 29-character one without a character being
// looked at.
bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char holding a UTF-8
               // byte may have.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string AppEvents::CleanText(std::string_view text)
{
    SpecialTFFixAll fixAll;
    return RunFilterOnText(fixAll, Utf8::Sanitize(text));
}

// Availability decides, not content: an empty Unicode text is returned as an empty string and the
// plain text is not tried. Only a pasteboard offering neither gives nullopt.
std::optional<std::string> AppEvents::ReadText(const ServicePasteboard& pasteboard)
{
    if (pasteboard.UnicodeTextAvailable()) return Utf8::Sanitize(pasteboard.GetUnicodeText());
    if (pasteboard.TextAvailable()) return Utf8::Sanitize(pasteboard.GetText());
    return std::nullopt;
}

// The answer is false even after a successful collection, so it tells the caller nothing about the
// outcome.
bool AppEvents::ProcessCommand(std::uint32_t command, const std::optional<std::string>& selection)
{
    return Guarded("AppEvents.ProcessCommand", [&] {
        if (command == SparkleModule::OSTypeToUInt32("capa")) CollectSelectedText(selection);
        return false;
    });
}

bool AppEvents::CollectSelectedText(const std::optional<std::string>& selection)
{
    return Guarded("AppEvents.CollectSelectedText", [&] {
        // With nothing selected only the two line ends are appended, as when
        // the front application had no selection to give.
        const std::string text = Utf8::Sanitize(selection.value_or(std::string()));
        ServiceDocument* document = host_.ActiveDocument();
        // NewDocumentTakes is asked only when no window is open, and a refusal leaves `document`
        // null for the next check.
        if (document == nullptr && host_.NewDocumentTakes(text)) document = host_.CreateNewDocument();
        if (document == nullptr || !document->placeText(text, true)) return false;
        // Reached only once the text is in place, so a failed collection leaves the iconized mode
        // on and gives no alert.
        if (host_.IsIconized()) host_.DeIconize();
        host_.Notify();
        return true;
    });
}

bool AppEvents::ServiceGetTypes(std::vector<std::string>& copyTypes, std::vector<std::string>& pasteTypes)
{
    return Guarded("AppEvents.ServiceGetTypes", [&] {
        copyTypes.emplace_back(kTextType);
        pasteTypes.emplace_back(kTextType);
        return true;
    });
}

bool AppEvents::ServiceCopy(ServicePasteboard& pasteboard)
{
    return Guarded("AppEvents.ServiceCopy", [&] {
        ServiceDocument* document = host_.ActiveDocument();
        if (document == nullptr) return false;
        // At a caret the selection is empty, and that empty text is still put on the pasteboard.
        return pasteboard.AddUnicodeText(document->SelText());
    });
}

bool AppEvents::ServicePaste(ServicePasteboard& pasteboard)
{
    return Guarded("AppEvents.ServicePaste", [&] {
        ServiceDocument* document = host_.ActiveDocument();
        const std::optional<std::string> text = ReadText(pasteboard);
        if (document == nullptr || !text) return false;
        return document->ReplaceSelection(*text);
    });
}

bool AppEvents::ServicePerform(ServicePasteboard& pasteboard, const std::optional<std::string>& message)
{
    return Guarded("AppEvents.ServicePerform", [&] {
        if (!message) return false;
        if (EqualIgnoringCase(*message, kCleanSelectionService)) return CleanSelectionService(pasteboard);
        if (EqualIgnoringCase(*message, kNewWindowWithSelectionService)) return NewWindowWithSelectionService(pasteboard);
        return false;
    });
}

bool AppEvents::CleanSelectionService(ServicePasteboard& pasteboard)
{
    // Remembers which kind ReadText will choose, so that the result, or the original, goes back as
    // the same kind.
    const bool unicode = pasteboard.UnicodeTextAvailable();
    const std::optional<std::string> text = ReadText(pasteboard);
    if (!text) return false;
    // Kept as it came, not sanitized, so that a restore returns the caller's own bytes.
    const std::string original = unicode ? pasteboard.GetUnicodeText() : pasteboard.GetText();
    // The filter runs before the pasteboard is touched: if it fails, the
    // caller's text is still there.
    const std::string cleaned = CleanText(*text);
    pasteboard.Clear();
    const bool added = unicode ? pasteboard.AddUnicodeText(cleaned) : pasteboard.AddText(cleaned);
    if (added) return true;
    pasteboard.Clear();
    if (unicode)
        pasteboard.AddUnicodeText(original);
    else
        pasteboard.AddText(original);
    return false;
}

bool AppEvents::NewWindowWithSelectionService(ServicePasteboard& pasteboard)
{
    const std::optional<std::string> text = ReadText(pasteboard);
    if (!text || !host_.NewDocumentTakes(*text)) return false;
    ServiceDocument* document = host_.CreateNewDocument();
    return document != nullptr && document->placeText(*text, false);
}

// Unlike CollectSelectedText, this takes the frontmost window rather than the one activated last,
// and replaces its text instead of appending.
bool AppEvents::PlaceTextEvent(std::string_view text)
{
    return Guarded("MainApp.HandleAppleEvent", [&] {
        const std::string valid = Utf8::Sanitize(text);
        ServiceDocument* document = host_.FrontDocument();
        if (document == nullptr && host_.NewDocumentTakes(valid)) document = host_.CreateNewDocument();
        if (document == nullptr || !document->placeText(valid, false)) return false;
        if (host_.IsIconized()) host_.DeIconize();
        host_.Notify();
        return true;
    });
}
