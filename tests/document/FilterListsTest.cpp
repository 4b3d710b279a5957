// The document window's lists part on its own: a real text area and real
// lists, pressed as the user presses them.

#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/PresetsManager.h"
#include "controls/TextActionListener.h"
#include "controls/UndoableTextArea.h"
#include "document/FilterLists.h"
#include "engine/Globals.h"
#include "engine/TextFilter.h"
#include "errors/core/RuntimeException.h"
#include "prefs/core/GlobalsSettings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

namespace {

class Lists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Globals::MainWDUndoLevels = 40;
        if (!Globals::TextFilterMap)
            Globals::InitTextFilterMap();
        commands.resize(240, 900);
        presets.resize(240, 300);
        commands.show();
        lists.Open();
    }

    std::shared_ptr<FilterSelectorElement> Element(const QString& name) const
    {
        for (const auto& section : commands.getSections())
            for (const auto& element : section->getElements())
                if (element->getText() == name)
                    return element;
        return nullptr;
    }

    // A press on the element, as the list makes it: mouse down and up over it.
    void Press(const std::shared_ptr<FilterSelectorElement>& element)
    {
        ASSERT_TRUE(element);
        const int y = element->getLastY() + element->getHeight() / 2;
        commands.MouseMove(12, y);
        commands.MouseDown(12, y);
        commands.MouseUp(12, y);
    }

    void Undo() { field.MenuHandler(QStringLiteral("MenuEditUndo")); }
    void Redo() { field.MenuHandler(QStringLiteral("MenuEditRedo")); }

    UndoableTextArea field;
    FilterSelector commands;
    FilterSelector presets;
    PresetsManager presetsManager;
    FilterLists lists{field, commands, presets, presetsManager};
};

TEST_F(Lists, OpenFillsBothListsAndKeepsFixAll)
{
    EXPECT_EQ(commands.getSections().size(), 7u);
    EXPECT_FALSE(commands.picture().isNull());
    EXPECT_EQ(presets.getSections().size(), 2u);
    ASSERT_TRUE(lists.FixAllListener());
    EXPECT_EQ(lists.FixAllListener()->getElement(), Element(QStringLiteral("Fix all")));
}

// A press is one undo step that carries its element: the element is marked
// while one of its changes is applied, and undo and redo follow it.
TEST_F(Lists, APressIsOneStepThatCarriesItsElement)
{
    QObject::connect(&field, &UndoableTextArea::Undone, [this](const UndoAttachmentRef& a) { lists.MainFLD_Undone(a); });
    QObject::connect(&field, &UndoableTextArea::Redone, [this](const UndoAttachmentRef& a) { lists.MainFLD_Redone(a); });
    field.SetText("b\na\n");
    field.resetUndoActions();
    const auto sort = Element(QStringLiteral("Sort lines ascending"));
    Press(sort);
    EXPECT_EQ(field.Text(), "a\nb\n");
    EXPECT_EQ(field.History().Actions().size(), 1u);
    EXPECT_EQ(lists.FilterUsageCount(sort.get()), 1);
    EXPECT_TRUE(sort->selected);
    Undo();
    EXPECT_EQ(field.Text(), "b\na\n");
    EXPECT_EQ(lists.FilterUsageCount(sort.get()), 0);
    EXPECT_FALSE(sort->selected);
    Redo();
    EXPECT_EQ(field.Text(), "a\nb\n");
    EXPECT_EQ(lists.FilterUsageCount(sort.get()), 1);
    EXPECT_TRUE(sort->selected);

    // An emptied text forgets every mark and count.
    lists.ForgetMarks();
    EXPECT_FALSE(sort->selected);
    EXPECT_EQ(lists.FilterUsageCount(sort.get()), 0);
}

// A filter that fails leaves the text, its undo steps and the marks as they
// were, and the press is answered as handled.
TEST_F(Lists, AFailingFilterChangesNothing)
{
    class Failing : public TextFilter
    {
    public:
        Failing() : TextFilter("Failing") { name = "Failing"; }

    protected:
        std::string Transformation(std::string_view) override { throw OutOfBoundsException("index"); }
    };
    FilterSelectorSection section(QStringLiteral("Broken:"), true);
    const auto listener = TextActionListener::Create(std::make_shared<Failing>(), section, &lists);
    field.SetText("keep me");
    field.resetUndoActions();
    EXPECT_TRUE(listener->Action());
    EXPECT_EQ(field.Text(), "keep me");
    EXPECT_TRUE(field.History().Actions().empty());
    EXPECT_EQ(lists.FilterUsageCount(listener->getElement().get()), 0);
}

// A result the text area refuses leaves the text, its undo steps and the
// element's count and mark as they were, and says why: Remove returns on a
// text of lines of a million, which it would make one line longer than the
// area can lay out.
TEST_F(Lists, AResultWithALineTooLongChangesNothing)
{
    std::string text;
    while (static_cast<qint64>(text.size()) <= SelectAllTextArea::kLongestLine)
        text += std::string(1000000, 'y') + "\n";
    field.SetText(text);
    field.resetUndoActions();
    field.ReplaceAsOneStep(0, 0, "z");
    QSignalSpy refused(&field, &SelectAllTextArea::LineTooLong);
    const auto element = Element(QStringLiteral("Remove returns"));
    // The text's revision, not the text: two copies of 69 MB compared
    // would cost more than the press.
    const quint64 revision = field.ExactText().Revision();
    Press(element);
    EXPECT_EQ(refused.size(), 1);
    EXPECT_EQ(field.ExactText().Revision(), revision) << "the text changed";
    EXPECT_EQ(field.History().Actions().size(), 1u);
    EXPECT_EQ(lists.FilterUsageCount(element.get()), 0);
    EXPECT_FALSE(element->selected);
    Undo();
    EXPECT_EQ(field.TextLength(), static_cast<std::int64_t>(text.size()))
        << "the step before the refused one was not undone";
    EXPECT_EQ(field.TextMid(0, 2), "yy");
}

