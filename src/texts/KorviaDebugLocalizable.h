#pragma once

#include <string>
#include <string_view>

// The texts of the error-report window, one getter per text: each returns the
// text stored under "KorviaDebugLocalizable.<getter name>" for `language`
// (empty: the user's current language), else its English default.
namespace KorviaDebugLocalizable
{
std::string kErrorWD_Message(std::string_view language = {});
std::string kErrorWD_Submessage(std::string_view language = {});
std::string kErrorWD_ShowDetailBTN(std::string_view language = {});
std::string kErrorWD_HideDetailBTN(std::string_view language = {});
std::string kErrorWD_SaveBTN(std::string_view language = {});
std::string kErrorWD_closeBTN(std::string_view language = {});
std::string kErrorWD_quitBTN(std::string_view language = {});
} // namespace KorviaDebugLocalizable
