#include "platform/RunningInstance.h"

#include "platform/Lifecycle.h"

#include <dbus/dbus.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace RunningInstance {

namespace {

// What the asking thread and the waiting start share; the last of the two to
// let go frees it.
struct Question
{
    std::mutex mutex;
    std::condition_variable told;
    bool answered = false;
    Answer answer = Answer::NoAnswer;
};

Answer AskNow(const std::string& address, const std::string& name)
{
    DBusError failure;
    dbus_error_init(&failure);
    Answer answer = Answer::NoBus;
    // Both wait for the bus: the connection for its Hello, the question for
    // its answer.
    if (DBusConnection* connection = dbus_connection_open_private(address.c_str(), &failure)) {
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        if (dbus_bus_register(connection, &failure)) {
            const bool owned = dbus_bus_name_has_owner(connection, name.c_str(), &failure);
            if (!dbus_error_is_set(&failure))
                answer = owned ? Answer::Running : Answer::NotRunning;
        }
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    dbus_error_free(&failure);
    return answer;
}

} // namespace

Answer Ask(const std::string& address, const std::string& name, int patienceMs)
{
    // The question's thread and the bus's own thread use libdbus at once.
    dbus_threads_init_default();
    auto question = std::make_shared<Question>();
    std::thread([question, address, name] {
        const Answer answer = AskNow(address, name);
        const std::lock_guard lock(question->mutex);
        question->answer = answer;
        question->answered = true;
        question->told.notify_all();
    }).detach();
    // Looked at in short steps: a SIGTERM that comes meanwhile ends the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    std::unique_lock lock(question->mutex);
    while (!question->answered && !Lifecycle::EndRequested() && std::chrono::steady_clock::now() < deadline)
        question->told.wait_for(lock, std::chrono::milliseconds(50));
    return question->answered ? question->answer : Answer::NoAnswer;
}

} // namespace RunningInstance
