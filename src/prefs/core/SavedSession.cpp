#include "prefs/core/SavedSession.h"

#include "engine/strings/CaseFold.h"
#include "platform/core/CFPreferencesMBS.h"

#include <algorithm>
#include <array>
#include <variant>

namespace {

using SettingsTable::Mend;
using SettingsTable::SettingMend;

// The twelve window keys in the order in which they are written, each with
// its field; the ranges of the numbers are the settings table's.
struct WindowKey
{
    std::string_view key;
    std::variant<std::int32_t SessionWindow::*, bool SessionWindow::*, std::string SessionWindow::*> field;
};

constexpr std::array<WindowKey, 12> kWindowKeys = {{
    {"MainWDLeft", &SessionWindow::MainWDLeft},
    {"MainWDTop", &SessionWindow::MainWDTop},
    {"MainWDWidth", &SessionWindow::MainWDWidth},
    {"MainWDHeight", &SessionWindow::MainWDHeight},
    {"MainWDSplitter", &SessionWindow::MainWDSplitter},
    {"ToolbarVisible", &SessionWindow::ToolbarVisible},
    {"MainWDOptionsTab", &SessionWindow::MainWDOptionsTab},
    {"MainWDFieldSelStart", &SessionWindow::MainWDFieldSelStart},
    {"MainWDFieldSelLength", &SessionWindow::MainWDFieldSelLength},
    {"MainWDFieldScrollPos", &SessionWindow::MainWDFieldScrollPos},
    {"MainWDLastTextModified", &SessionWindow::MainWDLastTextModified},
    {"MainWDTitle", &SessionWindow::MainWDTitle},
}};

constexpr std::string_view kTextKey = "MainWDLastTextModified";
const std::string kOpenDocuments = "OpenDocuments";
const std::string kOrderOpenDocuments = "OrderOpenDocuments";

PrefRef ToPref(const SessionWindow& w, const WindowKey& k)
{
    return std::visit(
        [&](auto field) -> PrefRef {
            const auto& v = w.*field;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int32_t>)
                return PrefValue::MakeInteger(v);
            else if constexpr (std::is_same_v<T, bool>)
                return PrefValue::MakeBoolean(v);
            else
                return PrefValue::MakeString(v);
        },
        k.field);
}

// Reads one window key into `w`; a value that cannot be taken leaves the
// default in place and is recorded under `where` + the key.
void ReadKey(SessionWindow& w, const WindowKey& k, const PrefRef& stored, const std::string& where,
             std::vector<SettingMend>* mends)
{
    auto note = [&](Mend m) {
        if (mends)
            mends->push_back({where + std::string(k.key), m});
    };
    if (!stored)
        return note(Mend::Absent);
    std::visit(
        [&](auto field) {
            auto& v = w.*field;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int32_t>) {
                const std::optional<std::int64_t> n = stored->isNumber() ? stored->toInteger() : std::nullopt;
                if (!n)
                    return note(Mend::WrongKind);
                // Held before anything is worked out from it; a choice out
                // of range keeps the default.
                const std::int64_t held = SettingsTable::Held(*n, SettingsTable::WindowNumberRule(k.key), v);
                v = static_cast<std::int32_t>(held);
                if (held != *n)
                    note(Mend::OutOfRange);
            } else if constexpr (std::is_same_v<T, bool>) {
                if (stored->kind() != PrefValue::Kind::Boolean)
                    return note(Mend::WrongKind);
                v = stored->booleanValue();
            } else {
                if (!stored->isString())
                    return note(Mend::WrongKind);
                v = stored->stringValue();
            }
        },
        k.field);
}

} // namespace

void SavedSession::Write(CFPreferencesMBS& prefs, std::int32_t mode) const
{
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
    PrefValue::Array dictionaries;
    if (mode == 0) {
        static const SessionWindow kNoWindow;
        const SessionWindow& first = windows.empty() ? kNoWindow : windows.front();
        for (const WindowKey& k : kWindowKeys)
            prefs.SetAppValue(std::string(k.key), ToPref(first, k), app);
        for (std::size_t i = 1; i < windows.size(); ++i) {
            if (windows[i].MainWDLastTextModified.empty())
                continue;
            PrefValue::Dictionary d;
            for (const WindowKey& k : kWindowKeys)
                d.emplace(k.key, ToPref(windows[i], k));
            dictionaries.push_back(PrefValue::MakeDictionary(std::move(d)));
        }
    }
    PrefValue::Array titles;
    titles.reserve(order.size());
    for (const std::string& title : order)
        titles.push_back(PrefValue::MakeString(title));
    prefs.SetAppValue(kOrderOpenDocuments, PrefValue::MakeArray(std::move(titles)), app);
    prefs.SetAppValue(kOpenDocuments, PrefValue::MakeArray(std::move(dictionaries)), app);
}

SavedSession SavedSession::Read(const CFPreferencesMBS& prefs, std::int32_t mode,
                                std::vector<SettingMend>* mends)
{
    const std::string& app = CFPreferencesMBS::kCurrentApplication;
    SavedSession session;

    SessionWindow& first = session.windows.emplace_back();
    for (const WindowKey& k : kWindowKeys) {
        if (k.key == kTextKey && mode != 0)
            continue;
        ReadKey(first, k, prefs.CopyAppValue(std::string(k.key), app), std::string(), mends);
    }
    session.firstWindowTakesClipboard = mode == 2;

    auto note = [&](const std::string& key, Mend m) {
        if (mends)
            mends->push_back({key, m});
    };

    const PrefRef documents = prefs.CopyAppValue(kOpenDocuments, app);
    if (!documents)
        note(kOpenDocuments, Mend::Absent);
    else if (documents->kind() != PrefValue::Kind::Array)
        note(kOpenDocuments, Mend::WrongKind);
    else {
        const PrefValue::Array& items = documents->arrayValue();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string where = kOpenDocuments + "/" + std::to_string(i);
            if (!items[i] || items[i]->kind() != PrefValue::Kind::Dictionary) {
                note(where, Mend::WrongKind);
                continue;
            }
            SessionWindow& w = session.windows.emplace_back();
            for (const WindowKey& k : kWindowKeys)
                ReadKey(w, k, items[i]->item(std::string(k.key)), where + "/", mends);
        }
    }

    const PrefRef order = prefs.CopyAppValue(kOrderOpenDocuments, app);
    if (!order)
        note(kOrderOpenDocuments, Mend::Absent);
    else if (order->kind() != PrefValue::Kind::Array)
        note(kOrderOpenDocuments, Mend::WrongKind);
    else {
        const PrefValue::Array& items = order->arrayValue();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i] || !items[i]->isString()) {
                note(kOrderOpenDocuments + "/" + std::to_string(i), Mend::WrongKind);
                continue;
            }
            session.order.push_back(items[i]->stringValue());
        }
    }
    return session;
}

std::vector<std::size_t> SavedSession::ShowOrder() const
{
    std::vector<std::size_t> shown;
    // From the last title to the first: the window of the first title is shown
    // last and ends in front. A window named twice takes the place of the title
    // nearer the front.
    for (std::size_t i = order.size(); i-- > 0;) {
        for (std::size_t j = 0; j < windows.size(); ++j) {
            if (!CaseFold::Equal(order[i], windows[j].MainWDTitle))
                continue;
            std::erase(shown, j);
            shown.push_back(j);
        }
    }
    if (shown.empty() && !windows.empty())
        shown.push_back(0);
    return shown;
}
