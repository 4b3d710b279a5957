#pragma once

#include "controls/FilterSelector.h"
#include "controls/FilterSelectorActionListener.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/MacHelpTags.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A listener whose answer a test chooses, counting its calls; it may also run
// a test's own code (rebuild the list, throw).
class FakeListener : public FilterSelectorActionListener
{
public:
    explicit FakeListener(bool answer) : answer(answer) {}
    bool Action() override
    {
        ++calls;
        if (run)
            run();
        return answer;
    }
    bool answer;
    int calls = 0;
    std::function<void()> run;
};

struct SectionSpec
{
    QString title;
    std::vector<QString> elements;
    bool isLast = false;
};

// Builds the sections into the list; every element gets a FakeListener with
// the given answer and a help text "help <name>" (none for names starting
// with '-').
inline std::map<QString, std::shared_ptr<FakeListener>> FillList(FilterSelector& list,
                                                                  const std::vector<SectionSpec>& specs,
                                                                  bool answer = false)
{
    std::map<QString, std::shared_ptr<FakeListener>> listeners;
    for (const auto& spec : specs) {
        auto section = std::make_shared<FilterSelectorSection>(spec.title, spec.isLast);
        for (const auto& name : spec.elements) {
            const QString help = name.startsWith(QLatin1Char('-')) ? QString() : QStringLiteral("help ") + name;
            auto element = std::make_shared<FilterSelectorElement>(name, help);
            auto listener = std::make_shared<FakeListener>(answer);
            element->setActionListener(listener);
            listeners[name] = listener;
            section->add(element);
        }
        list.add(section);
    }
    return listeners;
}

inline std::shared_ptr<FilterSelectorElement> FindElement(const FilterSelector& list, const QString& name)
{
    for (const auto& section : list.getSections())
        for (const auto& element : section->getElements())
            if (element->getText() == name)
                return element;
    return nullptr;
}

inline QString NameOf(const std::shared_ptr<FilterSelectorElement>& element)
{
    return element ? element->getText() : QStringLiteral("(none)");
}

// Records the help tags instead of showing them.
class RecordingDisplay : public MacHelpTags::Display
{
public:
    struct Call
    {
        bool show;
        QPoint topLeft;
        QString text;
    };
    explicit RecordingDisplay(std::vector<Call>* calls) : calls(calls) {}
    void show(const QPoint& topLeft, const QString& text) override { calls->push_back({true, topLeft, text}); }
    void hide() override { calls->push_back({false, {}, {}}); }
    std::vector<Call>* calls;
};

// Installs a RecordingDisplay for the life of the object.
class RecordedTags
{
public:
    RecordedTags() { previous = MacHelpTags::SetDisplay(std::make_unique<RecordingDisplay>(&calls)); }
    ~RecordedTags() { MacHelpTags::SetDisplay(std::move(previous)); }
    std::vector<RecordingDisplay::Call> calls;

private:
    std::unique_ptr<MacHelpTags::Display> previous;
};
