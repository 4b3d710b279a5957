/*
 * Holds one section of a prefs file in memory as a dictionary of typed values and carries it to
 * and from disk. Construction reads the whole file, has KorviaPrefsFormat check it and keeps the
 * records of the one section; the getters and setters then work on memory alone. Changes set
 * changed_, which a successful write clears and the destructor looks at for a last write. The
 * outcome of the read governs writing too, and a write reads the file anew to replace just this
 * section in it.
 */
#include "presets/KorviaPrefs.h"

#include "errors/core/Guarded.h"
#include "platform/core/AtomicFile.h"
#include "presets/KorviaPrefsFormat.h"
#include "presets/PresetsText.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace
{
// Applies early the checks that SerializeRecords repeats for text, dates and text arrays, so that
// setValue can refuse a value at once instead of leaving a section whose later writes all fail.
bool Storable(const KorviaPrefsValue& value)
{
    return std::visit(
        [](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return KorviaPrefsFormat::CheckMacRomanField(v, KorviaPrefsFormat::kMaxStringBytes)
                       == KorviaPrefsFormat::TextProblem::None;
            else if constexpr (std::is_same_v<T, std::shared_ptr<KorviaDate>>
                               || std::is_same_v<T, std::shared_ptr<PrefsIntArray>>)
                return v != nullptr;
            else if constexpr (std::is_same_v<T, std::shared_ptr<PrefStringArray>>)
                return v != nullptr && v->storable();
            else
                return true;
        },
        value);
}
} // namespace

KorviaPrefs::KorviaPrefs(std::filesystem::path file, std::string name)
    : file_(std::move(file)), version_(std::move(name))
{
    Guarded("KorviaPrefs.Constructor(FolderItem,String)", [&] { readFromFile(); });
}

KorviaPrefs::KorviaPrefs(std::filesystem::path file, std::string name, const std::string& source)
    : KorviaPrefs(std::move(file), std::move(name))
{
    Guarded("KorviaPrefs.Constructor(FolderItem,String,String)", [&] {
        // A missing file has no source section to copy from, and a damaged or unreadable one must
        // not be written.
        if (!isEmpty() || status_ != KorviaReadStatus::Ok)
            return;
        const std::string own = version_;
        // readFromFile looks up its section by version_, so the source's name stands there for one
        // read. The own name has to be back before writeToFile, or the values would be written
        // under the source's name.
        version_ = source;
        readFromFile();
        version_ = own;
        if (isEmpty() || status_ != KorviaReadStatus::Ok)
            return;
        Imported = true;
        // Set before the write, so that a failed one leaves the mark and the destructor tries
        // again.
        changed_ = true;
        importWrite_ = writeToFile();
    });
}

KorviaPrefs::~KorviaPrefs()
{
    if (!changed_)
        return;
    // A destructor passes nothing on: a failure is told on the error stream.
    try {
        const auto result = writeToFile();
        if (!result)
            std::cerr << "Sivlo: the section \"" << version_ << "\" of " << file_ << " was not saved: "
                      << result.detail << '\n';
    } catch (const std::exception& error) {
        std::cerr << "Sivlo: the section \"" << version_ << "\" of " << file_ << " was not saved: "
                  << error.what() << '\n';
    } catch (...) {
    }
}

void KorviaPrefs::readFromFile()
{
    read_.clear();
    problem_.clear();
    const auto file = AtomicFile::ReadWhole(file_, KorviaPrefsFormat::kMaxFileBytes);
    switch (file.status) {
    case AtomicFile::ReadStatus::Missing:
        status_ = KorviaReadStatus::Missing;
        return;
    case AtomicFile::ReadStatus::Failed:
        status_ = KorviaReadStatus::Unreadable;
        problem_ = file.error;
        return;
    case AtomicFile::ReadStatus::TooLarge:
        status_ = KorviaReadStatus::Damaged;
        problem_ = "file too large";
        return;
    case AtomicFile::ReadStatus::Ok:
        break;
    }
    KorviaPrefsFormat::Layout layout;
    // ParseLayout walks the records of every section, so damage anywhere in the file makes this
    // section read as empty and keeps write() from replacing the file.
    if (!KorviaPrefsFormat::ParseLayout(file.bytes, layout, problem_)) {
        status_ = KorviaReadStatus::Damaged;
        return;
    }
    status_ = KorviaReadStatus::Ok;
    // An absent section stays empty with the status Ok. The result of ParseRecords needs no test,
    // as ParseLayout has already parsed this same span.
    if (const auto* span = KorviaPrefsFormat::FindSection(layout, version_))
        KorviaPrefsFormat::ParseRecords(file.bytes, span->start, span->end, &read_, problem_);
}

// Kinds are not converted here: an integer 1 under the key reads as false.
bool KorviaPrefs::getBoolValue(std::string_view key) const
{
    const auto* value = read_.find(key);
    const auto* b = value ? std::get_if<bool>(value) : nullptr;
    return b ? *b : false;
}

// Hands out the stored pointer, not a copy: a caller that alters the date alters the section
// without setting changed_. The default is a fresh object that the section does not hold. The
// array getters work the same way.
std::shared_ptr<KorviaDate> KorviaPrefs::getDateValue(std::string_view key) const
{
    const auto* value = read_.find(key);
    const auto* date = value ? std::get_if<std::shared_ptr<KorviaDate>>(value) : nullptr;
    return date && *date ? *date : KorviaDate::Now();
}

double KorviaPrefs::getDblValue(std::string_view key) const
{
    const auto* value = read_.find(key);
    if (!value)
        return 0;
    if (const auto* d = std::get_if<double>(value))
        return *d;
    if (const auto* i = std::get_if<std::int32_t>(value))
        return *i;
    return 0;
}

