/*
 * Checks the listener that joins a text filter, an element in a list section and a document. A
 * press takes the document's text, runs it through the filter and hands the result back together
 * with the element. An answer of true from Action means that nothing was changed, because the
 * document was empty or the filter failed. The element keeps its listener alive, but the listener
 * does not keep its element, so it must also work after the element has gone.
 */
#include "FakeCleanerDocument.h"
#include "ListTestSupport.h"

#include "controls/TextActionListener.h"
#include "engine/TextFilter.h"
#include "errors/core/RuntimeException.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

// A filter that upper-cases ASCII letters, or fails when asked to.
class UpperFilter : public TextFilter
{
public:
    // The name becomes the element's text and tooltipText its help text.
    explicit UpperFilter(bool fails = false) : TextFilter("UpperFilter"), fails(fails)
    {
        name = "Upper";
        uniqId = "UpperFilter";
        tooltipText = "Makes letters upper case.";
    }
    // The text as the filter received it, with the line ends it was given; it stays empty if the
    // filter never ran.
    std::string seen;

protected:
    std::string Transformation(std::string_view text) override
    {
        // Noted before the failure, so that a failing row still proves the filter was reached.
        seen = std::string(text);
        if (fails)
            throw OutOfBoundsException("index");
        std::string result(text);
        // The characters go through unsigned char because std::toupper is undefined for negative
        // values, which bytes above 127 have where char is signed.
        std::transform(result.begin(), result.end(), result.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        return result;
    }

private:
    bool fails;
};

// Create adds the element to the section itself. Two filters with the same uniqId still get an
// element each, in the order they were made.
TEST(TextActionListener, MakesItsElementWithTheFiltersNameAndHelpText)
{
    FakeCleanerDocument document;
    FilterSelectorSection section(QStringLiteral("Fix:"), false);
    const auto first = TextActionListener::Create(std::make_shared<UpperFilter>(), section, &document);
    const auto second = TextActionListener::Create(std::make_shared<UpperFilter>(), section, &document);
    ASSERT_EQ(section.getElements().size(), 2u);
    EXPECT_EQ(section.getElements()[0], first->getElement());
    EXPECT_EQ(section.getElements()[1], second->getElement());
    EXPECT_EQ(first->getElement()->getText(), QStringLiteral("Upper"));
    EXPECT_EQ(first->getElement()->tooltipText, QStringLiteral("Makes letters upper case."));
    EXPECT_EQ(first->getDescriptiveText(), "Upper");
}

TEST(TextActionListener, APressRunsTheFilterOverTheDocumentsText)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool fails;
        // What Action returns: false after a change, true when the document was left alone.
        bool answer;
        // How often the document was given a text, even one equal to the old: "DONE" counts as 1.
        int changes;
        std::string expected;
        // The filter sees CR line ends: "a\nb\n" reaches it as "a\rb\r", and its result goes back
        // into the document with LF.
        std::string filterSees;
    };
    const Row rows[] = {
        {"empty_document_changes_nothing", "", false, true, 0, "", ""},
        {"text_is_changed", "fix me", false, false, 1, "FIX ME", "fix me"},
        {"unchanged_text_is_still_handed_back", "DONE", false, false, 1, "DONE", "DONE"},
        {"lf_text_reaches_the_filter_with_cr_and_keeps_lf", "a\nb\n", false, false, 1, "A\nB\n", "a\rb\r"},
        {"failing_filter_changes_nothing", "keep", true, true, 0, "keep", "keep"},
    };
    for (const auto& row : rows) {
        FakeCleanerDocument document;
        document.text = row.text;
        FilterSelectorSection section(QStringLiteral("Fix:"), false);
        auto filter = std::make_shared<UpperFilter>(row.fails);
        const auto listener = TextActionListener::Create(filter, section, &document);
        EXPECT_EQ(listener->Action(), row.answer) << row.name;
        EXPECT_EQ(document.changes, row.changes) << row.name;
        EXPECT_EQ(document.text, row.expected) << row.name;
        EXPECT_EQ(filter->seen, row.filterSees) << row.name;
        if (row.changes > 0) {
            EXPECT_EQ(document.lastElement, listener->getElement().get()) << row.name;
        }
    }
}

// MouseDown answers the opposite of Action: true for the filter that worked, whose element stays
// pressed and is selected on release, and false for the one that failed, whose element falls back
// to hovered and is not selected.
TEST(TextActionListener, APressInTheListShowsTheElementPressedAndMarksIt)
{
    FilterSelector list;
    list.resize(200, 200);
    // With lines of 16 the second element starts 16 below the first, so y 30 falls in the first
    // and y 46 in the second.
    list.setLineHeight(16);
    FakeCleanerDocument document;
    // Shared, because the list is given a share of the section as well.
    auto section = std::make_shared<FilterSelectorSection>(QStringLiteral("Fix:"), true);
    const auto changing = TextActionListener::Create(std::make_shared<UpperFilter>(), *section, &document);
    const auto failing = TextActionListener::Create(std::make_shared<UpperFilter>(true), *section, &document);
    list.add(section);
    list.show();
    list.updateList();

    // Elements at 26 and 42.
    document.text = "abc";
    list.MouseMove(12, 30);
    EXPECT_TRUE(list.MouseDown(12, 30));
    EXPECT_EQ(changing->getElement()->state, ElementState::Pressed);
    list.MouseUp(12, 30);
    EXPECT_TRUE(changing->getElement()->selected);
    EXPECT_EQ(document.text, "ABC");

    list.MouseMove(12, 46);
    EXPECT_FALSE(list.MouseDown(12, 46));
    EXPECT_EQ(failing->getElement()->state, ElementState::Hovered);
    EXPECT_FALSE(failing->getElement()->selected);
    EXPECT_EQ(document.text, "ABC");
}

TEST(TextActionListener, TheElementOwnsItsListenerAndTheWindowMayKeepOne)
{
    FakeCleanerDocument document;
    std::weak_ptr<TextActionListener> weak;
    std::shared_ptr<TextActionListener> kept;
    {
        FilterSelectorSection section(QStringLiteral("Quick clean:"), false);
        kept = TextActionListener::Create(std::make_shared<UpperFilter>(), section, &document);
        // The weak pointer keeps nothing alive, so once this statement ends the listener lives on
        // through its element alone.
        weak = TextActionListener::Create(std::make_shared<UpperFilter>(), section, &document);
        EXPECT_FALSE(weak.expired());
    }
    // The section went, and with it the elements and the listener nobody kept.
    EXPECT_TRUE(weak.expired());
    ASSERT_TRUE(kept);
    // Keeping a listener does not keep its element: the pointer is null once the section has gone.
    EXPECT_EQ(kept->getElement(), nullptr);
    // The kept listener (the window's Fix all) still runs, without an element.
    document.text = "x";
    EXPECT_FALSE(kept->Action());
    EXPECT_EQ(document.text, "X");
    // The document is still changed, but is told of no element.
    EXPECT_EQ(document.lastElement, nullptr);
}

} // namespace
