/*
 * Reads and writes the part of an SQLite catalogue that deals with people: individuals and their
 * images, faces found in files, and groups of faces with feature data. A manager method checks its
 * arguments, then hands a callback to the store's read or write; the callback gets a connection,
 * prepares a statement, binds its parameters and passes it to a helper that turns rows into
 * records or a step result into an error code. Records are plain in-memory copies, so a changed
 * record reaches the database only when it is passed to an insert or update method. The link
 * columns of a face use 0 for "not linked", and deleting an individual or a group resets them
 * instead of deleting the faces. The functions at the end create the manager and empty records for
 * callers that cannot see the classes.
 */
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/TevDB4Object.h"
#include "sdk/catalogue/TevDB4Statements.h"

#include <sqlite3.h>

#include <vector>

namespace {

// In-memory copy of one face row without its binary columns. Setters change this copy alone;
// InsertFace or UpdateFace writes it out. Feature and image bytes go straight to InsertFace and
// come back through GetFaceFeatureData and GetFaceImage, so listing faces does not load them.
class FaceDBRecord final : public TevDB4Object<ITevDB4FaceDBRecord> {
public:
    // A fileID, individualID or groupID of 0 means no link. The delete methods write 0 into these
    // columns and queries such as the unregistered group list test for it, so a new record starts
    // out unlinked. faceID has no setter: it comes from a row that was read or from InsertFace.
    std::uint64_t faceID = 0, fileID = 0, individualID = 0, groupID = 0;
    float x = 0, y = 0, w = 0, h = 0;

    TevDB4Result GetFaceID(std::uint64_t* out) override { return TevDB4Put(out, faceID); }
    TevDB4Result GetFileID(std::uint64_t* out) override { return TevDB4Put(out, fileID); }
    TevDB4Result SetFileID(std::uint64_t v) override { fileID = v; return kTevDB4_OK; }
    TevDB4Result GetIndividualID(std::uint64_t* out) override { return TevDB4Put(out, individualID); }
    TevDB4Result SetIndividualID(std::uint64_t v) override { individualID = v; return kTevDB4_OK; }
    TevDB4Result GetGroupID(std::uint64_t* out) override { return TevDB4Put(out, groupID); }
    TevDB4Result SetGroupID(std::uint64_t v) override { groupID = v; return kTevDB4_OK; }
    TevDB4Result GetFaceRect(float* px, float* py, float* pw, float* ph) override
    {
        // The four pointers are checked together before the first write, so a refused call leaves
        // the caller's variables as they were.
        if (!px || !py || !pw || !ph)
            return kTevDB4_ErrInvalidArg;
        *px = x, *py = y, *pw = w, *ph = h;
        return kTevDB4_OK;
    }
    TevDB4Result SetFaceRect(float px, float py, float pw, float ph) override
    {
        x = px, y = py, w = pw, h = ph;
        return kTevDB4_OK;
    }
};

// In-memory copy of an individual's editable columns. The feature data, the recommendation flag
// and the images have their own get and set methods on the manager, so saving this record through
// UpdateIndividual leaves them alone.
class IndividualDBRecord final : public TevDB4Object<ITevDB4IndividualDBRecord> {
public:
    std::uint64_t id = 0;
    std::string name;
    std::uint32_t attribute = 0, option = 0;

    TevDB4Result GetIndividualID(std::uint64_t* out) override { return TevDB4Put(out, id); }
    TevDB4Result GetName(std::string* out) override { return TevDB4Put(out, name); }
    TevDB4Result SetName(const std::string& v) override { name = v; return kTevDB4_OK; }
    TevDB4Result GetAttribute(std::uint32_t* out) override { return TevDB4Put(out, attribute); }
    TevDB4Result SetAttribute(std::uint32_t v) override { attribute = v; return kTevDB4_OK; }
    TevDB4Result GetOption(std::uint32_t* out) override { return TevDB4Put(out, option); }
    TevDB4Result SetOption(std::uint32_t v) override { option = v; return kTevDB4_OK; }
};

// Read-only view of a face group: the interface has getters but no setters here, and changes go
// through the manager's group methods. It is built in two steps, readGroup for the row itself and
// fillFaceIDs for the members, and is complete only after both.
class FaceFeatureGroupRecord final : public TevDB4Object<ITevDB4FaceFeatureGroupRecord> {
public:
    std::uint64_t id = 0;
    std::vector<std::uint64_t> faceIDs;
    // Stays unset when the feature column is NULL, which keeps a group without feature data apart
    // from one that has some. DeleteFaceFeatureGroupData brings a stored group back to that state.
    std::optional<pf::Data> feature;

