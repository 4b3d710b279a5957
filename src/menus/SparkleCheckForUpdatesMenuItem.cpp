#include "menus/SparkleCheckForUpdatesMenuItem.h"

namespace SparkleModule {

namespace {

std::function<void()>& CheckCommandPoster()
{
    static std::function<void()> poster;
    return poster;
}

} // namespace

void SparkleCheckForUpdatesMenuItem::SetCheckCommandPoster(std::function<void()> poster)
{
    CheckCommandPoster() = std::move(poster);
}

bool SparkleCheckForUpdatesMenuItem::Action()
{
    if (const auto& poster = CheckCommandPoster())
        poster();
    // Not handled: the application's own handler for the item runs next.
    return false;
}

} // namespace SparkleModule
