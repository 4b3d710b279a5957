#pragma once

#include <optional>
#include <string>

// The pasteboard that a Services request carries: an optional Unicode text
// and an optional plain text, both handed over as UTF-8 (the transport
// converts). The handlers read it, clear it and put their result back on it.
class ServicePasteboard
{
public:
    virtual ~ServicePasteboard() = default;
    virtual bool UnicodeTextAvailable() const = 0;
    virtual bool TextAvailable() const = 0;
    virtual std::string GetUnicodeText() const = 0;
    virtual std::string GetText() const = 0;
    virtual void Clear() = 0;
    // False when the text could not be put on the pasteboard.
    virtual bool AddUnicodeText(const std::string& text) = 0;
    virtual bool AddText(const std::string& text) = 0;
};

// A pasteboard held in memory: what the D-Bus methods hand to the handlers
// and read back.
class StringPasteboard : public ServicePasteboard
{
public:
    std::optional<std::string> unicodeText;
    std::optional<std::string> plainText;

    bool UnicodeTextAvailable() const override { return unicodeText.has_value(); }
    bool TextAvailable() const override { return plainText.has_value(); }
    std::string GetUnicodeText() const override { return unicodeText.value_or(std::string()); }
    std::string GetText() const override { return plainText.value_or(std::string()); }
    void Clear() override
    {
        unicodeText.reset();
        plainText.reset();
    }
    bool AddUnicodeText(const std::string& text) override
    {
        unicodeText = text;
        return true;
    }
    bool AddText(const std::string& text) override
    {
        plainText = text;
        return true;
    }
};
