#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class PrefValue;

// A value of the preferences domain. Values are immutable and shared: reading
// the same large text many times (the session restore does) copies a pointer,
// never the text. A null PrefRef means "no value under this key".
using PrefRef = std::shared_ptr<const PrefValue>;

class PrefValue
{
public:
    enum class Kind { String, Integer, Real, Boolean, Date, Data, Array, Dictionary };
    using Array = std::vector<PrefRef>;
    using Dictionary = std::map<std::string, PrefRef>;

    static PrefRef MakeString(std::string utf8);
    // A string held by someone else too (a window's text), shared rather
    // than copied: a session of a gigabyte of texts is not held twice over
    // while it is written. Null is the empty string.
    static PrefRef MakeSharedString(std::shared_ptr<const std::string> utf8);
    static PrefRef MakeInteger(std::int64_t value);
    static PrefRef MakeReal(double value);
    static PrefRef MakeBoolean(bool value);
    // Seconds since 2001-01-01 00:00:00 UTC, the property-list epoch.
    static PrefRef MakeDate(double secondsSince2001);
    static PrefRef MakeData(std::string bytes);
    static PrefRef MakeArray(Array items);
    static PrefRef MakeDictionary(Dictionary items);

    Kind kind() const { return kind_; }
    bool isString() const { return kind_ == Kind::String; }
    bool isNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Real; }

    // Exact accessors: the value must be of that kind (checked in debug builds).
    const std::string& stringValue() const;   // String and Data
    std::int64_t integerValue() const;
    double realValue() const;
    bool booleanValue() const;
    double dateValue() const;
    const Array& arrayValue() const;
    const Dictionary& dictionaryValue() const;

    // Lenient readers for settings: a number of either kind, a Boolean or a
    // number as a Boolean; nullopt when the kind does not fit.
    std::optional<std::int64_t> toInteger() const;
    std::optional<double> toReal() const;
    std::optional<bool> toBoolean() const;

    // A dictionary's entry, or null.
    PrefRef item(const std::string& key) const;

    bool operator==(const PrefValue& other) const;

    struct Private {};
    using Data = std::variant<std::monostate, std::string, std::shared_ptr<const std::string>, std::int64_t, double,
                              bool, Array, Dictionary>;
    // Made only through the Make functions above.
    template <class T>
    PrefValue(Private, Kind kind, T&& value)
        : kind_(kind), data_(std::in_place_type<std::decay_t<T>>, std::forward<T>(value))
    {
    }

private:
    Kind kind_;
    Data data_;
};