// A part of the text is cleaned and stays selected; a preset's one change is
// made also on an empty text, a filter's is not.
TEST_F(Lists, WhatAPressCleansAndSelects)
{
    struct Row
    {
        const char* name;
        const char* text;
        std::int64_t selStart, selLength;
        bool emptyToo;
        bool cleaned;
        const char* expected;
        std::int64_t afterStart, afterLength;
    };
    const Row rows[] = {
        {"whole_text", "abc", 3, 0, false, true, "ABC", 3, 0},
        {"a_part_stays_selected", "abc def", 4, 3, false, true, "abc DEF", 4, 3},
        {"empty_text_for_a_filter", "", 0, 0, false, false, "", 0, 0},
        {"empty_text_for_a_preset", "", 0, 0, true, true, "", 0, 0},
    };
    const TextActionTarget::Transform upper = [](const std::string& text) {
        std::string result = text;
        for (char& c : result)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return FilterOutput{result, false};
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        field.SetText(row.text);
        field.resetUndoActions();
        field.SetSelStart(row.selStart);
        field.SetSelLength(row.selLength);
        EXPECT_EQ(lists.CleanWith(upper, {}, nullptr, row.emptyToo), row.cleaned);
        EXPECT_EQ(field.Text(), row.expected);
        EXPECT_EQ(field.History().Actions().size(), row.cleaned ? 1u : 0u);
        EXPECT_EQ(field.SelStart(), row.afterStart);
        EXPECT_EQ(field.SelLength(), row.afterLength);
    }
}

// A press hands a filter that takes line feeds the document's text (which
// holds none but line feeds) as it is, and any other filter the text with
// carriage returns; both give the document the same result.
TEST_F(Lists, APressHandsTheTextAsItIsToAFilterThatTakesLineFeeds)
{
    class Recording : public TextFilter
    {
    public:
        Recording(bool lineFeeds) : TextFilter("Recording"), lineFeeds_(lineFeeds) { name = "Recording"; }
        bool takesLineFeeds() const override { return lineFeeds_; }
        std::string seen;

    protected:
        std::string Transformation(std::string_view text) override
        {
            seen = text;
            std::string out(text);
            for (char& c : out)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            return out;
        }

    private:
        bool lineFeeds_;
    };
    FilterSelectorSection section(QStringLiteral("Recording:"), true);
    for (const bool lineFeeds : {true, false}) {
        SCOPED_TRACE(lineFeeds ? "takes line feeds" : "takes carriage returns");
        const auto filter = std::make_shared<Recording>(lineFeeds);
        const auto listener = TextActionListener::Create(filter, section, &lists);
        field.SetText("one\ntwo\n\nthree");
        field.resetUndoActions();
        EXPECT_FALSE(listener->Action());
        EXPECT_EQ(filter->seen, lineFeeds ? "one\ntwo\n\nthree" : "one\rtwo\r\rthree");
        EXPECT_EQ(field.Text(), "ONE\nTWO\n\nTHREE");
        EXPECT_EQ(field.History().Actions().size(), 1u);
    }
}

// The line filters that take line feeds, pressed in the list on the whole
// text and on a part of it, give the document what they always gave.
TEST_F(Lists, LineFiltersOnTheDocumentsLineFeeds)
{
    struct Row
    {
        const char* name;
        const char* filter;
        const char* text;
        std::int64_t selStart, selLength;
        const char* expected;
    };
    const Row rows[] = {
        {"multiple_returns", "Remove double returns", "\n\na\n\n\nb\n\n", 0, 0, "a\nb"},
        {"multiple_returns_in_a_part", "Remove double returns", "a\n\n\nb\n\n\nc", 2, 5, "a\nb\nc"},
        {"returns", "Remove returns", "a\nb\n\xC3\xA9\n", 0, 0, "a b \xC3\xA9"},
        {"quoting", "Remove quoting characters", "> a\n>> b\nc", 0, 0, "a\nb\nc"},
        {"shift_right", "Increase Indent", "a\n\nb", 0, 0, "    a\n    \n    b"},
        {"ellipsis", "Three periods to ellipsis", "a... b\n...", 0, 0, "a\xE2\x80\xA6 b\n\xE2\x80\xA6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto element = Element(QString::fromUtf8(row.filter));
        ASSERT_TRUE(element) << row.filter;
        field.SetText(row.text);
        field.resetUndoActions();
        field.SetSelStart(row.selStart);
        field.SetSelLength(row.selLength);
        Press(element);
        EXPECT_EQ(field.Text(), row.expected);
        EXPECT_EQ(field.History().Actions().size(), 1u);
    }
}

} // namespace
