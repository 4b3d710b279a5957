#pragma once

#include "engine/TextCleaner.h"

#include <string>

// The document window's side of a cleaner, for the list tests: its whole text
// is handed out, and each change handed back replaces it.
struct FakeCleanerDocument
{
    explicit FakeCleanerDocument(TextCleaner& cleaner)
    {
        cleaner.BeforeCleaning = [this] { return text; };
        cleaner.CleaningDone = [this](const std::string& result, const UndoAttachmentRef& attachment) {
            ++changes;
            text = result;
            lastElement = attachment.get();
        };
    }
    std::string text;
    int changes = 0;
    // The attachment of the latest change: the list element that ran.
    const UndoAttachment* lastElement = nullptr;
};
