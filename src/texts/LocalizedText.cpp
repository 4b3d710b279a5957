#include "texts/LocalizedText.h"

#include "texts/MoCatalogue.h"
#include "texts/UserLanguages.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

using CataloguePtr = std::shared_ptr<const MoCatalogue>;
using CatalogueChain = std::vector<CataloguePtr>;

constexpr const char* kDomainFile = "sivlo.mo";

std::vector<std::filesystem::path> CatalogueFolders()
{
    std::vector<std::filesystem::path> folders;
    auto add = [&folders](std::filesystem::path folder) {
        if (folder.empty())
            return;
        for (const auto& known : folders)
            if (known == folder)
                return;
        folders.push_back(std::move(folder));
    };
    if (const char* fromEnvironment = std::getenv("SIVLO_LOCALE_DIR"))
        add(fromEnvironment);
    // An installation keeps its data beside its bin folder, wherever it was
    // moved to: <prefix>/bin/sivlo reads <prefix>/share/sivlo/locale.
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && executable.has_parent_path())
        add(executable.parent_path().parent_path() / "share" / "sivlo" / "locale");
    add(std::filesystem::path(SIVLO_DATA_DIR) / "locale");
    return folders;
}

// Every catalogue is read at most once and never changes afterwards, so a
// lookup can search a chain it took from here without holding any lock.
class CatalogueStore {
public:
    static CatalogueStore& Shared()
    {
        // Never destroyed: a worker thread may still look a text up while the
        // program's statics are being torn down.
        static CatalogueStore* const store = new CatalogueStore;
        return *store;
    }

    std::shared_ptr<const CatalogueChain> ChainFor(std::string_view language)
    {
        std::lock_guard lock(mutex_);
        if (!folders_)
            folders_ = CatalogueFolders();
        if (!language.empty())
            return BuildChain(CatalogueLanguages(language, {}));
        if (!userChain_)
            userChain_ = BuildChain(CatalogueLanguages({}, LocaleEnvironment::FromProcess()));
        return userChain_;
    }

    void Reset()
    {
        std::lock_guard lock(mutex_);
        folders_.reset();
        userChain_.reset();
        catalogues_.clear();
    }

private:
    CatalogueStore() = default;

    // Called with mutex_ held.
    std::shared_ptr<const CatalogueChain> BuildChain(const std::vector<std::string>& languages)
    {
        auto chain = std::make_shared<CatalogueChain>();
        for (const std::string& language : languages) {
            for (const std::filesystem::path& folder : *folders_) {
                if (CataloguePtr catalogue = Catalogue(folder / language / "LC_MESSAGES" / kDomainFile))
                    chain->push_back(std::move(catalogue));
            }
        }
        return chain;
    }

    // Called with mutex_ held. A missing or damaged file is remembered as null,
    // so it is not read again at every lookup.
    CataloguePtr Catalogue(const std::filesystem::path& path)
    {
        const auto known = catalogues_.find(path.native());
        if (known != catalogues_.end())
            return known->second;
        CataloguePtr catalogue;
        if (std::optional<MoCatalogue> loaded = MoCatalogue::Load(path))
            catalogue = std::make_shared<const MoCatalogue>(std::move(*loaded));
        catalogues_.emplace(path.native(), catalogue);
        return catalogue;
    }

    std::mutex mutex_;
    std::optional<std::vector<std::filesystem::path>> folders_;
    std::shared_ptr<const CatalogueChain> userChain_;
    std::map<std::string, CataloguePtr> catalogues_;
};

} // namespace

std::string LookupLocalizedText(std::string_view key, std::string_view englishDefault,
                                std::string_view language)
{
    const std::shared_ptr<const CatalogueChain> chain = CatalogueStore::Shared().ChainFor(language);
    for (const CataloguePtr& catalogue : *chain) {
        if (const std::string* text = catalogue->Find(key))
            return *text;
    }
    return std::string(englishDefault);
}

void ResetLocalizedTextsForTesting()
{
    CatalogueStore::Shared().Reset();
}