    TevDB4Result GetGroupID(std::uint64_t* out) override { return TevDB4Put(out, id); }
    TevDB4Result GetFaceIDs(std::vector<std::uint64_t>* out) override { return TevDB4Put(out, faceIDs); }
    TevDB4Result GetFeaturePointData(pf::Data* out) override { return TevDB4PutOptional(out, feature); }
};

// The order of this list is tied to the column indexes in readFace: face_id is 0 and rect_h is 7.
// A column added or moved here must be changed there too. It is a macro so that it joins the
// neighbouring string literals into one statement at compile time.
#define TEVDB4_FACE_COLUMNS "face_id, file_id, individual_id, group_id, rect_x, rect_y, rect_w, rect_h"

// Builds a record from the current row, so the statement must just have stepped onto one. The
// caller takes over the new object.
FaceDBRecord* readFace(const TevDB4Statement& st)
{
    auto* r = new FaceDBRecord;
    r->faceID = st.uint64(0);
    r->fileID = st.uint64(1);
    r->individualID = st.uint64(2);
    r->groupID = st.uint64(3);
    // The rectangle is held as float but widened to double when it is bound. Widening a float is
    // exact, so narrowing the same double here gives back the value that was set.
    r->x = float(st.real(4));
    r->y = float(st.real(5));
    r->w = float(st.real(6));
    r->h = float(st.real(7));
    return r;
}

// Expects the columns individual_id, name, attribute, option_word in that order; the three queries
// that use this reader spell the list out themselves and must stay in step with the indexes.
IndividualDBRecord* readIndividual(const TevDB4Statement& st)
{
    auto* r = new IndividualDBRecord;
    r->id = st.uint64(0);
    r->name = st.text(1);
    // The cast keeps the low 32 bits of the 64-bit column value, so the flag word comes back whole
    // even with its top bit set: 4294967295 and -1 both give 0xFFFFFFFF.
    r->attribute = std::uint32_t(st.int64(2));
    r->option = std::uint32_t(st.int64(3));
    return r;
}

// Fixes the two error texts for the list queries in one place. Individuals and face groups go
// through it as well as faces, so a failure there is also reported with the wording about faces.
template <class T, class Read>
TevDB4Result fillArray(TevDB4Statement& st, TevDB4Connection& c, TevDB4RecordArray<T>* array, Read read)
{
    return TevDB4FillRecordArray(st, c, array, read, "cannot query the faces", "cannot read the face records");
}

// The constant scope arguments the callers pass all mean "the whole catalogue".
bool validScope(std::int32_t scope)
{
    return scope == 1 || scope == 2;
}

// Shared refusal for a failed argument check. Callers also use it for a null out pointer or an
// unaccepted option, so the text does not always name the argument that was at fault.
TevDB4Result badScope()
{
    return TevDB4Fail(kTevDB4_ErrInvalidArg, "unknown scope argument");
}

// Runs a statement that returns no rows. With mustChange set, a run that touches no row is an
// error, which is how updates and deletes by ID detect an unknown ID; with it clear, zero rows is
// fine, as for clean-up statements that may find nothing to do.
TevDB4Result stepDone(TevDB4Statement& st, TevDB4Connection& c, const char* what, bool mustChange)
{
    // A statement that failed to prepare has no step result to report, so the error is taken from
    // the connection. SQLite keeps just the latest error there, so it has to be read before
    // another call is made on the same handle.
    if (!st.valid())
        return TevDB4FailSqlite(sqlite3_errcode(c.handle()), c, what);
    return mustChange ? TevDB4StepChanged(st, c, what, std::string(what) + ": no such record")
                      : TevDB4StepDone(st, c, what);
}

class FaceDBMgr final : public TevDB4Manager<ITevDB4FaceDBMgr> {
public:
    using TevDB4Manager::TevDB4Manager;

    TevDB4Result GetIndividualCount(std::int32_t scope, std::uint32_t* count) override
    {
        if (!validScope(scope) || !count)
            return badScope();
        // The query has no parameter, so the 0 is a placeholder that scalar does not bind.
        // count(*) returns one row even for an empty table, giving a count of 0 and not a missing
        // record.
        return scalar("SELECT count(*) FROM individuals", 0, count);
    }

