#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The program's side of the update framework. On Linux no update framework
// is downloaded or loaded: the system's package manager updates the program.
// The bridge keeps its interface, its user defaults ("SUFeedURL",
// "SUCheckAtStartup") and its log lines, so that the program behaves as one
// whose framework could not be found: start-up logs that, every check logs
// that it could not run, and nothing records a check that did not run.
namespace SparkleModule
{
// Where the bridge's log lines go: the system log at the error level unless a
// test gave a sink of its own (an empty sink restores the system log).
using LogSink = std::function<void(const std::string& line)>;
void SetLogSink(LogSink sink);

// A four-character code as the number whose most significant byte is its
// first character ("sCUP" -> 0x73435550); a shorter code is padded with zeros.
std::uint32_t OSTypeToUInt32(std::string_view code);

namespace Sparkle
{
// The result codes of the event handler.
inline constexpr std::int32_t noErr = 0;
inline constexpr std::int32_t eventParameterNotFoundErr = -9870;
inline constexpr std::int32_t eventNotHandledErr = -9874;

// The located framework: never set, since none is ever loaded.
inline const void* SparkleBundle = nullptr;
// Called for the framework's found-version event.
inline std::function<void(bool newVersion, const std::string& version)> FoundVersionHandler;
// Asked when the framework's command 'sQAP' arrives.
inline std::function<bool()> CancelQuitHandler;

// Looks for the framework; there being none, logs the start-up failure line
// and installs no handler.
void Initialize(const std::filesystem::path& folder);
// Asks the framework to check now. With no framework it logs the
// unable-to-load line and answers False: no check ran, so the caller records
// no check time. True only when a check really ran.
bool CheckForUpdates(bool flag);
// Writes a String user default into the program's preferences domain.
void UserDefault(const std::string& key, const std::string& value);
// The framework function of that name: always null, as no framework is loaded.
const void* GetSparkleFunction(const std::string& name);
void LogUnableToLoadFunction(const std::string& name);
// `text` between two "'" characters.
std::string SingleQuote(const std::string& text);

// An event of the framework, as the handler reads it.
struct Event
{
    std::string eventClass;  // four characters: "Sprk" or "cmds"
    std::uint32_t kind = 0;
    // 'Sprk': the Boolean 'sNew' (nullopt: reading it failed) and the result
    // of reading 'sVrs' (noErr with `version`, or the error).
    std::optional<bool> newVersion;
    std::int32_t versionStatus = noErr;
    std::string version;
    // 'cmds': the HI command's ID (nullopt: reading the command failed).
    std::optional<std::uint32_t> commandID;
};
std::int32_t HandleSparkleEvent(const Event& event);
} // namespace Sparkle

// The command the Check for Updates item posts (menus/SparkleCheckForUpdatesMenuItem
// takes it through SetCheckCommandPoster): 'sCUP', which no framework answers
// here, so posting it does nothing.
void PostCheckForUpdatesCommand();

// The feed address written as "SUFeedURL" at every start.
std::string FeedURL();
} // namespace SparkleModule

namespace Globals
{
// Start-up: writes "SUFeedURL", looks for the framework, binds the two
// callbacks of the application object and reads "SUCheckAtStartup" back into
// Globals::SUCheckAtStartup (True when the key is absent). `bundleFolder` is
// the first place looked at; the program passes the folder of its executable.
void InitializeSparkle(std::function<void(bool, const std::string&)> foundVersion, std::function<bool()> cancelQuit,
                       const std::filesystem::path& bundleFolder);
} // namespace Globals
