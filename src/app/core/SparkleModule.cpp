/*
 * Keeps the program's side of an update framework that is never loaded. Start-up goes through
 * InitializeSparkle, which stores the feed address as a user default, lets Initialize log the
 * missing framework, keeps the two callbacks and reads the start-up check setting. The callbacks
 * are reached only through HandleSparkleEvent, which turns an event into a call and a result code.
 * Log lines meet in Log, which chooses between a replaceable sink and the system log.
 */
#include "app/core/SparkleModule.h"

#include "errors/core/Guarded.h"
#include "platform/core/CFPreferencesMBS.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <syslog.h>

namespace SparkleModule
{
namespace
{
// Made on first use, so a sink can be set even while other static objects are still being built.
// SetLogSink writes it and Log reads it.
LogSink& Sink()
{
    static LogSink sink;
    return sink;
}

void Log(const std::string& line)
{
    // An empty std::function tests false here; calling it would throw std::bad_function_call.
    if (Sink()) {
        Sink()(line);
        return;
    }
    ::openlog("sivlo", LOG_PID, LOG_USER);
    ::syslog(LOG_ERR, "%s", line.c_str());
}

std::uint32_t FourCharCode(std::string_view code)
{
    // Each round shifts the earlier characters up one byte: "AB" gives 0x41420000. Characters
    // after the fourth are ignored, and the cast to an unsigned byte keeps one above 0x7F from
    // spreading its sign over the higher bytes.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | (i < code.size() ? static_cast<std::uint8_t>(code[i]) : 0u);
    return value;
}
} // namespace

void SetLogSink(LogSink sink)
{
    Sink() = std::move(sink);
}

std::uint32_t OSTypeToUInt32(std::string_view code)
{
    return Guarded("Sparkle.OSTypeToUInt32", [&] { return FourCharCode(code); });
}

std::string FeedURL()
{
    // No separator is added between the two parts, so the site address has to end with its own
    // slash.
    return Locales::kKorviaSiteURL() + "version_checking/sivlo.xml";
}

namespace Sparkle
{
void Initialize(const std::filesystem::path& folder)
{
    // No update framework is ever loaded from the bundle, the user's or the
    // system's folders: the package manager updates the program.
    (void)folder;
    SparkleBundle = nullptr;
    Log("Sparkle initialization failed: unable to locate Sparkle.framework.");
}

bool CheckForUpdates(bool flag)
{
    (void)flag;
    // With no framework loaded its function is never found: the check does
    // not run, and the caller must not record that it did.
    LogUnableToLoadFunction("SUSparkleCheckForUpdates");
    return false;
}

void UserDefault(const std::string& key, const std::string& value)
{
    Guarded("SparkleModule.Sparkle.UserDefault(String,String)", [&] {
        CFPreferencesMBS::Shared().SetAppValue(key, PrefValue::MakeString(value),
                                               CFPreferencesMBS::kCurrentApplication);
    });
}

const void* GetSparkleFunction(const std::string& name)
{
    // An empty name, or no bundle, gives null; and no bundle is ever loaded.
    (void)name;
    return nullptr;
}

void LogUnableToLoadFunction(const std::string& name)
{
    Guarded("Sparkle.LogUnableToLoadFunction",
            [&] { Log("Unable to load function " + name + " from Sparkle.framework."); });
}

std::string SingleQuote(const std::string& text)
{
    return Guarded("Sparkle.SingleQuote", [&] { return "'" + text + "'"; });
}

std::int32_t HandleSparkleEvent(const Event& event)
{
    return Guarded("Sparkle.HandleSparkleEvent", [&]() -> std::int32_t {
        if (event.eventClass == "Sprk" && event.kind == 1) {
            // Both are tested before use: newVersion is dereferenced below, and an unset handler
            // cannot be called.
            if (!FoundVersionHandler || !event.newVersion) return eventNotHandledErr;
            if (event.versionStatus == noErr) {
                FoundVersionHandler(*event.newVersion, event.version);
            } else if (event.versionStatus == eventParameterNotFoundErr) {
                // A version that is merely absent still reaches the handler, as an empty string;
                // event.version is not consulted.
                FoundVersionHandler(*event.newVersion, std::string());
            } else {
                // Other read errors are logged without calling the handler, yet the event still
                // counts as handled.
                Log("Error " + std::to_string(event.versionStatus) + " returned while handling Sparkle Carbon event.");
            }
            return noErr;
        }
        if (event.eventClass == "cmds" && event.kind == 1) {
            if (!event.commandID) return eventNotHandledErr;
            // The command arrives as a number, so the code is packed the same way: "sQAP" is
            // 0x73514150. The callback's true becomes noErr, its false eventNotHandledErr.
            if (*event.commandID == FourCharCode("sQAP") && CancelQuitHandler)
                return CancelQuitHandler() ? noErr : eventNotHandledErr;
            return eventNotHandledErr;
        }
        return eventNotHandledErr;
    }, eventNotHandledErr);
}
} // namespace Sparkle

void PostCheckForUpdatesCommand()
{
    Guarded("SparkleCheckForUpdatesMenuItem.Action", [&] {
        // The command would go to the update framework's handler; there is none.
        (void)OSTypeToUInt32("sCUP");
    });
}

} // namespace SparkleModule

namespace Globals
{
void InitializeSparkle(std::function<void(bool, const std::string&)> foundVersion, std::function<bool()> cancelQuit,
                       const std::filesystem::path& bundleFolder)
{
    Guarded("Globals.InitializeSparkle", [&] {
        const auto frameworkFolder = bundleFolder / "Contents" / "Frameworks" / "Sparkle.framework";
        SparkleModule::Sparkle::UserDefault("SUFeedURL", SparkleModule::FeedURL());
        SparkleModule::Sparkle::Initialize(frameworkFolder);
        SparkleModule::Sparkle::FoundVersionHandler = std::move(foundVersion);
        SparkleModule::Sparkle::CancelQuitHandler = std::move(cancelQuit);
        const PrefRef value = CFPreferencesMBS::Shared().CopyAppValue("SUCheckAtStartup",
                                                                       CFPreferencesMBS::kCurrentApplication);
        // A stored value of another kind than Boolean matches neither branch and leaves the
        // setting as it was.
        if (!value)
            Globals::SUCheckAtStartup = true;
        else if (value->kind() == PrefValue::Kind::Boolean)
            Globals::SUCheckAtStartup = value->booleanValue();
    });
}
} // namespace Globals
