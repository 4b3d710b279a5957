#include "engine/TextCleaner.h"

#include "errors/core/RuntimeException.h"
#include "errors/core/Guarded.h"

#include <cxxabi.h>

void TextCleaner::Event_Open()
{
    Guarded("TextCleaner.Open", [&] {
        if (Open) Open();
        if (InitFilters) InitFilters();
        if (!filterSel) throw NilObjectException("The cleaner has no filter list");
        filterSel->updateList();
    });
}

void TextCleaner::Event_Close()
{
    Guarded("TextCleaner.Close", [&] {
        filterSel = nullptr;
    });
}

std::string TextCleaner::getText()
{
    return Guarded("TextCleaner.getText", [&] {
        if (!BeforeCleaning) return std::string();
        return run_.enter(BeforeCleaning());
    });
}

void TextCleaner::setText(const std::string& text, const UndoAttachmentRef& attachment, bool ownLineEnds)
{
    // The recorded range belongs to this one change, whatever its outcome.
    struct ClearRange {
        TextCleaner& cleaner;
        ~ClearRange() { cleaner.SelStart = cleaner.SelLength = 0; }
    } clearRange{*this};
    Guarded("TextCleaner.setText", [&] {
        if (CleaningDone) CleaningDone(run_.leave(text, ownLineEnds), attachment);
    });
}

bool TextCleaner::Apply(const std::function<FilterOutput(const std::string&)>& transform,
                        const UndoAttachmentRef& attachment)
{
    try {
        const std::string text = getText();
        if (text.empty())
            return false;
        const FilterOutput output = transform(text);
        setText(output.text, attachment, output.ownLineEnds);
        return true;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return false;
    }
}

TextCleaner::Selection TextCleaner::SelectionAfterCleaning(std::int32_t start, std::int32_t length,
                                                           std::int32_t textLength, std::int32_t cleanedLength)
{
    if (start != 0 || length != textLength)
        return {start, cleanedLength};
    return {};
}
