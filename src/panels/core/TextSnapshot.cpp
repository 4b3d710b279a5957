#include "panels/core/TextSnapshot.h"

std::shared_ptr<const TextSnapshot> TextSnapshot::Ready(std::shared_ptr<const std::string> text)
{
    if (!text) text = std::make_shared<const std::string>();
    return std::shared_ptr<const TextSnapshot>(new TextSnapshot(std::move(text)));
}

std::shared_ptr<const TextSnapshot> TextSnapshot::Ready(std::string text)
{
    return Ready(std::make_shared<const std::string>(std::move(text)));
}

std::shared_ptr<const TextSnapshot> TextSnapshot::Later(Make make)
{
    return std::shared_ptr<const TextSnapshot>(new TextSnapshot(std::move(make)));
}

const std::string& TextSnapshot::Text() const
{
    std::call_once(once_, [this] {
        if (text_) return;
        text_ = std::make_shared<const std::string>(make_ ? make_() : std::string());
        // What it was made from is no longer needed.
        make_ = nullptr;
    });
    return *text_;
}
