#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A message for the user about the presets and their files: a short message and
// an explanation, in the user's language.
struct PresetsAlert
{
    std::string message;
    std::string explanation;

    // The one text of a plain message box: the message, an empty line and the
    // explanation. Line breaks are carriage returns, as in every text of the
    // program's tables; the window that shows it turns them into its own.
    std::string text() const { return message + "\r\r" + explanation; }
};

// Where the presets code sends its messages. The program's windows plug in a
// handler that shows a message box; without one, messages go to the standard
// error stream so that nothing is lost.
namespace PresetsAlerts
{
using Handler = std::function<void(const PresetsAlert&)>;

// Installs `handler` (empty: back to the standard error stream) and returns the
// one it replaces.
Handler SetHandler(Handler handler);
void Show(const PresetsAlert& alert);

// Installs a handler for the life of one scope, then puts the previous one back.
class ScopedHandler
{
public:
    explicit ScopedHandler(Handler handler) : previous_(SetHandler(std::move(handler))) {}
    ~ScopedHandler() { SetHandler(std::move(previous_)); }
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

private:
    Handler previous_;
};

// The messages themselves.
PresetsAlert DamagedFile(const std::filesystem::path& file);
PresetsAlert FileNotRead(const std::filesystem::path& file, std::string_view reason);
PresetsAlert FileNotSaved(const std::filesystem::path& file, std::string_view reason);
// A damaged file was moved aside, to `aside`, and a new one starts.
PresetsAlert FileSetAside(const std::filesystem::path& file, const std::filesystem::path& aside);
PresetsAlert FolderNotCreated(const std::filesystem::path& folder, std::string_view reason);
PresetsAlert NameAlreadyUsed();

// Why a preset name, or a text of a replace entry, cannot be stored in a
// presets file (a character Mac OS Roman has no byte for, or too long for its
// field); nothing when it can. The text is never altered to make it fit.
std::optional<PresetsAlert> NameProblem(std::string_view name);
std::optional<PresetsAlert> ReplaceTextProblem(std::string_view text);
} // namespace PresetsAlerts