    TevDB4Result GetIndividualList(std::int32_t scope, TevDB4RecordArray<ITevDB4IndividualDBRecord>* array,
                                   std::int32_t loadOption) override
    {
        // Both accepted load options lead to the same query and the same fully read records; other
        // values are refused.
        if (!validScope(scope) || !array || (loadOption != 2 && loadOption != 4))
            return badScope();
        return store_->read([&](TevDB4Connection& c) {
            // The ID as second sort key gives individuals with equal names a fixed order, so
            // repeated calls list them alike.
            TevDB4Statement st = c.prepare("SELECT individual_id, name, attribute, option_word FROM individuals "
                                           "ORDER BY name, individual_id");
            return fillArray(st, c, array, [](const TevDB4Statement& s) -> ITevDB4IndividualDBRecord* {
                return readIndividual(s);
            });
        });
    }

    // Finds the individuals by way of their faces: album to files, files to faces, faces to
    // individuals. The IN test yields each individual once, however many faces match; someone with
    // three faces across two files of the album is still one record.
    TevDB4Result GetIndividualsOfAlbum(std::uint64_t albumID, std::int32_t scope,
                                       TevDB4RecordArray<ITevDB4IndividualDBRecord>* array,
                                       std::int32_t loadOption) override
    {
        if (!validScope(scope) || !array || (loadOption != 2 && loadOption != 4))
            return badScope();
        return store_->read([&](TevDB4Connection& c) {
            TevDB4Statement st = c.prepare(
                "SELECT individual_id, name, attribute, option_word FROM individuals WHERE individual_id IN "
                "(SELECT a.individual_id FROM faces a JOIN files f ON f.file_id = a.file_id WHERE f.album_id = ?1) "
                "ORDER BY name, individual_id");
            st.bind(1, albumID);
            return fillArray(st, c, array, [](const TevDB4Statement& s) -> ITevDB4IndividualDBRecord* {
                return readIndividual(s);
            });
        });
    }

