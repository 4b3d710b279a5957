// A line at the length limit, and a text of many lines, put into the text
// area while the memory to lay it out, or to put it in, cannot be had:
// refused before anything changes, with LineNeedsMemory or TextNeedsMemory,
// rather than laid out into a crash. The shortage is a limit
// on this test program's address space (as ulimit -v), set once it runs,
// since a sanitized program maps terabytes of shadow memory at start; its
// own program, since under a sanitizer a failed allocation must answer
// nothing, as the real heap does, rather than end the program.

#include "controls/UndoableTextArea.h"
#include "errors/QtTextConversion.h"
#include "prefs/core/GlobalsSettings.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

// The bytes the process has mapped (VmSize).
std::uint64_t MappedBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').constFirst().toULongLong() << 10;
    return 0;
}

// While it lives, the process may map `more` bytes beyond what it has mapped.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(std::uint64_t more)
    {
        const std::uint64_t mapped = MappedBytes();
        if (mapped == 0 || ::getrlimit(RLIMIT_AS, &old_) != 0)
            return;
        rlimit tight = old_;
        tight.rlim_cur = mapped + more;
        active_ = ::setrlimit(RLIMIT_AS, &tight) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (active_)
            ::setrlimit(RLIMIT_AS, &old_);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool Active() const { return active_; }

private:
    rlimit old_{};
    bool active_ = false;
};

// Enough for the copies a paste of the line makes, far short of the 2.7 GB
// its layout takes.
constexpr std::uint64_t kHeadroom = std::uint64_t(1) << 30;

struct Way
{
    const char* name;
    // Puts `line` between the two characters of the area's text; whether
    // the area says it took it.
    std::function<bool(UndoableTextArea&, const QString& line)> put;
};

const Way kWays[] = {
    {"paste",
     [](UndoableTextArea& area, const QString& line) {
         QGuiApplication::clipboard()->setText(line);
         area.SetSelStart(1);
         area.SetSelLength(0);
         area.doPaste();
         QGuiApplication::clipboard()->clear();
         return area.Text() != "ab";
     }},
    {"replace_as_one_step",
     [](UndoableTextArea& area, const QString& line) { return area.ReplaceAsOneStep(1, 0, QStringToUtf8(line)); }},
};

TEST(TextAreaMemory, RefusesALineWhoseLayoutMemoryCannotBeHad)
{
    Globals::MainWDUndoLevels = 40;
    // With "a" before it and "b" after it, a line of exactly the limit.
    const QString line(SelectAllTextArea::kLongestLine - 2, QChar(u'x'));
    std::vector<std::unique_ptr<UndoableTextArea>> areas;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        auto& area = *areas.emplace_back(std::make_unique<UndoableTextArea>());
        area.resize(500, 300);
        area.show();
        area.SetText("ab");
        auto& refused = *spies.emplace_back(std::make_unique<QSignalSpy>(&area, &SelectAllTextArea::LineNeedsMemory));
        {
            const AddressSpaceLimit limit(kHeadroom);
            ASSERT_TRUE(limit.Active());
            EXPECT_FALSE(way.put(area, line));
        }
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(refused.constFirst().constFirst().toLongLong(), SelectAllTextArea::kLongestLine);
        EXPECT_EQ(area.Text(), "ab");
        EXPECT_FALSE(area.History().CanUndo());
    }
    // With the memory back the same line is taken (asked only: laid out it
    // would take gigabytes). Asked once every way has been refused: the
    // program's heap keeps the address space of a block it gave back, so
    // that a way tried after this answer would find the memory there.
    for (std::size_t k = 0; k < areas.size(); ++k) {
        SCOPED_TRACE(kWays[k].name);
        EXPECT_TRUE(areas[k]->AcceptsText(1, 0, line));
        EXPECT_EQ(spies[k]->size(), 1);
    }
    Globals::MainWDUndoLevels = 0;
}

// 30 MB of short lines: no line needs its layout's memory checked, but the
// whole text takes more than 500 MB of address space on its way in.
TEST(TextAreaMemory, RefusesATextWhoseMemoryCannotBeHad)
{
    Globals::MainWDUndoLevels = 40;
    const QString line = QString(63, QChar(u'x')) + QLatin1Char('\n');
    const QString text = line.repeated((30 << 20) / line.size());
    constexpr std::uint64_t kTextHeadroom = std::uint64_t(500) << 20;
    ASSERT_GT(std::uint64_t(text.size()) * SelectAllTextArea::kChangeBytesPerByte, kTextHeadroom);
    std::vector<std::unique_ptr<UndoableTextArea>> areas;
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        auto& area = *areas.emplace_back(std::make_unique<UndoableTextArea>());
        area.resize(500, 300);
        area.show();
        area.SetText("ab");
        QSignalSpy refused(&area, &SelectAllTextArea::TextNeedsMemory);
        QSignalSpy lines(&area, &SelectAllTextArea::LineNeedsMemory);
        {
            const AddressSpaceLimit limit(kTextHeadroom);
            ASSERT_TRUE(limit.Active());
            EXPECT_FALSE(way.put(area, text));
        }
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(refused.constFirst().constFirst().toLongLong(), text.size());
        EXPECT_EQ(lines.size(), 0);
        EXPECT_EQ(area.Text(), "ab");
        EXPECT_FALSE(area.History().CanUndo());
    }
    // With the memory back the same text is taken (asked only).
    for (std::size_t k = 0; k < areas.size(); ++k) {
        SCOPED_TRACE(kWays[k].name);
        EXPECT_TRUE(areas[k]->AcceptsText(1, 0, text));
    }
    Globals::MainWDUndoLevels = 0;
}

} // namespace
