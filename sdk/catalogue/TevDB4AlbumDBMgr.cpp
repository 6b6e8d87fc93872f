/*
 * Reads and writes albums as SQL statements on the tables albums, album_images, files and faces.
 * Each operation hands the store a lambda, through read or write, which receives the connection,
 * prepares a statement and returns its result. readAlbum turns a row into a record and bindAlbum
 * puts a record's fields into a statement, so both depend on the column order used here. A record
 * is a copy of its row: the table changes only when the record is passed to the manager again.
 */
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/TevDB4Object.h"
#include "sdk/catalogue/TevDB4Statements.h"

#include <sqlite3.h>

namespace {

// readAlbum picks these columns by position, from 0 for album_id to 5 for main_file_id, so a
// change of order or a new column must be made in both places.
#define TEVDB4_ALBUM_COLUMNS "album_id, name, parent_id, start_date, end_date, main_file_id"

TevDB4AlbumDBRecord* readAlbum(const TevDB4Statement& st)
{
    auto* r = new TevDB4AlbumDBRecord;
    r->d.albumID = st.uint64(0);
    r->d.name = st.text(1);
    r->d.parentID = st.uint64(2);
    // A NULL date leaves the field unset, which keeps "no date" apart from a date of 0 seconds.
    if (!st.isNull(3))
        r->d.startDate = pf::Date{st.real(3)};
    if (!st.isNull(4))
        r->d.endDate = pf::Date{st.real(4)};
    r->d.mainFileID = st.uint64(5);
    return r;
}

// Fills parameters 1 to 5, which the INSERT and the UPDATE below must number alike. An unset date
// is stored as NULL, the counterpart of the test in readAlbum.
void bindAlbum(TevDB4Statement& st, const TevDB4AlbumData& d)
{
    st.bind(1, d.name).bind(2, d.parentID);
    if (d.startDate)
        st.bind(3, d.startDate->secondsSinceReferenceDate);
    else
        st.bindNull(3);
    if (d.endDate)
        st.bind(4, d.endDate->secondsSinceReferenceDate);
    else
        st.bindNull(4);
    st.bind(5, d.mainFileID);
}

// Shared by the two list queries; both must select TEVDB4_ALBUM_COLUMNS for readAlbum to fit.
TevDB4Result appendAlbums(TevDB4Statement& st, TevDB4Connection& c, CTevGeneralList<ITevDB4AlbumDBRecord>* list)
{
    return TevDB4AppendRows(st, c, list, readAlbum, "cannot query the albums", "cannot read the albums");
}

class AlbumDBMgr final : public TevDB4Manager<ITevDB4AlbumDBMgr> {
public:
    using TevDB4Manager::TevDB4Manager;

