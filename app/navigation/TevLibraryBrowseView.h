// TevLibraryBrowseView: what the library's browse views share: the browse window
// they are shown in (through TevBrowseViewHost), the usage record of a visit and
// the installation of their root data source.
#pragma once

#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevBrowseViewHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TevKV3ThumbnailDataSource;

class TevLibraryBrowseView : public TevBrowseExtension {
public:
    explicit TevLibraryBrowseView(std::weak_ptr<TevBrowseViewHost> host) : host_(std::move(host)) {}

    std::shared_ptr<TevBrowseViewHost> host() const { return host_.lock(); }
    // This view as a weak reference of its own class.
    template <class T> std::weak_ptr<T> weakSelf() { return std::static_pointer_cast<T>(shared_from_this()); }

    // The makers of the library views, for the source list; each view gets the host.
    static void registerMakers(const std::weak_ptr<TevBrowseViewHost>& host);
    static void unregisterMakers();

protected:
    // One usage event (log type 1 with the flag, the history entry), committed.
    void recordUsage(std::uint64_t flag, std::int64_t history) const;
    // Pops every data source of the window and pushes this one.
    void installDataSource(const std::shared_ptr<TevKV3ThumbnailDataSource>& source) const;
    // Runs `action` after `seconds` while this view is still the window's current one.
    void performLaterWhileCurrent(double seconds, std::function<void(TevBrowseViewHost&)> action);

private:
    std::weak_ptr<TevBrowseViewHost> host_;
};
