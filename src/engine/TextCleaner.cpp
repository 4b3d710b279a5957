#include "engine/TextCleaner.h"

#include "errors/core/RuntimeException.h"
#include "errors/core/Guarded.h"

void TextCleaner::Event_Open()
{
    Guarded("TextCleaner.Open", [&] {
        if (Open) Open();
        if (InitFilters) InitFilters();
        if (!filterSel) throw NilObjectException("The cleaner has no filter list");
        filterSel->update();
    });
}

void TextCleaner::Event_Close()
{
    Guarded("TextCleaner.Close", [&] {
        mwin = nullptr;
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

void TextCleaner::setText(const std::string& text, FilterSelectorElement* element)
{
    Guarded("TextCleaner.setText", [&] {
        if (CleaningDone) CleaningDone(run_.leave(text), element);
    });
}
