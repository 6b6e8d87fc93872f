/*
 * Answers version queries from the store's schema number and passes upgrade and compaction on to
 * the store, which it shares through a shared_ptr and so keeps alive.
 */
#include "sdk/catalogue/ITevDB4DBUtility.h"
#include "sdk/catalogue/TevDB4Object.h"

namespace {

class DBUtility final : public TevDB4Object<ITevDB4DBUtility> {
public:
    explicit DBUtility(std::shared_ptr<TevDB4Store> s) : store_(std::move(s)) {}

    TevDB4Result GetVersion(std::uint32_t* catalogueVersion, std::uint32_t* libraryVersion) override
    {
        if (!catalogueVersion)
            return kTevDB4_ErrInvalidArg;
        const int schema = store_->schemaVersion();
        // Zero or less counts as an unreadable version; neither output is written then.
        if (schema <= 0)
            return TevDB4Fail(kTevDB4_ErrDatabase, "cannot read the catalogue version");
        *catalogueVersion = TevDB4Store::catalogueVersionOfSchema(schema);
        // The library version is optional, unlike the catalogue version.
        if (libraryVersion)
            *libraryVersion = kTevDB4CurrentCatalogueVersion;
        return kTevDB4_OK;
    }

    TevDB4Result UpgradeDatabase(TevDB4ProgressCallback callback, void* context) override
    {
        return store_->upgrade(callback, context);
    }

    TevDB4Result CompactDatabase(std::int32_t option) override
    {
        // Only option 1 is accepted; another value is refused before the store is touched.
        if (option != 1)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "unknown compaction option");
        return store_->compact();
    }

private:
    std::shared_ptr<TevDB4Store> store_;
};

} // namespace

ITevDB4Unknown* TevDB4MakeDBUtility(std::shared_ptr<TevDB4Store> store)
{
    return new DBUtility(std::move(store));
}
