#pragma once

// What the benchmarks of opening and saving large text files share: a scratch
// folder, the test text and its files, and the bare QSaveFile write that
// saving is set beside.

#include "EngineTextGenerator.h"

#include <QSaveFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace bench {

// A new folder "/tmp/<name>-XXXXXX"; a run that cannot make one stops.
inline std::filesystem::path MakeScratchFolder(const char* name)
{
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// A scratch folder that goes, with all it holds, when the object goes.
class ScratchFolder
{
public:
    explicit ScratchFolder(const char* name) : path_(MakeScratchFolder(name)) {}
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// English-like text of about `bytes` bytes of UTF-8 with accented letters and
// an emoji as whole words (never a cut sequence) about every 5000 bytes, its
// line ends written as `lineEnd`.
inline std::string MakeFileText(std::size_t bytes, char lineEnd)
{
    const std::string base = GenerateEnglishLikeText(bytes);
    std::string text;
    text.reserve(base.size() + base.size() / 500);
    std::size_t next = 1000;
    for (const char c : base) {
        if (c == ' ' && text.size() >= next) {
            text += " caf\xC3\xA9 \xF0\x9F\x98\x80";
            next = text.size() + 5000;
        }
        text += c == '\r' ? lineEnd : c;
    }
    return text;
}

inline std::filesystem::path WriteFile(const std::filesystem::path& folder, const char* name, const std::string& bytes)
{
    const auto file = folder / name;
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

// The bytes of `text` in UTF-16 LE with its mark FF FE.
inline std::string Utf16LeWithMark(const QString& text)
{
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), static_cast<std::size_t>(text.size()) * 2);
    return bytes;
}

// QSaveFile writing the mark EF BB BF and `text` from memory to `file`, the
// least that saving the text as UTF-8 with its mark can cost.
inline void BareQSaveFile(benchmark::State& state, const std::filesystem::path& file, const std::string& text)
{
    const QString path = QString::fromStdString(file.string());
    for (auto _ : state) {
        QSaveFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write("\xEF\xBB\xBF", 3);
        out.write(text.data(), static_cast<qint64>(text.size()));
        if (!out.commit()) state.SkipWithError("QSaveFile failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

} // namespace bench