std::shared_ptr<PrefsIntArray> KorviaPrefs::getIntArrValue(std::string_view key) const
{
    const auto* value = read_.find(key);
    const auto* array = value ? std::get_if<std::shared_ptr<PrefsIntArray>>(value) : nullptr;
    return array && *array ? *array : std::make_shared<PrefsIntArray>();
}

std::int32_t KorviaPrefs::getIntValue(std::string_view key) const
{
    const auto* value = read_.find(key);
    if (!value)
        return 0;
    if (const auto* i = std::get_if<std::int32_t>(value))
        return *i;
    if (const auto* d = std::get_if<double>(value)) {
        // Tested before the cast, which is undefined for NaN or a value out of range. The fraction
        // is cut toward zero: 2.9 gives 2 and -2.9 gives -2, while 3e9 falls through to 0.
        if (std::isfinite(*d) && *d >= std::numeric_limits<std::int32_t>::min()
            && *d <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(*d);
    }
    return 0;
}

std::shared_ptr<PrefStringArray> KorviaPrefs::getStringArrValue(std::string_view key) const
{
    const auto* value = read_.find(key);
    const auto* array = value ? std::get_if<std::shared_ptr<PrefStringArray>>(value) : nullptr;
    return array && *array ? *array : std::make_shared<PrefStringArray>();
}

std::string KorviaPrefs::getStrValue(std::string_view key) const
{
    const auto* value = read_.find(key);
    const auto* s = value ? std::get_if<std::string>(value) : nullptr;
    return s ? *s : std::string();
}

KorviaPrefsValue KorviaPrefs::getVariantValue(std::string_view key) const
{
    const auto* value = read_.find(key);
    return value ? *value : KorviaPrefsValue(std::string());
}

bool KorviaPrefs::setValue(std::string key, KorviaPrefsValue value)
{
    if (KorviaPrefsFormat::CheckMacRomanField(key, KorviaPrefsFormat::kMaxNameBytes)
            != KorviaPrefsFormat::TextProblem::None
        || !Storable(value))
        return false;
    read_.set(std::move(key), std::move(value));
    changed_ = true;
    return true;
}

// Marks a change even when the key was absent, so the file is written all the same.
void KorviaPrefs::removeValue(std::string_view key)
{
    read_.remove(key);
    changed_ = true;
}

// An emptied section leaves the file at the next write, since Rebuild drops sections without
// records.
void KorviaPrefs::removeAllValues()
{
    read_.clear();
    changed_ = true;
}

// Takes the values unchecked, unlike setValue; one that cannot be stored shows up only as
// NotStorable from the write.
void KorviaPrefs::replaceValues(KorviaPrefsDictionary values)
{
    read_ = std::move(values);
    changed_ = true;
}

KorviaWriteResult KorviaPrefs::writeToFile()
{
    // A failure that the guard absorbs is still a failed write, never a success.
    return Guarded("KorviaPrefs.writeToFile", [&] { return write(); },
                   KorviaWriteResult{KorviaWriteResult::Status::WriteFailed, "unexpected failure"});
}

KorviaWriteResult KorviaPrefs::write()
{
    using Status = KorviaWriteResult::Status;
    // Judged by the read this object made: a file repaired since then is still refused until a new
    // object reads it.
    if (status_ == KorviaReadStatus::Damaged)
        return {Status::Damaged, problem_};
    if (status_ == KorviaReadStatus::Unreadable)
        return {Status::ReadFailed, problem_};
    // Rebuild falls back to an empty name when this one cannot be encoded, so the name has to be
    // checked before it is called.
    if (KorviaPrefsFormat::CheckMacRomanField(version_, KorviaPrefsFormat::kMaxNameBytes)
        != KorviaPrefsFormat::TextProblem::None)
        return {Status::NotStorable, "section name \"" + version_ + "\" cannot be stored"};
    std::string problem;
    const auto records = KorviaPrefsFormat::SerializeRecords(read_, problem);
    if (!records)
        return {Status::NotStorable, problem};

    // The directory is taken from the file as it is now, so that other objects'
    // writes to other sections since this one was read are kept.
    const auto file = AtomicFile::ReadWhole(file_, KorviaPrefsFormat::kMaxFileBytes);
    KorviaPrefsFormat::Layout layout;
    switch (file.status) {
    case AtomicFile::ReadStatus::Missing:
        break;
    case AtomicFile::ReadStatus::Failed:
        return {Status::ReadFailed, file.error};
    case AtomicFile::ReadStatus::TooLarge:
        return {Status::Damaged, "file too large"};
    case AtomicFile::ReadStatus::Ok:
        if (!KorviaPrefsFormat::ParseLayout(file.bytes, layout, problem))
            return {Status::Damaged, problem};
        break;
    }
    const auto rebuilt = KorviaPrefsFormat::Rebuild(file.bytes, layout, version_, *records);
    if (!rebuilt)
        return {Status::NotStorable, "file too large"};

    std::string error;
    if (rebuilt->empty()) {
        // No section is left, and the format has no form for an empty file: the
        // file goes, and a missing file reads as empty.
        if (file.status == AtomicFile::ReadStatus::Ok && !AtomicFile::Remove(file_, error))
            return {Status::WriteFailed, error};
    } else if (!AtomicFile::Write(file_, *rebuilt, error)) {
        return {Status::WriteFailed, error};
    }
    // Reached only once the file is written, removed or found to be already gone; the returns
    // above keep the mark as it was, so the destructor tries again.
    changed_ = false;
    return {};
}
