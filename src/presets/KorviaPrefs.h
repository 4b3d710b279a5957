#pragma once

#include "presets/KorviaPrefsValue.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// What became of reading a section from its file.
enum class KorviaReadStatus
{
    Ok,         // the file was read and is whole (the section may still be absent)
    Missing,    // no file: the section is empty
    Damaged,    // the file is not a whole file of the format: the section reads empty
    Unreadable, // the file exists but could not be read: the section reads empty
};

struct KorviaWriteResult
{
    enum class Status
    {
        Ok,
        NotStorable, // a name, key or value the format cannot hold; nothing written
        Damaged,     // the file on disk is damaged; left as it is
        ReadFailed,  // the file (or, earlier, this section) could not be read; left as it is
        WriteFailed, // the system refused the write; the previous file is untouched
    };
    Status status = Status::Ok;
    std::string detail;
    explicit operator bool() const { return status == Status::Ok; }
};

// One named section of one file of the sectioned key/value format. It reads the
// section when made, offers typed access to its values, and writes it back on
// request, or when destroyed with changes not yet written. A write keeps every
// other section of the file and moves this one to the end.
//
// A file that is damaged or cannot be read never throws: the section reads as
// empty, readStatus() tells why, and the object refuses to write over that file,
// so a failed read never turns into a rewrite that drops other sections.
class KorviaPrefs
{
public:
    KorviaPrefs(std::filesystem::path file, std::string name);
    // The section `name`; when it holds no values, it takes a copy of the values
    // of section `source` and, when there were any, writes the file at once and
    // sets Imported. Section `source` is left as it is.
    KorviaPrefs(std::filesystem::path file, std::string name, const std::string& source);
    ~KorviaPrefs();
    KorviaPrefs(const KorviaPrefs&) = delete;
    KorviaPrefs& operator=(const KorviaPrefs&) = delete;

    // Typed access; a missing key, or a value of another kind, gives the default.
    bool getBoolValue(std::string_view key) const;                             // False
    std::shared_ptr<KorviaDate> getDateValue(std::string_view key) const;      // now
    double getDblValue(std::string_view key) const;                            // 0
    std::shared_ptr<PrefsIntArray> getIntArrValue(std::string_view key) const; // new empty array
    std::int32_t getIntValue(std::string_view key) const;                      // 0
    std::shared_ptr<PrefStringArray> getStringArrValue(std::string_view key) const; // new empty array
    std::string getStrValue(std::string_view key) const;                       // ""
    KorviaPrefsValue getVariantValue(std::string_view key) const;              // ""

    const std::filesystem::path& getFolderItem() const { return file_; }
    bool isEmpty() const { return read_.empty(); }

    // Stores the value under the key (replacing the value of a key equal without
    // regard to case). Refused, with nothing changed, when the key or the value
    // cannot be stored in the file: a key or text Mac OS Roman cannot hold or
    // that is too long for its field, a null date or array, an array element that
    // is not storable.
    bool setValue(std::string key, KorviaPrefsValue value);
    void removeValue(std::string_view key);
    void removeAllValues();
    // Puts back values taken earlier from values(), as after an undone change;
    // marks the section changed.
    void replaceValues(KorviaPrefsDictionary values);

    KorviaWriteResult writeToFile();
    // Drops the mark of unwritten changes after a failed write that the caller
    // has reported and undone, so that the destruction does not try again.
    void forgetChanges() { changed_ = false; }

    // Set by the copying constructor when it took over the values of `source`.
    bool Imported = false;

    KorviaReadStatus readStatus() const { return status_; }
    // A short reason when the read failed (the damage found, or the system's error).
    const std::string& readProblem() const { return problem_; }
    const std::string& name() const { return version_; }
    bool hasChanges() const { return changed_; }
    const KorviaPrefsDictionary& values() const { return read_; }
    // The result of the write the copying constructor made, if it made one.
    const KorviaWriteResult& importWriteResult() const { return importWrite_; }

private:
    void readFromFile();
    KorviaWriteResult write();

    bool changed_ = false;
    std::filesystem::path file_;
    KorviaPrefsDictionary read_;
    std::string version_;
    KorviaReadStatus status_ = KorviaReadStatus::Missing;
    std::string problem_;
    KorviaWriteResult importWrite_;
};
