// The program's one state, and what every part hears of its changes.

#include "platform/Inbox.h"
#include "platform/Lifecycle.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using State = Lifecycle::State;

// Brings the process's one lifecycle back to Running between rows: an
// abandoned quit returns where it began.
void BackToRunning()
{
    Lifecycle& life = Lifecycle::Program();
    life.AbandonQuit();
    life.Started();
    ASSERT_EQ(life.Now(), State::Running);
}

TEST(Lifecycle, EachStepMovesTheOneStateAndIsTold)
{
    Lifecycle& life = Lifecycle::Program();
    std::vector<std::pair<State, State>> told;
    const QMetaObject::Connection heard =
        QObject::connect(&life, &Lifecycle::Changed, [&](State now, State before) { told.emplace_back(now, before); });
    // The process starts as the program does.
    EXPECT_EQ(life.Now(), State::Starting);
    EXPECT_FALSE(life.QuitBegun());

    struct Row
    {
        const char* name;
        void (*step)(Lifecycle&);
        bool accepted;
        State after;
    };
    const Row rows[] = {
        {"a_quit_during_the_start_asks", [](Lifecycle& l) { l.BeginQuit(); }, true, State::Asking},
        {"a_second_quit_changes_nothing", [](Lifecycle& l) { l.BeginQuit(); }, false, State::Asking},
        {"dont_quit_goes_back_to_the_start", [](Lifecycle& l) { l.AbandonQuit(); }, true, State::Starting},
        {"the_start_ends", [](Lifecycle& l) { l.Started(); }, true, State::Running},
        {"a_quit_asks", [](Lifecycle& l) { l.BeginQuit(); }, true, State::Asking},
        {"the_start_ending_meanwhile_changes_nothing", [](Lifecycle& l) { l.Started(); }, false, State::Asking},
        {"dont_quit_goes_back_to_running", [](Lifecycle& l) { l.AbandonQuit(); }, true, State::Running},
        {"going_ahead_needs_a_quit", [](Lifecycle& l) { l.GoAhead(); }, false, State::Running},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const State before = life.Now();
        told.clear();
        row.step(life);
        EXPECT_EQ(life.Now(), row.after);
        if (row.accepted) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], std::make_pair(row.after, before));
        } else {
            EXPECT_TRUE(told.empty());
        }
    }
    EXPECT_TRUE(life.IsRunning());
    QObject::disconnect(heard);
}

// A quit abandoned while the program started lets the start go on: its end
// counts once the question is answered.
TEST(Lifecycle, TheStartEndingWhileAQuitAsksIsRunningAfterDontQuit)
{
    Lifecycle& life = Lifecycle::Program();
    BackToRunning();
    ASSERT_TRUE(life.BeginQuit());
    life.AbandonQuit();
    EXPECT_TRUE(life.IsRunning());
}

// What an inbox does with a request that waits, at each state: a request
// that reaches the windows is served only while the program runs; one that
// only computes also while it starts or a quit asks; at the quit going
// ahead both are refused, and so is every later one.
class Recorded : public Inbox::Request
{
public:
    Recorded(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void Serve(std::function<void()> done) override
    {
        log_.push_back("served " + name_);
        done();
    }
    void Refuse(const QString&) override { log_.push_back("refused " + name_); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST(Lifecycle, TheInboxServesAsTheStateAllows)
{
    Lifecycle& life = Lifecycle::Program();
    BackToRunning();
    std::vector<std::string> log;
    Inbox inbox(Inbox::Limits{3, 1000});
    const auto put = [&](const char* name, Inbox::Kind kind, std::size_t bytes = 1) {
        std::unique_ptr<Inbox::Request> request = std::make_unique<Recorded>(log, name);
        return inbox.Put(request, kind, bytes);
    };
    ASSERT_TRUE(life.BeginQuit());
    EXPECT_EQ(put("window", Inbox::Kind::Window), Inbox::Admission::Taken);
    EXPECT_EQ(put("pure behind it", Inbox::Kind::Pure), Inbox::Admission::Taken);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty()) << "the window request waits, and what is behind it";
    // Bounded as a whole: by number, and by bytes.
    EXPECT_EQ(put("too large", Inbox::Kind::Pure, 999), Inbox::Admission::Full);
    EXPECT_EQ(put("third", Inbox::Kind::Window), Inbox::Admission::Taken);
    EXPECT_EQ(put("fourth", Inbox::Kind::Pure), Inbox::Admission::Full);
    life.AbandonQuit();
    for (int turn = 0; turn < 10 && log.size() < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"served window", "served pure behind it", "served third"}));

    log.clear();
    ASSERT_TRUE(life.BeginQuit());
    EXPECT_EQ(put("pure first", Inbox::Kind::Pure), Inbox::Admission::Taken);
    EXPECT_EQ(put("waiting", Inbox::Kind::Window), Inbox::Admission::Taken);
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"served pure first"}));
    // The quit goes ahead in this process; the lifecycle cannot come back
    // from there, so the inbox is closed as the quit closes it.
    inbox.Close(QStringLiteral("quitting"));
    EXPECT_EQ(log, (std::vector<std::string>{"served pure first", "refused waiting"}));
    EXPECT_EQ(put("late", Inbox::Kind::Pure), Inbox::Admission::Closed);
    life.AbandonQuit();
}

} // namespace
