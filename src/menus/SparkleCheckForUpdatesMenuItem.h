#pragma once

#include "menus/MenuItem.h"

#include <functional>

namespace SparkleModule {

// The Check for Updates item. Choosing it first posts the update check
// command to whatever carries out update checks, then lets the handlers bound
// to its name run as well.
class SparkleCheckForUpdatesMenuItem : public AppleMenuItem
{
    Q_OBJECT

public:
    using AppleMenuItem::AppleMenuItem;

    // Installed by the update bridge; without one, posting does nothing.
    static void SetCheckCommandPoster(std::function<void()> poster);

    bool Action() override;
};

} // namespace SparkleModule
