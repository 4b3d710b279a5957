#pragma once

#include "app/core/ServicePasteboard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the Services and the text-carrying event see of a document window.
class ServiceDocument
{
public:
    virtual ~ServiceDocument() = default;
    // The selected text (UTF-8); empty at a caret.
    virtual std::string SelText() const = 0;
    // Replaces the selection (or inserts at the caret) with `text` as one
    // undoable change. False when nothing was changed.
    virtual bool ReplaceSelection(const std::string& text) = 0;
    // MainWindow.placeText: replaces the whole text, or appends two line ends
    // and `text`, as one undoable change. False when nothing was changed.
    virtual bool placeText(const std::string& text, bool append) = 0;
};

// What the handlers need of the application.
class ServiceHost
{
public:
    virtual ~ServiceHost() = default;
    // The document window activated last (the checked Window-menu entry);
    // null when no document window is open.
    virtual ServiceDocument* ActiveDocument() = 0;
    // The frontmost document window; null when none is open.
    virtual ServiceDocument* FrontDocument() = 0;
    // MainApp.CreateNewDocument: a new numbered window; null when it failed.
    virtual ServiceDocument* CreateNewDocument() = 0;
    // Whether a new window could take `text`, asked before one is made for
    // it, so that a text refused (its memory cannot be had) leaves no
    // window behind; the host tells the user why not.
    virtual bool NewDocumentTakes(std::string_view text) = 0;
    virtual bool IsIconized() const = 0;
    virtual void DeIconize() = 0;
    // The alert that a text arrived (a sound, the window marked urgent).
    virtual void Notify() = 0;
};

// The program's handlers of the requests that other programs send: the two
// Services of its own ("cleanSelectionService", "newWindowWithSelectionService"),
// the program as a Services client (copy the active window's selection out,
// paste a text in its place, the exchanged types), the text-carrying event
// and the tray's "Collect Selected Text".
//
// Every handler first computes what it will do, and only then touches the
// pasteboard or a window: a failure leaves the caller's text as it was and
// answers False. Texts from outside are validated: invalid UTF-8 becomes
// U+FFFD. A request with nothing to paste changes nothing.
class AppEvents
{
public:
    // The one exchanged type.
    static constexpr std::string_view kTextType = "text/plain;charset=utf-8";
    static constexpr std::string_view kCleanSelectionService = "cleanSelectionService";
    static constexpr std::string_view kNewWindowWithSelectionService = "newWindowWithSelectionService";

    explicit AppEvents(ServiceHost& host) : host_(host) {}

    // The tray item's command: "capa" collects the selected text. Answers False.
    bool ProcessCommand(std::uint32_t command, const std::optional<std::string>& selection);
    // Appends the front application's selected text (the PRIMARY selection)
    // to the active document window after two line ends, a new window when
    // none is open; the clipboard is not used. False when nothing changed.
    bool CollectSelectedText(const std::optional<std::string>& selection);

    bool ServiceGetTypes(std::vector<std::string>& copyTypes, std::vector<std::string>& pasteTypes);
    // Puts the active window's selection on the pasteboard as Unicode text.
    // False (pasteboard untouched) when no document window is open.
    bool ServiceCopy(ServicePasteboard& pasteboard);
    // Replaces the active window's selection with the pasteboard's text (its
    // Unicode text, else its plain text). False, changing nothing, when no
    // window is open or the pasteboard holds no text.
    bool ServicePaste(ServicePasteboard& pasteboard);
    // Runs the service named `message` (without regard to case).
    bool ServicePerform(ServicePasteboard& pasteboard, const std::optional<std::string>& message);

    // The program's own event that carries a text: the text replaces the
    // front document window's text (a new window when none is open).
    bool PlaceTextEvent(std::string_view text);

    // "Fix all" on `text` with the line-end handling of every outside text:
    // the filter sees carriage returns, the result gets the text's own line ends.
    static std::string CleanText(std::string_view text);

private:
    // The pasteboard's text: its Unicode text, else its plain text, validated.
    static std::optional<std::string> ReadText(const ServicePasteboard& pasteboard);
    bool CleanSelectionService(ServicePasteboard& pasteboard);
    bool NewWindowWithSelectionService(ServicePasteboard& pasteboard);

    ServiceHost& host_;
};