    TevDB4Result GetIndividual(std::uint64_t id, std::int32_t scope, ITevDB4IndividualDBRecord** out) override
    {
        if (!validScope(scope) || !out)
            return badScope();
        *out = nullptr;
        // out was set to null before this point, so a caller that ignores the error code does not
        // pick up an old pointer.
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare(
                "SELECT individual_id, name, attribute, option_word FROM individuals WHERE individual_id = ?1");
            st.bind(1, id);
            return TevDB4ReadOne(st, c, out, readIndividual, "no individual " + std::to_string(id),
                                 "cannot read the individual");
        });
    }

    TevDB4Result InsertIndividual(ITevDB4IndividualDBRecord* record, std::uint64_t* id) override
    {
        // The cast refuses a foreign implementation of the interface, and also a null record,
        // because dynamic_cast of a null pointer gives null. The fields are then read directly
        // from the concrete class.
        auto* r = dynamic_cast<IndividualDBRecord*>(record);
        if (!r)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "not an individual record");
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st =
                c.prepare("INSERT INTO individuals (name, attribute, option_word) VALUES (?1, ?2, ?3)");
            st.bind(1, r->name).bind(2, r->attribute).bind(3, r->option);
            const TevDB4Result res = stepDone(st, c, "cannot add the individual", false);
            if (res != kTevDB4_OK)
                return res;
            // SQLite reports the row ID of the latest insert on this connection, so it is read
            // right after the insert and inside the same callback. It is stored in the caller's
            // record too, which then identifies the new row.
            r->id = std::uint64_t(sqlite3_last_insert_rowid(c.handle()));
            if (id)
                *id = r->id;
            return kTevDB4_OK;
        });
    }

    // The id argument chooses the row; the ID inside the record is neither compared with it nor
    // changed. A record read from one individual can therefore be written over another.
    TevDB4Result UpdateIndividual(std::uint64_t id, ITevDB4IndividualDBRecord* record, std::int32_t scope) override
    {
        auto* r = dynamic_cast<IndividualDBRecord*>(record);
        if (!r || !validScope(scope))
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "not an individual record");
        return store_->write([&](TevDB4Connection& c) {
            TevDB4Statement st = c.prepare(
                "UPDATE individuals SET name = ?1, attribute = ?2, option_word = ?3 WHERE individual_id = ?4");
            st.bind(1, r->name).bind(2, r->attribute).bind(3, r->option).bind(4, id);
            return stepDone(st, c, "cannot update the individual", true);
        });
    }

    TevDB4Result DeleteIndividual(std::uint64_t id, std::int32_t scope) override
    {
        if (!validScope(scope))
            return badScope();
        return store_->write(
            [&](TevDB4Connection& c) -> TevDB4Result {
                // The individual goes first and must exist. With an unknown ID the method returns
                // here, before the images or faces are touched.
                TevDB4Statement st = c.prepare("DELETE FROM individuals WHERE individual_id = ?1");
                st.bind(1, id);
                TevDB4Result r = stepDone(st, c, "cannot delete the individual", true);
                if (r != kTevDB4_OK)
                    return r;
                // An individual may have no images, so zero deleted rows counts as success here,
                // unlike the delete above.
                TevDB4Statement img = c.prepare("DELETE FROM individual_images WHERE individual_id = ?1");
                img.bind(1, id);
                if ((r = stepDone(img, c, "cannot delete the individual", false)) != kTevDB4_OK)
                    return r;
                // The faces themselves survive with their rectangles and features and merely lose
                // their link. A face group whose named faces all belonged to this individual
                // thereby turns up in the unregistered group list again.
                TevDB4Statement faces = c.prepare("UPDATE faces SET individual_id = 0 WHERE individual_id = ?1");
                faces.bind(1, id);
                return stepDone(faces, c, "cannot delete the individual", false);
            },
            true);
    }

    // blobOf tells two cases apart: an unknown ID gives a not-found error, while a known
    // individual whose feature column is NULL gives a no-data error.
    TevDB4Result GetIndividualFeatureData(std::uint64_t id, std::int32_t scope, pf::Data* out) override
    {
        if (!validScope(scope) || !out)
            return badScope();
        return blobOf("SELECT feature FROM individuals WHERE individual_id = ?1", id, out);
    }

    TevDB4Result SetIndividualFeatureData(std::uint64_t id, const pf::Data& data) override
    {
        return store_->write([&](TevDB4Connection& c) {
            TevDB4Statement st = c.prepare("UPDATE individuals SET feature = ?1 WHERE individual_id = ?2");
            st.bindBlob(1, data.data(), data.size()).bind(2, id);
            return stepDone(st, c, "cannot store the individual's feature data", true);
        });
    }

    TevDB4Result GetShowRecommend(std::uint64_t id, bool* out) override
    {
        if (!out)
            return kTevDB4_ErrInvalidArg;
        std::uint32_t v = 0;
        // The last argument asks scalar to report an unknown ID as not found. The result goes into
        // a local first, so the caller's flag is written only on success.
        const TevDB4Result r = scalar("SELECT show_recommend FROM individuals WHERE individual_id = ?1", id, &v, true);
        if (r == kTevDB4_OK)
            *out = v != 0;
        return r;
    }

    TevDB4Result SetShowRecommend(std::uint64_t id, bool show) override
    {
        return store_->write([&](TevDB4Connection& c) {
            TevDB4Statement st = c.prepare("UPDATE individuals SET show_recommend = ?1 WHERE individual_id = ?2");
            st.bind(1, int(show)).bind(2, id);
            return stepDone(st, c, "cannot store the recommendation flag", true);
        });
    }

    // Images are addressed by individual and kind together, so one individual can have several,
    // each under its own kind. Any kind value is passed on to the query.
    TevDB4Result GetIndividualImage(std::uint64_t id, std::int32_t kind, pf::Data* out) override
    {
        if (!out)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st =
                c.prepare("SELECT data FROM individual_images WHERE individual_id = ?1 AND kind = ?2");
            st.bind(1, id).bind(2, kind);
            return TevDB4ReadBlob(st, c, out, "the individual has no image", "cannot read the individual's image");
        });
    }

    // The insert takes its values from a SELECT with an EXISTS test, so it produces no row when
    // the individual is unknown and no image can be stored without an owner. The replace argument
    // decides what happens to an image already stored: 1 overwrites it, 0 keeps it.
    TevDB4Result AddIndividualImage(std::uint64_t id, std::int32_t kind, std::int32_t scope, std::int32_t replace,
                                    const pf::Data& image) override
    {
        if (!validScope(scope) || (replace != 0 && replace != 1))
            return badScope();
        return store_->write([&](TevDB4Connection& c) {
            TevDB4Statement st = replace
                ? c.prepare("INSERT OR REPLACE INTO individual_images (individual_id, kind, data) SELECT ?1, ?2, ?3 "
                            "WHERE EXISTS (SELECT 1 FROM individuals WHERE individual_id = ?1)")
                : c.prepare("INSERT OR IGNORE INTO individual_images (individual_id, kind, data) SELECT ?1, ?2, ?3 "
                            "WHERE EXISTS (SELECT 1 FROM individuals WHERE individual_id = ?1)");
            st.bind(1, id).bind(2, kind).bindBlob(3, image.data(), image.size());
            // Keeping an existing image changes no row, so with replace 0 zero changes has to
            // count as success. With replace 1 an existing individual always gets a row written,
            // so zero changes means that the individual is unknown.
            return stepDone(st, c, "cannot store the individual's image", replace != 0);
        });
    }

    // Creates the group row first, because its ID is needed to link the faces. A face has a single
    // group_id, so a face listed here that was in another group moves to this one. An empty face
    // list is accepted and gives a group without members.
    TevDB4Result InsertFaceFeatureGroup(const std::vector<std::uint64_t>& faceIDs, const pf::Data& featureData,
                                        std::uint64_t* groupID) override
    {
        return store_->write(
            [&](TevDB4Connection& c) -> TevDB4Result {
                TevDB4Statement st = c.prepare("INSERT INTO face_groups (feature) VALUES (?1)");
                // Empty feature data is stored as NULL, which readGroup reads back as an unset
                // feature.
                if (featureData.empty())
                    st.bindNull(1);
                else
                    st.bindBlob(1, featureData.data(), featureData.size());
                TevDB4Result r = stepDone(st, c, "cannot add the face group", false);
                if (r != kTevDB4_OK)
                    return r;
                // Taken before the loop and kept, since both the face updates and the result
                // depend on it.
                const std::uint64_t gid = std::uint64_t(sqlite3_last_insert_rowid(c.handle()));
                for (std::uint64_t f : faceIDs) {
                    TevDB4Statement u = c.prepare("UPDATE faces SET group_id = ?1 WHERE face_id = ?2");
                    u.bind(1, gid).bind(2, f);
                    // Each listed face must exist; the first unknown ID ends the call with an
                    // error, and groupID is then not written. A face listed twice does no harm:
                    // the second update matches the same row again.
                    if ((r = stepDone(u, c, "cannot add a face to the group", true)) != kTevDB4_OK)
                        return r;
                }
                if (groupID)
                    *groupID = gid;
                return kTevDB4_OK;
            },
            true);
    }

    TevDB4Result GetFaceFeatureGroupList(std::int32_t scope,
                                         TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord>* array) override
    {
        if (!validScope(scope) || !array)
            return badScope();
        return groups("SELECT group_id, feature FROM face_groups ORDER BY group_id", array);
    }

    // Lists the groups in which no face is linked to an individual. A group with faces linked to 0
    // and 9 is left out because of the 9; one whose faces are all at 0 is listed, and so is a
    // group with no faces, since NOT EXISTS holds for it too.
    TevDB4Result GetUnregisteredFaceFeatureGroupList(std::int32_t scope,
                                                     TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord>* array,
                                                     std::int32_t option) override
    {
        if (!validScope(scope) || !array || option != 0)
            return badScope();
        return groups("SELECT g.group_id, g.feature FROM face_groups g WHERE NOT EXISTS (SELECT 1 FROM faces a "
                      "WHERE a.group_id = g.group_id AND a.individual_id <> 0) ORDER BY g.group_id",
                      array);
    }

    TevDB4Result GetFaceFeatureGroup(std::uint64_t groupID, std::int32_t scope, ITevDB4FaceFeatureGroupRecord** out,
                                     std::int32_t option) override
    {
        if (!validScope(scope) || !out || option != 0)
            return badScope();
        *out = nullptr;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("SELECT group_id, feature FROM face_groups WHERE group_id = ?1");
            st.bind(1, groupID);
            const int rc = st.step();
            // With a single ID the statement gives at most one row, so being done on the first
            // step means the group is not there.
            if (rc == SQLITE_DONE)
                return TevDB4Fail(kTevDB4_ErrNotFound, "no face group " + std::to_string(groupID));
            if (rc != SQLITE_ROW)
                return TevDB4FailSqlite(rc, c, "cannot read the face group");
            auto* g = readGroup(st);
            const TevDB4Result r = fillFaceIDs(c, g);
            if (r != kTevDB4_OK) {
                // The group has not been handed to the caller yet, so it must be released here
                // when its members cannot be read; otherwise it would leak. out stays null.
                g->Release();
                return r;
            }
            *out = g;
            return kTevDB4_OK;
        });
    }

    TevDB4Result DeleteFaceFeatureGroup(std::uint64_t groupID, std::int32_t scope) override
    {
        if (!validScope(scope))
            return badScope();
        return store_->write(
            [&](TevDB4Connection& c) -> TevDB4Result {
                TevDB4Statement st = c.prepare("DELETE FROM face_groups WHERE group_id = ?1");
                st.bind(1, groupID);
                const TevDB4Result r = stepDone(st, c, "cannot delete the face group", true);
                if (r != kTevDB4_OK)
                    return r;
                // Members are kept and unlinked. Leaving the old ID in place would let faces point
                // at a group that is gone.
                TevDB4Statement u = c.prepare("UPDATE faces SET group_id = 0 WHERE group_id = ?1");
                u.bind(1, groupID);
                return stepDone(u, c, "cannot delete the face group", false);
            },
            true);
    }

    TevDB4Result SetFaceFeatureGroupData(std::uint64_t groupID, const pf::Data& data) override
    {
        return store_->write([&](TevDB4Connection& c) {
            TevDB4Statement st = c.prepare("UPDATE face_groups SET feature = ?1 WHERE group_id = ?2");
            st.bindBlob(1, data.data(), data.size()).bind(2, groupID);
            return stepDone(st, c, "cannot store the face group's feature data", true);
        });
    }

    // Clears the feature column but keeps the group and its members; afterwards the group reads
    // back with an unset feature.
    TevDB4Result DeleteFaceFeatureGroupData(std::uint64_t groupID, std::int32_t scope) override
    {
        return clearFeature("UPDATE face_groups SET feature = NULL WHERE group_id = ?1", groupID, scope);
    }

    TevDB4Result DeleteFaceFeatureData(std::uint64_t faceID, std::int32_t scope) override
    {
        return clearFeature("UPDATE faces SET feature = NULL WHERE face_id = ?1", faceID, scope);
    }

    // Common body of the two feature deletes. The statement must take the record ID as its one
    // parameter, ?1. Clearing a column that is already NULL still matches the row, so it succeeds;
    // an unknown ID does not.
    TevDB4Result clearFeature(const char* sql, std::uint64_t id, std::int32_t scope)
    {
        if (!validScope(scope))
            return badScope();
        return store_->write(
            [&](TevDB4Connection& c) -> TevDB4Result {
                TevDB4Statement st = c.prepare(sql);
                st.bind(1, id);
                return stepDone(st, c, "cannot delete the feature data", true);
            },
            true);
    }

    // Writes the record's fields along with two optional blobs. On success the new ID is put into
    // the record as well as into faceID, which may be null.
    TevDB4Result InsertFace(ITevDB4FaceDBRecord* record, const pf::Data& featureData, const pf::Data& image,
                            std::uint64_t* faceID) override
    {
        auto* r = dynamic_cast<FaceDBRecord*>(record);
        if (!r)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "not a face record");
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("INSERT INTO faces (file_id, individual_id, group_id, rect_x, rect_y, "
                                           "rect_w, rect_h, feature, image) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
            st.bind(1, r->fileID).bind(2, r->individualID).bind(3, r->groupID);
            st.bind(4, double(r->x)).bind(5, double(r->y)).bind(6, double(r->w)).bind(7, double(r->h));
            // Empty input is bound as NULL for both blobs, so blobOf later answers that the record
            // has no such data and does not hand back an empty result.
            if (featureData.empty())
                st.bindNull(8);
            else
                st.bindBlob(8, featureData.data(), featureData.size());
            if (image.empty())
                st.bindNull(9);
            else
                st.bindBlob(9, image.data(), image.size());
            const TevDB4Result res = stepDone(st, c, "cannot add the face", false);
            if (res != kTevDB4_OK)
                return res;
            r->faceID = std::uint64_t(sqlite3_last_insert_rowid(c.handle()));
            if (faceID)
                *faceID = r->faceID;
            return kTevDB4_OK;
        });
    }

    TevDB4Result GetFaceList(std::int32_t scope, TevDB4RecordArray<ITevDB4FaceDBRecord>* array) override
    {
        if (!validScope(scope) || !array)
            return badScope();
        return store_->read([&](TevDB4Connection& c) {
            TevDB4Statement st = c.prepare("SELECT " TEVDB4_FACE_COLUMNS " FROM faces ORDER BY face_id");
            return fillArray(st, c, array, [](const TevDB4Statement& s) -> ITevDB4FaceDBRecord* { return readFace(s); });
        });
    }

    TevDB4Result GetFacesOfFile(std::uint64_t fileID, TevDB4RecordArray<ITevDB4FaceDBRecord>* array) override
    {
        if (!array)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) {
            TevDB4Statement st =
                c.prepare("SELECT " TEVDB4_FACE_COLUMNS " FROM faces WHERE file_id = ?1 ORDER BY face_id");
            st.bind(1, fileID);
            return fillArray(st, c, array, [](const TevDB4Statement& s) -> ITevDB4FaceDBRecord* { return readFace(s); });
        });
    }

    TevDB4Result GetFace(std::uint64_t faceID, std::int32_t scope, ITevDB4FaceDBRecord** out) override
    {
        if (!validScope(scope) || !out)
            return badScope();
        *out = nullptr;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("SELECT " TEVDB4_FACE_COLUMNS " FROM faces WHERE face_id = ?1");
            st.bind(1, faceID);
            return TevDB4ReadOne(st, c, out, readFace, "no face " + std::to_string(faceID), "cannot read the face");
        });
    }

    // Replaces the links and the rectangle of the row named by faceID. The feature and image
    // columns are not in the statement, so they keep their contents.
    TevDB4Result UpdateFace(std::uint64_t faceID, std::int32_t scope, ITevDB4FaceDBRecord* record) override
    {
        auto* r = dynamic_cast<FaceDBRecord*>(record);
        if (!r || !validScope(scope))
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "not a face record");
        return store_->write([&](TevDB4Connection& c) {
            TevDB4Statement st = c.prepare("UPDATE faces SET file_id = ?1, individual_id = ?2, group_id = ?3, "
                                           "rect_x = ?4, rect_y = ?5, rect_w = ?6, rect_h = ?7 WHERE face_id = ?8");
            st.bind(1, r->fileID).bind(2, r->individualID).bind(3, r->groupID);
            st.bind(4, double(r->x)).bind(5, double(r->y)).bind(6, double(r->w)).bind(7, double(r->h));
            st.bind(8, faceID);
            return stepDone(st, c, "cannot update the face", true);
        });
    }

    TevDB4Result DeleteFace(std::uint64_t faceID, std::int32_t scope) override
    {
        if (!validScope(scope))
            return badScope();
        return store_->write([&](TevDB4Connection& c) {
            TevDB4Statement st = c.prepare("DELETE FROM faces WHERE face_id = ?1");
            st.bind(1, faceID);
            return stepDone(st, c, "cannot delete the face", true);
        });
    }

    TevDB4Result GetFaceFeatureData(std::uint64_t faceID, pf::Data* out) override
    {
        if (!out)
            return kTevDB4_ErrInvalidArg;
        return blobOf("SELECT feature FROM faces WHERE face_id = ?1", faceID, out);
    }

    TevDB4Result GetFaceImage(std::uint64_t faceID, std::int32_t kind, std::int32_t scope, std::int32_t option,
                              pf::Data* out) override
    {
        // A face row has one image column, so kind does not select anything; 2 is simply the one
        // value accepted.
        if (kind != 2 || !validScope(scope) || option != 0 || !out)
            return badScope();
        return blobOf("SELECT image FROM faces WHERE face_id = ?1", faceID, out);
    }

    TevDB4Result GetFileCountOfIndividual(std::uint64_t individualID, std::uint32_t* count) override
    {
        if (!count)
            return kTevDB4_ErrInvalidArg;
        // Counts distinct files, not faces, and leaves out faces detached from their file. Faces
        // in files 7, 7, 9 and 0 give a count of 2.
        return scalar("SELECT count(DISTINCT file_id) FROM faces WHERE individual_id = ?1 AND file_id <> 0",
                      individualID, count);
    }

