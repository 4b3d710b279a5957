/*
 * Builds immutable preference values and reads them back, strictly by kind or leniently for
 * settings. A value is a kind tag plus a variant, and the two are separate: String and Data both
 * rest on string storage, Real and Date both on a double. The exact readers look only at the
 * storage and fall back to zero, false or an empty container, so the lenient readers and the
 * comparison switch on the kind first and then call them.
 */
#include "platform/core/PrefValue.h"

#include <cassert>
#include <cmath>

namespace {

// T is deduced by value, so the argument's type alone picks the variant alternative; the kind
// passed beside it must suit that type.
template <class T>
PrefRef make(PrefValue::Kind kind, T value)
{
    return std::make_shared<const PrefValue>(PrefValue::Private(), kind, std::move(value));
}

} // namespace

PrefRef PrefValue::MakeString(std::string utf8) { return make(Kind::String, std::move(utf8)); }
PrefRef PrefValue::MakeSharedString(std::shared_ptr<const std::string> utf8)
{
    return make(Kind::String, std::move(utf8));
}
PrefRef PrefValue::MakeInteger(std::int64_t value) { return make(Kind::Integer, value); }
PrefRef PrefValue::MakeReal(double value) { return make(Kind::Real, value); }
PrefRef PrefValue::MakeBoolean(bool value) { return make(Kind::Boolean, value); }
PrefRef PrefValue::MakeDate(double secondsSince2001) { return make(Kind::Date, secondsSince2001); }
PrefRef PrefValue::MakeData(std::string bytes) { return make(Kind::Data, std::move(bytes)); }
PrefRef PrefValue::MakeArray(Array items) { return make(Kind::Array, std::move(items)); }
PrefRef PrefValue::MakeDictionary(Dictionary items) { return make(Kind::Dictionary, std::move(items)); }

const std::string& PrefValue::stringValue() const
{
    assert(kind_ == Kind::String || kind_ == Kind::Data);
    // Static, because the caller gets a reference that must outlive the call.
    static const std::string empty;
    if (const auto* s = std::get_if<std::string>(&data_))
        return *s;
    // A null shared pointer is stored as it came and reads as the empty string here.
    if (const auto* shared = std::get_if<std::shared_ptr<const std::string>>(&data_); shared && *shared)
        return **shared;
    return empty;
}

std::int64_t PrefValue::integerValue() const
{
    const auto* v = std::get_if<std::int64_t>(&data_);
    return v ? *v : 0;
}

double PrefValue::realValue() const
{
    const auto* v = std::get_if<double>(&data_);
    return v ? *v : 0.0;
}

bool PrefValue::booleanValue() const
{
    const auto* v = std::get_if<bool>(&data_);
    return v ? *v : false;
}

double PrefValue::dateValue() const { return realValue(); }

const PrefValue::Array& PrefValue::arrayValue() const
{
    static const Array empty;
    const auto* v = std::get_if<Array>(&data_);
    return v ? *v : empty;
}

const PrefValue::Dictionary& PrefValue::dictionaryValue() const
{
    static const Dictionary empty;
    const auto* v = std::get_if<Dictionary>(&data_);
    return v ? *v : empty;
}

std::optional<std::int64_t> PrefValue::toInteger() const
{
    switch (kind_) {
    case Kind::Integer: return integerValue();
    case Kind::Real: {
        const double d = realValue();
        // Out-of-range and NaN reals are not numbers a setting can use.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        // The cast drops the fraction towards zero: 2.9 gives 2, -2.9 gives -2. The bounds above
        // lie just inside the 64-bit range, outside which the cast would be undefined.
        return static_cast<std::int64_t>(d);
    }
    case Kind::Boolean: return booleanValue() ? 1 : 0;
    default: return std::nullopt;
    }
}

std::optional<double> PrefValue::toReal() const
{
    switch (kind_) {
    case Kind::Integer: return static_cast<double>(integerValue());
    case Kind::Real:
    case Kind::Date: return realValue();
    default: return std::nullopt;
    }
}

std::optional<bool> PrefValue::toBoolean() const
{
    switch (kind_) {
    case Kind::Boolean: return booleanValue();
    case Kind::Integer: return integerValue() != 0;
    // Nothing is rounded first, so 0.5 is true although toInteger makes it 0.
    case Kind::Real: return realValue() != 0.0;
    default: return std::nullopt;
    }
}

PrefRef PrefValue::item(const std::string& key) const
{
    // A value of another kind yields the empty dictionary, so the lookup ends in null rather than
    // failing.
    const auto& dict = dictionaryValue();
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : it->second;
}

bool PrefValue::operator==(const PrefValue& other) const
{
    // No conversion between kinds: Integer 1 and Real 1.0 differ, as do a String and a Data of the
    // same bytes.
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::Array: {
        const auto& a = arrayValue();
        const auto& b = other.arrayValue();
        if (a.size() != b.size())
            return false;
        // Items are compared by content, recursively, where the variant's own comparison would
        // compare pointers. A null item equals only another null.
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!a[i] != !b[i] || (a[i] && !(*a[i] == *b[i])))
                return false;
        return true;
    }
    case Kind::Dictionary: {
        const auto& a = dictionaryValue();
        const auto& b = other.dictionaryValue();
        if (a.size() != b.size())
            return false;
        // Both maps are sorted by key and equally long, so one step in each keeps matching entries
        // side by side.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
            if (ia->first != ib->first || !ia->second != !ib->second
                || (ia->second && !(*ia->second == *ib->second)))
                return false;
        return true;
    }
    // Held or shared, a string is its bytes.
    case Kind::String:
    case Kind::Data: {
        const std::string& a = stringValue();
        const std::string& b = other.stringValue();
        // Two values sharing one text have the same address and are equal without reading it.
        return &a == &b || a == b;
    }
    default: return data_ == other.data_;
    }
}
