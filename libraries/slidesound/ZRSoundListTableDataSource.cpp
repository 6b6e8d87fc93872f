/*
 * Keeps an ordered list of sound files and serves it to a table view. Adding a path measures the
 * file once and stores the path with its play time as text; rows and the total are later answered
 * from those entries without opening the file again. The total is parsed back from the text, so
 * playTimeString and getTotalTimeDuration must agree on its layout.
 */
#include "libraries/slidesound/ZRSoundListTableDataSource.h"

#include "platform/FileManager.h"
#include "sdk/imaging/ZRMovieInfo.h"

#include <cmath>

// Two digits per field, joined by colons: 3725 seconds gives 1, 2 and 5, so 01:02:05. The fixed
// width matters, as getTotalTimeDuration reads the fields by position.
std::string ZRSoundListTableDataSource::playTimeString(std::uint64_t s)
{
    const std::uint64_t h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
    std::string out;
    for (std::uint64_t field : {h, m, sec}) {
        if (!out.empty())
            out += ':';
        out += char('0' + (field / 10) % 10);
        out += char('0' + field % 10);
    }
    return out;
}

std::uint64_t ZRSoundListTableDataSource::durationSecondsOfFile(const std::string& path)
{
    const ZRTimeValue t = ZRUtilsGetMovieDurationTimeValue(path);
    // An unreadable duration counts as 0 seconds, and negative values are stopped before the
    // unsigned cast could make them huge.
    if (!t.isValid() || t.value <= 0)
        return 0;
    // Part seconds are dropped: 7999 at a time scale of 1000 gives 7.
    return std::uint64_t(t.value / t.timeScale);
}

void ZRSoundListTableDataSource::addObject(const std::string& path)
{
    _objectArray.push_back(pf::Dictionary{{"path", path}, {"playTime", playTimeString(durationSecondsOfFile(path))}});
}

// The pointer leads into the list itself, so use it before the list is changed. Null means the
// index is past the end or the entry is not a dictionary.
const pf::Dictionary* ZRSoundListTableDataSource::entryAtIndex(std::uint32_t index) const
{
    if (index >= _objectArray.size() || !_objectArray[index].isDictionary())
        return nullptr;
    return &_objectArray[index].dictionaryValue();
}

std::string ZRSoundListTableDataSource::objectAtIndex(std::uint32_t index) const
{
    const pf::Dictionary* e = entryAtIndex(index);
    if (!e)
        return {};
    auto it = e->find("path");
    return it != e->end() && it->second.isString() ? it->second.stringValue() : std::string();
}

void ZRSoundListTableDataSource::removeObjectAtIndex(std::uint32_t index)
{
    if (index < _objectArray.size())
        _objectArray.erase(_objectArray.begin() + index);
}

// Does nothing unless both indexes exist.
void ZRSoundListTableDataSource::exchangeObjectAtIndex_withObjectAtIndex(std::uint32_t a, std::uint32_t b)
{
    if (a < _objectArray.size() && b < _objectArray.size())
        std::swap(_objectArray[a], _objectArray[b]);
}

std::uint32_t ZRSoundListTableDataSource::getTotalTimeDuration() const
{
    std::uint32_t total = 0;
    // Reads two characters at a fixed place, skipping non-digits; text too short for the field
    // gives 0.
    auto field = [](const std::string& s, size_t pos) {
        if (pos + 2 > s.size())
            return 0;
        int v = 0;
        for (size_t i = pos; i < pos + 2; ++i)
            if (s[i] >= '0' && s[i] <= '9')
                v = v * 10 + (s[i] - '0');
        return v;
    };
    for (const auto& v : _objectArray) {
        if (!v.isDictionary())
            continue;
        const std::string t = v["playTime"].isString() ? v["playTime"].stringValue() : std::string();
        // For 01:02:05 the fields at 0, 3 and 6 are 1, 2 and 5, giving 3600 + 120 + 5 = 3725.
        total += std::uint32_t(field(t, 0) * 3600 + field(t, 3) * 60 + field(t, 6));
    }
    return total;
}

long ZRSoundListTableDataSource::numberOfRowsInTableView(pf::TableView&)
{
    // The chosen list reports a fixed number of rows however many sounds it holds, so the row
    // lookups must cope with rows past the end.
    return _dataSourceKind == 1 ? kChosenRows : long(_objectArray.size());
}

pf::Value ZRSoundListTableDataSource::tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn* column,
                                                                           long row)
{
    if (!column || row < 0)
        return {};
    // Answered before the entry is looked up, so empty rows are numbered too, counting from 1.
    const std::string& id = column->identifier();
    if (id == "no")
        return std::to_string(row + 1);
    const pf::Dictionary* e = entryAtIndex(std::uint32_t(row));
    if (!e)
        return {};
    if (id == "filename")
        return pf::FileManager::lastPathComponent(objectAtIndex(std::uint32_t(row)));
    if (id == "playtime") {
        auto it = e->find("playTime");
        return it != e->end() ? it->second : pf::Value();
    }
    return {};
}
