// ZRSoundListTableDataSource: a list of sounds for the sound selection dialog's tables.
//
// An entry is {"path": full path, "playTime": "HH:MM:SS"}, the file's duration
// truncated to whole seconds (00:00:00 for a file without a readable duration).
// Kind 0 (the source list) shows as many rows as entries; kind 1 (the chosen list)
// always shows kChosenRows rows, the rows without an entry empty.
#pragma once

#include "platform/Value.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <string>

class ZRSoundListTableDataSource : public pf::Object, public pf::TableViewDataSource {
public:
    static constexpr int kChosenRows = 10;

    ZRSoundListTableDataSource() = default;
    std::string className() const override { return "ZRSoundListTableDataSource"; }

    void setKind(std::int32_t kind) { _dataSourceKind = kind; }
    std::int32_t kind() const { return _dataSourceKind; }

    void addObject(const std::string& path);
    // The path of the entry; empty when the index holds none.
    std::string objectAtIndex(std::uint32_t index) const;
    const pf::Dictionary* entryAtIndex(std::uint32_t index) const;
    // Out-of-range indices change nothing.
    void removeObjectAtIndex(std::uint32_t index);
    void exchangeObjectAtIndex_withObjectAtIndex(std::uint32_t a, std::uint32_t b);
    void removeAllObjects() { _objectArray.clear(); }
    std::uint32_t count() const { return std::uint32_t(_objectArray.size()); }
    // The sum of the entries' play times in seconds.
    std::uint32_t getTotalTimeDuration() const;

    // "HH:MM:SS" of whole seconds.
    static std::string playTimeString(std::uint64_t seconds);
    // The file's duration in whole seconds (0 when it cannot be read).
    static std::uint64_t durationSecondsOfFile(const std::string& path);

    long numberOfRowsInTableView(pf::TableView&) override;
    pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn* column, long row) override;

private:
    pf::Array _objectArray;
    std::int32_t _dataSourceKind = 0;
};