    TevDB4Result GetAlbumList(CTevGeneralList<ITevDB4AlbumDBRecord>* list) override
    {
        if (!list)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) {
            // "start_date IS NULL" is 0 for dated and 1 for undated albums, so the undated ones
            // come last, whereas SQLite by itself sorts NULL first. The id settles equal dates,
            // which keeps the order stable between calls.
            TevDB4Statement st =
                c.prepare("SELECT " TEVDB4_ALBUM_COLUMNS " FROM albums ORDER BY start_date IS NULL, start_date, album_id");
            return appendAlbums(st, c, list);
        });
    }

    TevDB4Result GetAlbumRecordByID(std::uint64_t albumID, ITevDB4AlbumDBRecord** out) override
    {
        if (!out)
            return kTevDB4_ErrInvalidArg;
        *out = nullptr;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("SELECT " TEVDB4_ALBUM_COLUMNS " FROM albums WHERE album_id = ?1");
            st.bind(1, albumID);
            return TevDB4ReadOne(st, c, out, readAlbum, "no album " + std::to_string(albumID), "cannot read the album");
        });
    }

    TevDB4Result UpdateAlbumRecord(std::uint64_t albumID, ITevDB4AlbumDBRecord* record) override
    {
        // The fields are reached through the concrete record class, so a null pointer or another
        // implementation of the interface ends here.
        auto* r = dynamic_cast<TevDB4AlbumDBRecord*>(record);
        if (!r)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "not an album record");
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("UPDATE albums SET name = ?1, parent_id = ?2, start_date = ?3, "
                                           "end_date = ?4, main_file_id = ?5 WHERE album_id = ?6");
            bindAlbum(st, r->d);
            // The id comes from the argument and not from the record, so a record read from one
            // album can overwrite another.
            st.bind(6, albumID);
            const TevDB4Result res =
                TevDB4StepChanged(st, c, "cannot update the album", "no album " + std::to_string(albumID));
            if (res != kTevDB4_OK)
                return res;
            // The record takes the new id only after the update succeeded; a failure leaves it as
            // it was.
            r->d.albumID = albumID;
            return kTevDB4_OK;
        });
    }

    TevDB4Result AddAlbumRecord(ITevDB4AlbumDBRecord* record, std::uint64_t* albumID) override
    {
        auto* r = dynamic_cast<TevDB4AlbumDBRecord*>(record);
        if (!r)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "not an album record");
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            // album_id is left out, so the database assigns it and an id already in the record is
            // ignored. The new id is written into the record and, if the caller passed a pointer,
            // there too.
            TevDB4Statement st = c.prepare("INSERT INTO albums (name, parent_id, start_date, end_date, main_file_id) "
                                           "VALUES (?1, ?2, ?3, ?4, ?5)");
            bindAlbum(st, r->d);
            const TevDB4Result res = TevDB4StepInsert(st, c, "cannot add the album", &r->d.albumID);
            if (res == kTevDB4_OK && albumID)
                *albumID = r->d.albumID;
            return res;
        });
    }

    TevDB4Result DeleteAlbumRecord(std::uint64_t albumID) override
    {
        return store_->write(
            [&](TevDB4Connection& c) -> TevDB4Result {
                // The album's own row goes first, so an unknown id ends the operation before
                // dependent rows are looked at.
                TevDB4Statement st = c.prepare("DELETE FROM albums WHERE album_id = ?1");
                st.bind(1, albumID);
                TevDB4Result r =
                    TevDB4StepChanged(st, c, "cannot delete the album", "no album " + std::to_string(albumID));
                if (r != kTevDB4_OK)
                    return r;
                // Images are deleted with the album, but files and child albums survive with their
                // reference set to 0. Deleting album 7 leaves a child album 9 in place with
                // parent_id 0. Each statement takes the id as ?1, which lets one loop run them
                // all.
                const char* const follow[] = {"DELETE FROM album_images WHERE album_id = ?1",
                                              "UPDATE files SET album_id = 0 WHERE album_id = ?1",
                                              "UPDATE albums SET parent_id = 0 WHERE parent_id = ?1"};
                for (const char* sql : follow) {
                    TevDB4Statement f = c.prepare(sql);
                    f.bind(1, albumID);
                    // Finding no rows is normal here, as an album may have no images or children,
                    // so this step does not ask for a change as the first one does.
                    if ((r = TevDB4StepDone(f, c, "cannot delete the album")) != kTevDB4_OK)
                        return r;
                }
                return kTevDB4_OK;
            },
            true);
    }

    TevDB4Result GetAlbumRecordsOfIndividual(std::uint64_t individualID,
                                             CTevGeneralList<ITevDB4AlbumDBRecord>* list) override
    {
        if (!list)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) {
            // Goes from the individual's faces to their files and on to the albums of those files.
            // IN lists an album once, even if the individual appears in many of its files.
            TevDB4Statement st = c.prepare(
                "SELECT " TEVDB4_ALBUM_COLUMNS " FROM albums WHERE album_id IN (SELECT f.album_id FROM faces a "
                "JOIN files f ON f.file_id = a.file_id WHERE a.individual_id = ?1) "
                "ORDER BY start_date IS NULL, start_date, album_id");
            st.bind(1, individualID);
            return appendAlbums(st, c, list);
        });
    }

    TevDB4Result GetAlbumImage(std::uint64_t albumID, std::int32_t kind, pf::Data* out) override
    {
        if (!out)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("SELECT data FROM album_images WHERE album_id = ?1 AND kind = ?2");
            st.bind(1, albumID).bind(2, kind);
            return TevDB4ReadBlob(st, c, out, "the album has no image of that kind", "cannot read the album image");
        });
    }

    TevDB4Result SetAlbumImage(std::uint64_t albumID, std::int32_t kind, const pf::Data& data) override
    {
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            // The SELECT yields a row only if the album exists, so an unknown id inserts nothing
            // and is answered as "no album" instead of leaving an image without an album. OR
            // REPLACE lets the new image take the place of a row with the same unique key.
            TevDB4Statement st = c.prepare("INSERT OR REPLACE INTO album_images (album_id, kind, data) "
                                           "SELECT ?1, ?2, ?3 WHERE EXISTS (SELECT 1 FROM albums WHERE album_id = ?1)");
            st.bind(1, albumID).bind(2, kind).bindBlob(3, data.data(), data.size());
            return TevDB4StepChanged(st, c, "cannot store the album image", "no album " + std::to_string(albumID));
        });
    }
};

} // namespace

TevDB4Result TevDB4AlbumDBRecord::GetAlbumID(std::uint64_t* out) { return TevDB4Put(out, d.albumID); }
TevDB4Result TevDB4AlbumDBRecord::GetName(std::string* out) { return TevDB4Put(out, d.name); }
TevDB4Result TevDB4AlbumDBRecord::GetParentID(std::uint64_t* out) { return TevDB4Put(out, d.parentID); }
// The dates can be unset, so they go through TevDB4PutOptional, unlike the other fields, which
// have a value in every record.
TevDB4Result TevDB4AlbumDBRecord::GetStartDate(pf::Date* out) { return TevDB4PutOptional(out, d.startDate); }
TevDB4Result TevDB4AlbumDBRecord::GetEndDate(pf::Date* out) { return TevDB4PutOptional(out, d.endDate); }
TevDB4Result TevDB4AlbumDBRecord::GetMainFileID(std::uint64_t* out) { return TevDB4Put(out, d.mainFileID); }

ITevDB4Unknown* TevDB4MakeAlbumDBMgr(std::shared_ptr<TevDB4Store> store)
{
    // The manager receives this function's share in the store.
    return new AlbumDBMgr(std::move(store));
}