private:
    // Reads the first column of the first row as a 32-bit number. needRow turns an empty result
    // into a not-found error; it is set for lookups by ID and left off for counts, which return a
    // row in any case.
    TevDB4Result scalar(const char* sql, std::uint64_t arg, std::uint32_t* out, bool needRow = false)
    {
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare(sql);
            // The parameter is bound only when the text contains ?1, because SQLite rejects a bind
            // to a parameter that the statement does not have.
            if (std::string_view(sql).find("?1") != std::string_view::npos)
                st.bind(1, arg);
            const int rc = st.step();
            if (rc == SQLITE_DONE && needRow)
                return TevDB4Fail(kTevDB4_ErrNotFound, "no such record");
            if (rc != SQLITE_ROW)
                return TevDB4FailSqlite(rc, c, "cannot read the face catalogue");
            *out = std::uint32_t(st.int64(0));
            return kTevDB4_OK;
        });
    }

    // Fetches one blob column by record ID. The statement must take the ID as ?1 and return the
    // blob as column 0; out is written only when there is data.
    TevDB4Result blobOf(const char* sql, std::uint64_t id, pf::Data* out)
    {
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare(sql);
            st.bind(1, id);
            const int rc = st.step();
            if (rc == SQLITE_DONE)
                return TevDB4Fail(kTevDB4_ErrNotFound, "no such record");
            if (rc != SQLITE_ROW)
                return TevDB4FailSqlite(rc, c, "cannot read the face catalogue");
            if (st.isNull(0))
                return TevDB4Fail(kTevDB4_ErrNoData, "the record has no such data");
            *out = st.blob(0);
            return kTevDB4_OK;
        });
    }

    // Builds the group from columns 0 and 1, its ID and its feature. The face ID list is still
    // empty on return and is left for fillFaceIDs.
    static FaceFeatureGroupRecord* readGroup(const TevDB4Statement& st)
    {
        auto* g = new FaceFeatureGroupRecord;
        g->id = st.uint64(0);
        if (!st.isNull(1))
            g->feature = st.blob(1);
        return g;
    }

    static TevDB4Result fillFaceIDs(TevDB4Connection& c, FaceFeatureGroupRecord* g)
    {
        TevDB4Statement st = c.prepare("SELECT face_id FROM faces WHERE group_id = ?1 ORDER BY face_id");
        st.bind(1, g->id);
        int rc;
        // The loop ends on anything but a row, so the last code tells a normal end from a failure
        // part way through the list.
        while ((rc = st.step()) == SQLITE_ROW)
            g->faceIDs.push_back(st.uint64(0));
        return rc == SQLITE_DONE ? kTevDB4_OK : TevDB4FailSqlite(rc, c, "cannot read the group's faces");
    }

    // Works in two passes: first the group records, then one more query per group for its members.
    // Three groups take four statements. sql must return the group ID and the feature in that
    // order.
    TevDB4Result groups(const char* sql, TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord>* array)
    {
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare(sql);
            TevDB4Result r = fillArray(st, c, array, [](const TevDB4Statement& s) -> ITevDB4FaceFeatureGroupRecord* {
                return readGroup(s);
            });
            if (r != kTevDB4_OK)
                return r;
            // The cast relies on each record in the array having been made by readGroup; another
            // implementation of the interface here would be undefined behaviour.
            for (std::uint32_t i = 0; i < array->count; ++i)
                if ((r = fillFaceIDs(c, static_cast<FaceFeatureGroupRecord*>(array->records[i]))) != kTevDB4_OK) {
                    // A failure part way leaves some groups without members, so the whole array is
                    // cleared and the caller sees either complete groups or none.
                    TevDB4ClearRecordArray(array);
                    return r;
                }
            return kTevDB4_OK;
        });
    }
};

} // namespace

// Lives outside the manager and takes a connection, so the file manager can run it inside its own
// read callback and return files and faces from one call.
TevDB4Result TevDB4FacesOfIndividual(TevDB4Connection& c, std::uint64_t individualID,
                                     TevDB4RecordArray<ITevDB4FaceDBRecord>* array)
{
    TevDB4Statement st = c.prepare("SELECT " TEVDB4_FACE_COLUMNS " FROM faces WHERE individual_id = ?1 ORDER BY face_id");
    st.bind(1, individualID);
    return fillArray(st, c, array, [](const TevDB4Statement& s) -> ITevDB4FaceDBRecord* { return readFace(s); });
}

ITevDB4Unknown* TevDB4MakeFaceDBMgr(std::shared_ptr<TevDB4Store> store)
{
    return new FaceDBMgr(std::move(store));
}

// Hands out the concrete class that InsertIndividual and UpdateIndividual look for with
// dynamic_cast; records made any other way are refused there.
ITevDB4Unknown* TevDB4MakeIndividualDBRecord()
{
    return new IndividualDBRecord;
}

ITevDB4Unknown* TevDB4MakeFaceDBRecord()
{
    return new FaceDBRecord;
}
